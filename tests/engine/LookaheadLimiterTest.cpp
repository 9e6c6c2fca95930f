#include "engine/DelayRing.h"
#include "engine/LookaheadLimiter.h"
#include "engine/WindowMinimum.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <random>
#include <vector>

namespace
{
using sornave::DelayRing;
using sornave::LookaheadLimiter;
using sornave::WindowMinimum;

constexpr auto ceiling = LookaheadLimiter::ceilingGain;

/** Block lengths for one pass over a signal: a fixed length, or (0) random ones from 1 to 700. */
std::vector<int> blockPlan (int total, int fixedLength, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> randomLength (1, 700);
    std::vector<int> plan;

    for (int done = 0; done < total;)
    {
        const auto n = std::min (total - done, fixedLength > 0 ? fixedLength : randomLength (rng));
        plan.push_back (n);
        done += n;
    }

    return plan;
}

//==============================================================================
// The delay line against a plain per-sample delay, across block lengths shorter than,
// equal to and longer than the delay, with blocks only written in between.

struct DelayCase
{
    int delay;
    int blockLength; // 0: random
};

class DelayRingMatchesASampleDelay : public ::testing::TestWithParam<DelayCase>
{};

TEST_P (DelayRingMatchesASampleDelay, WhateverTheBlockLengths)
{
    const auto [delay, blockLength] = GetParam();
    const int total = 5000;

    std::mt19937 rng ((unsigned) (delay * 31 + blockLength));
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> left (total), right (total);
    for (int i = 0; i < total; ++i)
    {
        left[(size_t) i] = value (rng);
        right[(size_t) i] = value (rng);
    }

    DelayRing ring;
    ring.prepare (2, delay);
    ASSERT_EQ (ring.getDelay(), delay);

    auto outLeft = left, outRight = right;
    int start = 0, blockIndex = 0;

    for (const auto n : blockPlan (total, blockLength, 7))
    {
        // every third block is only written: the line stays current without giving out
        if (blockIndex++ % 3 == 2)
            ring.write (left.data() + start, right.data() + start, n);
        else
            ring.process (outLeft.data() + start, outRight.data() + start, n);

        for (int k = start; k < start + n; ++k)
        {
            if (blockIndex % 3 == 0)
                continue;

            const auto expectedLeft = k >= delay ? left[(size_t) (k - delay)] : 0.0f;
            const auto expectedRight = k >= delay ? right[(size_t) (k - delay)] : 0.0f;
            ASSERT_EQ (outLeft[(size_t) k], expectedLeft) << "sample " << k;
            ASSERT_EQ (outRight[(size_t) k], expectedRight) << "sample " << k;
        }

        start += n;
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, DelayRingMatchesASampleDelay,
                          ::testing::Values (DelayCase { 240, 1 }, DelayCase { 240, 64 }, DelayCase { 240, 239 },
                                             DelayCase { 240, 240 }, DelayCase { 240, 241 }, DelayCase { 240, 4096 },
                                             DelayCase { 240, 0 }, DelayCase { 1, 0 }, DelayCase { 960, 0 },
                                             DelayCase { 220, 512 }));

TEST (DelayRing, MonoBlocksLeaveTheSecondChannelAloneAndResetSilences)
{
    DelayRing ring;
    ring.prepare (2, 3);

    std::vector<float> mono { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
    ring.process (mono.data(), nullptr, 5);
    EXPECT_EQ (mono, (std::vector<float> { 0.0f, 0.0f, 0.0f, 1.0f, 2.0f }));

    ring.reset();
    std::vector<float> next { 6.0f, 7.0f, 8.0f, 9.0f };
    ring.process (next.data(), nullptr, 4);
    EXPECT_EQ (next, (std::vector<float> { 0.0f, 0.0f, 0.0f, 6.0f }));
}

TEST (DelayRing, ZeroDelayPassesThrough)
{
    DelayRing ring;
    ring.prepare (2, 0);
    std::vector<float> block { 1.0f, -2.0f };
    ring.process (block.data(), nullptr, 2);
    EXPECT_EQ (block, (std::vector<float> { 1.0f, -2.0f }));
}

//==============================================================================
// The monotonic queue against a search of the whole window.

class WindowMinimumMatchesASearch : public ::testing::TestWithParam<int>
{};

TEST_P (WindowMinimumMatchesASearch, OverGainsWithRunsOfUnity)
{
    const auto length = GetParam();
    WindowMinimum window;
    window.prepare (length);

    std::mt19937 rng ((unsigned) length);
    std::uniform_real_distribution<float> gain (0.0f, 1.0f);
    std::uniform_int_distribution<int> kind (0, 9);
    std::deque<float> recent;

    for (int i = 0; i < 20000; ++i)
    {
        // mostly unity, runs of reductions, repeats and a few zeros
        const auto k = kind (rng);
        const auto g = k < 5 ? 1.0f : k < 8 ? gain (rng) : k < 9 ? (recent.empty() ? 0.5f : recent.back()) : 0.0f;

        if (i % 1000 == 999)
        {
            // a run of unity gains skipped at once
            const auto run = 1 + i % (2 * length + 1);
            window.skipUnity (run);
            for (int r = 0; r < run; ++r)
                recent.push_back (1.0f);
        }
        else
        {
            recent.push_back (g);
        }

        while ((int) recent.size() > length)
            recent.pop_front();

        const auto expected = *std::min_element (recent.begin(), recent.end());

        if (i % 1000 == 999)
            ASSERT_EQ (window.isEmpty(), expected == 1.0f) << i;
        else
            ASSERT_EQ (window.push (g), expected) << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Lengths, WindowMinimumMatchesASearch, ::testing::Values (1, 2, 7, 221, 241, 961));

//==============================================================================
// The limiter on its own.

struct RateCase
{
    double rate;
    int lookahead;
};

class LimiterAtRate : public ::testing::TestWithParam<RateCase>
{};

// A single loud sample: by the time it leaves the line the gain has had the whole
// lookahead to reach the sample's own target, so it leaves at the ceiling, and only it.
TEST_P (LimiterAtRate, ASpikeLeavesAtTheCeilingAfterTheLookahead)
{
    const auto [rate, d] = GetParam();

    for (const auto spike : { 1.0f, -4.0f, 100.0f })
    {
        SCOPED_TRACE (spike);
        LookaheadLimiter limiter;
        limiter.prepare (rate);
        ASSERT_EQ (limiter.getLatencySamples(), d);

        std::vector<float> left ((size_t) (3 * d), 0.0f), right = left;
        left[10] = spike;

        for (size_t k = 0; k < left.size(); ++k)
        {
            limiter.process (&left[k], &right[k], 1);

            // the smoothing itself got there, within e^-10 of the way (the lookahead is ten
            // attack time constants); the bound only trims the rest
            if (k == (size_t) (10 + d))
            {
                EXPECT_NEAR (limiter.getGain(), ceiling / std::abs (spike),
                             1.0e-4f * (1.0f - ceiling / std::abs (spike)));
            }
        }

        for (size_t k = 0; k < left.size(); ++k)
        {
            ASSERT_LE (std::abs (left[k]), ceiling) << k;
            ASSERT_EQ (left[k] == 0.0f, k != (size_t) (10 + d)) << k;
            ASSERT_EQ (right[k], 0.0f) << k;
        }

        EXPECT_NEAR (left[(size_t) (10 + d)], std::copysign (ceiling, spike), 1.0e-6f);
    }
}

// Below the ceiling the limiter is an exact d-sample delay: the gain never leaves unity.
TEST_P (LimiterAtRate, MaterialAtOrBelowTheCeilingLeavesAsAnExactDelay)
{
    const auto [rate, d] = GetParam();
    auto speech = sornave::testing::SpeechLikeSignal (rate, 9).generate (1.5);
    const auto peak = std::abs (*std::max_element (speech.begin(), speech.end(),
                                                   [] (float a, float b) { return std::abs (a) < std::abs (b); }));
    for (auto& s : speech)
        s *= ceiling / peak; // loudest sample exactly at the ceiling

    std::vector<float> square (speech.size());
    for (size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 37) % 2 == 0 ? ceiling : -ceiling;

    for (const auto* signal : { &speech, &square })
        for (const auto blockLength : { 1, 64, 4096, 0 })
        {
            LookaheadLimiter limiter;
            limiter.prepare (rate);
            auto left = *signal;
            std::vector<float> right (left.size());
            for (size_t i = 0; i < right.size(); ++i)
                right[i] = -0.5f * left[(i * 7) % left.size()];

            auto outLeft = left, outRight = right;
            int start = 0;
            for (const auto n : blockPlan ((int) left.size(), blockLength, 3))
            {
                limiter.process (outLeft.data() + start, outRight.data() + start, n);
                ASSERT_EQ (limiter.getGain(), 1.0f);
                start += n;
            }

            for (size_t k = 0; k < left.size(); ++k)
            {
                ASSERT_EQ (outLeft[k], k >= (size_t) d ? left[k - (size_t) d] : 0.0f) << k;
                ASSERT_EQ (outRight[k], k >= (size_t) d ? right[k - (size_t) d] : 0.0f) << k;
            }

            EXPECT_EQ (limiter.getHardBoundCount(), 0);
        }
}

INSTANTIATE_TEST_SUITE_P (Rates, LimiterAtRate,
                          ::testing::Values (RateCase { 44100.0, 220 }, RateCase { 48000.0, 240 },
                                             RateCase { 96000.0, 480 }, RateCase { 192000.0, 960 }));

// The gain's target is the smallest request of the d + 1 newest frames: it starts to fall
// as soon as a peak enters the line and holds until that peak has left, then recovers
// with the 50 ms release, one step per sample.
TEST (LookaheadLimiter, GainHoldsWhileAPeakIsInTheLineThenReleases)
{
    const double rate = 48000.0;
    const int d = 240;
    LookaheadLimiter limiter;
    limiter.prepare (rate);

    const auto target = ceiling / 2.0f;
    const auto attack = std::exp (-1.0 / (rate * 0.0005));
    const auto release = std::exp (-1.0 / (rate * 0.05));

    std::vector<float> signal ((size_t) (4 * d), 0.1f);
    signal[0] = 2.0f;

    // the one-pole on the reduction below unity: towards 1 - target while the peak is in
    // the window, towards 0 after it
    auto reduction = 0.0;
    for (size_t k = 0; k < signal.size(); ++k)
    {
        auto sample = signal[k];
        limiter.process (&sample, nullptr, 1);

        const bool peakInWindow = k <= (size_t) d;
        reduction = peakInWindow ? (1.0 - attack) * (1.0 - (double) target) + attack * reduction : release * reduction;
        ASSERT_NEAR (limiter.getGain(), 1.0 - reduction, 1e-7) << k;

        if (k == (size_t) d)
        {
            EXPECT_NEAR (std::abs (sample), ceiling, 1.0e-4f);
        }
    }

    EXPECT_GT (limiter.getGain(), target);
    EXPECT_LT (limiter.getGain(), 1.0f);
}

// After a loud burst, material at or below the ceiling asks for nothing: once the burst
// has left the window the gain only recovers, with the 50 ms coefficient at every step.
TEST (LookaheadLimiter, AfterABurstTheGainOnlyRecoversOnceTheBurstHasLeftTheWindow)
{
    LookaheadLimiter limiter;
    limiter.prepare (48000.0);
    std::vector<float> burst (2400, 1.0f);
    limiter.process (burst.data(), nullptr, 2400);
    ASSERT_LT (limiter.getGain(), 0.95f);

    const auto release = std::exp (-1.0f / (48000.0f * 0.05f));
    std::vector<float> quieter (4800);
    for (size_t i = 0; i < quieter.size(); ++i)
        quieter[i] = i % 2 == 0 ? ceiling : -0.5f * ceiling;

    auto previous = limiter.getGain();
    for (size_t k = 0; k < quieter.size(); ++k)
    {
        limiter.process (&quieter[k], nullptr, 1);
        const auto gain = limiter.getGain();

        if (k < 240)
            ASSERT_NEAR (gain, ceiling, 1e-5f) << k; // the burst still in the window
        else
        {
            ASSERT_NEAR (gain, (1.0f - release) + release * previous, 1e-6f) << k;
            ASSERT_GE (gain, previous) << k;
        }
        previous = gain;
    }
}

// The release ends: within a second of the last peak the gain is exactly unity again
// and the limiter is once more an exact delay (a float gain's one-pole would stall some
// 1e-4 short of unity and scale everything after the first peak for good).
TEST (LookaheadLimiter, AfterAPeakTheGainReturnsToExactlyUnity)
{
    for (const auto rate : { 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        LookaheadLimiter limiter;
        limiter.prepare (rate);
        const auto d = (size_t) limiter.getLatencySamples();

        std::vector<float> signal ((size_t) (rate * 1.5));
        for (size_t i = 0; i < signal.size(); ++i)
            signal[i] = 0.5f * (float) std::sin (0.05 * (double) i);
        signal[100] = 3.0f;

        auto output = signal;
        limiter.process (output.data(), nullptr, (int) output.size());

        EXPECT_EQ (limiter.getGain(), 1.0f);
        for (auto k = (size_t) rate; k < output.size(); ++k)
            ASSERT_EQ (output[k], signal[k - d]) << k;
    }
}

TEST (LookaheadLimiter, ConvergesToMinusOneDecibelOnConstantFullScale)
{
    LookaheadLimiter limiter;
    limiter.prepare (48000.0);

    std::vector<float> left (48000, 1.0f), right (48000, 1.0f);
    limiter.process (left.data(), right.data(), 48000);

    EXPECT_NEAR (limiter.getGain(), 0.8913f, 0.0001f);
    EXPECT_NEAR (left.back(), 0.8913f, 0.0001f);
    EXPECT_NEAR (right.back(), 0.8913f, 0.0001f);
    EXPECT_NEAR (20.0 * std::log10 ((double) ceiling), -1.0, 1e-6);
}

// The request of a frame is the gain that brings its peak to -1 dBFS: on a steady tone of
// any level above the ceiling the output's peak settles there.
TEST (LookaheadLimiter, SettledPeakIsTheCeilingWhateverTheLevel)
{
    for (const auto levelDb : { -0.5f, 0.0f, 6.0f, 20.0f, 60.0f })
    {
        SCOPED_TRACE (levelDb);
        LookaheadLimiter limiter;
        limiter.prepare (48000.0);

        const auto amplitude = juce::Decibels::decibelsToGain (levelDb);
        std::vector<float> tone (48000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] =
                amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 250.0 * (double) i / 48000.0);

        limiter.process (tone.data(), nullptr, (int) tone.size());

        float lastPeak = 0.0f;
        for (size_t i = tone.size() - 4800; i < tone.size(); ++i)
            lastPeak = std::max (lastPeak, std::abs (tone[i]));

        EXPECT_NEAR (juce::Decibels::gainToDecibels (lastPeak), -1.0f, 0.01f);
    }
}

// Whatever the host's partition of the signal into blocks, the limiter gives the same
// samples: its state moves one frame at a time, never one block at a time.
TEST (LookaheadLimiter, OutputDoesNotDependOnTheBlockLengths)
{
    auto speech = sornave::testing::makeSpeechLikeStereo (48000.0, 2.0, 5);
    for (auto& channel : speech)
        for (auto& s : channel)
            s *= 8.0f; // +18 dB: the limiter works all the time

    std::vector<std::vector<float>> outputs;

    for (const auto blockLength : { 1, 17, 256, 257, 4096, 0 })
    {
        LookaheadLimiter limiter;
        limiter.prepare (48000.0);
        auto left = speech[0], right = speech[1];
        int start = 0;
        for (const auto n : blockPlan ((int) left.size(), blockLength, 11))
        {
            limiter.process (left.data() + start, right.data() + start, n);
            start += n;
        }

        left.insert (left.end(), right.begin(), right.end());
        outputs.push_back (std::move (left));
    }

    for (size_t i = 1; i < outputs.size(); ++i)
        EXPECT_TRUE (outputs[i] == outputs[0]) << "partition " << i;
}

// The smoothing leaves a residue (e^-10 of the way to the target, and the last float
// steps a one-pole never closes); the hard bound takes it on the frame that carries the
// peak, and on no other.
TEST (LookaheadLimiter, HardBoundTakesOnlyTheResidueOnThePeakFrames)
{
    for (const auto spike : { 0.95f, 1.0f, 100.0f, -100.0f, 1.0e6f })
    {
        SCOPED_TRACE (spike);
        LookaheadLimiter limiter;
        limiter.prepare (48000.0);
        std::vector<float> block (6000, 0.0f);
        for (size_t k = 5; k < block.size(); k += 1500)
            block[k] = spike;
        limiter.process (block.data(), nullptr, (int) block.size());

        EXPECT_LE (limiter.getHardBoundCount(), 4);
        for (size_t k = 0; k < block.size(); ++k)
            ASSERT_EQ (block[k], (k + 1500 - 5 - 240) % 1500 == 0 && k >= 245 ? std::copysign (ceiling, spike) : 0.0f)
                << k;
    }
}

TEST (LookaheadLimiter, ResetClearsTheLineAndTheGain)
{
    LookaheadLimiter limiter;
    limiter.prepare (48000.0);
    std::vector<float> loud (1000, 3.0f);
    limiter.process (loud.data(), nullptr, 1000);
    ASSERT_LT (limiter.getGain(), 0.5f);

    limiter.reset();
    EXPECT_EQ (limiter.getGain(), 1.0f);

    std::vector<float> quiet (480, 0.25f);
    limiter.process (quiet.data(), nullptr, 480);
    for (size_t k = 0; k < quiet.size(); ++k)
        ASSERT_EQ (quiet[k], k < 240 ? 0.0f : 0.25f) << k;
}
} // namespace
