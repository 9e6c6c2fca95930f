#pragma once

#include "editor/EmbeddedImages.h"
#include "editor/SornaveAudioProcessorEditor.h"
#include "engine/SornaveAudioProcessor.h"

#include "HostParameterLog.h"
#include "SimulatedMouse.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

namespace editortest
{
//==============================================================================
/** Sets a host parameter the way a host would (normalised, notifying). */
inline void setParameter (SornaveAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline float parameterValue (SornaveAudioProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

//==============================================================================
/** Solid pictures of the sizes the window is drawn from, in colours a test can
    find again, so pixel checks do not depend on the real artwork. */
struct SyntheticArtwork
{
    static constexpr juce::uint32 bracketArgb = 0xff20c040;
    static constexpr juce::uint32 handleArgb = 0xff3050e0;
    static constexpr juce::uint32 learnIdleArgb = 0xffe0a020;

    /** The background's colour at picture pixel (px, py): a pattern that changes
        every two pixels, so each window point shows one 2 x 2 block. */
    static juce::Colour backgroundAt (int px, int py)
    {
        const auto x = px / 2, y = py / 2;
        return juce::Colour (static_cast<juce::uint8> ((x * 37) % 256), static_cast<juce::uint8> ((y * 53) % 256),
                             static_cast<juce::uint8> (((x % 3) * 100 + (y % 2) * 50) % 256));
    }

    static juce::Image solid (int width, int height, juce::uint32 argb)
    {
        juce::Image image (juce::Image::ARGB, width, height, false);
        image.clear (image.getBounds(), juce::Colour (argb));
        return image;
    }

    static juce::Image background()
    {
        juce::Image image (juce::Image::ARGB, 826, 876, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                pixels.setPixelColour (x, y, backgroundAt (x, y));

        return image;
    }

    static juce::Image forResource (const char* name)
    {
        using sornave::EmbeddedImages;
        const std::string id (name);

        if (id == EmbeddedImages::background)
            return background();
        if (id == EmbeddedImages::bracket)
            return solid (40, 22, bracketArgb);
        if (id == EmbeddedImages::handle)
            return solid (99, 47, handleArgb);
        if (id == EmbeddedImages::learnIdle)
            return solid (99, 47, learnIdleArgb);
        if (id == EmbeddedImages::glowMask)
            return solid (325, 386, 0x80ffffff);
        return {};
    }
};

/** Replaces the window's pictures while it lives. */
class ScopedImageLoader
{
public:
    explicit ScopedImageLoader (sornave::EmbeddedImages::Loader loader)
    {
        sornave::EmbeddedImages::setLoader (std::move (loader));
    }

    ~ScopedImageLoader() { sornave::EmbeddedImages::setLoader ({}); }

    static sornave::EmbeddedImages::Loader noPictures()
    {
        return [] (const char*) { return juce::Image(); };
    }

    static sornave::EmbeddedImages::Loader synthetic()
    {
        return [] (const char* name) { return SyntheticArtwork::forResource (name); };
    }
};

//==============================================================================
/** A processor whose published values the test sets, and a window on it that the
    test opens when the processor is ready. */
class EditorFixture : public ::testing::Test
{
protected:
    SornaveAudioProcessor processor;
    std::unique_ptr<SornaveAudioProcessorEditor> editor;

    SornaveAudioProcessorEditor& open()
    {
        editor = std::make_unique<SornaveAudioProcessorEditor> (processor);
        return *editor;
    }

    /** The timer's tick, as the message loop would run it every 33 ms. */
    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    /** Opens the window and lets both opening animations finish. */
    SornaveAudioProcessorEditor& openSettled()
    {
        open();
        tick (20);
        return *editor;
    }

    const juce::Label& tooltip() const { return editor->getTooltipLabel(); }

    bool tooltipVisible() const { return tooltip().isVisible() && editor->isTooltipShowing(); }

    juce::String tooltipText() const { return tooltip().getText(); }

    juce::Point<float> centreOf (juce::Component& child) const { return child.getBounds().toFloat().getCentre(); }

    /** A point given in a child's coordinates, in the window's. */
    juce::Point<float> inWindow (juce::Component& child, float x, float y) const
    {
        return child.getPosition().toFloat() + juce::Point<float> (x, y);
    }
};

//==============================================================================
// Pixels

/** Renders a component (and its children) at a scale, as the screen would show it. */
inline juce::Image snapshot (juce::Component& component, float scale = 1.0f)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

/** Calls a component's paint on a canvas larger than the component, so that what
    it draws outside its bounds is kept: the component's origin lies at
    (margin, margin) of the canvas, everything scaled by `scale`. */
inline juce::Image paintOnCanvas (juce::Component& component, int margin, float scale = 1.0f)
{
    const auto width = component.getWidth() + 2 * margin;
    const auto height = component.getHeight() + 2 * margin;
    juce::Image canvas (juce::Image::ARGB, juce::roundToInt (static_cast<float> (width) * scale),
                        juce::roundToInt (static_cast<float> (height) * scale), true);
    juce::Graphics g (canvas);
    g.addTransform (
        juce::AffineTransform::translation (static_cast<float> (margin), static_cast<float> (margin)).scaled (scale));
    component.paint (g);
    return canvas;
}

inline int maxAlphaIn (const juce::Image& image, juce::Rectangle<int> area)
{
    int maxAlpha = 0;
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            maxAlpha = juce::jmax (maxAlpha, static_cast<int> (image.getPixelAt (x, y).getAlpha()));

    return maxAlpha;
}

inline bool sameColour (juce::Colour a, juce::Colour b, int tolerance = 2)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
        && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace editortest
