// A server that stalls at any stage, over plain http and TLS: the fetch gives
// the message thread back within 2.5 s and keeps the list, the tracking
// request within 1.5 s. Each case writes its measured time to the output.
#include "announcements/HostileServers.h"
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

using StallCase = std::tuple<Transport, Stall>;

std::string caseName (const ::testing::TestParamInfo<StallCase>& info)
{
    return std::string (std::get<0> (info.param) == Transport::tls ? "Tls" : "Plain") + std::get<1> (info.param).name;
}

class StalledFetch : public ::testing::TestWithParam<StallCase>
{};
class StalledTracking : public ::testing::TestWithParam<StallCase>
{};
} // namespace

INSTANTIATE_TEST_SUITE_P (Servers, StalledFetch,
                          ::testing::Combine (::testing::Values (Transport::plain, Transport::tls),
                                              ::testing::ValuesIn (hostileServers())),
                          caseName);

INSTANTIATE_TEST_SUITE_P (Servers, StalledTracking,
                          ::testing::Combine (::testing::Values (Transport::plain, Transport::tls),
                                              ::testing::ValuesIn (hostileServers())),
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
    // 1.2 s in all, inside the 2 s.
    LoopbackServer server (Transport::tls);
    arrangeSlowButTimelyReply (server, fetchPath);
    FakeClock clock;
    std::vector<Announcement> list { oldEntry };

    reportMeasured ("fetch", timedFetch (serviceFor (server, clock), list));

    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "arrived");
}
