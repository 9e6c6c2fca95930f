#pragma once

#include "platform/LinkOpener.h"

namespace sornave
{
/** True when an announcement's link may be handed to the system's browser launcher. */
inline bool isOpenableAnnouncementLink (const juce::String& linkUrl) { return LinkOpener::isSafeToOpen (linkUrl); }
} // namespace sornave
