/*
 * Checks what the renderer shows while it works, mostly by running the real program.
 * runOnTerminal() starts it on a pseudo-terminal, collects its text until that closes and then
 * fetches the exit code; runRenderer() gives the contrasting run through a pipe. The fixture
 * writes the test audio to a scratch folder, which has to happen before a run. The last tests call
 * ProgressLine directly for the wording and for the rule on when to show it.
 */
#include "support/RenderTestSupport.h"

#include "ProgressLine.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace sornave::render;
using namespace sornave::render::testing;

namespace
{
struct TerminalRun
{
    // Stays -1 if the program could not be started, and is -1 too if a signal ended it.
    int exitCode = -1;
    juce::String terminalText; // everything the program wrote to its terminal
};

/** Runs the renderer with stdout and stderr on a pseudo-terminal, as in a shell. */
TerminalRun runOnTerminal (const juce::StringArray& arguments)
{
    // Built before the fork, so the child has nothing left to do but execute the program.
    ProgramArguments argv (arguments);

    int terminal = -1;
    const auto child = ::forkpty (&terminal, nullptr, nullptr, nullptr);
    // execv() returns only on failure. _exit() then ends the child without running the exit
    // handlers or flushing the buffered output it inherited from the test process. 127 is the
    // shell's code for a command that could not be run.
    if (child == 0)
    {
        ::execv (argv.get()[0], argv.get());
        ::_exit (127);
    }

    TerminalRun run;
    if (child < 0)
    {
        ADD_FAILURE() << "forkpty failed";
        return run;
    }

    juce::MemoryOutputStream text;
    char chunk[4096];
    // Reads to the end before waiting for the child. The other way round, a child with more text
    // than the terminal buffers would block on writing while the test blocked on waiting.
    for (;;)
    {
        const auto got = ::read (terminal, chunk, sizeof (chunk));
        if (got <= 0)
            break; // EIO once the child has gone
        text.write (chunk, (size_t) got);
    }
    ::close (terminal);

    int status = 0;
    ::waitpid (child, &status, 0);
    run.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    // By default a terminal turns a newline into carriage return plus newline;
    // StringArray::fromLines(), used below, accepts both as one line end.
    run.terminalText = text.toString();
    return run;
}

class RenderProgress : public ::testing::Test
{
protected:
    void writeSeconds (const char* name, double seconds)
    {
        constexpr double rate = 8000.0;
        // `seconds` must be more than 0.5 for the phrase to have any length.
        writeAudio (scratch / name, makePhrases (rate, 1, { { -20.0f, seconds - 0.5, 0.2 } }).samples, rate);
    }

    juce::StringArray renderArguments (const char* input) const
    {
        // The quiet test renders twice to the same out.wav, so its second run can meet an existing
        // file.
        return { (scratch / input).getFullPathName(), (scratch / "out.wav").getFullPathName(), "--force" };
    }

    ScratchFolder scratch;
};
} // namespace

TEST_F (RenderProgress, LongFileOnATerminalShowsPercentSpeedAndTimeLeftThenTheClosingLine)
{
    writeSeconds ("long.wav", 20.0);
    const auto run = runOnTerminal (renderArguments ("long.wav"));

    ASSERT_EQ (run.exitCode, 0) << run.terminalText;
    // The captured text holds every state the line went through, so these checks search it instead
    // of comparing it whole.
    EXPECT_TRUE (run.terminalText.contains ("rendering 100%")) << run.terminalText;
    EXPECT_TRUE (run.terminalText.contains ("x real time")) << run.terminalText;
    EXPECT_TRUE (run.terminalText.contains ("0:00 left")) << run.terminalText;

    // The progress line ends, and the last line sums the run up: loudness in
    // and out, range, true peak, and the output's peak against the ceiling.
    const auto lines = juce::StringArray::fromLines (run.terminalText.trimEnd());
    const auto closing = lines[lines.size() - 1];
    EXPECT_TRUE (closing.startsWith ("done in ")) << run.terminalText;
    for (const auto* part : { " LUFS, LRA ", " LU, true peak ", " dBTP; peak ", " dBFS, 0 samples over -1 dBFS" })
        EXPECT_TRUE (closing.contains (part)) << part << " in " << closing;
}

TEST_F (RenderProgress, ShortFilesOnATerminalShowOnlyTheClosingLine)
{
    // Too short for a progress line, but the closing line does not depend on length.
    writeSeconds ("short.wav", 3.0);
    const auto text = runOnTerminal (renderArguments ("short.wav")).terminalText;
    EXPECT_FALSE (text.contains ("rendering")) << text;
    EXPECT_TRUE (text.startsWith ("done in ")) << text;
    EXPECT_EQ (juce::StringArray::fromLines (text.trimEnd()).size(), 1) << text;
}

TEST_F (RenderProgress, QuietOrAPipeShowNothing)
{
    writeSeconds ("long.wav", 20.0);

    auto quiet = renderArguments ("long.wav");
    // On a terminal a file this long would show its progress; --quiet must remove that and the
    // closing line too.
    quiet.add ("--quiet");
    EXPECT_EQ (runOnTerminal (quiet).terminalText, "");

    const auto piped = runRenderer (renderArguments ("long.wav"));
    EXPECT_EQ (piped.exitCode, 0);
    EXPECT_EQ (piped.output, "") << "stderr is a pipe here, not a terminal";
}

TEST_F (RenderProgress, ABatchOnATerminalShowsOneLineForAllItsFilesThenTheSummary)
{
    // Each file is long enough to show a line of its own when rendered alone, and 12 + 9 gives the
    // 0:21 expected below.
    writeSeconds ("a.wav", 12.0);
    writeSeconds ("b.wav", 9.0);
    (scratch / "out").createDirectory();

    const auto run = runOnTerminal ({ "--out-dir", (scratch / "out").getFullPathName(), "-j", "2",
                                      (scratch / "a.wav").getFullPathName(), (scratch / "b.wav").getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.terminalText;

    // The line counts files and audio for the whole batch and ends complete.
    EXPECT_TRUE (run.terminalText.contains ("rendering 2 of 2 files done   0:21 of 0:21 audio   ")) << run.terminalText;
    EXPECT_TRUE (run.terminalText.contains ("x real time")) << run.terminalText;
    EXPECT_FALSE (run.terminalText.contains ("rendering 100%")) << "no line of a single file's own";

    const auto lines = juce::StringArray::fromLines (run.terminalText.trimEnd());
    // Counted from the end because the amount of progress text before the summary varies. The
    // files are listed in the order given, although two jobs may finish in either order.
    EXPECT_TRUE (lines[lines.size() - 3].startsWith ("ok      a.wav")) << run.terminalText;
    EXPECT_TRUE (lines[lines.size() - 2].startsWith ("ok      b.wav")) << run.terminalText;
    EXPECT_TRUE (lines[lines.size() - 1].startsWith ("2 of 2 files rendered into ")) << run.terminalText;
}

TEST (ProgressLineText, StatesPercentSpeedAndTimeLeft)
{
    // 0.425 shows as 42%, 612.4 as 612x, and 75 seconds as 1:15.
    EXPECT_EQ (ProgressLine::format (0.425, 612.4, 75.0), "rendering  42%   612x real time   1:15 left");
    EXPECT_EQ (ProgressLine::format (1.0, 1500.0, 0.0), "rendering 100%   1500x real time   0:00 left");
    // Out-of-range input is held to the limits: 1.7 shows as 100%, and -3 seconds as 0:00.
    EXPECT_EQ (ProgressLine::format (1.7, 10.0, -3.0), "rendering 100%   10x real time   0:00 left");
}

TEST (ProgressLineText, ForABatchStatesFilesAudioAndSpeed)
{
    // 754 seconds are 12:34. Minutes run on past 60 without hours, so 4800 seconds are 80:00.
    EXPECT_EQ (ProgressLine::formatBatch (3, 8, 754.0, 4800.0, 1312.4),
               "rendering 3 of 8 files done   12:34 of 80:00 audio   1312x real time");
    // Without a speed yet, dots take the place of "0x real time".
    EXPECT_EQ (ProgressLine::formatBatch (0, 2, 0.0, 30.0, 0.0),
               "rendering 0 of 2 files done   0:00 of 0:30 audio   ...");
}

TEST (ProgressLineText, ShownOnlyForLongFilesOnATerminalWithoutQuiet)
{
    EXPECT_TRUE (ProgressLine::shouldShow (false, 6.0, true));
    EXPECT_FALSE (ProgressLine::shouldShow (true, 6.0, true));
    EXPECT_FALSE (ProgressLine::shouldShow (false, 6.0, false));
    // A file of exactly the minimum length gets no line; it has to be longer.
    EXPECT_FALSE (ProgressLine::shouldShow (false, ProgressLine::minimumSeconds, true));
}
