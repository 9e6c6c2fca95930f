// The https path: a server is read only when its certificate is valid for the
// address and signed by an authority the client trusts. The test authority is
// trusted only where a test hands its file to the client.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"
#include "announcements/ConnectProxy.h"
#include "announcements/TestCertificates.h"

#include <gtest/gtest.h>

using namespace announcementtest;

TEST (AnnouncementTls, ReadsTheListAndSendsTheReportOverTls)
{
    LoopbackServer server (LoopbackServer::Transport::tls);
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("secure", "Over TLS") })));
    FakeClock clock;
    const auto service = serviceFor (server, clock);
    ASSERT_TRUE (service.baseUrl.startsWith ("https://127.0.0.1:")) << service.baseUrl;
    std::vector<Announcement> list;
    juce::int64 last = 0;

    sornave::fetchAnnouncementsFrom (service, list, last);
    sornave::sendAnnouncementEvent (service, "secure", "shown");

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "secure");
    EXPECT_EQ (list[0].title, "Over TLS");

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 2u);
    EXPECT_EQ (requests[0].path, fetchPath);
    EXPECT_EQ (paramOf (requests[0], "plugin_name"), "SORNAVE");
    EXPECT_EQ (requests[1].path, trackPath);
    EXPECT_EQ (paramOf (requests[1], "action"), "shown");
}

TEST (AnnouncementTls, AServerThatIsNotTrustedIsNeitherReadNorToldAnything)
{
    LoopbackServer server (LoopbackServer::Transport::tls);
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("untrusted") })));
    const auto& certificates = TestCertificates::get();

    struct Case
    {
        const char* name;
        juce::String baseUrl;
        juce::String authorities;
    };
    const Case cases[] = {
        // The system's authorities know nothing of the test one.
        { "system authorities", server.baseUrl(), {} },
        // The certificate names 127.0.0.1 only.
        { "another host name", "https://localhost:" + juce::String (server.getPort()), certificates.authorityFile },
        { "missing authority file", server.baseUrl(), certificates.authorityFile + ".missing" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FakeClock clock;
        auto service = serviceFor (c.baseUrl, clock);
        service.trustedCertificatesFile = c.authorities;
        std::vector<Announcement> list { Announcement { "old", {}, {}, {}, {}, {} } };
        juce::int64 last = 0;
        const auto connectionsBefore = server.numConnections();

        const auto start = juce::Time::getMillisecondCounterHiRes();
        sornave::fetchAnnouncementsFrom (service, list, last);
        sornave::sendAnnouncementEvent (service, "untrusted", "shown");

        EXPECT_LT (millisecondsSince (start), 1500.0) << "a refused certificate ends the exchange at once";
        EXPECT_GE (server.numConnections() - connectionsBefore, 1u) << "the server was reached";
        ASSERT_EQ (list.size(), 1u);
        EXPECT_EQ (list[0].id, "old");
    }

    EXPECT_EQ (server.numRequests(), 0u) << "no request crossed an untrusted connection";
}

TEST (AnnouncementTls, BothRequestsGoThroughAProxyTunnel)
{
    // libcurl takes the proxy from the environment, as it does for the plug-in.
    // The proxy's own reply to CONNECT must not pass for the service's.
    LoopbackServer server (LoopbackServer::Transport::tls);
    server.replyTo (fetchPath, okReply (replyJson ({ entryJson ("tunnelled") })));
    ConnectProxy proxy;
    const ScopedProxy route ("https_proxy", proxy.address());

    FakeClock clock;
    const auto service = serviceFor (server, clock);
    std::vector<Announcement> list;
    juce::int64 last = 0;

    sornave::fetchAnnouncementsFrom (service, list, last);
    sornave::sendAnnouncementEvent (service, "tunnelled", "clicked");

    EXPECT_EQ (proxy.numTunnels(), 2);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "tunnelled");
    const auto reports = server.requestsTo (trackPath);
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (paramOf (reports[0], "action"), "clicked");
}
