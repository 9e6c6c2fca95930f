#include "announcements/BoundedGet.h"

#if ! JUCE_USE_CURL && ! JUCE_WINDOWS

// juce::URL's own stream, where neither libcurl nor WinHTTP makes the request.
// It follows no redirect when asked for none, but its time-out applies to each
// step (connecting, sending, each receive) rather than to the exchange: only
// the reading of the body is held to what is left of the deadline.
namespace sornave
{
namespace
{
    double nowMs()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    std::unique_ptr<juce::InputStream> open (const BoundedGet& request, int& status)
    {
        const juce::URL url (request.address);
        return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                          .withConnectionTimeoutMs (request.deadlineMs)
                                          .withNumRedirectsToFollow (0)
                                          .withStatusCode (&status));
    }

    std::optional<juce::String> readWhole (juce::InputStream& stream, size_t maxBytes, double deadline)
    {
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

            if (nowMs() > deadline && ! stream.isExhausted())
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
} // namespace

std::optional<juce::String> getReplyBody (const BoundedGet& request)
{
    const auto deadline = nowMs() + request.deadlineMs;
    int status = 0;
    const auto stream = open (request, status);

    if (stream == nullptr || isRedirectStatus (status) || nowMs() > deadline)
        return std::nullopt;

    return readWhole (*stream, request.maxBodyBytes, deadline);
}

void sendWithoutReading (const BoundedGet& request)
{
    // Opening the stream sends the request and waits for the reply's headers.
    int status = 0;
    open (request, status);
}
} // namespace sornave

#endif
