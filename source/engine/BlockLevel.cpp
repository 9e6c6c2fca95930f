#include "engine/BlockLevel.h"
#include "engine/BlockKernels.h"
#include "engine/LevelMath.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace sornave
{
// Double squares: no overflow for any finite float, so the sum stays finite exactly when
// every sample is finite. Four partial sums per channel keep the adds from serialising;
// two channels taken in one pass overlap their chains again. Each channel's sum is the
// same whether it is taken alone or beside another.
void sumsOfSquares (const float* x, const float* y, int n, double& sumX, double& sumY) noexcept
{
    // Partial sums k = 0..3 take the samples at 4i + k; kept as the lanes (0, 1) and
    // (2, 3) of two double pairs per channel.
    double xs[4] = {}, ys[4] = {};
    int i = 0;

#if SORNAVE_SSE2
    auto x01 = _mm_setzero_pd(), x23 = _mm_setzero_pd(), y01 = _mm_setzero_pd(), y23 = _mm_setzero_pd();

    const auto accumulate = [] (const float* from, __m128d& low, __m128d& high) noexcept {
        const auto v = _mm_loadu_ps (from);
        const auto a = _mm_cvtps_pd (v), b = _mm_cvtps_pd (_mm_movehl_ps (v, v));
        low = _mm_add_pd (low, _mm_mul_pd (a, a));
        high = _mm_add_pd (high, _mm_mul_pd (b, b));
    };

    for (; i + 4 <= n; i += 4)
    {
        accumulate (x + i, x01, x23);
        if (y != nullptr)
            accumulate (y + i, y01, y23);
    }

    _mm_storeu_pd (xs, x01);
    _mm_storeu_pd (xs + 2, x23);
    _mm_storeu_pd (ys, y01);
    _mm_storeu_pd (ys + 2, y23);
#else
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k)
        {
            const double a = x[i + k];
            xs[k] += a * a;
            if (y != nullptr)
            {
                const double b = y[i + k];
                ys[k] += b * b;
            }
        }
#endif

    for (; i < n; ++i)
    {
        const double a = x[i];
        xs[0] += a * a;
        if (y != nullptr)
        {
            const double b = y[i];
            ys[0] += b * b;
        }
    }

    sumX = (xs[0] + xs[1]) + (xs[2] + xs[3]);
    sumY = (ys[0] + ys[1]) + (ys[2] + ys[3]);
}

double sumOfSquares (const float* x, int n) noexcept
{
    double sum = 0.0, unused = 0.0;
    sumsOfSquares (x, nullptr, n, sum, unused);
    return sum;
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

namespace
{
/** Any sample beyond the bound makes the sum exceed its square, so ordinary blocks
    never take the slow pass. */
bool holdsOnlyUsableSamples (double sum) noexcept
{
    return sum <= (double) maxInputMagnitude * (double) maxInputMagnitude;
}

double makeUsable (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
        else
            samples[i] = juce::jlimit (-maxInputMagnitude, maxInputMagnitude, samples[i]);
    }

    return sumOfSquares (samples, numSamples);
}
} // namespace

float measureBlockRms (float* left, float* right, int numSamples) noexcept
{
    double sumLeft = 0.0, sumRight = 0.0;
    sumsOfSquares (left, right, numSamples, sumLeft, sumRight);

    if (! holdsOnlyUsableSamples (sumLeft))
        sumLeft = makeUsable (left, numSamples);

    if (right == nullptr)
        return rmsFromSumOfSquares (sumLeft, numSamples);

    if (! holdsOnlyUsableSamples (sumRight))
        sumRight = makeUsable (right, numSamples);

    return std::max (rmsFromSumOfSquares (sumLeft, numSamples), rmsFromSumOfSquares (sumRight, numSamples));
}
} // namespace sornave
