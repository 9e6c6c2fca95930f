/*
 * Drives the engine and a literal reference chain side by side with the same speech-like blocks
 * and the same control values. After every block it compares the published levels and states, the
 * ride gain and then each output sample, so a failure names the first block where the two part.
 * Both chains carry state from block to block, which is why they must see identical block lengths
 * throughout. Counters read at the end make sure that the material really engaged the stages under
 * comparison.
 */
#include "support/ProcessorHarness.h"
#include "support/ReferenceChain.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace
{
using sornave::testing::ProcessorHarness;
using sornave::testing::ReferenceChain;

struct ChainCase
{
    const char* name;
    double rate;
    int channels;
    std::vector<int> blockSizes; // cycled through
    // Given to both prepare calls and used to size both buffers; it must be no smaller than the
    // largest entry in blockSizes.
    int maxBlock;
};

void PrintTo (const ChainCase& c, std::ostream* os) { *os << c.name; }

class MatchesReference : public ::testing::TestWithParam<ChainCase>
{};

// The engine decides in the linear domain and computes dB values only when a stage
// engages; its output must still be that of the formulas written out literally, to
// within float rounding, on material that engages every stage.
TEST_P (MatchesReference, OutputAndPublishedValuesOverSpeech)
{
    const auto& c = GetParam();
    // Both channels are generated even for a mono case, which then reads only the first.
    auto input = sornave::testing::makeSpeechLikeStereo (c.rate, 6.0, 21);
    const auto total = (int) input[0].size();

    ProcessorHarness engine (c.channels);
    engine.prepare (c.rate, c.maxBlock);
    ReferenceChain reference;
    reference.prepare (c.rate, c.maxBlock, true);

    juce::AudioBuffer<float> engineBuffer (c.channels, c.maxBlock), referenceBuffer (c.channels, c.maxBlock);
    double worstSampleError = 0.0;
    int blockIndex = 0;

    bool controlsTurned = false;

    for (int start = 0; start < total; ++blockIndex)
    {
        // halfway through, the user turns both controls
        if (! controlsTurned && start >= total / 2)
        {
            engine.setParameter ("push", 12.0f);
            engine.setParameter ("bigBracketWidth", 17.0f);
            controlsTurned = true;
        }

        // Read back from the engine rather than repeated as constants, so the reference gets the
        // value the parameter actually holds, including any rounding to its range.
        const auto push = engine->parameters.getRawParameterValue ("push")->load();
        const auto width = engine->parameters.getRawParameterValue ("bigBracketWidth")->load();

        // The sizes repeat in order, so with five of them block 7 uses the third; the last block
        // is cut to what is left.
        const auto n = std::min (c.blockSizes[(size_t) blockIndex % c.blockSizes.size()], total - start);
        engineBuffer.setSize (c.channels, n, false, false, true);
        referenceBuffer.setSize (c.channels, n, false, false, true);

        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Each chain processes in place, so each needs its own copy of the input.
            std::copy_n (input[(size_t) ch].data() + start, n, engineBuffer.getWritePointer (ch));
            std::copy_n (input[(size_t) ch].data() + start, n, referenceBuffer.getWritePointer (ch));
        }

        engine.process (engineBuffer);
        {
            // The reference is called directly, outside the processor, so denormals are flushed
            // here. The braces restore the previous floating-point mode before the comparisons.
            juce::ScopedNoDenormals noDenormals;
            reference.process (referenceBuffer.getArrayOfWritePointers(), c.channels == 1, n, push, width);
        }

        const auto& pub = reference.published;
        ASSERT_NEAR (engine->inputLevelDb.load(), pub.inputLevelDb, 1e-4f) << "block " << blockIndex;
        ASSERT_NEAR (engine->inputLevelSlowDb.load(), pub.inputLevelSlowDb, 1e-4f) << "block " << blockIndex;
        ASSERT_NEAR (engine->outputLevelSlowDb.load(), pub.outputLevelSlowDb, 1e-3f) << "block " << blockIndex;
        ASSERT_NEAR (engine->referenceDb.load(), pub.referenceDb, 1e-4f) << "block " << blockIndex;
        ASSERT_EQ (engine->zoneState.load(), pub.zoneState) << "block " << blockIndex;
        ASSERT_EQ (engine->signalPresent.load(), pub.signalPresent) << "block " << blockIndex;
        ASSERT_EQ (engine->isLearning.load(), pub.isLearning) << "block " << blockIndex;
        // Relative to the gain: a reference gain of 2 allows a difference of 4e-6.
        ASSERT_NEAR (engine->getRideGain(), reference.rideGain, 2e-6f * reference.rideGain) << "block " << blockIndex;

        for (int ch = 0; ch < c.channels; ++ch)
            for (int k = 0; k < n; ++k)
            {
                const auto expected = referenceBuffer.getSample (ch, k);
                const auto error = std::abs ((double) engineBuffer.getSample (ch, k) - expected);
                worstSampleError = std::max (worstSampleError, error);
                // The fixed part covers samples at or near zero, where a purely relative limit
                // would vanish; an expected 0.5 allows 6e-7.
                ASSERT_LE (error, 1e-7 + 1e-6 * std::abs (expected))
                    << "block " << blockIndex << " ch " << ch << " k " << k;
            }

        start += n;
    }

    // Scientific notation, because std::to_string prints six decimals and would show errors this
    // small as zero.
    std::ostringstream worst;
    worst << std::scientific << worstSampleError;
    RecordProperty ("worstSampleError", worst.str());

    // the comparison covered both engaged paths
    EXPECT_GT (reference.transientEngagedSamples, 1000);
    // These minimums must hold in every configuration. Quieter material or gentler controls could
    // leave the limiter idle, and the sample comparison would then pass without having tested it.
    RecordProperty ("limiterEngagedSamples", std::to_string (reference.limiterEngagedSamples));
    EXPECT_GT (reference.limiterEngagedSamples, 20);

    // and the bound at the ceiling engaged on the same samples, give or take the few where
    // the smoothed gain leaves a residue within float rounding of the ceiling
    RecordProperty ("hardBoundSamples", std::to_string (engine->getHardBoundCount()));
    // The allowance grows with the count: 500 bound samples in the reference allow a difference of
    // 7, and none still allow 2.
    EXPECT_NEAR ((double) engine->getHardBoundCount(), (double) reference.hardBoundSamples,
                 2.0 + 0.01 * (double) reference.hardBoundSamples);
}

// The irregular cases mix blocks of one or two samples with blocks at the declared maximum, so
// state carried across very uneven boundaries is compared as well.
INSTANTIATE_TEST_SUITE_P (
    Configurations, MatchesReference,
    ::testing::Values (ChainCase { "stereo48k512", 48000.0, 2, { 512 }, 512 },
                       ChainCase { "mono48k512", 48000.0, 1, { 512 }, 512 },
                       ChainCase { "stereo44k64", 44100.0, 2, { 64 }, 64 },
                       ChainCase { "stereo96k4096", 96000.0, 2, { 4096 }, 4096 },
                       ChainCase { "mono192kIrregular", 192000.0, 1, { 1, 700, 33, 4096, 128 }, 4096 },
                       ChainCase { "stereo48kIrregular", 48000.0, 2, { 480, 13, 1024, 2, 300 }, 1024 }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
