#include "LoudnessMeters.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace sornave::render
{
void detail::Ebur128Deleter::operator() (ebur128_state* state) const { ebur128_destroy (&state); }

namespace
{
/** The rate as the library takes it, or 0 where it refuses (below 16 Hz and
    above 2.8 MHz, as it states). */
unsigned long libraryRate (double sampleRate)
{
    if (! std::isfinite (sampleRate) || sampleRate < 16.0 || sampleRate > 2822400.0)
        return 0;
    return (unsigned long) std::lround (sampleRate);
}

std::optional<double> finite (double value)
{
    return std::isfinite (value) ? std::optional<double> (value) : std::nullopt;
}

/** Checking the library against the bound's design takes a few hundred
    microseconds; every meter at one rate shares the answer. */
std::optional<TruePeakBound> boundFor (unsigned long rate)
{
    static std::mutex mutex;
    static std::map<unsigned long, std::optional<TruePeakBound>> bounds;

    const std::lock_guard<std::mutex> lock (mutex);
    const auto found = bounds.find (rate);
    if (found != bounds.end())
        return found->second;

    return bounds[rate] = TruePeakBound::forSampleRate (rate);
}

double largestMagnitude (const float* samples, size_t count)
{
    float largest = 0.0f;
    for (size_t i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (samples[i]));
    return largest;
}
} // namespace

//==============================================================================
ProgramLoudnessMeter::ProgramLoudnessMeter (int channels, double sampleRate, Measures measures)
    : numChannels (channels),
      measuresRange (measures == Measures::integratedAndRange)
{
    const auto rate = libraryRate (sampleRate);
    const auto mode = measuresRange ? (EBUR128_MODE_I | EBUR128_MODE_LRA) : EBUR128_MODE_I;

    if (rate != 0 && channels > 0)
        state.reset (ebur128_init ((unsigned int) channels, rate, mode));
}

void ProgramLoudnessMeter::add (const juce::AudioBuffer<float>& samples, int start, int numSamples)
{
    if (state == nullptr || numSamples <= 0)
        return;

    jassert (samples.getNumChannels() == numChannels);

    if (numChannels == 1)
    {
        ebur128_add_frames_float (state.get(), samples.getReadPointer (0, start), (size_t) numSamples);
        return;
    }

    // The library takes interleaved frames.
    interleaved.resize ((size_t) numSamples * (size_t) numChannels);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* source = samples.getReadPointer (ch, start);
        auto* destination = interleaved.data() + ch;
        for (int i = 0; i < numSamples; ++i)
            destination[(size_t) i * (size_t) numChannels] = source[i];
    }

    ebur128_add_frames_float (state.get(), interleaved.data(), (size_t) numSamples);
}

std::optional<double> ProgramLoudnessMeter::getIntegratedLufs() const
{
    double lufs = 0.0;
    if (state == nullptr || ebur128_loudness_global (state.get(), &lufs) != EBUR128_SUCCESS)
        return std::nullopt;
    return finite (lufs);
}

std::optional<double> ProgramLoudnessMeter::getRangeLu() const
{
    double range = 0.0;
    if (state == nullptr || ! measuresRange || ebur128_loudness_range (state.get(), &range) != EBUR128_SUCCESS)
        return std::nullopt;
    return finite (range);
}

//==============================================================================
TruePeakMeter::TruePeakMeter (double sampleRate)
    : TruePeakMeter (sampleRate, true)
{}

TruePeakMeter TruePeakMeter::feedingEverything (double sampleRate) { return TruePeakMeter (sampleRate, false); }

TruePeakMeter::TruePeakMeter (double sampleRate, bool screen)
{
    const auto rate = libraryRate (sampleRate);
    if (rate == 0)
        return;

    state.reset (ebur128_init (1, rate, EBUR128_MODE_TRUE_PEAK));
    if (state != nullptr && screen)
        bound = boundFor (rate);
}

std::optional<double> TruePeakMeter::getTruePeak() const
{
    double peak = 0.0;
    if (state == nullptr || ebur128_true_peak (state.get(), 0, &peak) != EBUR128_SUCCESS)
        return std::nullopt;
    return peak;
}

void TruePeakMeter::add (const float* samples, int numSamples)
{
    if (numSamples <= 0)
        return;

    if (state == nullptr || ! bound.has_value())
    {
        if (state != nullptr)
            ebur128_add_frames_float (state.get(), samples, (size_t) numSamples);
        samplesFed += state != nullptr ? numSamples : 0;
        samplesSeen += numSamples;
        return;
    }

    kept.insert (kept.end(), samples, samples + numSamples);
    samplesSeen += numSamples;

    while (decidedUntil + blockLength <= samplesSeen)
        decideBlock (decidedUntil, decidedUntil + blockLength);

    flush();
    trimKept();
}

void TruePeakMeter::finish()
{
    if (! bound.has_value())
        return;

    if (decidedUntil < samplesSeen)
        decideBlock (decidedUntil, samplesSeen);

    flush();
    trimKept();
}

float TruePeakMeter::sampleAt (juce::int64 position) const noexcept
{
    // The library starts from silence, so the stream has zeros before its start.
    return position < 0 ? 0.0f : kept[(size_t) (position - keptStart)];
}

void TruePeakMeter::decideBlock (juce::int64 start, juce::int64 end)
{
    const auto& b = *bound;
    const auto history = (juce::int64) b.historyLength - 1; // older samples each output reaches back to

    // The outputs of this block depend on the samples [start - history, end).
    auto previous = sampleAt (start - history);
    double peak = std::abs (previous), step = 0.0;
    for (auto position = start - history + 1; position < end; ++position)
    {
        const auto sample = sampleAt (position);
        peak = std::max (peak, (double) std::abs (sample));
        step = std::max (step, (double) std::abs (sample - previous));
        previous = sample;
    }

    const auto needed = b.of (peak, step) > running;
    const auto quietStretch = [&] (juce::int64 from, juce::int64 to) {
        const auto first = std::max<juce::int64> (from, 0);
        if (first >= to)
            return true;
        // Samples this quiet cannot raise the peak in any mixture with
        // other such samples, which is what a splice makes of them.
        return b.ofPeakOnly (largestMagnitude (kept.data() + (first - keptStart), (size_t) (to - first))) <= running;
    };

    if (feeding)
    {
        feedThrough (end);

        // Stop where the history the library keeps is too quiet to matter
        // in a splice; resuming right here would need no splice at all.
        if (! needed && quietStretch (end - history, end))
        {
            flush();
            feeding = false;
            resumeAt = end;
        }
    }
    else if (needed)
    {
        // Resume at the last point whose next samples are quiet (or where
        // feeding stopped): from there on the library's history is exact
        // again before this block's first output.
        fedUntil = pendingUntil = resumeAt;
        feeding = true;
        feedThrough (end);
    }
    else
    {
        if (quietStretch (end - history, end))
            resumeAt = end - history;

        // Left-out stretches keep their samples from resumeAt on; a very long
        // one without a quiet point is fed instead of kept.
        constexpr juce::int64 maximumKept = 1 << 16;
        if (end - resumeAt > maximumKept)
        {
            fedUntil = pendingUntil = resumeAt;
            feeding = true;
            feedThrough (end);
        }
    }

    decidedUntil = end;
}

void TruePeakMeter::feedThrough (juce::int64 end) { pendingUntil = std::max (pendingUntil, end); }

void TruePeakMeter::flush()
{
    if (pendingUntil <= fedUntil)
        return;

    const auto count = pendingUntil - fedUntil;
    ebur128_add_frames_float (state.get(), kept.data() + (fedUntil - keptStart), (size_t) count);
    samplesFed += count;
    fedUntil = pendingUntil;

    ebur128_true_peak (state.get(), 0, &running);
}

void TruePeakMeter::trimKept()
{
    const auto history = (juce::int64) bound->historyLength - 1;
    auto keepFrom = decidedUntil - history - 1;
    keepFrom = std::min (keepFrom, feeding ? fedUntil : resumeAt);
    keepFrom = std::max (keepFrom, keptStart);

    const auto drop = (size_t) (keepFrom - keptStart);
    if (drop > 0 && drop >= kept.size() / 2)
    {
        kept.erase (kept.begin(), kept.begin() + (std::ptrdiff_t) drop);
        keptStart = keepFrom;
    }
}

} // namespace sornave::render
