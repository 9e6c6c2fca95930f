#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace sornave
{
/** The smallest of the last `length` gains pushed, kept as a monotonic queue in a fixed
    ring: every gain enters and leaves the queue at most once, so a push costs O(1)
    amortised. Unity gains (no reduction asked) are never stored, as a later smaller gain
    would drop them anyway: an empty window reads 1. */
class WindowMinimum
{
public:
    /** Sizes the ring for a window of windowLength gains (allocates) and empties it. */
    void prepare (int windowLength)
    {
        length = std::max (1, windowLength);
        capacity = length + 1;
        times.assign ((size_t) capacity, 0);
        values.assign ((size_t) capacity, 1.0f);
        reset();
    }

    void reset() noexcept
    {
        head = 0;
        count = 0;
        now = 0;
    }

    int getLength() const noexcept { return length; }

    /** True while no gain below 1 is inside the window. */
    bool isEmpty() const noexcept { return count == 0; }

    /** Pushes the next gain; returns the smallest gain of the window that now ends with it. */
    float push (float gain) noexcept
    {
        ++now;

        // Times in the queue rise by at least one per entry, so one step retires at most one.
        if (count > 0 && times[(size_t) head] <= now - length)
            dropFront();

        if (gain < 1.0f)
        {
            while (count > 0 && values[(size_t) wrap (head + count - 1)] >= gain)
                --count;

            const auto slot = (size_t) wrap (head + count);
            times[slot] = now;
            values[slot] = gain;
            ++count;
        }

        return count > 0 ? values[(size_t) head] : 1.0f;
    }

    /** Moves the window on by numGains unity gains at once. */
    void skipUnity (int numGains) noexcept
    {
        now += numGains;

        while (count > 0 && times[(size_t) head] <= now - length)
            dropFront();
    }

private:
    int wrap (int index) const noexcept { return index >= capacity ? index - capacity : index; }

    void dropFront() noexcept
    {
        head = wrap (head + 1);
        --count;
    }

    int length = 1, capacity = 2;
    int head = 0, count = 0;
    std::int64_t now = 0;
    std::vector<std::int64_t> times;
    std::vector<float> values;
};
} // namespace sornave
