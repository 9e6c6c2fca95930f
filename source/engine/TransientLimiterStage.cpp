/*
 * Runs each block through softener, meter sums, Push gain and limiter, in place, so each step sees
 * the samples the one before it left.
 */
#include "engine/TransientLimiterStage.h"
#include "engine/BlockKernels.h"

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
    // The ramp length is in whole samples, 960 at 48 kHz.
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
    // One buffer passed for both sides counts as mono; otherwise each gain would be applied to it
    // twice.
    if (right == left)
        right = nullptr;

    softener.process (left, right, numSamples);

    BlockSums sums;
    meterSumsOfSquares (left, right, numSamples, sums.left, sums.right);
    if (right == nullptr)
        sums.right = sums.left;

    pushGain.applyTo (left, right, numSamples);
    limiter.process (left, right, numSamples);
    return sums;
}
} // namespace sornave
