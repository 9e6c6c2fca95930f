#pragma once

// Speech-like audio handed out block by block, looping, as a host's track plays it.

#include "engine/support/SpeechLikeSignal.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <vector>

namespace sornave::reliability
{
class SpeechSource
{
public:
    SpeechSource (double sampleRate, double seconds, std::uint32_t seed)
        : channels (sornave::testing::makeSpeechLikeStereo (sampleRate, seconds, seed))
    {}

    /** Fills the first numSamples of every channel of the buffer (mono takes the left side). */
    void fill (juce::AudioBuffer<float>& buffer, int numSamples)
    {
        const auto length = (int) channels[0].size();

        for (int done = 0; done < numSamples;)
        {
            const auto n = std::min (numSamples - done, length - position);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                std::copy_n (channels[(size_t) std::min (ch, 1)].data() + position, n,
                             buffer.getWritePointer (ch) + done);

            done += n;
            position = (position + n) % length;
        }
    }

private:
    std::vector<std::vector<float>> channels;
    int position = 0;
};
} // namespace sornave::reliability
