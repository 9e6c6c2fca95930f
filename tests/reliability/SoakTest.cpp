// Three threads at once, as in a busy host session: the audio thread plays a vocal in
// random block sizes with automation, the message thread works the window, and a
// third thread saves and restores the state as hosts do on threads of their own.
// Run under ThreadSanitizer by scripts/run-sanitizers; any report fails the run.
//
// SORNAVE_SOAK_SECONDS sets the duration (default 3 s here, 30 s in the sanitizer run).

#include "reliability/support/EditorDriver.h"
#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <thread>

using namespace sornave::reliability;

namespace
{
double soakSeconds()
{
    if (const auto* text = std::getenv ("SORNAVE_SOAK_SECONDS"))
        if (const auto seconds = std::atof (text); seconds > 0.0)
            return seconds;

    return 3.0;
}

struct SoakCounters
{
    std::atomic<long> blocks { 0 }, automationSteps { 0 }, badBlocks { 0 };
    std::atomic<long> saves { 0 }, restores { 0 };
    long paints = 0, gestures = 0, windows = 0;
};

/** The host's audio thread: speech in random block sizes up to the prepared maximum,
    automation of both parameters the way a VST3 wrapper delivers it. */
void playAudio (SornaveAudioProcessor& p, int maxBlock, const std::atomic<bool>& running, SoakCounters& counters)
{
    SpeechSource speech (48000.0, 4.0, 1234);
    juce::AudioBuffer<float> buffer (2, maxBlock);
    juce::MidiBuffer midi;
    TestRandom random (99);
    auto* push = p.parameters.getParameter ("push");
    auto* width = p.parameters.getParameter ("bigBracketWidth");
    auto sweep = 0.0f;

    while (running.load())
    {
        if (random.between (0, 7) == 0)
        {
            sweep += 0.01f;
            auto* parameter = random.between (0, 1) == 0 ? push : width;
            const auto value = 0.5f + 0.5f * std::sin (sweep);
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
            ++counters.automationSteps;
        }

        const auto n = random.between (1, maxBlock);
        buffer.setSize (2, n, false, false, true);
        speech.fill (buffer, n);
        p.processBlock (buffer, midi);

        if (findBadSample (buffer).found())
            ++counters.badBlocks;

        ++counters.blocks;
    }
}

/** A host thread that saves the state now and then and restores one of the saved ones. */
void saveAndRestore (SornaveAudioProcessor& p, const std::atomic<bool>& running, SoakCounters& counters)
{
    TestRandom random (7);
    std::vector<juce::MemoryBlock> saved;

    while (running.load())
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        ++counters.saves;

        if (saved.size() < 8)
            saved.push_back (block);
        else
            saved[(size_t) random.between (0, 7)] = block;

        if (random.between (0, 1) == 0)
        {
            const auto& chosen = saved[(size_t) random.between (0, (int) saved.size() - 1)];
            p.setStateInformation (chosen.getData(), (int) chosen.getSize());
            ++counters.restores;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (random.between (1, 8)));
    }
}
} // namespace

TEST (Soak, AudioWindowAndStateThreadsWorkTogether)
{
    const auto seconds = soakSeconds();
    NoBrowser noBrowser;

    SornaveAudioProcessor p;
    constexpr int maxBlock = 512;
    prepareLikeAHost (p, 48000.0, maxBlock); // a fresh instance: learning starts here

    SoakCounters counters;
    std::atomic<bool> running { true };
    std::thread audio ([&] { playAudio (p, maxBlock, running, counters); });
    std::thread state ([&] { saveAndRestore (p, running, counters); });

    // This thread is the message thread: it keeps a window open, works it, and now and
    // then closes it and opens a new one, as users do.
    EditorDriver window (p);
    TestRandom random (3);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    auto nextWindowAt = std::chrono::steady_clock::now();

    while (std::chrono::steady_clock::now() < end)
    {
        if (std::chrono::steady_clock::now() >= nextWindowAt)
        {
            ASSERT_NE (window.open(), nullptr);
            ++counters.windows;
            nextWindowAt = std::chrono::steady_clock::now() + std::chrono::milliseconds (random.between (400, 1500));
        }

        window.runMessageLoop (random.between (5, 40)); // the window's timer, posted calls

        switch (random.between (0, 2))
        {
            case 0:
                window.paintOffscreen();
                ++counters.paints;
                break;
            default:
                window.actAtRandom (random);
                ++counters.gestures;
                break;
        }
    }

    window.close();
    running = false;
    audio.join();
    state.join();

    std::cout << "soak: " << seconds << " s, " << counters.blocks.load() << " blocks, "
              << counters.automationSteps.load() << " automation steps, " << counters.saves.load() << " saves, "
              << counters.restores.load() << " restores, " << counters.windows << " windows, " << counters.paints
              << " paints, " << counters.gestures << " gestures" << std::endl;

    EXPECT_EQ (counters.badBlocks.load(), 0);

    // Every thread really worked, all the time.
    EXPECT_GT (counters.blocks.load(), 1000);
    EXPECT_GT (counters.automationSteps.load(), 10);
    EXPECT_GT (counters.saves.load(), 10);
    EXPECT_GT (counters.restores.load(), 5);
    EXPECT_GT (counters.paints, 5);
    EXPECT_GT (counters.gestures, 10);
    EXPECT_GE (counters.windows, 2);

    // What is left is a consistent instance: legal values and a stable state.
    for (const auto* id : { "push", "bigBracketWidth" })
    {
        const auto value = p.parameters.getParameter (id)->getValue();
        EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << id;
    }
    EXPECT_TRUE (std::isfinite (p.referenceDb.load()));

    juce::MemoryBlock first, second;
    p.getStateInformation (first);
    SornaveAudioProcessor reopened;
    reopened.setStateInformation (first.getData(), (int) first.getSize());
    reopened.getStateInformation (second);
    EXPECT_EQ (first, second);
}
