/*
 * Runs known signals through the whole stage and compares the output with values worked out from
 * the input, the lookahead delay and the Push ramp. The signals are mostly quiet enough that the
 * transient and limiter gains stay at exactly 1, which isolates the delay, the ramp and the
 * returned level sums. A stage keeps its delay line and ramp between process() calls, so
 * consecutive calls continue one signal until prepare() starts afresh.
 */
#include "engine/TransientLimiterStage.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using sornave::TransientLimiterStage;

struct LookaheadCase
{
    double rate;
    // Five milliseconds of the rate in whole samples: 48000 gives 240, while 44100 gives 220.5 and
    // the half is dropped.
    int samples;
};

class Lookahead : public ::testing::TestWithParam<LookaheadCase>
{};

TEST_P (Lookahead, ImpulseLeavesAtSampleD)
{
    const auto [rate, d] = GetParam();
    TransientLimiterStage stage;
    stage.prepare (rate);
    ASSERT_EQ (stage.getLookaheadSamples(), d);

    // small enough to engage neither the transient stage nor the limiter
    std::vector<float> left ((size_t) (2 * d + 10), 0.0f), right = left;
    // The sides differ in size and sign, so swapped or mixed channels would show.
    left[0] = 0.001f;
    right[0] = -0.0005f;
    stage.process (left.data(), right.data(), (int) left.size());

    for (size_t k = 0; k < left.size(); ++k)
    {
        ASSERT_EQ (left[k], k == (size_t) d ? 0.001f : 0.0f) << k;
        ASSERT_EQ (right[k], k == (size_t) d ? -0.0005f : 0.0f) << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, Lookahead,
                          ::testing::Values (LookaheadCase { 44100.0, 220 }, LookaheadCase { 48000.0, 240 },
                                             LookaheadCase { 88200.0, 441 }, LookaheadCase { 96000.0, 480 },
                                             LookaheadCase { 192000.0, 960 }));

TEST (TransientLimiterStage, PushRampsToItsTargetOverTwentyMilliseconds)
{
    TransientLimiterStage stage;
    stage.prepare (48000.0);
    stage.setPushTarget (2.0f);

    std::vector<float> silence (959, 0.0f);
    // One sample short of the 960 that make 20 ms at 48 kHz, so the gain is about 1.999. The next
    // single sample must land on 2 exactly.
    stage.process (silence.data(), nullptr, 959);
    EXPECT_LT (stage.getPushGain(), 2.0f);
    EXPECT_NEAR (stage.getPushGain(), 1.0f + 959.0f / 960.0f, 1e-4f);

    stage.process (silence.data(), nullptr, 1);
    EXPECT_EQ (stage.getPushGain(), 2.0f);
}

// The pieces in their order: transient gain, then Push, then the limiter, and the level
// sums taken between the first two. On a steady tone that engages neither the softener
// nor the limiter, the output is the input times the Push ramp, d samples late.
TEST (TransientLimiterStage, SteadyQuietMaterialLeavesAsThePushRampDelayed)
{
    TransientLimiterStage stage;
    stage.prepare (48000.0);

    const int preRoll = 48000, length = 4000;
    std::vector<float> left (preRoll + length), right (left.size());
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = 0.1f * (float) std::sin (0.01 * (double) i);
        right[i] = 0.5f * left[i];
    }

    // a second of the tone first, so that its onset has passed the transient detector
    auto outLeft = left, outRight = right;
    // Processes just the first second; the later call carries on in the same buffers, with the
    // last 240 input samples still in the delay line.
    stage.process (outLeft.data(), outRight.data(), preRoll);
    ASSERT_EQ (stage.getTransientGain(), 1.0f);

    stage.setPushTarget (1.5f);
    const auto sums = stage.process (outLeft.data() + preRoll, outRight.data() + preRoll, length);

    double expectedLeft = 0.0, expectedRight = 0.0;
    for (size_t i = preRoll; i < left.size(); ++i)
    {
        // The sums are over the undelayed input of the second call, without Push, because the
        // level is taken ahead of both.
        expectedLeft += (double) left[i] * left[i];
        expectedRight += (double) right[i] * right[i];
    }
    EXPECT_NEAR (sums.left, expectedLeft, 1e-9 * expectedLeft);
    EXPECT_NEAR (sums.right, expectedRight, 1e-9 * expectedRight);

    for (size_t k = preRoll; k < left.size(); ++k)
    {
        // Push is applied before the delay, so an output sample carries the gain of the moment it
        // entered. At k = preRoll, i is 240 samples earlier and rampStep is -239, so the gain is
        // still 1. At i = preRoll it is 1 + 0.5/960, and 959 samples later it reaches 1.5.
        const auto i = k - 240;
        const auto rampStep = (int) i - preRoll + 1;
        const auto push = rampStep <= 0 ? 1.0f : rampStep < 960 ? 1.0f + 0.5f * (float) rampStep / 960.0f : 1.5f;
        ASSERT_NEAR (outLeft[k], left[i] * push, 1e-6f) << k;
        ASSERT_NEAR (outRight[k], right[i] * push, 1e-6f) << k;
    }
    EXPECT_EQ (stage.getLimiterGain(), 1.0f);
    EXPECT_EQ (stage.getTransientGain(), 1.0f);
}

TEST (TransientLimiterStage, PrepareClearsTheLookaheadAndResetsTheGains)
{
    TransientLimiterStage stage;
    stage.prepare (48000.0);
    stage.setPushTarget (3.0f);
    // Full-scale input with a Push of 3 leaves loud samples in the delay line and moves the gains
    // off their start values.
    std::vector<float> loud (1000, 1.0f);
    stage.process (loud.data(), nullptr, 1000);

    stage.prepare (48000.0);
    EXPECT_EQ (stage.getLimiterGain(), 1.0f);
    EXPECT_EQ (stage.getPushGain(), 1.0f);
    EXPECT_EQ (stage.getTransientGain(), 1.0f);
    EXPECT_EQ (stage.getFastEnvelope(), 0.0f);

    // 240 samples is the whole lookahead at 48 kHz, so whatever prepare() had left in the delay
    // line would come out here.
    std::vector<float> silence (240, 0.0f);
    stage.process (silence.data(), nullptr, 240);
    for (const auto s : silence)
        ASSERT_EQ (s, 0.0f);
}
} // namespace
