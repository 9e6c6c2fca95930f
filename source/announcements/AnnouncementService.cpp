#include "announcements/AnnouncementService.h"

#include "announcements/AnnouncementReply.h"
#include "announcements/DeviceFingerprint.h"

#include "PluginIdentity.h"

namespace sornave
{
namespace
{
    juce::String escaped (const juce::String& value)
    {
        return juce::URL::addEscapeChars (value, false);
    }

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
        const auto hostEnd = afterScheme.indexOfAnyOf ("/?#:");
        auto host = (hostEnd < 0 ? afterScheme : afterScheme.substring (0, hostEnd)).toLowerCase();

        while (host.endsWithChar ('.'))
            host = host.dropLastCharacters (1);

        return host == "invalid" || host.endsWith (".invalid");
    }

    bool isUsableServiceAddress (const juce::String& baseUrl)
    {
        return isWebAddress (baseUrl) && ! hasReservedInvalidHost (baseUrl);
    }

    std::unique_ptr<juce::InputStream> openGet (const juce::String& address, int timeoutMs)
    {
        const juce::URL url (address);
        return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                          .withConnectionTimeoutMs (timeoutMs));
    }
} // namespace

AnnouncementService AnnouncementService::production()
{
    AnnouncementService service;
    service.baseUrl = sornave::identity::webServiceBaseUrl;
    service.deviceFingerprint = getDeviceFingerprint();
    service.wallClockMs = [] { return juce::Time::currentTimeMillis(); };
    return service;
}

juce::String buildFetchAddress (const juce::String& baseUrl, const juce::String& deviceFingerprint)
{
    return baseUrl + "/api/announcements"
         + "?plugin_name=" + escaped (sornave::identity::productName)
         + "&device_fingerprint=" + escaped (deviceFingerprint)
         + "&license_type=" + "paid";
}

juce::String buildTrackAddress (const juce::String& baseUrl, const juce::String& announcementId,
                                const juce::String& action, const juce::String& deviceFingerprint)
{
    return baseUrl + "/api/announcements/track"
         + "?announcement_id=" + escaped (announcementId)
         + "&action=" + escaped (action)
         + "&device_fingerprint=" + escaped (deviceFingerprint)
         + "&plugin_name=" + escaped (sornave::identity::productName)
         + "&license_type=" + "paid";
}

void fetchAnnouncementsFrom (const AnnouncementService& service,
                             std::vector<Announcement>& announcements,
                             juce::int64& lastFetchMs)
{
    const auto now = service.wallClockMs();

    // A clock set back gives a negative age, which also waits.
    if (lastFetchMs != 0 && (double) (now - lastFetchMs) * 0.001 / 3600.0 < 24.0)
        return;

    lastFetchMs = now;

    // An address that cannot work fails like a request without an answer.
    if (! isUsableServiceAddress (service.baseUrl))
        return;

    auto stream = openGet (buildFetchAddress (service.baseUrl, service.deviceFingerprint), service.fetchTimeoutMs);

    if (stream == nullptr)
        return;

    if (const auto body = readBoundedReply (*stream, service.maxReplyBytes, service.replyReadBudgetMs))
        readAnnouncementReply (*body, announcements);
}

void sendAnnouncementEvent (const AnnouncementService& service,
                            const juce::String& announcementId,
                            const juce::String& action)
{
    if (! isUsableServiceAddress (service.baseUrl))
        return;

    // Opening the stream sends the request; the reply is of no interest.
    openGet (buildTrackAddress (service.baseUrl, announcementId, action, service.deviceFingerprint),
             service.trackTimeoutMs);
}

std::optional<juce::String> readBoundedReply (juce::InputStream& stream, size_t maxBytes, int budgetMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + budgetMs;
    juce::MemoryOutputStream body;

    // A web stream's read blocks until the whole request is filled, so small
    // chunks keep each wait short against a slow sender.
    char chunk[256];

    for (;;)
    {
        const auto numRead = stream.read (chunk, (int) sizeof (chunk));

        if (numRead <= 0)
            break;

        if (body.getDataSize() + (size_t) numRead > maxBytes)
            return std::nullopt;

        body.write (chunk, (size_t) numRead);

        if (juce::Time::getMillisecondCounterHiRes() > deadline && ! stream.isExhausted())
            return std::nullopt;
    }

    // A transfer cut short (connection lost, declared length not reached) is
    // not a reply.
    if (auto* web = dynamic_cast<juce::WebInputStream*> (&stream); web != nullptr && web->isError())
        return std::nullopt;

    const auto declaredLength = stream.getTotalLength();

    if (declaredLength >= 0 && (juce::uint64) declaredLength != (juce::uint64) body.getDataSize())
        return std::nullopt;

    return body.toString();
}
} // namespace sornave
