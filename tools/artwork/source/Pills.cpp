#include "Artwork.h"
#include "Layout.h"
#include "Palette.h"
#include "Relief.h"

namespace artwork
{

namespace
{
// The stadium takes the left 85 x 37 pixels of the 99 x 47 picture; the
// rest is room for its shadow to the right and below.
const juce::Rectangle<float> pillArea { 0.75f, 0.75f, 42.5f, 18.5f }; // points

juce::Path pillShape()
{
    juce::Path p;
    p.addRoundedRectangle (pillArea, pillArea.getHeight() * 0.5f);
    return p;
}

Canvas pillCanvas() { return Canvas (99, 47, juce::AffineTransform::scale (layout::pixelsPerPoint)); }

// Lit from above: lighter at the top, darker at the bottom, exactly the
// given colour across the middle.
Shader pillFace (Rgba centre)
{
    const Shader vertical = [centre] (float, float y) {
        const auto t = (y - pillArea.getCentreY()) / (pillArea.getHeight() * 0.5f); // -1 top, +1 bottom
        return t < 0.0f ? Rgba::mix (centre, centre.lighter (0.12f), -t) : Rgba::mix (centre, centre.darker (0.08f), t);
    };
    return vertical;
}

void paintPill (Canvas& canvas, Rgba centre, bool translucent)
{
    const auto shape = pillShape();
    relief::dropShadow (canvas, shape, { 1.6f, 1.9f }, 1.5f, palette::shadow.withAlpha (0.50f), translucent);
    relief::dropShadow (canvas, shape, { 0.4f, 0.6f }, 0.5f, palette::shadow.withAlpha (0.30f), translucent);

    canvas.paint (canvas.coverage (shape), pillFace (centre));

    // Rim: a crisp light edge along the top left, shade along the bottom right.
    relief::innerEdge (canvas, shape, { 0.5f, 0.7f }, 0.35f, palette::highlight.withAlpha (0.75f));
    relief::innerEdge (canvas, shape, { 1.4f, 2.0f }, 1.6f, palette::highlight.withAlpha (0.18f));
    relief::innerEdge (canvas, shape, { -0.6f, -0.8f }, 0.6f, palette::shadow.withAlpha (translucent ? 0.35f : 0.25f));
}
} // namespace

juce::Image drawOpaquePill()
{
    auto canvas = pillCanvas();
    paintPill (canvas, palette::opaquePill, false);
    return canvas.toImage();
}

juce::Image drawTranslucentPill()
{
    auto canvas = pillCanvas();
    paintPill (canvas, palette::translucentPill, true);
    return canvas.toImage();
}

juce::Image drawBracket()
{
    // The visible pill takes about 24 x 10 pixels at the top left; the zone
    // meter draws the picture at half size so that the pill sits on its line.
    Canvas canvas (40, 22, juce::AffineTransform::scale (layout::pixelsPerPoint));
    const juce::Rectangle<float> area { 0.5f, 0.5f, 12.0f, 5.0f };
    juce::Path shape;
    shape.addRoundedRectangle (area, area.getHeight() * 0.5f);

    relief::dropShadow (canvas, shape, { 0.6f, 0.9f }, 1.1f, palette::shadow.withAlpha (0.38f), true);
    relief::dropShadow (canvas, shape, { 0.0f, 0.0f }, 0.8f, palette::shadow.withAlpha (0.15f), true);

    canvas.paint (canvas.coverage (shape), palette::highlight.withAlpha (48.0f / 255.0f));

    relief::innerEdge (canvas, shape, { 0.45f, 0.5f }, 0.25f, palette::highlight.withAlpha (0.95f));
    relief::innerEdge (canvas, shape, { -0.35f, -0.4f }, 0.25f, palette::highlight.withAlpha (0.45f));
    return canvas.toImage();
}

} // namespace artwork
