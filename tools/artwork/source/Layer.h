#pragma once

#include <juce_graphics/juce_graphics.h>
#include <vector>

namespace artwork
{

// A coverage map, 0 to 1 per pixel, kept in float so that blurred and combined
// shading stays smooth instead of banding at 8 bits.
class Layer
{
public:
    Layer (int width, int height, float initial = 0.0f);

    // Rasterises the path, anti-aliased, with the given transform into pixels.
    static Layer fromPath (const juce::Path& path, int width, int height, const juce::AffineTransform& toPixels);

    int getWidth() const noexcept { return width; }
    int getHeight() const noexcept { return height; }

    float get (int x, int y) const noexcept { return values[index (x, y)]; }
    void set (int x, int y, float v) noexcept { values[index (x, y)] = v; }

    // Separable Gaussian blur; pixels beyond the border repeat the border.
    Layer blurred (float sigmaPixels) const;
    Layer inverted() const;
    Layer times (const Layer& other) const;
    Layer scaled (float factor) const;

private:
    size_t index (int x, int y) const noexcept { return (size_t) y * (size_t) width + (size_t) x; }

    int width, height;
    std::vector<float> values;
};

} // namespace artwork
