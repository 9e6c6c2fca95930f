#include "Artwork.h"
#include "Layout.h"
#include "Logo.h"
#include "Palette.h"
#include "Relief.h"

namespace artwork
{

juce::Path makeLogoShape() { return makeLogoMark (layout::logoMark); }

juce::Path makeMakerLettering (const Typefaces& faces)
{
    return makeCapitals (faces.regular, "TOLBARD AUDIO", layout::centreX, layout::makerBaseline, layout::makerCapHeight,
                         2.6f);
}

juce::Path makeProductLettering (const Typefaces& faces)
{
    return makeCapitals (faces.bold, "SORNAVE", layout::centreX, layout::productBaseline, layout::productCapHeight,
                         4.0f);
}

namespace
{
using namespace layout;

void paintBackdrop (Canvas& canvas)
{
    // Mostly top to bottom, a little left to right, so both lower corners end dark.
    const Shader backdrop = [] (float x, float y) {
        const auto t = 0.92f * y / (float) windowHeight + 0.08f * x / (float) windowWidth;
        return Rgba::mix (palette::backdropTopLeft, palette::backdropBottom, juce::jlimit (0.0f, 1.0f, t));
    };
    canvas.paint (Layer (canvas.getWidth(), canvas.getHeight(), 1.0f), backdrop);
}

void paintBody (Canvas& canvas)
{
    const auto shape = bodyShape();

    // A wide soft shadow and a tighter one where the plate meets the backdrop.
    relief::dropShadow (canvas, shape, { 5.0f, 9.0f }, 13.0f, palette::shadow.withAlpha (0.38f));
    relief::dropShadow (canvas, shape, { 1.2f, 2.2f }, 2.2f, palette::shadow.withAlpha (0.30f));

    canvas.paint (canvas.coverage (shape),
                  linearGradient (body.getTopLeft(), palette::bodyLight, body.getBottomRight(), palette::bodyDark));

    // A broad sheen from the top left makes the plate look softly domed.
    canvas.paint (canvas.coverage (shape),
                  radialGradient ({ body.getX() + 60.0f, body.getY() + 40.0f }, 300.0f,
                                  palette::highlight.withAlpha (0.06f), palette::highlight.withAlpha (0.0f)));

    // Rounded edges: a lit rim along the top left, shade along the bottom right.
    relief::innerEdge (canvas, shape, { 7.0f, 8.0f }, 9.0f, palette::highlight.withAlpha (0.12f));
    relief::innerEdge (canvas, shape, { -8.0f, -9.0f }, 11.0f, palette::shadow.withAlpha (0.14f));
    relief::innerEdge (canvas, shape, { 1.2f, 1.4f }, 1.2f, palette::highlight.withAlpha (0.50f));
    relief::innerEdge (canvas, shape, { -1.2f, -1.5f }, 1.5f, palette::shadow.withAlpha (0.22f));
}

// A repeatable value in -1..1 for each pixel, for grain that is the same on every run.
float pixelNoise (float x, float y)
{
    auto h = (juce::uint32) (int) x * 73856093u ^ (juce::uint32) (int) y * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return (float) (h & 0xffffu) / 32767.5f - 1.0f;
}

void paintSlots (Canvas& canvas)
{
    // Frosted glass: lit from above, glowing in its depth and dimming towards
    // the walls, with a fine even grain. The middle shows the plain colour.
    const Shader frosted = [] (float x, float y) {
        const auto centre = leftSlot.getCentre();
        const auto t = (y - centre.y) / (leftSlot.getHeight() * 0.5f); // -1 at the top, +1 at the bottom
        auto c = t < 0.0f ? palette::frostedSlot.lighter (-0.06f * t) : palette::frostedSlot.darker (0.03f * t);
        c = c.darker (0.05f * juce::jmin (1.0f, std::abs (x - centre.x) / (leftSlot.getWidth() * 0.5f)));

        const auto grain = pixelNoise (x * pixelsPerPoint, y * pixelsPerPoint) * 0.018f;
        return grain > 0.0f ? c.lighter (grain) : c.darker (-grain);
    };
    relief::recess (canvas, leftSlotShape(), frosted);

    // The dark floors dim towards the top, where the wall shades them.
    const auto dark = [] (juce::Rectangle<float> slot) {
        return linearGradient ({ 0.0f, slot.getY() }, palette::darkSlot.darker (0.04f), { 0.0f, slot.getCentreY() },
                               palette::darkSlot);
    };
    relief::recess (canvas, middleSlotShape(), dark (middleSlot));
    relief::recess (canvas, rightSlotShape(), dark (rightSlot));
}

void paintMarks (Canvas& canvas, const Typefaces& faces)
{
    const auto face = [] (juce::Rectangle<float> box) {
        return linearGradient (box.getTopLeft(), palette::bodyLight.lighter (0.10f), box.getBottomRight(),
                               palette::bodyLight.darker (0.02f));
    };

    const auto logo = makeLogoShape();
    relief::emboss (canvas, logo, face (logo.getBounds()), 1.4f);

    const auto maker = makeMakerLettering (faces);
    relief::emboss (canvas, maker, face (maker.getBounds()), 0.8f);

    const auto product = makeProductLettering (faces);
    relief::emboss (canvas, product, face (product.getBounds()), 1.0f);
}
} // namespace

juce::Image drawBackground (const Typefaces& faces)
{
    Canvas canvas ((int) (windowWidth * pixelsPerPoint), (int) (windowHeight * pixelsPerPoint),
                   juce::AffineTransform::scale (pixelsPerPoint));
    paintBackdrop (canvas);
    paintBody (canvas);
    paintSlots (canvas);
    paintMarks (canvas, faces);
    return canvas.toImage();
}

} // namespace artwork
