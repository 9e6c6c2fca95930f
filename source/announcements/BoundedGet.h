#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace sornave
{
/** One HTTP GET to the announcement service, made on the calling thread.

    The deadline covers the whole exchange: name lookup, connection, TLS
    handshake, reply headers and body. No redirect is followed, and a redirect
    reply counts as no reply, so the exchange never leaves the address it was
    given. */
struct BoundedGet
{
    juce::String address;
    int deadlineMs = 0;
    size_t maxBodyBytes = 0;

    // PEM file of the only authorities to trust, in place of the system's.
    // Empty in the plug-in; tests set it for their own loopback server. Only
    // the libcurl build reads it: on Windows the system's store is the only
    // one, and a request that names a file is not made.
    juce::String trustedCertificatesFile;
};

/** The whole reply body, whatever the status (a redirect aside), or nothing
    when the exchange failed, ran past its deadline, was cut short or
    redirected, or its body was larger than maxBodyBytes. */
std::optional<juce::String> getReplyBody (const BoundedGet& request);

/** Sends the request and returns once the reply's headers are in, the exchange
    has failed or the deadline has passed. The body is never read. */
void sendWithoutReading (const BoundedGet& request);

/** A 3xx reply points elsewhere; its body is not the reply that was asked for. */
inline bool isRedirectStatus (long status) noexcept { return status >= 300 && status < 400; }
} // namespace sornave
