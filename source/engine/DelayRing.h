#pragma once

#include <vector>

namespace sornave
{
/** A delay of a whole number of samples on one or two channels: a plain ring of floats
    per channel, sized in prepare and worked block-wise with copies, so a block costs a
    few memory moves whatever its length. Output sample k is the input sample from
    exactly `delay` samples earlier; the line starts silent. */
class DelayRing
{
public:
    /** Sizes the line (allocates) and clears it. */
    void prepare (int numChannels, int delaySamples);

    /** Clears the line: the next `delay` output samples are silent. */
    void reset() noexcept;

    int getDelay() const noexcept { return delay; }

    /** Delays a block in place. right is null for a mono block (a line prepared for two
        channels then leaves its second channel alone). */
    void process (float* left, float* right, int numSamples) noexcept;

    /** Takes a block in without giving anything out, as process would but without
        touching the block: keeps the line current while its output is not needed. */
    void write (const float* left, const float* right, int numSamples) noexcept;

private:
    void delayChannel (std::vector<float>& ring, float* samples, int numSamples) noexcept;
    void writeChannel (std::vector<float>& ring, const float* samples, int numSamples) noexcept;
    void advance (int numSamples) noexcept;

    int delay = 0;
    int oldest = 0; // ring index of the sample that leaves next
    std::vector<float> rings[2];
    std::vector<float> held; // the block's newest samples while the ring is read
};
} // namespace sornave
