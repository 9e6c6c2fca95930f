// Replies that fail, are cut short, never end or run too large, over plain
// http and TLS: the list keeps its content. (How long a hostile server may hold
// each request: BoundedExchangeTest.)
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"

#include <gtest/gtest.h>

using namespace announcementtest;
using Transport = LoopbackServer::Transport;

namespace
{
// No reply served by these tests carries the id "old", so finding it afterwards proves that
// nothing was read into the list.
const Announcement oldEntry { "old", "t", "Old", "", "", "" };

// Builds a valid one-entry reply of exactly the given number of UTF-8 bytes by adding a "pad"
// member filled with spaces. The size asked for must exceed the bare reply by at least 9 bytes,
// because the subtraction is unsigned and the repeat count must not go below zero.
juce::String replyOfSize (size_t bytes)
{
    auto body = replyJson ({ entryJson ("big") });
    const auto padding = bytes - (size_t) body.getNumBytesAsUTF8();
    // The added text has 9 characters besides the spaces: 8 in ,"pad":" and the closing quote.
    // With a bare body of 100 bytes and 1000 wanted, padding is 900, so 891 spaces plus 9 give
    // 1000. The type member has to appear in the body once and in just this spelling, or the size
    // comes out wrong.
    return body.replace ("\"type\":\"news\"",
                         "\"type\":\"news\",\"pad\":\"" + juce::String::repeatedString (" ", (int) padding - 9) + "\"");
}

struct FetchOutcome
{
    std::vector<Announcement> list;
    double elapsedMs;
    size_t requestsSeen;
};

// Runs one fetch against a server, clock and list of its own, so no 24-hour window carries over
// from an earlier call. The results are copied into the outcome before the server is destroyed on
// return.
FetchOutcome fetchWith (const LoopbackServer::Reply& reply, Transport transport)
{
    LoopbackServer server (transport);
    server.replyTo (fetchPath, reply);
    FakeClock clock;
    const auto service = serviceFor (server, clock);
    FetchOutcome outcome { { oldEntry }, 0.0, 0 };
    outcome.elapsedMs = timedFetch (service, outcome.list);
    outcome.requestsSeen = server.numRequests();
    return outcome;
}

// Tests the id as well as the size, since a reply with a single entry that had been accepted would
// also leave a list of one.
bool keptOldList (const FetchOutcome& outcome) { return outcome.list.size() == 1 && outcome.list[0].id == "old"; }

/** The same cases over plain http and over TLS. */
class AnnouncementFetchFailure : public ::testing::TestWithParam<Transport>
{
protected:
    // Hides the free function of the same name and supplies the transport under test. The leading
    // :: is needed to reach that free function, as an unqualified call would find this member
    // instead.
    FetchOutcome fetchWith (const LoopbackServer::Reply& reply) const { return ::fetchWith (reply, GetParam()); }
};

class AnnouncementTrackingFailure : public ::testing::TestWithParam<Transport>
{};

// GoogleTest appends this to the test name, giving for instance
// Transports/AnnouncementFetchFailure.ABodyCutShortIsIgnored/Tls. The names must differ between
// parameters and may not contain spaces or punctuation.
std::string transportName (const ::testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::tls ? "Tls" : "Plain";
}
} // namespace

INSTANTIATE_TEST_SUITE_P (Transports, AnnouncementFetchFailure, ::testing::Values (Transport::plain, Transport::tls),
                          transportName);
INSTANTIATE_TEST_SUITE_P (Transports, AnnouncementTrackingFailure, ::testing::Values (Transport::plain, Transport::tls),
                          transportName);

// Runs once rather than for each transport, since no server is there to speak either. The 1500 ms
// bound is below the 2000 ms fetch time-out, so waiting that out would fail the test.
TEST (AnnouncementFetchFailure, NoServerAtAllKeepsTheListAndReturnsAtOnce)
{
    FakeClock clock;
    const auto service = serviceFor (LoopbackServer::addressWithoutServer(), clock);
    std::vector<Announcement> list { oldEntry };
    juce::int64 last = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::fetchAnnouncementsFrom (service, list, last);

    EXPECT_LT (millisecondsSince (start), 1500.0);
    ASSERT_EQ (list.size(), 1u);
    EXPECT_EQ (list[0].id, "old");
    // The fetch time is stored although nothing answered, which starts the 24-hour window.
    EXPECT_EQ (last, clock.nowMs);
}

// The counterpart to the failure cases: a 700 ms delay lies inside the 2000 ms time-out, so the
// entry has to replace the old one. A client that gave up on any pause would pass the others and
// fail here.
TEST_P (AnnouncementFetchFailure, AnAnswerWithinTheTimeOutIsRead)
{
    auto late = okReply (replyJson ({ entryJson ("late") }));
    late.delayBeforeAnswerMs = 700;

    const auto outcome = fetchWith (late);

    ASSERT_EQ (outcome.list.size(), 1u);
    EXPECT_EQ (outcome.list[0].id, "late");
}

TEST_P (AnnouncementFetchFailure, AnEndlessBodyIsCutAtTheCapAndIgnored)
{
    // The body starts with a complete entry and then opens a string that is never closed. A reader
    // that accepted what it had so far would put "never" into the list.
    auto endless = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
    endless.endlessBody = true;

    const auto outcome = fetchWith (endless);

    EXPECT_TRUE (keptOldList (outcome));
    EXPECT_LT (outcome.elapsedMs, 2500.0);
}

TEST_P (AnnouncementFetchFailure, ABodyCutShortIsIgnored)
{
    // Three entries give a partial reader something to pick up. Even one of them in the list fails
    // the check, because the reply counts as a whole or not at all.
    auto cut = okReply (replyJson ({ entryJson ("a"), entryJson ("b"), entryJson ("c") }));
    cut.cutShort = true;

    EXPECT_TRUE (keptOldList (fetchWith (cut)));
}

TEST_P (AnnouncementFetchFailure, TheCapSitsAtAQuarterMebibyte)
{
    struct Case
    {
        size_t bytes;
        bool read;
    };
    // The middle two sizes pin the limit to the byte: 262144 bytes are read and 262145 are
    // refused. The outer two show that it holds further away on both sides.
    const Case cases[] = {
        { 200 * 1024, true }, { 256 * 1024, true }, { 256 * 1024 + 1, false }, { 400 * 1024, false }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.bytes);
        const auto body = replyOfSize (c.bytes);
        // Checks the builder first, as a body one byte off would move the boundary being tested.
        ASSERT_EQ ((size_t) body.getNumBytesAsUTF8(), c.bytes);

        const auto outcome = fetchWith (okReply (body));

        ASSERT_EQ (outcome.list.size(), 1u);
        // Both outcomes leave one entry, so the id has to tell a reply that was read from one that
        // was ignored.
        EXPECT_EQ (outcome.list[0].id, c.read ? "big" : "old");
    }
}

// Checks each request twice: the raw query for the encoding, and the decoded parameters for names,
// values and order. The decoded form alone would not show whether a space was sent as %20 or as a
// plus sign.
TEST (AnnouncementTracking, SendsOneGetWithParametersInOrderAndTheIdPercentEncoded)
{
    struct Case
    {
        const char* id;
        const char* rawQueryStart;
    };
    // Each expected start ends with the & before the next parameter, so an id that was cut short
    // or carried extra characters would not match. Non-ASCII letters are encoded byte by byte from
    // UTF-8, which makes ü into %C3%BC.
    const Case cases[] = {
        { "plain-id_1", "announcement_id=plain-id_1&" }, { "summer sale", "announcement_id=summer%20sale&" },
        { "a&b=c", "announcement_id=a%26b%3Dc&" },       { "x?y#z/+", "announcement_id=x%3Fy%23z%2F%2B&" },
        { "grüße", "announcement_id=gr%C3%BC%C3%9Fe&" },
    };

    LoopbackServer server;
    FakeClock clock;
    const auto service = serviceFor (server.baseUrl(), clock, "fp 1");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // The server is shared by the cases and keeps its earlier requests, so the count is
        // compared with the one before the call.
        const auto before = server.numRequests();
        const auto id = juce::String (juce::CharPointer_UTF8 (c.id));

        sornave::sendAnnouncementEvent (service, id, "dismissed");

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.path, trackPath);
        EXPECT_TRUE (request.query.startsWith (juce::CharPointer_UTF8 (c.rawQueryStart))) << request.query;

        const std::vector<std::pair<juce::String, juce::String>> expected { { "announcement_id", id },
                                                                            { "action", "dismissed" },
                                                                            { "device_fingerprint", "fp 1" },
                                                                            { "plugin_name", "SORNAVE" },
                                                                            { "license_type", "paid" } };
        EXPECT_EQ (request.params, expected);
    }
}

// The clock is not moved between the three reports and still each one reaches the server, unlike
// fetches, which are held back for 24 hours.
TEST_P (AnnouncementTrackingFailure, IsNotRateLimitedAndDoesNotWaitForTheBody)
{
    LoopbackServer server (GetParam());
    auto endless = okReply ("ok");
    endless.endlessBody = true;
    server.replyTo (trackPath, endless);
    FakeClock clock;
    const auto service = serviceFor (server, clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 3; ++i)
        sornave::sendAnnouncementEvent (service, "a", "shown");

    // Together well inside one request's time-out: none waited for the body.
    EXPECT_EQ (server.requestsTo (trackPath).size(), 3u);
    EXPECT_LT (millisecondsSince (start), 1000.0);
}

TEST (AnnouncementTracking, NoServerAtAllReturnsAtOnce)
{
    FakeClock clock;
    const auto service = serviceFor (LoopbackServer::addressWithoutServer(), clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::sendAnnouncementEvent (service, "a", "shown");

    EXPECT_LT (millisecondsSince (start), 1500.0);
}
