/*
 * Keeps a sum and a count of the audible block levels and turns them into a clamped average after
 * each counted block. The caller restarts it, feeds it blocks and polls whether enough samples
 * were counted.
 */
#include "engine/TargetLearner.h"

namespace sornave
{
void TargetLearner::restart() noexcept
{
    sumDb.store (0.0f, std::memory_order_relaxed);
    blockCount.store (0, std::memory_order_relaxed);
    sampleCount.store (0, std::memory_order_relaxed);
}

std::optional<float> TargetLearner::addBlock (float levelDb, int numSamples) noexcept
{
    // The negated test also turns away a NaN level, which would otherwise stay in the sum until
    // the next restart.
    if (! (levelDb > audibleAboveDb))
        return std::nullopt;

    const auto count = blockCount.load (std::memory_order_relaxed) + 1;
    const auto sum = sumDb.load (std::memory_order_relaxed) + levelDb;

    blockCount.store (count, std::memory_order_relaxed);
    sumDb.store (sum, std::memory_order_relaxed);
    sampleCount.store (sampleCount.load (std::memory_order_relaxed) + numSamples, std::memory_order_relaxed);

    const auto average = sum / (float) count;

    if (average < lowestTargetDb)
        return lowestTargetDb;

    return average < highestTargetDb ? average : highestTargetDb;
}

bool TargetLearner::hasHeardEnough() const noexcept
{
    return sampleCount.load (std::memory_order_relaxed) >= sampleLimit;
}
} // namespace sornave
