/*
 * Draws the announcement strip and turns mouse events into calls to its owner. resized works out
 * the close and link rectangles from the current size; mouseMove, mouseDown and paint read the
 * same two rectangles, so what is drawn and what reacts stay in step. mouseMove also keeps the two
 * hover flags from which paint picks its colours. A press changes nothing in the banner itself: it
 * only runs a callback, if one is set.
 */
#include "announcements/AnnouncementBanner.h"

namespace
{
// The platform's default typeface; JUCE 7 builds fonts from a height and style flags.
juce::Font bannerFont (float height, int styleFlags) { return juce::Font (height, styleFlags); }

const juce::Colour backgroundColour (0xFFF0EBE5);
const juce::Colour borderColour (0x4C696865);
const juce::Colour textColour (0xFF696865);
const juce::Colour linkHoverColour (0xFF3C3C3C);
const juce::Colour closeColour (0xB2696865);
const juce::Colour closeHoverColour (0xFFFF0000);

constexpr int closeColumnWidth = 40;
constexpr int closeSize = 30;
constexpr int linkColumnWidth = 150;
constexpr int linkInset = 10;
} // namespace

AnnouncementBanner::AnnouncementBanner()
{
    setOpaque (true);
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

AnnouncementBanner::~AnnouncementBanner() = default;

void AnnouncementBanner::setAnnouncement (const Announcement& announcementToShow)
{
    // Keeps a copy, so the caller's object may go. No rectangle depends on the text, so a repaint
    // is enough and resized need not run.
    announcement = announcementToShow;
    repaint();
}

void AnnouncementBanner::resized()
{
    const auto w = getWidth(), h = getHeight();

    const auto closeColumn = juce::jmin (w, closeColumnWidth);
    const auto textAndLinkWidth = w - closeColumn;
    // Centres the mark in its column. At 580 by 50 the column starts at 540, so the square is at x
    // = 540 + 5 and y = 10.
    closeArea = { textAndLinkWidth + (closeColumn - closeSize) / 2, (h - closeSize) / 2, closeSize, closeSize };

    // The link takes the 150 pixels left of the close column, less 10 on each side: at a width of
    // 580 it runs from 400 to 530. At a width of 50 only 10 pixels remain, so its width becomes 0
    // and it contains no point.
    const auto linkColumn = juce::jmin (textAndLinkWidth, linkColumnWidth);
    linkArea = { textAndLinkWidth - linkColumn + linkInset, 0, juce::jmax (linkColumn - 2 * linkInset, 0),
                 juce::jmax (h, 0) };
}

void AnnouncementBanner::mouseMove (const juce::MouseEvent& e)
{
    // The old flags are kept for comparison, so that moving within one area does not repaint on
    // each mouse event.
    const auto wasCloseHovered = closeHovered;
    const auto wasLinkHovered = linkHovered;
    const auto position = e.getPosition();

    closeHovered = closeArea.contains (position);
    linkHovered = linkArea.contains (position);

    if (closeHovered != wasCloseHovered || linkHovered != wasLinkHovered)
        repaint();

    setMouseCursor ((closeHovered || linkHovered) ? juce::MouseCursor::PointingHandCursor
                                                  : juce::MouseCursor::NormalCursor);
}

void AnnouncementBanner::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.getPosition();

    // The close mark is tested first, so an overlap dismisses.
    if (closeArea.contains (position))
    {
        // The callback receives a reference to this banner's own member, so the banner must
        // outlive the call.
        if (onDismiss)
            onDismiss (announcement);
    }
    else if (linkArea.contains (position))
    {
        if (onLinkClicked)
            onLinkClicked (announcement.linkUrl);
    }
}

void AnnouncementBanner::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    g.setColour (backgroundColour);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) w, (float) h, 4.0f);

    g.setColour (borderColour);
    // A one-pixel stroke is centred on its path, so the half-pixel inset keeps it on whole pixels
    // inside the bounds.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) juce::jmax (w - 1, 0), (float) juce::jmax (h - 1, 0), 4.0f, 1.0f);

    // A negative text width (narrow banners) draws neither title nor message.
    const auto textAndLinkWidth = w - juce::jmin (w, closeColumnWidth);
    // Leaves room at the right for the link: a width of 580 gives 540 - 30 - 120 = 390. The result
    // is negative below a width of 190.
    const auto textWidth = juce::jmax (textAndLinkWidth - 30, 0) - 120;
    // The title takes up to 30 pixels and the message what is left, up to 30 more: a height of 50
    // splits into 30 and 20.
    const auto titleHeight = juce::jmin (h, 30);
    const auto messageHeight = juce::jmin (h - titleHeight, 30);

    g.setColour (textColour);
    g.setFont (bannerFont (14.0f, juce::Font::bold));
    g.drawFittedText (announcement.title, { 15, 2, textWidth, juce::jmax (titleHeight - 4, 0) },
                      juce::Justification::centredLeft, 2);

    g.setFont (bannerFont (12.0f, juce::Font::plain));
    g.drawFittedText (announcement.message, { 15, titleHeight + 2, textWidth, juce::jmax (messageHeight - 4, 0) },
                      juce::Justification::centredLeft, 2);

    const auto linkColour = linkHovered ? linkHoverColour : textColour;
    g.setFont (bannerFont (13.0f, juce::Font::bold));
    g.setColour (linkColour);
    g.drawText (announcement.linkText, linkArea.toFloat(), juce::Justification::centred, true);

    // Measured with the font set for the caption just above, so this must come before the font
    // changes for the close mark.
    const auto underlineWidth = std::ceil (g.getCurrentFont().getStringWidthFloat (announcement.linkText));
    const auto centreX = (float) (linkArea.getX() + linkArea.getWidth() / 2);
    const auto underlineY = (float) (linkArea.getY() + linkArea.getHeight() / 2 + 8);
    g.drawLine (centreX - underlineWidth * 0.5f, underlineY, centreX + underlineWidth * 0.5f, underlineY, 1.0f);

    g.setFont (bannerFont (18.0f, juce::Font::bold));
    g.setColour (closeHovered ? closeHoverColour : closeColour);
    g.drawText ("X", closeArea.toFloat(), juce::Justification::centred, true);
}
