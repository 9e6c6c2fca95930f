#include "engine/LookaheadLimiter.h"
#include "engine/BlockKernels.h"
#include "engine/Chunks.h"
#include "engine/Followers.h"

#include <algorithm>
#include <cmath>

namespace sornave
{
namespace
{
constexpr double lookaheadSeconds = 0.005;
constexpr double attackSeconds = 0.0005;
constexpr double releaseSeconds = 0.05;

/** Below this the reduction cannot show in a float gain (1 - h rounds to exactly 1), so
    a release that gets there has ended. */
constexpr double reductionBelowFloatUnity = 1.0 / (double) (1 << 26);

/** The gain that brings a frame's peak to the ceiling; 1 for peaks at or below it. */
inline float requestedGain (float peak) noexcept
{
    if (! (peak > LookaheadLimiter::ceilingGain))
        return 1.0f;

    return peak >= LookaheadLimiter::zeroGainPeak ? 0.0f : LookaheadLimiter::ceilingGain / peak;
}
} // namespace

int LookaheadLimiter::lookaheadSamplesFor (double sampleRate) noexcept { return (int) (sampleRate * lookaheadSeconds); }

void LookaheadLimiter::prepare (double sampleRate)
{
    const auto d = lookaheadSamplesFor (sampleRate);
    line.prepare (2, d);
    window.prepare (d + 1);

    attackCoeff = std::exp (-1.0 / (sampleRate * attackSeconds));
    releaseCoeff = std::exp (-1.0 / (sampleRate * releaseSeconds));

    auto power = 1.0;
    for (auto& p : releasePowers)
        p = power *= releaseCoeff;

    hardBoundSamples = 0;
    reset();
}

void LookaheadLimiter::reset() noexcept
{
    line.reset();
    window.reset();
    reduction = 0.0;
}

void LookaheadLimiter::process (float* left, float* right, int numSamples) noexcept
{
    forEachChunk<chunkLength> (left, right, numSamples, [this] (auto stereo, float* l, float* r, int n) {
        processChunk<decltype (stereo)::value> (l, r, n);
    });
}

template <bool stereo>
void LookaheadLimiter::processChunk (float* left, float* right, int n) noexcept
{
    const auto loudest = framePeaks (left, stereo ? right : nullptr, peaks, n);

    if (window.isEmpty() && ! (loudest > ceilingGain))
    {
        // Nothing inside the lookahead asks for a reduction: the gain is unity or on its
        // way back there, and every frame leaving the line during this chunk is at or below
        // the ceiling already.
        window.skipUnity (n);
        line.process (left, right, n);

        if (reduction == 0.0)
            return;

        releaseOver (n);
        multiplyByGains (left, gains, n);
        if constexpr (stereo)
            multiplyByGains (right, gains, n);
        return;
    }

    ReductionFollower follower (reduction, attackCoeff, releaseCoeff);
    for (int k = 0; k < n; ++k)
    {
        const auto target = 1.0 - (double) window.push (requestedGain (peaks[k]));
        gains[k] = (float) (1.0 - follower.step (target));
    }
    reduction = follower.get();

    line.process (left, right, n);

    hardBoundSamples += multiplyAndBound (left, gains, n, ceilingGain);
    if constexpr (stereo)
        hardBoundSamples += multiplyAndBound (right, gains, n, ceilingGain);
}

void LookaheadLimiter::releaseOver (int n) noexcept
{
    // Towards a reduction of 0 the step is a plain product, so the whole chunk follows from
    // its start: h_k = h_0 * c^(k + 1).
    const auto start = reduction;
    for (int k = 0; k < n; ++k)
        gains[k] = (float) (1.0 - start * releasePowers[k]);

    reduction = start * releasePowers[n - 1];
    if (reduction < reductionBelowFloatUnity)
        reduction = 0.0;
}
} // namespace sornave
