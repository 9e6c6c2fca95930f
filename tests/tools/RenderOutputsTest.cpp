/*
 * Checks the plot, report and audio of an ordinary render against the signal that went in. The
 * fixture renders one take when the suite starts, and most tests then read the files it left, so
 * they must not change them. Plots are judged by counting pixels of each trace's colour inside
 * panels whose place comes from the same geometry code that draws them. One test leaves the shared
 * files alone and draws plots in memory on several threads.
 */
#include "support/RenderTestSupport.h"

#include "RidePlot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace sornave::render;
using namespace sornave::render::testing;

namespace
{
constexpr double rate = 48000.0;

/** A stereo take of loud, quiet and middling phrases, rendered with plot and
    report once for all tests of this file. */
class RenderOutputs : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<ScratchFolder>();
        // Learning takes the first half; the second shows the settled rider.
        std::vector<Phrase> phrases;
        // Two rounds of six levels give twelve phrases of 2 s, the 24 s of voiced audio that the
        // report test counts on.
        for (int round = 0; round < 2; ++round)
            for (auto level : { -22.0f, -40.0f, -14.0f, -30.0f, -24.0f, -36.0f })
                phrases.push_back ({ level, 2.0, 0.6 });
        signal = std::make_unique<PhraseSignal> (makePhrases (rate, 2, phrases));
        writeAudio (*scratch / "take.wav", signal->samples, rate);

        // Passes no target, zone, push or block size, so the report must show a learned target and
        // the default settings. The exit code is checked in SetUp.
        run = runRenderer ({ (*scratch / "take.wav").getFullPathName(), (*scratch / "out.wav").getFullPathName(),
                             "--plot", (*scratch / "plot.png").getFullPathName(), "--report",
                             (*scratch / "report.json").getFullPathName(), "--quiet" });
    }

    static void TearDownTestSuite()
    {
        signal.reset();
        scratch.reset();
    }

    // Runs before each test, so a failed shared render is reported with its output instead of as a
    // series of missing files.
    void SetUp() override { ASSERT_EQ (run.exitCode, 0) << run.output; }

    // Dividing by the double rate keeps the fraction of a second; the sample count alone is an
    // integer.
    static double durationSeconds() { return signal->samples.getNumSamples() / rate; }

    // Static because the suite's set-up fills these once, while GoogleTest creates a new fixture
    // object for each test.
    static inline std::unique_ptr<ScratchFolder> scratch;
    static inline std::unique_ptr<PhraseSignal> signal;
    static inline RunResult run;
};

int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    int count = 0;
    // Needs an exact colour match, so pixels blended at the edge of a line are not counted. The
    // thresholds in the tests are therefore lower bounds on what is drawn. The right and bottom
    // edges are outside the area.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).withAlpha (1.0f) == colour)
                ++count;
    return count;
}
} // namespace

TEST_F (RenderOutputs, PlotHasItsSizeAndDrawsEveryTraceInItsPanel)
{
    const auto image = juce::ImageFileFormat::loadFrom (*scratch / "plot.png");
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 1200);
    EXPECT_EQ (image.getHeight(), 500);

    // The level panel does not depend on the trace, so its place is known here.
    const auto geometry = RidePlotGeometry::forSize (1200, 500, durationSeconds(), 6.0f);
    const auto levels = geometry.levelPanel.toNearestInt();
    const auto gains = geometry.gainPanel.toNearestInt();

    // Every trace leaves a line of its own colour across much of the panel.
    EXPECT_GT (countPixels (image, ridePlotColours::input, levels), 1000);
    // Far below a full panel but well above stray pixels: enough to show that the line runs along
    // the panel without fixing its exact shape.
    EXPECT_GT (countPixels (image, ridePlotColours::output, levels), 2000);
    EXPECT_GT (countPixels (image, ridePlotColours::target, levels), 400);
    EXPECT_GT (countPixels (image, ridePlotColours::rideGain, gains), 500);
    // The zero counts show that each trace stays in its own panel; they work because the match is
    // exact.
    EXPECT_EQ (countPixels (image, ridePlotColours::output, gains), 0);
    EXPECT_EQ (countPixels (image, ridePlotColours::rideGain, levels), 0);
}

TEST_F (RenderOutputs, PlotsDrawnOnSeveralThreadsAtOnceComeOutAsDrawnAlone)
{
    // The jobs of a batch draw their plots at the same time.
    RideTrace trace;
    trace.durationSeconds = 10.0;
    // 900 points at 90 per second run from 0 to 9.99 s, just inside the 10 s duration. The three
    // sines differ in speed, so the traces do not coincide.
    for (int i = 0; i < 900; ++i)
    {
        BlockReading r;
        r.inputLevelSlowDb = -30.0f + 10.0f * std::sin ((float) i * 0.05f);
        r.outputLevelSlowDb = -24.0f + 2.0f * std::sin ((float) i * 0.03f);
        r.referenceDb = -24.0f;
        r.rideGainDb = 6.0f * std::sin ((float) i * 0.02f);
        // The first 100 points, about 1.1 s, are marked as learning, so the plot includes that
        // state as well.
        r.isLearning = i < 100;
        trace.points.push_back ({ i / 90.0, r });
    }
    const RidePlotLabels labels { "SORNAVE ride: take.wav", "target -24.0 dBFS", "loudness -23.1 LUFS" };
    // Drawn before any thread starts, as the reference for the others.
    const auto alone = drawRidePlot (trace, labels);

    // Sized up front: each thread writes to its own element, and growing the vector later would
    // move the images under them.
    std::vector<juce::Image> drawn (8);
    std::vector<std::thread> threads;
    // The lambda's reference is to the element itself, not to the loop variable, so it stays good
    // after the iteration ends.
    for (auto& image : drawn)
        threads.emplace_back ([&] { image = drawRidePlot (trace, labels); });
    // Joining comes before any comparison, so the images are finished and no longer written to.
    for (auto& thread : threads)
        thread.join();

    const juce::Image::BitmapData expected (alone, juce::Image::BitmapData::readOnly);
    for (const auto& image : drawn)
    {
        const juce::Image::BitmapData actual (image, juce::Image::BitmapData::readOnly);
        // Rows are compared only if the sizes agree, as otherwise a row could be read past its
        // end; the loop stops at the first difference.
        bool same = actual.width == expected.width && actual.height == expected.height;
        for (int y = 0; same && y < expected.height; ++y)
            same =
                std::memcmp (actual.getLinePointer (y), expected.getLinePointer (y), (size_t) expected.lineStride) == 0;
        EXPECT_TRUE (same);
    }
}

TEST_F (RenderOutputs, PlotPutsTheTargetLineAtTheFinalTarget)
{
    const auto image = juce::ImageFileFormat::loadFrom (*scratch / "plot.png");
    const auto report = readJson (*scratch / "report.json");
    const auto geometry = RidePlotGeometry::forSize (1200, 500, durationSeconds(), 6.0f);

    // After learning the target holds still: over the last quarter, its dashes
    // sit on the row of the reported target and nowhere else.
    const auto expectedY = juce::roundToInt (geometry.yForLevel ((float) report["target"]["finalDb"]));
    // The first three quarters are cut off because the target may still move there while it is
    // being learned.
    const auto lastQuarter =
        geometry.levelPanel.toNearestInt().withTrimmedLeft ((int) (geometry.levelPanel.getWidth() * 0.75f));

    // Five rows centred on the expected one allow for rounding and line thickness.
    EXPECT_GT (countPixels (image, ridePlotColours::target, lastQuarter.withY (expectedY - 2).withHeight (5)), 100);
    // With the target on row 200, the band above covers 198 to 202, this area starts at 204 and
    // the next one ends at 195. The few rows between are not checked.
    EXPECT_EQ (
        countPixels (image, ridePlotColours::target, lastQuarter.withTrimmedTop (expectedY + 4 - lastQuarter.getY())),
        0);
    EXPECT_EQ (
        countPixels (image, ridePlotColours::target, lastQuarter.withHeight (expectedY - 4 - lastQuarter.getY())), 0);
}

TEST_F (RenderOutputs, ReportHoldsEveryFieldWithPlausibleValues)
{
    const auto report = readJson (*scratch / "report.json");

    const auto& input = report["input"];
    EXPECT_EQ (input["file"].toString(), (*scratch / "take.wav").getFullPathName());
    EXPECT_EQ (input["format"].toString(), "WAV");
    EXPECT_NEAR ((double) input["durationSeconds"], durationSeconds(), 1.0e-3);
    EXPECT_EQ ((int) input["sampleRate"], 48000);
    EXPECT_EQ ((int) input["channels"], 2);

    const auto& target = report["target"];
    EXPECT_TRUE ((bool) target["learned"]);
    EXPECT_TRUE ((bool) target["learningComplete"]) << "the take has more than ten seconds above -40 dBFS";
    // The learned target has to lie between the quietest and the loudest phrase of the take, -40
    // and -14 dB.
    EXPECT_GT ((double) target["finalDb"], -40.0);
    EXPECT_LT ((double) target["finalDb"], -14.0);

    // Voiced time is the phrases' 24 s, plus the 30 ms level detector's decay
    // below -50 dBFS after each of the twelve (at most about 0.15 s).
    const auto& voiced = report["voicedAudio"];
    EXPECT_EQ ((double) voiced["thresholdDbfs"], -50.0);
    EXPECT_GE ((double) voiced["seconds"], 23.9);
    // Twelve decays of at most 0.15 s add 1.8 s, so the upper limit is 25.8 s.
    EXPECT_LE ((double) voiced["seconds"], 24.0 + 12 * 0.15);
    const auto inputShare = (double) voiced["inputInZoneShare"];
    const auto outputShare = (double) voiced["outputInZoneShare"];
    // Together with the 0.2 margin below, these two bounds place both shares between 0 and 1.
    EXPECT_GE (inputShare, 0.0);
    EXPECT_LE (outputShare, 1.0);
    EXPECT_GT (outputShare, inputShare + 0.2) << "riding brings more of the take into the zone";

    // Loud phrases were turned down, quiet ones up, within the rider's ±24 dB.
    const auto& ride = report["rideGainDb"];
    // Proves that the rider worked in both directions; the next pair of checks limits how far.
    EXPECT_LT ((double) ride["min"], -6.0);
    EXPECT_GT ((double) ride["max"], 6.0);
    EXPECT_GE ((double) ride["min"], -24.0);
    EXPECT_LE ((double) ride["max"], 24.0);

    // The peak is what the file holds, under the limiter's -1 dBFS ceiling;
    // the voiced RMS is the level of the phrases in the written file.
    const auto& output = report["output"];
    const auto written = readAudio (*scratch / "out.wav");
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        peak = std::max (peak, written.samples.getMagnitude (ch, 0, written.samples.getNumSamples()));
    EXPECT_NEAR ((double) output["peakDbfs"], juce::Decibels::gainToDecibels (peak), 0.02);
    // The 0.1 dB above the ceiling leaves room for rounding and small overshoots.
    EXPECT_LE ((double) output["peakDbfs"], -0.9);
    EXPECT_EQ ((int) output["bitDepth"], 24);
    EXPECT_EQ (output["file"].toString(), (*scratch / "out.wav").getFullPathName());

    float phrasesRms = 0.0f;
    {
        double sum = 0.0;
        int count = 0;
        // Uses the ranges recorded when the signal was made, so the silence between phrases does
        // not lower the mean; count rises once per sample and channel.
        for (const auto& range : signal->phraseRanges)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = range.getStart(); i < range.getEnd(); ++i, ++count)
                    sum += (double) written.samples.getSample (ch, i) * written.samples.getSample (ch, i);
        // Ten times the logarithm, not twenty, because the mean is of squares and no root was
        // taken.
        phrasesRms = (float) (10.0 * std::log10 (sum / count));
    }
    // A whole decibel of tolerance, because the report picks voiced audio by detector, which
    // includes the short decays after the phrases, while this sum uses exact ranges.
    EXPECT_NEAR ((double) output["voicedRmsDbfs"], phrasesRms, 1.0);
    EXPECT_LT ((double) output["voicedRmsDbfs"], (double) output["peakDbfs"]);

    const auto& settings = report["settings"];
    // These are defaults, since the run sets none of them. Changing a default means changing it
    // here and, for Push, in the loudness tests too.
    EXPECT_EQ ((double) settings["zoneWidthDb"], 4.0);
    EXPECT_EQ ((double) settings["pushDb"], 4.0);
    EXPECT_EQ ((int) settings["blockSize"], 512);
    // 240 samples are 5 ms at 48 kHz.
    EXPECT_EQ ((int) settings["latencySamples"], 240);
}
