#pragma once

#include <algorithm>
#include <cmath>

#include "engine/Sse.h"

namespace sornave
{
#if SORNAVE_SSE2
inline float largestLane (__m128 a, __m128 b, __m128 c, __m128 d) noexcept
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, _mm_max_ps (_mm_max_ps (a, b), _mm_max_ps (c, d)));
    return std::max (std::max (lanes[0], lanes[1]), std::max (lanes[2], lanes[3]));
}
#endif

/** The largest of n non-negative values (0 for none). Four running maxima, so that the
    comparisons do not wait on each other. */
inline float largestOf (const float* values, int n) noexcept
{
    int k = 0;
    float largest = 0.0f;

#if SORNAVE_SSE2
    auto m0 = _mm_setzero_ps(), m1 = m0, m2 = m0, m3 = m0;
    for (; k + 16 <= n; k += 16)
    {
        m0 = _mm_max_ps (m0, _mm_loadu_ps (values + k));
        m1 = _mm_max_ps (m1, _mm_loadu_ps (values + k + 4));
        m2 = _mm_max_ps (m2, _mm_loadu_ps (values + k + 8));
        m3 = _mm_max_ps (m3, _mm_loadu_ps (values + k + 12));
    }
    largest = largestLane (m0, m1, m2, m3);
#endif

    for (; k < n; ++k)
        largest = std::max (largest, values[k]);

    return largest;
}

/** Per frame the larger magnitude of the two sides (right null: mono) into peaks; returns
    the largest of them. */
inline float framePeaks (const float* left, const float* right, float* peaks, int n) noexcept
{
    int k = 0;
    float loudest = 0.0f;

#if SORNAVE_SSE2
    const auto magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
    auto m0 = _mm_setzero_ps(), m1 = m0;

    const auto peakAt = [&] (int i) noexcept {
        auto p = _mm_and_ps (_mm_loadu_ps (left + i), magnitude);
        if (right != nullptr)
            p = _mm_max_ps (p, _mm_and_ps (_mm_loadu_ps (right + i), magnitude));
        _mm_storeu_ps (peaks + i, p);
        return p;
    };

    for (; k + 8 <= n; k += 8)
    {
        m0 = _mm_max_ps (m0, peakAt (k));
        m1 = _mm_max_ps (m1, peakAt (k + 4));
    }
    loudest = largestLane (m0, m1, m0, m1);
#endif

    for (; k < n; ++k)
    {
        const auto l = std::abs (left[k]);
        peaks[k] = right != nullptr ? std::max (l, std::abs (right[k])) : l;
        loudest = std::max (loudest, peaks[k]);
    }

    return loudest;
}

/** Sums of squares of two channels (y null: x only), in double, with twice the running
    sums that the level reading keeps: for meters, where the order of the additions is
    free. */
inline void meterSumsOfSquares (const float* x, const float* y, int n, double& sumX, double& sumY) noexcept
{
    int k = 0;
    sumX = sumY = 0.0;

#if SORNAVE_SSE2
    __m128d xs[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    __m128d ys[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };

    const auto add = [] (const float* from, __m128d* sums) noexcept {
        for (int half = 0; half < 2; ++half)
        {
            const auto v = _mm_loadu_ps (from + 4 * half);
            const auto a = _mm_cvtps_pd (v), b = _mm_cvtps_pd (_mm_movehl_ps (v, v));
            sums[2 * half] = _mm_add_pd (sums[2 * half], _mm_mul_pd (a, a));
            sums[2 * half + 1] = _mm_add_pd (sums[2 * half + 1], _mm_mul_pd (b, b));
        }
    };

    for (; k + 8 <= n; k += 8)
    {
        add (x + k, xs);
        if (y != nullptr)
            add (y + k, ys);
    }

    const auto total = [] (const __m128d* sums) noexcept {
        alignas (16) double lanes[2];
        _mm_store_pd (lanes, _mm_add_pd (_mm_add_pd (sums[0], sums[1]), _mm_add_pd (sums[2], sums[3])));
        return lanes[0] + lanes[1];
    };
    sumX = total (xs);
    sumY = total (ys);
#endif

    for (; k < n; ++k)
    {
        sumX += (double) x[k] * (double) x[k];
        if (y != nullptr)
            sumY += (double) y[k] * (double) y[k];
    }
}

inline void multiplyByGains (float* samples, const float* gains, int n) noexcept
{
    for (int k = 0; k < n; ++k)
        samples[k] *= gains[k];
}

/** Multiplies by the gains and bounds the result at +-ceiling; returns how many samples
    the bound changed. */
inline int multiplyAndBound (float* samples, const float* gains, int n, float ceiling) noexcept
{
    int bounded = 0;

    for (int k = 0; k < n; ++k)
    {
        const auto y = samples[k] * gains[k];
        bounded += (y > ceiling) | (y < -ceiling);
        samples[k] = std::min (ceiling, std::max (-ceiling, y));
    }

    return bounded;
}
} // namespace sornave
