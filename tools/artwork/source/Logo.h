#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

// The maker's mark, a stylised flame, fitted into the given box (points).
juce::Path makeLogoMark (juce::Rectangle<float> box);

} // namespace artwork
