/*
 * Picks announcement entries out of the reply text by searching for brackets, braces and quotes.
 * readAnnouncementReply cuts the array into one piece per entry and has extractJsonStringValue
 * look up each field in it; a field that is not found stays empty.
 */
#include "announcements/AnnouncementReply.h"

juce::String extractJsonStringValue (const juce::String& objectText, const juce::String& key)
{
    const auto pattern = "\"" + key + "\":\"";
    const auto found = objectText.indexOf (pattern);

    if (found < 0)
        return {};

    // The 4 counts the two quotes around the key, the colon and the value's opening quote: for id
    // the pattern is 6 characters long.
    const auto valueStart = found + key.length() + 4;
    const auto valueEnd = objectText.indexOfChar (valueStart, '"');

    if (valueEnd < 0)
        return {};

    return objectText.substring (valueStart, valueEnd);
}

namespace sornave
{
bool readAnnouncementReply (const juce::String& body, std::vector<Announcement>& announcements)
{
    if (! body.contains ("\"announcements\""))
        return false;

    // Cleared only once the marker is found, so a reply with an empty array empties the list.
    announcements.clear();

    // The array is taken to run from the first "[" to the last "]" of the body.
    const auto open = body.indexOfChar ('[');
    const auto close = body.lastIndexOfChar (']');

    if (open < 0 || close <= open)
        return true;

    const auto arrayText = body.substring (open + 1, close);
    int position = 0;

    for (;;)
    {
        const auto start = arrayText.indexOfChar (position, '{');

        if (start < 0)
            break;

        const auto end = arrayText.indexOfChar (start, '}');

        if (end < 0)
            break;

        // An entry runs to the first closing brace after its opening one, so the service must
        // write flat objects.
        const auto objectText = arrayText.substring (start, end + 1);

        Announcement entry;
        entry.id = extractJsonStringValue (objectText, "id");
        entry.type = extractJsonStringValue (objectText, "type");
        entry.title = extractJsonStringValue (objectText, "title");
        entry.message = extractJsonStringValue (objectText, "message");
        entry.linkText = extractJsonStringValue (objectText, "linkText");
        entry.linkUrl = extractJsonStringValue (objectText, "linkUrl");

        if (entry.id.isNotEmpty())
            announcements.push_back (std::move (entry));

        position = end + 1;
    }

    return true;
}
} // namespace sornave
