/*
 * Builds three pictures from artwork that is already drawn and writes each as a PNG. The layout
 * and mask sheets start from atWindowSize(), where one pixel is one window point, so layout
 * rectangles serve directly as pixel positions. The preview keeps the background's full size and
 * scales its drawing instead. Each sheet works on an image of its own, so the pictures passed in
 * stay unchanged.
 */
#include "CheckSheets.h"
#include "Layout.h"

namespace artwork
{

namespace
{
using namespace layout;

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so an older PNG would otherwise stay in front
    // of the new one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

juce::Image atWindowSize (const juce::Image& background)
{
    juce::Image image (juce::Image::ARGB, windowWidth, windowHeight, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (background, image.getBounds().toFloat());
    return image;
}

juce::Image layoutSheet (const juce::Image& background)
{
    auto image = atWindowSize (background);
    juce::Graphics g (image);

    const auto outline = [&g] (juce::Rectangle<float> r, juce::Colour c) {
        g.setColour (c);
        g.drawRect (r, 1.0f);
    };
    outline (targetWheelBounds, juce::Colours::red);
    outline (zoneMeterBounds, juce::Colours::blue);
    outline (pushWheelBounds, juce::Colours::lime);
    outline (learnButtonBounds, juce::Colours::magenta);
    outline (tooltipBounds, juce::Colours::yellow);
    outline (logoLinkArea, juce::Colours::cyan);

    g.setColour (juce::Colours::white);
    g.strokePath (middleSlotShape(), juce::PathStrokeType (0.75f)); // the meter's own rounded body
    return image;
}

juce::Image previewSheet (const DrawnPictures& pictures)
{
    // juce::Image objects share their pixels when copied, so drawing on a plain copy would alter
    // the caller's background.
    auto image = pictures.background.createCopy();
    juce::Graphics g (image);
    // From here on coordinates are window points, as in the layout constants.
    g.addTransform (juce::AffineTransform::scale (pixelsPerPoint));

    // Target wheel scale around -31 dB with the input light a little above it.
    const float value = -31.0f, scale = targetWheelBounds.getHeight() / 30.0f;
    g.setFont (10.0f);
    for (int c = -120; c <= 50; c += 5)
    {
        // The wheel's height spans 30 dB and higher values sit higher: -25 is 6 dB above the value
        // and lands 6 * scale above the middle.
        const auto y = targetWheelBounds.getHeight() / 2 - ((float) c - value) * scale;
        // Labels up to 20 points outside the wheel are still drawn.
        if (y < -20.0f || y > targetWheelBounds.getHeight() + 20.0f)
            continue;
        // Multiples of ten are stronger. The test also holds below zero: -30 % 10 is 0, while -25
        // % 10 is -5.
        g.setColour (juce::Colour (0xff50463c).withAlpha (c % 10 == 0 ? 0.9f : 0.6f));
        // The box is 14 high and starts 7 above y, which centres the text on its mark; the cast
        // keeps the offset in whole points.
        g.drawText (juce::String (c),
                    juce::Rectangle<float> (targetWheelBounds.getX() + 12,
                                            targetWheelBounds.getY() + (float) (int) (y - 7), 24, 14),
                    juce::Justification::centredRight);
    }
    // Four dB above the middle, so the light stands at -27 dB.
    const juce::Point<float> light { targetWheelBounds.getX() + targetWheelBounds.getWidth() / 2 + 20,
                                     targetWheelBounds.getCentreY() - 4.0f * scale };
    g.setColour (juce::Colours::white.withAlpha (0.5f));
    g.fillEllipse (juce::Rectangle<float> (4.5f, 4.5f).withCentre (light));
    // The wider disc also covers the first one, so the centre reaches 1 - 0.5 * 0.8 = 0.6 white.
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillEllipse (juce::Rectangle<float> (7.5f, 7.5f).withCentre (light));

    // Meter: bars and zone edges at the default 4 dB width.
    const auto m = zoneMeterBounds;
    const auto h = m.getHeight(), w = m.getWidth();
    // Only x and width are used. The margins are 11.5 on the left and 10 on the right, and the
    // column takes the middle half of what remains.
    const juce::Rectangle<float> column (m.getX() + 11.5f + (w - 21.5f) / 4, 0, (w - 21.5f) / 2, 0);
    g.saveState();
    // Keeps the bars inside the slot's outline; restoreState() lifts the clip again before the
    // brackets are drawn.
    g.reduceClipRegion (middleSlotShape());
    g.setColour (juce::Colours::white.withAlpha (0.2f));
    g.fillRect (column.getX(), m.getY() + h / 2 - 6 * h / 30, column.getWidth(), 6 * h / 30);
    g.setColour (juce::Colours::white.withAlpha (0.8f));
    g.fillRect (column.getX(), m.getY() + h / 2 - 2 * h / 30, column.getWidth(), 2 * h / 30);
    // Two units either side of the middle, at 33 units to the height: h = 330 gives 145 and 185.
    const float edges[] { h / 2 - 2 * h / 33, h / 2 + 2 * h / 33 };
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    for (auto e : edges)
        g.drawLine (m.getX() + 11.5f, m.getY() + e, m.getRight() - 10, m.getY() + e, 1.0f);
    g.restoreState();
    for (auto e : edges)
        g.drawImage (pictures.bracket, { m.getX() + 5, m.getY() + (float) (int) (e - 2.5f), 20, 11 });

    // Push handle at 0 dB and the Learn button in both of its looks.
    const auto n = 6.0f / 18.0f;
    g.drawImage (
        pictures.translucentPill,
        { pushWheelBounds.getX() + 1, pushWheelBounds.getY() + (float) (int) ((1 - n) * (185 - 23 + 1) + 2), 49, 23 });
    g.drawImage (pictures.opaquePill, learnButtonBounds);
    g.drawImage (pictures.translucentPill, learnButtonBounds.translated (0.0f, 26.0f));
    g.setColour (juce::Colours::white);
    g.setFont (12.0f);
    for (auto b : { learnButtonBounds, learnButtonBounds.translated (0.0f, 26.0f) })
        g.drawText ("L", b.translated (-3, -2), juce::Justification::centred, false);
    return image;
}

juce::Image maskSheet (const DrawnPictures& pictures)
{
    auto image = atWindowSize (pictures.background);
    const juce::Image::BitmapData mask (pictures.glowMask, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData window (image, juce::Image::BitmapData::readWrite);
    const auto ox = (int) glowMaskOrigin.x, oy = (int) glowMaskOrigin.y;

    for (int y = 0; y < windowHeight; ++y)
        for (int x = 0; x < windowWidth; ++x)
        {
            // Moves from window to mask coordinates. The mask covers only part of the window, so
            // the range tests must come before the pixel is read.
            const auto mx = x - ox, my = y - oy;
            const bool covered = mx >= 0 && my >= 0 && mx < mask.width && my < mask.height
                && mask.getPixelColour (mx, my).getAlpha() > 0;
            // The tint does not depend on the alpha, so even the faintest edge of the mask shows
            // clearly.
            if (covered)
                window.setPixelColour (x, y, window.getPixelColour (x, y).interpolatedWith (juce::Colours::red, 0.35f));
        }
    return image;
}
} // namespace

void writeCheckSheets (const DrawnPictures& pictures, const juce::File& folder)
{
    // The folder has to exist before the first stream opens a file in it.
    folder.createDirectory();
    writePng (layoutSheet (pictures.background), folder.getChildFile ("check_layout.png"));
    writePng (previewSheet (pictures), folder.getChildFile ("check_preview_2x.png"));
    writePng (maskSheet (pictures), folder.getChildFile ("check_glow_mask.png"));
}

} // namespace artwork
