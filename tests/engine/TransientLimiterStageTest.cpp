#include "engine/TransientLaw.h"
#include "engine/TransientLimiterStage.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using sornave::TransientLimiterStage;

struct LawCase
{
    float deltaDb, reductionDb;
};

class TransientLaw : public ::testing::TestWithParam<LawCase> {};

TEST_P (TransientLaw, ReductionForEnvelopeDifference)
{
    EXPECT_NEAR (sornave::transientLaw::reductionDb (GetParam().deltaDb), GetParam().reductionDb, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P (Cases, TransientLaw, ::testing::Values (
    LawCase { 0.0f, 0.0f },
    LawCase { 7.99f, 0.0f },
    LawCase { 8.0f, 0.0f },                     // at the threshold: nothing
    LawCase { 10.0f, 0.16675f * 4.0f },         // inside the quadratic knee
    LawCase { 12.0f, 2.668f },                  // end of the knee
    LawCase { 20.0f, 0.667f * 12.0f },          // linear part
    LawCase { 25.99f, 11.99933f },              // just under the cap
    LawCase { 30.0f, 12.0f },                   // capped
    LawCase { 60.0f, 12.0f }));

juce::dsp::ProcessSpec specFor (double rate) { return { rate, 512, 2 }; }

/** Runs a stage sample by sample so that its state can be looked at after each one. */
template <typename Check>
void runSampleBySample (TransientLimiterStage& stage, std::vector<float>& left, std::vector<float>* right, Check&& check)
{
    for (size_t k = 0; k < left.size(); ++k)
    {
        stage.process (&left[k], right != nullptr ? &(*right)[k] : nullptr, 1);
        check (k);
    }
}

// The stage decides in the linear domain; the target it sets must still be the law
// applied to the dB difference of its envelopes.
TEST (TransientLimiterStage, TransientTargetFollowsTheLawOfTheEnvelopeDifference)
{
    juce::ScopedNoDenormals noDenormals;
    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));

    auto left = sornave::testing::SpeechLikeSignal (48000.0, 11).generate (3.0);
    int engaged = 0;

    runSampleBySample (stage, left, nullptr, [&] (size_t k)
    {
        const auto fast = stage.getFastEnvelope(), slow = stage.getSlowEnvelope();
        auto expected = 1.0f;

        if (fast > 1e-6f && slow > 1e-6f)
        {
            const auto delta = juce::Decibels::gainToDecibels (fast) - juce::Decibels::gainToDecibels (slow);
            if (delta > 8.0f)
                expected = juce::Decibels::decibelsToGain (-sornave::transientLaw::reductionDb (delta));
        }

        engaged += expected < 0.999f ? 1 : 0;
        ASSERT_NEAR (stage.getTransientGainTarget(), expected, 2e-7f * 2) << "sample " << k;
    });

    EXPECT_GT (engaged, 1000);   // the signal really exercised the stage
}

TEST (TransientLimiterStage, SilentSideHalvesTheDetectorInput)
{
    TransientLimiterStage stereo, mono;
    stereo.prepare (specFor (48000.0));
    mono.prepare (specFor (48000.0));

    std::vector<float> left (4800, 0.5f), silentRight (4800, 0.0f), monoHalf (4800, 0.25f);
    stereo.process (left.data(), silentRight.data(), 4800);
    mono.process (monoHalf.data(), nullptr, 4800);

    EXPECT_EQ (stereo.getFastEnvelope(), mono.getFastEnvelope());
    EXPECT_EQ (stereo.getSlowEnvelope(), mono.getSlowEnvelope());
    EXPECT_NEAR (stereo.getFastEnvelope(), 0.25f, 1e-4f);
}

TEST (TransientLimiterStage, LimiterConvergesToMinusOneDecibelOnConstantFullScale)
{
    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));

    std::vector<float> left (48000, 1.0f), right (48000, 1.0f);
    stage.process (left.data(), right.data(), 48000);

    EXPECT_NEAR (stage.getLimiterGain(), 0.8913f, 0.0001f);
    EXPECT_NEAR (left.back(), 0.8913f, 0.0001f);
    EXPECT_NEAR (right.back(), 0.8913f, 0.0001f);
}

// Peaks at or below the ceiling never pull the gain down; after a loud burst the gain
// only recovers, with the 50 ms coefficient.
TEST (TransientLimiterStage, PeaksAtOrBelowTheCeilingNeverLowerTheLimiter)
{
    const auto ceiling = sornave::limiterLaw::ceilingGain;
    EXPECT_NEAR (20.0 * std::log10 ((double) ceiling), -1.0, 1e-6);

    {
        TransientLimiterStage stage;
        stage.prepare (specFor (48000.0));
        std::vector<float> atCeiling (9600, ceiling);
        runSampleBySample (stage, atCeiling, nullptr, [&] (size_t k)
        {
            ASSERT_EQ (stage.getLimiterGain(), 1.0f) << k;
        });
    }

    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));
    std::vector<float> burst (2400, 1.0f);
    stage.process (burst.data(), nullptr, 2400);
    ASSERT_LT (stage.getLimiterGain(), 0.95f);

    const auto release = std::exp (-1.0f / (48000.0f * 0.05f));
    std::vector<float> quieter (4800);
    for (size_t i = 0; i < quieter.size(); ++i)
        quieter[i] = i % 2 == 0 ? ceiling : -0.5f * ceiling;

    auto previous = stage.getLimiterGain();
    runSampleBySample (stage, quieter, nullptr, [&] (size_t k)
    {
        const auto gain = stage.getLimiterGain();
        ASSERT_NEAR (gain, (1.0f - release) + release * previous, 1e-6f) << k;
        ASSERT_GE (gain, previous) << k;
        previous = gain;
    });
}

struct LookaheadCase
{
    double rate;
    int samples;
};

class Lookahead : public ::testing::TestWithParam<LookaheadCase> {};

TEST_P (Lookahead, ImpulseLeavesAtSampleD)
{
    const auto [rate, d] = GetParam();
    TransientLimiterStage stage;
    stage.prepare (specFor (rate));
    ASSERT_EQ (stage.getLookaheadSamples(), d);

    // small enough to engage neither the transient stage nor the limiter
    std::vector<float> left ((size_t) (2 * d + 10), 0.0f), right = left;
    left[0] = 0.001f;
    right[0] = -0.0005f;
    stage.process (left.data(), right.data(), (int) left.size());

    for (size_t k = 0; k < left.size(); ++k)
    {
        ASSERT_EQ (left[k], k == (size_t) d ? 0.001f : 0.0f) << k;
        ASSERT_EQ (right[k], k == (size_t) d ? -0.0005f : 0.0f) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Lookahead, ::testing::Values (
    LookaheadCase { 44100.0, 220 }, LookaheadCase { 48000.0, 240 },
    LookaheadCase { 88200.0, 441 }, LookaheadCase { 96000.0, 480 }, LookaheadCase { 192000.0, 960 }));

TEST (TransientLimiterStage, PushRampsToItsTargetOverTwentyMilliseconds)
{
    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));
    stage.setPushTarget (2.0f);

    std::vector<float> silence (959, 0.0f);
    stage.process (silence.data(), nullptr, 959);
    EXPECT_LT (stage.getPushGain(), 2.0f);
    EXPECT_NEAR (stage.getPushGain(), 1.0f + 959.0f / 960.0f, 1e-4f);

    stage.process (silence.data(), nullptr, 1);
    EXPECT_EQ (stage.getPushGain(), 2.0f);
}

TEST (TransientLimiterStage, DigitalSilenceLeavesTheTransientGainAtUnity)
{
    juce::ScopedNoDenormals noDenormals;
    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));

    std::vector<float> loud (4800, 0.5f), silence (96000, 0.0f);
    stage.process (loud.data(), nullptr, 4800);
    stage.process (silence.data(), nullptr, 96000);

    EXPECT_LT (stage.getFastEnvelope(), 1e-6f);
    EXPECT_LT (stage.getSlowEnvelope(), 1e-6f);

    // Unity within the smoother's float tolerance: a last target one rounding step below
    // 1 (the tail of a fading reduction) is kept, since 1 counts as the same value.
    EXPECT_NEAR (stage.getTransientGainTarget(), 1.0f, std::numeric_limits<float>::epsilon());
    EXPECT_NEAR (stage.getTransientGain(), 1.0f, std::numeric_limits<float>::epsilon());
}

TEST (TransientLimiterStage, PrepareClearsTheLookaheadAndResetsTheGains)
{
    TransientLimiterStage stage;
    stage.prepare (specFor (48000.0));
    stage.setPushTarget (3.0f);
    std::vector<float> loud (1000, 1.0f);
    stage.process (loud.data(), nullptr, 1000);

    stage.prepare (specFor (48000.0));
    EXPECT_EQ (stage.getLimiterGain(), 1.0f);
    EXPECT_EQ (stage.getPushGain(), 1.0f);
    EXPECT_EQ (stage.getTransientGain(), 1.0f);
    EXPECT_EQ (stage.getFastEnvelope(), 0.0f);

    std::vector<float> silence (240, 0.0f);
    stage.process (silence.data(), nullptr, 240);
    for (const auto s : silence)
        ASSERT_EQ (s, 0.0f);
}
} // namespace
