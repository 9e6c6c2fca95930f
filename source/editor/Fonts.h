#pragma once

#include <juce_graphics/juce_graphics.h>

namespace sornave
{
/** The platform's default typeface at a height in points and a style
    (juce::Font::plain, bold, ...). Every font of the window is made here, so a
    change of font API touches this one place. */
inline juce::Font makeFont (float height, int styleFlags = juce::Font::plain)
{
    return juce::Font (height, styleFlags);
}
} // namespace sornave
