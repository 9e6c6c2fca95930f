#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

struct DrawnPictures
{
    juce::Image background, glowMask, opaquePill, translucentPill, bracket;
};

// Pictures for checking the artwork by eye, never embedded:
//  - the background at window size with the controls' bounds outlined;
//  - the window at 2x with the pills, brackets and a mock scale laid on as the editor places them;
//  - the background at window size with the glow mask's coverage tinted where the overlay puts it.
void writeCheckSheets (const DrawnPictures&, const juce::File& folder);

} // namespace artwork
