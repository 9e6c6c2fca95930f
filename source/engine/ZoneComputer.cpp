/*
 * Turns one block level into a zone state, a correction in dB and its linear gain, from the
 * arguments alone.
 */
#include "engine/ZoneComputer.h"
#include "engine/LevelMath.h"

#include <algorithm>
#include <cmath>

namespace sornave
{
ZoneDecision computeZone (float level, float target, float width) noexcept
{
    using namespace zone;

    const auto lo = target - width / 2.0f;
    const auto hi = target + width / 2.0f;

    float correction = 0.0f;

    // With target -20 and width 4, lo is -22. A level of -52 lies 6 dB beyond the 24 dB range and
    // asks for 24 + 6 / 1.2 = 29 dB, which the fade below scales by sqrt (1 - 30 / 36), about
    // 0.41, to roughly 11.8 dB.
    if (level < lo - maxCorrectionDb)
        correction = maxCorrectionDb + (lo - maxCorrectionDb - level) / slopeBeyondRange;
    else if (level < lo)
        correction = lo - level;
    else if (level > hi + maxCorrectionDb)
        correction = -(maxCorrectionDb + (level - (hi + maxCorrectionDb)) / slopeBeyondRange);
    else if (level > hi)
        correction = -(level - hi);

    // Boosts fade out towards the noise floor so that quiet noise is not lifted.
    if (correction > 0.0f)
    {
        float weight = 1.0f;

        if (level <= noiseFloorDb)
            weight = 0.0f;
        else if (level < lo)
            weight = std::pow (1.0f - (lo - level) / std::max (1.0f, lo - noiseFloorDb), 0.5f);

        correction *= weight;
    }

    // Cuts beyond the range always end at -24 here; only faded boosts can come out lower.
    correction = std::clamp (correction, -maxCorrectionDb, maxCorrectionDb);

    ZoneDecision decision;

    // Gating returns the default 0 dB and unity gain, even where a very low zone would have asked
    // for a cut.
    if (level < noiseFloorDb)
    {
        decision.state = gated;
        return decision;
    }

    if (level < lo - maxCorrectionDb || level > hi + maxCorrectionDb)
        decision.state = outOfRange;
    else if (level < lo || level > hi)
        decision.state = correcting;
    else
        decision.state = inZone;

    decision.correctionDb = correction;
    decision.targetGain = gainFromDb (correction);
    return decision;
}
} // namespace sornave
