#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace sornave
{
/** Level readout of a linear amplitude: 20 log10 x with a -100 dB floor, and -70 dB for an
    exact zero (or anything not above zero). Every published level goes through this. */
inline float readoutDb (float linear) noexcept
{
    return linear > 0.0f ? std::max (20.0f * std::log10 (linear), -100.0f) : -70.0f;
}

/** dB to linear gain, 0 at or below -100 dB. */
inline float gainFromDb (float db) noexcept { return juce::Decibels::decibelsToGain (db); }

/** dB of a linear gain, -100 dB floor (0 and below read -100). */
inline float dbFromGain (float gain) noexcept { return juce::Decibels::gainToDecibels (gain); }

/** One-pole coefficient exp(-1 / steps), where steps is the time constant counted in
    updates: samples for per-sample smoothers, blocks for per-block ones. */
inline float onePoleCoefficient (float timeConstantInSteps) noexcept { return std::exp (-1.0f / timeConstantInSteps); }

/** Float equality with a tolerance of one machine epsilon, relative to the larger
    magnitude, or an absolute FLT_MIN. Non-finite values compare exactly. This is the
    test newer JUCE versions apply before restarting a smoothed value's ramp; the JUCE
    this builds against compares with ==, so callers apply it themselves. */
inline bool nearlyEqualForSmoothing (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;

    const auto diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}
} // namespace sornave
