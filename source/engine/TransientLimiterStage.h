#pragma once

#include "engine/SmoothedGain.h"

#include <juce_dsp/juce_dsp.h>

namespace sornave
{
/** The per-sample end of the chain: turns fast transients down by up to 12 dB, measures the
    result for the output meter, applies the Push gain and feeds a 5 ms lookahead limiter
    with a -1 dBFS ceiling. Both channels always get the same gains.

    DB values are worked out only when a stage engages; otherwise everything is compared
    in the linear domain, so quiet or steady material costs no log or pow per sample. */
class TransientLimiterStage
{
public:
    /** Sums of squares of the transient-controlled samples (before Push) of one block. */
    struct BlockSums
    {
        double left = 0.0;
        double right = 0.0;
    };

    /** Sizes the lookahead line for the rate (allocates) and resets everything. */
    void prepare (const juce::dsp::ProcessSpec& processSpec);

    /** Envelopes to 0, gains to 1, lookahead line silent. */
    void reset() noexcept;

    /** Linear Push gain to ramp towards. */
    void setPushTarget (float linearGain) noexcept { pushGain.setTarget (linearGain); }

    /** Processes a block in place. right is null for a mono block; then the left channel
        stands for both sides. */
    BlockSums process (float* left, float* right, int numSamples) noexcept;

    /** The lookahead in samples: the whole latency of the chain. */
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }

    float getLimiterGain() const noexcept           { return limiterGain; }
    float getTransientGain() const noexcept         { return transientGain.getCurrent(); }
    float getTransientGainTarget() const noexcept   { return transientGain.getTarget(); }
    float getPushGain() const noexcept              { return pushGain.getCurrent(); }
    float getFastEnvelope() const noexcept          { return fastEnvelope; }
    float getSlowEnvelope() const noexcept          { return slowEnvelope; }

private:
    // The delay line's calls are out of line and would force every live value of the
    // detector loop to be spilled around them, so a chunk is done in two passes: first the
    // detectors, gains and limiter (no calls), then the lookahead line.
    static constexpr int chunkLength = 1024;

    template <bool stereo>
    void runChunk (float* left, float* right, int numSamples, BlockSums& sums) noexcept;

    int lookaheadSamples = 0;

    float fastAttackCoeff = 0.0f, fastReleaseCoeff = 0.0f;
    float slowAttackCoeff = 0.0f, slowReleaseCoeff = 0.0f;
    float limiterAttackCoeff = 0.0f, limiterReleaseCoeff = 0.0f;

    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    float limiterGain = 1.0f;

    SmoothedGain transientGain;
    SmoothedGain pushGain;

    // The delay is a whole number of samples, so interpolation would only ever add zero.
    juce::dsp::DelayLine<float, juce::dsp::DelayLineInterpolationTypes::None> lookaheadDelay;

    float limiterGains[chunkLength] {};   // per sample of the current chunk
};
} // namespace sornave
