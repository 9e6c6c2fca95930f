/*
 * Runs whole signals through the processor at the edges of its life: before prepare, with empty or
 * unannounced block sizes, on a mono instance, and with parameter values that are not finite. The
 * harness owns the processor and cuts the input into blocks; most tests compare the output
 * samples, and some also read the published level, the zone state or the ride gain. Where two
 * instances are compared they get the same input, and the match must be exact to the bit.
 */
#include "engine/ZoneComputer.h"
#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
using sornave::testing::ProcessorHarness;

// One sample rate and channel count, with the expected delay in samples.
struct LatencyCase
{
    double rate;
    int channels;
    int latency;
};

class Latency : public ::testing::TestWithParam<LatencyCase>
{};

TEST_P (Latency, ReportedAndAnImpulseLeavesAtSampleD)
{
    const auto [rate, channels, d] = GetParam();
    ProcessorHarness harness (channels);
    harness.prepare (rate, 512);

    EXPECT_EQ (harness->getLatencySamples(), d);
    EXPECT_EQ (harness->getLookaheadSamples(), d);

    // The impulse is the first sample and the signal lasts three delays, so there is room to catch
    // output that comes early as well as any that trails behind.
    std::vector<std::vector<float>> input ((size_t) channels, std::vector<float> ((size_t) (3 * d), 0.0f));
    for (auto& ch : input)
        ch[0] = 0.01f;

    const auto output = harness.run (input, 512);

    for (const auto& ch : output)
        for (size_t k = 0; k < ch.size(); ++k)
        {
            // The test for exact zero elsewhere means the chain may delay and scale the impulse
            // but not smear it over neighbouring samples.
            if (k == (size_t) d)
                ASSERT_NEAR (ch[k], 0.01f, 0.0001f); // only the chain's gains, all near unity here
            else
                ASSERT_EQ (ch[k], 0.0f) << k;
        }
}

// The expected delay is 5 ms rounded down to whole samples: 44100 * 0.005 = 220.5 gives 220, and
// 96000 * 0.005 gives 480. It is the same for mono and stereo.
INSTANTIATE_TEST_SUITE_P (Rates, Latency,
                          ::testing::Values (LatencyCase { 44100.0, 2, 220 }, LatencyCase { 48000.0, 2, 240 },
                                             LatencyCase { 44100.0, 1, 220 }, LatencyCase { 96000.0, 2, 480 }));

TEST (Processor, TailLengthIs13Milliseconds)
{
    ProcessorHarness harness;
    EXPECT_DOUBLE_EQ (harness->getTailLengthSeconds(), 0.013);
}

TEST (Processor, ZeroLengthBlocksChangeNothing)
{
    const auto input = sornave::testing::makeSpeechLikeStereo (48000.0, 2.0, 5);

    ProcessorHarness plain, interrupted;
    plain.prepare (48000.0, 512);
    interrupted.prepare (48000.0, 512);

    const auto expected = plain.run (input, 512);

    juce::AudioBuffer<float> empty (2, 0);
    std::vector<std::vector<float>> actual (2, std::vector<float> (input[0].size()));
    juce::AudioBuffer<float> buffer (2, 512);

    for (size_t start = 0; start + 512 <= input[0].size(); start += 512)
    {
        // One empty block goes in before the level is read and another after, so the meter must
        // hold still while the audio state is also interrupted between real blocks.
        interrupted.process (empty);
        const auto before = interrupted->inputLevelDb.load();
        interrupted.process (empty);
        ASSERT_EQ (interrupted->inputLevelDb.load(), before);

        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (input[(size_t) ch].data() + start, 512, buffer.getWritePointer (ch));
        interrupted.process (buffer);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n (buffer.getReadPointer (ch), 512, actual[(size_t) ch].data() + start);
    }

    // The loop above feeds full blocks only, so the comparison stops short of the end. With 96000
    // samples, 187 blocks fill the first 95744 and the last sample compared is 95488.
    for (int ch = 0; ch < 2; ++ch)
        for (size_t k = 0; k + 512 <= input[0].size(); ++k)
            ASSERT_EQ (actual[(size_t) ch][k], expected[(size_t) ch][k]) << ch << " " << k;
}

TEST (Processor, MonoInstanceNeverReadsOrWritesChannelOne)
{
    ProcessorHarness harness (1);
    harness.prepare (48000.0, 512);

    const auto speech = sornave::testing::SpeechLikeSignal (48000.0, 3).generate (2.0);
    juce::AudioBuffer<float> buffer (2, 512);
    const auto sentinel = std::numeric_limits<float>::quiet_NaN();

    for (size_t start = 0; start + 512 <= speech.size(); start += 512)
    {
        std::copy_n (speech.data() + start, 512, buffer.getWritePointer (0));
        // The sentinel is written again for each block, so a write to channel 1 in any block would
        // show up.
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), sentinel, 512);
        harness.process (buffer);

        for (int k = 0; k < 512; ++k)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, k))); // a read of channel 1 would spread NaN
            ASSERT_TRUE (std::isnan (buffer.getSample (1, k)));    // and it was never written
        }
    }
}

// Before the first prepareToPlay the parameters are unbound: Push reads 0 dB and the zone
// width 4 dB. A signal sitting on the target then leaves at its own level, not +4 dB.
TEST (Processor, BlocksBeforePrepareUseTheUnboundFallbacks)
{
    ProcessorHarness harness;
    const auto rms = std::pow (10.0f, -31.0f / 20.0f);
    juce::AudioBuffer<float> buffer (2, 441);
    double phase = 0.0;
    double outSum = 0.0;
    int outCount = 0;

    // 441 samples at 44100 Hz are 10 ms, exactly ten cycles of 1 kHz, so the blocks all have the
    // same RMS and the measured level does not ripple. The factor sqrt (2) turns the RMS into the
    // peak of the sine.
    for (int block = 0; block < 200; ++block)
    {
        for (int k = 0; k < 441; ++k, phase += 2.0 * juce::MathConstants<double>::pi * 1000.0 / 44100.0)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, k, (float) (rms * std::sqrt (2.0) * std::sin (phase)));

        harness.process (buffer);

        // The first second is left out so that smoothers can settle; the second one is averaged.
        if (block >= 100)
            for (int k = 0; k < 441; ++k, ++outCount)
                outSum += (double) buffer.getSample (0, k) * buffer.getSample (0, k);
    }

    const auto outDb = 10.0 * std::log10 (outSum / outCount);
    EXPECT_NEAR (outDb, -31.0, 0.1);
    EXPECT_EQ (harness->zoneState.load(), inZone);
    EXPECT_EQ (harness->getRideGain(), 1.0f);
}

TEST (Processor, NonFiniteParameterValuesReadAsTheirFallbacks)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);

    // a host that writes NaN into the raw values
    harness->parameters.getRawParameterValue ("push")->store (std::numeric_limits<float>::quiet_NaN());
    // The raw value is a plain atomic, so storing to it skips the range and snapping that a normal
    // parameter change goes through.
    harness->parameters.getRawParameterValue ("bigBracketWidth")->store (std::numeric_limits<float>::infinity());

    auto input = sornave::testing::makeSpeechLikeStereo (48000.0, 1.0, 8);
    const auto output = harness.run (input, 512);

    for (const auto& ch : output)
        for (const auto s : ch)
            ASSERT_TRUE (std::isfinite (s));
    // The ride gain carries over from block to block, so one NaN target would stay in it for good.
    EXPECT_TRUE (std::isfinite (harness->getRideGain()));
}

TEST (Processor, RideGainAccessorFollowsTheRider)
{
    ProcessorHarness harness;
    harness.skipAutomaticLearning();
    harness.prepare (48000.0, 512);
    harness->setReferenceDb (-20.0f);

    // a steady -40 dB RMS input: the rider lifts it towards the zone
    const auto input = sornave::testing::constantSignal (2, 48000, 0.01f);
    harness.run (input, 512);

    // The target is worked out from the level the processor itself measured, with the default
    // width of 4 dB, so this checks that the accessor reports where the rider is heading and not a
    // fixed number. One second is long beside the rider's time constant of about 11 ms, hence the
    // tight tolerance.
    const auto expected = sornave::computeZone (harness->inputLevelDb.load(), -20.0f, 4.0f).targetGain;
    EXPECT_GT (harness->getRideGain(), 2.0f);
    EXPECT_NEAR (harness->getRideGain(), expected, expected * 1e-3f);
}
} // namespace

namespace
{
// A host that announces a maximum block size of 0 would otherwise leave the level
// smoothers frozen at 0 (a coefficient of exactly 1): meters at -70 dB, rider gated. The
// smoothers are then set up as for 512-sample blocks.
TEST (Processor, ZeroMaximumBlockSizeMetersAsForTypicalBlocks)
{
    ProcessorHarness unannounced, typical;
    unannounced.skipAutomaticLearning();
    typical.skipAutomaticLearning();
    unannounced.prepare (48000.0, 0);
    typical.prepare (48000.0, 512);

    const auto input = sornave::testing::constantSignal (2, 48000, 0.1f);
    // Both instances get 512-sample blocks, although one was told to expect none, and must agree
    // on each sample.
    EXPECT_EQ (unannounced.run (input, 512), typical.run (input, 512));
    EXPECT_EQ (unannounced->inputLevelSlowDb.load(), typical->inputLevelSlowDb.load());
    EXPECT_NEAR (unannounced->inputLevelDb.load(), -20.0f, 0.1f);
    EXPECT_NE (unannounced->zoneState.load(), gated);
}
} // namespace
