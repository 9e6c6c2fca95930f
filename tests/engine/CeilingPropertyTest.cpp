// The promise of the limiter, through the whole processor as a host drives it: no output
// sample ever leaves above -1 dBFS, whatever the material, its sign, the Push, the sample
// rate, the block lengths and the layout, and the latency stays the lookahead.

#include "engine/LookaheadLimiter.h"
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace
{
using sornave::testing::ProcessorHarness;

// The slack is for float rounding only; the spacing of floats just below 1 is about 6e-8.
constexpr float allowedPeak = sornave::LookaheadLimiter::ceilingGain + 1.0e-6f;

/** One channel of hostile material: sample i at rate r. */
using Generator = std::function<std::vector<float> (double rate)>;

// Silence with one stretch held at a constant level. A length of zero seconds still gives one
// sample, which is how the spike materials are made; 0.1 ms at 44100 Hz gives 4.41, cut to 4
// samples.
std::vector<float> silenceWith (double rate, double seconds, double startSeconds, double lengthSeconds, float level)
{
    std::vector<float> out ((size_t) (rate * seconds), 0.0f);
    const auto start = (size_t) (rate * startSeconds);
    const auto length = std::max<size_t> (1, (size_t) (rate * lengthSeconds));
    // The end is clipped to the buffer, so a burst that would run past it is shortened.
    for (size_t i = start; i < std::min (out.size(), start + length); ++i)
        out[i] = level;
    return out;
}

std::vector<float> square (double rate, double hz)
{
    std::vector<float> out ((size_t) (rate * 0.15));
    // The phase within the cycle picks the sign. For 5 kHz at 48000 Hz a cycle is 9.6 samples: the
    // first five are +1, and at sample 5 the phase is about 0.52, so the sign flips.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = std::fmod ((double) i * hz / rate, 1.0) < 0.5 ? 1.0f : -1.0f;
    return out;
}

struct Material
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // Called afresh for each sample rate, so durations and frequencies hold in seconds and Hz
    // rather than in samples.
    Generator generate;
};

// clang-format off
const Material materials[] = {
    { "spike1",      [] (double r) { return silenceWith (r, 0.1, 0.03, 0.0, 1.0f); } },
    { "spike4",      [] (double r) { return silenceWith (r, 0.1, 0.03, 0.0, 4.0f); } },
    { "spike100",    [] (double r) { return silenceWith (r, 0.1, 0.03, 0.0, 100.0f); } },
    { "burst0p1ms",  [] (double r) { return silenceWith (r, 0.1, 0.03, 0.0001, 4.0f); } },
    { "burst1ms",    [] (double r) { return silenceWith (r, 0.1, 0.03, 0.001, 4.0f); } },
    { "burst5ms",    [] (double r) { return silenceWith (r, 0.1, 0.03, 0.005, 4.0f); } },
    { "burst20ms",   [] (double r) { return silenceWith (r, 0.1, 0.03, 0.02, 4.0f); } },
    { "square50Hz",  [] (double r) { return square (r, 50.0); } },
    { "square5kHz",  [] (double r) { return square (r, 5000.0); } },
    { "whiteNoise",  [] (double r)
                     {
                         // Built inside the call with a fixed seed, so every rate starts from the
                         // same random sequence and a failure can be repeated.
                         std::mt19937 rng (7);
                         std::uniform_real_distribution<float> full (-1.0f, 1.0f);
                         std::vector<float> out ((size_t) (r * 0.15));
                         for (auto& s : out)
                             s = full (rng);
                         return out;
                     } },
    { "speechPlus20dB", [] (double r)
                     {
                         auto speech = sornave::testing::SpeechLikeSignal (r, 41).generate (0.6);
                         for (auto& s : speech)
                             s *= 10.0f;
                         return speech;
                     } },
};
// clang-format on

void PrintTo (const Material& m, std::ostream* os) { *os << m.name; }

enum class Layout
{
    mono,
    stereo,
    // Two channels, with the right one at a twentieth of the left and of opposite sign, so only
    // the left carries the peak.
    peakOnOneSide
};

/** Block lengths: a fixed one, or (0) random ones from 1 to 4096. */
std::vector<int> blockPlan (size_t total, int fixedLength, unsigned seed)
{
    // The caller seeds this with the index of the run, so a random plan is repeatable, but adding
    // or reordering cases gives later runs other plans.
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> randomLength (1, 4096);
    std::vector<int> plan;

    for (size_t done = 0; done < total;)
    {
        // The last block is cut so that the lengths add up to exactly the total: 4410 samples in
        // blocks of 4096 give 4096 and 314. The random generator is drawn from only when no fixed
        // length is given.
        const auto n =
            (int) std::min<size_t> (total - done, (size_t) (fixedLength > 0 ? fixedLength : randomLength (rng)));
        plan.push_back (n);
        done += (size_t) n;
    }

    return plan;
}

class CeilingHolds : public ::testing::TestWithParam<Material>
{};

// Each material goes through 4 rates, 2 signs, 3 Push settings, 3 layouts and 5 block plans, 360
// runs in all. Every run has its own harness, so no gain or delay state carries over from the one
// before.
TEST_P (CeilingHolds, OnEverySampleOfEveryCase)
{
    const auto& material = GetParam();
    std::int64_t boundSamples = 0, outputSamples = 0;
    int runs = 0;

    for (const auto rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        const auto source = material.generate (rate);

        for (const auto sign : { 1.0f, -1.0f })
            for (const auto pushDb : { -6.0f, 0.0f, 12.0f })
                for (const auto layout : { Layout::mono, Layout::stereo, Layout::peakOnOneSide })
                    for (const auto blockLength : { 1, 64, 512, 4096, 0 })
                    {
                        const auto channels = layout == Layout::mono ? 1 : 2;
                        SCOPED_TRACE (std::to_string ((int) rate) + " Hz, sign " + std::to_string ((int) sign)
                                      + ", push " + std::to_string ((int) pushDb) + ", " + std::to_string (channels)
                                      + " ch" + (layout == Layout::peakOnOneSide ? " (peak left only)" : "")
                                      + ", blocks "
                                      + (blockLength > 0 ? std::to_string (blockLength) : std::string ("random")));

                        std::vector<std::vector<float>> input ((size_t) channels, source);
                        for (auto& s : input[0])
                            s *= sign;
                        // With spike100 and a positive sign, the one-sided layout puts 100 on the
                        // left and -5 on the right. Both channels are held to the ceiling below.
                        if (channels == 2)
                            for (auto& s : input[1])
                                s *= layout == Layout::peakOnOneSide ? -0.05f * sign : sign;

                        ProcessorHarness harness (channels);
                        // Random plans declare 4096, the longest block they can draw, so no block
                        // exceeds the declared maximum.
                        harness.prepare (rate, blockLength > 0 ? blockLength : 4096);
                        harness.setParameter ("push", pushDb);

                        const auto d = sornave::LookaheadLimiter::lookaheadSamplesFor (rate);
                        juce::AudioBuffer<float> buffer (channels, 4096);
                        size_t start = 0;

                        for (const auto n : blockPlan (source.size(), blockLength, (unsigned) runs))
                        {
                            // Shrinks or grows within the 4096 samples allocated above, without
                            // reallocating. Old contents may remain, so each channel is
                            // overwritten in full before processing.
                            buffer.setSize (channels, n, false, false, true);
                            for (int ch = 0; ch < channels; ++ch)
                                std::copy_n (input[(size_t) ch].data() + start, n, buffer.getWritePointer (ch));

                            harness.process (buffer);

                            for (int ch = 0; ch < channels; ++ch)
                                for (int k = 0; k < n; ++k)
                                {
                                    const auto y = buffer.getSample (ch, k);
                                    // A NaN fails too, since the comparison is then false. The
                                    // assertion leaves the test at once, so the material's
                                    // remaining runs and the properties recorded at the end are
                                    // skipped.
                                    ASSERT_TRUE (std::abs (y) <= allowedPeak)
                                        << "sample " << start + (size_t) k << " ch " << ch << " = " << y;
                                }

                            start += (size_t) n;
                        }

                        // Asked after the last block rather than after prepare, so a latency that
                        // changed during processing would show.
                        ASSERT_EQ (harness->getLatencySamples(), d);
                        // Added once per run, after its last block, because the harness is new
                        // each time. The total is only reported; nothing here limits how often the
                        // bound may engage.
                        boundSamples += harness->getHardBoundCount();
                        outputSamples += (std::int64_t) (source.size() * (size_t) channels);
                        ++runs;
                    }
    }

    RecordProperty ("runs", runs);
    RecordProperty ("hardBoundSamples", std::to_string (boundSamples));
    RecordProperty ("outputSamples", std::to_string (outputSamples));
}

INSTANTIATE_TEST_SUITE_P (Materials, CeilingHolds, ::testing::ValuesIn (materials),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });
} // namespace
