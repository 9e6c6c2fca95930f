/*
 * Checks the PNG pictures compiled into the binary against fixed tables of size, header, colour,
 * opacity and outline. Each table row becomes one parameterised GoogleTest case: the test decodes
 * the picture through JUCE's image cache, samples pixels, usually through the averaging and
 * luminance helpers, and compares them with the row's limits. Three coordinate systems meet here:
 * a picture's own pixels, window points at two background pixels each, and glow mask pixels at one
 * per point with an offset. The cases pass nothing to each other and share only the image cache,
 * so they can run in any order or alone.
 */
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <ostream>

// Every case runs under the instantiation name "resources", so the suite can
// be picked out with `ctest -R resources`.

namespace
{
// One embedded picture as a label and a view of its bytes. Copying it into a test table copies the
// pointers and the size, not the PNG data.
struct Resource
{
    const char* name;
    const char* data;
    int size;
};

const Resource background { "background", BinaryData::SORNAVE_v2_BG_png, BinaryData::SORNAVE_v2_BG_pngSize };
const Resource glowMask { "glowMask", BinaryData::SORNAVE_glow_mask_png, BinaryData::SORNAVE_glow_mask_pngSize };
const Resource bracket { "bracket", BinaryData::main_bracket_png, BinaryData::main_bracket_pngSize };
const Resource translucentPill { "translucentPill", BinaryData::push_slider_handle_png,
                                 BinaryData::push_slider_handle_pngSize };
const Resource opaquePill { "opaquePill", BinaryData::L_learning_handle_png, BinaryData::L_learning_handle_pngSize };

// Goes through JUCE's cache, so the many cases that ask for the same bytes need not decode them
// each time. Bytes that cannot be decoded give an invalid Image, hence the isValid assertion
// before a test reads pixels.
juce::Image decode (const Resource& r) { return juce::ImageCache::getFromMemory (r.data, r.size); }

// The average colour of a 3 x 3 pixel patch, so that a fine grain does not
// decide a comparison.
juce::Colour averageAround (const juce::Image& image, int cx, int cy)
{
    float r = 0, g = 0, b = 0, a = 0;
    int n = 0;
    for (int y = cy - 1; y <= cy + 1; ++y)
        for (int x = cx - 1; x <= cx + 1; ++x)
        {
            // Coordinates past the border are clamped, so a patch at an edge counts border pixels
            // more than once and n still ends at 9. In a picture 826 wide, cx = 825 reads columns
            // 824, 825 and 825 again.
            const auto c = image.getPixelAt (juce::jlimit (0, image.getWidth() - 1, x),
                                             juce::jlimit (0, image.getHeight() - 1, y));
            r += c.getFloatRed();
            g += c.getFloatGreen();
            b += c.getFloatBlue();
            a += c.getFloatAlpha();
            ++n;
        }
    // Each channel is a plain mean in the range 0 to 1. Colour is not weighted by alpha, so a
    // patch should not straddle a transparent border if its colour matters.
    return juce::Colour::fromFloatRGBA (r / (float) n, g / (float) n, b / (float) n, a / (float) n);
}

// The worst channel decides, not the sum. For 0xffbea794 against 0xffc6a790 red differs by 8 and
// blue by 4, so the result is 8, which a tolerance of 8 still accepts.
int largestChannelDifference (juce::Colour a, juce::Colour b)
{
    return juce::jmax (
        std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
        std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
}

float luminance (juce::Colour c)
{
    // The weights add up to 1, so the result stays between 0 and 255. Alpha plays no part: callers
    // with transparent pixels must deal with it themselves.
    return 0.299f * (float) c.getRed() + 0.587f * (float) c.getGreen() + 0.114f * (float) c.getBlue();
}

// The background is drawn at two pixels per window point.
juce::Colour backgroundAtPoint (const juce::Image& image, float x, float y)
{
    // Point 164.5, 233 becomes pixel 329, 466, the middle of the averaged patch. The 826 x 876
    // picture therefore covers 413 x 438 window points.
    return averageAround (image, (int) std::floor (x * 2.0f), (int) std::floor (y * 2.0f));
}

} // namespace

//==============================================================================
struct SizeCase
{
    Resource resource;
    int width, height;

    // GoogleTest prints a parameter through this operator. Without it a failing case would be
    // shown as a dump of the struct's bytes instead of the picture's name.
    friend std::ostream& operator<< (std::ostream& os, const SizeCase& c) { return os << c.resource.name; }
};

class EmbeddedPicture : public testing::TestWithParam<SizeCase>
{};

TEST_P (EmbeddedPicture, DecodesAtItsSizeWithAlpha)
{
    const auto& c = GetParam();
    const auto image = decode (c.resource);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), c.width);
    EXPECT_EQ (image.getHeight(), c.height);
    // The pixel format has to carry alpha even for the background, whose alpha cases expect fully
    // opaque pixels.
    EXPECT_EQ (image.getFormat(), juce::Image::ARGB);
}

TEST_P (EmbeddedPicture, IsAnEightBitRgbaPng)
{
    // The PNG signature, then the IHDR chunk: width and height (big-endian),
    // bit depth at byte 24 and colour type at byte 25 (6 = RGBA).
    const auto& c = GetParam();
    // The highest byte read below is number 25, so this must come first and must stop the test, as
    // ASSERT does, before a short resource is read past its end.
    ASSERT_GT (c.resource.size, 26);
    // Plain char may be signed, in which case the signature's first byte, 0x89, would read as a
    // negative number and never equal the unsigned value.
    const auto* bytes = reinterpret_cast<const juce::uint8*> (c.resource.data);
    const juce::uint8 signature[] { 0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a };

    EXPECT_TRUE (std::equal (std::begin (signature), std::end (signature), bytes));
    // Width fills bytes 16 to 19 and height bytes 20 to 23. A width of 826 is stored as 00 00 03
    // 3a, since 3 x 256 + 58 = 826. Reading the header directly checks the file itself, whatever
    // the decoder turns it into.
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (bytes + 16), (juce::uint32) c.width);
    EXPECT_EQ (juce::ByteOrder::bigEndianInt (bytes + 20), (juce::uint32) c.height);
    EXPECT_EQ (bytes[24], 8);
    EXPECT_EQ (bytes[25], 6);
}

TEST_P (EmbeddedPicture, RepeatedLookUpsShareOneImage)
{
    const auto& c = GetParam();
    // Both temporary images live until the comparison is done, so equal pointers mean shared pixel
    // data and not an address that was freed and used again.
    EXPECT_EQ (decode (c.resource).getPixelData(), decode (c.resource).getPixelData());
}

// Sizes are in pixels. Each row runs through all three EmbeddedPicture tests, so a picture
// exported at another size fails both the decoded check and the header check.
INSTANTIATE_TEST_SUITE_P (resources, EmbeddedPicture,
                          testing::Values (SizeCase { background, 826, 876 }, SizeCase { glowMask, 325, 386 },
                                           SizeCase { bracket, 40, 22 }, SizeCase { translucentPill, 99, 47 },
                                           SizeCase { opaquePill, 99, 47 }));

//==============================================================================
struct ColourCase
{
    const char* what;
    Resource resource;
    int x, y; // pixels
    // Laid out as AARRGGBB and not premultiplied: 0xdaa08670 is alpha 218 over the colour a0 86
    // 70.
    juce::uint32 argb;
    int tolerance; // per channel, alpha included

    friend std::ostream& operator<< (std::ostream& os, const ColourCase& c) { return os << c.what; }
};

class PictureColour : public testing::TestWithParam<ColourCase>
{};

TEST_P (PictureColour, IsNearTheIntendedColour)
{
    const auto& c = GetParam();
    const auto image = decode (c.resource);
    ASSERT_TRUE (image.isValid());

    // Compares the mean of nine pixels, so x and y should lie at least one pixel inside the
    // picture. The corner cases do just that: 824, 874 reads up to 825, 875, the last pixel of the
    // background.
    const auto seen = averageAround (image, c.x, c.y);
    EXPECT_LE (largestChannelDifference (seen, juce::Colour (c.argb)), c.tolerance)
        << "seen " << seen.toDisplayString (true) << ", wanted " << juce::Colour (c.argb).toDisplayString (true);
}

// The bracket is nearly transparent, alpha 0x30 = 48. JUCE stores ARGB pixels premultiplied, so at
// that alpha one step in a stored channel moves the recovered colour by about 5 levels, and a
// tolerance as tight as the pills' 6 would leave little room.
INSTANTIATE_TEST_SUITE_P (resources, PictureColour,
                          testing::Values (ColourCase { "backdropTopLeft", background, 1, 1, 0xffbea794, 8 },
                                           ColourCase { "backdropBottomLeft", background, 1, 874, 0xff947b65, 8 },
                                           ColourCase { "backdropBottomRight", background, 824, 874, 0xff947b65, 8 },
                                           ColourCase { "leftSlotCentre", background, 254, 467, 0xffbdaa97, 8 },
                                           ColourCase { "middleSlotCentre", background, 418, 467, 0xffa88f7b, 8 },
                                           ColourCase { "rightSlotCentre", background, 586, 467, 0xffa88f7b, 8 },
                                           ColourCase { "opaquePillCentre", opaquePill, 44, 20, 0xffc1ac9b, 6 },
                                           ColourCase { "translucentPillCentre", translucentPill, 44, 20, 0xdaa08670,
                                                        6 },
                                           ColourCase { "bracketInside", bracket, 13, 6, 0x30fff8f0, 16 }));

//==============================================================================
// Alpha at points that tell where a shape lies in its picture.
struct AlphaCase
{
    const char* what;
    Resource resource;
    int x, y;
    // Both limits are inclusive, so 255, 255 demands a fully opaque pixel.
    int minAlpha, maxAlpha;

    friend std::ostream& operator<< (std::ostream& os, const AlphaCase& c) { return os << c.what; }
};

class PictureAlpha : public testing::TestWithParam<AlphaCase>
{};

TEST_P (PictureAlpha, LiesInItsRange)
{
    const auto& c = GetParam();
    const auto image = decode (c.resource);
    ASSERT_TRUE (image.isValid());

    // Reads one pixel without averaging, because a patch would blend a shape's edge with what lies
    // beside it. The coordinates must lie inside the picture, as nothing clamps them here.
    const auto alpha = (int) image.getPixelAt (c.x, c.y).getAlpha();
    EXPECT_GE (alpha, c.minAlpha);
    EXPECT_LE (alpha, c.maxAlpha);
}

// The points bracket each outline from both sides. The opaque pill covers columns 0 to 84, so x =
// 83 must be solid while x = 89 may show only shadow, and 98, 46 is the last pixel of the 99 x 47
// picture.
INSTANTIATE_TEST_SUITE_P (resources, PictureAlpha,
                          testing::Values (
                              // The stadium fills the left 85 x 37 pixels; its shadow falls right and below.
                              AlphaCase { "opaquePillLeftEnd", opaquePill, 5, 20, 255, 255 },
                              AlphaCase { "opaquePillRightEnd", opaquePill, 83, 20, 255, 255 },
                              AlphaCase { "opaquePillShadowRight", opaquePill, 89, 24, 8, 160 },
                              AlphaCase { "opaquePillShadowBelow", opaquePill, 48, 41, 8, 160 },
                              AlphaCase { "opaquePillFarCorner", opaquePill, 98, 46, 0, 8 },
                              AlphaCase { "opaquePillNoShadowAbove", opaquePill, 44, 0, 0, 16 },
                              AlphaCase { "translucentPillLeftEnd", translucentPill, 5, 20, 200, 240 },
                              AlphaCase { "translucentPillShadowBelow", translucentPill, 48, 41, 8, 160 },
                              AlphaCase { "translucentPillFarCorner", translucentPill, 98, 46, 0, 8 },
                              // The bracket's pill takes about 24 x 10 pixels at the top left.
                              AlphaCase { "bracketRimTop", bracket, 13, 1, 80, 255 },
                              AlphaCase { "bracketFarCorner", bracket, 39, 21, 0, 4 },
                              AlphaCase { "bracketRightOfPill", bracket, 34, 5, 0, 40 },
                              // The background is opaque everywhere.
                              AlphaCase { "backgroundCorner", background, 825, 0, 255, 255 },
                              AlphaCase { "backgroundMiddle", background, 413, 438, 255, 255 }));

//==============================================================================
// The slots are recessed and lit from the top left: across a top or left wall
// the darkest line is the wall's shaded edge, across a bottom or right wall the
// brightest line is its lit lip. Both must lie on the slot's intended outline:
// the middle slot is the zone meter's rounded body (bounds 153, 141, 111 x 185,
// inset 11.5 on the left and 10 on the right, corner 24), the side slots run
// 104 to 150 and 270 to 316, all from y 141 to 326.
enum class Wall
{
    shaded,
    lit
};

struct EdgeCase
{
    const char* what;
    juce::Point<float> edge;   // window points, on the intended outline
    // Gives the walk its sign: negative offsets lie on the plate, positive ones inside the slot. A
    // right wall therefore uses left as its inward normal.
    juce::Point<float> inward; // unit normal into the slot
    Wall wall;

    friend std::ostream& operator<< (std::ostream& os, const EdgeCase& c) { return os << c.what; }
};

class SlotEdge : public testing::TestWithParam<EdgeCase>
{};

TEST_P (SlotEdge, WallLiesOnTheIntendedOutline)
{
    const auto& c = GetParam();
    const auto image = decode (background);
    ASSERT_TRUE (image.isValid());

    // Walk across the edge in half-point (one-pixel) steps and find the extreme.
    float bestOffset = 0.0f, bestLuminance = c.wall == Wall::shaded ? 1000.0f : -1000.0f;
    // A step of 0.5 is exact in binary floating point, so the walk takes 25 samples, hits 0
    // exactly and includes 6. A step such as 0.1 would drift and could lose the last sample.
    for (float t = -6.0f; t <= 6.0f; t += 0.5f)
    {
        const auto p = c.edge + c.inward * t;
        const auto l = luminance (backgroundAtPoint (image, p.x, p.y));
        // Luminance stays within 0 to 255, so the first sample always replaces the starting value
        // of 1000 or -1000. The comparison is strict: among equal samples the outermost one is
        // kept.
        if (c.wall == Wall::shaded ? l < bestLuminance : l > bestLuminance)
        {
            bestLuminance = l;
            bestOffset = t;
        }
    }

    // One point either way is two background pixels. For middleLeft, at x = 164.5, the darkest
    // sample must fall between x = 163.5 and 165.5.
    EXPECT_LE (std::abs (bestOffset), 1.0f) << "the wall lies " << bestOffset << " points into the slot";
}

namespace
{
// Scales the diagonal normals to length 1, so that t measures points along them too. It must stay
// above downRight and upLeft, since globals in one source file are initialised in the order they
// are defined.
const auto diagonal = 1.0f / std::sqrt (2.0f);
const juce::Point<float> right { 1.0f, 0.0f }, left { -1.0f, 0.0f }, down { 0.0f, 1.0f }, up { 0.0f, -1.0f };
const juce::Point<float> downRight { diagonal, diagonal }, upLeft { -diagonal, -diagonal };

// Where the diagonal through a meter corner's centre meets the corner's arc.
juce::Point<float> onMeterCorner (juce::Point<float> cornerCentre, juce::Point<float> outward)
{
    // 24 is the meter's corner radius. The top left centre 188.5, 165 is the outline's corner
    // 164.5, 141 moved in by 24 both ways, and the arc point comes out near 171.5, 148.0.
    return cornerCentre + outward * 24.0f;
}
} // namespace

// Straight walls are probed near their middle, well away from the rounded corners: the left slot's
// top at x = 127, halfway from 104 to 150. If the slots move in the artwork, these points must
// move with them.
INSTANTIATE_TEST_SUITE_P (resources, SlotEdge,
                          testing::Values (EdgeCase { "middleLeft", { 164.5f, 233.0f }, right, Wall::shaded },
                                           EdgeCase { "middleTop", { 209.0f, 141.0f }, down, Wall::shaded },
                                           EdgeCase { "middleRight", { 254.0f, 233.0f }, left, Wall::lit },
                                           EdgeCase { "middleBottom", { 209.0f, 326.0f }, up, Wall::lit },
                                           EdgeCase { "middleTopLeftCorner", onMeterCorner ({ 188.5f, 165.0f }, upLeft),
                                                      downRight, Wall::shaded },
                                           EdgeCase { "middleBottomRightCorner",
                                                      onMeterCorner ({ 230.0f, 302.0f }, downRight), upLeft,
                                                      Wall::lit },
                                           EdgeCase { "leftSlotLeft", { 104.0f, 233.0f }, right, Wall::shaded },
                                           EdgeCase { "leftSlotTop", { 127.0f, 141.0f }, down, Wall::shaded },
                                           EdgeCase { "leftSlotRight", { 150.0f, 233.0f }, left, Wall::lit },
                                           EdgeCase { "leftSlotBottom", { 127.0f, 326.0f }, up, Wall::lit },
                                           EdgeCase { "rightSlotLeft", { 270.0f, 233.0f }, right, Wall::shaded },
                                           EdgeCase { "rightSlotTop", { 293.0f, 141.0f }, down, Wall::shaded },
                                           EdgeCase { "rightSlotRight", { 316.0f, 233.0f }, left, Wall::lit },
                                           EdgeCase { "rightSlotBottom", { 293.0f, 326.0f }, up, Wall::lit }));

//==============================================================================
// Body colour: the plate between and around the slots stays in its beige-taupe range.
struct BodyPointCase
{
    const char* what;
    juce::Point<float> point; // window points

    friend std::ostream& operator<< (std::ostream& os, const BodyPointCase& c) { return os << c.what; }
};

class BodyColour : public testing::TestWithParam<BodyPointCase>
{};

TEST_P (BodyColour, LiesBetweenTheBodysDarkAndLightTones)
{
    const auto image = decode (background);
    ASSERT_TRUE (image.isValid());

    const auto c = backgroundAtPoint (image, GetParam().point.x, GetParam().point.y);
    const juce::Colour dark (0xffa88e75), light (0xffc1ac9a);
    // Channels are checked separately after widening: red may run from 160 to 201, green from 134
    // to 180 and blue from 109 to 162. The subtraction is done in int, so it cannot wrap round.
    constexpr int slack = 8;
    EXPECT_GE (c.getRed(), dark.getRed() - slack);
    EXPECT_LE (c.getRed(), light.getRed() + slack);
    EXPECT_GE (c.getGreen(), dark.getGreen() - slack);
    EXPECT_LE (c.getGreen(), light.getGreen() + slack);
    EXPECT_GE (c.getBlue(), dark.getBlue() - slack);
    EXPECT_LE (c.getBlue(), light.getBlue() + slack);
}

INSTANTIATE_TEST_SUITE_P (resources, BodyColour,
                          testing::Values (BodyPointCase { "upperLeft", { 75.0f, 60.0f } },
                                           BodyPointCase { "upperRight", { 340.0f, 60.0f } },
                                           BodyPointCase { "leftOfSlots", { 70.0f, 233.0f } },
                                           BodyPointCase { "rightOfSlots", { 345.0f, 233.0f } },
                                           BodyPointCase { "betweenLeftAndMiddle", { 157.0f, 233.0f } },
                                           BodyPointCase { "lowerMiddle", { 206.0f, 392.0f } },
                                           BodyPointCase { "lowerRight", { 345.0f, 385.0f } }));

//==============================================================================
// The glow mask: the body's silhouette as the overlay places it (mask pixel
// 0, 0 on window point 44, 26), with its slots. The body is the rounded
// rectangle 44, 22, 325 x 386 with corner 34. Each case scans every mask
// pixel whose centre lies in its region.
namespace
{
// Plain geometry rather than juce::Path: these live in the test tables, which are
// destroyed after JUCE's leak detector has counted what is left.
struct RoundedBox
{
    juce::Rectangle<float> area;
    float corner;

    bool contains (juce::Point<float> p) const
    {
        if (! area.contains (p))
            return false;

        // Clamping finds the nearest point of the inner rectangle that joins the corner centres.
        // With the body's corner centre at 78, 56, the point 50, 30 is about 38.2 away, more than
        // 34, and so outside. The area must be at least two corners wide and high, or the clamp's
        // limits would cross.
        const juce::Point<float> nearestCentre { juce::jlimit (area.getX() + corner, area.getRight() - corner, p.x),
                                                 juce::jlimit (area.getY() + corner, area.getBottom() - corner, p.y) };
        return p.getDistanceFrom (nearestCentre) <= corner;
    }
};

RoundedBox bodyGrownBy (float amount)
{
    // Sides and radius change by the same amount, so the corner centres stay put and the new
    // outline runs parallel to the old one. An amount of -1 gives 45, 23, 323 x 384 with corner
    // 33.
    return { juce::Rectangle<float> (44.0f, 22.0f, 325.0f, 386.0f).expanded (amount),
             juce::jmax (0.0f, 34.0f + amount) };
}

RoundedBox roundedRect (float x, float y, float w, float h, float corner) { return { { x, y, w, h }, corner }; }

using Region = std::function<bool (juce::Point<float>)>;

Region within (RoundedBox shape)
{
    // The shape is captured by value because the returned function outlives the parameter.
    return [shape] (juce::Point<float> p) { return shape.contains (p); };
}
} // namespace

struct MaskRegionCase
{
    const char* what;
    Region region; // in window points
    int minAlpha, maxAlpha;
    float minLuminance, maxLuminance;

    friend std::ostream& operator<< (std::ostream& os, const MaskRegionCase& c) { return os << c.what; }
};

class GlowMaskRegion : public testing::TestWithParam<MaskRegionCase>
{};

TEST_P (GlowMaskRegion, EveryPixelLiesInItsRange)
{
    const auto& c = GetParam();
    const auto mask = decode (glowMask);
    ASSERT_TRUE (mask.isValid());

    int looked = 0, wrong = 0;
    for (int my = 0; my < mask.getHeight(); ++my)
        for (int mx = 0; mx < mask.getWidth(); ++mx)
        {
            // Half a pixel is added to the mask's offset to test pixel centres: mask pixel 0, 0
            // covers points 44 to 45 and 26 to 27, so its centre is 44.5, 26.5. The body starts at
            // y 22, so its top four points lie above the mask and are not examined.
            if (! c.region ({ (float) mx + 44.5f, (float) my + 26.5f }))
                continue;

            ++looked;
            const auto pixel = mask.getPixelAt (mx, my);
            const auto alpha = (int) pixel.getAlpha();
            // A fully transparent pixel has no meaningful colour and counts as black. It passes
            // where the lowest luminance allowed is 0 and fails where light pixels are required.
            const auto light = alpha > 0 ? luminance (pixel) : 0.0f;
            if (alpha < c.minAlpha || alpha > c.maxAlpha || light < c.minLuminance || light > c.maxLuminance)
                ++wrong;
        }

    // Keeps a misplaced region from passing just because it holds no pixels. Failures are counted
    // and reported once, as the mask has 125,450 pixels.
    EXPECT_GT (looked, 400);
    EXPECT_EQ (wrong, 0) << "of " << looked;
}

// Slot regions sit 2 to 2.5 points inside the slot outlines, so edge pixels do not count: the left
// slot's 104 to 150 becomes 106 to 148. Outside the body, the mask's last three rows alone supply
// 975 pixels, enough for the minimum of 400.
INSTANTIATE_TEST_SUITE_P (
    resources, GlowMaskRegion,
    testing::Values (
        // Pixels within one point of the outline are anti-aliased either way.
        MaskRegionCase { "insideTheBody", within (bodyGrownBy (-1.0f)), 1, 255, 0.0f, 255.0f },
        MaskRegionCase { "outsideTheBody",
                         [outer = bodyGrownBy (1.0f)] (juce::Point<float> p) { return ! outer.contains (p); }, 0, 0,
                         0.0f, 255.0f },
        MaskRegionCase { "leftSlotNearlyOpaqueAndLight", within (roundedRect (106, 143, 42, 181, 14)), 230, 255, 220.0f,
                         255.0f },
        MaskRegionCase { "middleSlotDark", within (roundedRect (167, 143, 85, 181, 22)), 60, 230, 0.0f, 90.0f },
        MaskRegionCase { "rightSlotDark", within (roundedRect (272, 143, 42, 181, 14)), 60, 230, 0.0f, 90.0f },
        MaskRegionCase { "plateBesideTheSlotsDarkAndPartlyTransparent", within (roundedRect (50, 150, 45, 170, 0)), 60,
                         230, 0.0f, 90.0f }));
