/*
 * Checks the loudness figures the renderer reports, and the --loudness option, against files
 * measured again here. Each test renders a signal, reads the JSON report, the written audio or the
 * plot, and compares them. The first tests build their signals in code: a sine of known loudness,
 * spiky material, silence and a pair of phrases. The parameterised ones share a demo vocal that a
 * script makes once for the suite, and ask for several targets, some of which cannot be reached.
 */
#include "support/RenderTestSupport.h"

#include "LoudnessMeters.h"
#include "RidePlot.h"

#include "engine/LookaheadLimiter.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace sornave::render;
using namespace sornave::render::testing;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Integrated loudness of a written file, measured here with one libebur128
    state (not through the renderer's lanes). */
std::optional<double> integratedLoudnessOf (const juce::File& file)
{
    // The file is read back from disk, so the figure includes what writing it did to the samples,
    // such as rounding to its bit depth.
    const auto audio = readAudio (file);
    // Asks for integrated loudness alone. The result is optional, and callers check that it holds
    // a value before using it.
    ProgramLoudnessMeter meter (audio.samples.getNumChannels(), audio.sampleRate,
                                ProgramLoudnessMeter::Measures::integrated);
    meter.add (audio.samples, 0, audio.samples.getNumSamples());
    return meter.getIntegratedLufs();
}

juce::String path (const ScratchFolder& s, const char* name) { return (s / name).getFullPathName(); }
} // namespace

TEST (RenderLoudness, TheReportStatesTheLoudnessOfASignalWhoseLoudnessIsKnown)
{
    // A 1 kHz sine at -23 dBFS in both channels reads -23.0 LUFS, and its true
    // peak is its level. A fixed target keeps the rider's work predictable.
    ScratchFolder scratch;
    // A sine's RMS is 3 dB below its peak, and summing two equal channels adds 3 dB back, which is
    // how a -23 dBFS peak comes to read -23 LUFS.
    juce::AudioBuffer<float> sine (2, 48000 * 20);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < sine.getNumSamples(); ++i)
            sine.setSample (ch, i,
                            (float) (std::pow (10.0, -23.0 / 20.0) * std::sin (2.0 * pi * 1000.0 * i / 48000.0)));
    writeAudio (scratch / "sine.wav", sine, 48000.0);

    const auto run = runRenderer ({ path (scratch, "sine.wav"), path (scratch, "out.wav"), "--target", "-26",
                                    "--report", path (scratch, "r.json"), "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto report = readJson (scratch / "r.json");
    const auto& in = report["input"]["loudness"];
    EXPECT_NEAR ((double) in["integratedLufs"], -23.0, 0.1);
    EXPECT_NEAR ((double) in["truePeakDbtp"], -23.0, 0.1);
    EXPECT_NEAR ((double) in["rangeLu"], 0.0, 0.1) << "a steady tone has no range";

    // The output's figures are those of the written file.
    const auto& out = report["output"]["loudness"];
    // Compares two independent paths: the renderer's own figure and a fresh measurement of the
    // file.
    const auto measured = integratedLoudnessOf (scratch / "out.wav");
    ASSERT_TRUE (measured.has_value());
    EXPECT_NEAR ((double) out["integratedLufs"], *measured, 0.02);
    // A true peak also estimates the curve between samples, so it can exceed the largest sample;
    // the 0.01 dB leaves room for rounding.
    EXPECT_GT ((double) out["truePeakDbtp"], (double) report["output"]["peakDbfs"] - 0.01)
        << "a true peak is never below the sample peak";
}

TEST (RenderLoudness, TheReportCountsTheSamplesTheFileHoldsAboveTheCeiling)
{
    // Hot, spiky material pushed hard: whatever the limiter lets through is
    // counted, and the count and the peak are what the written file holds.
    ScratchFolder scratch;
    auto take = makePhrases (48000.0, 2, { { -10.0f, 3.0, 0.2 }, { -4.0f, 3.0, 0.2 } }).samples;
    // The odd step makes the spikes switch channels: frame 1000 goes to channel 0, 5801 to channel
    // 1, 10602 to channel 0 again.
    for (int i = 1000; i < take.getNumSamples(); i += 4801)
        take.setSample (i % 2, i, 1.0f);
    writeAudio (scratch / "hot.wav", take, 48000.0);

    ASSERT_EQ (runRenderer ({ path (scratch, "hot.wav"), path (scratch, "out.wav"), "--push", "12", "--target", "-12",
                              "--report", path (scratch, "r.json"), "--quiet" })
                   .exitCode,
               0);

    const auto written = readAudio (scratch / "out.wav").samples;
    // Taken from the limiter rather than written as a number, so this count uses the same
    // threshold as the engine.
    const auto ceiling = sornave::LookaheadLimiter::ceilingGain;
    // One step of 24-bit audio: 1 / 2^23 of full scale.
    const auto lsb = 1.0f / 8388608.0f; // the file's 24 bits
    // Rounding can move a sample across the ceiling only if it lies within a step of it;
    // nearTheEdge counts those.
    juce::int64 above = 0, nearTheEdge = 0;
    float peak = 0.0f;
    for (int ch = 0; ch < written.getNumChannels(); ++ch)
        for (int i = 0; i < written.getNumSamples(); ++i)
        {
            const auto magnitude = std::abs (written.getSample (ch, i));
            peak = std::max (peak, magnitude);
            // Strictly above: a sample exactly at the ceiling is not over it.
            above += magnitude > ceiling ? 1 : 0;
            nearTheEdge += std::abs (magnitude - ceiling) <= lsb ? 1 : 0;
        }

    const auto report = readJson (scratch / "r.json");
    const auto counted = (juce::int64) (juce::int64) report["output"]["samplesOverCeiling"];
    EXPECT_EQ ((double) report["output"]["ceilingDbfs"], -1.0);
    // With 7 samples above in the file and 3 within a step of the ceiling, a reported 4 to 10
    // passes. With none near the edge, the two counts must be equal.
    EXPECT_LE (std::abs (counted - above), nearTheEdge)
        << "counted before quantising, up to the samples within a step of the ceiling";
    EXPECT_NEAR ((double) report["output"]["peakDbfs"], juce::Decibels::gainToDecibels (peak), 0.01);
}

TEST (RenderLoudness, ALoudnessTargetForSilenceIsMissedAndSaysWhy)
{
    ScratchFolder scratch;
    juce::AudioBuffer<float> silence (1, 48000 * 4);
    // JUCE does not clear a new AudioBuffer, so without this the "silence" would be whatever the
    // memory held.
    silence.clear();
    writeAudio (scratch / "silence.wav", silence, 48000.0);

    const auto run = runRenderer ({ path (scratch, "silence.wav"), path (scratch, "out.wav"), "--loudness", "-16",
                                    "--report", path (scratch, "r.json") });
    // A missed loudness target is not an error: the exit code stays 0 and the message carries the
    // news.
    EXPECT_EQ (run.exitCode, 0) << run.output;
    // The dash stands where the reached figure would be, as silence has none.
    EXPECT_TRUE (
        run.output.contains ("reached - LUFS, not the -16.0 LUFS asked for: the output has no loudness to measure"))
        << run.output;

    EXPECT_EQ (readAudio (scratch / "out.wav").samples.getNumSamples(), silence.getNumSamples())
        << "the file is written all the same";
    const auto target = readJson (scratch / "r.json")["loudnessTarget"];
    EXPECT_FALSE ((bool) target["withinTolerance"]);
    // JUCE reads a JSON null as a void var, and gives the same for a key that is absent; a figure
    // such as 0 would fail.
    EXPECT_TRUE (target["reachedLufs"].isVoid());
    EXPECT_TRUE (readJson (scratch / "r.json")["output"]["loudness"]["integratedLufs"].isVoid());
}

TEST (RenderLoudness, ThePlotHeaderCarriesALineOfLoudness)
{
    ScratchFolder scratch;
    writeAudio (scratch / "take.wav", makePhrases (48000.0, 1, { { -20.0f, 4.0, 0.5 }, { -32.0f, 4.0, 0.5 } }).samples,
                48000.0);
    ASSERT_EQ (runRenderer ({ path (scratch, "take.wav"), path (scratch, "out.wav"), "--plot", path (scratch, "p.png"),
                              "--quiet" })
                   .exitCode,
               0);

    // Between the title row and the legend, a line of text runs across most of
    // the plot's width.
    const auto image = juce::ImageFileFormat::loadFrom (scratch / "p.png");
    // The 9.0 is the length of the take in seconds: two phrases of 4 s, each with 0.5 s of
    // silence.
    const auto geometry = RidePlotGeometry::forSize (image.getWidth(), image.getHeight(), 9.0, 6.0f);
    // Start values the wrong way round: if no dark pixel is found, left stays at the image's width
    // and right at 0, and both expectations fail.
    int left = image.getWidth(), right = 0;
    // Scans rows 36 to 51 and keeps the outermost dark pixels, so the span of the text is measured
    // without reading it.
    for (int y = 36; y < 52; ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getBrightness() < 0.5f)
            {
                left = std::min (left, x);
                right = std::max (right, x);
            }

    EXPECT_LT (left, (int) geometry.levelPanel.getX() + 10);
    EXPECT_GT (right - left, 600) << "a line of loudness, peak and zone figures";
}

//==============================================================================
namespace
{
/** The demo vocal, made by the project's own demo script (espeak-ng, sox). */
class DemoVocalLoudness : public ::testing::Test
{
protected:
    // Runs once for the suite, since making the vocal is slow next to a single render.
    static void SetUpTestSuite()
    {
        scratch = std::make_unique<ScratchFolder>();
        const auto script = juce::File (SORNAVE_SOURCE_DIR).getChildFile ("scripts/demo.sh");
        juce::ChildProcess demo;
        // env hands the script the path of the renderer under test. The macro has to expand to a
        // string literal, because it is joined to the text before it.
        ASSERT_TRUE (demo.start ({ "/usr/bin/env", "SORNAVE_RENDER=" SORNAVE_RENDER_EXECUTABLE, "bash",
                                   script.getFullPathName(), scratch->get().getFullPathName() }));
        // Reading comes before waiting: a child whose output pipe is full would block, and waiting
        // first could then use up the two minutes.
        const auto output = demo.readAllProcessOutput();
        demo.waitForProcessToFinish (120000);
        ASSERT_EQ (demo.getExitCode(), 0u) << output;
    }

    // Releases the folder when the suite ends rather than leaving it to static destruction at
    // exit.
    static void TearDownTestSuite() { scratch.reset(); }

    static juce::File input() { return *scratch / "demo-input.wav"; }

    // Static because the suite's set-up is static and each test gets a fixture object of its own;
    // the requests share this one folder.
    static inline std::unique_ptr<ScratchFolder> scratch;
};

struct LoudnessRequest
{
    // Kept as text because it serves as argument, as part of file names and as part of the test's
    // name. The name generator drops the first character, so it must start with a minus.
    const char* lufs;
    // Chooses which set of checks applies: landing on the target, or explaining the miss.
    bool reachable;
};

// Adds the parameter through WithParamInterface because the fixture already derives from Test;
// TestWithParam would bring in a second Test base.
class DemoVocalTargets : public DemoVocalLoudness, public ::testing::WithParamInterface<LoudnessRequest>
{};
} // namespace

TEST_P (DemoVocalTargets, LandWithinHalfALoudnessUnitOrSayWhyNot)
{
    const auto& request = GetParam();
    // One name per request, such as out-20.wav and r-20.json, keeps the runs apart in the shared
    // folder.
    const auto out = *scratch / (juce::String ("out") + request.lufs + ".wav").toRawUTF8();
    const auto reportFile = *scratch / (juce::String ("r") + request.lufs + ".json").toRawUTF8();
    // The run passes no --force, so a file left under this name would make it refuse.
    out.deleteFile();
    reportFile.deleteFile();

    const auto run = runRenderer ({ input().getFullPathName(), out.getFullPathName(), "--loudness", request.lufs,
                                    "--report", reportFile.getFullPathName(), "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto requested = juce::String (request.lufs).getDoubleValue();
    const auto measured = integratedLoudnessOf (out);
    ASSERT_TRUE (measured.has_value());

    const auto report = readJson (reportFile);
    const auto& target = report["loudnessTarget"];
    EXPECT_NEAR ((double) target["reachedLufs"], *measured, 0.02) << "the report states what the file holds";
    // Bounds the search: at least one render to measure and one to write, and no more than four in
    // total.
    EXPECT_GE ((int) target["renders"], 2) << "a measuring pass, then the written one";
    EXPECT_LE ((int) target["renders"], 4);

    if (request.reachable)
    {
        EXPECT_NEAR (*measured, requested, 0.5);
        EXPECT_TRUE ((bool) target["withinTolerance"]);
        EXPECT_TRUE (target["reason"].isVoid());
        EXPECT_EQ (run.output, "") << "nothing to say";
        // Guards against a vocal that meets the target by chance at the default Push of 4 dB,
        // which would prove nothing about the adjustment.
        EXPECT_NE ((double) report["settings"]["pushDb"], 4.0) << "Push moved from its default";
    }
    else
    {
        // Out of Push's reach: the file is still written, and both stderr and
        // the report say what was reached and why.
        EXPECT_GT (std::abs (*measured - requested), 0.5);
        // The check before this one confirms that the file really misses by more than the
        // tolerance, so the flag is compared with a measurement and not just with the table.
        EXPECT_FALSE ((bool) target["withinTolerance"]);
        EXPECT_TRUE (target["reason"].toString().contains ("Push is at its")) << target["reason"].toString();
        // Figures are matched with one decimal, so a request of "-8" must appear as "-8.0 LUFS".
        // The message is expected although the run passes --quiet.
        EXPECT_TRUE (run.output.contains ("not the " + juce::String (requested, 1) + " LUFS asked for")) << run.output;
        EXPECT_TRUE (run.output.contains ("reached " + juce::String (*measured, 1) + " LUFS")) << run.output;
    }
}

// GoogleTest names may not contain a dash, so the pointer steps past it: "-20" becomes Minus20.
INSTANTIATE_TEST_SUITE_P (Requests, DemoVocalTargets,
                          ::testing::Values (LoudnessRequest { "-20", true }, LoudnessRequest { "-28", true },
                                             LoudnessRequest { "-23", true }, LoudnessRequest { "-8", false },
                                             LoudnessRequest { "-40", false }),
                          [] (const auto& test) { return std::string ("Minus") + (test.param.lufs + 1); });
