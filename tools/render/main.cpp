/*
 * Turns command-line arguments into an action that prints text, runs a batch or renders one file,
 * and returns the outcome as the process exit code. Help and version text go to stdout, while the
 * messages printed here about a render or a failure go to stderr. Exceptions derived from
 * std::exception, whether from parsing or rendering, end in main's handlers.
 */
#include "BatchRender.h"
#include "CommandLine.h"
#include "ProgressLine.h"
#include "RenderFailure.h"
#include "RenderJob.h"
#include "RunTexts.h"
#include "StagedFile.h"

#include <juce_events/juce_events.h>

#include <cstdio>

using namespace sornave::render;

namespace
{
int renderOneFile (RenderOptions options)
{
    // Changes only the local copy, since options is passed by value.
    options.loudnessWorkers = RenderJob::loudnessWorkers();
    const auto started = juce::Time::getMillisecondCounterHiRes();
    const auto report = RenderJob (options).run();
    // Converts milliseconds to seconds, so a difference of 2500 becomes 2.5.
    const auto elapsed = (juce::Time::getMillisecondCounterHiRes() - started) * 0.001;

    // A missed target is only a warning: it prints even when quiet is set, and the exit code stays
    // success.
    if (const auto& target = report.loudnessTarget; target.has_value() && ! target->withinTolerance)
        std::fprintf (stderr, "sornave-render: '%s': %s\n", options.input.getFullPathName().toRawUTF8(),
                      runTexts::loudnessMissed (*target).toRawUTF8());

    if (! options.quiet && ProgressLine::stderrIsTerminal())
        std::fprintf (stderr, "%s\n", runTexts::closingLine (report, elapsed).toRawUTF8());

    return (int) ExitCode::success;
}
} // namespace

int main (int argc, char* argv[])
{
    // The processor's parameter tree expects JUCE's message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    StagedFile::installInterruptCleanup();

    juce::StringArray arguments;
    // Starts at 1 because argv[0] conventionally holds the program name.
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto parsed = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());

        switch (parsed.action)
        {
            case CommandLineAction::showHelp: std::fputs (helpText().toRawUTF8(), stdout); return 0;
            case CommandLineAction::showVersion: std::fputs (versionText().toRawUTF8(), stdout); return 0;
            case CommandLineAction::renderBatch: return BatchRender (parsed.options, parsed.batch).run();
            case CommandLineAction::render: return renderOneFile (parsed.options);
        }
        // Reached only if the action matches none of the cases.
        return (int) ExitCode::internal;
    }
    catch (const RenderFailure& failure)
    {
        // Handled ahead of std::exception so the failure's own exit code is kept.
        std::fprintf (stderr, "sornave-render: %s\n", failure.what());
        return (int) failure.code;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "sornave-render: internal error: %s\n", error.what());
        return (int) ExitCode::internal;
    }
}
