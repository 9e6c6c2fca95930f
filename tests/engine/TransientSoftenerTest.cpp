#include "engine/TransientLaw.h"
#include "engine/TransientSoftener.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
using sornave::TransientSoftener;

struct LawCase
{
    float deltaDb, reductionDb;
};

class TransientLaw : public ::testing::TestWithParam<LawCase>
{};

TEST_P (TransientLaw, ReductionForEnvelopeDifference)
{
    EXPECT_NEAR (sornave::transientLaw::reductionDb (GetParam().deltaDb), GetParam().reductionDb, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, TransientLaw,
                          ::testing::Values (LawCase { 0.0f, 0.0f }, LawCase { 7.99f, 0.0f },
                                             LawCase { 8.0f, 0.0f },             // at the threshold: nothing
                                             LawCase { 10.0f, 0.16675f * 4.0f }, // inside the quadratic knee
                                             LawCase { 12.0f, 2.668f },          // end of the knee
                                             LawCase { 20.0f, 0.667f * 12.0f },  // linear part
                                             LawCase { 25.99f, 11.99933f },      // just under the cap
                                             LawCase { 30.0f, 12.0f },           // capped
                                             LawCase { 60.0f, 12.0f }));

// The softener decides in the linear domain and skips settled stretches; the target it
// sets must still be the law applied to the dB difference of its envelopes, and every
// sample must carry the gain of that moment.
TEST (TransientSoftener, TargetFollowsTheLawOfTheEnvelopeDifference)
{
    juce::ScopedNoDenormals noDenormals;
    TransientSoftener softener;
    softener.prepare (48000.0);

    auto left = sornave::testing::SpeechLikeSignal (48000.0, 11).generate (3.0);
    int engaged = 0;

    for (size_t k = 0; k < left.size(); ++k)
    {
        const auto before = left[k];
        softener.process (&left[k], nullptr, 1);

        const auto fast = softener.getFastEnvelope(), slow = softener.getSlowEnvelope();
        auto expected = 1.0f;

        if (fast > 1e-6f && slow > 1e-6f)
        {
            const auto delta = juce::Decibels::gainToDecibels (fast) - juce::Decibels::gainToDecibels (slow);
            if (delta > 8.0f)
                expected = juce::Decibels::decibelsToGain (-sornave::transientLaw::reductionDb (delta));
        }

        engaged += expected < 0.999f ? 1 : 0;
        ASSERT_NEAR (softener.getGainTarget(), expected, 2e-7f * 2) << "sample " << k;
        ASSERT_EQ (left[k], before * softener.getGain()) << "sample " << k;
    }

    EXPECT_GT (engaged, 1000); // the signal really exercised the stage
}

// Chunks with no transient and a settled gain take a shortcut; the samples must still be
// those of the frame-by-frame path, whatever the block lengths.
TEST (TransientSoftener, OutputDoesNotDependOnTheBlockLengths)
{
    juce::ScopedNoDenormals noDenormals;
    const auto speech = sornave::testing::makeSpeechLikeStereo (48000.0, 3.0, 23);
    std::vector<float> reference;

    for (const auto blockLength : { 1, 100, 256, 4096 })
    {
        TransientSoftener softener;
        softener.prepare (48000.0);
        auto left = speech[0], right = speech[1];

        for (size_t start = 0; start < left.size(); start += (size_t) blockLength)
        {
            const auto n = (int) std::min ((size_t) blockLength, left.size() - start);
            softener.process (left.data() + start, right.data() + start, n);
        }

        left.insert (left.end(), right.begin(), right.end());
        if (reference.empty())
            reference = left;
        else
            EXPECT_TRUE (left == reference) << "blocks of " << blockLength;
    }
}

TEST (TransientSoftener, SilentSideHalvesTheDetectorInput)
{
    TransientSoftener stereo, mono;
    stereo.prepare (48000.0);
    mono.prepare (48000.0);

    std::vector<float> left (4800, 0.5f), silentRight (4800, 0.0f), monoHalf (4800, 0.25f);
    stereo.process (left.data(), silentRight.data(), 4800);
    mono.process (monoHalf.data(), nullptr, 4800);

    EXPECT_EQ (stereo.getFastEnvelope(), mono.getFastEnvelope());
    EXPECT_EQ (stereo.getSlowEnvelope(), mono.getSlowEnvelope());
    EXPECT_NEAR (stereo.getFastEnvelope(), 0.25f, 1e-4f);
}

TEST (TransientSoftener, DigitalSilenceLeavesTheGainAtUnity)
{
    juce::ScopedNoDenormals noDenormals;
    TransientSoftener softener;
    softener.prepare (48000.0);

    std::vector<float> loud (4800, 0.5f), silence (96000, 0.0f);
    softener.process (loud.data(), nullptr, 4800);
    softener.process (silence.data(), nullptr, 96000);

    EXPECT_LT (softener.getFastEnvelope(), 1e-6f);
    EXPECT_LT (softener.getSlowEnvelope(), 1e-6f);

    // Unity within the smoother's float tolerance: a last target one rounding step below
    // 1 (the tail of a fading reduction) is kept, since 1 counts as the same value.
    EXPECT_NEAR (softener.getGainTarget(), 1.0f, std::numeric_limits<float>::epsilon());
    EXPECT_NEAR (softener.getGain(), 1.0f, std::numeric_limits<float>::epsilon());
}

TEST (TransientSoftener, ASuddenBurstIsTurnedDownAndTheGainRecoversAfterIt)
{
    juce::ScopedNoDenormals noDenormals;
    TransientSoftener softener;
    softener.prepare (48000.0);

    std::vector<float> quiet (9600, 0.01f), burst (480, 0.5f), after (4800, 0.01f);
    softener.process (quiet.data(), nullptr, (int) quiet.size());
    ASSERT_NEAR (softener.getGain(), 1.0f, std::numeric_limits<float>::epsilon());

    softener.process (burst.data(), nullptr, (int) burst.size());
    const auto softest = *std::min_element (burst.begin(), burst.end());
    EXPECT_LT (softest, 0.5f * juce::Decibels::decibelsToGain (-1.0f)); // the 15 ms ramp restarts every frame
    EXPECT_GT (softest, 0.5f * juce::Decibels::decibelsToGain (-12.0f) * 0.999f);

    softener.process (after.data(), nullptr, (int) after.size());
    EXPECT_NEAR (softener.getGain(), 1.0f, std::numeric_limits<float>::epsilon());
    EXPECT_NEAR (after.back(), 0.01f, 0.01f * std::numeric_limits<float>::epsilon());
}
} // namespace
