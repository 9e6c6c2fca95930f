/*
 * Creates the loudness meters for one stream, hands them out as consumers and collects their
 * results. One program meter, segmented or single, takes all channels, and each channel gets its
 * own true peak lane.
 */
#include "LoudnessLanes.h"

#include <cmath>

namespace sornave::render
{
StreamLoudness::StreamLoudness (int numChannels, double sampleRate, int programWorkers)
{
    // Exactly one of the two pointers is set; the other methods choose by testing segmented.
    if (programWorkers > 1)
        segmented = std::make_unique<SegmentedProgramLoudness> (numChannels, sampleRate, programWorkers);
    else
        single = std::make_unique<ProgramLane> (numChannels, sampleRate);

    for (int ch = 0; ch < numChannels; ++ch)
        truePeaks.push_back (std::make_unique<TruePeakLane> (sampleRate, ch));
}

// Hands out raw pointers, so this object must outlive their use.
void StreamLoudness::addTo (std::vector<StreamConsumer*>& consumers) const
{
    consumers.push_back (segmented != nullptr ? static_cast<StreamConsumer*> (segmented.get()) : single.get());
    for (const auto& lane : truePeaks)
        consumers.push_back (lane.get());
}

LoudnessFigures StreamLoudness::figures() const
{
    LoudnessFigures figures;
    figures.integratedLufs = segmented != nullptr ? segmented->getIntegratedLufs() : single->meter.getIntegratedLufs();
    figures.rangeLu = segmented != nullptr ? segmented->getRangeLu() : single->meter.getRangeLu();

    std::optional<double> peak;
    for (const auto& lane : truePeaks)
        if (const auto p = lane->meter.getTruePeak())
            peak = std::max (peak.value_or (0.0), *p);

    // The highest channel counts: a peak of 0.5 gives about -6.02 dBTP. Zero has no logarithm, so
    // the field then keeps its default.
    if (peak.has_value() && *peak > 0.0)
        figures.truePeakDbtp = 20.0 * std::log10 (*peak);

    return figures;
}
} // namespace sornave::render
