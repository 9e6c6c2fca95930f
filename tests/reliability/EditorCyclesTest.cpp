// Hosts open and close the window whenever the user asks, while the audio plays.
// A hundred windows later nothing may be left behind: no memory, no listener on the
// processor, no timer, no broken audio.

#include "reliability/support/EditorDriver.h"
#include "reliability/support/HostChecks.h"
#include "reliability/support/SpeechSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <malloc.h>
#include <thread>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SORNAVE_SANITIZER_ALLOCATOR 1
#endif
#if __has_feature(address_sanitizer)
#define SORNAVE_LEAK_SANITIZER 1
#endif
#endif

#if SORNAVE_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif
#if SORNAVE_LEAK_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

using namespace sornave::reliability;

namespace
{
/** Bytes the program holds on the heap right now. */
size_t heapInUse()
{
#if SORNAVE_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

/** An audio thread that plays speech until stopped, counting bad blocks. */
class BackgroundAudio
{
public:
    explicit BackgroundAudio (SornaveAudioProcessor& p)
        : thread ([this, &p] {
              SpeechSource speech (44100.0, 2.0, 88);
              juce::AudioBuffer<float> buffer (2, 256);
              juce::MidiBuffer midi;

              while (running.load())
              {
                  speech.fill (buffer, 256);
                  p.processBlock (buffer, midi);
                  if (findBadSample (buffer).found())
                      ++badBlocks;
                  ++blocks;
              }
          })
    {}

    ~BackgroundAudio() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }

    std::atomic<bool> running { true };
    std::atomic<long> blocks { 0 }, badBlocks { 0 };

private:
    std::thread thread;
};

/** One open-work-close cycle of the window. */
void openWorkAndClose (EditorDriver& window, SornaveAudioProcessor& p, TestRandom& random)
{
    auto* editor = window.open();
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (p.getActiveEditor(), editor);

    window.runMessageLoop (40); // at least one tick of the 33 ms refresh
    window.actAtRandom (random);
    const auto picture = window.paintOffscreen();
    EXPECT_EQ (picture.getWidth(), editor->getWidth());

    window.close();
    ASSERT_EQ (p.getActiveEditor(), nullptr);
}
} // namespace

TEST (EditorCycles, AHundredWindowsWhileAudioPlaysLeaveNothingBehind)
{
    NoBrowser noBrowser;
    SornaveAudioProcessor p;
    prepareLikeAHost (p, 44100.0, 256);
    BackgroundAudio audio (p);
    EditorDriver window (p);
    TestRandom random (100);

    // The first windows fill the image cache, the font cache and the like.
    for (int i = 0; i < 5; ++i)
        openWorkAndClose (window, p, random);

    const auto before = heapInUse();

    for (int i = 0; i < 100; ++i)
        openWorkAndClose (window, p, random);

    const auto after = heapInUse();
    audio.stop();

    // JUCE keeps the layouts of the last 128 texts it drew, up to about 1 MB; beyond
    // that the heap must not grow. An open window holds about 2 MB (its children,
    // the overlay's buffers), so even one window left behind exceeds the margin.
    EXPECT_LT (after, before + 2 * 1024 * 1024) << "heap grew by " << (after - before) << " bytes over 100 windows";

#if SORNAVE_LEAK_SANITIZER
    // Anything no longer reachable is reported here, with its allocation stack.
    EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0);
#endif
    EXPECT_GT (audio.blocks.load(), 100);
    EXPECT_EQ (audio.badBlocks.load(), 0);
}

TEST (EditorCycles, WindowsOpenedAndClosedWithoutRunningTheLoopInBetween)
{
    // Some hosts close a window before its first refresh: the posted calls of every
    // window then run after it is gone and must find nothing to do.
    NoBrowser noBrowser;
    SornaveAudioProcessor p;
    prepareLikeAHost (p, 48000.0, 128);
    BackgroundAudio audio (p);

    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        p.editorBeingDeleted (editor.get());
    }

    sornave::test::dispatchPendingMessages();
    EXPECT_EQ (p.getActiveEditor(), nullptr);
    EXPECT_EQ (noBrowser.opened, 0);

    audio.stop();
    EXPECT_EQ (audio.badBlocks.load(), 0);
}
