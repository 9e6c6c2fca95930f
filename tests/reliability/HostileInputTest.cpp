// Samples a misbehaving plug-in upstream or a broken file can put on a track: NaN,
// infinities, values far beyond full scale, subnormals. None of it may reach the
// mix bus as a bad sample, and none of it may leave the instance broken afterwards.

#include "engine/ParameterLayout.h"
#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

using namespace sornave::reliability;

namespace
{
using SampleMaker = std::function<float (int index, float speechSample)>;

struct HostileCase
{
    const char* name;
    SampleMaker make;
};

void PrintTo (const HostileCase& c, std::ostream* os) { *os << c.name; }

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// clang-format off
const HostileCase hostileCases[] = {
    { "NaNBurstsInSpeech",   [] (int i, float s) { return (i / 64) % 7 == 3 ? nan : s; } },
    { "SingleNaNs",          [] (int i, float s) { return i % 997 == 0 ? nan : s; } },
    { "PlusInfinity",        [] (int i, float s) { return i % 500 == 0 ? inf : s; } },
    { "MinusInfinity",       [] (int i, float s) { return i % 333 == 0 ? -inf : s; } },
    { "AllNaN",              [] (int, float)     { return nan; } },
    { "FarBeyondFullScale",  [] (int, float s)   { return s * 1.0e30f; } },
    { "LargestFloat",        [] (int i, float)   { return i % 2 == 0 ? FLT_MAX : -FLT_MAX; } },
    { "OneHugeSample",       [] (int i, float s) { return i == 1000 ? 3.0e38f : s; } },
    { "FullScaleNyquist",    [] (int i, float)   { return i % 2 == 0 ? 1.0f : -1.0f; } },
    { "FullScaleDC",         [] (int, float)     { return 1.0f; } },
    { "TwentyTimesFullScale",[] (int, float s)   { return s * 20.0f; } },
    { "Subnormals",          [] (int i, float)   { return (i % 2 == 0 ? 1.0f : -1.0f) * 1.0e-40f; } },
    { "SmallestSubnormal",   [] (int, float)     { return std::numeric_limits<float>::denorm_min(); } },
    { "SubnormalsInSpeech",  [] (int i, float s) { return i % 3 == 0 ? 1.0e-42f : s; } },
};
// clang-format on

/** Feeds the hostile signal for a second, then plain speech for a second: the output
    is clean throughout and the instance works normally afterwards. */
void runHostileThenSpeech (const HostileCase& c, double rate, int blockSize, int channels)
{
    SornaveAudioProcessor p;
    ASSERT_TRUE (p.setBusesLayout (layoutWithChannels (channels)));
    prepareLikeAHost (p, rate, blockSize);

    SpeechSource speech (rate, 1.0, 31);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    const auto seconds = (int) rate;

    int index = 0;
    for (int start = 0; start < seconds; start += blockSize)
    {
        speech.fill (buffer, blockSize);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, c.make (index + i, buffer.getSample (ch, i)));
        index += blockSize;

        p.processBlock (buffer, midi);
        const auto bad = findBadSample (buffer);
        ASSERT_FALSE (bad.found()) << c.name << ", during, block at " << start << ": " << bad.describe();
    }

    for (auto* value : { &p.inputLevelDb, &p.inputLevelSlowDb, &p.outputLevelSlowDb, &p.referenceDb })
        EXPECT_FALSE (std::isnan (value->load())) << c.name;

    // Five seconds of ordinary speech: a one-pole level smoother needs a few seconds
    // to come down from readings hundreds of dB above full scale.
    float peak = 0.0f;
    for (int start = 0; start < 5 * seconds; start += blockSize)
    {
        speech.fill (buffer, blockSize);
        p.processBlock (buffer, midi);
        const auto bad = findBadSample (buffer);
        ASSERT_FALSE (bad.found()) << c.name << ", after, block at " << start << ": " << bad.describe();

        if (start >= 4 * seconds)
            peak = std::max (peak, buffer.getMagnitude (0, blockSize));
    }

    // Recovered: speech is audible again and the fast meter reads ordinary levels.
    EXPECT_GT (peak, 0.01f) << c.name << ": the instance stayed silent after the hostile input";
    EXPECT_TRUE (std::isfinite (p.inputLevelDb.load())) << c.name;
    EXPECT_LT (p.inputLevelDb.load(), 20.0f) << c.name << ": the input meter is stuck";
    EXPECT_TRUE (std::isfinite (p.outputLevelSlowDb.load())) << c.name;
}

class HostileInput : public ::testing::TestWithParam<HostileCase>
{};
} // namespace

TEST_P (HostileInput, NeverReachesTheOutputAndLeavesTheInstanceWorkingStereo)
{
    runHostileThenSpeech (GetParam(), 48000.0, 512, 2);
}

TEST_P (HostileInput, NeverReachesTheOutputAndLeavesTheInstanceWorkingMono)
{
    runHostileThenSpeech (GetParam(), 44100.0, 64, 1);
}

INSTANTIATE_TEST_SUITE_P (Samples, HostileInput, ::testing::ValuesIn (hostileCases),
                          [] (const auto& tested) { return std::string (tested.param.name); });

//==============================================================================
namespace
{
/** Seconds of processing a constant signal of the given value, fastest of several tries. */
double fastestRun (SornaveAudioProcessor& p, float value, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    double best = 1.0e9;

    for (int attempt = 0; attempt < 7; ++attempt)
    {
        const auto start = std::chrono::steady_clock::now();

        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                std::fill_n (buffer.getWritePointer (ch), 256, value);
            p.processBlock (buffer, midi);
        }

        best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }

    return best;
}

struct TinyCase
{
    const char* name;
    float value;
};

void PrintTo (const TinyCase& c, std::ostream* os) { *os << c.name; }

class TinyInput : public ::testing::TestWithParam<TinyCase>
{};
} // namespace

TEST_P (TinyInput, CausesNoSubnormalsAndNoSlowdown)
{
    const auto value = GetParam().value;
    SornaveAudioProcessor tiny, zero;

    for (auto* p : { &tiny, &zero })
    {
        p->setStateInformation (nullptr, 0);
        prepareLikeAHost (*p, 48000.0, 256);
        setParameterNotifyingHost (*p, "push", sornave::pushParameter.maximum); // the most gain the chain can give
    }

    // Long enough for every envelope and smoother to have decayed into the range
    // where, unflushed, it would be subnormal.
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;

    for (int b = 0; b < 2000; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            std::fill_n (buffer.getWritePointer (ch), 256, value);
        tiny.processBlock (buffer, midi);

        const auto bad = findBadSample (buffer);
        ASSERT_FALSE (bad.found()) << "block " << b << ": " << bad.describe();
    }

    // Unflushed subnormal arithmetic costs tens of times more per operation; with the
    // chain's denormal guard in place tiny input costs what digital silence costs.
    // Interleaved, fastest-of-seven timings keep machine load out of the comparison.
    double tinySeconds = 1.0e9, zeroSeconds = 1.0e9;
    for (int round = 0; round < 3; ++round)
    {
        tinySeconds = std::min (tinySeconds, fastestRun (tiny, value, 200));
        zeroSeconds = std::min (zeroSeconds, fastestRun (zero, 0.0f, 200));
    }

    EXPECT_LT (tinySeconds, 3.0 * zeroSeconds + 1.0e-4)
        << "tiny input took " << tinySeconds * 1000.0 << " ms, silence " << zeroSeconds * 1000.0 << " ms";
}

INSTANTIATE_TEST_SUITE_P (Values, TinyInput,
                          ::testing::Values (TinyCase { "OneEMinus38", 1.0e-38f }, TinyCase { "FltMin", FLT_MIN },
                                             TinyCase { "MinusFltMin", -FLT_MIN },
                                             TinyCase { "TenFltMin", 10.0f * FLT_MIN }),
                          [] (const auto& tested) { return std::string (tested.param.name); });

TEST (TinyInput, AlternatingTinyAndLoudPassagesNeverLeaveSubnormalsBehind)
{
    SornaveAudioProcessor p;
    prepareLikeAHost (p, 44100.0, 128);
    SpeechSource speech (44100.0, 1.0, 14);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;

    for (int b = 0; b < 3000; ++b)
    {
        if ((b / 150) % 2 == 0)
            speech.fill (buffer, 128);
        else
            for (int ch = 0; ch < 2; ++ch)
                std::fill_n (buffer.getWritePointer (ch), 128, (b % 2 == 0 ? 1.0e-38f : FLT_MIN));

        p.processBlock (buffer, midi);
        const auto bad = findBadSample (buffer);
        ASSERT_FALSE (bad.found()) << "block " << b << ": " << bad.describe();
    }
}
