// A server that stalls at any stage, over plain http and TLS: the fetch gives
// the message thread back within 2.5 s and keeps the list, the tracking
// request within 1.5 s. Each case writes its measured time to the output.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"

#include <gtest/gtest.h>

using namespace announcementtest;
using Transport = LoopbackServer::Transport;

namespace
{
constexpr double fetchBoundMs = 2500.0;
constexpr double trackBoundMs = 1500.0;

// Each request is held for (nearly) its whole time-out, not given up early.
constexpr double fetchAtLeastMs = 1500.0;
constexpr double trackAtLeastMs = 700.0;

const Announcement oldEntry { "old", "t", "Old", "", "", "" };

/** A reply that would replace the list, were it read. */
LoopbackServer::Reply readableReply()
{
    return okReply (replyJson ({ entryJson ("arrived") }));
}

/** A readable reply whose body of about `bodyBytes` goes out at 500 bytes/s
    after a first burst. */
LoopbackServer::Reply trickledReply (int bodyBytes, int burstBytes)
{
    auto reply = okReply (replyJson ({ entryJson ("arrived", juce::String::repeatedString ("t", bodyBytes)) }));
    reply.trickleBody = true;
    reply.bodyBurstBytes = burstBytes;
    reply.pieceBytes = 50;
    reply.piecePauseMs = 100;
    return reply;
}

struct Stall
{
    const char* name;
    bool headersInTime;     // the reply's headers arrive at once
    void (*arrange) (LoopbackServer& server, const char* path);
};

const Stall stalls[] = {
    { "SilentServer", false, [] (LoopbackServer& server, const char* path)
        {
            LoopbackServer::Reply silent;
            silent.neverAnswer = true;
            server.replyTo (path, silent);
        } },

    // Over TLS the handshake never completes; over plain TCP the request is never read.
    { "StalledHandshake", false, [] (LoopbackServer& server, const char* path)
        {
            server.stallEveryConnection (10000);
            server.replyTo (path, readableReply());
        } },

    // 20 bytes per 100 ms of a 3 KB header block: 15 s, and twice as fast as
    // libcurl's low-speed limit as JUCE sets it (100 bytes/s).
    { "SlowHeaders", false, [] (LoopbackServer& server, const char* path)
        {
            auto reply = readableReply();
            reply.trickleHeaders = true;
            reply.pieceBytes = 20;
            reply.piecePauseMs = 100;
            reply.headerPaddingBytes = 3000;
            server.replyTo (path, reply);
        } },

    // A whole, readable reply, but its 3 KB body takes 6 s.
    { "TrickledBody", true, [] (LoopbackServer& server, const char* path)
        {
            server.replyTo (path, trickledReply (3000, 0));
        } },

    // 1 KiB per 100 ms without end: the size cap is 25 s away.
    { "EndlessTrickledBody", true, [] (LoopbackServer& server, const char* path)
        {
            auto trickle = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
            trickle.endlessBody = true;
            trickle.endlessChunkBytes = 1024;
            trickle.endlessPauseMs = 100;
            server.replyTo (path, trickle);
        } },

    // Each stage inside a time-out of its own, 7.8 s together: the handshake
    // held 0.9 s, the reply 0.9 s, then 1 KB of body at once and 3 KB more
    // at 500 bytes/s, which keeps a low-speed limit from tripping.
    { "SlowAtEveryStage", false, [] (LoopbackServer& server, const char* path)
        {
            server.stallEveryConnection (900);
            auto reply = trickledReply (4000, 1000);
            reply.delayBeforeAnswerMs = 900;
            server.replyTo (path, reply);
        } },

    // Every connection held 1.8 s before its handshake, every reply 1.8 s
    // more, each a redirect to the next hop.
    { "StalledRedirectChain", false, [] (LoopbackServer& server, const char* path)
        {
            server.stallEveryConnection (1800);
            arrangeRedirectChain (server, path, 5, 1800, readableReply());
        } },
};

using StallCase = std::tuple<Transport, Stall>;

std::string caseName (const ::testing::TestParamInfo<StallCase>& info)
{
    return std::string (std::get<0> (info.param) == Transport::tls ? "Tls" : "Plain") + std::get<1> (info.param).name;
}

class StalledFetch : public ::testing::TestWithParam<StallCase> {};
class StalledTracking : public ::testing::TestWithParam<StallCase> {};
} // namespace

INSTANTIATE_TEST_SUITE_P (Servers, StalledFetch,
                          ::testing::Combine (::testing::Values (Transport::plain, Transport::tls), ::testing::ValuesIn (stalls)),
                          caseName);

INSTANTIATE_TEST_SUITE_P (Servers, StalledTracking,
                          ::testing::Combine (::testing::Values (Transport::plain, Transport::tls), ::testing::ValuesIn (stalls)),
                          caseName);

TEST_P (StalledFetch, EndsWithinTheBoundAndKeepsTheList)
{
    LoopbackServer server (std::get<0> (GetParam()));
    std::get<1> (GetParam()).arrange (server, fetchPath);
    FakeClock clock;
    const auto service = serviceFor (server, clock);
    std::vector<Announcement> list { oldEntry };

    const auto elapsed = timedFetch (service, list);
    reportMeasured ("fetch", elapsed);

    EXPECT_LT (elapsed, fetchBoundMs);
    EXPECT_GE (elapsed, fetchAtLeastMs) << "gave up well before the 2000 ms time-out";
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "old");
    EXPECT_EQ (server.numConnections(), 1u);
    EXPECT_LE (server.numRequests(), 1u);
}

TEST_P (StalledTracking, EndsWithinTheBound)
{
    LoopbackServer server (std::get<0> (GetParam()));
    std::get<1> (GetParam()).arrange (server, trackPath);
    FakeClock clock;
    const auto service = serviceFor (server, clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::sendAnnouncementEvent (service, "a", "shown");
    const auto elapsed = millisecondsSince (start);
    reportMeasured ("track", elapsed);

    EXPECT_LT (elapsed, trackBoundMs);
    EXPECT_EQ (server.numConnections(), 1u);
    EXPECT_LE (server.numRequests(), 1u);

    // A reply whose headers arrive in time ends the request as soon as they are in.
    if (std::get<1> (GetParam()).headersInTime)
        EXPECT_LT (elapsed, trackAtLeastMs);
    else
        EXPECT_GE (elapsed, trackAtLeastMs) << "gave up well before the 1000 ms time-out";
}

TEST (TimelyFetch, ASlowButTimelyReplyOverTlsIsRead)
{
    // Handshake held 400 ms, reply 400 ms more, then 400 ms of trickled
    // headers and body: 1.2 s in all, inside the 2 s.
    LoopbackServer server (Transport::tls);
    server.stallEveryConnection (400);
    auto reply = readableReply();
    reply.delayBeforeAnswerMs = 400;
    reply.trickleHeaders = true;
    reply.trickleBody = true;
    reply.pieceBytes = 100;
    reply.piecePauseMs = 50;
    server.replyTo (fetchPath, reply);
    FakeClock clock;
    std::vector<Announcement> list { oldEntry };

    reportMeasured ("fetch", timedFetch (serviceFor (server, clock), list));

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "arrived");
}
