#include "engine/RideGain.h"
#include "engine/LevelMath.h"

namespace sornave
{
float RideGain::timeConstantSeconds (float widthDb) noexcept
{
    return (10.0f + 10.0f * (widthDb - 2.0f) / 28.0f) / 1000.0f;
}

float RideGain::coefficientFor (double sampleRate, int numSamples, float widthDb) noexcept
{
    const auto blocksPerSecond = (float) sampleRate / (float) numSamples;
    return onePoleCoefficient (blocksPerSecond * timeConstantSeconds (widthDb));
}

void RideGain::apply (float* left, float* right, int n, float targetGain, float coefficient) noexcept
{
    const auto start = gain;
    const auto next = targetGain * (1.0f - coefficient) + coefficient * start;
    const auto step = (next - start) / (float) n;

    // Each multiplier from its index rather than by accumulation, so the ramp has no drift.
    // Done even at a settled unity gain: under the caller's flush-to-zero this is the one
    // multiply every sample goes through, which turns denormal input into silence.
    for (int k = 0; k < n; ++k)
        left[k] *= start + (float) k * step;

    if (right != nullptr)
        for (int k = 0; k < n; ++k)
            right[k] *= start + (float) k * step;

    gain = next;
}
} // namespace sornave
