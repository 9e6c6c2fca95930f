/*
 * Composites shapes in float and converts them to 8 bits at the end. A path in points becomes a
 * pixel layer in coverage(), paint() walks that layer, and blend() lays the colour over each
 * stored pixel. Colours come in straight but are stored premultiplied, so toImage() has to divide
 * by alpha again. A layer given to paint() must have the canvas' size, because its pixels are read
 * without a bounds check.
 */
#include "Canvas.h"

#include <cmath>

namespace artwork
{

Rgba Rgba::of (juce::uint32 argb)
{
    // The byte order is 0xAARRGGBB: 0x80FF0000 gives r = 1, g = b = 0 and a = 128 / 255.
    return { (float) ((argb >> 16) & 0xff) / 255.0f, (float) ((argb >> 8) & 0xff) / 255.0f,
             (float) (argb & 0xff) / 255.0f, (float) ((argb >> 24) & 0xff) / 255.0f };
}

Rgba Rgba::of (juce::uint32 rgb, float alpha) { return of (0xff000000u | rgb).withAlpha (alpha); }

Rgba Rgba::mix (Rgba from, Rgba to, float t)
{
    const auto lerp = [t] (float p, float q) { return p + (q - p) * t; };
    return { lerp (from.r, to.r), lerp (from.g, to.g), lerp (from.b, to.b), lerp (from.a, to.a) };
}

// The white target carries this colour's own alpha, so mixing leaves the opacity alone.
Rgba Rgba::lighter (float amount) const { return mix (*this, { 1.0f, 1.0f, 1.0f, a }, amount); }

Rgba Rgba::darker (float amount) const { return mix (*this, { 0.0f, 0.0f, 0.0f, a }, amount); }

// The transform must be invertible, as shaders need the way back from pixels to points.
Canvas::Canvas (int w, int h, juce::AffineTransform pointsToPixels)
    : width (w),
      height (h),
      toPixels (pointsToPixels),
      toPoints (pointsToPixels.inverted()),
      pixels ((size_t) w * (size_t) h)
{}

// The determinant is the growth in area, so its root is the growth in length: a scale of 2 has
// determinant 4 and returns 2.
float Canvas::pixelsPerPoint() const noexcept { return std::sqrt (std::abs (toPixels.getDeterminant())); }

Layer Canvas::coverage (const juce::Path& path, float dx, float dy) const
{
    // The shift comes before toPixels and so counts in points: at 2 pixels per point, dx = 5 moves
    // the shape 10 pixels.
    return Layer::fromPath (path, width, height, juce::AffineTransform::translation (dx, dy).followedBy (toPixels));
}

void Canvas::blend (int x, int y, Rgba c, float amount) noexcept
{
    const auto alpha = juce::jlimit (0.0f, 1.0f, c.a * amount);
    if (alpha <= 0.0f)
        return;

    auto& p = pixels[(size_t) y * (size_t) width + (size_t) x];
    const auto keep = 1.0f - alpha;
    p.r = c.r * alpha + p.r * keep;
    p.g = c.g * alpha + p.g * keep;
    p.b = c.b * alpha + p.b * keep;
    p.a = alpha + p.a * keep;
}

void Canvas::paint (const Layer& layer, Rgba colour)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            blend (x, y, colour, layer.get (x, y));
}

void Canvas::paint (const Layer& layer, const Shader& shader)
{
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto amount = layer.get (x, y);
            if (amount <= 0.0f)
                continue;

            // Shaders are sampled at the pixel's centre: at 2 pixels per point, pixel 0 is asked
            // for at 0.25 points.
            auto px = (float) x + 0.5f, py = (float) y + 0.5f;
            toPoints.transformPoint (px, py);
            blend (x, y, shader (px, py), amount);
        }
}

juce::Image Canvas::toImage() const
{
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    const auto toByte = [] (float v) { return (juce::uint8) juce::roundToInt (juce::jlimit (0.0f, 1.0f, v) * 255.0f); };

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto& p = pixels[(size_t) y * (size_t) width + (size_t) x];
            // Without this branch an untouched pixel would be divided by its zero alpha below.
            if (p.a <= 0.0f)
            {
                data.setPixelColour (x, y, juce::Colour (0x00000000));
                continue;
            }

            data.setPixelColour (
                x, y, juce::Colour (toByte (p.r / p.a), toByte (p.g / p.a), toByte (p.b / p.a), toByte (p.a)));
        }

    return image;
}

Shader linearGradient (juce::Point<float> from, Rgba fromColour, juce::Point<float> to, Rgba toColour)
{
    const auto axis = to - from;
    const auto lengthSquared = axis.x * axis.x + axis.y * axis.y;
    return [=] (float x, float y) {
        // Projects the point onto the axis: from (0, 0) to (10, 0), the point (5, 7) gives 50 /
        // 100 = 0.5. The two ends must differ, or the length is zero.
        const auto t = ((x - from.x) * axis.x + (y - from.y) * axis.y) / lengthSquared;
        return Rgba::mix (fromColour, toColour, juce::jlimit (0.0f, 1.0f, t));
    };
}

Shader radialGradient (juce::Point<float> centre, float radius, Rgba inner, Rgba outer)
{
    return [=] (float x, float y) {
        const auto t = centre.getDistanceFrom ({ x, y }) / radius;
        return Rgba::mix (inner, outer, juce::jlimit (0.0f, 1.0f, t));
    };
}

} // namespace artwork
