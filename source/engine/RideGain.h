#pragma once

namespace sornave
{
/** The ride gain: glides once per block towards the zone computer's target gain and is
    applied across the block as a linear ramp, so consecutive blocks join without steps. */
class RideGain
{
public:
    /** Time constant of the glide for a zone width: 10 ms at 2 dB up to 20 ms at 30 dB. */
    static float timeConstantSeconds (float widthDb) noexcept;

    /** Per-block glide coefficient for a block of numSamples at sampleRate. Taken from the
        actual block length, so the glide keeps its time in seconds whatever the block size. */
    static float coefficientFor (double sampleRate, int numSamples, float widthDb) noexcept;

    void reset() noexcept { gain = 1.0f; }

    /** Moves the gain one glide step towards targetGain and multiplies the block in place,
        ramping linearly from the previous block's gain. right may be null (mono). */
    void apply (float* left, float* right, int numSamples, float targetGain, float coefficient) noexcept;

    /** Gain reached at the end of the last block (linear); where the next block starts. */
    float getGain() const noexcept { return gain; }

private:
    float gain = 1.0f;
};
} // namespace sornave
