/*
 * Checks the mapping from a measured level, a target and a zone width to a state, a correction in
 * dB and the matching linear gain. The zone reaches half the width to either side of the target.
 * Levels below it are boosted, with a fade towards the -58 dB floor; levels above it are cut
 * without a fade, and levels under the floor are gated to unity.
 */
#include "engine/ZoneComputer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using sornave::computeZone;

// The expected state and correction for one input; the gain needs no field, as it is derived from
// the correction.
struct ZoneCase
{
    const char* name;
    float levelDb, targetDb, widthDb;
    ZoneState state;
    float correctionDb;
};

void PrintTo (const ZoneCase& c, std::ostream* os) { *os << c.name; }

class ZoneComputerCases : public ::testing::TestWithParam<ZoneCase>
{};

TEST_P (ZoneComputerCases, StateAndCorrection)
{
    const auto& c = GetParam();
    const auto zone = computeZone (c.levelDb, c.targetDb, c.widthDb);

    EXPECT_EQ (zone.state, c.state);
    EXPECT_NEAR (zone.correctionDb, c.correctionDb, 0.005f);
    // Uses the correction just computed, so the gain has to agree with its own dB value. The
    // tolerance scales with the gain.
    EXPECT_NEAR (zone.targetGain, std::pow (10.0f, zone.correctionDb / 20.0f), 1e-5f * zone.targetGain);
}

// Target -18 dB and width 4 dB unless noted: the zone is [-20, -16].
// clang-format off
INSTANTIATE_TEST_SUITE_P (Examples, ZoneComputerCases, ::testing::Values (
    // 20 dB below lo, faded by sqrt(1 - 20/38)
    ZoneCase { "minus40",             -40.0f, -18.0f, 4.0f, correcting, 20.0f * std::sqrt (1.0f - 20.0f / 38.0f) },
    // 24 + 6/1.2 = 29 dB, faded by sqrt(1 - 30/38): less than at -40
    ZoneCase { "minus50",             -50.0f, -18.0f, 4.0f, outOfRange, 29.0f * std::sqrt (1.0f - 30.0f / 38.0f) },
    ZoneCase { "exactlyAtLo",         -20.0f, -18.0f, 4.0f, inZone,      0.0f },
    ZoneCase { "exactlyAtHi",         -16.0f, -18.0f, 4.0f, inZone,      0.0f },
    ZoneCase { "justAboveHi",         -15.0f, -18.0f, 4.0f, correcting, -1.0f },
    ZoneCase { "24AboveHiStillCorrecting", 8.0f, -18.0f, 4.0f, correcting, -24.0f },
    ZoneCase { "30AboveHiClamped",     14.0f, -18.0f, 4.0f, outOfRange, -24.0f },
    ZoneCase { "wideZoneInside",      -30.0f, -18.0f, 30.0f, inZone,     0.0f },
    // exactly at the floor: not gated, but the fade weight is 0
    ZoneCase { "exactlyMinus58",      -58.0f, -18.0f, 4.0f, outOfRange,  0.0f },
    ZoneCase { "minus58NearTarget",   -58.0f, -45.0f, 4.0f, correcting,  0.0f },
    ZoneCase { "belowMinus58Gated",   -58.5f, -18.0f, 4.0f, gated,       0.0f },
    ZoneCase { "silenceGated",        -70.0f, -18.0f, 4.0f, gated,       0.0f },
    ZoneCase { "floorGated",         -100.0f, -18.0f, 4.0f, gated,       0.0f },
    // a target so low that lo + 58 < 1: the divisor stays 1
    ZoneCase { "lowTargetDivisorFloor", -57.9f, -55.5f, 4.0f, correcting, 0.4f * std::sqrt (1.0f - 0.4f / 1.0f) }),
    [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
// clang-format on

TEST (ZoneComputer, MinusFortyExampleAsksForAboutFourPointEightSevenEight)
{
    // The level is 20 dB below lo, and 20 * sqrt(18/38) gives 13.76 dB. As a gain that is
    // 10^(13.76/20), about 4.878.
    const auto zone = computeZone (-40.0f, -18.0f, 4.0f);
    EXPECT_NEAR (zone.correctionDb, 13.76f, 0.005f);
    EXPECT_NEAR (zone.targetGain, 4.878f, 0.002f);
}

TEST (ZoneComputer, MinusFiftyExampleBoostsLessThanMinusForty)
{
    // The boost before the fade is larger than at -40, 29 dB against 20, but the weight sqrt(8/38)
    // is about 0.46 against 0.69, so the result is smaller.
    const auto at50 = computeZone (-50.0f, -18.0f, 4.0f);
    EXPECT_NEAR (at50.correctionDb, 13.31f, 0.005f);
    EXPECT_LT (at50.correctionDb, computeZone (-40.0f, -18.0f, 4.0f).correctionDb);
}

TEST (ZoneComputer, GatedAlwaysAsksForUnityWhateverTheTarget)
{
    // Gating must win over the zone. For -60 the zone is [-62, -58] and the level lies inside it;
    // for -90 the level is about 30 dB above hi, which would otherwise give the full cut.
    for (const auto target : { -60.0f, -31.0f, -6.0f, -90.0f })
    {
        const auto zone = computeZone (-58.01f, target, 4.0f);
        EXPECT_EQ (zone.state, gated) << target;
        EXPECT_EQ (zone.targetGain, 1.0f) << target;
    }
}

TEST (ZoneComputer, CorrectionNeverExceedsTwentyFourDecibels)
{
    // Starts just above the gate, where the fade has to tame the largest raw boosts. At target -6
    // and width 2, lo is -7, so -57.9 asks for about 46.4 dB before the fade and about 2 dB after
    // it. The high levels test the clamp on cuts.
    for (float level = -57.9f; level < 40.0f; level += 0.37f)
        for (const auto target : { -60.0f, -31.0f, -6.0f })
            for (const auto width : { 2.0f, 4.0f, 30.0f })
            {
                const auto zone = computeZone (level, target, width);
                ASSERT_LE (std::abs (zone.correctionDb), 24.0f) << level << " " << target << " " << width;
                ASSERT_TRUE (std::isfinite (zone.targetGain));
            }
}
} // namespace
