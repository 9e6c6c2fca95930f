/*
 * Builds light and shade from coverage masks. A shape's mask is moved and blurred, cut to the
 * inside or outside of the unmoved shape by multiplication, and painted in one colour. emboss and
 * recess stack such layers, so the order of their calls decides what covers what.
 */
#include "Relief.h"

namespace artwork::relief
{

namespace
{
const auto shadowColour = Rgba::of (0x2a1c12);
const auto highlightColour = Rgba::of (0xfffaf2);
} // namespace

void dropShadow (Canvas& canvas, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour,
                 bool outsideOnly)
{
    // Blur is given in points but applied to a mask of pixels: 1.5 points at 2 pixels per point
    // blur by 3.
    auto shadow = canvas.coverage (shape, offset.x, offset.y).blurred (blur * canvas.pixelsPerPoint());
    if (outsideOnly)
        shadow = shadow.times (canvas.coverage (shape).inverted());
    canvas.paint (shadow, colour);
}

void innerEdge (Canvas& canvas, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour)
{
    // Inverting the moved shape leaves a strip uncovered by it: moved by (2, 3), the strip inside
    // the original lies along the top and left edges.
    const auto outsideMoved =
        canvas.coverage (shape, offset.x, offset.y).inverted().blurred (blur * canvas.pixelsPerPoint());
    canvas.paint (outsideMoved.times (canvas.coverage (shape)), colour);
}

void outerEdge (Canvas& canvas, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour)
{
    const auto moved = canvas.coverage (shape, offset.x, offset.y).blurred (blur * canvas.pixelsPerPoint());
    canvas.paint (moved.times (canvas.coverage (shape).inverted()), colour);
}

void emboss (Canvas& canvas, const juce::Path& shape, const Shader& face, float depth)
{
    dropShadow (canvas, shape, { 0.7f * depth, 1.0f * depth }, 0.9f * depth, shadowColour.withAlpha (0.45f), true);
    outerEdge (canvas, shape, { -0.5f * depth, -0.6f * depth }, 0.4f * depth, highlightColour.withAlpha (0.55f));
    // The face goes on before the inner edges, which it would otherwise cover.
    canvas.paint (canvas.coverage (shape), face);
    innerEdge (canvas, shape, { 0.45f * depth, 0.55f * depth }, 0.35f * depth, highlightColour.withAlpha (0.5f));
    innerEdge (canvas, shape, { -0.45f * depth, -0.55f * depth }, 0.45f * depth, shadowColour.withAlpha (0.3f));
}

void recess (Canvas& canvas, const juce::Path& shape, const Shader& floor)
{
    // The lip: dark where the top-left wall drops away, light on the bottom-right rim.
    outerEdge (canvas, shape, { -0.7f, -0.9f }, 0.6f, shadowColour.withAlpha (0.28f));
    outerEdge (canvas, shape, { 0.8f, 1.1f }, 0.5f, highlightColour.withAlpha (0.6f));

    // The floor fills the shape before the wall shading is laid on it; the lip lies outside and
    // stays visible.
    canvas.paint (canvas.coverage (shape), floor);

    // The top-left wall throws a soft shadow onto the floor, with a crisper
    // contact line right at the edge; the bottom-right wall catches the light.
    innerEdge (canvas, shape, { 2.0f, 3.2f }, 3.5f, shadowColour.withAlpha (0.42f));
    innerEdge (canvas, shape, { 0.6f, 0.9f }, 0.6f, shadowColour.withAlpha (0.35f));
    innerEdge (canvas, shape, { -0.9f, -1.2f }, 0.8f, highlightColour.withAlpha (0.28f));
}

} // namespace artwork::relief
