#pragma once

#include "engine/SornaveAudioProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace sornave::testing
{
/** A processor driven the way a host drives it: layout, prepare, then blocks. */
struct ProcessorHarness
{
    explicit ProcessorHarness (int numChannels = 2)
        : processor (std::make_unique<SornaveAudioProcessor>()),
          channels (numChannels)
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
    }

    void prepare (double sampleRate, int maxBlock)
    {
        rate = sampleRate;
        processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        processor->prepareToPlay (sampleRate, maxBlock);
    }

    /** Cancels the automatic first learning, as a host restore before prepare does. */
    void skipAutomaticLearning() { processor->setStateInformation (nullptr, 0); }

    void setParameter (const char* id, float valueInItsUnits)
    {
        auto* p = processor->parameters.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (valueInItsUnits));
    }

    /** Processes one block in place. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor->processBlock (buffer, midi);
    }

    /** Processes a whole signal (one vector per channel) in blocks of blockSize; returns the output. */
    std::vector<std::vector<float>> run (const std::vector<std::vector<float>>& input, int blockSize)
    {
        const auto total = (int) input[0].size();
        std::vector<std::vector<float>> output (input.size(), std::vector<float> ((size_t) total));
        juce::AudioBuffer<float> buffer (channels, blockSize);

        for (int start = 0; start < total; start += blockSize)
        {
            const auto n = std::min (blockSize, total - start);
            buffer.setSize (channels, n, false, false, true);

            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (input[(size_t) ch].data() + start, n, buffer.getWritePointer (ch));

            process (buffer);

            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (buffer.getReadPointer (ch), n, output[(size_t) ch].data() + start);
        }

        return output;
    }

    SornaveAudioProcessor& operator*() { return *processor; }
    SornaveAudioProcessor* operator->() { return processor.get(); }

    std::unique_ptr<SornaveAudioProcessor> processor;
    int channels;
    double rate = 48000.0;
};

/** A constant signal, one vector per channel. */
inline std::vector<std::vector<float>> constantSignal (int numChannels, int numSamples, float value)
{
    return std::vector<std::vector<float>> ((size_t) numChannels, std::vector<float> ((size_t) numSamples, value));
}
} // namespace sornave::testing
