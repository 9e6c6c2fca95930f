/*
 * Checks the parts of the renderer that work without a full render: reading the command line,
 * telling whether two paths mean one file, gathering level figures, and writing JSON. The
 * command-line tests go through parse(), which hands over a fixed working folder so that relative
 * names have one predictable result. Faulty command lines sit in a table, and a parameterised test
 * runs once per row. The statistics tests feed hand-made block readings first, then output samples
 * where a test needs them, and compare summarise() with figures that can be worked out by hand.
 */
#include "support/RenderTestSupport.h"

#include "CommandLine.h"
#include "JsonWriter.h"
#include "RenderFailure.h"
#include "RenderJob.h"
#include "RenderStatistics.h"

#include <gtest/gtest.h>

#include <vector>

#include <unistd.h>

using namespace sornave::render;
using namespace sornave::render::testing;

namespace
{
// Relative names are expected to resolve against this folder, while an absolute one such as
// /tmp/r.json must come through unchanged.
const juce::File workingFolder ("/srv/takes");

ParsedCommandLine parse (const juce::StringArray& arguments) { return parseCommandLine (arguments, workingFolder); }
} // namespace

TEST (CommandLineParsing, ReadsEveryOptionInBothSpellings)
{
    // The values -23.5 and -2 start with a dash, like an option, yet must be taken as the value of
    // the word before them.
    const auto spaced =
        parse ({ "in.wav", "mixes/out.wav", "--target", "-23.5", "--zone", "6", "--push", "-2", "--block", "256",
                 "--bits", "16", "--plot", "p.png", "--report", "/tmp/r.json", "--force", "--quiet" });
    // The same settings with the files last instead of first, so the position of INPUT and OUTPUT
    // among the options must not matter. The short forms -f and -q stand for --force and --quiet.
    const auto joined = parse ({ "--target=-23.5", "--zone=6", "--push=-2", "--block=256", "--bits=16", "--plot=p.png",
                                 "--report=/tmp/r.json", "-f", "-q", "in.wav", "mixes/out.wav" });

    for (const auto* parsed : { &spaced, &joined })
    {
        const auto& o = parsed->options;
        EXPECT_EQ (parsed->action, CommandLineAction::render);
        EXPECT_EQ (o.input, workingFolder.getChildFile ("in.wav"));
        EXPECT_EQ (o.output, workingFolder.getChildFile ("mixes/out.wav"));
        // targetDb is an optional, so this comparison also fails when no value was stored. Exact
        // equality is fine because -23.5, 6 and -2 have exact float representations.
        EXPECT_EQ (o.targetDb, -23.5f);
        EXPECT_FALSE (o.learn);
        EXPECT_EQ (o.zoneWidthDb, 6.0f);
        EXPECT_EQ (o.pushDb, -2.0f);
        EXPECT_EQ (o.blockSize, 256);
        EXPECT_EQ (o.bitDepth, 16);
        EXPECT_EQ (o.plotFile, workingFolder.getChildFile ("p.png"));
        EXPECT_EQ (o.reportFile, juce::File ("/tmp/r.json"));
        EXPECT_TRUE (o.force);
        EXPECT_TRUE (o.quiet);
    }
}

TEST (CommandLineParsing, DefaultsAreThoseOfAFreshInstance)
{
    const auto o = parse ({ "a.wav", "b.wav" }).options;
    // An empty optional keeps "not given" apart from any number the user could have typed.
    EXPECT_FALSE (o.targetDb.has_value());
    EXPECT_FALSE (o.learn);
    EXPECT_FALSE (o.zoneWidthDb.has_value());
    EXPECT_FALSE (o.pushDb.has_value());
    EXPECT_EQ (o.blockSize, 512);
    EXPECT_EQ (o.bitDepth, 24);
    EXPECT_EQ (o.plotFile, juce::File());
    EXPECT_EQ (o.reportFile, juce::File());
    EXPECT_FALSE (o.force);
    EXPECT_FALSE (o.quiet);
}

TEST (CommandLineParsing, OutDirMakesABatchOfEveryFileWithFoldersForPlotAndReport)
{
    // Both lists must give the same batch. Between them they cover a value after a space, after an
    // equals sign and, for -j3, directly after the letter, with options standing between the input
    // files.
    for (const auto& words :
         { juce::StringArray { "--out-dir", "levelled", "-j", "3", "a.wav", "takes/b.flac", "--plot", "plots",
                               "--report=/tmp/reports", "--loudness", "-16", "--zone", "6" },
           juce::StringArray { "a.wav", "--out-dir=levelled", "-j3", "--plot=plots", "--report", "/tmp/reports",
                               "takes/b.flac", "--loudness=-16", "--zone=6" } })
    {
        const auto parsed = parse (words);
        EXPECT_EQ (parsed.action, CommandLineAction::renderBatch);
        const auto& batch = parsed.batch;
        // Has to stop the test on a mismatch, since the next lines index into the list.
        ASSERT_EQ (batch.inputs.size(), (size_t) 2);
        EXPECT_EQ (batch.inputs[0], workingFolder.getChildFile ("a.wav"));
        EXPECT_EQ (batch.inputs[1], workingFolder.getChildFile ("takes/b.flac"));
        EXPECT_EQ (batch.outputFolder, workingFolder.getChildFile ("levelled"));
        // With --out-dir, the values of --plot and --report end up as folders in the batch, where
        // a single render has them as files in its options.
        EXPECT_EQ (batch.plotFolder, workingFolder.getChildFile ("plots"));
        EXPECT_EQ (batch.reportFolder, juce::File ("/tmp/reports"));
        EXPECT_EQ (batch.jobs, 3);
        EXPECT_EQ (parsed.options.loudnessLufs, -16.0f);
        EXPECT_EQ (parsed.options.zoneWidthDb, 6.0f);
    }

    EXPECT_EQ (parse ({ "--out-dir", "o", "a.wav" }).batch.jobs, 0) << "0: as many as there are cores";
    EXPECT_FALSE (parse ({ "a.wav", "b.wav" }).options.loudnessLufs.has_value());
}

TEST (CommandLineParsing, DoubleDashEndsOptions)
{
    // The first "--" is consumed and names no file. After it, even a word that looks like an
    // option, such as --out.wav, is a plain file name.
    const auto o = parse ({ "--", "-odd name.wav", "--out.wav" }).options;
    EXPECT_EQ (o.input, workingFolder.getChildFile ("-odd name.wav"));
    EXPECT_EQ (o.output, workingFolder.getChildFile ("--out.wav"));
}

TEST (CommandLineParsing, HelpAndVersionWinOverEverythingElse)
{
    EXPECT_EQ (parse ({ "--help" }).action, CommandLineAction::showHelp);
    // This line has an unknown option and no OUTPUT, and either would be a usage error by itself.
    // Asking for help must still win.
    EXPECT_EQ (parse ({ "in.wav", "-h", "--bogus" }).action, CommandLineAction::showHelp);
    EXPECT_EQ (parse ({ "--version" }).action, CommandLineAction::showVersion);
}

namespace
{
// Plain strings in the table: a juce::StringArray here would outlive JUCE's leak detector.
struct BadCommandLine
{
    // Pointers to string literals, which live as long as the program, so the static table owns no
    // text.
    std::vector<const char*> words;
    // Only the beginning of the expected text: the test compares with startsWith, so a row may
    // leave out the tail, as the one for "nan" does.
    const char* message;

    juce::StringArray arguments() const { return { words.data(), (int) words.size() }; }
};

// Range rows sit just outside a limit: -5.9 and -60.1 for a target from -60 to -6, or 257 for at
// most 256 jobs. Some rows differ only in context: an empty --plot= asks for a file name in a
// single render, but for a folder once --out-dir is there.
const BadCommandLine badCommandLines[] = {
    { { "a.wav" }, "INPUT and OUTPUT are required" },
    { { "a.wav", "b.wav", "c.wav" }, "too many arguments: 'c.wav'" },
    { { "a.wav", "b.wav", "--target" }, "--target needs a value" },
    { { "a.wav", "b.wav", "--target", "-5.9" }, "--target must be between -60.0 and -6.0 dB" },
    { { "a.wav", "b.wav", "--target", "-60.1" }, "--target must be between -60.0 and -6.0 dB" },
    { { "a.wav", "b.wav", "--target", "-20dB" }, "--target expects a number, got '-20dB'" },
    { { "a.wav", "b.wav", "--target", "nan" }, "--target expects a number" },
    { { "a.wav", "b.wav", "--zone", "1.9" }, "--zone must be between 2.0 and 30.0 dB" },
    { { "a.wav", "b.wav", "--push", "12.5" }, "--push must be between -6.0 and 12.0 dB" },
    { { "a.wav", "b.wav", "--block", "100.5" }, "--block must be a whole number from 16 to 65536" },
    { { "a.wav", "b.wav", "--block", "8" }, "--block must be a whole number from 16 to 65536" },
    { { "a.wav", "b.wav", "--bits", "32" }, "--bits must be 16 or 24" },
    { { "a.wav", "b.wav", "--learn", "--target", "-20" }, "--target and --learn exclude each other" },
    { { "a.wav", "b.wav", "--force=yes" }, "--force takes no value" },
    { { "a.wav", "b.wav", "--plot=" }, "--plot needs a file name" },
    { { "a.wav", "b.wav", "-x" }, "unknown option '-x'" },
    { { "a.wav", "b.wav", "--loudness" }, "--loudness needs a value" },
    { { "a.wav", "b.wav", "--loudness", "-16", "--push", "0" }, "--loudness and --push exclude each other" },
    { { "a.wav", "b.wav", "--loudness", "-4.9" }, "--loudness must be between -40.0 and -5.0 LUFS" },
    { { "a.wav", "b.wav", "-j", "2" }, "-j renders several files at once: it needs --out-dir" },
    { { "--out-dir", "o", "a.wav", "-j", "257" }, "-j must be a whole number from 1 to 256" },
    { { "--out-dir", "o", "a.wav", "-jx" }, "-j expects a number, got 'x'" },
    { { "--out-dir", "o", "a.wav", "--jobs=1.5" }, "--jobs must be a whole number from 1 to 256" },
    { { "--out-dir" }, "--out-dir needs a value" },
    { { "--out-dir=", "a.wav" }, "--out-dir needs a folder" },
    { { "--out-dir", "o" }, "--out-dir needs at least one input FILE" },
    { { "--out-dir", "o", "a.wav", "--plot=" }, "--plot needs a folder" },
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadCommandLine. A failing row is then shown as its command line instead of raw bytes.
void PrintTo (const BadCommandLine& c, std::ostream* out) { *out << c.arguments().joinIntoString (" "); }

class BadCommandLines : public ::testing::TestWithParam<BadCommandLine>
{};
} // namespace

TEST_P (BadCommandLines, AreUsageErrorsThatSayWhatIsWrong)
{
    try
    {
        // Must throw. If it returns, the line was accepted and FAIL() reports it; an exception of
        // another type is not caught here and fails the test through GoogleTest.
        parse (GetParam().arguments());
        FAIL() << "accepted " << GetParam().arguments().joinIntoString (" ");
    }
    catch (const RenderFailure& failure)
    {
        EXPECT_EQ (failure.code, ExitCode::usage);
        EXPECT_TRUE (juce::String (failure.what()).startsWith (GetParam().message)) << failure.what();
    }
}

INSTANTIATE_TEST_SUITE_P (Cases, BadCommandLines, ::testing::ValuesIn (badCommandLines));

TEST (SameFileCheck, SeesThroughLinksAndSpellings)
{
    ScratchFolder scratch;
    const auto original = scratch / "take.wav";
    // The file has to exist before the links are made, because ::link needs a real file to add a
    // name to.
    original.replaceWithText ("audio");
    (scratch / "real").createDirectory();
    // The links are asserted, not just expected: without them the checks below would compare paths
    // that lead nowhere.
    ASSERT_EQ (::symlink ((scratch / "real").getFullPathName().toRawUTF8(),
                          (scratch / "linked").getFullPathName().toRawUTF8()),
               0);
    ASSERT_EQ (
        ::symlink (original.getFullPathName().toRawUTF8(), (scratch / "pointer.wav").getFullPathName().toRawUTF8()), 0);
    // A hard link is a second name for the same data, with no link to follow. Comparing resolved
    // paths cannot reveal it; the identity of the file itself has to be compared.
    ASSERT_EQ (::link (original.getFullPathName().toRawUTF8(), (scratch / "hard.wav").getFullPathName().toRawUTF8()),
               0);

    EXPECT_TRUE (RenderJob::refersToSameFile (original, scratch / "pointer.wav"));
    EXPECT_TRUE (RenderJob::refersToSameFile (original, scratch / "hard.wav"));
    EXPECT_TRUE (
        RenderJob::refersToSameFile (original, juce::File (scratch.get().getFullPathName() + "/real/../take.wav")));
    // Neither exists yet, but both would be the same file once written.
    EXPECT_TRUE (RenderJob::refersToSameFile (scratch / "real/new.wav", scratch / "linked/new.wav"));

    EXPECT_FALSE (RenderJob::refersToSameFile (original, scratch / "other.wav"));
    // Sharing a folder is not enough, nor is a name that starts the same way: new.wav and new2.wav
    // remain two files.
    EXPECT_FALSE (RenderJob::refersToSameFile (scratch / "real/new.wav", scratch / "real/new2.wav"));
}

namespace
{
// The fast and slow input levels are separate because they can disagree: the third block of the
// zone test has -55 dB fast and -21 dB slow, and counts as not voiced.
BlockReading reading (float fastDb, float inputSlowDb, float outputSlowDb, float targetDb, float rideDb)
{
    BlockReading r;
    r.inputLevelDb = fastDb;
    r.inputLevelSlowDb = inputSlowDb;
    r.outputLevelSlowDb = outputSlowDb;
    r.referenceDb = targetDb;
    r.rideGainDb = rideDb;
    return r;
}
} // namespace

TEST (RenderStatisticsFigures, ZoneSharesCountVoicedTimeAgainstEachBlocksTarget)
{
    // Blocks of 100 samples, a zone 4 dB wide, so 2 dB to either side of the target, and 450
    // samples in all, which makes the last block a short one of 50.
    RenderStatistics statistics (100, 4.0f, 450);

    // zone [-22, -18] for the first three blocks, [-32, -28] for the rest
    statistics.addBlock (0, 100, reading (-20.0f, -20.0f, -19.0f, -20.0f, 0.0f));    // voiced, both in
    statistics.addBlock (100, 100, reading (-30.0f, -30.0f, -21.0f, -20.0f, 6.0f));  // voiced, output in
    statistics.addBlock (200, 100, reading (-55.0f, -21.0f, -20.0f, -20.0f, 0.0f));  // not voiced
    statistics.addBlock (300, 100, reading (-40.0f, -33.0f, -32.0f, -30.0f, -3.0f)); // voiced, output on the edge
    statistics.addBlock (400, 50, reading (-25.0f, -25.0f, -27.9f, -30.0f, -1.0f));  // voiced, neither

    // At 1000 samples a second, the voiced blocks of 100, 100, 100 and 50 samples make 0.35 s.
    const auto summary = statistics.summarise (1000.0);
    EXPECT_DOUBLE_EQ (summary.voicedSeconds, 0.35);
    EXPECT_DOUBLE_EQ (*summary.inputInZoneShare, 100.0 / 350.0);
    // Blocks one, two and four count, 300 of 350 samples. The fourth has its output at exactly -32
    // dB, so the edge belongs to the zone; the last, at -27.9 dB, is just outside [-32, -28].
    EXPECT_DOUBLE_EQ (*summary.outputInZoneShare, 300.0 / 350.0);
    EXPECT_FLOAT_EQ (summary.rideGainMinDb, -3.0f);
    EXPECT_FLOAT_EQ (summary.rideGainMaxDb, 6.0f);
}

TEST (RenderStatisticsFigures, PeakCoversAllOutputAndRmsOnlyVoicedBlocks)
{
    RenderStatistics statistics (4, 4.0f, 8);
    statistics.addBlock (0, 4, reading (-20.0f, -20.0f, -20.0f, -20.0f, 0.0f)); // voiced
    statistics.addBlock (4, 4, reading (-60.0f, -60.0f, -60.0f, -20.0f, 0.0f)); // not voiced

    // Delivered in chunks that straddle the block edge, as the lookahead makes them.
    juce::AudioBuffer<float> out (2, 8);
    // The first four samples are 0.5 in size in both channels, which gives a voiced RMS of 0.5.
    // The largest sample, -0.95 on the right, lies in the unvoiced block, so it must raise the
    // peak but leave the RMS alone.
    const float left[] = { 0.5f, -0.5f, 0.5f, -0.5f, 0.9f, 0.0f, 0.0f, 0.0f };
    const float right[] = { 0.5f, 0.5f, -0.5f, 0.5f, 0.0f, 0.0f, -0.95f, 0.0f };
    out.copyFrom (0, 0, left, 8);
    out.copyFrom (1, 0, right, 8);
    statistics.addOutput (out, 0, 3, 0);
    // Covers stream positions 3 to 7: one sample of the voiced block and four of the unvoiced one,
    // so a chunk has to be split by block and not judged as a whole.
    statistics.addOutput (out, 3, 5, 3);

    const auto summary = statistics.summarise (48000.0);
    EXPECT_NEAR (summary.outputPeakDbfs, juce::Decibels::gainToDecibels (0.95f), 1.0e-4f);
    ASSERT_TRUE (summary.outputVoicedRmsDbfs.has_value());
    EXPECT_NEAR (*summary.outputVoicedRmsDbfs, juce::Decibels::gainToDecibels (0.5f), 1.0e-4f);
}

TEST (RenderStatisticsFigures, CountsSamplesAboveTheCeiling)
{
    RenderStatistics statistics (4, 4.0f, 12);
    for (int block = 0; block < 3; ++block)
        statistics.addBlock (block * 4, 4, reading (-20.0f, -20.0f, -20.0f, -20.0f, 0.0f));

    // 10^(-1/20) = 0.8912509: the first two are at or under it, the rest above,
    // on either side of zero and in either channel.
    juce::AudioBuffer<float> out (2, 12);
    out.clear();
    // 0.8912509 and 0.8912510 differ by 1e-7, more than the float spacing of about 6e-8 in this
    // range, so they stay distinct values on either side of the limit.
    const float left[] = {
        0.8912509f, -0.8912509f, 0.8912510f, -0.9f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.95f
    };
    const float right[] = { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    out.copyFrom (0, 0, left, 12);
    out.copyFrom (1, 0, right, 12);
    statistics.addOutput (out, 0, 5, 0);
    statistics.addOutput (out, 5, 7, 5);

    const auto summary = statistics.summarise (48000.0);
    // On the left 0.8912510, -0.9 and 0.95, on the right -1.0. Each channel's sample counts by
    // itself, and the two chunks add up.
    EXPECT_EQ (summary.outputSamplesOverCeiling, 4);
    EXPECT_FLOAT_EQ (summary.outputPeakDbfs, 0.0f) << "the sample at -1.0";
}

TEST (RenderStatisticsFigures, SilenceHasNoVoicedFigures)
{
    RenderStatistics statistics (512, 4.0f, 512);
    statistics.addBlock (0, 512, reading (-70.0f, -70.0f, -70.0f, -31.0f, 0.0f));
    juce::AudioBuffer<float> silence (1, 512);
    silence.clear();
    statistics.addOutput (silence, 0, 512, 0);

    const auto summary = statistics.summarise (48000.0);
    // With no voiced time a share would be 0 divided by 0, so the figure is absent instead of zero
    // or NaN.
    EXPECT_FALSE (summary.inputInZoneShare.has_value());
    EXPECT_FALSE (summary.outputVoicedRmsDbfs.has_value());
    // Digital silence gives a finite floor, the value juce::Decibels uses by default for zero
    // gain, not minus infinity.
    EXPECT_FLOAT_EQ (summary.outputPeakDbfs, -100.0f);
}

TEST (JsonWriting, RoundsNumbersAndEscapesText)
{
    // The second argument is the largest number of decimals: trailing zeros go, but one digit
    // stays after the point, hence "4.0". A small negative that rounds to zero loses its sign, and
    // NaN becomes null because JSON has no such number.
    EXPECT_EQ (JsonObject::formatNumber (-9.699999999999999, 2), "-9.7");
    EXPECT_EQ (JsonObject::formatNumber (4.000000059604645, 2), "4.0");
    EXPECT_EQ (JsonObject::formatNumber (-0.001, 2), "0.0");
    EXPECT_EQ (JsonObject::formatNumber (0.26634, 4), "0.2663");
    EXPECT_EQ (JsonObject::formatNumber (std::nan (""), 2), "null");

    JsonObject inner;
    inner.number ("x", 1.26, 1).flag ("ok", false);
    JsonObject outer;
    // An empty optional is written as null, which JUCE's parser reads back as a void value.
    outer.text ("file", "take \"one\".wav").number ("missing", std::optional<double>(), 2).object ("inner", inner);

    juce::var parsed;
    // Reading the text back with an independent parser checks the escaping and nesting without
    // fixing the layout of the output.
    ASSERT_TRUE (juce::JSON::parse (outer.toString(), parsed).wasOk()) << outer.toString();
    EXPECT_EQ (parsed["file"].toString(), "take \"one\".wav");
    EXPECT_TRUE (parsed["missing"].isVoid());
    EXPECT_EQ ((double) parsed["inner"]["x"], 1.3);
    EXPECT_FALSE ((bool) parsed["inner"]["ok"]);
}
