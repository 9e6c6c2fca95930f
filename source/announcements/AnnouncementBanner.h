#pragma once

#include "engine/Announcement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The strip at the top of the window that shows one announcement: bold title,
    message, underlined link caption and a close mark "X". It reacts on the
    press; what a press does is up to its owner, through the two callbacks. */
class AnnouncementBanner : public juce::Component
{
public:
    AnnouncementBanner();
    ~AnnouncementBanner() override;

    void setAnnouncement (const Announcement& announcementToShow);
    const Announcement& getAnnouncement() const noexcept { return announcement; }

    juce::Rectangle<int> getCloseArea() const noexcept { return closeArea; }
    juce::Rectangle<int> getLinkArea() const noexcept { return linkArea; }
    bool isCloseHovered() const noexcept { return closeHovered; }
    bool isLinkHovered() const noexcept { return linkHovered; }

    std::function<void (const juce::String& linkUrl)> onLinkClicked;
    std::function<void (const Announcement& shown)> onDismiss;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    Announcement announcement;
    juce::Rectangle<int> closeArea;
    juce::Rectangle<int> linkArea;
    bool closeHovered = false;
    bool linkHovered = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnouncementBanner)
};
