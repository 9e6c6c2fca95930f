#pragma once

#include "Layer.h"

#include <functional>

namespace artwork
{

// A straight (not premultiplied) colour in float, 0 to 1 per channel.
struct Rgba
{
    float r = 0.0f, g = 0.0f, b = 0.0f, a = 0.0f;

    static Rgba of (juce::uint32 argb);
    static Rgba of (juce::uint32 rgb, float alpha);
    static Rgba mix (Rgba from, Rgba to, float t);
    Rgba withAlpha (float alpha) const { return { r, g, b, alpha }; }
    Rgba lighter (float amount) const; // towards white by amount (0 to 1)
    Rgba darker (float amount) const;  // towards black by amount (0 to 1)
};

// Colour as a function of position, in the canvas' drawing units (points).
using Shader = std::function<Rgba (float x, float y)>;

// A float RGBA picture that shapes are drawn on in points and composited
// source-over; it turns into an 8-bit image only at the end.
class Canvas
{
public:
    Canvas (int widthPixels, int heightPixels, juce::AffineTransform pointsToPixels);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }
    float pixelsPerPoint() const noexcept;

    // Coverage of a path given in points, moved by (dx, dy) points first.
    Layer coverage (const juce::Path& pathInPoints, float dx = 0.0f, float dy = 0.0f) const;

    void paint (const Layer& coverage, Rgba colour);
    void paint (const Layer& coverage, const Shader& shader);

    juce::Image toImage() const;

private:
    struct Premultiplied
    {
        float r = 0, g = 0, b = 0, a = 0;
    };

    void blend (int x, int y, Rgba colour, float amount) noexcept;

    int width, height;
    juce::AffineTransform toPixels, toPoints;
    std::vector<Premultiplied> pixels;
};

// Shaders used throughout the artwork.
Shader linearGradient (juce::Point<float> from, Rgba fromColour, juce::Point<float> to, Rgba toColour);
Shader radialGradient (juce::Point<float> centre, float radius, Rgba inner, Rgba outer);

} // namespace artwork
