// The fetch against a real server on 127.0.0.1: the 24-hour gate, the request
// address, and the failure table (the list keeps its content).
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"
#include "announcements/DeviceFingerprint.h"

#include "PluginIdentity.h"

#include <gtest/gtest.h>

using namespace announcementtest;

namespace
{
// Each test starts with an empty list and no earlier fetch. Within a test, the list and the stored
// fetch time persist from one fetch() to the next, and that is what the 24-hour gate works on.
class AnnouncementFetch : public ::testing::Test
{
protected:
    void fetch() { sornave::fetchAnnouncementsFrom (service, list, lastFetchMs); }
    // Counts requests to the fetch path alone, so a tracking request would not be included.
    size_t fetchRequests() const { return server.requestsTo (fetchPath).size(); }

    std::vector<juce::String> ids() const
    {
        std::vector<juce::String> result;

        for (auto& entry : list)
            result.push_back (entry.id);

        return result;
    }

    LoopbackServer server;
    FakeClock clock;
    // Built from the server and the clock, so both must be declared above it. The service reads
    // the clock again at each fetch, which lets a test advance the time without building a new
    // service.
    sornave::AnnouncementService service = serviceFor (server.baseUrl(), clock);
    std::vector<Announcement> list;
    // Zero stands for no fetch so far and lets the first one through.
    juce::int64 lastFetchMs = 0;
};
} // namespace

TEST_F (AnnouncementFetch, FirstFetchSendsOneGetWithItsParametersInOrder)
{
    // Holds a space, the separators & and =, a slash and a two-byte UTF-8 letter. Unencoded, the
    // part after & would arrive as a separate parameter named x.
    const juce::String fingerprint (juce::CharPointer_UTF8 ("dev ice&x=1/\xc3\xa9"));
    service.deviceFingerprint = fingerprint;
    server.replyTo (
        fetchPath,
        okReply (replyJson ({ entryJson ("a1", "Hello", "Body text", "More", "https://example.invalid/a") })));

    fetch();

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].path, fetchPath);

    const std::vector<std::pair<juce::String, juce::String>> expected { { "plugin_name", "SORNAVE" },
                                                                        { "device_fingerprint", fingerprint },
                                                                        { "license_type", "paid" } };
    EXPECT_EQ (requests[0].params, expected);
    // The decoded comparison above would accept several encodings. This one fixes the spelling on
    // the wire, with a space as %20 and é as %C3%A9.
    EXPECT_TRUE (requests[0].query.contains ("device_fingerprint=dev%20ice%26x%3D1%2F%C3%A9")) << requests[0].query;

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "a1");
    EXPECT_EQ (list[0].type, "news");
    EXPECT_EQ (list[0].title, "Hello");
    EXPECT_EQ (list[0].message, "Body text");
    EXPECT_EQ (list[0].linkText, "More");
    EXPECT_EQ (list[0].linkUrl, "https://example.invalid/a");
    EXPECT_EQ (lastFetchMs, clock.nowMs);
}

TEST_F (AnnouncementFetch, TwoFetchesAMinuteApartSendOneRequestAndKeepTheList)
{
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("first") })));
    fetch();

    // The reply is changed before the second fetch, so a request that got past the gate would show
    // in the list as well as in the count.
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("second") })));
    clock.advanceHours (1.0 / 60.0);
    fetch();

    EXPECT_EQ (fetchRequests(), 1u);
    EXPECT_EQ (ids(), std::vector<juce::String> { "first" });
}

// The first fetch goes to an address where nobody listens, the second to the working server with
// the same stored time. The gate therefore depends on the time the caller passes in, not on which
// service made the request or whether it succeeded.
TEST_F (AnnouncementFetch, AFailedFetchStillStartsTheTwentyFourHourWindow)
{
    struct Case
    {
        double hoursLater;
        bool sends;
    };
    // 23.999 hours is 3.6 seconds short of a day and still blocked, while exactly 24 hours sends,
    // so the boundary itself counts as elapsed.
    const Case cases[] = { { 0.0, false }, { 23.0, false }, { 23.999, false }, { 24.0, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hoursLater);
        FakeClock localClock;
        auto failing = serviceFor (LoopbackServer::addressWithoutServer(), localClock);
        std::vector<Announcement> localList { Announcement { "old", {}, {}, {}, {}, {} } };
        juce::int64 last = 0;

        sornave::fetchAnnouncementsFrom (failing, localList, last);
        EXPECT_EQ (last, localClock.nowMs) << "the time is stored before the request";
        ASSERT_EQ (localList.size(), 1u);

        // The fixture's server is shared by the cases, so the request count is taken as a
        // difference.
        const auto before = fetchRequests();
        server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("fresh") })));
        auto working = serviceFor (server.baseUrl(), localClock);
        localClock.advanceHours (c.hoursLater);
        sornave::fetchAnnouncementsFrom (working, localList, last);

        EXPECT_EQ (fetchRequests() - before, c.sends ? 1u : 0u);
        EXPECT_EQ (localList.at (0).id, c.sends ? "fresh" : "old");
    }
}

TEST_F (AnnouncementFetch, AClockSetBackWaitsUntilItPassesTheStoredTimeByADay)
{
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("a") })));
    fetch();
    const auto stored = clock.nowMs;
    ASSERT_EQ (fetchRequests(), 1u);

    struct Step
    {
        double hoursFromStored;
        size_t requestsAfter;
    };
    // The counts are running totals that include the first fetch. A blocked call must leave the
    // stored time alone: if the step at -1000 hours had stored its own time, the step at 0 would
    // come 1000 hours later and send a request.
    const Step steps[] = { { -24.0, 1 }, { -1000.0, 1 }, { 0.0, 1 }, { 23.5, 1 }, { 24.0, 2 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.hoursFromStored);
        // Each offset is measured from the stored time, not from the previous step.
        clock.nowMs = stored;
        clock.advanceHours (step.hoursFromStored);
        fetch();
        EXPECT_EQ (fetchRequests(), step.requestsAfter);
    }
}

// An empty array is a valid answer and replaces the list, whereas a failed reply keeps it.
TEST_F (AnnouncementFetch, AnEmptyArrayEmptiesTheList)
{
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("a"), entryJson ("b") })));
    fetch();
    ASSERT_EQ (list.size(), 2u);

    server.replyTo (fetchPath, okReply ("{\"announcements\":[]}"));
    // Without this the gate would block the second fetch and both entries would stay.
    clock.advanceHours (24.0);
    fetch();

    EXPECT_EQ (fetchRequests(), 2u);
    EXPECT_TRUE (list.empty());
}

TEST_F (AnnouncementFetch, ABaseAddressThatIsNoWebAddressReadsNoLocalFile)
{
    // Without the guard, juce::URL would open this file as the reply.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getNonexistentChildFile ("sornave-announcements", {});
    // Also runs when one of the assertions below returns early, so the folder does not stay
    // behind.
    const juce::ScopeGuard removeFolder { [folder] { folder.deleteRecursively(); } };
    const auto replyFile = folder.getChildFile ("api").getChildFile ("announcements");
    ASSERT_TRUE (replyFile.getParentDirectory().createDirectory());
    // The content is a valid reply, so if the file were read, "from-disk" would replace "old" and
    // the test would fail.
    ASSERT_TRUE (replyFile.replaceWithText (replyJson ({ entryJson ("from-disk") })));

    service.baseUrl = juce::URL (folder).toString (false);
    ASSERT_TRUE (service.baseUrl.startsWith ("file:")) << service.baseUrl;
    list = { Announcement { "old", {}, {}, {}, {}, {} } };

    fetch();

    EXPECT_EQ (ids(), std::vector<juce::String> { "old" });
}

TEST (AnnouncementServiceSettings, TheProcessorsSettingsAreTheBuildTimeAddressAndTheSystemClock)
{
    const auto production = sornave::AnnouncementService::production();

    EXPECT_EQ (production.baseUrl, juce::String (sornave::identity::webServiceBaseUrl));
    EXPECT_TRUE (production.baseUrl.startsWith ("https://")) << production.baseUrl;
    EXPECT_FALSE (production.baseUrl.endsWithChar ('/'));
    EXPECT_EQ (production.deviceFingerprint, getDeviceFingerprint());
    EXPECT_EQ (production.fetchTimeoutMs, 2000);
    EXPECT_EQ (production.trackTimeoutMs, 1000);
    EXPECT_TRUE (production.trustedCertificatesFile.isEmpty()) << "the plug-in trusts the system's authorities";
    // The two clocks are read one after the other and cannot be expected to match exactly, so 5
    // seconds of difference are allowed.
    EXPECT_LT (std::abs (production.wallClockMs() - juce::Time::currentTimeMillis()), (juce::int64) 5000);
}

#if ! JUCE_WINDOWS // the check below steers libcurl through its environment
TEST (AnnouncementServiceSettings, AReservedInvalidHostIsNeverLookedUp)
{
    // Route plain-http requests through a "proxy" that is our own server: a
    // request that were attempted would show up there.
    LoopbackServer proxy;
    // Declared after the proxy and so destroyed before it.
    const ScopedProxy route ("http_proxy", proxy.baseUrl());

    FakeClock clock;
    std::vector<Announcement> list { Announcement { "old", {}, {}, {}, {}, {} } };

    // The spellings cover an ordinary subdomain, capital letters, the bare top-level name, and a
    // trailing dot followed by a port.
    for (auto base :
         { "http://tolbard-audio.invalid", "http://api.example.INVALID", "http://invalid", "http://x.invalid.:8080" })
    {
        SCOPED_TRACE (base);
        // Starting from zero for each address keeps the 24-hour gate from being the reason that no
        // request is sent.
        juce::int64 last = 0;
        const auto service = serviceFor (base, clock);
        sornave::fetchAnnouncementsFrom (service, list, last);
        sornave::sendAnnouncementEvent (service, "a", "shown");
        // The fetch time is stored even though the address is refused.
        EXPECT_EQ (last, clock.nowMs);
    }

    EXPECT_EQ (proxy.numRequests(), 0u);
    EXPECT_EQ (list.at (0).id, "old");

    // The same route does carry an ordinary name, so the check above can fail.
    const auto ordinary = serviceFor ("http://announcements.example", clock);
    sornave::sendAnnouncementEvent (ordinary, "a", "shown");
    EXPECT_EQ (proxy.numRequests(), 1u);
}
#endif
