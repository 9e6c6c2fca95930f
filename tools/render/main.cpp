#include "CommandLine.h"
#include "RenderFailure.h"
#include "RenderJob.h"
#include "StagedFile.h"

#include <juce_events/juce_events.h>

#include <cstdio>

using namespace sornave::render;

int main (int argc, char* argv[])
{
    // The processor's parameter tree expects JUCE's message machinery to exist.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    StagedFile::installInterruptCleanup();

    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto parsed = parseCommandLine (arguments, juce::File::getCurrentWorkingDirectory());

        switch (parsed.action)
        {
            case CommandLineAction::showHelp:    std::fputs (helpText().toRawUTF8(), stdout); return 0;
            case CommandLineAction::showVersion: std::fputs (versionText().toRawUTF8(), stdout); return 0;
            case CommandLineAction::render:      break;
        }

        RenderJob (parsed.options).run();
        return (int) ExitCode::success;
    }
    catch (const RenderFailure& failure)
    {
        std::fprintf (stderr, "sornave-render: %s\n", failure.what());
        return (int) failure.code;
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "sornave-render: internal error: %s\n", error.what());
        return (int) ExitCode::internal;
    }
}
