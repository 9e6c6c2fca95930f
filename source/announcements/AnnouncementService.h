#pragma once

#include "engine/Announcement.h"

#include <functional>
#include <optional>
#include <vector>

namespace sornave
{
/** Where and how the announcement requests are made. The plug-in always uses
    production(); tests hand in a loopback address and a clock of their own. */
struct AnnouncementService
{
    juce::String baseUrl;               // scheme and host, no trailing slash
    juce::String deviceFingerprint;
    std::function<juce::int64()> wallClockMs;   // milliseconds since 1970-01-01 UTC

    int fetchTimeoutMs = 2000;
    int trackTimeoutMs = 1000;

    // The reply is read on the host's message thread, so neither its size nor
    // the time spent reading it may be left open.
    size_t maxReplyBytes = 256 * 1024;
    int replyReadBudgetMs = 2000;

    /** The build-time address, this computer's fingerprint and the system clock. */
    static AnnouncementService production();
};

juce::String buildFetchAddress (const juce::String& baseUrl, const juce::String& deviceFingerprint);

juce::String buildTrackAddress (const juce::String& baseUrl, const juce::String& announcementId,
                                const juce::String& action, const juce::String& deviceFingerprint);

/** Fetches the list at most once per 24 hours of wall-clock time. The time is
    stored before the request, so a failed request also counts. The list keeps
    its content unless a readable reply carrying the marker arrives. */
void fetchAnnouncementsFrom (const AnnouncementService& service,
                             std::vector<Announcement>& announcements,
                             juce::int64& lastFetchMs);

/** Sends one tracking request; the reply is not read and nothing is reported. */
void sendAnnouncementEvent (const AnnouncementService& service,
                            const juce::String& announcementId,
                            const juce::String& action);

/** The whole body of the stream as text, or nothing when it is larger than
    maxBytes, still running after budgetMs, or ended by a transfer error. */
std::optional<juce::String> readBoundedReply (juce::InputStream& stream, size_t maxBytes, int budgetMs);
} // namespace sornave
