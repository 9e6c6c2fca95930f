#pragma once

// What a host's mix bus must never receive, and small helpers that drive the
// processor the way hosts do: layouts, preparation, blocks of a chosen size.

#include "engine/SornaveAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace sornave::reliability
{
/** The first sample of a buffer that is NaN, infinite or subnormal. */
struct BadSample
{
    int channel = -1;
    int index = -1;
    float value = 0.0f;

    bool found() const noexcept { return channel >= 0; }

    std::string describe() const
    {
        std::ostringstream s;
        s << "channel " << channel << ", sample " << index << ": " << value
          << (std::isnan (value)       ? " (NaN)"
                  : std::isinf (value) ? " (Inf)"
                                       : " (subnormal)");
        return s.str();
    }
};

inline bool isBadSample (float x) noexcept { return ! std::isfinite (x) || std::fpclassify (x) == FP_SUBNORMAL; }

inline BadSample findBadSample (const juce::AudioBuffer<float>& buffer, int numChannels = -1)
{
    const auto channels = numChannels < 0 ? buffer.getNumChannels() : numChannels;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = buffer.getReadPointer (ch);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (isBadSample (x[i]))
                return { ch, i, x[i] };
    }

    return {};
}

inline juce::AudioProcessor::BusesLayout layoutWithChannels (int numChannels)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    return layout;
}

/** prepareToPlay the way JUCE's wrappers call it: rate and block size are set first. */
inline void prepareLikeAHost (SornaveAudioProcessor& processor, double sampleRate, int maxBlock)
{
    processor.setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor.prepareToPlay (sampleRate, maxBlock);
}

/** The plain value of a parameter (in dB). */
inline float parameterValue (SornaveAudioProcessor& processor, const char* id)
{
    auto* parameter = processor.parameters.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

inline void setParameterNotifyingHost (SornaveAudioProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    parameter->endChangeGesture();
}

/** A small deterministic generator for tests that want their own random numbers. */
class TestRandom
{
public:
    explicit TestRandom (std::uint64_t seed)
        : state (seed * 0x9E3779B97F4A7C15ull + 1)
    {}

    std::uint32_t next() noexcept
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return (std::uint32_t) (state >> 16);
    }

    /** In [lo, hi]. */
    int between (int lo, int hi) noexcept { return lo + (int) (next() % (std::uint32_t) (hi - lo + 1)); }

    float uniform (float lo, float hi) noexcept { return lo + (hi - lo) * (float) (next() & 0xFFFFFF) / 16777215.0f; }

private:
    std::uint64_t state;
};
} // namespace sornave::reliability
