#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>
#include <vector>

/** The glow overlay's per-pixel work, kept apart from its animation. Everything
    here walks images row by row through juce::Image::BitmapData. */
namespace glowpixels
{
/** A stretch of one row of a distance map whose pixels all get the same kind
    of treatment from the mask. */
struct MapRun
{
    enum Kind : std::uint8_t
    {
        hidden,  // value 0: the pixel becomes transparent
        partial, // 1 to 254: the pixel's alpha is scaled
        clear    // 255: the pixel is left alone
    };

    int start, end; // x range, end exclusive
    Kind kind;
};

/** The runs of every row of a distance map. */
struct MapRuns
{
    int width = 0;
    std::vector<MapRun> runs;
    std::vector<size_t> rowStart; // runs of row y: [rowStart[y], rowStart[y + 1])

    /** True if these runs have the size of the image (a map or the buffer it masks). */
    bool describes (const juce::Image& image) const noexcept
    {
        return image.isValid() && width == image.getWidth() && rowStart.size() == (size_t) image.getHeight() + 1;
    }
};

/** A single-channel map of the given size: 0 on the mask's pixels with alpha
    above 0, 255 × distance / edgeWidth (truncated) within edgeWidth pixels of
    them, 255 elsewhere. The mask is centred; its pixels outside are ignored. */
juce::Image buildDistanceMap (const juce::Image& mask, int width, int height, int edgeWidth);

/** Sets every byte of the image to 0 (transparent black). */
void clearToTransparent (juce::Image& image);

/** Splits every row of the map into runs of hidden, partial and clear pixels. */
MapRuns findRuns (const juce::Image& distanceMap);

/** A premultiplied pixel with its alpha scaled by d / 255 (truncated) and its
    unpremultiplied colour kept: the bytes of juce::PixelARGB's unpremultiply,
    setAlpha and premultiply, without their divisions. */
juce::PixelARGB withAlphaScaled (juce::PixelARGB pixel, std::uint8_t d) noexcept;

/** How far beyond a visible pixel a drawing of the buffer at another scale may
    reach, in pixels (its resampling reads the neighbours). */
inline constexpr int visibleAreaMargin = 2;

/** A few rectangles that cover every pixel the runs do not hide, grown by
    visibleAreaMargin: the whole map less the largest rectangle of hidden pixels
    (shrunk by the margin). A mask with a body in the middle leaves a rim of four
    rectangles, which a repaint clips to cheaply. */
juce::RectangleList<int> visibleArea (const MapRuns& runs, int height);

/** The largest rectangle all of whose pixels lie in hidden runs; empty if none. */
juce::Rectangle<int> largestHiddenRectangle (const MapRuns& runs, int height);

/** Scales each pixel's alpha by its map value d (alpha × d / 255, truncated),
    keeping its unpremultiplied colour; d = 0 gives transparent black. */
void applyDistanceMap (juce::Image& glow, const juce::Image& distanceMap, const MapRuns& runs);

/** Fills a radial juce::ColourGradient over a whole ARGB image with the bytes
    that juce::Graphics::fillRect gives on an untransformed image, but much
    faster when called again with the same geometry: the lookup-table position
    of every pixel is kept, so a repeat fill with new colours only looks them up
    and blends them. */
class RadialFill
{
public:
    /** With `visible`, pixels in hidden runs are left untouched (the mask will
        clear them anyway). */
    void fill (juce::Image& image, const juce::ColourGradient& gradient, const MapRuns* visible = nullptr);

    /** Makes the colour table and the pixel positions those of this gradient on
        an image with these bounds; fill does this itself. */
    void prepare (const juce::ColourGradient& gradient, juce::Rectangle<int> imageBounds);

    /** Writes the gradient's pixels x0 to x1 (end exclusive) of row y, as prepared. */
    void copyRow (int y, int x0, int x1, juce::PixelARGB* out) const noexcept;

    /** Blends the gradient's pixels x0 to x1 of row y over what `dest` holds, as
        fill does. */
    void blendRow (int y, int x0, int x1, juce::PixelARGB* dest) const noexcept;

private:
    void computePositions (const juce::ColourGradient& sampled, int lastEntry, juce::Rectangle<int> imageBounds);

    juce::HeapBlock<juce::PixelARGB> table;
    juce::Rectangle<int> imageBounds;
    juce::Point<float> centre, edge;
    int lastEntry = -1;
    juce::Rectangle<int> area;          // pixels outside it all read the last table entry
    std::vector<std::uint16_t> indices; // table position per pixel of `area`, row by row
};

/** What RadialFill::fill of the centre gradient, then of the spot gradient (each
    optional), followed by applyDistanceMap, leave in the buffer, to the byte, in
    one pass over the pixels that the map does not hide. The hidden pixels are
    not touched: they must be transparent already. Both fills must be prepared
    for the buffer. */
void renderMasked (juce::Image& glow, const juce::Image& distanceMap, const MapRuns& runs, const RadialFill* centre,
                   const RadialFill* spot);
} // namespace glowpixels
