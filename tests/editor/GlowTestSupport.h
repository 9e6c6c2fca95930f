#pragma once

// Helpers shared by the glow overlay's tests and benchmarks: a plain,
// pixel-by-pixel version of the glow's three drawing steps, written for
// clarity rather than speed, to compare the overlay's bytes against, and a
// synthetic body mask of the real mask's size.

#include "editor/EmbeddedImages.h"
#include "editor/GlowOverlay.h"

#include <cmath>
#include <cstring>

namespace glowtest
{
inline juce::Colour levelled (juce::Colour c, float a) { return c.withAlpha (juce::jlimit (0.0f, 1.0f, a)); }

/** Both radial glows, straight onto a cleared buffer of the given size. */
inline juce::Image renderPlainGlow (int width, int height, const GlowSettings& s, float centreLevel, float spotLevel,
                                    float spotX, float spotY)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), juce::Colour (0x00000000));
    juce::Graphics g (image);

    const auto w = (float) width, h = (float) height, m = juce::jmax (w, h);
    const juce::Colour white (0xFFFFFFFF);

    if (centreLevel > 0.001f)
    {
        juce::ColourGradient grad (levelled (white, centreLevel), w * 0.5f, h * 0.5f,
                                   s.outerColour.withAlpha ((juce::uint8) 0), w * 0.5f + m * 0.95f, h * 0.5f, true);
        grad.addColour (0.1, levelled (white, centreLevel * 0.85f));
        grad.addColour (0.25, levelled (s.midColour, centreLevel * 0.6f));
        grad.addColour (0.4, levelled (s.midColour, centreLevel * 0.35f));
        grad.addColour (0.55, levelled (s.outerColour, centreLevel * 0.2f));
        grad.addColour (0.7, levelled (s.outerColour, centreLevel * 0.1f));
        grad.addColour (1.0, levelled (s.outerColour, centreLevel * 0.05f));
        g.setGradientFill (grad);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    }

    if (spotLevel > 0.001f)
    {
        const auto px = w * spotX, py = h * spotY;
        juce::ColourGradient grad (levelled (white, spotLevel), px, py, s.outerColour.withAlpha ((juce::uint8) 0),
                                   px + m * s.spotRadius, py, true);
        grad.addColour (0.15, levelled (white, spotLevel * 0.75f));
        grad.addColour (0.3, levelled (s.midColour, spotLevel * 0.45f));
        grad.addColour (0.5, levelled (s.outerColour, spotLevel * 0.15f));
        grad.addColour (0.7, levelled (s.outerColour, spotLevel * 0.03f));
        g.setGradientFill (grad);
        g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, w, h));
    }

    return image;
}

/** The distance map, step by step with per-pixel accessors. */
inline juce::Image buildPlainDistanceMap (const juce::Image& mask, int width, int height, int e)
{
    juce::Image map (juce::Image::SingleChannel, width, height, true);
    map.clear (map.getBounds(), juce::Colour (0xFFFFFFFF));

    const int mw = mask.getWidth(), mh = mask.getHeight();
    const int offX = (width - mw) / 2, offY = (height - mh) / 2;
    const auto insideMap = [&] (int x, int y) { return x >= 0 && y >= 0 && x < width && y < height; };
    const auto solid = [&] (int x, int y) {
        return x >= 0 && y >= 0 && x < mw && y < mh && mask.getPixelAt (x, y).getAlpha() > 0;
    };
    const auto setValue = [&] (int x, int y, int v) {
        map.setPixelAt (x, y, juce::Colour ((juce::uint8) 0, 0, 0, (juce::uint8) v));
    };

    for (int my = 0; my < mh; ++my)
        for (int mx = 0; mx < mw; ++mx)
            if (solid (mx, my) && insideMap (mx + offX, my + offY))
                setValue (mx + offX, my + offY, 0);

    for (int my = -e; my <= mh + e - 1; ++my)
        for (int mx = -e; mx <= mw + e - 1; ++mx)
        {
            const int bx = mx + offX, by = my + offY;

            if (! insideMap (bx, by) || map.getPixelAt (bx, by).getAlpha() == 0)
                continue;

            float u = (float) (e + 1);

            for (int oy = -e; oy <= e; ++oy)
                for (int ox = -e; ox <= e; ++ox)
                    if (solid (mx + ox, my + oy))
                        u = juce::jmin (u, std::sqrt ((float) (ox * ox + oy * oy)));

            if (u <= (float) e)
                setValue (bx, by, (int) (u / (float) e * 255.0f));
        }

    return map;
}

/** Cuts the mask out of a rendered glow, pixel by pixel. */
inline void applyPlainMask (juce::Image& glow, const juce::Image& map)
{
    for (int y = 0; y < glow.getHeight(); ++y)
        for (int x = 0; x < glow.getWidth(); ++x)
        {
            const int d = map.getPixelAt (x, y).getAlpha();

            if (d == 255)
                continue;

            if (d == 0)
            {
                glow.setPixelAt (x, y, juce::Colour (0x00000000));
                continue;
            }

            const auto c = glow.getPixelAt (x, y);
            glow.setPixelAt (x, y, c.withAlpha ((juce::uint8) (c.getAlpha() * d / 255)));
        }
}

/** A whole paint's pixels, the plain way: render, then mask when there is one. */
inline juce::Image paintPlain (const GlowOverlay& overlay, const juce::Image& mask)
{
    auto glow =
        renderPlainGlow (overlay.getWidth(), overlay.getHeight(), overlay.getSettings(), overlay.getCentreLevel(),
                         overlay.getSpotLevel(), overlay.getSpotX(), overlay.getSpotY());

    if (mask.isValid())
        applyPlainMask (
            glow, buildPlainDistanceMap (mask, glow.getWidth(), glow.getHeight(), overlay.getSettings().maskEdgeWidth));
    return glow;
}

/** True when both images have the same format, size and pixel bytes. */
inline bool sameBytes (const juce::Image& a, const juce::Image& b)
{
    if (a.getFormat() != b.getFormat() || a.getBounds() != b.getBounds())
        return false;

    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData db (b, juce::Image::BitmapData::readOnly);
    const auto rowBytes = (size_t) (da.width * da.pixelStride);

    for (int y = 0; y < da.height; ++y)
        if (std::memcmp (da.getLinePointer (y), db.getLinePointer (y), rowBytes) != 0)
            return false;

    return true;
}

/** The embedded glow mask picture, or a null image while it is not embedded. */
inline juce::Image loadEmbeddedMask()
{
    return sornave::EmbeddedImages::loadEmbedded (sornave::EmbeddedImages::glowMask);
}

/** Stand-in for the real mask: a rounded body of the mask's size, partly
    transparent, with a brighter left slot, two darker slots and a few fully
    transparent holes where lettering would be. */
inline juce::Image makeBodyMask (int width = 325, int height = 386)
{
    juce::Image mask (juce::Image::ARGB, width, height, true);
    const auto w = (float) width, h = (float) height;

    {
        juce::Graphics g (mask);
        g.setColour (juce::Colour (0x99302418));
        g.fillRoundedRectangle (0.0f, 0.0f, w, h, juce::jmin (w, h) * 0.12f);

        const auto slotTop = h * 0.3f, slotHeight = h * 0.48f;
        g.setColour (juce::Colour (0xF2EDE4DA));
        g.fillRoundedRectangle (w * 0.18f, slotTop, w * 0.14f, slotHeight, w * 0.07f);
        g.setColour (juce::Colour (0xC0201810));
        g.fillRoundedRectangle (w * 0.37f, slotTop, w * 0.28f, slotHeight, w * 0.07f);
        g.fillRoundedRectangle (w * 0.70f, slotTop, w * 0.14f, slotHeight, w * 0.07f);
    }

    // Holes: the glow shows through them with a soft edge inside the body.
    for (int i = 0; i < 6; ++i)
        mask.clear ({ (int) (w * (0.2f + 0.1f * (float) i)), (int) (h * 0.18f), (int) (w * 0.05f), (int) (h * 0.04f) });

    return mask;
}
} // namespace glowtest
