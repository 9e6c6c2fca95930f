#pragma once

#include "engine/Announcement.h"

#include <functional>
#include <vector>

namespace sornave
{
/** Where and how the announcement requests are made. The plug-in always uses
    production(); tests hand in a loopback address and a clock of their own. */
struct AnnouncementService
{
    juce::String baseUrl; // scheme and host, no trailing slash
    juce::String deviceFingerprint;
    std::function<juce::int64()> wallClockMs; // milliseconds since 1970-01-01 UTC

    // Both requests run on the host's message thread, so each time-out bounds
    // the whole exchange (connection, TLS handshake, headers, body) and the
    // reply's size is capped.
    int fetchTimeoutMs = 2000;
    int trackTimeoutMs = 1000;
    size_t maxReplyBytes = 256 * 1024;

    // Tests only: a PEM file of the authorities to trust instead of the system's.
    juce::String trustedCertificatesFile;

    /** The build-time address, this computer's fingerprint and the system clock. */
    static AnnouncementService production();
};

juce::String buildFetchAddress (const juce::String& baseUrl, const juce::String& deviceFingerprint);

juce::String buildTrackAddress (const juce::String& baseUrl, const juce::String& announcementId,
                                const juce::String& action, const juce::String& deviceFingerprint);

/** Fetches the list at most once per 24 hours of wall-clock time. The time is
    stored before the request, so a failed request also counts. The list keeps
    its content unless a readable reply carrying the marker arrives; a redirect
    is not followed and is no readable reply. */
void fetchAnnouncementsFrom (const AnnouncementService& service, std::vector<Announcement>& announcements,
                             juce::int64& lastFetchMs);

/** Sends one tracking request, following no redirect; the reply is not read
    and nothing is reported. */
void sendAnnouncementEvent (const AnnouncementService& service, const juce::String& announcementId,
                            const juce::String& action);
} // namespace sornave
