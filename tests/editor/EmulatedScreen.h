#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace editortest
{
/** What the screen shows of a component tree that is not on the desktop: a frame
    buffer that is brought up to date the way JUCE's software-rendered windows do
    it. Every repaint inside the tree is recorded (through the root's cached-image
    hook, which sees each repaint of the root and of its children); update() then
    clears the recorded area and paints the tree into it alone, clipped to it, at
    the screen's scale. What was not repainted keeps its old pixels, so a repaint
    that a change forgot shows up as a stale frame. */
class EmulatedScreen
{
public:
    explicit EmulatedScreen (juce::Component& rootToShow, float scaleFactor = 1.0f)
        : root (&rootToShow),
          scale (scaleFactor),
          frame (juce::Image::ARGB, juce::roundToInt ((float) rootToShow.getWidth() * scaleFactor),
                 juce::roundToInt ((float) rootToShow.getHeight() * scaleFactor), true)
    {
        // Repaints reach the hook only while the root is visible, as in a window.
        rootToShow.setVisible (true);
        rootToShow.setCachedComponentImage (new Recorder (*this));
        pending = rootToShow.getLocalBounds(); // a new window is painted whole
    }

    ~EmulatedScreen()
    {
        if (root != nullptr)
            root->setCachedComponentImage (nullptr);
    }

    /** Paints what was asked for since the last update and returns that area, in
        the root's coordinates. */
    juce::RectangleList<int> update()
    {
        auto area = pending;
        pending.clear();
        area.clipTo (root->getLocalBounds());

        if (area.isEmpty())
            return area;

        juce::RectangleList<int> physical;

        for (const auto& r : area)
            physical.add ((r.toFloat() * scale).getSmallestIntegerContainer().getIntersection (frame.getBounds()));

        for (const auto& r : physical)
            frame.clear (r);

        juce::Graphics g (frame);
        g.reduceClipRegion (physical);
        g.addTransform (juce::AffineTransform::scale (scale));
        root->paintEntireComponent (g, true);

        return area;
    }

    const juce::Image& getFrame() const noexcept { return frame; }

    /** FNV-1a over the frame's bytes, row by row. */
    std::uint64_t frameHash() const
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pixels.height; ++y)
        {
            const auto* row = pixels.getLinePointer (y);

            for (int i = 0; i < pixels.width * pixels.pixelStride; ++i)
            {
                hash ^= row[i];
                hash *= 0x100000001b3ull;
            }
        }

        return hash;
    }

private:
    struct Recorder : juce::CachedComponentImage
    {
        explicit Recorder (EmulatedScreen& s)
            : screen (s)
        {}

        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            screen.pending.add (screen.root->getLocalBounds());
            return true;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            screen.pending.add (area);
            return true;
        }
        void releaseResources() override {}

        EmulatedScreen& screen;
    };

    juce::Component::SafePointer<juce::Component> root;
    const float scale;
    juce::Image frame;
    juce::RectangleList<int> pending;
};
} // namespace editortest
