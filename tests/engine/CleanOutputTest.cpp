/*
 * Runs the processor through ProcessorHarness with signals from silence to FLT_MAX and checks that
 * the output is finite and not subnormal, then checks that NaN and infinite input samples act as
 * zeros. The first suite cuts each signal into random block lengths while two parameters jump
 * about; the signals depend only on channel, running index and rate, so the cuts do not alter
 * them. The second feeds two harnesses in lockstep, one with poisoned samples and one with zeros
 * in their place, and asks for identical output, levels, target and gain.
 */
#include "engine/ParameterLayout.h"
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <random>

namespace
{
using sornave::testing::ProcessorHarness;

// Zero passes, as does FLT_MIN, the smallest normal float (about 1.18e-38). The value 1e-38 lies
// just below that and is subnormal, so the tiny1e-38 input would fail here if it came out
// unchanged.
bool isClean (float x) { return std::isfinite (x) && std::fpclassify (x) != FP_SUBNORMAL; }

struct InputKind
{
    const char* name;
    // The index counts from the start of the run, not of the block, so a waveform goes on unbroken
    // across block edges.
    std::function<float (int channel, long index, double rate)> sample;
};

const std::vector<float>& speechAt (double rate)
{
    // Kept for the life of the process, so the 8 s signal is generated once per rate and not for
    // each sample asked for. A std::map leaves references to its elements valid when further rates
    // are added, so the returned reference stays usable.
    static std::map<double, std::vector<float>> cache;
    auto& v = cache[rate];
    if (v.empty())
        v = sornave::testing::SpeechLikeSignal (rate, 77).generate (8.0);
    return v;
}

// clang-format off
const InputKind inputKinds[] = {
    { "silence",     [] (int, long, double) { return 0.0f; } },
    { "speech",      [] (int ch, long i, double rate) { const auto& s = speechAt (rate); return s[(size_t) (i % (long) s.size())] * (ch == 0 ? 1.0f : 0.7f); } },
    { "tiny1e-38",   [] (int ch, long, double) { return ch == 0 ? 1e-38f : -1e-38f; } },
    { "fltMin",      [] (int, long i, double) { return i % 2 == 0 ? FLT_MIN : -FLT_MIN; } },
    { "squareFull",  [] (int ch, long i, double rate) { return ((long) (i * 220.0 / rate) + ch) % 2 == 0 ? 1.0f : -1.0f; } },
    { "huge1e30",    [] (int ch, long i, double) { return (i / 64 + ch) % 2 == 0 ? 1.0e30f : -1.0e30f; } },
    { "fltMax",      [] (int, long i, double) { return i % 3 == 0 ? FLT_MAX : -FLT_MAX; } },
};
// clang-format on

struct CleanCase
{
    double rate;
    int channels;
};

class CleanOutput : public ::testing::TestWithParam<CleanCase>
{};

TEST_P (CleanOutput, NoNanInfOrSubnormalAtAnyBlockSize)
{
    const auto [rate, channels] = GetParam();

    for (const auto& kind : inputKinds)
    {
        SCOPED_TRACE (kind.name);
        ProcessorHarness harness (channels);
        harness.prepare (rate, 4096);

        // Created afresh for each kind with the same seed, so the kinds all see the same block
        // lengths and parameter values, and a failure can be repeated.
        std::mt19937 rng (1234);
        std::uniform_int_distribution<int> blockLength (1, 4096);
        using sornave::pushParameter, sornave::zoneWidthParameter;
        std::uniform_real_distribution<float> push (pushParameter.minimum, pushParameter.maximum),
            width (zoneWidthParameter.minimum, zoneWidthParameter.maximum);
        juce::AudioBuffer<float> buffer (channels, 4096);
        long position = 0;

        // Blocks average about 2048 samples, so 250 of them come to some 512000 samples: about
        // 11.6 s at 44.1 kHz but only 2.7 s at 192 kHz.
        for (int block = 0; block < 250; ++block)
        {
            if (block % 7 == 0)
            {
                harness.setParameter ("push", push (rng));
                harness.setParameter ("bigBracketWidth", width (rng));
            }

            const auto n = blockLength (rng);
            // The old contents may be dropped because the loop below writes all n samples of each
            // channel; the last argument avoids reallocating, as n never exceeds the 4096
            // allocated above.
            buffer.setSize (channels, n, false, false, true);
            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                    buffer.setSample (ch, k, kind.sample (ch, position + k, rate));
            position += n;

            harness.process (buffer);

            for (int ch = 0; ch < channels; ++ch)
                for (int k = 0; k < n; ++k)
                    ASSERT_TRUE (isClean (buffer.getSample (ch, k)))
                        << "block " << block << " ch " << ch << " k " << k << " = " << buffer.getSample (ch, k);

            // A NaN held inside the processor need not show in this block's samples, so the gain
            // and the slow output level are checked on their own.
            ASSERT_TRUE (std::isfinite (harness->getRideGain()));
            ASSERT_TRUE (std::isfinite (harness->outputLevelSlowDb.load()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndLayouts, CleanOutput,
                          ::testing::Values (CleanCase { 44100.0, 1 }, CleanCase { 44100.0, 2 },
                                             CleanCase { 48000.0, 1 }, CleanCase { 48000.0, 2 },
                                             CleanCase { 96000.0, 1 }, CleanCase { 96000.0, 2 },
                                             CleanCase { 192000.0, 1 }, CleanCase { 192000.0, 2 }),
                          [] (const auto& caseInfo) {
                              return std::to_string ((int) caseInfo.param.rate)
                                  + (caseInfo.param.channels == 1 ? "mono" : "stereo");
                          });

//==============================================================================
// A non-finite input sample is treated exactly as a zero at the chain's input: the rider,
// the meters and learning carry on as if the host had sent silence there.

struct PoisonCase
{
    const char* name;
    float value;
};

class NonFiniteInput : public ::testing::TestWithParam<PoisonCase>
{};

TEST_P (NonFiniteInput, BehavesExactlyLikeZeroAtThoseSamples)
{
    const auto poison = GetParam().value;
    auto clean = sornave::testing::makeSpeechLikeStereo (48000.0, 4.0, 31);
    auto poisoned = clean;

    std::mt19937 rng (5);
    std::uniform_int_distribution<size_t> where (0, clean[0].size() - 1);
    // Even passes hit channel 0 and odd ones channel 1, 20 each. Drawing the same position twice
    // does no harm, since both copies are just written again with the same values.
    for (int i = 0; i < 40; ++i)
    {
        const auto ch = (size_t) (i % 2);
        const auto k = where (rng);
        poisoned[ch][k] = poison;
        clean[ch][k] = 0.0f;
    }

    ProcessorHarness a, b;
    a.prepare (48000.0, 512);
    b.prepare (48000.0, 512);

    juce::AudioBuffer<float> bufferA (2, 512), bufferB (2, 512);
    for (size_t start = 0; start + 512 <= clean[0].size(); start += 512)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            std::copy_n (poisoned[(size_t) ch].data() + start, 512, bufferA.getWritePointer (ch));
            std::copy_n (clean[(size_t) ch].data() + start, 512, bufferB.getWritePointer (ch));
        }

        a.process (bufferA);
        b.process (bufferB);

        // The comparison has no tolerance. It also rules out NaN in the output, because NaN
        // compares unequal even to itself.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                ASSERT_EQ (bufferA.getSample (ch, k), bufferB.getSample (ch, k)) << start + (size_t) k;

        ASSERT_EQ (a->inputLevelDb.load(), b->inputLevelDb.load());
        ASSERT_EQ (a->outputLevelSlowDb.load(), b->outputLevelSlowDb.load());
        ASSERT_EQ (a->referenceDb.load(), b->referenceDb.load());
        ASSERT_EQ (a->getRideGain(), b->getRideGain());
    }

    // and the chain is still riding and learning
    EXPECT_GT (a->inputLevelDb.load(), -58.0f);
    EXPECT_TRUE (a->isLearning.load());
    EXPECT_NE (a->referenceDb.load(), -31.0f);
}

INSTANTIATE_TEST_SUITE_P (Values, NonFiniteInput,
                          ::testing::Values (PoisonCase { "nan", std::numeric_limits<float>::quiet_NaN() },
                                             PoisonCase { "plusInf", std::numeric_limits<float>::infinity() },
                                             PoisonCase { "minusInf", -std::numeric_limits<float>::infinity() }),
                          [] (const auto& caseInfo) { return std::string (caseInfo.param.name); });

TEST (NonFiniteInput, AWholeBlockOfNanIsSilence)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);

    for (int i = 0; i < 10; ++i)
    {
        // Refilled on each pass because process works in place: without this the second pass would
        // be fed the output of the first.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), std::numeric_limits<float>::quiet_NaN(),
                                               512);
        harness.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                ASSERT_EQ (buffer.getSample (ch, k), 0.0f);
    }

    EXPECT_EQ (harness->zoneState.load(), gated);
}
} // namespace
