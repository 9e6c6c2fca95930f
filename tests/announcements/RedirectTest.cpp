// No request follows a redirect, to any scheme or server: a redirect reply is
// no readable reply, so the list keeps its content.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"

#include <gtest/gtest.h>

using namespace announcementtest;
using Transport = LoopbackServer::Transport;

namespace
{
const Announcement oldEntry { "old", "t", "Old", "", "", "" };

std::string transportName (const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::tls ? "Tls" : "Plain";
}

/** The origin server, over the transport of the test, and two more servers,
    one of each transport, that a followed redirect would reach. */
class Redirects : public ::testing::TestWithParam<Transport>
{
protected:
    Redirects()
    {
        const auto readable = okReply (replyJson ({ entryJson ("followed") }));

        for (auto* other : { &otherPlain, &otherTls })
        {
            other->replyTo (fetchPath, readable);
            other->replyTo (trackPath, readable);
        }

        ftpStyle = "ftp://127.0.0.1:" + juce::String (otherPlain.getPort()) + "/announcements.json";
        localFileUrl = juce::URL (localFile.getFile()).toString (false);
        localFile.getFile().replaceWithText (replyJson ({ entryJson ("from-disk") }));
    }

    /** Where a redirect may point, each a place where a followed request would be seen. */
    std::vector<juce::String> targets() const
    {
        return { otherPlain.baseUrl() + fetchPath,                         // http
                 otherTls.baseUrl() + fetchPath,                           // https, another server
                 ftpStyle, localFileUrl, "/api/announcements/elsewhere" }; // the same server
    }

    /** A redirect reply whose body would itself pass for a list. */
    static LoopbackServer::Reply redirectTo (int status, const juce::String& location)
    {
        auto reply = okReply (replyJson ({ entryJson ("in-redirect-body") }));
        reply.status = status;
        reply.location = location;
        return reply;
    }

    size_t connectionsElsewhere() const { return otherPlain.numConnections() + otherTls.numConnections(); }

    LoopbackServer origin { GetParam() };
    LoopbackServer otherPlain { Transport::plain };
    LoopbackServer otherTls { Transport::tls };
    juce::TemporaryFile localFile { ".json" };
    juce::String ftpStyle, localFileUrl;
    FakeClock clock;
    sornave::AnnouncementService service = serviceFor (origin, clock);
};
} // namespace

INSTANTIATE_TEST_SUITE_P (Transports, Redirects, ::testing::Values (Transport::plain, Transport::tls), transportName);

TEST_P (Redirects, NoRedirectIsFollowedAndItsBodyIsNotRead)
{
    origin.replyTo ("/api/announcements/elsewhere", okReply (replyJson ({ entryJson ("followed") })));
    double slowestMs = 0.0;

    for (const auto status : { 301, 302, 303, 307, 308 })
    {
        for (const auto& target : targets())
        {
            SCOPED_TRACE (juce::String (status) + " to " + target);
            origin.replyTo (fetchPath, redirectTo (status, target));
            origin.replyTo (trackPath, redirectTo (status, target));
            const auto before = origin.numRequests();
            std::vector<Announcement> list { oldEntry };
            juce::int64 last = 0;

            const auto start = juce::Time::getMillisecondCounterHiRes();
            sornave::fetchAnnouncementsFrom (service, list, last);
            sornave::sendAnnouncementEvent (service, "a", "clicked");
            slowestMs = juce::jmax (slowestMs, millisecondsSince (start));

            ASSERT_EQ (list.size(), 1u);
            EXPECT_EQ (list[0].id, "old");
            EXPECT_EQ (origin.numRequests() - before, 2u) << "one fetch, one report, nothing more";
        }
    }

    reportMeasured ("slowest fetch and report", slowestMs);
    EXPECT_EQ (connectionsElsewhere(), 0u);
    EXPECT_TRUE (origin.requestsTo ("/api/announcements/elsewhere").empty());
}

TEST_P (Redirects, AFiveHopChainWithStallsEndsAtTheFirstHop)
{
    // Followed, the chain would take 6 × 600 ms and end in a readable list.
    origin.stallEveryConnection (300);
    arrangeRedirectChain (origin, fetchPath, 5, 300, okReply (replyJson ({ entryJson ("followed") })));
    std::vector<Announcement> list { oldEntry };

    const auto elapsed = timedFetch (service, list);
    reportMeasured ("fetch", elapsed);

    EXPECT_LT (elapsed, 2500.0);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "old");
    ASSERT_EQ (origin.numRequests(), 1u);
    EXPECT_EQ (origin.requests()[0].path, fetchPath);
}
