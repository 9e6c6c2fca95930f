#pragma once

#include <algorithm>

namespace sornave::transientLaw
{
/** Envelope difference (fast over slow, dB) above which transients are turned down. */
inline constexpr float thresholdDb = 8.0f;

/** The same threshold as a ratio of the linear envelopes: 10^(8/20). */
inline constexpr float thresholdRatio = 2.5118864315095801f;

/** Below this linear value an envelope's dB reading sits on the -100 dB floor. */
inline constexpr float dbFloorGain = 1.0e-5f;

/** Envelopes at or below this are treated as silence: no transient detection. */
inline constexpr float silenceGain = 0.000001f;

/** Reduction in dB for an envelope difference of deltaDb: a quadratic knee over the first
    4 dB above the threshold (2.668 dB there), then 0.667 dB per dB, at most 12 dB. */
inline float reductionDb (float deltaDb) noexcept
{
    if (! (deltaDb > thresholdDb))
        return 0.0f;

    const auto over = deltaDb - thresholdDb;
    const auto knee = over < 4.0f ? over * 0.25f : 1.0f;
    return std::min (12.0f, over * 0.667f * knee);
}
} // namespace sornave::transientLaw
