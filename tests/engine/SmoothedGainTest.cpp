/*
 * Drives a gain ramp sample by sample and counts the steps until it settles, to pin down when a
 * new target restarts the ramp and when it is ignored. The ramp length comes from prepare() and
 * has to outlast both new targets and jumps.
 */
#include "engine/SmoothedGain.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sornave::SmoothedGain;

// Steps the gain to the end of its ramp and returns the number of steps, or 0 if it was already
// settled.
int samplesUntilSettled (SmoothedGain& gain)
{
    int n = 0;
    while (gain.isRamping())
    {
        gain.next();
        ++n;
    }
    return n;
}

// A target that differs from the current one only by float rounding must not restart the
// ramp: the ramp keeps its remaining length.
TEST (SmoothedGain, TargetWithinFloatToleranceDoesNotRestartTheRamp)
{
    SmoothedGain gain;
    gain.prepare (720);
    gain.setTarget (0.5f);

    for (int i = 0; i < 100; ++i)
        gain.next();

    gain.setTarget (std::nextafter (0.5f, 1.0f));
    EXPECT_EQ (gain.getTarget(), 0.5f);
    EXPECT_EQ (samplesUntilSettled (gain), 620);
    EXPECT_EQ (gain.getCurrent(), 0.5f);
}

TEST (SmoothedGain, RealChangeRestartsTheRampFromWhereItIs)
{
    SmoothedGain gain;
    gain.prepare (720);
    gain.setTarget (0.5f);

    for (int i = 0; i < 360; ++i)
        gain.next();

    // Halfway from 1 to 0.5, so 0.75; the new target must then take a full 720 steps, not the 360
    // left.
    const auto midway = gain.getCurrent();
    EXPECT_NEAR (midway, 0.75f, 1e-5f);

    gain.setTarget (0.25f);
    EXPECT_EQ (samplesUntilSettled (gain), 720);
    EXPECT_EQ (gain.getCurrent(), 0.25f);
}

TEST (SmoothedGain, JumpToKeepsTheRampLength)
{
    SmoothedGain gain;
    gain.prepare (10);
    gain.setTarget (2.0f);
    gain.next();
    gain.jumpTo (1.0f);
    EXPECT_FALSE (gain.isRamping());
    gain.setTarget (3.0f);
    EXPECT_EQ (samplesUntilSettled (gain), 10);
}

TEST (SmoothedGain, ToleranceIsRelativeToTheLargerMagnitude)
{
    EXPECT_TRUE (sornave::nearlyEqualForSmoothing (1.0f, std::nextafter (1.0f, 2.0f)));
    EXPECT_FALSE (sornave::nearlyEqualForSmoothing (1.0f, 1.0f + 4.0f * std::numeric_limits<float>::epsilon()));
    // The relative difference here is huge, so a tiny absolute allowance must exist near zero.
    EXPECT_TRUE (sornave::nearlyEqualForSmoothing (0.0f, std::numeric_limits<float>::denorm_min()));
    EXPECT_FALSE (sornave::nearlyEqualForSmoothing (0.0f, 1e-30f));
    EXPECT_FALSE (sornave::nearlyEqualForSmoothing (1.0f, std::numeric_limits<float>::quiet_NaN()));
}
} // namespace
