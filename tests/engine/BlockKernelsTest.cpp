/*
 * Checks the block kernels against scalar loops written out in the tests, or against one another,
 * over blocks of many lengths. The first three tests take their lengths from one shared list and
 * fill blocks from a seed derived from the length, so a failing length repeats with the same data.
 * Results must match bit for bit where the order of additions is fixed or only maxima are taken,
 * while the meter sums are allowed a small tolerance. The last test uses six hand-picked samples
 * instead.
 */
#include "engine/BlockKernels.h"
#include "engine/BlockLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace
{
/** Blocks of every length around the kernels' strides (4, 8, 16) and a few long ones. */
std::vector<int> lengths()
{
    std::vector<int> all;
    // Starts at 0 so that empty blocks are covered, and passes through every remainder of a
    // 16-sample stride after at least one full stride.
    for (int n = 0; n <= 40; ++n)
        all.push_back (n);
    for (const auto n : { 255, 256, 257, 511, 4096 })
        all.push_back (n);
    return all;
}

std::vector<float> randomBlock (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> value (-2.0f, 2.0f);
    std::vector<float> block ((size_t) n);
    for (auto& s : block)
        s = value (rng);
    return block;
}

TEST (BlockKernels, TwoChannelSumsAreExactlyEachChannelsOwn)
{
    for (const auto n : lengths())
    {
        SCOPED_TRACE (n);
        const auto x = randomBlock (n, 1u + (unsigned) n), y = randomBlock (n, 100u + (unsigned) n);
        // No sum of squares is negative, so a kernel that leaves its outputs unwritten, or adds
        // onto them, fails even at n = 0.
        double sumX = -1.0, sumY = -1.0;

        sornave::sumsOfSquares (x.data(), y.data(), n, sumX, sumY);
        EXPECT_EQ (sumX, sornave::sumOfSquares (x.data(), n));
        EXPECT_EQ (sumY, sornave::sumOfSquares (y.data(), n));

        // Without a second channel its sum must be written as exactly 0, not left at the value
        // from the call above.
        sornave::sumsOfSquares (x.data(), nullptr, n, sumX, sumY);
        EXPECT_EQ (sumX, sornave::sumOfSquares (x.data(), n));
        EXPECT_EQ (sumY, 0.0);

        // and the order of additions is the fixed one: four running sums, joined pairwise
        double partial[4] = {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
            for (int k = 0; k < 4; ++k)
                partial[k] += (double) x[(size_t) (i + k)] * (double) x[(size_t) (i + k)];
        // Leftover samples all join the first running sum: with n = 7, samples 4, 5 and 6 go to
        // partial[0]. Spreading them over the four sums would round differently and break the
        // exact comparison.
        for (; i < n; ++i)
            partial[0] += (double) x[(size_t) i] * (double) x[(size_t) i];
        EXPECT_EQ (sumX, (partial[0] + partial[1]) + (partial[2] + partial[3]));
    }
}

TEST (BlockKernels, MeterSumsAgreeWithThePlainSum)
{
    for (const auto n : lengths())
    {
        SCOPED_TRACE (n);
        const auto x = randomBlock (n, 7u + (unsigned) n), y = randomBlock (n, 70u + (unsigned) n);
        double sumX = -1.0, sumY = -1.0;
        sornave::meterSumsOfSquares (x.data(), y.data(), n, sumX, sumY);
        // The added 1.0 keeps the tolerance above zero for an empty block; a sum of 3 allows
        // 4e-12.
        EXPECT_NEAR (sumX, sornave::sumOfSquares (x.data(), n), 1e-12 * (1.0 + sumX));
        EXPECT_NEAR (sumY, sornave::sumOfSquares (y.data(), n), 1e-12 * (1.0 + sumY));
    }
}

TEST (BlockKernels, PeaksAndTheLargestOfThemMatchAPlainLoop)
{
    for (const auto n : lengths())
    {
        SCOPED_TRACE (n);
        auto left = randomBlock (n, 3u + (unsigned) n), right = randomBlock (n, 30u + (unsigned) n);
        // Random values stay within 2 in magnitude, so this one is the sole maximum. A kernel that
        // skips the leftover samples or ignores the sign returns less than 3.5.
        if (n > 0)
            left[(size_t) (n - 1)] = -3.5f; // the loudest frame in the tail

        std::vector<float> peaks ((size_t) n), expected ((size_t) n);
        float loudest = 0.0f;
        for (size_t k = 0; k < (size_t) n; ++k)
        {
            expected[k] = std::max (std::abs (left[k]), std::abs (right[k]));
            loudest = std::max (loudest, expected[k]);
        }

        EXPECT_EQ (sornave::framePeaks (left.data(), right.data(), peaks.data(), n), loudest);
        EXPECT_EQ (peaks, expected);
        // Reads the expected peaks rather than the kernel's, so this check does not depend on
        // framePeaks.
        EXPECT_EQ (sornave::largestOf (expected.data(), n), loudest);

        float loudestLeft = 0.0f;
        for (const auto s : left)
            loudestLeft = std::max (loudestLeft, std::abs (s));
        EXPECT_EQ (sornave::framePeaks (left.data(), nullptr, peaks.data(), n), loudestLeft);
    }
}

TEST (BlockKernels, BoundCountsAndLimitsBothSigns)
{
    std::vector<float> samples { 0.5f, 1.0f, -1.0f, 0.89f, -0.95f, 2.0f }, gains (6, 1.0f);
    gains[5] = 0.25f;
    // The bound applies to the product, in place: 2.0 times 0.25 gives 0.5 and passes, while 1.0,
    // -1.0 and -0.95 are cut to 0.9 with their sign kept, hence a count of 3.
    const auto bounded = sornave::multiplyAndBound (samples.data(), gains.data(), 6, 0.9f);
    EXPECT_EQ (bounded, 3);
    EXPECT_EQ (samples, (std::vector<float> { 0.5f, 0.9f, -0.9f, 0.89f, -0.9f, 0.5f }));
}
} // namespace
