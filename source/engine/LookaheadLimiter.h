#pragma once

#include "engine/DelayRing.h"
#include "engine/WindowMinimum.h"

#include <cstdint>

namespace sornave
{
/** A 5 ms lookahead peak limiter with a -1 dBFS ceiling, the same gain on both channels.

    Each undelayed frame asks for the gain that brings its peak to the ceiling; the gain
    follows the smallest request of the d + 1 newest frames (0.5 ms attack while it falls,
    50 ms release while it rises) and scales the frame leaving the d-sample line. A peak
    therefore has the whole lookahead to pull the gain down before it leaves; whatever the
    smoothing still leaves above the ceiling is bounded there, and counted. Material that
    never asks for less than unity leaves as an exact d-sample delay. */
class LookaheadLimiter
{
public:
    static constexpr float ceilingDb = -1.0f;

    /** The ceiling as a linear peak: 10^(-1/20). */
    static constexpr float ceilingGain = 0.89125093813374552995f;

    /** Peaks at or above +99 dBFS ask for -100 dB or less, which reads as a gain of 0. */
    static constexpr float zeroGainPeak = 89125.093813374552995f;

    /** The lookahead for a rate: the integer part of 5 ms in samples. */
    static int lookaheadSamplesFor (double sampleRate) noexcept;

    /** Sizes the line and the window for the rate (allocates) and resets. */
    void prepare (double sampleRate);

    /** Gain back to unity, line silent, window empty. The hard-bound count stays. */
    void reset() noexcept;

    /** The lookahead d in samples, which is the limiter's latency. */
    int getLatencySamples() const noexcept { return line.getDelay(); }

    /** Limits a block in place; right is null for a mono block. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** The gain applied to the last frame that left. */
    float getGain() const noexcept { return (float) (1.0 - reduction); }

    /** Output samples (counted per channel) that the hard bound at the ceiling has
        changed since prepare. */
    std::int64_t getHardBoundCount() const noexcept { return hardBoundSamples; }

private:
    static constexpr int chunkLength = 256;

    template <bool stereo>
    void processChunk (float* left, float* right, int numSamples) noexcept;

    void releaseOver (int numSamples) noexcept;

    DelayRing line;
    WindowMinimum window;

    // The smoothing works on the reduction, 1 - gain, in double (see ReductionFollower).
    double attackCoeff = 0.0, releaseCoeff = 0.0;
    double reduction = 0.0;
    double releasePowers[chunkLength] {}; // releaseCoeff^(k + 1): a release over a chunk at once
    std::int64_t hardBoundSamples = 0;

    float peaks[chunkLength] {};
    float gains[chunkLength] {};
};
} // namespace sornave
