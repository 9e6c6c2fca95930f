#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace sornave::render::testing;

namespace
{
struct AlignmentCase
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    const char* extension;
    int length;
    int impulseAt;
};

// The lookahead is 5 ms (220 samples at 44.1 kHz, 240 at 48 kHz), so the cases
// put impulses before it, across block edges and in files shorter than it.
// clang-format off
const AlignmentCase alignmentCases[] = {
    { "Mono44kWav",             44100.0, 1,  512, "wav",   30000, 12345 },
    { "Stereo48kAiff",          48000.0, 2,  256, "aiff",  20000,  7777 },
    { "Stereo96kFlacOddBlock",  96000.0, 2, 1000, "flac",  40000, 33333 },
    { "Mono22kImpulseInLookahead", 22050.0, 1, 64, "wav",   5000,    60 },
    { "StereoShorterThanLookahead", 48000.0, 2, 512, "wav",  200,   199 },
    { "Mono8kBlockLongerThanFile", 8000.0, 1, 4096, "wav",  3000,  2999 },
};
// clang-format on

void PrintTo (const AlignmentCase& c, std::ostream* out) { *out << c.name; }

class RenderAlignment : public ::testing::TestWithParam<AlignmentCase>
{};
} // namespace

TEST_P (RenderAlignment, OutputKeepsFormatLengthAndEverySampleInPlace)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    const auto input = scratch / (juce::String ("in.") + c.extension).toRawUTF8();
    const auto output = scratch / (juce::String ("out.") + c.extension).toRawUTF8();

    // Different heights and signs per channel: a swapped or mixed channel shows.
    juce::AudioBuffer<float> impulse (c.channels, c.length);
    impulse.clear();
    impulse.setSample (0, c.impulseAt, 0.3f);
    if (c.channels == 2)
        impulse.setSample (1, c.impulseAt, -0.15f);
    writeAudio (input, impulse, c.sampleRate, 16);

    const auto run = runRenderer (
        { input.getFullPathName(), output.getFullPathName(), "--block", juce::String (c.blockSize), "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto rendered = readAudio (output);
    EXPECT_EQ (rendered.formatName, readAudio (input).formatName);
    EXPECT_EQ (rendered.sampleRate, c.sampleRate);
    EXPECT_EQ (rendered.bitsPerSample, 24);
    ASSERT_EQ (rendered.samples.getNumChannels(), c.channels);
    ASSERT_EQ (rendered.samples.getNumSamples(), c.length);

    const auto peak = rendered.samples.getSample (0, c.impulseAt);
    EXPECT_GT (peak, 0.1f) << "the impulse did not arrive at its index";

    if (c.channels == 2)
    {
        EXPECT_NEAR (rendered.samples.getSample (1, c.impulseAt) / peak, -0.5f, 0.01f)
            << "both channels must get the same gain";
    }

    // Silence stays silence: any energy elsewhere means the output is shifted or smeared.
    for (int ch = 0; ch < c.channels; ++ch)
    {
        for (int i = 0; i < c.length; ++i)
        {
            if (i != c.impulseAt)
            {
                ASSERT_LT (std::abs (rendered.samples.getSample (ch, i)), 1.0e-6f)
                    << "channel " << ch << " sample " << i;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderAlignment, ::testing::ValuesIn (alignmentCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (RenderAlignment, SteadyToneComesOutWithoutDelay)
{
    // A tone is a harder check than an impulse for a lookahead that was dropped
    // by the wrong amount: any lag shows as a phase error all through the file.
    ScratchFolder scratch;
    constexpr double rate = 48000.0;
    const auto length = (int) rate * 2;

    juce::AudioBuffer<float> tone (2, length);
    for (int i = 0; i < length; ++i)
    {
        const auto value = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 101.0 * i / rate);
        tone.setSample (0, i, value);
        tone.setSample (1, i, value);
    }
    writeAudio (scratch / "tone.wav", tone, rate);

    const auto run = runRenderer ({ (scratch / "tone.wav").getFullPathName(), (scratch / "out.wav").getFullPathName(),
                                    "--target", "-26", "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    const auto rendered = readAudio (scratch / "out.wav");

    // Best lag by cross-correlation over the settled second half; with a period
    // of 475 samples, any shift up to 300 samples shows as itself.
    const auto correlationAt = [&] (int lag) {
        double sum = 0.0;
        for (int i = length / 2; i < length - 400; ++i)
            sum += (double) tone.getSample (0, i) * rendered.samples.getSample (0, i + lag);
        return sum;
    };

    int bestLag = 0;
    for (int lag = -300; lag <= 300; ++lag)
        if (correlationAt (lag) > correlationAt (bestLag))
            bestLag = lag;

    EXPECT_EQ (bestLag, 0);
}
