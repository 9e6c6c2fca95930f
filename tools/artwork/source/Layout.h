#pragma once

#include <juce_graphics/juce_graphics.h>

// Where things lie in the window, in points (the pictures are drawn at two
// pixels per point). The slots follow the bounds the editor gives its controls.
namespace artwork::layout
{

constexpr int windowWidth = 413;
constexpr int windowHeight = 438;
constexpr float pixelsPerPoint = 2.0f;

// The rounded plate in the middle of the window.
const juce::Rectangle<float> body { 44.0f, 22.0f, 325.0f, 386.0f };
constexpr float bodyCorner = 34.0f;

// Bounds of the editor's controls.
const juce::Rectangle<float> targetWheelBounds { 96.0f, 141.0f, 52.0f, 185.0f };
const juce::Rectangle<float> zoneMeterBounds { 153.0f, 141.0f, 111.0f, 185.0f };
const juce::Rectangle<float> pushWheelBounds { 271.0f, 141.0f, 47.0f, 185.0f };
const juce::Rectangle<float> learnButtonBounds { 104.0f, 332.0f, 52.0f, 23.0f };
const juce::Rectangle<float> tooltipBounds { 56.0f, 341.0f, 300.0f, 36.0f };
const juce::Rectangle<float> logoLinkArea { 186.0f, 23.0f, 40.0f, 65.0f }; // 186..225, 23..87 inclusive

// The meter clips itself to a rounded body inset 11.5 points on the left and
// 10 on the right; the middle slot is exactly that shape.
const juce::Rectangle<float> middleSlot { zoneMeterBounds.getX() + 11.5f, zoneMeterBounds.getY(),
                                          zoneMeterBounds.getWidth() - 21.5f, zoneMeterBounds.getHeight() };
constexpr float middleSlotCorner = 24.0f;

// The side slots: the target wheel's numbers and light, and the push handle's track.
const juce::Rectangle<float> leftSlot { 104.0f, 141.0f, 46.0f, 185.0f };
const juce::Rectangle<float> rightSlot { 270.0f, 141.0f, 46.0f, 185.0f };
constexpr float sideSlotCorner = 16.0f;

// The logo mark and the lettering below it, centred on the plate.
constexpr float centreX = 206.0f;
const juce::Rectangle<float> logoMark { centreX - 15.5f, 28.0f, 31.0f, 48.0f };
constexpr float makerBaseline = 96.0f;
constexpr float makerCapHeight = 6.5f;
constexpr float productBaseline = 121.0f;
constexpr float productCapHeight = 14.0f;

// The glow overlay centres its 325 x 386 mask in the window, so mask pixel
// (0, 0) lies on window point (44, 26).
constexpr int glowMaskWidth = 325;
constexpr int glowMaskHeight = 386;
const juce::Point<float> glowMaskOrigin { (float) ((windowWidth - glowMaskWidth) / 2),
                                          (float) ((windowHeight - glowMaskHeight) / 2) };

inline juce::Path roundedRect (juce::Rectangle<float> r, float corner)
{
    juce::Path p;
    p.addRoundedRectangle (r, corner);
    return p;
}

inline juce::Path bodyShape() { return roundedRect (body, bodyCorner); }
inline juce::Path leftSlotShape() { return roundedRect (leftSlot, sideSlotCorner); }
inline juce::Path middleSlotShape() { return roundedRect (middleSlot, middleSlotCorner); }
inline juce::Path rightSlotShape() { return roundedRect (rightSlot, sideSlotCorner); }

} // namespace artwork::layout
