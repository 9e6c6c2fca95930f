#include "announcements/BoundedTransfer.h"

#if JUCE_USE_CURL

// libcurl driven directly. juce::URL's stream bounds each step by itself (the
// connection, then a low-speed timer, both restarted on every redirect hop),
// calls its progress callback only while a request body is sent, and cannot
// limit the schemes a redirect leads to. Here one deadline covers it all.
#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace sornave
{
namespace
{
long statusOfStatusLine (const char* line, size_t length)
{
    // "HTTP/1.1 302 Found" or "HTTP/2 200"; header bytes may be anything.
    const std::string_view text (line, length);

    if (text.substr (0, 5) != "HTTP/")
        return -1;

    const auto space = text.find (' ');

    if (space == std::string_view::npos)
        return -1;

    long status = 0;

    for (auto i = space + 1; i < text.size() && i < space + 4 && text[i] >= '0' && text[i] <= '9'; ++i)
        status = status * 10 + (text[i] - '0');

    return status;
}

size_t onHeaderLine (char* line, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<BoundedTransfer*> (userData);
    const auto numBytes = size * count;

    if (const auto status = statusOfStatusLine (line, numBytes); status >= 0)
        transfer.status = status;

    const auto isBlankLine =
        (numBytes == 2 && line[0] == '\r' && line[1] == '\n') || (numBytes == 1 && line[0] == '\n');

    // The blank line ends a reply's headers; an informational (1xx) reply
    // is followed by the real one.
    if (isBlankLine && transfer.stopAfterHeaders && transfer.status >= 200)
        return 0; // anything but numBytes stops the transfer

    return numBytes;
}

size_t onBodyBytes (char* data, size_t size, size_t count, void* userData)
{
    auto& transfer = *static_cast<BoundedTransfer*> (userData);
    const auto numBytes = size * count;

    if (transfer.stopAfterHeaders || transfer.body.getSize() + numBytes > transfer.maxBodyBytes)
        return 0;

    transfer.body.append (data, numBytes);
    return numBytes;
}

struct HandleDeleter
{
    void operator() (CURL* handle) const noexcept { curl_easy_cleanup (handle); }
};

bool configure (CURL* handle, const BoundedGet& request, BoundedTransfer& transfer, const std::string& address,
                const std::string& userAgent, const std::string& authorities)
{
    // Same agent string as JUCE's own requests.
    auto ok = curl_easy_setopt (handle, CURLOPT_URL, address.c_str()) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK // the host owns its signals
        && curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK
#if LIBCURL_VERSION_NUM >= 0x075500
        && curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK
#else
        && curl_easy_setopt (handle, CURLOPT_PROTOCOLS, (long) (CURLPROTO_HTTP | CURLPROTO_HTTPS)) == CURLE_OK
#endif
        && curl_easy_setopt (handle, CURLOPT_TIMEOUT_MS, (long) juce::jmax (1, request.deadlineMs)) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK
        // A proxy's reply to CONNECT is not the reply whose headers end a report.
        && curl_easy_setopt (handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, onHeaderLine) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, onBodyBytes) == CURLE_OK
        && curl_easy_setopt (handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;

    // A declared length over the limit ends the transfer before any body arrives.
    if (ok && ! transfer.stopAfterHeaders)
        ok = curl_easy_setopt (handle, CURLOPT_MAXFILESIZE_LARGE, (curl_off_t) transfer.maxBodyBytes) == CURLE_OK;

    if (ok && ! authorities.empty())
        ok = curl_easy_setopt (handle, CURLOPT_CAINFO, authorities.c_str()) == CURLE_OK
            && curl_easy_setopt (handle, CURLOPT_CAPATH, (char*) nullptr) == CURLE_OK;

    return ok;
}
} // namespace

bool runBoundedExchange (const BoundedGet& request, BoundedTransfer& transfer)
{
    const std::unique_ptr<CURL, HandleDeleter> handle (curl_easy_init());

    if (handle == nullptr)
        return false;

    // As juce::URL sends it: the query split into parameters and escaped again.
    const auto address = juce::URL (request.address).toString (true).toStdString();
    const auto userAgent = std::string ("curl/") + curl_version_info (CURLVERSION_NOW)->version;
    const auto authorities = request.trustedCertificatesFile.toStdString();

    if (! configure (handle.get(), request, transfer, address, userAgent, authorities))
        return false;

    const auto result = curl_easy_perform (handle.get());

    long status = 0;

    if (curl_easy_getinfo (handle.get(), CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
        transfer.status = status;

    return result == CURLE_OK;
}
} // namespace sornave

#endif
