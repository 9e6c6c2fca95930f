// Replies that fail, stall, never end or run too large: the list keeps its
// content and the message thread gets back within bounded time.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementService.h"

#include <gtest/gtest.h>

using namespace announcementtest;

namespace
{
const Announcement oldEntry { "old", "t", "Old", "", "", "" };

double millisecondsSince (double start)
{
    return juce::Time::getMillisecondCounterHiRes() - start;
}

juce::String replyOfSize (size_t bytes)
{
    auto body = replyJson ({ entryJson ("big") });
    const auto padding = bytes - (size_t) body.getNumBytesAsUTF8();
    return body.replace ("\"type\":\"news\"", "\"type\":\"news\",\"pad\":\"" + juce::String::repeatedString (" ", (int) padding - 9) + "\"");
}

struct FetchOutcome
{
    std::vector<Announcement> list;
    double elapsedMs;
    size_t requestsSeen;
};

FetchOutcome fetchWith (const LoopbackServer::Reply& reply)
{
    LoopbackServer server;
    server.replyTo (fetchPath, reply);
    FakeClock clock;
    const auto service = serviceFor (server.baseUrl(), clock);
    FetchOutcome outcome { { oldEntry }, 0.0, 0 };
    juce::int64 last = 0;

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::fetchAnnouncementsFrom (service, outcome.list, last);
    outcome.elapsedMs = millisecondsSince (start);
    outcome.requestsSeen = server.numRequests();
    return outcome;
}

bool keptOldList (const FetchOutcome& outcome)
{
    return outcome.list.size() == 1 && outcome.list[0].id == "old";
}
} // namespace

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
    EXPECT_EQ (last, clock.nowMs);
}

TEST (AnnouncementFetchFailure, AServerThatNeverAnswersIsGivenUpAfterTheTimeOut)
{
    LoopbackServer::Reply silent;
    silent.neverAnswer = true;

    const auto outcome = fetchWith (silent);

    EXPECT_EQ (outcome.requestsSeen, 1u);
    EXPECT_TRUE (keptOldList (outcome));
    EXPECT_GE (outcome.elapsedMs, 1500.0) << "gave up before the 2000 ms time-out";
    EXPECT_LT (outcome.elapsedMs, 6000.0);
}

TEST (AnnouncementFetchFailure, AnAnswerWithinTheTimeOutIsRead)
{
    auto late = okReply (replyJson ({ entryJson ("late") }));
    late.delayBeforeAnswerMs = 700;

    const auto outcome = fetchWith (late);

    ASSERT_EQ (outcome.list.size(), 1u);
    EXPECT_EQ (outcome.list[0].id, "late");
}

TEST (AnnouncementFetchFailure, AnEndlessBodyIsCutAtTheCapAndIgnored)
{
    auto endless = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
    endless.endlessBody = true;

    const auto outcome = fetchWith (endless);

    EXPECT_TRUE (keptOldList (outcome));
    EXPECT_LT (outcome.elapsedMs, 5000.0);
}

TEST (AnnouncementFetchFailure, ASlowEndlessBodyIsStoppedByTheReadBudget)
{
    // 10 KiB/s stays far above the transfer's low-speed limit, and the cap is
    // reached only after 25 s: only the read budget ends this.
    auto trickle = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
    trickle.endlessBody = true;
    trickle.endlessChunkBytes = 1024;
    trickle.endlessPauseMs = 100;

    const auto outcome = fetchWith (trickle);

    EXPECT_TRUE (keptOldList (outcome));
    EXPECT_GE (outcome.elapsedMs, 1800.0);
    EXPECT_LT (outcome.elapsedMs, 6000.0);
}

TEST (AnnouncementFetchFailure, ABodyCutShortIsIgnored)
{
    auto cut = okReply (replyJson ({ entryJson ("a"), entryJson ("b"), entryJson ("c") }));
    cut.cutShort = true;

    EXPECT_TRUE (keptOldList (fetchWith (cut)));
}

TEST (AnnouncementFetchFailure, TheCapSitsAtAQuarterMebibyte)
{
    struct Case { size_t bytes; bool read; };
    const Case cases[] = { { 200 * 1024, true }, { 256 * 1024, true }, { 256 * 1024 + 1, false }, { 400 * 1024, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.bytes);
        const auto body = replyOfSize (c.bytes);
        ASSERT_EQ ((size_t) body.getNumBytesAsUTF8(), c.bytes);

        const auto outcome = fetchWith (okReply (body));

        ASSERT_EQ (outcome.list.size(), 1u);
        EXPECT_EQ (outcome.list[0].id, c.read ? "big" : "old");
    }
}

TEST (AnnouncementTracking, SendsOneGetWithParametersInOrderAndTheIdPercentEncoded)
{
    struct Case { const char* id; const char* rawQueryStart; };
    const Case cases[] = {
        { "plain-id_1", "announcement_id=plain-id_1&" },
        { "summer sale", "announcement_id=summer%20sale&" },
        { "a&b=c", "announcement_id=a%26b%3Dc&" },
        { "x?y#z/+", "announcement_id=x%3Fy%23z%2F%2B&" },
        { "grüße", "announcement_id=gr%C3%BC%C3%9Fe&" },
    };

    LoopbackServer server;
    FakeClock clock;
    const auto service = serviceFor (server.baseUrl(), clock, "fp 1");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto before = server.numRequests();
        const auto id = juce::String (juce::CharPointer_UTF8 (c.id));

        sornave::sendAnnouncementEvent (service, id, "dismissed");

        const auto requests = server.requests();
        ASSERT_EQ (requests.size(), before + 1);
        const auto& request = requests.back();
        EXPECT_EQ (request.method, "GET");
        EXPECT_EQ (request.path, trackPath);
        EXPECT_TRUE (request.query.startsWith (juce::CharPointer_UTF8 (c.rawQueryStart))) << request.query;

        const std::vector<std::pair<juce::String, juce::String>> expected {
            { "announcement_id", id }, { "action", "dismissed" }, { "device_fingerprint", "fp 1" },
            { "plugin_name", "SORNAVE" }, { "license_type", "paid" }
        };
        EXPECT_EQ (request.params, expected);
    }
}

TEST (AnnouncementTracking, IsNotRateLimitedAndDoesNotWaitForTheBody)
{
    LoopbackServer server;
    auto endless = okReply ("ok");
    endless.endlessBody = true;
    server.replyTo (trackPath, endless);
    FakeClock clock;
    const auto service = serviceFor (server.baseUrl(), clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (int i = 0; i < 3; ++i)
        sornave::sendAnnouncementEvent (service, "a", "shown");

    EXPECT_EQ (server.requestsTo (trackPath).size(), 3u);
    EXPECT_LT (millisecondsSince (start), 3000.0);
}

TEST (AnnouncementTracking, ASilentServerHoldsTheCallOnlyForTheShorterTimeOut)
{
    LoopbackServer server;
    LoopbackServer::Reply silent;
    silent.neverAnswer = true;
    server.replyTo (trackPath, silent);
    FakeClock clock;
    const auto service = serviceFor (server.baseUrl(), clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::sendAnnouncementEvent (service, "a", "clicked");
    const auto elapsed = millisecondsSince (start);

    EXPECT_EQ (server.numRequests(), 1u);
    EXPECT_GE (elapsed, 700.0);
    EXPECT_LT (elapsed, 4000.0);
}

TEST (AnnouncementTracking, NoServerAtAllReturnsAtOnce)
{
    FakeClock clock;
    const auto service = serviceFor (LoopbackServer::addressWithoutServer(), clock);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    sornave::sendAnnouncementEvent (service, "a", "shown");

    EXPECT_LT (millisecondsSince (start), 1500.0);
}
