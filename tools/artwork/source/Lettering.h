#pragma once

#include <juce_graphics/juce_graphics.h>

namespace artwork
{

// The two typefaces of the lettering, loaded from font files.
struct Typefaces
{
    juce::Typeface::Ptr regular, bold;

    // Empty pointers when a file cannot be read or parsed.
    static Typefaces load (const juce::File& regularFile, const juce::File& boldFile);
    bool isValid() const { return regular != nullptr && bold != nullptr; }
};

// The outline of a line of capitals, centred on centreX and standing on the
// baseline, scaled so that the capitals are capHeight points tall, with
// tracking points of extra space between the letters.
juce::Path makeCapitals (juce::Typeface::Ptr typeface, const juce::String& text, float centreX, float baseline,
                         float capHeight, float tracking);

} // namespace artwork
