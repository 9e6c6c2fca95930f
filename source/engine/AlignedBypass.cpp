/*
 * Blends each processed block with a delayed copy of its input, driven by one counter, wetSteps.
 * prepare() must come first, as it sizes the buffers. For each block setBypassed() picks the fade
 * direction, takeDry() saves the input before it is overwritten, and mix() blends and moves the
 * counter on.
 */
#include "engine/AlignedBypass.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sornave
{
void AlignedBypass::prepare (double sampleRate, int latencySamples, int maxBlockLength)
{
    maxBlock = std::max (1, maxBlockLength);
    dryLine.prepare (2, latencySamples);

    for (auto& channel : dry)
        channel.assign ((size_t) maxBlock, 0.0f);

    // At 48000 Hz this gives 240 steps; the minimum of 1 keeps mixChannel() from dividing by zero.
    fadeLength = std::max (1, (int) std::lround (sampleRate * fadeSeconds));
    reset();
}

void AlignedBypass::reset() noexcept
{
    dryLine.reset();
    stateKnown = false;
    bypassed = false;
    wetSteps = fadeLength;
}

void AlignedBypass::setBypassed (bool shouldBeBypassed) noexcept
{
    bypassed = shouldBeBypassed;

    // After a reset nothing has been heard yet, so there is nothing to fade from.
    if (! stateKnown)
    {
        wetSteps = bypassed ? 0 : fadeLength;
        stateKnown = true;
    }
}

void AlignedBypass::remember (const float* left, const float* right, int numSamples) noexcept
{
    dryLine.write (left, right, numSamples);
}

void AlignedBypass::takeDry (const float* left, const float* right, int numSamples) noexcept
{
    const auto n = std::min (numSamples, maxBlock);

    std::memcpy (dry[0].data(), left, (size_t) n * sizeof (float));
    if (right != nullptr)
        std::memcpy (dry[1].data(), right, (size_t) n * sizeof (float));

    // Delays the copy in place, so the caller's input stays unchanged.
    dryLine.process (dry[0].data(), right != nullptr ? dry[1].data() : nullptr, n);
}

void AlignedBypass::mix (float* left, float* right, int numSamples) noexcept
{
    const auto n = std::min (numSamples, maxBlock);
    if (isProcessedOnly())
        return;

    if (bypassed && wetSteps == 0)
    {
        std::memcpy (left, dry[0].data(), (size_t) n * sizeof (float));
        if (right != nullptr)
            std::memcpy (right, dry[1].data(), (size_t) n * sizeof (float));
        return;
    }

    // Both channels start from the same wetSteps, which moves on only afterwards, so they fade
    // alike.
    mixChannel (left, dry[0].data(), n, wetSteps);
    if (right != nullptr)
        mixChannel (right, dry[1].data(), n, wetSteps);

    // Carries the fade into the next block; a switch back midway turns round from this step
    // without a jump.
    wetSteps = bypassed ? std::max (0, wetSteps - n) : std::min (fadeLength, wetSteps + n);
}

void AlignedBypass::mixChannel (float* processed, const float* dryCopy, int n, int startSteps) const noexcept
{
    // Going into bypass from step 100 of 240, the first frame gets wet = 99/240.
    const auto direction = bypassed ? -1 : 1;

    for (int k = 0; k < n; ++k)
    {
        // wet is exactly 1 or 0 at the ends of the fade, so each side then passes untouched.
        const auto steps = std::clamp (startSteps + direction * (k + 1), 0, fadeLength);
        const auto wet = (float) steps / (float) fadeLength;
        processed[k] = wet * processed[k] + (1.0f - wet) * dryCopy[k];
    }
}
} // namespace sornave
