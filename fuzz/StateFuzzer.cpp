// Arbitrary bytes as the state block a host hands back: a project file from another
// version, a damaged file, a preset meant for another plug-in. Whatever arrives, the
// instance must stay usable and keep a state that survives its own round trip.
#include "engine/SornaveAudioProcessor.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "state fuzzer: %s\n", what);
    std::abort();
}

/** The XML text of a state block this plug-in wrote, for messages. */
juce::String xmlText (const juce::MemoryBlock& block)
{
    return block.getSize() > 9
        ? juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
        : juce::String();
}

/** The state block of a new instance, saved once at start-up. */
juce::MemoryBlock& freshState()
{
    static juce::MemoryBlock block;
    return block;
}

void checkParametersAreUsable (SornaveAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const auto normalised = parameter->getValue();

        if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
            fail ("a parameter left its range");
    }

    if (! std::isfinite (processor.referenceDb.load()) || ! std::isfinite (processor.publishedReferenceDb.load()))
        fail ("the target is not a finite number");
}

void checkAudioStaysFinite (SornaveAudioProcessor& processor)
{
    constexpr int blockSize = 64;
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (int block = 0; block < 4; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, 0.5f * std::sin (0.05f * (float) (block * blockSize + i)));

        processor.processBlock (buffer, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (buffer.getSample (ch, i)))
                    fail ("a restored state made the output non-finite");
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Parameter trees start timers, so a message manager must exist, as in a host.
    juce::initialiseJuce_GUI();

    // JUCE keeps its shutdown list in a function-local static that the first timer
    // creates. Shutting down from an exit handler registered after it exists runs
    // before that list is destroyed.
    {
        SornaveAudioProcessor first, second;
        first.getStateInformation (freshState());
        second.setStateInformation (freshState().getData(), (int) freshState().getSize());

        juce::MemoryBlock again;
        second.getStateInformation (again);
        if (again != freshState())
            fail ("a new instance's state does not survive its own round trip");
    }
    std::atexit ([] { juce::shutdownJuce_GUI(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > (std::size_t) std::numeric_limits<int>::max())
        return 0;

    SornaveAudioProcessor restored;
    restored.setStateInformation (data, (int) size);
    checkParametersAreUsable (restored);

    // Whatever was accepted must save as a state that restores to the same bytes.
    juce::MemoryBlock first;
    restored.getStateInformation (first);

    // Most inputs are refused and leave a fresh instance's state, already checked.
    if (first == freshState())
        return 0;

    SornaveAudioProcessor again;
    again.setStateInformation (first.getData(), (int) first.getSize());

    juce::MemoryBlock second;
    again.getStateInformation (second);

    if (first != second)
    {
        std::fprintf (stderr, "first save:  %s\nsecond save: %s\n", xmlText (first).toRawUTF8(),
                      xmlText (second).toRawUTF8());
        fail ("save, restore, save changed the bytes");
    }

    checkAudioStaysFinite (restored);
    return 0;
}
