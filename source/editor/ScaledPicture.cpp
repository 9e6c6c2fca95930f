#include "editor/ScaledPicture.h"

#include <cmath>
#include <vector>

namespace sornave
{
namespace
{
bool isWhole (float value) noexcept { return juce::approximatelyEqual (value, std::round (value)); }

/** A large area from the top left, in points, whose pixels are all opaque: the
    columns left of the first one with a see-through pixel, or the rows above the
    first such row, whichever is larger. Its edges fall on whole pixels, or a clip
    there would cut pixels in two. */
juce::Rectangle<int> findOpaqueArea (const juce::Image& image, juce::Rectangle<int> bounds, float scale)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    std::vector<bool> columnOpaque ((size_t) pixels.width, true), rowOpaque ((size_t) pixels.height, true);

    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 255)
                columnOpaque[(size_t) x] = rowOpaque[(size_t) y] = false;

    const auto firstFalse = [] (const std::vector<bool>& flags) {
        int i = 0;
        while (i < (int) flags.size() && flags[(size_t) i])
            ++i;
        return i;
    };

    // The largest size up to `points` that covers whole pixels.
    const auto wholePixels = [scale] (int points) {
        while (points > 0 && ! isWhole ((float) points * scale))
            --points;
        return points;
    };

    const auto wide = bounds.withSize (wholePixels ((int) std::floor ((float) firstFalse (columnOpaque) / scale)),
                                       wholePixels (bounds.getHeight()));
    const auto tall = bounds.withSize (wholePixels (bounds.getWidth()),
                                       wholePixels ((int) std::floor ((float) firstFalse (rowOpaque) / scale)));

    return wide.getWidth() * wide.getHeight() >= tall.getWidth() * tall.getHeight() ? wide : tall;
}
} // namespace

void ScaledPicture::make (const juce::Image& picture, juce::Rectangle<int> bounds, float scale)
{
    madeForScale = scale;
    madeForBounds = bounds;
    blended = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) bounds.getWidth() * scale),
                           juce::roundToInt ((float) bounds.getHeight() * scale), true);
    {
        juce::Graphics g (blended);
        g.addTransform (juce::AffineTransform::scale (scale));
        g.drawImage (picture, 0, 0, bounds.getWidth(), bounds.getHeight(), 0, 0, picture.getWidth(),
                     picture.getHeight());
    }

    // At a size that falls between pixels the copy is resampled as it is drawn,
    // along rows whose steps depend on where a clip starts them: drawn whole.
    const auto drawnUnscaled =
        isWhole ((float) bounds.getWidth() * scale) && isWhole ((float) bounds.getHeight() * scale);
    opaqueArea = drawnUnscaled ? findOpaqueArea (blended, bounds.withZeroOrigin(), scale) : juce::Rectangle<int>();
    stored = opaqueArea.isEmpty() ? juce::Image() : blended.convertedToFormat (juce::Image::RGB);
}

void ScaledPicture::draw (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<int> bounds)
{
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();

    if (! blended.isValid() || ! juce::approximatelyEqual (scale, madeForScale) || bounds != madeForBounds)
        make (picture, bounds, scale);

    const auto area = bounds.toFloat();

    if (! opaqueArea.isEmpty())
    {
        {
            // An opaque pixel blended over anything is the pixel itself.
            const juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (opaqueArea);
            g.drawImage (stored, area);
        }

        const juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (opaqueArea);
        g.drawImage (blended, area);
        return;
    }

    g.drawImage (blended, area);
}
} // namespace sornave
