#pragma once

#include "engine/LookaheadLimiter.h"
#include "engine/SmoothedGain.h"
#include "engine/TransientSoftener.h"

#include <cstdint>

namespace sornave
{
/** The per-sample end of the chain: the transient softener, the level sums for the output
    meter, the Push gain and the lookahead limiter, in that order. Both channels always
    get the same gains. */
class TransientLimiterStage
{
public:
    /** Sums of squares of the transient-controlled samples (before Push) of one block. */
    struct BlockSums
    {
        double left = 0.0;
        double right = 0.0;
    };

    /** Sizes the lookahead for the rate (allocates) and resets everything. */
    void prepare (double sampleRate);

    /** Envelopes to 0, gains to 1, lookahead line silent. */
    void reset() noexcept;

    /** Linear Push gain to ramp towards. */
    void setPushTarget (float linearGain) noexcept { pushGain.setTarget (linearGain); }

    /** Processes a block in place. right is null for a mono block; then the left channel
        stands for both sides. */
    BlockSums process (float* left, float* right, int numSamples) noexcept;

    /** The lookahead in samples: the whole latency of the chain. */
    int getLookaheadSamples() const noexcept { return limiter.getLatencySamples(); }

    float getLimiterGain() const noexcept { return limiter.getGain(); }
    std::int64_t getHardBoundCount() const noexcept { return limiter.getHardBoundCount(); }
    // clang-format off
    float getTransientGain() const noexcept         { return softener.getGain(); }
    float getTransientGainTarget() const noexcept   { return softener.getGainTarget(); }
    float getPushGain() const noexcept              { return pushGain.getCurrent(); }
    float getFastEnvelope() const noexcept          { return softener.getFastEnvelope(); }
    float getSlowEnvelope() const noexcept          { return softener.getSlowEnvelope(); }
    // clang-format on

private:
    TransientSoftener softener;
    SmoothedGain pushGain;
    LookaheadLimiter limiter;
};
} // namespace sornave
