/*
 * Keeps the artwork's colours as shared constants; Relief.cpp holds its own copies of the shadow
 * and highlight values, so change both together to keep edges and shadows matching.
 */
#pragma once

#include "Canvas.h"

// The colours of the artwork.
namespace artwork::palette
{

const auto backdropTopLeft = Rgba::of (0xffbea794);
const auto backdropBottom = Rgba::of (0xff947b65);

const auto bodyLight = Rgba::of (0xffc1ac9a);
const auto bodyDark = Rgba::of (0xffa88e75);

const auto frostedSlot = Rgba::of (0xffbdaa97);
const auto darkSlot = Rgba::of (0xffa88f7b);

const auto opaquePill = Rgba::of (0xffc1ac9b);
const auto translucentPill = Rgba::of (0xa08670, 218.0f / 255.0f);

const auto shadow = Rgba::of (0x2a1c12);
const auto highlight = Rgba::of (0xfffaf2);

} // namespace artwork::palette
