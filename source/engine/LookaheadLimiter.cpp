#include "engine/LookaheadLimiter.h"
#include "engine/Chunks.h"
#include "engine/Followers.h"
#include "engine/LevelMath.h"

#include <algorithm>
#include <cmath>

namespace sornave
{
namespace
{
constexpr double lookaheadSeconds = 0.005;
constexpr double attackSeconds = 0.0005;
constexpr double releaseSeconds = 0.05;

/** The gain that brings a frame's peak to the ceiling; 1 for peaks at or below it. */
inline float requestedGain (float peak) noexcept
{
    if (! (peak > LookaheadLimiter::ceilingGain))
        return 1.0f;

    return peak >= LookaheadLimiter::zeroGainPeak ? 0.0f : LookaheadLimiter::ceilingGain / peak;
}

/** Scales a channel by the per-sample gains and bounds it at the ceiling; returns how
    many samples the bound changed. */
int scaleAndBound (float* samples, const float* gains, int n) noexcept
{
    constexpr auto ceiling = LookaheadLimiter::ceilingGain;
    int bounded = 0;

    for (int k = 0; k < n; ++k)
    {
        const auto y = samples[k] * gains[k];
        bounded += (y > ceiling) | (y < -ceiling);
        samples[k] = std::min (ceiling, std::max (-ceiling, y));
    }

    return bounded;
}

void scale (float* samples, const float* gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        samples[k] *= gains[k];
}
} // namespace

int LookaheadLimiter::lookaheadSamplesFor (double sampleRate) noexcept
{
    return (int) (sampleRate * lookaheadSeconds);
}

void LookaheadLimiter::prepare (double sampleRate)
{
    const auto d = lookaheadSamplesFor (sampleRate);
    line.prepare (2, d);
    window.prepare (d + 1);

    attackCoeff = onePoleCoefficient ((float) (sampleRate * attackSeconds));
    releaseCoeff = onePoleCoefficient ((float) (sampleRate * releaseSeconds));

    hardBoundSamples = 0;
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    line.reset();
    window.reset();
    gain = 1.0f;
}

void LookaheadLimiter::process (float* left, float* right, int numSamples) noexcept
{
    forEachChunk<chunkLength> (left, right, numSamples, [this] (auto stereo, float* l, float* r, int n)
    {
        processChunk<decltype (stereo)::value> (l, r, n);
    });
}

template <bool stereo>
void LookaheadLimiter::processChunk (float* left, float* right, int n) noexcept
{
    float loudest = 0.0f;

    for (int k = 0; k < n; ++k)
    {
        const auto l = std::abs (left[k]);
        const auto peak = stereo ? std::max (l, std::abs (right[k])) : l;
        peaks[k] = peak;
        loudest = std::max (loudest, peak);
    }

    if (window.isEmpty() && ! (loudest > ceilingGain))
    {
        // Nothing inside the lookahead asks for a reduction: the gain is unity or on its
        // way back there, and every frame leaving the line during this chunk is at or below
        // the ceiling already.
        window.skipUnity (n);
        line.process (left, right, n);

        if (gain == 1.0f)
            return;

        GainFollower follower (gain, attackCoeff, releaseCoeff);
        for (int k = 0; k < n; ++k)
            gains[k] = follower.step (1.0f);
        gain = follower.get();

        scale (left, gains, n);
        if constexpr (stereo)
            scale (right, gains, n);
        return;
    }

    GainFollower follower (gain, attackCoeff, releaseCoeff);
    for (int k = 0; k < n; ++k)
        gains[k] = follower.step (window.push (requestedGain (peaks[k])));
    gain = follower.get();

    line.process (left, right, n);

    hardBoundSamples += scaleAndBound (left, gains, n);
    if constexpr (stereo)
        hardBoundSamples += scaleAndBound (right, gains, n);
}
} // namespace sornave
