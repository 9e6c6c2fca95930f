#include "editor/GlowPixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace glowpixels
{
namespace
{
// The alpha byte of every pixel of an image, row-major.
std::vector<std::uint8_t> readAlphaChannel (const juce::Image& image)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    std::vector<std::uint8_t> alpha ((size_t) width * (size_t) height, 0);

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        const auto* src = data.getLinePointer (y);
        auto* dst = alpha.data() + (size_t) y * (size_t) width;

        switch (data.pixelFormat)
        {
            case juce::Image::ARGB:
                for (int x = 0; x < width; ++x)
                    dst[x] = reinterpret_cast<const juce::PixelARGB*> (src + x * data.pixelStride)->getAlpha();
                break;

            case juce::Image::SingleChannel:
                for (int x = 0; x < width; ++x)
                    dst[x] = src[x * data.pixelStride];
                break;

            case juce::Image::RGB:
            case juce::Image::UnknownFormat:
            default: std::fill (dst, dst + width, (std::uint8_t) 255); break;
        }
    }

    return alpha;
}

// One neighbour of the edge search: its offset and its distance.
struct NeighbourOffset
{
    int dx, dy;
    float distance;
};

// Every offset within `edge` pixels, nearest first. Offsets farther away can
// never bring a pixel's distance down to `edge` or below, so they are left out.
std::vector<NeighbourOffset> offsetsNearestFirst (int edge)
{
    std::vector<NeighbourOffset> offsets;

    for (int dy = -edge; dy <= edge; ++dy)
        for (int dx = -edge; dx <= edge; ++dx)
        {
            const auto distance = std::sqrt ((float) (dx * dx + dy * dy));

            if (distance <= (float) edge)
                offsets.push_back ({ dx, dy, distance });
        }

    std::stable_sort (offsets.begin(), offsets.end(),
                      [] (const NeighbourOffset& a, const NeighbourOffset& b) { return a.distance < b.distance; });
    return offsets;
}

// JUCE's unpremultiply of one colour byte c at alpha a: min (255, c * 255 / a),
// 0 at alpha 0; one table for every pair, made once.
struct UnpremultiplyTable
{
    UnpremultiplyTable()
    {
        for (std::uint32_t a = 0; a < 256; ++a)
            for (std::uint32_t c = 0; c < 256; ++c)
                values[a * 256 + c] = (std::uint8_t) (a == 0 ? 0 : juce::jmin (255u, c * 255u / a));
    }

    std::uint8_t operator() (std::uint32_t alpha, std::uint32_t component) const noexcept
    {
        return values[alpha * 256 + component];
    }

    std::uint8_t values[256 * 256];
};

const UnpremultiplyTable& unpremultiplyTable()
{
    static const UnpremultiplyTable table;
    return table;
}

MapRun::Kind kindOf (std::uint8_t value) noexcept
{
    return value == 0 ? MapRun::hidden : (value == 255 ? MapRun::clear : MapRun::partial);
}

juce::PixelARGB& pixelAt (std::uint8_t* line, int x, int pixelStride) noexcept
{
    return *reinterpret_cast<juce::PixelARGB*> (line + x * pixelStride);
}
} // namespace

//==============================================================================
juce::PixelARGB withAlphaScaled (juce::PixelARGB pixel, std::uint8_t d) noexcept
{
    const std::uint32_t alpha = pixel.getAlpha();
    const std::uint32_t scaled = (alpha * d * 0x8081u) >> 23; // alpha * d / 255, exact below 65536

    if (scaled == 0)
        return juce::PixelARGB (0, 0, 0, 0);

    const auto& unpremultiplied = unpremultiplyTable();
    const auto premultiplied = [&] (std::uint32_t c) {
        const auto colour = unpremultiplied (alpha, c);
        return (std::uint8_t) (scaled == 255 ? colour : (colour * scaled + 0x7f) >> 8);
    };

    return juce::PixelARGB ((std::uint8_t) scaled, premultiplied (pixel.getRed()), premultiplied (pixel.getGreen()),
                            premultiplied (pixel.getBlue()));
}

//==============================================================================
juce::Image buildDistanceMap (const juce::Image& mask, int width, int height, int edgeWidth)
{
    if (! mask.isValid() || width <= 0 || height <= 0)
        return {};

    const int maskWidth = mask.getWidth();
    const int maskHeight = mask.getHeight();
    const int edge = juce::jmax (0, edgeWidth);

    juce::Image map (juce::Image::SingleChannel, width, height, true);
    const juce::Image::BitmapData data (map, juce::Image::BitmapData::readWrite);

    for (int y = 0; y < height; ++y)
    {
        auto* row = data.getLinePointer (y);

        for (int x = 0; x < width; ++x)
            row[x * data.pixelStride] = 255;
    }

    // The mask's "alpha above 0" flags, padded by twice `edge` on every side:
    // the search visits pixels up to `edge` outside the mask and looks `edge`
    // further, and the padding spares it all bounds checks.
    const auto maskAlpha = readAlphaChannel (mask);
    const int pad = 2 * edge;
    const int paddedWidth = maskWidth + 2 * pad;
    std::vector<std::uint8_t> solid ((size_t) paddedWidth * (size_t) (maskHeight + 2 * pad), 0);

    for (int my = 0; my < maskHeight; ++my)
        for (int mx = 0; mx < maskWidth; ++mx)
            solid[(size_t) (my + pad) * (size_t) paddedWidth + (size_t) (mx + pad)] =
                maskAlpha[(size_t) my * (size_t) maskWidth + (size_t) mx] > 0 ? 1 : 0;

    // Centred, with integer division truncating toward zero as C++ does.
    const int offX = (width - maskWidth) / 2;
    const int offY = (height - maskHeight) / 2;

    // Pass 1: the mask's own pixels, where they fall inside the map.
    for (int my = juce::jmax (0, -offY); my < juce::jmin (maskHeight, height - offY); ++my)
    {
        auto* row = data.getLinePointer (my + offY);

        for (int mx = juce::jmax (0, -offX); mx < juce::jmin (maskWidth, width - offX); ++mx)
            if (maskAlpha[(size_t) my * (size_t) maskWidth + (size_t) mx] > 0)
                row[(mx + offX) * data.pixelStride] = 0;
    }

    // Pass 2: the soft edge, up to `edge` pixels around the mask. Searching the
    // neighbours nearest first, the first mask pixel found gives the distance.
    const auto offsets = offsetsNearestFirst (edge);
    std::vector<std::ptrdiff_t> offsetSteps;
    offsetSteps.reserve (offsets.size());

    for (const auto& o : offsets)
        offsetSteps.push_back ((std::ptrdiff_t) o.dy * paddedWidth + o.dx);

    const int firstRow = juce::jmax (-edge, -offY);
    const int endRow = juce::jmin (maskHeight + edge, height - offY);
    const int firstColumn = juce::jmax (-edge, -offX);
    const int endColumn = juce::jmin (maskWidth + edge, width - offX);

    for (int my = firstRow; my < endRow; ++my)
    {
        auto* row = data.getLinePointer (my + offY);
        const auto* solidRow = solid.data() + (size_t) (my + pad) * (size_t) paddedWidth + pad;

        for (int mx = firstColumn; mx < endColumn; ++mx)
        {
            auto& value = row[(mx + offX) * data.pixelStride];

            if (value == 0)
                continue;

            const auto* centre = solidRow + mx;

            for (size_t i = 0; i < offsetSteps.size(); ++i)
            {
                if (centre[offsetSteps[i]] != 0)
                {
                    value = (std::uint8_t) (int) (offsets[i].distance / (float) edge * 255.0f);
                    break;
                }
            }
        }
    }

    return map;
}

MapRuns findRuns (const juce::Image& distanceMap)
{
    MapRuns result;

    if (! distanceMap.isValid())
        return result;

    const juce::Image::BitmapData data (distanceMap, juce::Image::BitmapData::readOnly);
    result.width = data.width;
    result.rowStart.reserve ((size_t) data.height + 1);

    for (int y = 0; y < data.height; ++y)
    {
        result.rowStart.push_back (result.runs.size());
        const auto* row = data.getLinePointer (y);

        for (int x = 0; x < data.width;)
        {
            const auto kind = kindOf (row[x * data.pixelStride]);
            int end = x + 1;

            while (end < data.width && kindOf (row[end * data.pixelStride]) == kind)
                ++end;

            result.runs.push_back ({ x, end, kind });
            x = end;
        }
    }

    result.rowStart.push_back (result.runs.size());
    return result;
}

juce::Rectangle<int> largestHiddenRectangle (const MapRuns& runs, int height)
{
    if (runs.rowStart.size() != (size_t) height + 1 || runs.width <= 0)
        return {};

    // Row by row, the number of hidden pixels straight above and including each
    // pixel; the largest rectangle under that histogram, over all rows, is the
    // answer (the classic stack walk, linear in the pixels).
    const auto width = runs.width;
    std::vector<int> columnHeight ((size_t) width, 0);
    std::vector<int> stack;
    juce::Rectangle<int> best;

    for (int y = 0; y < height; ++y)
    {
        for (auto r = runs.rowStart[(size_t) y]; r < runs.rowStart[(size_t) y + 1]; ++r)
            for (int x = runs.runs[r].start; x < runs.runs[r].end; ++x)
                columnHeight[(size_t) x] = runs.runs[r].kind == MapRun::hidden ? columnHeight[(size_t) x] + 1 : 0;

        stack.clear();

        for (int x = 0; x <= width; ++x)
        {
            const auto h = x < width ? columnHeight[(size_t) x] : 0;

            while (! stack.empty() && columnHeight[(size_t) stack.back()] >= h)
            {
                const auto top = columnHeight[(size_t) stack.back()];
                stack.pop_back();
                const auto left = stack.empty() ? 0 : stack.back() + 1;

                if ((juce::int64) top * (x - left) > (juce::int64) best.getWidth() * best.getHeight())
                    best = { left, y - top + 1, x - left, top };
            }

            stack.push_back (x);
        }
    }

    return best;
}

juce::RectangleList<int> visibleArea (const MapRuns& runs, int height)
{
    // One hole: a second would take a little more of a rounded body, but the
    // longer list of rectangles costs more to clip to than it saves.
    juce::RectangleList<int> area (juce::Rectangle<int> (0, 0, runs.width, height));
    area.subtract (largestHiddenRectangle (runs, height).reduced (visibleAreaMargin));
    return area;
}

void applyDistanceMap (juce::Image& glow, const juce::Image& distanceMap, const MapRuns& runs)
{
    if (! glow.isValid() || ! distanceMap.isValid() || glow.getBounds() != distanceMap.getBounds())
        return;

    if (! runs.describes (distanceMap))
        return applyDistanceMap (glow, distanceMap, findRuns (distanceMap));

    const juce::Image::BitmapData pixels (glow, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData map (distanceMap, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = pixels.getLinePointer (y);
        const auto* mapRow = map.getLinePointer (y);

        for (auto r = runs.rowStart[(size_t) y]; r < runs.rowStart[(size_t) y + 1]; ++r)
        {
            const auto& run = runs.runs[r];

            if (run.kind == MapRun::hidden)
            {
                for (int x = run.start; x < run.end; ++x)
                    pixelAt (line, x, pixels.pixelStride).setARGB (0, 0, 0, 0);
            }
            else if (run.kind == MapRun::partial)
            {
                for (int x = run.start; x < run.end; ++x)
                {
                    auto& pixel = pixelAt (line, x, pixels.pixelStride);
                    pixel = withAlphaScaled (pixel, mapRow[x * map.pixelStride]);
                }
            }
        }
    }
}

//==============================================================================
// Filling the whole buffer through juce::Graphics costs milliseconds per paint,
// most of it a square root per pixel per gradient. The table positions depend
// only on the geometry, so they are computed once per size or centre; a paint
// then only looks colours up and blends them. The positions follow JUCE's
// software renderer for a radial gradient on an untransformed target: sampled
// at pixel centres, rounded to the nearest lookup-table entry, the last entry
// at and beyond the radius.
void RadialFill::prepare (const juce::ColourGradient& gradient, juce::Rectangle<int> bounds)
{
    auto sampled = gradient;
    const auto toPixelCentres = juce::AffineTransform::translation (-0.5f, -0.5f);
    sampled.point1.applyTransform (toPixelCentres);
    sampled.point2.applyTransform (toPixelCentres);

    const int last = sampled.createLookupTable ({}, table) - 1;

    if (imageBounds != bounds || centre != sampled.point1 || edge != sampled.point2 || lastEntry != last)
        computePositions (sampled, last, bounds);
}

void RadialFill::copyRow (int y, int x0, int x1, juce::PixelARGB* out) const noexcept
{
    const auto rim = table[lastEntry];
    int x = x0;

    if (y >= area.getY() && y < area.getBottom())
    {
        for (; x < juce::jmin (x1, area.getX()); ++x)
            *out++ = rim;

        const auto* rowIndices = indices.data() + (size_t) (y - area.getY()) * (size_t) area.getWidth() - area.getX();

        for (; x < juce::jmin (x1, area.getRight()); ++x)
            *out++ = table[rowIndices[x]];
    }

    for (; x < x1; ++x)
        *out++ = rim;
}

void RadialFill::blendRow (int y, int x0, int x1, juce::PixelARGB* dest) const noexcept
{
    // Blending onto transparent black gives the source itself, and a transparent
    // source leaves the target as it is.
    const auto blendOne = [] (juce::PixelARGB& target, juce::PixelARGB src) {
        if (target.getNativeARGB() == 0)
            target = src;
        else if (src.getNativeARGB() != 0)
            target.blend (src);
    };

    const auto rim = table[lastEntry];
    const bool rowInArea = y >= area.getY() && y < area.getBottom();
    const auto inStart = rowInArea ? juce::jlimit (x0, x1, area.getX()) : x1;
    const auto inEnd = rowInArea ? juce::jlimit (inStart, x1, area.getRight()) : x1;

    if (rim.getNativeARGB() != 0)
    {
        for (int x = x0; x < inStart; ++x)
            blendOne (dest[x - x0], rim);

        for (int x = inEnd; x < x1; ++x)
            blendOne (dest[x - x0], rim);
    }

    if (inStart < inEnd)
    {
        const auto* rowIndices = indices.data() + (size_t) (y - area.getY()) * (size_t) area.getWidth() - area.getX();

        for (int x = inStart; x < inEnd; ++x)
            blendOne (dest[x - x0], table[rowIndices[x]]);
    }
}

void RadialFill::fill (juce::Image& image, const juce::ColourGradient& gradient, const MapRuns* visible)
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return;

    prepare (gradient, image.getBounds());
    const int last = lastEntry;

    if (visible != nullptr && ! visible->describes (image))
        visible = nullptr;

    const juce::Image::BitmapData dest (image, juce::Image::BitmapData::readWrite);
    const auto fillSpan = [&] (std::uint8_t* line, const std::uint16_t* rowIndices, int start, int end) {
        for (int x = start; x < end; ++x)
        {
            const auto src = table[rowIndices[x - area.getX()]];
            auto& target = pixelAt (line, x, dest.pixelStride);

            // Blending onto transparent black gives the source itself, and a
            // transparent source leaves the target as it is.
            if (target.getNativeARGB() == 0)
                target = src;
            else if (src.getNativeARGB() != 0)
                target.blend (src);
        }
    };

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto* line = dest.getLinePointer (y);
        const auto* rowIndices = indices.data() + (size_t) (y - area.getY()) * (size_t) area.getWidth();

        if (visible == nullptr)
        {
            fillSpan (line, rowIndices, area.getX(), area.getRight());
            continue;
        }

        for (auto r = visible->rowStart[(size_t) y]; r < visible->rowStart[(size_t) y + 1]; ++r)
        {
            const auto& run = visible->runs[r];

            if (run.kind != MapRun::hidden)
                fillSpan (line, rowIndices, juce::jmax (run.start, area.getX()), juce::jmin (run.end, area.getRight()));
        }
    }

    // Outside the area every pixel reads the last entry. Usually the area is
    // the whole image or the last entry is transparent, so there is nothing to do.
    const auto rim = table[last];

    if (rim.getNativeARGB() == 0 || area == image.getBounds())
        return;

    for (int y = 0; y < dest.height; ++y)
    {
        auto* line = dest.getLinePointer (y);
        const bool rowCrossesArea = y >= area.getY() && y < area.getBottom();

        for (int x = 0; x < dest.width; ++x)
        {
            if (rowCrossesArea && x == area.getX())
                x = area.getRight();

            if (x < dest.width)
                pixelAt (line, x, dest.pixelStride).blend (rim);
        }
    }
}

void renderMasked (juce::Image& glow, const juce::Image& distanceMap, const MapRuns& runs, const RadialFill* centre,
                   const RadialFill* spot)
{
    if (! glow.isValid() || glow.getFormat() != juce::Image::ARGB || ! distanceMap.isValid()
        || glow.getBounds() != distanceMap.getBounds() || ! runs.describes (distanceMap))
        return;

    const juce::Image::BitmapData pixels (glow, juce::Image::BitmapData::readWrite);
    const juce::Image::BitmapData map (distanceMap, juce::Image::BitmapData::readOnly);
    jassert (pixels.pixelStride == (int) sizeof (juce::PixelARGB));

    for (int y = 0; y < pixels.height; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        const auto* mapRow = map.getLinePointer (y);

        for (auto r = runs.rowStart[(size_t) y]; r < runs.rowStart[(size_t) y + 1]; ++r)
        {
            const auto& run = runs.runs[r];

            if (run.kind == MapRun::hidden)
                continue;

            auto* dest = line + run.start;

            // The centre fill onto transparent black leaves its own pixels.
            if (centre != nullptr)
                centre->copyRow (y, run.start, run.end, dest);
            else
                std::fill (dest, dest + (run.end - run.start), juce::PixelARGB (0, 0, 0, 0));

            if (spot != nullptr)
                spot->blendRow (y, run.start, run.end, dest);

            if (run.kind == MapRun::partial)
                for (int x = run.start; x < run.end; ++x)
                    line[x] = withAlphaScaled (line[x], mapRow[x * map.pixelStride]);
        }
    }
}

void clearToTransparent (juce::Image& image)
{
    if (! image.isValid())
        return;

    const juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < data.height; ++y)
        std::memset (data.getLinePointer (y), 0, (size_t) (data.width * data.pixelStride));
}

void RadialFill::computePositions (const juce::ColourGradient& sampled, int last, juce::Rectangle<int> bounds)
{
    const double cx = sampled.point1.x;
    const double cy = sampled.point1.y;
    const auto diff = sampled.point1 - sampled.point2;
    const double maxDist = diff.x * diff.x + diff.y * diff.y;
    const double invScale = last / std::sqrt (maxDist);
    const auto radius = std::sqrt (maxDist);

    // One pixel of margin keeps rounding at the rim inside the computed area.
    const auto reach = juce::Rectangle<int>::leftTopRightBottom (
        (int) std::floor (cx - radius) - 1, (int) std::floor (cy - radius) - 1, (int) std::ceil (cx + radius) + 2,
        (int) std::ceil (cy + radius) + 2);
    imageBounds = bounds;
    centre = sampled.point1;
    edge = sampled.point2;
    lastEntry = last;
    area = bounds.getIntersection (reach);
    indices.resize ((size_t) area.getWidth() * (size_t) area.getHeight());

    auto* index = indices.data();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        auto dy = y - cy;
        dy *= dy;

        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            auto d = x - cx;
            d *= d;
            d += dy;
            *index++ = (std::uint16_t) (d >= maxDist ? last : juce::roundToInt (std::sqrt (d) * invScale));
        }
    }
}
} // namespace glowpixels
