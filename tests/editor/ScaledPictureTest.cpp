// The window's picture, scaled once and drawn from an RGB copy where it is opaque:
// the same bytes as the scaled picture drawn whole, over any background, at any
// screen scale, wherever the picture has see-through pixels. (At a scale that puts
// the picture's edge between pixels it is resampled as drawn, and drawn whole.)

#include "editor/ScaledPicture.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int pointsWide = 41, pointsHigh = 23;

struct PictureCase
{
    const char* what;
    float scale;
    std::function<juce::uint8 (int x, int y)> alphaAt; // of the twice-size picture
    bool expectsOpaqueArea;
};

std::ostream& operator<< (std::ostream& os, const PictureCase& c) { return os << c.what << " at " << c.scale; }

juce::Image makePicture (const PictureCase& c)
{
    juce::Image picture (juce::Image::ARGB, 2 * pointsWide, 2 * pointsHigh, true);

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            picture.setPixelAt (x, y,
                                juce::Colour ((juce::uint8) (x * 7), (juce::uint8) (y * 11),
                                              (juce::uint8) ((x + y) * 3), c.alphaAt (x, y)));

    return picture;
}

/** A screen at the case's scale, first painted with something under the picture. */
juce::Image screenWith (const PictureCase& c, std::function<void (juce::Graphics&)> drawPicture)
{
    juce::Image screen (juce::Image::ARGB, juce::roundToInt (pointsWide * c.scale),
                        juce::roundToInt (pointsHigh * c.scale), true);
    juce::Graphics g (screen);
    g.addTransform (juce::AffineTransform::scale (c.scale));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x80ff2040), 0.0f, 0.0f, juce::Colour (0xff20a0ff),
                                             (float) pointsWide, (float) pointsHigh, false));
    g.fillAll();
    drawPicture (g);
    return screen;
}

class ScaledPictureTest : public ::testing::TestWithParam<PictureCase>
{};

TEST_P (ScaledPictureTest, DrawsTheBytesOfTheScaledPictureDrawnWhole)
{
    const auto& c = GetParam();
    const auto picture = makePicture (c);
    const juce::Rectangle<int> bounds (0, 0, pointsWide, pointsHigh);

    // What the window drew before: the picture scaled into an ARGB cache, drawn whole.
    const auto expected = screenWith (c, [&] (juce::Graphics& g) {
        juce::Image cache (juce::Image::ARGB, juce::roundToInt (pointsWide * c.scale),
                           juce::roundToInt (pointsHigh * c.scale), true);
        {
            juce::Graphics cg (cache);
            cg.addTransform (juce::AffineTransform::scale (c.scale));
            cg.drawImage (picture, 0, 0, pointsWide, pointsHigh, 0, 0, picture.getWidth(), picture.getHeight());
        }
        g.drawImage (cache, bounds.toFloat());
    });

    sornave::ScaledPicture scaled;

    for (int paint = 0; paint < 2; ++paint) // made on the first paint, reused on the second
    {
        const auto got = screenWith (c, [&] (juce::Graphics& g) { scaled.draw (g, picture, bounds); });
        ASSERT_EQ (got.getBounds(), expected.getBounds());

        for (int y = 0; y < got.getHeight(); ++y)
            for (int x = 0; x < got.getWidth(); ++x)
                ASSERT_EQ (got.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                    << "pixel " << x << ", " << y << ", paint " << paint;
    }

    EXPECT_EQ (! scaled.getOpaqueArea().isEmpty(), c.expectsOpaqueArea);
}

INSTANTIATE_TEST_SUITE_P (
    Pictures, ScaledPictureTest,
    ::testing::Values (
        PictureCase { "opaque", 1.0f, [] (int, int) { return (juce::uint8) 255; }, true },
        PictureCase { "opaque", 2.0f, [] (int, int) { return (juce::uint8) 255; }, true },
        PictureCase { "opaque, between pixels", 1.5f, [] (int, int) { return (juce::uint8) 255; }, false },
        PictureCase { "see-through right column", 1.0f, [] (int x, int) { return (juce::uint8) (x == 81 ? 120 : 255); },
                      true },
        PictureCase { "see-through right column", 3.0f, [] (int x, int) { return (juce::uint8) (x == 81 ? 120 : 255); },
                      true },
        PictureCase { "see-through bottom row", 2.0f, [] (int, int y) { return (juce::uint8) (y == 45 ? 0 : 255); },
                      true },
        PictureCase { "one see-through pixel inside", 1.0f,
                      [] (int x, int y) { return (juce::uint8) (x == 30 && y == 20 ? 200 : 255); }, true },
        PictureCase { "see-through left column", 1.0f, [] (int x, int) { return (juce::uint8) (x == 0 ? 90 : 255); },
                      false },
        PictureCase { "translucent everywhere", 2.0f, [] (int, int) { return (juce::uint8) 210; }, false }));
} // namespace
