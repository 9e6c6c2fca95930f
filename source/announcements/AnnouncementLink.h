#pragma once

#include <juce_core/juce_core.h>

namespace sornave
{
/** True when an announcement's link may be handed to the system's browser
    launcher: an absolute http or https address with a host, and nothing that
    the launcher's command line could read as more than an address (control
    characters, white space, quotes, backslashes, dollar signs, back-quotes). */
bool isOpenableAnnouncementLink (const juce::String& linkUrl);
} // namespace sornave
