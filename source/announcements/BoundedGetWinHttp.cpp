#include "announcements/BoundedTransfer.h"

#if JUCE_WINDOWS

// WinHTTP in asynchronous mode. The calling thread makes every call itself and
// waits for each to complete with what is left of one deadline; when that runs
// out it closes the request, which cancels whatever WinHTTP was doing (name
// lookup, connection, TLS handshake, waiting for headers or body). WinINet's
// time-outs, which juce::URL uses here, apply to each step instead.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <winhttp.h>

#include <atomic>
#include <cmath>
#include <string>

namespace sornave
{
namespace
{
// What a WinHTTP request handle reports through its status callback.
enum class Step : DWORD
{
    none,
    sent,
    headersIn,
    bytesAvailable,
    bytesRead,
    failed
};

/** Shared by the calling thread and WinHTTP's status callback, which runs on
        the system's worker threads and may still arrive after the caller has
        given up; each side holds a reference and the last one deletes it. The
        read buffer lives here too, as WinHTTP writes into it until the request
        handle is closed. */
class Completion
{
public:
    static Completion* create()
    {
        auto* completion = new Completion();

        if (completion->event != nullptr)
            return completion;

        completion->release();
        return nullptr;
    }

    void retain() noexcept { references.fetch_add (1, std::memory_order_relaxed); }

    void release() noexcept
    {
        if (references.fetch_sub (1, std::memory_order_acq_rel) == 1)
            delete this;
    }

    // From the callback.
    void finish (Step step, DWORD value) noexcept
    {
        lastValue.store (value, std::memory_order_relaxed);
        lastStep.store (step, std::memory_order_release);
        SetEvent (event);
    }

    void handleClosed() noexcept
    {
        closed.store (true, std::memory_order_release);
        SetEvent (event);
    }

    /** Waits until the callback reports `wanted` or a failure, or `deadline`
            (on the millisecond counter) passes. */
    bool await (Step wanted, double deadline, DWORD& value)
    {
        for (;;)
        {
            const auto step = lastStep.exchange (Step::none, std::memory_order_acquire);

            if (step == wanted)
            {
                value = lastValue.load (std::memory_order_relaxed);
                return true;
            }

            if (step == Step::failed || ! waitUntil (deadline))
                return false;
        }
    }

    /** After the request handle was closed: waits a little for WinHTTP to let
            go of it. */
    bool awaitClosed (double deadline)
    {
        while (! closed.load (std::memory_order_acquire))
            if (! waitUntil (deadline))
                return false;

        return true;
    }

    char buffer[8192];

private:
    Completion()
        : event (CreateEventW (nullptr, FALSE, FALSE, nullptr))
    {}

    ~Completion()
    {
        if (event != nullptr)
            CloseHandle (event);
    }

    bool waitUntil (double deadline)
    {
        const auto leftMs = deadline - juce::Time::getMillisecondCounterHiRes();

        if (leftMs <= 0.0)
            return false;

        return WaitForSingleObject (event, (DWORD) std::ceil (leftMs)) == WAIT_OBJECT_0;
    }

    HANDLE event;
    std::atomic<int> references { 1 };
    std::atomic<Step> lastStep { Step::none };
    std::atomic<DWORD> lastValue { 0 };
    std::atomic<bool> closed { false };
};

void CALLBACK onRequestStatus (HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD infoLength)
{
    auto* completion = reinterpret_cast<Completion*> (context);

    if (completion == nullptr)
        return;

    // clang-format off
    switch (status)
    {
        case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:  completion->finish (Step::sent, 0); break;
        case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:     completion->finish (Step::headersIn, 0); break;
        case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:        completion->finish (Step::bytesAvailable, *static_cast<DWORD*> (info)); break;
        case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:         completion->finish (Step::bytesRead, infoLength); break;
        case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:         completion->finish (Step::failed, 0); break;
        case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:        completion->handleClosed(); completion->release(); break;
        default: break;
    }
    // clang-format on
}

/** WinHTTP may call back into this module after a request handle is closed;
        once it has been seen to hold on, the module stays loaded for good. */
void keepModuleLoaded()
{
    HMODULE self = nullptr;
    GetModuleHandleExW (GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                        reinterpret_cast<LPCWSTR> (&onRequestStatus), &self);
}

// Time given to WinHTTP, after the deadline, to let go of a closed request.
constexpr double closingGraceMs = 50.0;

/** One session, connection and request, closed in that order's reverse. */
class Exchange
{
public:
    explicit Exchange (const BoundedGet& request)
        : deadline (juce::Time::getMillisecondCounterHiRes() + juce::jmax (1, request.deadlineMs)),
          deadlineMs (juce::jmax (1, request.deadlineMs))
    {}

    ~Exchange()
    {
        if (requestHandle != nullptr)
        {
            WinHttpCloseHandle (requestHandle);

            if (completionShared
                && ! completion->awaitClosed (juce::Time::getMillisecondCounterHiRes() + closingGraceMs))
                keepModuleLoaded();
        }

        if (completion != nullptr)
            completion->release();

        if (connection != nullptr)
            WinHttpCloseHandle (connection);

        if (session != nullptr)
            WinHttpCloseHandle (session);
    }

    bool run (const juce::String& address, BoundedTransfer& transfer)
    {
        return openSession() && openRequest (address) && watchRequest() && send() && receiveHeaders (transfer)
            && (transfer.stopAfterHeaders || isRedirectStatus (transfer.status) || readBody (transfer));
    }

private:
    bool openSession()
    {
        // The same agent as JUCE's WinINet requests. The system's proxy
        // settings apply, as they do there (Windows 8.1 and later; before,
        // WinHTTP's own).
        session = WinHttpOpen (L"juce", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);

        if (session == nullptr)
            session = WinHttpOpen (L"juce", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                   WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);

        DWORD neverRedirect = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;

        // WinHTTP's own time-outs only end what it may still be doing after the
        // request was closed; the deadline ends the call.
        return session != nullptr
            && WinHttpSetOption (session, WINHTTP_OPTION_REDIRECT_POLICY, &neverRedirect, sizeof (neverRedirect))
            && WinHttpSetTimeouts (session, deadlineMs, deadlineMs, deadlineMs, deadlineMs);
    }

    static std::wstring piece (const wchar_t* start, DWORD length)
    {
        return start != nullptr ? std::wstring (start, length) : std::wstring();
    }

    bool openRequest (const juce::String& address)
    {
        URL_COMPONENTS parts {};
        parts.dwStructSize = sizeof (parts);
        parts.dwHostNameLength = (DWORD) -1;
        parts.dwUrlPathLength = (DWORD) -1;
        parts.dwExtraInfoLength = (DWORD) -1;

        if (! WinHttpCrackUrl (address.toWideCharPointer(), 0, 0, &parts)
            || (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)
            || parts.dwHostNameLength == 0)
            return false;

        const auto host = piece (parts.lpszHostName, parts.dwHostNameLength);
        auto target =
            piece (parts.lpszUrlPath, parts.dwUrlPathLength) + piece (parts.lpszExtraInfo, parts.dwExtraInfoLength);

        if (target.empty() || target.front() != L'/')
            target.insert (0, L"/");

        connection = WinHttpConnect (session, host.c_str(), parts.nPort, 0);

        if (connection == nullptr)
            return false;

        // The address is escaped already, as juce::URL sends it; JUCE's requests
        // accept any type too.
        const wchar_t* acceptTypes[] = { L"*/*", nullptr };
        const DWORD flags = WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY
            | (parts.nScheme == INTERNET_SCHEME_HTTPS ? (DWORD) WINHTTP_FLAG_SECURE : 0);

        requestHandle =
            WinHttpOpenRequest (connection, L"GET", target.c_str(), nullptr, WINHTTP_NO_REFERER, acceptTypes, flags);

        DWORD disabled = WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_KEEP_ALIVE;

        return requestHandle != nullptr
            && WinHttpSetOption (requestHandle, WINHTTP_OPTION_DISABLE_FEATURE, &disabled, sizeof (disabled));
    }

    /** Routes the request's notifications to a Completion that WinHTTP
            holds on to until the handle has closed. */
    bool watchRequest()
    {
        if (WinHttpSetStatusCallback (requestHandle, onRequestStatus,
                                      WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0)
            == WINHTTP_INVALID_STATUS_CALLBACK)
            return false;

        completion = Completion::create();

        if (completion == nullptr)
            return false;

        auto context = reinterpret_cast<DWORD_PTR> (completion);

        if (! WinHttpSetOption (requestHandle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof (context)))
            return false;

        completion->retain();
        completionShared = true;
        return true;
    }

    bool send()
    {
        DWORD ignored = 0;
        return WinHttpSendRequest (requestHandle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                   reinterpret_cast<DWORD_PTR> (completion))
            && completion->await (Step::sent, deadline, ignored);
    }

    bool receiveHeaders (BoundedTransfer& transfer)
    {
        DWORD ignored = 0;

        if (! WinHttpReceiveResponse (requestHandle, nullptr)
            || ! completion->await (Step::headersIn, deadline, ignored))
            return false;

        DWORD status = 0;
        DWORD size = sizeof (status);

        if (! WinHttpQueryHeaders (requestHandle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                   WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
            return false;

        transfer.status = (long) status;
        return true;
    }

    /** The Content-Length header's value, -1 when there is none, -2 when it
            is not a length. */
    juce::int64 declaredLength()
    {
        wchar_t text[32] {};
        DWORD size = sizeof (text);

        if (! WinHttpQueryHeaders (requestHandle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text,
                                   &size, WINHTTP_NO_HEADER_INDEX))
            return GetLastError() == ERROR_WINHTTP_HEADER_NOT_FOUND ? -1 : -2;

        const juce::String digits (text);
        return digits.containsOnly ("0123456789") && digits.isNotEmpty() ? digits.getLargeIntValue() : -2;
    }

    bool readBody (BoundedTransfer& transfer)
    {
        const auto declared = declaredLength();

        // A length that is unreadable or over the limit ends it before any body arrives.
        if (declared < -1 || declared > (juce::int64) transfer.maxBodyBytes)
            return false;

        // Asking how much has arrived first and reading no more than that
        // keeps each read from waiting for more (some WinHTTP versions
        // fill the whole buffer before they complete a read).
        for (;;)
        {
            DWORD numAvailable = 0;

            if (! WinHttpQueryDataAvailable (requestHandle, nullptr)
                || ! completion->await (Step::bytesAvailable, deadline, numAvailable))
                return false;

            if (numAvailable == 0)
                break;

            if (transfer.body.getSize() + numAvailable > transfer.maxBodyBytes)
                return false;

            const auto toRead = juce::jmin (numAvailable, (DWORD) sizeof (completion->buffer));
            DWORD numRead = 0;

            if (! WinHttpReadData (requestHandle, completion->buffer, toRead, nullptr)
                || ! completion->await (Step::bytesRead, deadline, numRead))
                return false;

            if (numRead == 0)
                break;

            transfer.body.append (completion->buffer, numRead);
        }

        // A body cut short of its declared length is not a reply.
        return declared < 0 || (juce::uint64) declared == (juce::uint64) transfer.body.getSize();
    }

    const double deadline;
    const int deadlineMs;
    HINTERNET session = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET requestHandle = nullptr;
    Completion* completion = nullptr;
    bool completionShared = false;
};

} // namespace

bool runBoundedExchange (const BoundedGet& request, BoundedTransfer& transfer)
{
    // There is no authority file to trust in place of the system's store
    // here; a request asking for one is not made.
    if (request.trustedCertificatesFile.isNotEmpty())
        return false;

    // As juce::URL sends it: the query split into parameters and escaped again.
    Exchange exchange (request);
    return exchange.run (juce::URL (request.address).toString (true), transfer);
}
} // namespace sornave

#endif
