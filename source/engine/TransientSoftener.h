#pragma once

#include "engine/SmoothedGain.h"

namespace sornave
{
/** Turns fast transients down by up to 12 dB: a fast and a slow peak envelope of the
    mean magnitude of both channels are compared, and when the fast one leads by more
    than 8 dB a gain target from the reduction law is set; the gain ramps to each new
    target over 15 ms. Both channels always get the same gain.

    DB values are worked out only for frames where the linear envelopes already show the
    lead; stretches with no lead and a settled gain cost only the envelopes. */
class TransientSoftener
{
public:
    /** Coefficients and ramp length for the rate; resets. */
    void prepare (double sampleRate) noexcept;

    /** Envelopes to 0, gain to 1. */
    void reset() noexcept;

    /** Applies the transient gain to a block in place; right is null for a mono block. */
    void process (float* left, float* right, int numSamples) noexcept;

    float getGain() const noexcept { return gain.getCurrent(); }
    float getGainTarget() const noexcept { return gain.getTarget(); }
    float getFastEnvelope() const noexcept { return fastEnvelope; }
    float getSlowEnvelope() const noexcept { return slowEnvelope; }

private:
    static constexpr int chunkLength = 256;

    template <bool stereo>
    void processChunk (float* left, float* right, int numSamples) noexcept;

    float fastAttackCoeff = 0.0f, fastReleaseCoeff = 0.0f;
    float slowAttackCoeff = 0.0f, slowReleaseCoeff = 0.0f;

    float fastEnvelope = 0.0f;
    float slowEnvelope = 0.0f;
    SmoothedGain gain;

    // per frame of the current chunk
    float detector[chunkLength] {};
    float fastEnvelopes[chunkLength] {};
    float slowEnvelopes[chunkLength] {};
};
} // namespace sornave
