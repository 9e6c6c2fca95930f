// The whole window rendered at known values: where the pictures land and where a
// bar ends, checked in the pixels.

#include "EditorTestSupport.h"

using namespace editortest;

namespace
{
class EditorPixelTest : public EditorFixture
{
protected:
    ScopedImageLoader artwork { ScopedImageLoader::synthetic() };
};

TEST_F (EditorPixelTest, BackgroundIsShownAtHalfItsPixelSize)
{
    auto& window = openSettled();
    const auto image = snapshot (window);

    // Picture pixel (2x, 2y) lands on window point (x, y), away from the controls.
    for (const auto& [x, y] : { std::pair { 0, 0 },
                                { 1, 0 },
                                { 2, 1 },
                                { 20, 20 },
                                { 21, 21 },
                                { 60, 300 },
                                { 400, 430 },
                                { 412, 437 },
                                { 350, 100 },
                                { 351, 101 } })
        EXPECT_TRUE (sameColour (image.getPixelAt (x, y), SyntheticArtwork::backgroundAt (2 * x, 2 * y), 3))
            << x << ", " << y << ": " << image.getPixelAt (x, y).toDisplayString (true);
}

TEST_F (EditorPixelTest, BracketPicturesLieOnTheZoneEdges)
{
    setParameter (processor, "bigBracketWidth", 10.0f); // edges 28.03 points from the centre
    auto& window = openSettled();
    const auto image = snapshot (window);
    const juce::Colour bracket (SyntheticArtwork::bracketArgb);

    // Meter at (153, 141); upper edge 92.5 - 28.03 = 64.47, rows trunc (61.97) = 61 to 71;
    // lower edge 120.53, rows trunc (118.03) = 118 to 128; columns 5 to 24.
    const auto x = 153 + 12;
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 141 + 60), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 141 + 61), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 141 + 71), bracket));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 141 + 72), bracket));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 141 + 117), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 141 + 118), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 141 + 128), bracket));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 141 + 129), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (153 + 5, 141 + 65), bracket));
    EXPECT_TRUE (sameColour (image.getPixelAt (153 + 24, 141 + 65), bracket));
    EXPECT_FALSE (sameColour (image.getPixelAt (153 + 25, 141 + 65), bracket));
}

TEST_F (EditorPixelTest, ProcessedBarEndsAtItsLevel)
{
    processor.inputLevelSlowDb = -31.0f;  // at the target: no faded bar
    processor.outputLevelSlowDb = -21.0f; // 10 dB above: ends 61.67 points above the centre
    auto& window = openSettled();
    const auto image = snapshot (window);

    // Centre column of the meter's bars, x = 153 + 11.5 + 89.5 / 2 = 209.25; bar top at 141 + 30.83.
    const auto x = 209;
    const auto background = [&] (int y) { return SyntheticArtwork::backgroundAt (2 * x, 2 * y); };
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 170), background (170), 3));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 173), background (173), 3));
    EXPECT_FALSE (sameColour (image.getPixelAt (x, 232), background (232), 3));
    EXPECT_TRUE (sameColour (image.getPixelAt (x, 236), background (236), 3));

    // Lighter towards the centre: the gradient runs from 0.9 there to 0.6 at the level.
    EXPECT_GT (image.getPixelAt (x, 228).getBrightness() - background (228).getBrightness(),
               image.getPixelAt (x, 176).getBrightness() - background (176).getBrightness() - 0.05f);
}

TEST_F (EditorPixelTest, PushHandleAndLearnPicturesAreDrawn)
{
    setParameter (processor, "push", 12.0f);
    auto& window = openSettled();
    const auto image = snapshot (window);

    // Push wheel at (271, 141): handle top at y 2, x from 1, 49 x 23 cut at the wheel's 47.
    const juce::Colour handle (SyntheticArtwork::handleArgb);
    EXPECT_TRUE (sameColour (image.getPixelAt (271 + 1, 141 + 2), handle));
    EXPECT_TRUE (sameColour (image.getPixelAt (271 + 46, 141 + 24), handle));
    EXPECT_FALSE (sameColour (image.getPixelAt (271 + 20, 141 + 25), handle));
    EXPECT_FALSE (sameColour (image.getPixelAt (271 + 20, 141 + 1), handle));

    // Learn button idle: the opaque pill over 104, 332, 52 x 23.
    EXPECT_TRUE (sameColour (image.getPixelAt (104, 332), juce::Colour (SyntheticArtwork::learnIdleArgb)));
    EXPECT_TRUE (sameColour (image.getPixelAt (155, 354), juce::Colour (SyntheticArtwork::learnIdleArgb)));
}

TEST_F (EditorPixelTest, LearnButtonLiesAboveTheTooltipLine)
{
    auto& window = openSettled();
    window.showTooltipText ("a line long enough to run under the Learn button", true);
    const auto image = snapshot (window);

    // The label's text runs under the button's picture, which stays whole.
    EXPECT_TRUE (sameColour (image.getPixelAt (130, 346), juce::Colour (SyntheticArtwork::learnIdleArgb))
                 || image.getPixelAt (130, 346).getBrightness() > 0.9f); // or the white "L"
    EXPECT_TRUE (sameColour (image.getPixelAt (106, 350), juce::Colour (SyntheticArtwork::learnIdleArgb)));
}
} // namespace
