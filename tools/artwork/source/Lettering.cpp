/*
 * Turns a line of text into one outline path at an exact cap height, and loads the two typefaces
 * used for it. makeCapitals lays the letters out at a nominal size on baseline 0, then scales and
 * moves the whole line into place once.
 */
#include "Lettering.h"

namespace artwork
{

namespace
{
juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

Typefaces Typefaces::load (const juce::File& regularFile, const juce::File& boldFile)
{
    return { loadTypeface (regularFile), loadTypeface (boldFile) };
}

juce::Path makeCapitals (juce::Typeface::Ptr typeface, const juce::String& text, float centreX, float baseline,
                         float capHeight, float tracking)
{
    // Measure the capital height of this typeface at a nominal size first.
    constexpr float nominal = 100.0f;
    juce::Font font (typeface);
    font.setHeight (nominal);

    juce::GlyphArrangement probe;
    probe.addLineOfText (font, "H", 0.0f, 0.0f);
    juce::Path probePath;
    probe.createPath (probePath);
    // If H measures 70 units at the nominal size, a capHeight of 14 gives a scale of 0.2.
    const auto scale = capHeight / probePath.getBounds().getHeight();

    // Letters one by one, so that the tracking is exact in points.
    juce::Path line;
    float x = 0.0f;
    for (auto character : text)
    {
        juce::GlyphArrangement glyph;
        glyph.addLineOfText (font, juce::String::charToString (character), x, 0.0f);
        juce::Path glyphPath;
        glyph.createPath (glyphPath);
        line.addPath (glyphPath);
        // The line is scaled later, so tracking is divided by scale here: 1 point at scale 0.2 is
        // 5 units now.
        x += glyph.getBoundingBox (0, -1, true).getWidth() + tracking / scale;
    }

    const auto ink = line.getBounds();
    line.applyTransform (
        juce::AffineTransform::translation (-ink.getCentreX(), 0.0f).scaled (scale).translated (centreX, baseline));
    return line;
}

} // namespace artwork
