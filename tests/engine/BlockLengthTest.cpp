// The host's buffer: what a host declares as its largest block must not change the sound,
// and the level smoothers keep their time constants in seconds whatever the blocks.

#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sornave::testing::ProcessorHarness;

struct Published
{
    float fast, inputSlow, outputSlow, target;
    int zone;

    bool operator== (const Published& other) const
    {
        return fast == other.fast && inputSlow == other.inputSlow && outputSlow == other.outputSlow
            && target == other.target && zone == other.zone;
    }
};

struct Rendered
{
    std::vector<std::vector<float>> audio;
    std::vector<Published> perBlock;
};

Rendered render (int declaredMaximum, int blockLength, const std::vector<std::vector<float>>& input)
{
    ProcessorHarness harness ((int) input.size());
    harness.prepare (48000.0, declaredMaximum);

    Rendered result;
    result.audio.assign (input.size(), std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer ((int) input.size(), blockLength);

    for (size_t start = 0; start < input[0].size(); start += (size_t) blockLength)
    {
        const auto n = (int) std::min ((size_t) blockLength, input[0].size() - start);
        buffer.setSize ((int) input.size(), n, false, false, true);
        for (size_t ch = 0; ch < input.size(); ++ch)
            std::copy_n (input[ch].data() + start, n, buffer.getWritePointer ((int) ch));

        harness.process (buffer);

        for (size_t ch = 0; ch < input.size(); ++ch)
            std::copy_n (buffer.getReadPointer ((int) ch), n, result.audio[ch].data() + start);

        result.perBlock.push_back ({ harness->inputLevelDb.load(), harness->inputLevelSlowDb.load(),
                                     harness->outputLevelSlowDb.load(), harness->referenceDb.load(),
                                     harness->zoneState.load() });
    }

    return result;
}

struct DeclaredCase
{
    int blockLength;
    int channels;
};

void PrintTo (const DeclaredCase& c, std::ostream* os) { *os << c.blockLength << " frames, " << c.channels << " ch"; }

class DeclaredMaximum : public ::testing::TestWithParam<DeclaredCase>
{};

// The same blocks under any declared maximum give the same samples and the same meters,
// learning included: a host that declares 8192 and sends 256 sounds like one that
// declares 256.
TEST_P (DeclaredMaximum, DoesNotChangeTheSoundOrTheMeters)
{
    const auto [blockLength, channels] = GetParam();
    auto input = sornave::testing::makeSpeechLikeStereo (48000.0, 8.0, 61);
    input.resize ((size_t) channels);

    const auto asDeclared = render (blockLength, blockLength, input);

    for (const auto declared : { 2 * blockLength, 8192, 65536 })
    {
        SCOPED_TRACE (declared);
        const auto other = render (declared, blockLength, input);
        EXPECT_TRUE (other.audio == asDeclared.audio);
        EXPECT_TRUE (other.perBlock == asDeclared.perBlock);
    }
}

INSTANTIATE_TEST_SUITE_P (Blocks, DeclaredMaximum,
                          ::testing::Values (DeclaredCase { 64, 2 }, DeclaredCase { 256, 2 }, DeclaredCase { 1000, 1 },
                                             DeclaredCase { 2048, 2 }));

/** Seconds until a smoothed level, starting from silence on a steady input of RMS m,
    reads 1 - 1/e of m: its time constant. */
double measuredTimeConstant (int blockLength, std::atomic<float> SornaveAudioProcessor::*level)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 8192);

    const auto m = 0.1f; // -20 dB RMS: a constant signal's RMS is its value
    const auto threshold = m * (1.0f - std::exp (-1.0f));
    juce::AudioBuffer<float> buffer (2, blockLength);

    for (int block = 0; block < 48000 * 2 / blockLength; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), m, blockLength);
        harness.process (buffer);

        if (std::pow (10.0f, ((*harness).*level).load() / 20.0f) >= threshold)
            return (double) ((block + 1) * blockLength) / 48000.0;
    }

    return 1000.0;
}

class SmootherTimeConstant : public ::testing::TestWithParam<int>
{};

TEST_P (SmootherTimeConstant, HoldsInSecondsWhateverTheBlockLength)
{
    const auto blockLength = GetParam();
    const auto blockSeconds = blockLength / 48000.0;

    // within the block that crosses, and the fast level never faster than one block
    EXPECT_NEAR (measuredTimeConstant (blockLength, &SornaveAudioProcessor::inputLevelSlowDb), 0.3,
                 blockSeconds + 1e-9);
    EXPECT_NEAR (measuredTimeConstant (blockLength, &SornaveAudioProcessor::inputLevelDb),
                 std::max (0.03, blockSeconds), blockSeconds + 1e-9);
}

INSTANTIATE_TEST_SUITE_P (Blocks, SmootherTimeConstant, ::testing::Values (32, 64, 256, 512, 1024, 4096));
} // namespace
