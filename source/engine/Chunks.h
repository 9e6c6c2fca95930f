#pragma once

#include <algorithm>
#include <type_traits>

namespace sornave
{
/** Runs a per-sample stage over a block in parts of at most chunkLength frames (the size
    of its scratch arrays), deciding stereo or mono once: process is called with
    std::true_type or std::false_type, then left, right (null in mono) and the length. */
template <int chunkLength, typename Process>
void forEachChunk (float* left, float* right, int numSamples, Process&& process) noexcept
{
    const bool stereo = right != nullptr && right != left;

    for (int done = 0; done < numSamples; done += chunkLength)
    {
        const auto n = std::min (chunkLength, numSamples - done);

        if (stereo)
            process (std::true_type {}, left + done, right + done, n);
        else
            process (std::false_type {}, left + done, nullptr, n);
    }
}
} // namespace sornave
