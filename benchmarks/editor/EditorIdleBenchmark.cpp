#include "editor/EmulatedScreen.h"
#include "editor/GlowOverlay.h"
#include "editor/SornaveAudioProcessorEditor.h"
#include "engine/SornaveAudioProcessor.h"

#include <benchmark/benchmark.h>

// One second of a whole window left open: 30 ticks of the editor's timer and of
// the glow's, each followed by what the screen has to paint for it, the areas
// the window asked to repaint (as a software-rendered window paints them).
namespace
{
struct Session
{
    bool signal;
    float inputDb, outputDb;
};

void runWindowSecond (benchmark::State& state, const Session& session)
{
    SornaveAudioProcessor processor;
    processor.signalPresent = session.signal;
    auto editor = std::make_unique<SornaveAudioProcessorEditor> (processor);
    auto& glow = *editor->getGlowOverlay();
    editor->stopTimer(); // both timers are ticked by hand below
    glow.stopTimer();
    editortest::EmulatedScreen screen (*editor);

    int frameCount = 0;
    double paintedPoints = 0.0;

    const auto frame = [&] {
        // A voice moves both levels a little on every tick; silence holds them.
        const auto wobble = session.signal ? 0.7f * (float) ((frameCount * 7) % 5) : 0.0f;
        processor.inputLevelSlowDb = session.inputDb + wobble;
        processor.outputLevelSlowDb = session.outputDb - wobble;
        ++frameCount;

        editor->timerCallback();
        glow.timerCallback();

        for (const auto& r : screen.update())
            paintedPoints += (double) r.getWidth() * r.getHeight();
    };

    for (int i = 0; i < 150; ++i) // past the opening animations and the glow's rise
        frame();

    paintedPoints = 0.0;

    for (auto _ : state)
    {
        for (int i = 0; i < 30; ++i)
            frame();

        benchmark::ClobberMemory();
    }

    const auto window = (double) editor->getWidth() * editor->getHeight();
    state.counters["painted_windows_per_s"] = paintedPoints / window / (double) state.iterations();
}

void BM_EditorIdleSecondWithGlow (benchmark::State& state) { runWindowSecond (state, { true, -24.0f, -27.0f }); }
BENCHMARK (BM_EditorIdleSecondWithGlow)->Unit (benchmark::kMillisecond);

void BM_EditorIdleSecondSilent (benchmark::State& state) { runWindowSecond (state, { false, -70.0f, -70.0f }); }
BENCHMARK (BM_EditorIdleSecondSilent)->Unit (benchmark::kMillisecond);
} // namespace
