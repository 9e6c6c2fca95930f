#include "engine/TransientLimiterStage.h"
#include "engine/BlockLevel.h"

#include <cmath>

namespace sornave
{
namespace
{
constexpr double pushRampSeconds = 0.02;
} // namespace

void TransientLimiterStage::prepare (double sampleRate)
{
    softener.prepare (sampleRate);
    pushGain.prepare ((int) std::floor (sampleRate * pushRampSeconds));
    limiter.prepare (sampleRate);
}

void TransientLimiterStage::reset() noexcept
{
    softener.reset();
    pushGain.jumpTo (1.0f);
    limiter.reset();
}

TransientLimiterStage::BlockSums TransientLimiterStage::process (float* left, float* right, int numSamples) noexcept
{
    if (right == left)
        right = nullptr;

    softener.process (left, right, numSamples);

    BlockSums sums;
    sums.left = sumOfSquares (left, numSamples);
    sums.right = right != nullptr ? sumOfSquares (right, numSamples) : sums.left;

    pushGain.applyTo (left, right, numSamples);
    limiter.process (left, right, numSamples);
    return sums;
}
} // namespace sornave
