#include "engine/BlockLevel.h"
#include "engine/LevelMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sornave
{
// Double squares: no overflow for any finite float, so the sum stays finite exactly when
// every sample is finite. Four partial sums keep the adds from serialising.
double sumOfSquares (const float* x, int n) noexcept
{
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int i = 0;

    for (; i + 4 <= n; i += 4)
    {
        const double a = x[i], b = x[i + 1], c = x[i + 2], d = x[i + 3];
        s0 += a * a;
        s1 += b * b;
        s2 += c * c;
        s3 += d * d;
    }

    for (; i < n; ++i)
    {
        const double a = x[i];
        s0 += a * a;
    }

    return (s0 + s1) + (s2 + s3);
}

float BlockLevelSmoother::coefficientFor (double sampleRate, int numSamples) const noexcept
{
    const auto blocksPerSecond = (float) sampleRate / (float) numSamples;
    const auto blocks = blocksPerSecond * seconds;
    return onePoleCoefficient (atLeastOneBlock ? std::max (blocks, 1.0f) : blocks);
}

float rmsFromSumOfSquares (double sum, int numSamples) noexcept
{
    return numSamples > 0 ? (float) std::sqrt (sum / (double) numSamples) : 0.0f;
}

float measureBlockRms (float* samples, int numSamples) noexcept
{
    auto sum = sumOfSquares (samples, numSamples);

    // Any sample beyond the bound makes the sum exceed its square, so ordinary
    // blocks never take the slow pass.
    if (! (sum <= (double) maxInputMagnitude * (double) maxInputMagnitude))
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
            else
                samples[i] = juce::jlimit (-maxInputMagnitude, maxInputMagnitude, samples[i]);
        }

        sum = sumOfSquares (samples, numSamples);
    }

    return rmsFromSumOfSquares (sum, numSamples);
}
} // namespace sornave
