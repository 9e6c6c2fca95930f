#include "engine/RideGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using sornave::RideGain;

TEST (RideGain, CoefficientAt48kHzWith512SampleBlocksAndWidth4)
{
    EXPECT_NEAR (RideGain::coefficientFor (48000.0, 512, 4.0f), 0.3695f, 0.0001f);
}

struct TimeConstantCase
{
    float widthDb;
    double expectedSeconds;
};

class RideTimeConstant : public ::testing::TestWithParam<TimeConstantCase>
{};

// The time constant recovered from the per-block coefficient, for several block lengths:
// it depends on the zone width only, never on how the audio is cut into blocks.
TEST_P (RideTimeConstant, FollowsWidthWhateverTheBlockLength)
{
    const auto [width, expected] = GetParam();
    const auto sampleRate = 48000.0;

    for (const auto n : { 16, 64, 100, 512, 1000, 4096 })
    {
        const auto c = (double) RideGain::coefficientFor (sampleRate, n, width);
        const auto seconds = -1.0 / (std::log (c) * sampleRate / n);
        EXPECT_NEAR (seconds, expected, expected * 1e-4) << "block " << n;
    }
}

INSTANTIATE_TEST_SUITE_P (Widths, RideTimeConstant,
                          ::testing::Values (TimeConstantCase { 2.0f, 0.010 },
                                             TimeConstantCase { 4.0f, 0.010 + 0.010 * 2.0 / 28.0 },
                                             TimeConstantCase { 16.0f, 0.015 }, TimeConstantCase { 30.0f, 0.020 }));

TEST (RideGain, RampsLinearlyAndTheNextBlockStartsExactlyAtTheNewGain)
{
    RideGain ride;
    const int n = 512;
    const auto coeff = RideGain::coefficientFor (48000.0, n, 4.0f);
    const auto target = 4.0f;

    std::vector<float> block (n, 1.0f);
    ride.apply (block.data(), nullptr, n, target, coeff);

    const auto expectedNew = target * (1.0f - coeff) + coeff * 1.0f;
    EXPECT_EQ (ride.getGain(), expectedNew);

    const auto step = (expectedNew - 1.0f) / (float) n;
    EXPECT_EQ (block[0], 1.0f); // starts at the previous gain
    for (int k = 0; k < n; ++k)
        ASSERT_EQ (block[(size_t) k], 1.0f + (float) k * step) << k;
    EXPECT_NEAR (block[n - 1] + step, expectedNew, 1e-6f); // one more step would land on it

    std::vector<float> next (n, 1.0f);
    ride.apply (next.data(), nullptr, n, target, coeff);
    EXPECT_EQ (next[0], expectedNew); // no jump between blocks
}

TEST (RideGain, StereoChannelsGetTheSameMultipliers)
{
    RideGain ride;
    std::vector<float> left (300, 0.5f), right (300, 0.5f);
    ride.apply (left.data(), right.data(), 300, 0.25f, 0.6f);
    EXPECT_EQ (left, right);
}

// The same glide, cut into blocks of different lengths, reaches the same gain at the
// same moment: the time constant is in seconds.
TEST (RideGain, GlideTimeDoesNotDependOnBlockLength)
{
    const double sampleRate = 48000.0;
    const int span = 4096;
    const float target = 0.1f;

    auto glide = [&] (int blockLength) {
        RideGain ride;
        std::vector<float> scratch ((size_t) blockLength, 1.0f);
        std::vector<float> gainsAtSpanEnds;

        for (int done = 0; done < 4 * span; done += blockLength)
        {
            ride.apply (scratch.data(), nullptr, blockLength, target,
                        RideGain::coefficientFor (sampleRate, blockLength, 4.0f));
            if ((done + blockLength) % span == 0)
                gainsAtSpanEnds.push_back (ride.getGain());
        }
        return gainsAtSpanEnds;
    };

    const auto reference = glide (4096);
    for (const auto blockLength : { 64, 256, 512, 1024 })
    {
        const auto gains = glide (blockLength);
        ASSERT_EQ (gains.size(), reference.size());
        for (size_t i = 0; i < gains.size(); ++i)
            EXPECT_NEAR (gains[i], reference[i], 1e-5f) << "block " << blockLength << " span " << i;
    }

    // and it is a real glide, not a jump: after 85 ms with a ~10.7 ms constant
    EXPECT_GT (reference[0], target);
    EXPECT_NEAR (reference[0], target + (1.0f - target) * std::exp (-4096.0f / 48000.0f / 0.0107143f), 1e-4f);
}

TEST (RideGain, ResetReturnsToUnity)
{
    RideGain ride;
    std::vector<float> block (64, 1.0f);
    ride.apply (block.data(), nullptr, 64, 8.0f, 0.2f);
    ASSERT_NE (ride.getGain(), 1.0f);
    ride.reset();
    EXPECT_EQ (ride.getGain(), 1.0f);
}
} // namespace
