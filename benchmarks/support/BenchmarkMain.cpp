#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

// The main of every benchmark program. JUCE is set up here and shut down before
// main returns: an initialiser held in a function's static would shut JUCE down
// while the exit handlers run, after some of JUCE's own statics are gone.
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
