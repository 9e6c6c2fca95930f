/*
 * Starts the renderer as a separate process on a scratch folder of generated takes and judges it
 * from outside: by exit status, output streams and the files it leaves. The fixture fills the
 * folder before each test, and the tests differ in which inputs they pass and how the run ends.
 * Two go through runApart, which keeps the streams apart. The interrupt test forks by itself,
 * because it needs the process id and the raw wait status. Listings of the folder are compared by
 * count or content, so a helper that left a file there would break them.
 */
#include "support/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

using namespace sornave::render::testing;

namespace
{
constexpr double rate = 48000.0;

// The second phrase is 12 dB below the first, so a take has some loudness range to report.
juce::AudioBuffer<float> takeOf (int channels, float levelDb, double seconds)
{
    return makePhrases (rate, channels, { { levelDb, seconds * 0.45, 0.2 }, { levelDb - 12.0f, seconds * 0.45, 0.1 } })
        .samples;
}

struct Run
{
    // Stays -1 if the program could not be started, which matches none of the statuses the tests
    // expect.
    int exitCode = -1;
    juce::String standardOutput, standardError;
};

/** Runs the program with stdout and stderr apart (the summary goes to one,
    the failures to the other). */
Run runApart (const ScratchFolder& scratch, const juce::StringArray& arguments)
{
    const auto errors = scratch / "stderr.txt";
    // The shell sees the renderer as $0 and the arguments as "$@", so paths with spaces stay
    // whole. exec replaces the shell, which makes the exit status the renderer's own. The error
    // file's name comes through the environment and needs no quoting in the script.
    juce::StringArray command { "/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERRORS_FILE\"", SORNAVE_RENDER_EXECUTABLE };
    command.addArray (arguments);

    ::setenv ("ERRORS_FILE", errors.getFullPathName().toRawUTF8(), 1);
    juce::ChildProcess process;
    Run run;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "could not start the renderer";
        return run;
    }
    // Reads until the stream closes before waiting: a child blocked on a full pipe would never
    // exit.
    run.standardOutput = process.readAllProcessOutput();
    process.waitForProcessToFinish (120000);
    run.exitCode = (int) process.getExitCode();
    run.standardError = errors.loadFileAsString();
    // Removed at once, since the tests count everything in the scratch folder.
    errors.deleteFile();
    return run;
}

juce::String path (const ScratchFolder& s, const char* name) { return (s / name).getFullPathName(); }

/** A folder with good takes, a broken one, a three-channel one and one whose
    output is already there. */
class RenderBatch : public ::testing::Test
{
protected:
    // Leaves five inputs, three folders and one existing output. The counts in the first test rest
    // on these numbers.
    void SetUp() override
    {
        for (const auto* folder : { "out", "reports", "plots" })
            (scratch / folder).createDirectory();

        writeAudio (scratch / "good-stereo.wav", takeOf (2, -24.0f, 8.0), rate);
        writeAudio (scratch / "good-mono.flac", takeOf (1, -30.0f, 6.0), rate);
        (scratch / "broken.wav").replaceWithText ("not audio at all");
        writeAudio (scratch / "three.wav", takeOf (3, -24.0f, 2.0), rate);
        writeAudio (scratch / "exists.aiff", takeOf (2, -20.0f, 2.0), rate, 16);
        (scratch / "out/exists.aiff").replaceWithText ("an earlier output");
    }

    // The summary is checked line by line in this order. A good file comes last, which shows that
    // the batch goes on after three failures.
    juce::StringArray inputs() const
    {
        return { path (scratch, "good-stereo.wav"), path (scratch, "broken.wav"), path (scratch, "three.wav"),
                 path (scratch, "exists.aiff"), path (scratch, "good-mono.flac") };
    }

    ScratchFolder scratch;
};
} // namespace

TEST_F (RenderBatch, FailuresAreReportedAndSkippedAndTheWorstSetsTheExitStatus)
{
    // No --force here, so the existing output has to be refused.
    auto arguments = juce::StringArray { "--out-dir", path (scratch, "out"),   "--report", path (scratch, "reports"),
                                         "--plot",    path (scratch, "plots"), "-j",       "3" };
    arguments.addArray (inputs());
    const auto run = runApart (scratch, arguments);

    // 3 for the unreadable and the three-channel file, 4 for the existing output.
    EXPECT_EQ (run.exitCode, 4) << run.standardError;

    // Each failure once on stderr, named by its file, with its reason.
    const auto errors = juce::StringArray::fromLines (run.standardError.trimEnd());
    // Exactly three lines, so a failure reported twice, or any extra message, fails the test.
    EXPECT_EQ (errors.size(), 3) << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("sornave-render: broken.wav: cannot read")) << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("sornave-render: three.wav: the input has 3 channels"))
        << run.standardError;
    EXPECT_TRUE (run.standardError.contains ("sornave-render: exists.aiff: ")
                 && run.standardError.contains ("already exists; use --force"))
        << run.standardError;

    // The good files are rendered whole, with a report and a plot each; the
    // earlier output stays as it was; nothing else is left anywhere.
    for (const auto* name : { "good-stereo.wav", "good-mono.flac" })
        EXPECT_EQ (readAudio (scratch / (juce::String ("out/") + name).toRawUTF8()).samples.getNumSamples(),
                   readAudio (scratch / name).samples.getNumSamples())
            << name;
    // The placeholder text must survive, which shows the file was not even truncated before the
    // refusal.
    EXPECT_EQ ((scratch / "out/exists.aiff").loadFileAsString(), "an earlier output");
    EXPECT_EQ (readJson (scratch / "reports/good-mono.json")["input"]["channels"].toString(), "1");

    const auto listing = scratch.listing();
    for (const auto* expected :
         { "out/good-stereo.wav", "out/good-mono.flac", "out/exists.aiff", "reports/good-stereo.json",
           "reports/good-mono.json", "plots/good-stereo.png", "plots/good-mono.png" })
        EXPECT_TRUE (listing.contains (expected)) << expected;
    // Five inputs, three folders and seven results make 15. A leftover temporary file or partial
    // output would raise the count.
    EXPECT_EQ (listing.size(), 5 + 3 + 7) << listing.joinIntoString (" ");

    // The summary: a line per file in the order given, then the totals.
    const auto lines = juce::StringArray::fromLines (run.standardOutput.trimEnd());
    ASSERT_EQ (lines.size(), 6) << run.standardOutput;
    EXPECT_TRUE (lines[0].startsWith ("ok      good-stereo.wav")) << lines[0];
    // The space after the name keeps a longer name with the same beginning from matching.
    const auto failedLine = [] (const juce::String& line, const char* name, const char* reason) {
        return line.startsWith (juce::String ("failed  ") + name + " ") && line.contains (reason);
    };
    EXPECT_TRUE (failedLine (lines[1], "broken.wav", "exit 3: cannot read")) << lines[1];
    EXPECT_TRUE (failedLine (lines[2], "three.wav", "exit 3: the input has 3 channels")) << lines[2];
    EXPECT_TRUE (failedLine (lines[3], "exists.aiff", "exit 4: ")) << lines[3];
    EXPECT_TRUE (lines[4].startsWith ("ok      good-mono.flac")) << lines[4];
    EXPECT_EQ (lines[5], "2 of 5 files rendered into " + path (scratch, "out") + ", 3 failed");

    // An ok line gives loudness in and out, range in and out, and the peak, as
    // the file's report has them.
    const auto report = readJson (scratch / "reports/good-stereo.json");
    // Rounds to one decimal as the summary line does, so -23.04 in the report is looked for as
    // -23.0.
    const auto figure = [] (const juce::var& v) { return juce::String ((double) v, 1); };
    // Goes through CharPointer_UTF8 because juce::String expects plain ASCII from an ordinary char
    // literal.
    const auto arrow = juce::String (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    EXPECT_TRUE (lines[0].contains (figure (report["input"]["loudness"]["integratedLufs"]) + arrow
                                    + figure (report["output"]["loudness"]["integratedLufs"]) + " LUFS"))
        << lines[0];
    EXPECT_TRUE (lines[0].contains ("LRA " + figure (report["input"]["loudness"]["rangeLu"]))) << lines[0];
    EXPECT_TRUE (lines[0].contains ("peak " + juce::String ((double) report["output"]["peakDbfs"], 2) + " dBFS"))
        << lines[0];
}

TEST_F (RenderBatch, EveryFileComesOutAsItsOwnRunWouldWriteItWhateverTheJobs)
{
    (scratch / "out/exists.aiff").deleteFile();
    const juce::StringArray good { path (scratch, "good-stereo.wav"), path (scratch, "exists.aiff"),
                                   path (scratch, "good-mono.flac") };

    // Holds the bytes of each file rendered alone, in the order of good, so the same index finds
    // the matching batch output.
    std::vector<juce::MemoryBlock> single;
    for (const auto& input : good)
    {
        const auto output = scratch / ("single-" + juce::File (input).getFileName()).toRawUTF8();
        ASSERT_EQ (runRenderer ({ input, output.getFullPathName(), "--quiet" }).exitCode, 0);
        single.emplace_back();
        output.loadFileAsData (single.back());
    }

    for (const auto* jobs : { "1", "3" })
    {
        // The second round writes over the outputs of the first, so --force is needed.
        auto arguments = juce::StringArray { "--out-dir", path (scratch, "out"), "-j", jobs, "--force", "--quiet" };
        arguments.addArray (good);
        ASSERT_EQ (runApart (scratch, arguments).exitCode, 0);

        for (int i = 0; i < good.size(); ++i)
        {
            juce::MemoryBlock batch;
            (scratch / ("out/" + juce::File (good[i]).getFileName()).toRawUTF8()).loadFileAsData (batch);
            // Compares whole files, headers included, so anything that varied from run to run
            // would show.
            EXPECT_TRUE (batch == single[(size_t) i]) << good[i] << " with -j " << jobs;
        }
    }
}

TEST_F (RenderBatch, AnInterruptedBatchLeavesNothingBehind)
{
    // Long takes, so that every job is still writing when the signal comes.
    juce::StringArray arguments { "--out-dir", path (scratch, "out"),   "--report", path (scratch, "reports"),
                                  "--plot",    path (scratch, "plots"), "-j",       "3",
                                  "--quiet" };
    // Two minutes of stereo is 5,760,000 frames, about 23 MB per file at 16 bits.
    juce::AudioBuffer<float> tone (2, (int) rate * 120);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (ch, i, 0.1f * (float) std::sin (0.05 * i));
    for (const auto* name : { "long1.wav", "long2.wav", "long3.wav" })
    {
        writeAudio (scratch / name, tone, rate, 16);
        arguments.add (path (scratch, name));
    }
    // Taken after the long inputs are written and before the program starts, so any difference at
    // the end is the program's doing.
    const auto before = scratch.listing();

    // Built before the fork, so the child has only to call execv and, if that fails, _exit.
    ProgramArguments argv (arguments);

    const auto child = ::fork();
    if (child == 0)
    {
        ::execv (argv.get()[0], argv.get());
        ::_exit (127);
    }
    // On failure fork returns -1, and kill with -1 would signal every process the user may reach,
    // so the test must stop here.
    ASSERT_GT (child, 0);

    // Wait until all three jobs have staged their outputs, then interrupt.
    bool staged = false;
    for (int i = 0; i < 8000 && ! staged; ++i)
    {
        // Three more entries than before count as one staged output per job.
        staged = scratch.listing().size() >= before.size() + 3;
        if (! staged)
            juce::Thread::sleep (1);
    }
    ::kill (child, SIGINT);

    // The child is waited for before staged is asserted, so it is reaped even when the test fails.
    int status = 0;
    ::waitpid (child, &status, 0);

    ASSERT_TRUE (staged) << "the jobs never started writing";
    // The process must die of the signal itself; a normal exit with an error code does not pass.
    EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == SIGINT) << "status " << status;
    EXPECT_EQ (scratch.listing(), before);
}
