#pragma once

#include "announcements/AnnouncementBanner.h"
#include "announcements/AnnouncementPort.h"

#include <memory>

namespace sornave
{
/** The window's announcement steps: after the window opens, fetch the list and
    show its first entry in a banner at the top; report "shown", "clicked" and
    "dismissed"; remove the banner after a press, always from a posted call so
    that the banner is never deleted inside its own mouse handler.

    The window owns one of these and calls layOutBanner() from its resized().
    Everything runs on the message thread. Posted calls check a safe pointer to
    the window (and a weak reference to this object) before touching either;
    the posted reports go through the port, which checks the plug-in instance. */
class AnnouncementController
{
public:
    /** `layOutWindow` runs the window's resized(); it is called whenever the
        banner appears or goes. */
    AnnouncementController (juce::Component& window, AnnouncementPort port, std::function<void()> layOutWindow);
    ~AnnouncementController();

    /** Posts checkForAnnouncements to the message queue; does nothing if the
        window is gone by the time it runs. */
    void postAnnouncementCheck();

    void checkForAnnouncements();
    void openAnnouncementLink (const juce::String& url, const Announcement& shown);
    void dismissAnnouncement (const Announcement& shown);
    void removeAnnouncementBanner();

    /** Gives a shown banner its place across the top of the window. */
    void layOutBanner();

    AnnouncementBanner* getBanner() const noexcept { return announcementBanner.get(); }
    bool isBannerVisible() const noexcept { return bannerVisible; }

    /** The banner's bounds for a window of the given size. */
    static juce::Rectangle<int> bannerBoundsFor (int windowWidth, int windowHeight);

private:
    void postReport (const Announcement& shown, const juce::String& action);
    void postRemoval();

    juce::Component& window;
    juce::Component::SafePointer<juce::Component> safeWindow;
    AnnouncementPort port;
    std::function<void()> layOutWindow;

    std::unique_ptr<AnnouncementBanner> announcementBanner;
    bool bannerVisible = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (AnnouncementController)
    JUCE_DECLARE_NON_COPYABLE (AnnouncementController)
};
} // namespace sornave
