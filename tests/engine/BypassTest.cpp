// The host's bypass through processBlockBypassed: the audio stays in time (the input
// leaves d samples late, the latency the host compensates), switching fades instead of
// clicking, and the processed sound after a bypass is as if there had been none.

#include "support/ProcessorHarness.h"
#include "support/SpeechLikeSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
using sornave::testing::ProcessorHarness;

/** Runs a signal through in blocks, each block bypassed or not as `bypassedAt` says. */
template <typename BypassedAt>
std::vector<std::vector<float>> runSwitching (ProcessorHarness& harness, const std::vector<std::vector<float>>& input,
                                              const std::vector<int>& blockLengths, BypassedAt&& bypassedAt)
{
    const auto channels = (int) input.size();
    const auto total = input[0].size();
    std::vector<std::vector<float>> output ((size_t) channels, std::vector<float> (total));
    juce::AudioBuffer<float> buffer (channels, 1);
    juce::MidiBuffer midi;
    size_t start = 0;

    for (size_t b = 0; start < total; ++b)
    {
        const auto n = (int) std::min (total - start, (size_t) blockLengths[b % blockLengths.size()]);
        buffer.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (input[(size_t) ch].data() + start, n, buffer.getWritePointer (ch));

        if (bypassedAt (b))
            harness->processBlockBypassed (buffer, midi);
        else
            harness->processBlock (buffer, midi);

        for (int ch = 0; ch < channels; ++ch)
            std::copy_n (buffer.getReadPointer (ch), n, output[(size_t) ch].data() + start);
        start += (size_t) n;
    }

    return output;
}

std::vector<int> randomLengths (unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> length (1, 3000);
    std::vector<int> lengths (64);
    for (auto& n : lengths)
        n = length (rng);
    return lengths;
}

struct DelayCase
{
    double rate;
    int channels;
    int declaredMaximum;
    std::vector<int> blockLengths;
};

void PrintTo (const DelayCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.channels << " ch, max " << c.declaredMaximum << ", blocks of " << c.blockLengths[0]
        << (c.blockLengths.size() > 1 ? "..." : "");
}

class Bypassed : public ::testing::TestWithParam<DelayCase>
{};

// Bypassed from the first block: every output sample is the input from exactly d samples
// earlier (silence before), and the latency reported stays d.
TEST_P (Bypassed, OutputIsTheInputDelayedByTheLatency)
{
    const auto& c = GetParam();
    auto input = sornave::testing::makeSpeechLikeStereo (c.rate, 2.0, 13);
    input.resize ((size_t) c.channels);
    for (auto& s : input[0])
        s *= 4.0f; // hot enough that processing would change it

    ProcessorHarness harness (c.channels);
    harness.prepare (c.rate, c.declaredMaximum);
    const auto d = harness->getLatencySamples();
    ASSERT_EQ (d, (int) (c.rate * 0.005));

    const auto output = runSwitching (harness, input, c.blockLengths, [] (size_t) { return true; });

    for (size_t ch = 0; ch < input.size(); ++ch)
        for (size_t k = 0; k < output[ch].size(); ++k)
            ASSERT_EQ (output[ch][k], k >= (size_t) d ? input[ch][k - (size_t) d] : 0.0f)
                << "ch " << ch << " sample " << k;

    EXPECT_EQ (harness->getLatencySamples(), d);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, Bypassed,
    ::testing::Values (DelayCase { 48000.0, 2, 512, { 512 } }, DelayCase { 48000.0, 1, 512, { 512 } },
                       DelayCase { 44100.0, 2, 64, { 1 } }, DelayCase { 96000.0, 2, 4096, { 4096 } },
                       DelayCase { 48000.0, 2, 512, { 4096, 100 } }, // blocks longer than declared
                       DelayCase { 192000.0, 1, 3000, randomLengths (4) },
                       DelayCase { 48000.0, 2, 3000, randomLengths (5) }));

/** A steady tone, the same on both sides. */
std::vector<std::vector<float>> tone (double seconds, double hz, float amplitude)
{
    std::vector<float> samples ((size_t) (48000.0 * seconds));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / 48000.0);
    return { samples, samples };
}

float largestStep (const std::vector<float>& samples, size_t from, size_t to)
{
    float largest = 0.0f;
    for (size_t k = std::max<size_t> (from, 1); k < to; ++k)
        largest = std::max (largest, std::abs (samples[k] - samples[k - 1]));
    return largest;
}

// Switching on and off in the middle of a steady tone: the processed tone is louder (Push
// +4 dB and the ride), so a jump between the two would be a step far larger than the tone's
// own. With the fade, no step is much larger than the tone's steepest one.
TEST (Bypass, SwitchingFadesInsteadOfClicking)
{
    const auto input = tone (3.0, 100.0, 0.05f);

    for (const auto blockLength : { 64, 512, 2048 })
    {
        SCOPED_TRACE (blockLength);
        ProcessorHarness harness;
        harness.skipAutomaticLearning();
        harness.prepare (48000.0, blockLength);

        const auto switchOn = (size_t) (48000 / blockLength), switchOff = 2 * switchOn;
        const auto output =
            runSwitching (harness, input, { blockLength }, [&] (size_t b) { return b >= switchOn && b < switchOff; });

        // the tone's own steepest step, once the rider has settled, before the first switch
        const auto settledFrom = (size_t) 24000;
        const auto ownStep = largestStep (output[0], settledFrom, switchOn * (size_t) blockLength);

        EXPECT_LT (largestStep (output[0], settledFrom, output[0].size()), 1.25f * ownStep);
        EXPECT_LT (largestStep (output[1], settledFrom, output[1].size()), 1.25f * ownStep);
    }
}

// After a switch the fade lasts 5 ms; from then on a bypassed instance gives exactly the
// delayed input, and an instance switched back gives exactly what an instance never
// bypassed gives: the chain ran on underneath.
TEST (Bypass, AfterTheFadeEachSideIsExact)
{
    const auto input = sornave::testing::makeSpeechLikeStereo (48000.0, 4.0, 71);
    const std::vector<int> lengths { 480, 100, 1024, 7, 333 };
    const auto switchOnBlock = 40, switchOffBlock = 200;

    ProcessorHarness switching, never;
    switching.prepare (48000.0, 1024);
    never.prepare (48000.0, 1024);

    size_t switchOnSample = 0, switchOffSample = 0;
    for (size_t b = 0, start = 0; b < (size_t) switchOffBlock; start += (size_t) lengths[b % lengths.size()], ++b)
    {
        if (b == (size_t) switchOnBlock)
            switchOnSample = start;
        switchOffSample = start + (size_t) lengths[b % lengths.size()];
    }

    const auto output = runSwitching (switching, input, lengths, [&] (size_t b) {
        return b >= (size_t) switchOnBlock && b < (size_t) switchOffBlock;
    });
    const auto unbypassed = runSwitching (never, input, lengths, [] (size_t) { return false; });

    const auto fade = (size_t) 240, d = (size_t) 240;

    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (size_t k = 0; k < switchOnSample; ++k)
            ASSERT_EQ (output[ch][k], unbypassed[ch][k]) << k;
        for (size_t k = switchOnSample + fade; k < switchOffSample; ++k)
            ASSERT_EQ (output[ch][k], input[ch][k - d]) << k;
        for (size_t k = switchOffSample + fade; k < output[ch].size(); ++k)
            ASSERT_EQ (output[ch][k], unbypassed[ch][k]) << k;

        // inside the fades, between the two sides
        for (const auto from : { switchOnSample, switchOffSample })
            for (size_t k = from; k < from + fade; ++k)
            {
                const auto a = unbypassed[ch][k], b = input[ch][k - d];
                ASSERT_GE (output[ch][k], std::min (a, b) - 1e-6f) << k;
                ASSERT_LE (output[ch][k], std::max (a, b) + 1e-6f) << k;
            }
    }

    // the meters went on while bypassed
    EXPECT_EQ (switching->inputLevelSlowDb.load(), never->inputLevelSlowDb.load());
    EXPECT_EQ (switching->referenceDb.load(), never->referenceDb.load());
}

TEST (Bypass, MonoInstanceNeverTouchesChannelOne)
{
    ProcessorHarness harness (1);
    harness.prepare (48000.0, 512);
    const auto speech = sornave::testing::SpeechLikeSignal (48000.0, 3).generate (1.0);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;

    for (size_t start = 0, b = 0; start + 512 <= speech.size(); start += 512, ++b)
    {
        std::copy_n (speech.data() + start, 512, buffer.getWritePointer (0));
        juce::FloatVectorOperations::fill (buffer.getWritePointer (1), std::numeric_limits<float>::quiet_NaN(), 512);

        if ((b / 10) % 2 == 0)
            harness->processBlockBypassed (buffer, midi);
        else
            harness->processBlock (buffer, midi);

        for (int k = 0; k < 512; ++k)
        {
            ASSERT_TRUE (std::isfinite (buffer.getSample (0, k)));
            ASSERT_TRUE (std::isnan (buffer.getSample (1, k)));
        }
    }
}

// Bad samples from the host are silence on the bypassed path too, and an empty block
// changes nothing.
TEST (Bypass, NonFiniteInputLeavesAsSilenceAndEmptyBlocksChangeNothing)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512), empty (2, 0);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
                buffer.setSample (ch, k, k % 3 == 0 ? std::numeric_limits<float>::infinity() : 0.25f);

        harness->processBlockBypassed (empty, midi);
        harness->processBlockBypassed (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 512; ++k)
            {
                const auto source = block * 512 + k - 240;
                const auto expected = source < 0 || source % 512 % 3 == 0 ? 0.0f : 0.25f;
                ASSERT_EQ (buffer.getSample (ch, k), expected) << block << " " << k;
            }
    }
}

// A prepare starts afresh: the next block is heard as it comes, bypassed or not, with no
// fade from whatever played before.
TEST (Bypass, PrepareStartsWithoutAFade)
{
    ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    auto input = sornave::testing::constantSignal (2, 4800, 0.3f);
    runSwitching (harness, input, { 512 }, [] (size_t) { return false; });

    harness.prepare (48000.0, 512);
    const auto output = runSwitching (harness, input, { 512 }, [] (size_t) { return true; });
    for (size_t k = 0; k < output[0].size(); ++k)
        ASSERT_EQ (output[0][k], k < 240 ? 0.0f : 0.3f) << k;
}
} // namespace
