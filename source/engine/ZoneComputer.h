#pragma once

#include "engine/ZoneState.h"

namespace sornave
{
/** What the rider makes of one block's level: where it lies and the gain it asks for. */
struct ZoneDecision
{
    ZoneState state = inZone;
    float correctionDb = 0.0f; // the correction actually asked for (0 when gated)
    float targetGain = 1.0f;   // linear gain of correctionDb
};

/** Places a block level against the zone [target - width/2, target + width/2] and works
    out the correction towards it: full correction up to 24 dB outside the zone, a
    gentler slope beyond, boosts faded out towards the -58 dB floor, at most +-24 dB. */
ZoneDecision computeZone (float levelDb, float targetDb, float widthDb) noexcept;

namespace zone
{
inline constexpr float maxCorrectionDb = 24.0f;
inline constexpr float slopeBeyondRange = 1.2f;
inline constexpr float noiseFloorDb = -58.0f;
} // namespace zone
} // namespace sornave
