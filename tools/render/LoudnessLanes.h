#pragma once

#include "LoudnessMeters.h"
#include "RenderPipeline.h"
#include "SegmentedLoudness.h"

namespace sornave::render
{
/** The loudness of an input or output stream, measured on pipeline lanes: the
    integrated loudness and range on one (or, split in time, on several worker
    threads), the true peak of each channel on a lane of its own (the
    interpolator is the costly part, and channels are independent). */
class StreamLoudness
{
public:
    /** programWorkers: threads for integrated loudness and range; 1 measures
        with a single state, exactly as one pass of the library does. */
    StreamLoudness (int numChannels, double sampleRate, int programWorkers);

    void addTo (std::vector<StreamConsumer*>& consumers) const;

    /** After the render: the figures of everything the lanes saw. */
    LoudnessFigures figures() const;

private:
    struct ProgramLane : StreamConsumer
    {
        ProgramLane (int numChannels, double sampleRate)
            : meter (numChannels, sampleRate, ProgramLoudnessMeter::Measures::integratedAndRange)
        {}
        void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64) override
        {
            meter.add (samples, start, numSamples);
        }
        ProgramLoudnessMeter meter;
    };

    struct TruePeakLane : StreamConsumer
    {
        TruePeakLane (double sampleRate, int ch)
            : meter (sampleRate),
              channel (ch)
        {}
        void consume (const juce::AudioBuffer<float>& samples, int start, int numSamples, juce::int64) override
        {
            meter.add (samples.getReadPointer (channel, start), numSamples);
        }
        void finish() override { meter.finish(); }
        TruePeakMeter meter;
        int channel;
    };

    std::unique_ptr<ProgramLane> single;
    std::unique_ptr<SegmentedProgramLoudness> segmented;
    std::vector<std::unique_ptr<TruePeakLane>> truePeaks;
};
} // namespace sornave::render
