/*
 * Carries one announcement from the fetch to the banner's removal. checkForAnnouncements builds
 * the banner and wires its presses to openAnnouncementLink and dismissAnnouncement. Both of these
 * post a report and then a removal, which ends in removeAnnouncementBanner. The banner's place is
 * set by layOutBanner, reached through the window's layout callback or, when there is none, called
 * directly as the banner appears.
 */
#include "announcements/AnnouncementController.h"

#include "announcements/AnnouncementLink.h"
#include "platform/LinkOpener.h"

namespace sornave
{
AnnouncementController::AnnouncementController (juce::Component& windowToUse, AnnouncementPort portToUse,
                                                std::function<void()> layOutWindowToUse)
    : window (windowToUse),
      safeWindow (&windowToUse),
      port (std::move (portToUse)),
      layOutWindow (std::move (layOutWindowToUse))
{}

AnnouncementController::~AnnouncementController() = default;

void AnnouncementController::postAnnouncementCheck()
{
    // The lambda captures no plain this, because the window or the controller may be deleted while
    // the message waits.
    juce::MessageManager::callAsync ([safe = safeWindow, self = juce::WeakReference<AnnouncementController> (this)] {
        if (safe != nullptr)
            if (auto* controller = self.get())
                controller->checkForAnnouncements();
    });
}

void AnnouncementController::checkForAnnouncements()
{
    if (safeWindow == nullptr)
        return;

    // Blocks the message thread while a request is under way.
    const auto* announcements = port.fetch ? port.fetch() : nullptr;

    if (announcements == nullptr || announcements->empty())
        return;

    // Tested again because the fetch ran code outside this class, and the window reference is used
    // below.
    if (safeWindow == nullptr)
        return;

    // A copy, because the pointer leads into a list that a later fetch may clear, while the
    // callbacks go on using this entry.
    const auto shown = announcements->front();

    // If a banner is already up, this assignment deletes it, so at most one exists.
    announcementBanner = std::make_unique<AnnouncementBanner>();
    announcementBanner->setAnnouncement (shown);

    const juce::WeakReference<AnnouncementController> self (this);

    announcementBanner->onLinkClicked = [safe = safeWindow, self, shown] (const juce::String& url) {
        if (safe != nullptr)
            if (auto* controller = self.get())
                controller->openAnnouncementLink (url, shown);
    };

    announcementBanner->onDismiss = [safe = safeWindow, self, shown] (const Announcement&) {
        if (safe != nullptr)
            if (auto* controller = self.get())
                controller->dismissAnnouncement (shown);
    };

    // addChildComponent leaves visibility as it is, so it is set here. Passing false to toFront
    // keeps the keyboard focus where it was.
    announcementBanner->setVisible (true);
    window.addChildComponent (*announcementBanner);
    announcementBanner->toFront (false);
    // Must be set before the layout below, since layOutBanner skips a banner that is not marked
    // visible.
    bannerVisible = true;

    if (port.track)
        port.track (shown.id, "shown");

    if (layOutWindow)
        layOutWindow();
    else
        layOutBanner();
}

void AnnouncementController::openAnnouncementLink (const juce::String& url, const Announcement& shown)
{
    if (safeWindow == nullptr)
        return;

    // The address comes from the network: only plain web addresses reach the
    // browser launcher. A refused one is still reported and still closes the banner.
    if (isOpenableAnnouncementLink (url))
        LinkOpener::open (juce::URL (url));

    // Posted messages run in order, so the report goes out before the removal.
    postReport (shown, "clicked");
    postRemoval();
}

void AnnouncementController::dismissAnnouncement (const Announcement& shown)
{
    if (safeWindow == nullptr)
        return;

    postReport (shown, "dismissed");
    postRemoval();
}

void AnnouncementController::removeAnnouncementBanner()
{
    if (safeWindow == nullptr)
        return;

    // The banner and its flag are cleared before the layout runs, so the window lays itself out
    // without them.
    announcementBanner.reset();
    bannerVisible = false;

    if (layOutWindow)
        layOutWindow();
}

void AnnouncementController::layOutBanner()
{
    if (bannerVisible && announcementBanner != nullptr)
        announcementBanner->setBounds (bannerBoundsFor (window.getWidth(), window.getHeight()));
}

juce::Rectangle<int> AnnouncementController::bannerBoundsFor (int windowWidth, int windowHeight)
{
    // A window of 800 by 600 gives 780 by 50 at (10, 5). A height of 40 gives 30, and sizes too
    // small for the margins give 0.
    return { 10, 5, juce::jmax (0, windowWidth - 20), juce::jmax (0, juce::jmin (windowHeight, 60) - 10) };
}

void AnnouncementController::postReport (const Announcement& shown, const juce::String& action)
{
    // Holds only the port's report call (which checks the plug-in instance)
    // and the id, so it may run after the window has gone.
    juce::MessageManager::callAsync ([track = port.track, id = shown.id, action] {
        if (track)
            track (id, action);
    });
}

void AnnouncementController::postRemoval()
{
    juce::MessageManager::callAsync ([safe = safeWindow, self = juce::WeakReference<AnnouncementController> (this)] {
        if (safe != nullptr)
            if (auto* controller = self.get())
                controller->removeAnnouncementBanner();
    });
}
} // namespace sornave
