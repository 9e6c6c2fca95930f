#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

namespace sornave
{
/** Running average of the levels (dB) of audible blocks, which becomes the target.
    Blocks at or below -40 dB neither count nor move the target; learning has heard
    enough once the counted blocks add up to the sample limit (ten seconds).

    The counters are atomics only so that a restart from the message thread can never
    be a data race with the audio thread; each is read and written on its own (relaxed),
    and the caller's learning flag orders the threads. */
class TargetLearner
{
public:
    static constexpr float audibleAboveDb = -40.0f;
    static constexpr float lowestTargetDb = -60.0f;
    static constexpr float highestTargetDb = -6.0f;

    /** Ten seconds at the given rate. */
    static std::int64_t sampleLimitFor (double sampleRate) noexcept { return (std::int64_t) (sampleRate * 10.0); }

    void setSampleLimit (std::int64_t numSamples) noexcept { sampleLimit = numSamples; }
    std::int64_t getSampleLimit() const noexcept { return sampleLimit; }

    /** Forgets everything counted so far. */
    void restart() noexcept;

    /** Folds in one block. When it was audible and counted, returns the new target: the
        average of the counted blocks, limited to -60 ... -6 dB. */
    std::optional<float> addBlock (float levelDb, int numSamples) noexcept;

    bool hasHeardEnough() const noexcept;

    int getBlockCount() const noexcept { return blockCount.load (std::memory_order_relaxed); }
    std::int64_t getSampleCount() const noexcept { return sampleCount.load (std::memory_order_relaxed); }

private:
    std::atomic<float> sumDb { 0.0f };
    std::atomic<int> blockCount { 0 };
    std::atomic<std::int64_t> sampleCount { 0 };
    std::int64_t sampleLimit = 441000;
};
} // namespace sornave
