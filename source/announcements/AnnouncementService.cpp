/*
 * Decides whether an announcement request may be made, builds its address and hands it on with the
 * service's limits. Both entry points refuse an unusable base address before anything is sent. The
 * fetch also keeps its daily limit in the caller's time stamp and passes the reply body to
 * readAnnouncementReply, which fills the caller's list.
 */
#include "announcements/AnnouncementService.h"

#include "announcements/AnnouncementReply.h"
#include "announcements/BoundedGet.h"
#include "announcements/DeviceFingerprint.h"

#include "PluginIdentity.h"

namespace sornave
{
namespace
{
// Keeps a value from ending its parameter early: "a&b" becomes "a%26b".
juce::String escaped (const juce::String& value) { return juce::URL::addEscapeChars (value, false); }

bool isWebAddress (const juce::String& baseUrl)
{
    // Never let a base address turn the request into a local file read.
    return baseUrl.startsWithIgnoreCase ("https://") || baseUrl.startsWithIgnoreCase ("http://");
}

bool hasReservedInvalidHost (const juce::String& baseUrl)
{
    // Names under .invalid never resolve, so asking a name server about them
    // only sends traffic off the machine. The default build address is one.
    const auto afterScheme = baseUrl.fromFirstOccurrenceOf ("://", false, false);
    // The host ends at the first path, query, fragment or port mark, and case is ignored:
    // "Api.INVALID.:8080/x" gives "api.invalid." here.
    const auto hostEnd = afterScheme.indexOfAnyOf ("/?#:");
    auto host = (hostEnd < 0 ? afterScheme : afterScheme.substring (0, hostEnd)).toLowerCase();

    // A trailing dot only marks a name as complete, so it is dropped before the comparison.
    while (host.endsWithChar ('.'))
        host = host.dropLastCharacters (1);

    // The dot in the suffix keeps a host such as "notinvalid" from matching.
    return host == "invalid" || host.endsWith (".invalid");
}

bool isUsableServiceAddress (const juce::String& baseUrl)
{
    return isWebAddress (baseUrl) && ! hasReservedInvalidHost (baseUrl);
}

BoundedGet requestTo (const juce::String& address, int timeoutMs, const AnnouncementService& service)
{
    BoundedGet request;
    request.address = address;
    request.deadlineMs = timeoutMs;
    request.maxBodyBytes = service.maxReplyBytes;
    request.trustedCertificatesFile = service.trustedCertificatesFile;
    return request;
}
} // namespace

AnnouncementService AnnouncementService::production()
{
    // The time-outs and the size cap keep the defaults from the struct.
    AnnouncementService service;
    service.baseUrl = sornave::identity::webServiceBaseUrl;
    service.deviceFingerprint = getDeviceFingerprint();
    service.wallClockMs = [] { return juce::Time::currentTimeMillis(); };
    return service;
}

juce::String buildFetchAddress (const juce::String& baseUrl, const juce::String& deviceFingerprint)
{
    // The path is joined on as it stands, which is why the base address must not end in a slash.
    return baseUrl + "/api/announcements" + "?plugin_name=" + escaped (sornave::identity::productName)
        + "&device_fingerprint=" + escaped (deviceFingerprint) + "&license_type=" + "paid";
}

juce::String buildTrackAddress (const juce::String& baseUrl, const juce::String& announcementId,
                                const juce::String& action, const juce::String& deviceFingerprint)
{
    return baseUrl + "/api/announcements/track" + "?announcement_id=" + escaped (announcementId)
        + "&action=" + escaped (action) + "&device_fingerprint=" + escaped (deviceFingerprint)
        + "&plugin_name=" + escaped (sornave::identity::productName) + "&license_type=" + "paid";
}

void fetchAnnouncementsFrom (const AnnouncementService& service, std::vector<Announcement>& announcements,
                             juce::int64& lastFetchMs)
{
    // The age is compared in hours: 43,200,000 ms is 12 and waits, 86,400,000 ms is 24 and
    // fetches. A stored time of 0 means no fetch yet and skips the wait.
    const auto now = service.wallClockMs();

    // A clock set back gives a negative age, which also waits.
    if (lastFetchMs != 0 && (double) (now - lastFetchMs) * 0.001 / 3600.0 < 24.0)
        return;

    // Stored ahead of the address check too, so a refused address also uses up the day's attempt.
    lastFetchMs = now;

    // An address that cannot work fails like a request without an answer.
    if (! isUsableServiceAddress (service.baseUrl))
        return;

    const auto address = buildFetchAddress (service.baseUrl, service.deviceFingerprint);

    // The result of readAnnouncementReply is not needed: on false it has left the list alone.
    if (const auto body = getReplyBody (requestTo (address, service.fetchTimeoutMs, service)))
        readAnnouncementReply (*body, announcements);
}

void sendAnnouncementEvent (const AnnouncementService& service, const juce::String& announcementId,
                            const juce::String& action)
{
    if (! isUsableServiceAddress (service.baseUrl))
        return;

    // The reply is of no interest.
    const auto address = buildTrackAddress (service.baseUrl, announcementId, action, service.deviceFingerprint);
    // Blocks for up to trackTimeoutMs. There is no daily limit here, so each call with a usable
    // address makes a request.
    sendWithoutReading (requestTo (address, service.trackTimeoutMs, service));
}

} // namespace sornave
