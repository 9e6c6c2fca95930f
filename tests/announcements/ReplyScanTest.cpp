// The reply scan, end to end: each body is served by a real local server and
// read by the fetch. The scan's quirks are part of the contract with the service.
#include "announcements/TestSupport.h"

#include "announcements/AnnouncementReply.h"

#include <gtest/gtest.h>

using namespace announcementtest;

namespace
{
// The fields compared for each stored entry; the type and the link of an entry are not checked
// here.
struct Expected
{
    juce::String id, title, message;
};

// One reply and what the list must hold after it. `replaced` with no `entries` means the list is
// emptied, which differs from the old entry being kept.
struct ScanCase
{
    const char* name;
    int status;
    juce::String body;
    bool replaced;                 // false: the list keeps its old entry
    std::vector<Expected> entries; // when replaced
};

// juce::String's plain const char* constructor expects ASCII, so literals beyond it have to come
// in through CharPointer_UTF8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The cases treat a reply as text, not as parsed JSON: a candidate entry runs from a { to the next
// }, even one inside a value, and is dropped when no id can be read from it. In "cut}here" the
// candidate ends after cut, so the title has no closing quote and reads as empty, and the message
// lies outside. In the nested case the } of the note ends entry a, the { of meta opens the next
// candidate, and the title t after it belongs to neither.
std::vector<ScanCase> scanCases()
{
    return {
        { "reply order kept, duplicate ids both stored",
          200,
          replyJson ({ entryJson ("b", "one"), entryJson ("a", "two"), entryJson ("b", "three") }),
          true,
          { { "b", "one", "Message" }, { "a", "two", "Message" }, { "b", "three", "Message" } } },

        { "blank after the colon drops the entry",
          200,
          "{\"announcements\":[{\"id\": \"spaced\",\"title\":\"t\"},{\"id\":\"kept\",\"title\":\"k\"}]}",
          true,
          { { "kept", "k", "" } } },

        { "id written as a number drops the entry",
          200,
          "{\"announcements\":[{\"id\":17,\"title\":\"t\"}]}",
          true,
          {} },

        { "a } inside a value ends the entry, the rest is skipped",
          200,
          "{\"announcements\":[{\"id\":\"a\",\"title\":\"cut}here\",\"message\":\"m\"}]}",
          true,
          { { "a", "", "" } } },

        { "after an early }, a further { starts a new candidate",
          200,
          "{\"announcements\":[{\"id\":\"a\",\"note\":\"}\",\"meta\":{\"id\":\"nested\",\"title\":\"n\"},\"title\":"
          "\"t\"}]}",
          true,
          { { "a", "", "" }, { "nested", "n", "" } } },

        { "the first occurrence of a key pattern wins",
          200,
          "{\"announcements\":[{\"title\":\"first\",\"id\":\"x\",\"title\":\"second\",\"id\":\"y\"}]}",
          true,
          { { "x", "first", "" } } },

        { "an escaped quote cuts the value and keeps the backslash",
          200,
          "{\"announcements\":[{\"id\":\"a\",\"title\":\"say \\\"hi\\\" now\",\"message\":\"m\"}]}",
          true,
          { { "a", "say \\", "m" } } },

        { "a missing key leaves that field empty",
          200,
          "{\"announcements\":[{\"id\":\"a\",\"message\":\"only\"}]}",
          true,
          { { "a", "", "only" } } },

        { "an object after the array is read as a further entry",
          200,
          "{\"announcements\":[{\"id\":\"a\"}],\"extra\":{\"id\":\"b\"},\"tail\":[]}",
          true,
          { { "a", "", "" }, { "b", "", "" } } },

        { "text beyond ASCII is kept whole",
          200,
          replyJson ({ entryJson (utf8 ("ü-1"), utf8 ("Grüße – ✓"), utf8 ("日本語")) }),
          true,
          { { utf8 ("ü-1"), utf8 ("Grüße – ✓"), utf8 ("日本語") } } },

        { "no marker: an error page keeps the list", 200, "<html><body>Service unavailable</body></html>", false, {} },

        { "no marker: an empty body keeps the list", 200, "", false, {} },

        { "no marker: another member name keeps the list", 200, "{\"items\":[" + entryJson ("z") + "]}", false, {} },

        { "marker without [ before a later ] empties the list",
          200,
          "{\"announcements\":null,\"x\":\"][\"}",
          true,
          {} },

        { "status 500 with the marker is read like any reply",
          500,
          replyJson ({ entryJson ("e") }),
          true,
          { { "e", "Title", "Message" } } },

        { "status 500 with an error body keeps the list", 500, "{\"error\":\"internal\"}", false, {} },
    };
}
} // namespace

// One server serves all the cases: each iteration replaces the reply for fetchPath, then fetches
// once with a new clock, service and list, so no case depends on the one before.
TEST (AnnouncementReplyScan, FollowsTheScanRulesForEveryReplyShape)
{
    LoopbackServer server;

    for (const auto& c : scanCases())
    {
        SCOPED_TRACE (c.name);
        // The service's clock function refers to this object, so it is declared first and outlives
        // the service.
        FakeClock clock;
        const auto service = serviceFor (server.baseUrl(), clock);
        // The old entry makes the outcomes distinguishable: a kept list still holds it, while a
        // replaced list holds just what the reply gave, possibly nothing.
        std::vector<Announcement> list { Announcement { "old", "t", "Old", "", "", "" } };
        // Zero lies far more than 24 hours before the fake clock's time, so the fetch is due in
        // each case.
        juce::int64 last = 0;

        LoopbackServer::Reply reply;
        reply.status = c.status;
        reply.body = c.body;
        server.replyTo (fetchPath, reply);

        sornave::fetchAnnouncementsFrom (service, list, last);

        if (! c.replaced)
        {
            // A failed ASSERT leaves the whole test, so the index below is valid, but the cases
            // after a failure do not run.
            ASSERT_EQ (list.size(), 1u);
            EXPECT_EQ (list[0].id, "old");
            // These cases have no `entries`, so the size check below would compare 1 with 0.
            continue;
        }

        // Equal sizes are required before the loop, which uses one index for both lists. For a
        // reply that empties the list both are 0 and the loop does not run.
        ASSERT_EQ (list.size(), c.entries.size());

        for (size_t i = 0; i < list.size(); ++i)
        {
            EXPECT_EQ (list[i].id, c.entries[i].id) << i;
            EXPECT_EQ (list[i].title, c.entries[i].title) << i;
            EXPECT_EQ (list[i].message, c.entries[i].message) << i;
        }
    }
}

// Calls the extraction directly, without a server. The rows show a match on the key in its quotes,
// a colon and an opening quote with no blanks between, which is why "subtitle" is not taken for
// "title" and "Title" does not match either.
TEST (ExtractJsonStringValue, ReadsOnlyTheQuotedFormAndReturnsTheRawText)
{
    struct Case
    {
        const char* text;
        const char* key;
        // Empty stands for a value that is present but empty as well as for one that is missing or
        // malformed; the function's result does not tell them apart.
        const char* expected;
    };
    // The raw literals keep each backslash as a character: a\nb is four characters in the text and
    // in the expected value, so a row fails if escapes get decoded.
    const Case cases[] = {
        { R"({"id":"abc"})", "id", "abc" },
        { R"({"id":""})", "id", "" },
        { R"({"id" :"abc"})", "id", "" },
        { R"({"id": "abc"})", "id", "" },
        { R"({"id":abc})", "id", "" },
        { R"({"id":"unterminated)", "id", "" },
        { R"({"linkUrl":"https://x.invalid/?a=1&b=2"})", "linkUrl", "https://x.invalid/?a=1&b=2" },
        { R"({"linkText":"go","linkUrl":"u"})", "linkUrl", "u" },
        { R"({"title":"a\nb"})", "title", R"(a\nb)" },
        { R"({"title":"a\u00e9"})", "title", R"(a\u00e9)" },
        { R"({"subtitle":"s","title":"t"})", "title", "t" },
        { R"({"Title":"upper"})", "title", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extractJsonStringValue (juce::CharPointer_UTF8 (c.text), c.key), juce::String (c.expected))
            << c.text;
}
