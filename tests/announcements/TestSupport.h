#pragma once

#include "announcements/AnnouncementService.h"
#include "announcements/LoopbackServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>

namespace announcementtest
{
constexpr const char* fetchPath = "/api/announcements";
constexpr const char* trackPath = "/api/announcements/track";

/** A wall clock that the test moves by hand. */
struct FakeClock
{
    juce::int64 nowMs = 1700000000000; // November 2023

    void advanceHours (double hours) { nowMs += (juce::int64) (hours * 3600.0 * 1000.0); }
};

/** A service aimed at a test server, with the fake clock and a fixed fingerprint. */
sornave::AnnouncementService serviceFor (const juce::String& baseUrl, FakeClock& clock,
                                         const juce::String& fingerprint = "test-device");

/** A service aimed at a loopback server; over TLS it trusts the test authority. */
sornave::AnnouncementService serviceFor (const LoopbackServer& server, FakeClock& clock);

/** Sends libcurl's requests through a proxy while it lives: sets the proxy
    variable (http_proxy or https_proxy) and lifts the loopback servers'
    no_proxy, which it puts back afterwards. */
class ScopedProxy
{
public:
    ScopedProxy (const char* variable, const juce::String& proxyAddress);
    ~ScopedProxy();

private:
    const char* variable;
    JUCE_DECLARE_NON_COPYABLE (ScopedProxy)
};

/** Runs one fetch from a fresh 24-hour window; returns how long it took, in milliseconds. */
double timedFetch (const sornave::AnnouncementService& service, std::vector<Announcement>& list);

/** Answers `firstPath` with a chain of `hops` 302 redirects on the same server,
    each reply held `replyDelayMs`, the last hop answered with `last`. */
void arrangeRedirectChain (LoopbackServer& server, const juce::String& firstPath, int hops, int replyDelayMs,
                           const LoopbackServer::Reply& last);

/** Milliseconds on the high-resolution counter since `start`. */
double millisecondsSince (double start);

/** Writes a measured time to the test's output, for the record of how long each case takes. */
void reportMeasured (const juce::String& what, double milliseconds);

/** Stands in for the plug-in instance: the processor's two announcement
    operations (the same two calls), aimed at a loopback server. */
struct LoopbackInstance
{
    LoopbackInstance (const juce::String& baseUrl, FakeClock& clock)
        : service (serviceFor (baseUrl, clock))
    {}

    void fetchAnnouncements() { sornave::fetchAnnouncementsFrom (service, announcements, lastAnnouncementFetchMs); }

    void trackAnnouncement (const juce::String& announcementId, const juce::String& action)
    {
        sornave::sendAnnouncementEvent (service, announcementId, action);
    }

    sornave::AnnouncementService service;
    std::vector<Announcement> announcements;
    juce::int64 lastAnnouncementFetchMs = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (LoopbackInstance)
};

/** One entry of a fetch reply, written the way the service writes it. */
juce::String entryJson (const juce::String& id, const juce::String& title = "Title",
                        const juce::String& message = "Message", const juce::String& linkText = "Read more",
                        const juce::String& linkUrl = "https://example.invalid/news");

/** A whole fetch reply around the given entries. */
juce::String replyJson (std::initializer_list<juce::String> entries);

LoopbackServer::Reply okReply (const juce::String& body);

/** Runs every call posted to the message queue, including those they post. */
void pumpMessages();

/** A mouse event at a position in the component's coordinates. */
juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position);

/** The value of a query parameter of a recorded request, or "<absent>". */
juce::String paramOf (const LoopbackServer::Request& request, const juce::String& name);
} // namespace announcementtest
