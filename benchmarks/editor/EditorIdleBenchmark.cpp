#include "editor/GlowTestSupport.h"
#include "editor/SornaveAudioProcessorEditor.h"
#include "engine/SornaveAudioProcessor.h"

#include <benchmark/benchmark.h>

// One second of a whole editor idling with signal present: 30 ticks of the
// editor's timer and of the glow's, each followed by a paint of the whole
// window, which is what the glow's full-size repaint asks of the host's window.
namespace
{
void BM_EditorIdleSecondWithGlow (benchmark::State& state)
{
    SornaveAudioProcessor processor;
    processor.signalPresent = true;
    auto editor = std::make_unique<SornaveAudioProcessorEditor> (processor);
    editor->stopTimer(); // ticked by hand below

    // The editor's own overlay when it has one; until then a stand-in placed
    // the way the editor places it.
    GlowOverlay* glow = nullptr;

    for (auto* child : editor->getChildren())
        if (auto* overlay = dynamic_cast<GlowOverlay*> (child))
            glow = overlay;

    std::unique_ptr<GlowOverlay> standIn;

    if (glow == nullptr)
    {
        standIn = std::make_unique<GlowOverlay> (GlowSettings {});
        standIn->setMaskImage (glowtest::loadEmbeddedMask());
        editor->addAndMakeVisible (*standIn);
        standIn->setBounds (editor->getLocalBounds());
        standIn->toFront (false);
        standIn->triggerPulse();
        glow = standIn.get();
    }

    glow->stopTimer();
    state.counters["standIn"] = standIn != nullptr ? 1.0 : 0.0;

    juce::Image window (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    juce::Graphics g (window);

    const auto frame = [&]
    {
        editor->timerCallback();

        if (standIn != nullptr)
        {
            standIn->setBreathing (processor.signalPresent.load());
            standIn->setSpotPosition (0.3f, 0.6f);
        }

        glow->timerCallback();
        editor->paintEntireComponent (g, true);
    };

    for (int i = 0; i < 120; ++i) // past the opening animations
        frame();

    for (auto _ : state)
    {
        for (int i = 0; i < 30; ++i)
            frame();

        benchmark::ClobberMemory();
    }

    glow = nullptr;
    standIn.reset();
    editor.reset();
}
BENCHMARK (BM_EditorIdleSecondWithGlow)->Unit (benchmark::kMillisecond);
} // namespace
