/*
 * Shared helpers for the announcement tests: they build services aimed at a loopback server,
 * script its replies, steer libcurl's proxy variables, time fetches and create GUI events. A
 * typical test composes a body with entryJson and replyJson, wraps it with okReply, hands it to
 * the server and then fetches through a service from serviceFor. The proxy helper changes the
 * environment of the whole process, so it affects every request made while it lives.
 */
#include "announcements/TestSupport.h"

#include "announcements/TestCertificates.h"

#include <gtest/gtest.h>

#include <cstdio>

#if ! JUCE_MAC
namespace juce
{
// JUCE's own step of the message loop (Linux and Windows), which its plug-in
// wrappers use too; this build has no modal loops to run it for us.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce
#endif

namespace announcementtest
{
sornave::AnnouncementService serviceFor (const juce::String& baseUrl, FakeClock& clock, const juce::String& fingerprint)
{
    sornave::AnnouncementService service;
    service.baseUrl = baseUrl;
    service.deviceFingerprint = fingerprint;
    // The clock is captured by reference, so later advances are seen by the service, and the clock
    // must outlive each copy of it.
    service.wallClockMs = [&clock] { return clock.nowMs; };
    return service;
}

sornave::AnnouncementService serviceFor (const LoopbackServer& server, FakeClock& clock)
{
    auto service = serviceFor (server.baseUrl(), clock);

    if (server.usesTls())
        service.trustedCertificatesFile = TestCertificates::get().authorityFile;

    return service;
}

double millisecondsSince (double start) { return juce::Time::getMillisecondCounterHiRes() - start; }

ScopedProxy::ScopedProxy (const char* variableToSet, const juce::String& proxyAddress)
    : variable (variableToSet)
{
    // no_proxy takes precedence over the proxy variables in libcurl, which reads both spellings.
    unsetenv ("no_proxy");
    unsetenv ("NO_PROXY");
    setenv (variable, proxyAddress.toRawUTF8(), 1);
}

ScopedProxy::~ScopedProxy()
{
    // Restores a fixed state, not the values found by the constructor: no proxy variable, and "*"
    // to exempt every host. Nested objects would therefore undo each other.
    unsetenv (variable);
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
}

double timedFetch (const sornave::AnnouncementService& service, std::vector<Announcement>& list)
{
    juce::int64 lastFetchMs = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::fetchAnnouncementsFrom (service, list, lastFetchMs);
    return millisecondsSince (start);
}

// With firstPath "/a" and 2 hops, "/a" redirects to "/hop/1", that to "/hop/2", and "/hop/2"
// answers with `last`. With 0 hops, firstPath answers with `last` at once. The delay applies to
// the redirects; `last` keeps its own.
void arrangeRedirectChain (LoopbackServer& server, const juce::String& firstPath, int hops, int replyDelayMs,
                           const LoopbackServer::Reply& last)
{
    auto from = firstPath;

    for (int hop = 1; hop <= hops; ++hop)
    {
        const auto to = "/hop/" + juce::String (hop);
        LoopbackServer::Reply redirect;
        redirect.status = 302;
        redirect.location = server.baseUrl() + to;
        redirect.delayBeforeAnswerMs = replyDelayMs;
        redirect.body = last.body; // readable too, were a redirect's body read
        server.replyTo (from, redirect);
        from = to;
    }

    server.replyTo (from, last);
}

void reportMeasured (const juce::String& what, double milliseconds)
{
    // This is null outside a running test, so call the function from within one.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::printf ("[ measured ] %s.%s %s: %.0f ms\n", test->test_suite_name(), test->name(), what.toRawUTF8(),
                 milliseconds);
}

juce::String entryJson (const juce::String& id, const juce::String& title, const juce::String& message,
                        const juce::String& linkText, const juce::String& linkUrl)
{
    // The values are inserted without escaping, and no blank follows a colon because the scan
    // would not match it. A quote or } in an argument changes how the entry is read.
    return "{\"id\":\"" + id + "\",\"type\":\"news\",\"title\":\"" + title + "\",\"message\":\"" + message
        + "\",\"linkText\":\"" + linkText + "\",\"linkUrl\":\"" + linkUrl + "\"}";
}

juce::String replyJson (std::initializer_list<juce::String> entries)
{
    juce::StringArray list;

    for (auto& entry : entries)
        list.add (entry);

    return "{\"announcements\":[" + list.joinIntoString (",") + "]}";
}

LoopbackServer::Reply okReply (const juce::String& body)
{
    LoopbackServer::Reply reply;
    reply.body = body;
    return reply;
}

void pumpMessages()
{
#if JUCE_MAC
#error "pumpMessages needs a message-loop step for this platform"
#else
    // True makes the call return false on an empty queue instead of waiting, which ends the loop.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {}
#endif
}

juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    // The press position and time equal the event's own, with one click and no drag.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, p, now, 1, false);
}

juce::String paramOf (const LoopbackServer::Request& request, const juce::String& name)
{
    // The first match wins when a name is repeated. A parameter sent empty gives "", which differs
    // from the absent marker.
    for (auto& [key, value] : request.params)
        if (key == name)
            return value;

    return "<absent>";
}
} // namespace announcementtest
