#pragma once

#include "Canvas.h"

// Light and shade for shapes on a canvas. All offsets and blur widths are in
// points. The light falls from the top left throughout the artwork, so raised
// shapes get their highlights on the top-left edges and cast shadows to the
// bottom right, and recessed shapes the other way round.
namespace artwork::relief
{

// The shape's blurred silhouette moved by offset. With outsideOnly the shadow
// is left out under the shape, for shapes that are not opaque.
void dropShadow (Canvas&, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour,
                 bool outsideOnly = false);

// Shade inside the shape along its edges on the side opposite to offset: an
// offset to the bottom right shades the top-left inner edges.
void innerEdge (Canvas&, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour);

// A line just outside the shape's edges on the side that offset points to.
void outerEdge (Canvas&, const juce::Path& shape, juce::Point<float> offset, float blur, Rgba colour);

// A raised shape with a face shader: shadow below right, highlight above left,
// bevelled edges. depth scales the offsets.
void emboss (Canvas&, const juce::Path& shape, const Shader& face, float depth);

// A recess cut into a surface, filled by the floor shader: shadow thrown in
// from the top-left wall, light on the bottom-right wall and lip.
void recess (Canvas&, const juce::Path& shape, const Shader& floor);

} // namespace artwork::relief
