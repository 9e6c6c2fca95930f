#include "engine/DelayRing.h"

#include <algorithm>
#include <cstring>

namespace sornave
{
namespace
{
void copySamples (float* to, const float* from, int n) noexcept
{
    if (n > 0)
        std::memcpy (to, from, (size_t) n * sizeof (float));
}
} // namespace

void DelayRing::prepare (int numChannels, int delaySamples)
{
    delay = std::max (0, delaySamples);

    for (int ch = 0; ch < 2; ++ch)
        rings[ch].assign (ch < numChannels ? (size_t) delay : 0, 0.0f);

    held.assign ((size_t) delay, 0.0f);
    reset();
}

void DelayRing::reset() noexcept
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);

    oldest = 0;
}

void DelayRing::process (float* left, float* right, int numSamples) noexcept
{
    if (delay == 0 || numSamples <= 0)
        return;

    delayChannel (rings[0], left, numSamples);

    if (right != nullptr && ! rings[1].empty())
        delayChannel (rings[1], right, numSamples);

    advance (numSamples);
}

void DelayRing::write (const float* left, const float* right, int numSamples) noexcept
{
    if (delay == 0 || numSamples <= 0)
        return;

    writeChannel (rings[0], left, numSamples);

    if (right != nullptr && ! rings[1].empty())
        writeChannel (rings[1], right, numSamples);

    advance (numSamples);
}

void DelayRing::delayChannel (std::vector<float>& ring, float* samples, int n) noexcept
{
    auto* r = ring.data();
    auto* h = held.data();
    const auto toEnd = delay - oldest; // ring samples from `oldest` up to the wrap

    if (n < delay)
    {
        // The block swaps places with the n oldest samples of the ring.
        copySamples (h, samples, n);

        const auto first = std::min (n, toEnd);
        copySamples (samples, r + oldest, first);
        copySamples (samples + first, r, n - first);

        copySamples (r + oldest, h, first);
        copySamples (r, h + first, n - first);
        return;
    }

    // At least as long as the delay: the whole ring comes out first, then the start of the block;
    // the block's last `delay` samples become the ring (oldest first, at index 0).
    copySamples (h, samples + (n - delay), delay);
    std::memmove (samples + delay, samples, (size_t) (n - delay) * sizeof (float));
    copySamples (samples, r + oldest, toEnd);
    copySamples (samples + toEnd, r, oldest);
    copySamples (r, h, delay);
}

void DelayRing::writeChannel (std::vector<float>& ring, const float* samples, int n) noexcept
{
    auto* r = ring.data();

    if (n >= delay)
    {
        copySamples (r, samples + (n - delay), delay);
        return;
    }

    const auto first = std::min (n, delay - oldest);
    copySamples (r + oldest, samples, first);
    copySamples (r, samples + first, n - first);
}

void DelayRing::advance (int n) noexcept { oldest = n >= delay ? 0 : (oldest + n) % delay; }
} // namespace sornave
