#pragma once

#include "engine/DelayRing.h"

#include <vector>

namespace sornave
{
/** A bypass that stays in time with the processed signal. While bypassed, the input leaves
    delayed by the chain's latency, so a host's latency compensation keeps it aligned; a
    switch either way crossfades between the processed and the delayed input over 5 ms
    instead of jumping. The dry line is kept current while processing, so a switch always
    has the right input to fade to.

    Per block: either remember() (only the processed signal is heard), or takeDry()
    before the chain runs and mix() after it. */
class AlignedBypass
{
public:
    static constexpr double fadeSeconds = 0.005;

    /** Sizes the dry line for the latency and the dry copy for blocks of up to
        maxBlockLength (allocates); resets. */
    void prepare (double sampleRate, int latencySamples, int maxBlockLength);

    /** Dry line silent; the next block's state is taken as it comes, without a fade. */
    void reset() noexcept;

    /** Whether this block is bypassed; a change from the last block starts a crossfade. */
    void setBypassed (bool shouldBeBypassed) noexcept;

    bool isBypassed() const noexcept { return bypassed; }

    /** True while only the processed signal is heard: not bypassed, no fade under way. */
    bool isProcessedOnly() const noexcept { return ! bypassed && wetSteps == fadeLength; }

    /** The longest block takeDry() and mix() accept. */
    int getMaxBlockLength() const noexcept { return maxBlock; }

    /** For a processed-only block: takes its input into the dry line. right is null in mono. */
    void remember (const float* left, const float* right, int numSamples) noexcept;

    /** Before the chain runs on a block (at most getMaxBlockLength() long): keeps its
        input, delayed, as the dry signal. */
    void takeDry (const float* left, const float* right, int numSamples) noexcept;

    /** After the chain has run on the block: replaces it by its mix with the dry signal,
        moving one step along the fade per frame. */
    void mix (float* left, float* right, int numSamples) noexcept;

private:
    void mixChannel (float* processed, const float* dryCopy, int numSamples, int startSteps) const noexcept;

    DelayRing dryLine;
    std::vector<float> dry[2];
    int maxBlock = 0;

    int fadeLength = 1;
    int wetSteps = 1; // fadeLength: processed only; 0: dry only
    bool bypassed = false;
    bool stateKnown = false;
};
} // namespace sornave
