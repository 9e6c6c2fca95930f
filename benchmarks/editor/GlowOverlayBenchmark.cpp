#include "editor/GlowTestSupport.h"

#include <benchmark/benchmark.h>

// Window and mask sizes of the plug-in.
namespace
{
constexpr int windowWidth = 413;
constexpr int windowHeight = 438;

// An overlay in its steady state: window-sized, masked, past the opening
// pulse, breathing at mid swing, with the spot off-centre.
std::unique_ptr<GlowOverlay> makeSteadyOverlay (const juce::Image& mask)
{
    GlowSettings settings;
    settings.frameRateHz = 0; // ticks are driven here
    auto overlay = std::make_unique<GlowOverlay> (settings);
    overlay->setBounds (0, 0, windowWidth, windowHeight);
    overlay->setMaskImage (mask);
    overlay->setBreathing (true);

    for (int i = 0; i < 120; ++i)
        overlay->timerCallback();

    overlay->setSpotPosition (0.3f, 0.7f);
    return overlay;
}

// The budgeted part of a paint: the glow rendered and masked, as paint does it.
void BM_GlowRenderAndMask (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());
    overlay->updateGlowImage(); // builds the cached distance map once, outside the loop

    for (auto _ : state)
    {
        overlay->updateGlowImage();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowRenderAndMask)->Unit (benchmark::kMillisecond);

// The same with the spot over the window's edge, where the mask hides less of it.
void BM_GlowRenderAndMaskSpotAtEdge (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());
    overlay->setSpotPosition (0.02f, 0.5f);
    overlay->updateGlowImage();

    for (auto _ : state)
    {
        overlay->updateGlowImage();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowRenderAndMaskSpotAtEdge)->Unit (benchmark::kMillisecond);

// The two steps called one after the other, rendering the whole buffer.
void BM_GlowRenderThenApplyMask (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());
    overlay->applyMask();

    for (auto _ : state)
    {
        overlay->renderGlow();
        overlay->applyMask();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowRenderThenApplyMask)->Unit (benchmark::kMillisecond);

void BM_GlowRenderOnly (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());

    for (auto _ : state)
    {
        overlay->renderGlow();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowRenderOnly)->Unit (benchmark::kMillisecond);

// A whole paint into a window-sized image, as the component's paint runs it.
void BM_GlowPaint (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());
    juce::Image target (juce::Image::ARGB, windowWidth, windowHeight, true);
    juce::Graphics g (target);
    overlay->paint (g);

    for (auto _ : state)
    {
        overlay->paint (g);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowPaint)->Unit (benchmark::kMillisecond);

// One second of an idle window as far as the overlay goes: 30 ticks and 30
// paints into a window-sized image (the window's own repaint under it excluded).
void BM_GlowOneSecondIdle (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());
    juce::Image target (juce::Image::ARGB, windowWidth, windowHeight, true);
    juce::Graphics g (target);
    overlay->paint (g);

    for (auto _ : state)
    {
        for (int frame = 0; frame < 30; ++frame)
        {
            overlay->timerCallback();
            overlay->paint (g);
        }

        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowOneSecondIdle)->Unit (benchmark::kMillisecond);

void BM_GlowBuildDistanceMap (benchmark::State& state)
{
    auto overlay = makeSteadyOverlay (glowtest::makeBodyMask());

    for (auto _ : state)
    {
        overlay->buildDistanceMap();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowBuildDistanceMap)->Unit (benchmark::kMillisecond);

// The same two figures with the embedded mask picture, once it is embedded.
void BM_GlowRenderAndMaskEmbeddedMask (benchmark::State& state)
{
    const auto mask = glowtest::loadEmbeddedMask();

    if (! mask.isValid())
        return state.SkipWithError ("the glow mask picture is not embedded");

    auto overlay = makeSteadyOverlay (mask);
    overlay->updateGlowImage();

    for (auto _ : state)
    {
        overlay->updateGlowImage();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowRenderAndMaskEmbeddedMask)->Unit (benchmark::kMillisecond);

void BM_GlowBuildDistanceMapEmbeddedMask (benchmark::State& state)
{
    const auto mask = glowtest::loadEmbeddedMask();

    if (! mask.isValid())
        return state.SkipWithError ("the glow mask picture is not embedded");

    auto overlay = makeSteadyOverlay (mask);

    for (auto _ : state)
    {
        overlay->buildDistanceMap();
        benchmark::ClobberMemory();
    }
}
BENCHMARK (BM_GlowBuildDistanceMapEmbeddedMask)->Unit (benchmark::kMillisecond);

// The plain per-pixel versions, for comparison.
void BM_PlainRenderAndMask (benchmark::State& state)
{
    const auto mask = glowtest::makeBodyMask();
    auto overlay = makeSteadyOverlay (mask);
    const auto map = glowtest::buildPlainDistanceMap (mask, windowWidth, windowHeight, 8);

    for (auto _ : state)
    {
        auto glow =
            glowtest::renderPlainGlow (windowWidth, windowHeight, overlay->getSettings(), overlay->getCentreLevel(),
                                       overlay->getSpotLevel(), overlay->getSpotX(), overlay->getSpotY());
        glowtest::applyPlainMask (glow, map);
        benchmark::DoNotOptimize (glow);
    }
}
BENCHMARK (BM_PlainRenderAndMask)->Unit (benchmark::kMillisecond);

void BM_PlainBuildDistanceMap (benchmark::State& state)
{
    const auto mask = glowtest::makeBodyMask();

    for (auto _ : state)
        benchmark::DoNotOptimize (glowtest::buildPlainDistanceMap (mask, windowWidth, windowHeight, 8));
}
BENCHMARK (BM_PlainBuildDistanceMap)->Unit (benchmark::kMillisecond);
} // namespace
