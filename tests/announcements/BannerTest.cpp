// The banner on its own: geometry, hover, press and what it paints.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementBanner.h"

#include <gtest/gtest.h>

using namespace announcementtest;

namespace
{
// The press test expects this id, title and address word for word, so change them together.
const Announcement sample { "id-7",           "news",
                            "Big news today", "Something new has arrived for you",
                            "Read more",      "https://example.invalid/news" };

// Tally of one image area. darkestSum starts at white (3 * 255), so an area without ink can never
// pass a "darker than" check by accident.
struct Ink
{
    int pixels = 0;       // pixels clearly darker than the background
    int darkestSum = 765; // smallest r + g + b among them
    int reddish = 0;      // strongly red pixels
};

// Paints the banner into an off-screen image, without a window. The image starts out transparent,
// and such pixels read as black, so the checks for zero ink also rely on the banner filling its
// whole background.
juce::Image render (AnnouncementBanner& banner)
{
    juce::Image image (juce::Image::ARGB, banner.getWidth(), banner.getHeight(), true);
    juce::Graphics g (image);
    banner.paintEntireComponent (g, false);
    return image;
}

Ink inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    Ink ink;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The pixel reads below need coordinates inside the image, and areas computed from a banner's
    // size can reach past its edges. An area wholly outside counts nothing.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            const auto sum = c.getRed() + c.getGreen() + c.getBlue();

            // Such a pixel sums to at most 255 + 89 + 89 = 433, so it is counted as ink as well.
            if (c.getRed() > 200 && c.getGreen() < 90 && c.getBlue() < 90)
                ++ink.reddish;

            if (sum < 600)
            {
                ++ink.pixels;
                ink.darkestSum = juce::jmin (ink.darkestSum, sum);
            }
        }

    return ink;
}

std::unique_ptr<AnnouncementBanner> bannerOf (int w, int h, const Announcement& a = sample)
{
    auto banner = std::make_unique<AnnouncementBanner>();
    banner->setAnnouncement (a);
    banner->setBounds (0, 0, w + 1, h + 1); // so that every size below is a change
    // A new component is already 0 by 0, so without the detour the 0 by 0 geometry case would
    // cause no resize and leave the areas unset.
    banner->setBounds (0, 0, w, h);
    return banner;
}
} // namespace

// No bounds are set here, so this is the state before any layout. The close area is empty only
// until then: a banner laid out at 0 by 0 has a 30 by 30 one.
TEST (AnnouncementBanner, StartsOpaqueWithTheNormalCursorAndNothingShown)
{
    AnnouncementBanner banner;

    EXPECT_TRUE (banner.isOpaque());
    EXPECT_TRUE (banner.getMouseCursor() == juce::MouseCursor::NormalCursor);
    EXPECT_TRUE (banner.getAnnouncement().id.isEmpty());
    EXPECT_TRUE (banner.getCloseArea().isEmpty());
    EXPECT_FALSE (banner.isCloseHovered());
    EXPECT_FALSE (banner.isLinkHovered());
}

TEST (AnnouncementBanner, PlacesTheCloseMarkAndTheLinkFromItsSize)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        int w, h;
        R close, link;
    };
    // At 393 wide the close square ends 5 short of the right edge (358 + 30 = 388) and the link 50
    // short (213 + 130 = 343). At 190 the link reaches its leftmost x of 10; below that its width
    // shrinks, to 40 at 100 and to 0 at 35. The close square keeps its size and is centred in very
    // narrow banners, even if it sticks out: (20 - 30) / 2 = -5.
    const Case cases[] = {
        { 393, 50, { 358, 10, 30, 30 }, { 213, 0, 130, 50 } }, { 190, 50, { 155, 10, 30, 30 }, { 10, 0, 130, 50 } },
        { 100, 40, { 65, 5, 30, 30 }, { 10, 0, 40, 40 } },     { 70, 50, { 35, 10, 30, 30 }, { 10, 0, 10, 50 } },
        { 35, 31, { 2, 0, 30, 30 }, { 10, 0, 0, 31 } },        { 20, 10, { -5, -10, 30, 30 }, { 10, 0, 0, 10 } },
        { 0, 0, { -15, -15, 30, 30 }, { 10, 0, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.w) + " x " + juce::String (c.h));
        const auto banner = bannerOf (c.w, c.h);
        EXPECT_EQ (banner->getCloseArea(), c.close);
        EXPECT_EQ (banner->getLinkArea(), c.link);
    }
}

TEST (AnnouncementBanner, HoverFollowsTheLastMoveWithHalfOpenEdges)
{
    // One banner takes all the moves, so a case that expects false after a hovered one also proves
    // that the earlier hover was cleared.
    const auto banner = bannerOf (393, 50);
    using Cursor = juce::MouseCursor;
    struct Case
    {
        int x, y;
        bool close, link;
    };
    // The link covers x from 213 up to but not including 343, so 212 and 343 are the nearest
    // misses on either side.
    const Case cases[] = {
        { 373, 25, true, false },  { 358, 10, true, false }, // left and top edges are inside
        { 388, 25, false, false },                           // right edge is outside
        { 373, 40, false, false },                           // bottom edge is outside
        { 278, 25, false, true },  { 213, 0, false, true },   { 343, 25, false, false },
        { 212, 25, false, false }, { 100, 25, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        banner->mouseMove (mouseEventAt (*banner, { c.x, c.y }));
        EXPECT_EQ (banner->isCloseHovered(), c.close);
        EXPECT_EQ (banner->isLinkHovered(), c.link);
        EXPECT_TRUE (banner->getMouseCursor()
                     == ((c.close || c.link) ? Cursor::PointingHandCursor : Cursor::NormalCursor));
    }
}

TEST (AnnouncementBanner, HoveringTurnsTheCloseMarkRedAndTheCaptionDarker)
{
    const auto banner = bannerOf (393, 50);
    const auto close = banner->getCloseArea();
    const auto link = banner->getLinkArea();

    // The idle picture has to be taken before the first move, because a hover stays until another
    // move replaces it.
    const auto idle = render (*banner);
    EXPECT_EQ (inkIn (idle, close).reddish, 0);
    EXPECT_GT (inkIn (idle, close).pixels, 0) << "the idle X is drawn grey";

    banner->mouseMove (mouseEventAt (*banner, close.getCentre()));
    const auto overClose = render (*banner);
    EXPECT_GT (inkIn (overClose, close).reddish, 20);

    banner->mouseMove (mouseEventAt (*banner, link.getCentre()));
    const auto overLink = render (*banner);
    EXPECT_EQ (inkIn (overLink, close).reddish, 0);

    const auto idleCaption = inkIn (idle, link);
    const auto hoveredCaption = inkIn (overLink, link);
    // Without enough caption pixels, darkestSum could still be 765 and the next check would pass
    // on an empty area.
    ASSERT_GT (idleCaption.pixels, 20);
    // Blending glyph edges into a lighter background only raises the sum, so the darkest pixel
    // shows the caption colour. Idle gives 105 + 104 + 101 = 310, above the bound of 270; hovered
    // gives 3 * 60 = 180, below 240.
    EXPECT_GT (idleCaption.darkestSum, 3 * 0x5a) << "idle caption is 0xFF696865";
    EXPECT_LT (hoveredCaption.darkestSum, 3 * 0x50) << "hovered caption is 0xFF3C3C3C";

    // The underline sits 8 points below the middle and darkens with the caption.
    const juce::Rectangle<int> underlineRow (link.getCentreX() - 10, link.getCentreY() + 7, 20, 3);
    const auto idleUnderline = inkIn (idle, underlineRow);
    const auto hoveredUnderline = inkIn (overLink, underlineRow);
    ASSERT_GT (idleUnderline.pixels, 10);
    EXPECT_LT (hoveredUnderline.darkestSum, idleUnderline.darkestSum);

    // Leaving the banner changes nothing until the next move over it.
    banner->mouseExit (mouseEventAt (*banner, { 500, 25 }));
    EXPECT_TRUE (banner->isLinkHovered());
    EXPECT_EQ (inkIn (render (*banner), link).darkestSum, hoveredCaption.darkestSum);
}

TEST (AnnouncementBanner, NarrowBannersDrawNoTitleOrMessageButKeepLinkAndCloseMark)
{
    // Without a caption, everything left of the close mark is title and message.
    Announcement noCaption = sample;
    noCaption.linkText = {};
    struct Case
    {
        int w;
        bool text;
    };
    // At 220 the link area starts at x 40, at 190 already at 10, with no room to its left. The
    // text goes even though these banners have no caption, so the width alone decides. The exact
    // switching point between 190 and 220 is left open.
    const Case cases[] = { { 393, true }, { 250, true }, { 220, true }, { 190, false }, { 150, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.w);
        const auto plain = bannerOf (c.w, 50, noCaption);
        // Ends 2 points before the close square and stays 3 off the left, top and bottom edges, so
        // that nothing painted there counts as text.
        const juce::Rectangle<int> leftOfClose (3, 3, plain->getCloseArea().getX() - 5, 44);
        EXPECT_EQ (inkIn (render (*plain), leftOfClose).pixels > 0, c.text);

        const auto full = bannerOf (c.w, 50);
        const auto image = render (*full);
        EXPECT_GT (inkIn (image, full->getLinkArea()).pixels, 0);
        EXPECT_GT (inkIn (image, full->getCloseArea()).pixels, 0);
    }
}

TEST (AnnouncementBanner, LowBannersGiveTheWholeHeightToTheTitle)
{
    Announcement messageOnly { "m", {}, {}, "A message that would be shown", {}, {} };
    Announcement titleOnly { "t", {}, "A title", {}, {}, {} };
    struct Case
    {
        int h;
        const Announcement* shown;
        bool ink;
    };
    // The title must survive at heights where the message is already gone. Where between 31 and 50
    // the message appears is not pinned down.
    const Case cases[] = {
        { 50, &messageOnly, true },  { 31, &messageOnly, false }, { 30, &messageOnly, false },
        { 20, &messageOnly, false }, { 30, &titleOnly, true },    { 20, &titleOnly, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.h) + " " + c.shown->id);
        const auto banner = bannerOf (393, c.h, *c.shown);
        const auto image = render (*banner);
        // Spans x 15 to 205, short of the link area that starts at 213 in a banner this wide. As
        // these announcements have one text each, the ink can only come from that text.
        EXPECT_EQ (inkIn (image, { 15, 2, 190, c.h - 4 }).pixels > 0, c.ink);
    }
}

TEST (AnnouncementBanner, EmptyTextsAreNotDrawnAndTheUnderlineShrinksToNothing)
{
    const auto banner = bannerOf (393, 50, Announcement { "e", {}, {}, {}, {}, {} });
    const auto image = render (*banner);

    // This area runs to x 353, past the link's right edge at 343 but short of the close square at
    // 358, so it covers title, message, caption and underline together.
    EXPECT_EQ (inkIn (image, { 3, 3, 350, 44 }).pixels, 0);
    EXPECT_GT (inkIn (image, banner->getCloseArea()).pixels, 0);
}

TEST (AnnouncementBanner, PressesReachTheCallbacksWithoutWaitingForTheRelease)
{
    const auto banner = bannerOf (393, 50);
    std::vector<juce::String> calls;
    banner->onLinkClicked = [&] (const juce::String& url) { calls.push_back ("link " + url); };
    banner->onDismiss = [&] (const Announcement& shown) {
        calls.push_back ("dismiss " + shown.id + " " + shown.title);
    };

    // No move comes first and no release follows, so a press must find its target from its own
    // position. The last two points lie outside both areas and must add no call. The link still
    // reports its address after the close press, so the banner does not clear itself on dismissal.
    banner->mouseDown (mouseEventAt (*banner, banner->getCloseArea().getCentre()));
    banner->mouseDown (mouseEventAt (*banner, banner->getLinkArea().getCentre()));
    banner->mouseDown (mouseEventAt (*banner, { 100, 25 }));
    banner->mouseDown (mouseEventAt (*banner, { 390, 45 }));

    const std::vector<juce::String> expected { "dismiss id-7 Big news today", "link https://example.invalid/news" };
    EXPECT_EQ (calls, expected);
}

TEST (AnnouncementBanner, PressesWithoutCallbacksDoNothing)
{
    const auto banner = bannerOf (393, 50);

    banner->mouseDown (mouseEventAt (*banner, banner->getCloseArea().getCentre()));
    banner->mouseDown (mouseEventAt (*banner, banner->getLinkArea().getCentre()));

    // The announcement is still there after the close press: taking it away is left to whoever
    // sets onDismiss.
    EXPECT_EQ (banner->getAnnouncement().id, "id-7");
}
