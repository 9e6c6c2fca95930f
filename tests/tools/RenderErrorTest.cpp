/*
 * Checks how the command line renderer fails: exit code, message on its output, and a folder left
 * as it was. A table supplies the failing runs, each as a step that prepares files plus a function
 * that builds arguments, because paths exist once a scratch folder does. One parameterised test
 * writes a good input, prepares the case, takes a snapshot of the folder, runs the renderer and
 * compares. Plain tests then cover the neighbouring behaviour: forced replacement, help and
 * version text, and a run stopped by SIGINT, which forks the program itself to have a process to
 * signal.
 */
#include "support/RenderTestSupport.h"

#include "PluginIdentity.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace sornave::render::testing;

namespace
{
/** What the folder holds before a failing run: one good input, and whatever
    the case adds. The run must leave exactly that behind. */
struct ErrorCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and use only
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    // Runs after in.wav is written and before the folder is listed, so what it creates counts as
    // part of the expected state.
    std::function<void (const ScratchFolder&)> prepare;
    // A function, not a ready list, because the arguments hold absolute paths inside a folder that
    // is created anew for each test.
    std::function<juce::StringArray (const ScratchFolder&)> arguments;
    // The table uses 2 for a command line that is wrong in itself or in how its parts combine, 3
    // for an input that cannot be used, and 4 for a destination that is refused.
    int exitCode;
    // Matched as a substring, so a row can leave out the parts of the message that hold a path,
    // which differs from run to run.
    const char* message;
};

// Returns a String by value; a raw pointer taken from the result is good until the end of the full
// expression, which is enough for the calls below.
juce::String path (const ScratchFolder& s, const char* name) { return (s / name).getFullPathName(); }

void writeTone (const juce::File& file, int channels)
{
    // 4800 frames at 48 kHz last 0.1 s, which keeps the many runs short. The --force test below
    // relies on this count.
    juce::AudioBuffer<float> tone (channels, 4800);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.1f * (float) std::sin (0.05 * i));
    writeAudio (file, tone, 48000.0);
}

// Stands in for rows that need no more than in.wav. The test calls prepare without asking whether
// it is set, and an empty std::function would throw.
const auto nothing = [] (const ScratchFolder&) {};

const ErrorCase errorCases[] = {
    { "MissingInput", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "absent.wav"), path (s, "out.wav") };
      },
      3, "no such file" },
    { "InputIsNotAudio", [] (const ScratchFolder& s) { (s / "noise.wav").replaceWithText ("this is not a RIFF file"); },
      [] (const ScratchFolder& s) {
          // The name ends in .wav but the bytes are plain text, so the extension alone cannot
          // decide what counts as audio.
          return juce::StringArray { path (s, "noise.wav"), path (s, "out.wav") };
      },
      3, "not a WAV, AIFF or FLAC file" },
    { "InputIsAFolder", [] (const ScratchFolder& s) { (s / "folder.wav").createDirectory(); },
      [] (const ScratchFolder& s) {
          // The path exists, so a mere existence check would let it through; the row expects a
          // message of its own for folders.
          return juce::StringArray { path (s, "folder.wav"), path (s, "out.wav") };
      },
      3, "is a directory" },
    { "ThreeChannels", [] (const ScratchFolder& s) { writeTone (s / "three.wav", 3); },
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "three.wav"), path (s, "out.wav") };
      },
      3, "has 3 channels, but SORNAVE accepts mono or stereo only" },
    { "OutputExists", [] (const ScratchFolder& s) { (s / "out.wav").replaceWithText ("keep me"); },
      [] (const ScratchFolder& s) {
          // No --force here. The text "keep me" is compared after the run, so overwriting the file
          // would show even though the listing stays the same.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav") };
      },
      4, "already exists; use --force" },
    { "PlotExists", [] (const ScratchFolder& s) { (s / "plot.png").replaceWithText ("keep me"); },
      [] (const ScratchFolder& s) {
          // Here out.wav is free and the plot is what blocks. The listing check means the run may
          // not leave an out.wav behind on its way to that refusal.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--plot", path (s, "plot.png") };
      },
      4, "already exists; use --force" },
    { "OutputIsInput", nothing,
      [] (const ScratchFolder& s) {
          // The output exists as well, and both refusals exit with 4, so the message is what shows
          // that the input check comes first.
          return juce::StringArray { path (s, "in.wav"), path (s, "in.wav") };
      },
      4, "is the input file" },
    { "OutputIsInputSpelledOtherwise", [] (const ScratchFolder& s) { (s / "sub").createDirectory(); },
      [] (const ScratchFolder& s) {
          // The "/../in.wav" is appended to the finished string, so the program receives that
          // spelling unchanged. The folder sub has to exist for the path to resolve to the input.
          return juce::StringArray { path (s, "in.wav"), path (s, "sub") + "/../in.wav" };
      },
      4, "is the input file" },
    { "OutputIsInputEvenWithForce", nothing,
      [] (const ScratchFolder& s) {
          // With --force an existing output may be replaced, but the input stays protected.
          return juce::StringArray { path (s, "in.wav"), path (s, "in.wav"), "--force" };
      },
      4, "is the input file" },
    { "OutputIsAHardLinkToInput",
      [] (const ScratchFolder& s) {
          // A hard link gives one file two names, neither pointing to the other. Comparing paths,
          // even resolved ones, cannot reveal it; the program has to compare the files' identity.
          ASSERT_EQ (::link (path (s, "in.wav").toRawUTF8(), path (s, "alias.wav").toRawUTF8()), 0);
      },
      [] (const ScratchFolder& s) {
          // With --force, the "already exists" refusal cannot be what stops the run.
          return juce::StringArray { path (s, "in.wav"), path (s, "alias.wav"), "--force" };
      },
      4, "is the input file" },
    { "ReportIsInput", nothing,
      [] (const ScratchFolder& s) {
          // The input is protected from the report too, not just from the audio output, which is a
          // free name here.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--report", path (s, "in.wav"),
                                     "--force" };
      },
      4, "is the input file" },
    { "OutputFolderMissing", nothing,
      [] (const ScratchFolder& s) {
          // The missing folder must not be created either: a new one would show up in the listing.
          return juce::StringArray { path (s, "in.wav"), path (s, "nowhere") + "/out.wav" };
      },
      4, "its folder does not exist" },
    { "OutputNamesAnotherFormat", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.flac") };
      },
      4, "the output keeps the input's format (WAV)" },
    { "TargetAndLearn", nothing,
      [] (const ScratchFolder& s) {
          // Each option is valid alone. The value -20 starts with a dash and still has to be read
          // as a value, or another message would come first.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--target", "-20", "--learn" };
      },
      2, "--target and --learn exclude each other" },
    { "ZoneOutOfRange", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--zone", "40" };
      },
      2, "--zone must be between 2.0 and 30.0 dB" },
    { "TargetNotANumber", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--target", "loud" };
      },
      2, "--target expects a number" },
    { "UnknownOption", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--louder" };
      },
      2, "unknown option '--louder'" },
    { "MissingOutput", nothing, [] (const ScratchFolder& s) { return juce::StringArray { path (s, "in.wav") }; }, 2,
      "INPUT and OUTPUT are required" },
    // Loudness target
    { "LoudnessWithPush", nothing,
      [] (const ScratchFolder& s) {
          // Both values are acceptable by themselves, since -16 lies between -40 and -5; the
          // objection is to the pair.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--loudness", "-16", "--push", "2" };
      },
      2, "--loudness and --push exclude each other" },
    { "LoudnessTooLow", nothing,
      [] (const ScratchFolder& s) {
          // Half a unit below the lower limit. The message repeats the value given, so the row
          // checks that too.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--loudness", "-40.5" };
      },
      2, "--loudness must be between -40.0 and -5.0 LUFS, got -40.5" },
    { "LoudnessTooHigh", nothing,
      [] (const ScratchFolder& s) {
          // Uses the joined --option=value spelling, with a value one unit above the upper limit.
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--loudness=-4" };
      },
      2, "--loudness must be between -40.0 and -5.0 LUFS, got -4" },
    { "LoudnessNotANumber", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "--loudness", "loud" };
      },
      2, "--loudness expects a number, got 'loud'" },
    // Batches
    { "JobsWithoutOutDir", nothing,
      [] (const ScratchFolder& s) {
          return juce::StringArray { path (s, "in.wav"), path (s, "out.wav"), "-j", "2" };
      },
      2, "-j renders several files at once: it needs --out-dir" },
    { "JobsZero", [] (const ScratchFolder& s) { (s / "out").createDirectory(); },
      [] (const ScratchFolder& s) {
          // The folder exists and an input is given, so the job count is the one thing wrong. The
          // value is joined to -j, and 0 sits just below the lowest count allowed.
          return juce::StringArray { "--out-dir", path (s, "out"), "-j0", path (s, "in.wav") };
      },
      2, "-j must be a whole number from 1 to 256, got 0" },
    { "OutDirWithoutInputs", [] (const ScratchFolder& s) { (s / "out").createDirectory(); },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir", path (s, "out") };
      },
      2, "--out-dir needs at least one input FILE" },
    { "OutDirMissing", nothing,
      [] (const ScratchFolder& s) {
          // The expected text stops at the opening quote because the folder's path follows it.
          return juce::StringArray { "--out-dir", path (s, "nowhere"), path (s, "in.wav") };
      },
      4, "--out-dir folder '" },
    { "OutDirIsAFile", nothing,
      [] (const ScratchFolder& s) {
          // The same file serves as folder and as input: it exists, so the complaint has to be
          // about its kind.
          return juce::StringArray { "--out-dir", path (s, "in.wav"), path (s, "in.wav") };
      },
      4, "is not a folder" },
    { "BatchReportFolderMissing", [] (const ScratchFolder& s) { (s / "out").createDirectory(); },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir", path (s, "out"), "--report", path (s, "reports"),
                                     path (s, "in.wav") };
      },
      4, "--report folder '" },
    { "TwoInputsOfOneName",
      [] (const ScratchFolder& s) {
          (s / "out").createDirectory();
          (s / "b").createDirectory();
          // Same file name in another folder: both inputs would go to out/in.wav, which neither
          // input path shows by itself.
          writeTone (s / "b/in.wav", 1);
      },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir", path (s, "out"), path (s, "in.wav"), path (s, "b/in.wav") };
      },
      2, "would both be written to" },
    { "TwoInputsOfOneReportName",
      [] (const ScratchFolder& s) {
          (s / "out").createDirectory();
          // The two inputs differ in extension, and so would their audio outputs; the clash this
          // row expects is over the report name.
          writeTone (s / "in.aiff", 1);
      },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir",     path (s, "out"),    "--report",
                                     path (s, "out"), path (s, "in.wav"), path (s, "in.aiff") };
      },
      2, "would both be written to" },
    { "BatchOutputExists",
      [] (const ScratchFolder& s) {
          (s / "out").createDirectory();
          (s / "out/in.wav").replaceWithText ("keep me");
      },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir", path (s, "out"), path (s, "in.wav") };
      },
      4, "already exists; use --force" },
    { "BatchOutputIsTheInput", nothing,
      [] (const ScratchFolder& s) {
          // The batch folder is the one that holds in.wav, so the output path worked out from the
          // input's name is the input again.
          return juce::StringArray { "--out-dir", s.get().getFullPathName(), path (s, "in.wav"), "--force" };
      },
      4, "is the input file" },
    { "BatchInputMissing", [] (const ScratchFolder& s) { (s / "out").createDirectory(); },
      [] (const ScratchFolder& s) {
          return juce::StringArray { "--out-dir", path (s, "out"), path (s, "absent.wav") };
      },
      3, "absent.wav: cannot read" },
};

/** The bytes of every plain file named, in order. */
std::vector<juce::MemoryBlock> contentsOf (const ScratchFolder& scratch, const juce::StringArray& names)
{
    std::vector<juce::MemoryBlock> contents;
    for (const auto& name : names)
    {
        // A new block for each name: a folder, or a file that cannot be loaded, adds an empty one.
        // That keeps the result in step with the names, so two calls with the same list can be
        // compared entry by entry.
        juce::MemoryBlock data;
        if (! (scratch / name.toRawUTF8()).isDirectory())
            (scratch / name.toRawUTF8()).loadFileAsData (data);
        contents.push_back (data);
    }
    return contents;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ErrorCase. Without it, failures would print the bytes of the struct.
void PrintTo (const ErrorCase& c, std::ostream* out) { *out << c.name; }

// Needs no state of its own. The table's tests are registered as Cases/RenderErrors, apart from
// the plain RenderErrors tests further down.
class RenderErrors : public ::testing::TestWithParam<ErrorCase>
{};
} // namespace

TEST_P (RenderErrors, ExplainExitNonZeroAndLeaveNothingBehind)
{
    const auto& c = GetParam();
    ScratchFolder scratch;
    // Written before prepare runs, because the hard link case needs it to link to.
    writeTone (scratch / "in.wav", 2);
    c.prepare (scratch);

    // Taken after prepare, so the files a case adds are expected to survive along with in.wav.
    const auto before = scratch.listing();
    const auto contentsBefore = contentsOf (scratch, before);

    const auto run = runRenderer (c.arguments (scratch));

    // Expectations rather than assertions from here on: after a wrong exit code, the message and
    // the state of the folder are still reported.
    EXPECT_EQ (run.exitCode, c.exitCode);
    EXPECT_TRUE (run.output.startsWith ("sornave-render: ")) << run.output;
    EXPECT_TRUE (run.output.contains (c.message)) << run.output;

    // Compares the whole list, so an added, removed or renamed entry fails; changed bytes under an
    // unchanged name are left to the next check.
    EXPECT_EQ (scratch.listing(), before) << "a failed run must not leave files behind";
    EXPECT_EQ (contentsOf (scratch, before), contentsBefore) << "existing files must stay as they were";
}

INSTANTIATE_TEST_SUITE_P (Cases, RenderErrors, ::testing::ValuesIn (errorCases),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (RenderErrors, ForceReplacesExistingOutputsInPlace)
{
    ScratchFolder scratch;
    writeTone (scratch / "in.wav", 1);
    // "old" is neither a WAV, a PNG nor a JSON object, so reading the files back below proves that
    // each was replaced.
    for (const auto* name : { "out.wav", "plot.png", "report.json" })
        (scratch / name).replaceWithText ("old");

    const auto run = runRenderer ({ (scratch / "in.wav").getFullPathName(), (scratch / "out.wav").getFullPathName(),
                                    "--plot", (scratch / "plot.png").getFullPathName(), "--report",
                                    (scratch / "report.json").getFullPathName(), "--force" });
    ASSERT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.isEmpty()) << run.output;

    // As many frames as went in: the processing delay neither lengthens nor shortens the file.
    EXPECT_EQ (readAudio (scratch / "out.wav").samples.getNumSamples(), 4800);
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (scratch / "plot.png").isValid());
    EXPECT_TRUE (readJson (scratch / "report.json").isObject());
    // The exact list also rules out leftovers from replacing the files, such as a temporary or
    // backup copy.
    EXPECT_EQ (scratch.listing(), juce::StringArray ({ "in.wav", "out.wav", "plot.png", "report.json" }));
}

TEST (RenderErrors, HelpAndVersionGoToStandardOutput)
{
    // Naming the stream is the point: help text sent to standard error would be missing from the
    // captured output.
    const auto help = runRenderer ({ "--help" }, Capture::standardOutput);
    EXPECT_EQ (help.exitCode, 0);
    for (const auto* option :
         { "--target", "--learn", "--zone", "--push", "--block", "--plot", "--report", "--force", "--quiet" })
        EXPECT_TRUE (help.output.contains (option)) << option;

    const auto version = runRenderer ({ "--version" }, Capture::standardOutput);
    EXPECT_EQ (version.exitCode, 0);
    EXPECT_TRUE (version.output.startsWith (juce::String ("sornave-render ") + sornave::identity::versionString))
        << version.output;
}

TEST (RenderErrors, InterruptedRunLeavesNothingBehind)
{
    // Long enough that the run is still writing when the signal arrives.
    ScratchFolder scratch;
    // Three minutes of stereo, 8,640,000 frames per channel, or about 35 MB once written with 16
    // bits.
    juce::AudioBuffer<float> tone (2, 48000 * 180);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.1f * (float) std::sin (0.05 * i));
    writeAudio (scratch / "long.wav", tone, 48000.0, 16);
    const auto before = scratch.listing();

    // Forks directly because the test needs the process id for the signal. If the exec fails, the
    // child leaves through _exit, which skips the destructors and exit handlers it copied from the
    // test process.
    const auto child = ::fork();
    if (child == 0)
    {
        ::execl (SORNAVE_RENDER_EXECUTABLE, SORNAVE_RENDER_EXECUTABLE,
                 (scratch / "long.wav").getFullPathName().toRawUTF8(),
                 (scratch / "out.wav").getFullPathName().toRawUTF8(), "--plot",
                 (scratch / "plot.png").getFullPathName().toRawUTF8(), "--quiet", static_cast<char*> (nullptr));
        ::_exit (127);
    }
    // Must come before the kill: a failed fork returns -1, and kill with -1 would signal every
    // process this user may signal.
    ASSERT_GT (child, 0);

    // Wait for the staged output to appear, then interrupt as Ctrl-C would.
    bool staged = false;
    // Gives up after 4000 polls with a 1 ms sleep each, so at least about four seconds.
    for (int i = 0; i < 4000 && ! staged; ++i)
    {
        // Any additional entry counts, so the test need not know what the renderer calls its
        // unfinished files.
        staged = scratch.listing().size() > before.size();
        if (! staged)
            juce::Thread::sleep (1);
    }
    ::kill (child, SIGINT);

    // The child is signalled and reaped even when nothing was staged, and that is asserted
    // afterwards; asserting earlier would leave the process running.
    int status = 0;
    ::waitpid (child, &status, 0);

    ASSERT_TRUE (staged) << "the run never started writing";
    // The process has to die of SIGINT itself. One that cleans up and then calls exit, even with
    // 130, fails here, since the parent could not tell that it was interrupted.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT) << "status " << status;
    EXPECT_EQ (scratch.listing(), before);
}
