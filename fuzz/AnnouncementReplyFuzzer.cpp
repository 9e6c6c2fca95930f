// Arbitrary bytes as the body of the announcement service's reply: an error page, a
// reply cut short, text in a broken encoding, a hostile server. The bytes become text
// the way the client's reader makes them, and the scan must read exactly what the
// plain rule says: the array from the first "[" to the last "]", one entry per "{...}",
// entries without an id dropped.
#include "announcements/AnnouncementReply.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "announcement reply fuzzer: %s\n", what);
    std::abort();
}

using Text = std::u32string;

Text codePoints (const juce::String& s)
{
    Text out;
    for (auto p = s.getCharPointer(); ! p.isEmpty();)
        out.push_back ((char32_t) p.getAndAdvance());
    return out;
}

/** The value rule on plain code points: after "key":" up to the next quote. */
Text plainValue (const Text& entry, const Text& key)
{
    const auto pattern = U"\"" + key + U"\":\"";
    const auto found = entry.find (pattern);

    if (found == Text::npos)
        return {};

    const auto start = found + pattern.size();
    const auto end = entry.find (U'"', start);
    return end == Text::npos ? Text() : entry.substr (start, end - start);
}

struct PlainEntry
{
    Text fields[6];
};

const Text keys[6] = { U"id", U"type", U"title", U"message", U"linkText", U"linkUrl" };

std::vector<PlainEntry> plainScan (const Text& body)
{
    std::vector<PlainEntry> entries;
    const auto open = body.find (U'[');
    const auto close = body.rfind (U']');

    if (open == Text::npos || close == Text::npos || close <= open)
        return entries;

    const auto array = body.substr (open + 1, close - open - 1);

    for (size_t position = 0;;)
    {
        const auto start = array.find (U'{', position);
        if (start == Text::npos)
            break;

        const auto end = array.find (U'}', start);
        if (end == Text::npos)
            break;

        const auto entry = array.substr (start, end - start + 1);
        PlainEntry e;
        for (int k = 0; k < 6; ++k)
            e.fields[k] = plainValue (entry, keys[k]);

        if (! e.fields[0].empty())
            entries.push_back (e);

        position = end + 1;
    }

    return entries;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t*, std::size_t);

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;

    // As the client's bounded reader collects the received bytes and turns them into text.
    juce::MemoryOutputStream received;
    received.write (data, size);
    const auto body = received.toString();

    const Announcement earlier { "kept", "info", "Earlier", "From the last reply", "More", "https://example.invalid" };
    std::vector<Announcement> list { earlier };
    const auto understood = sornave::readAnnouncementReply (body, list);
    const auto text = codePoints (body);
    const auto hasMarker = text.find (U"\"announcements\"") != Text::npos;

    if (understood != hasMarker)
        fail ("the marker decided wrongly whether the reply is read");

    if (! understood)
    {
        if (list.size() != 1 || list[0].id != earlier.id || list[0].linkUrl != earlier.linkUrl)
            fail ("a reply that was not read changed the list");
        return 0;
    }

    const auto expected = plainScan (text);

    if (list.size() != expected.size())
        fail ("the number of entries differs from the plain scan");

    for (size_t i = 0; i < list.size(); ++i)
    {
        const juce::String* fields[6] = { &list[i].id,      &list[i].type,     &list[i].title,
                                          &list[i].message, &list[i].linkText, &list[i].linkUrl };

        for (int k = 0; k < 6; ++k)
            if (codePoints (*fields[k]) != expected[i].fields[k])
                fail ("a field differs from the plain scan");
    }

    return 0;
}
