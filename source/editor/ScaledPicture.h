#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sornave
{
/** A picture drawn over a window's whole area, scaled once per screen scale and
    then copied pixel for pixel. Where all of the scaled pixels are opaque, an RGB
    copy is drawn: each pixel is then stored rather than blended, the same bytes
    for less work. */
class ScaledPicture
{
public:
    /** Draws the picture over the bounds (in points) of the graphics' component. */
    void draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds);

    /** The part of the bounds drawn from the RGB copy, in points; empty if none. */
    juce::Rectangle<int> getOpaqueArea() const noexcept { return opaqueArea; }

private:
    void make (const juce::Image& picture, juce::Rectangle<int> bounds, float scale);

    juce::Image blended;             // ARGB: the picture at the scale
    juce::Image stored;              // RGB copy of it
    juce::Rectangle<int> opaqueArea; // every pixel of `blended` inside is opaque
    juce::Rectangle<int> madeForBounds;
    float madeForScale = 0.0f;
};
} // namespace sornave
