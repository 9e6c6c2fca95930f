#pragma once

#include "Lettering.h"

// The pictures the window draws; each returns an 8-bit ARGB image at its
// final pixel size.
namespace artwork
{

juce::Image drawBackground (const Typefaces&); // 826 x 876
juce::Image drawGlowMask (const Typefaces&);   // 325 x 386
juce::Image drawOpaquePill();                  // 99 x 47
juce::Image drawTranslucentPill();             // 99 x 47
juce::Image drawBracket();                     // 40 x 22

// The shapes that carry the lettering and the logo, shared by the background
// and the glow mask, in window points.
juce::Path makeLogoShape();
juce::Path makeMakerLettering (const Typefaces&);
juce::Path makeProductLettering (const Typefaces&);

} // namespace artwork
