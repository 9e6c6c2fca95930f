/*
 * Wraps runBoundedExchange in two calls, one that yields the reply body and one that stops at the
 * headers.
 */
#include "announcements/BoundedGet.h"

#include "announcements/BoundedTransfer.h"

namespace sornave
{
std::optional<juce::String> getReplyBody (const BoundedGet& request)
{
    BoundedTransfer transfer;
    transfer.maxBodyBytes = request.maxBodyBytes;

    // The exchange must run first, since it fills in the status tested after it.
    if (! runBoundedExchange (request, transfer) || isRedirectStatus (transfer.status))
        return std::nullopt;

    return juce::String::createStringFromData (transfer.body.getData(), (int) transfer.body.getSize());
}

void sendWithoutReading (const BoundedGet& request)
{
    BoundedTransfer transfer;
    transfer.stopAfterHeaders = true;
    runBoundedExchange (request, transfer);
}
} // namespace sornave
