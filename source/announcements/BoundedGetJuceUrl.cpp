#include "announcements/BoundedTransfer.h"

#if ! JUCE_USE_CURL && ! JUCE_WINDOWS

// juce::URL's own stream, where neither libcurl nor WinHTTP makes the request.
// It follows no redirect when asked for none, but its time-out applies to each
// step (connecting, sending, each receive) rather than to the exchange: only
// the reading of the body is held to what is left of the deadline.
namespace sornave
{
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

std::unique_ptr<juce::InputStream> open (const BoundedGet& request, int& status)
{
    const juce::URL url (request.address);
    return url.createInputStream (juce::URL::InputStreamOptions (juce::URL::ParameterHandling::inAddress)
                                      .withConnectionTimeoutMs (request.deadlineMs)
                                      .withNumRedirectsToFollow (0)
                                      .withStatusCode (&status));
}

bool readWhole (juce::InputStream& stream, BoundedTransfer& transfer, double deadline)
{
    // A web stream's read blocks until the whole request is filled, so small
    // chunks keep each wait short against a slow sender.
    char chunk[256];

    for (;;)
    {
        const auto numRead = stream.read (chunk, (int) sizeof (chunk));

        if (numRead <= 0)
            break;

        if (transfer.body.getSize() + (size_t) numRead > transfer.maxBodyBytes)
            return false;

        transfer.body.append (chunk, (size_t) numRead);

        if (nowMs() > deadline && ! stream.isExhausted())
            return false;
    }

    // A transfer cut short (connection lost, declared length not reached) is
    // not a reply.
    if (auto* web = dynamic_cast<juce::WebInputStream*> (&stream); web != nullptr && web->isError())
        return false;

    const auto declaredLength = stream.getTotalLength();
    return declaredLength < 0 || (juce::uint64) declaredLength == (juce::uint64) transfer.body.getSize();
}
} // namespace

bool runBoundedExchange (const BoundedGet& request, BoundedTransfer& transfer)
{
    // Opening the stream sends the request and waits for the reply's headers.
    const auto deadline = nowMs() + request.deadlineMs;
    int status = 0;
    const auto stream = open (request, status);
    transfer.status = status;

    if (stream == nullptr || nowMs() > deadline)
        return false;

    return transfer.stopAfterHeaders || isRedirectStatus (status) || readWhole (*stream, transfer, deadline);
}
} // namespace sornave

#endif
