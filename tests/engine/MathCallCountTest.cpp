// Counts the calls to log10f and powf made inside processBlock, by interposing them in
// this test binary. Quiet, steady material engages no per-sample stage, so it must cost
// only the handful of per-block calls; speech may engage the stages, but never more than
// three logarithms and two powers per sample.

#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <dlfcn.h>

namespace
{
// volatile: the compiler takes the maths functions for pure and would drop a store it
// cannot see them read.
thread_local volatile bool countingHere = false;
long log10Calls = 0, powCalls = 0;

template <typename Fn>
Fn nextDefinition (const char* name)
{
    return reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
}
} // namespace

extern "C" float log10f (float x)
{
    static const auto real = nextDefinition<float (*) (float)> ("log10f");
    if (countingHere)
        ++log10Calls;
    return real (x);
}

extern "C" float powf (float x, float y)
{
    static const auto real = nextDefinition<float (*) (float, float)> ("powf");
    if (countingHere)
        ++powCalls;
    return real (x, y);
}

namespace
{
using sornave::testing::ProcessorHarness;

struct Counts
{
    long log10 = 0, pow = 0;
};

Counts processCounting (ProcessorHarness& harness, juce::AudioBuffer<float>& buffer)
{
    log10Calls = powCalls = 0;
    juce::MidiBuffer midi;
    countingHere = true;
    harness->processBlock (buffer, midi);
    countingHere = false;
    return { log10Calls, powCalls };
}

TEST (MathCalls, InterpositionSeesTheCalls)
{
    countingHere = true;
    log10Calls = powCalls = 0;
    volatile float x = 3.0f;
    const auto a = std::log10 ((float) x);
    const auto b = std::pow ((float) x, 0.5f);
    countingHere = false;
    EXPECT_GT (a + b, 0.0f);
    EXPECT_EQ (log10Calls, 1);
    EXPECT_EQ (powCalls, 1);
}

// A steady sine near the target: no transient above the threshold, peaks below the
// ceiling. Only the per-block readouts and gains may call log10f or powf.
TEST (MathCalls, NoneLeftPerSampleWhenNoStageEngages)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 4096);
    harness.setParameter ("push", 0.0f);

    juce::AudioBuffer<float> buffer (2, 4096);
    double phase = 0.0;
    auto fill = [&] {
        for (int k = 0; k < 4096; ++k, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, k, (float) (0.04 * std::sin (phase)));
    };

    for (int i = 0; i < 20; ++i) // let the envelopes and smoothers settle
    {
        fill();
        harness.process (buffer);
    }

    for (int i = 0; i < 10; ++i)
    {
        fill();
        const auto counts = processCounting (harness, buffer);
        EXPECT_LE (counts.log10, 3) << "block " << i; // at most the three published levels
        EXPECT_LE (counts.pow, 2) << "block " << i;   // at most the Push gain and the zone gain
    }
}

TEST (MathCalls, SpeechStaysWithinThreeLogsAndTwoPowersPerSample)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    const auto speech = sornave::testing::makeSpeechLikeStereo (48000.0, 6.0, 4);
    juce::AudioBuffer<float> buffer (2, 512);
    Counts total;
    long samples = 0;

    for (size_t start = 0; start + 512 <= speech[0].size(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (speech[(size_t) ch].data() + start, 512, buffer.getWritePointer (ch));

        const auto counts = processCounting (harness, buffer);
        ASSERT_LE (counts.log10, 3 * 512 + 3);
        ASSERT_LE (counts.pow, 2 * 512 + 3);
        total.log10 += counts.log10;
        total.pow += counts.pow;
        samples += 512;
    }

    // and far fewer on average: the dB values are computed only while a stage engages
    RecordProperty ("log10PerSample", std::to_string ((double) total.log10 / (double) samples));
    RecordProperty ("powPerSample", std::to_string ((double) total.pow / (double) samples));
    EXPECT_GT (total.log10, 3 * samples / 512);
    EXPECT_LT ((double) total.log10 / (double) samples, 0.5);
    EXPECT_LT ((double) total.pow / (double) samples, 0.25);
}
} // namespace
