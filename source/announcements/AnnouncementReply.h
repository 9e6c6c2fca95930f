#pragma once

#include "engine/Announcement.h"

#include <vector>

/** The string value written as "key":"value" in one entry's text, or an empty
    string. The first place where the pattern occurs wins, and the value runs to
    the next double quote; escape sequences are left as they are. */
juce::String extractJsonStringValue (const juce::String& objectText, const juce::String& key);

namespace sornave
{
/** Reads the service's fetch reply into the list. The reply is scanned, not
    parsed: the service writes exactly the shape this scan reads, so the two
    change together.

    Returns false, leaving the list as it was, when the body does not carry the
    quoted member name announcements (an error page, an empty body). Otherwise
    the list is replaced by the entries found, in reply order; entries without
    an id are dropped. */
bool readAnnouncementReply (const juce::String& body, std::vector<Announcement>& announcements);
} // namespace sornave
