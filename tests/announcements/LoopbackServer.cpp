#include "announcements/LoopbackServer.h"

#include "announcements/TestCertificates.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <poll.h>

namespace announcementtest
{
namespace
{
constexpr int pollMs = 20;
constexpr int handshakeLimitMs = 10000;

/** 1 when the socket is ready, 0 when the poll interval passed, -1 on error or hang-up. */
int waitFor (int fd, short events)
{
    pollfd entry { fd, events, 0 };
    const auto result = ::poll (&entry, 1, pollMs);

    if (result < 0)
        return -1;

    if (result == 0)
        return 0;

    // POLLHUP counts as ready, because data sent before the hang-up may still be waiting and the
    // read that follows reports the close. An error flag on its own gives -1.
    return (entry.revents & (events | POLLHUP)) != 0 ? 1 : -1;
}

juce::String statusText (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

// Splits before decoding, so an escaped "&" or "=" stays part of its name or value. Only the first
// "=" separates: "a=b=c" gives "a" and "b=c", and "a" alone gets an empty value. Order and
// duplicates are kept.
std::vector<std::pair<juce::String, juce::String>> splitQuery (const juce::String& query)
{
    std::vector<std::pair<juce::String, juce::String>> params;

    for (const auto& pair : juce::StringArray::fromTokens (query, "&", {}))
    {
        if (pair.isEmpty())
            continue;

        params.emplace_back (percentDecoded (pair.upToFirstOccurrenceOf ("=", false, false)),
                             percentDecoded (pair.fromFirstOccurrenceOf ("=", false, false)));
    }

    return params;
}
} // namespace

// Decodes into bytes and reads them as UTF-8 only at the end, since one character may span several
// escapes: "%C3%BC" is two bytes but one character. "%41" gives 4 * 16 + 1 = 65, "A". An
// incomplete or non-hex escape is copied as it stands, and so is "+".
juce::String percentDecoded (const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    const auto utf8 = text.toStdString();

    for (size_t i = 0; i < utf8.size(); ++i)
    {
        if (utf8[i] == '%' && i + 2 < utf8.size()
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 1]) >= 0
            && juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 2]) >= 0)
        {
            bytes.writeByte ((char) (juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 1]) * 16
                                     + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) utf8[i + 2])));
            i += 2;
        }
        else
        {
            bytes.writeByte (utf8[i]);
        }
    }

    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getDataSize());
}

//==============================================================================
/** One accepted connection, plain or encrypted. Each call waits at most one
    poll interval, so the server thread can notice that it should stop. */
class LoopbackServer::Channel
{
public:
    virtual ~Channel() = default;

    /** Bytes read (> 0), 0 when none arrived in time, < 0 when closed or failed. */
    virtual int receive (char* buffer, int size) = 0;

    /** Bytes written (> 0), 0 when it could not write in time, < 0 when failed. */
    virtual int send (const char* data, int size) = 0;
};

class LoopbackServer::PlainChannel : public Channel
{
public:
    explicit PlainChannel (juce::StreamingSocket& s)
        : socket (s)
    {}

    int receive (char* buffer, int size) override
    {
        const auto ready = socket.waitUntilReady (true, pollMs);

        if (ready <= 0)
            return ready;

        const auto numRead = socket.read (buffer, size, false);
        // A ready socket that yields no bytes has been closed by the client. That must become -1,
        // as 0 tells the caller to try again.
        return numRead > 0 ? numRead : -1;
    }

    int send (const char* data, int size) override
    {
        const auto ready = socket.waitUntilReady (false, pollMs);

        if (ready <= 0)
            return ready;

        const auto written = socket.write (data, size);
        return written > 0 ? written : -1;
    }

private:
    juce::StreamingSocket& socket;
};

class LoopbackServer::TlsChannel : public Channel
{
public:
    TlsChannel (ssl_ctx_st* context, int socketHandle)
        : fd (socketHandle),
          ssl (SSL_new (context))
    {
        if (ssl == nullptr)
            throw std::runtime_error ("SSL_new failed");

        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        SSL_set_fd (ssl, fd);
        // Partial writes let SSL_write return once some of the data is out, so sendAll can advance
        // and check for a stop in between. The other flag allows a retry from a different buffer
        // address.
        SSL_set_mode (ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    }

    ~TlsChannel() override
    {
        // Sends the closing alert without waiting for the client's. SSL_free leaves the descriptor
        // open, because SSL_set_fd does not take ownership of it.
        SSL_shutdown (ssl);
        SSL_free (ssl);
    }

    /** 1 when the handshake is done, 0 while it goes on, -1 when it failed. */
    int continueHandshake()
    {
        const auto result = SSL_accept (ssl);
        return result == 1 ? 1 : waitAfter (result);
    }

    int receive (char* buffer, int size) override
    {
        // Bytes already decrypted inside the SSL object do not make the socket readable, so
        // polling first could wait for data that is already here.
        if (SSL_pending (ssl) == 0)
            if (const auto ready = waitFor (fd, POLLIN); ready <= 0)
                return ready;

        const auto numRead = SSL_read (ssl, buffer, size);
        return numRead > 0 ? numRead : waitAfter (numRead);
    }

    int send (const char* data, int size) override
    {
        const auto written = SSL_write (ssl, data, size);
        return written > 0 ? written : waitAfter (written);
    }

private:
    // Turns an unfinished SSL call into the channel's return values. A socket that became ready
    // gives 1 from waitFor, but jmin lowers it to 0: no bytes have moved and no handshake is done
    // yet, so the caller must repeat its call. A failure stays -1.
    int waitAfter (int result)
    {
        switch (SSL_get_error (ssl, result))
        {
            case SSL_ERROR_WANT_READ: return juce::jmin (0, waitFor (fd, POLLIN));
            case SSL_ERROR_WANT_WRITE: return juce::jmin (0, waitFor (fd, POLLOUT));
            // OpenSSL keeps its error queue per thread, and this thread goes on to serve other
            // connections. An entry left behind could make a later SSL_get_error report a failure
            // that did not happen.
            default: ERR_clear_error(); return -1;
        }
    }

    // Borrowed from the StreamingSocket, which must outlive this channel.
    int fd;
    SSL* ssl;
};

//==============================================================================
LoopbackServer::LoopbackServer (Transport transport)
    : LoopbackServer (transport == Transport::tls ? &TestCertificates::get() : nullptr)
{}

LoopbackServer::LoopbackServer (const TestCertificates& certificates)
    : LoopbackServer (&certificates)
{}

// Both public constructors end here; a null pointer means plain HTTP. The signal and environment
// settings apply to the whole process and stay in force after the server is gone.
LoopbackServer::LoopbackServer (const TestCertificates* certificatesForTls)
    : juce::Thread ("loopback HTTP server")
{
    // A client that hangs up while a reply is still being written must not end the test process.
    std::signal (SIGPIPE, SIG_IGN);

    // libcurl honours proxy settings from the environment; requests to this
    // server must go straight to it and nowhere else.
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);

    if (certificatesForTls != nullptr)
    {
        const auto& certificates = *certificatesForTls;
        tlsContext = SSL_CTX_new (TLS_server_method());

        if (tlsContext == nullptr
            || SSL_CTX_use_certificate_chain_file (tlsContext, certificates.serverCertificateFile.c_str()) != 1
            || SSL_CTX_use_PrivateKey_file (tlsContext, certificates.serverKeyFile.c_str(), SSL_FILETYPE_PEM) != 1)
        {
            // The destructor does not run when this constructor throws, so the context has to be
            // freed here. SSL_CTX_free accepts null, which covers a failed SSL_CTX_new.
            SSL_CTX_free (tlsContext);
            throw std::runtime_error ("cannot set up the TLS server context");
        }
    }

    // Port 0 lets the system pick a free port, so several servers can run side by side.
    if (! listener.createListener (0, "127.0.0.1"))
    {
        SSL_CTX_free (tlsContext);
        throw std::runtime_error ("cannot listen on 127.0.0.1");
    }

    port = listener.getBoundPort();
    // Started last, because the thread uses the listener and the TLS context at once.
    startThread();
}

LoopbackServer::~LoopbackServer()
{
    signalThreadShouldExit();
    // The thread must have ended before the listener and the context go away. Its loops test for
    // the stop between short waits, so it normally leaves long before the 10 s are up.
    stopThread (10000);
    listener.close();
    SSL_CTX_free (tlsContext);
}

juce::String LoopbackServer::baseUrl() const
{
    return (usesTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") + juce::String (port);
}

// The path must be written as the client sends it, without the query: serve compares it undecoded.
// A second reply for the same path replaces the first and applies to requests that arrive later.
void LoopbackServer::replyTo (const juce::String& path, Reply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    replies[path] = std::move (reply);
}

void LoopbackServer::stallEveryConnection (int milliseconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    connectionStallMs = milliseconds;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received;
}

size_t LoopbackServer::numRequests() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return received.size();
}

// Can exceed numRequests, because a connection counts as soon as it is accepted, while a request
// counts only once its whole head has been read.
size_t LoopbackServer::numConnections() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return connectionsAccepted;
}

std::vector<LoopbackServer::Request> LoopbackServer::requestsTo (const juce::String& path) const
{
    std::vector<Request> matching;

    // The requests call takes the lock and returns a copy. Taking the lock here as well would
    // deadlock, as std::mutex is not recursive.
    for (auto& request : requests())
        if (request.path == path)
            matching.push_back (request);

    return matching;
}

juce::String LoopbackServer::addressWithoutServer()
{
    juce::StreamingSocket probe;

    if (! probe.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    // The port was free a moment ago and nothing listens on it after the close, so connecting to
    // it should fail until another program takes it.
    const auto freePort = probe.getBoundPort();
    probe.close();
    return "http://127.0.0.1:" + juce::String (freePort);
}

// Serves one connection at a time, so a stalled one also holds up those queued behind it. The
// socket closes when the unique_ptr goes out of scope, after serve has destroyed its channel.
void LoopbackServer::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());

        if (connection != nullptr)
            serve (*connection);
    }
}

void LoopbackServer::pause (int milliseconds)
{
    // Sleeps in short steps to notice a stop: 50 ms becomes 20, 20 and 10.
    for (int waited = 0; waited < milliseconds && ! threadShouldExit(); waited += pollMs)
        juce::Thread::sleep (juce::jmin (pollMs, milliseconds - waited));
}

std::unique_ptr<LoopbackServer::Channel> LoopbackServer::openChannel (juce::StreamingSocket& connection)
{
    if (! usesTls())
        return std::make_unique<PlainChannel> (connection);

    auto channel = std::make_unique<TlsChannel> (tlsContext, connection.getRawSocketHandle());

    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) handshakeLimitMs;

    while (juce::Time::getMillisecondCounter() < giveUpAt && ! threadShouldExit())
    {
        const auto step = channel->continueHandshake();

        if (step != 0)
            return step > 0 ? std::move (channel) : nullptr;
    }

    return nullptr;
}

bool LoopbackServer::readRequestHead (Channel& channel, juce::String& head)
{
    std::string bytes;
    char buffer[4096];

    // The blank line that ends the head may be split between two reads, so the search covers
    // everything received so far. A read of 0 bytes adds nothing and tries again; there is no time
    // limit but the client closing or the server stopping.
    while (bytes.find ("\r\n\r\n") == std::string::npos)
    {
        if (threadShouldExit())
            return false;

        const auto numRead = channel.receive (buffer, (int) sizeof (buffer));

        if (numRead < 0)
            return false;

        bytes.append (buffer, (size_t) numRead);
    }

    head = juce::String (bytes.substr (0, bytes.find ("\r\n\r\n")));
    return true;
}

bool LoopbackServer::sendAll (Channel& channel, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        if (threadShouldExit())
            return false;

        // The cap keeps the size within an int. When 0 comes back, nothing advances and the same
        // bytes are offered again.
        const auto written = channel.send (bytes, (int) juce::jmin (numBytes, (size_t) 65536));

        if (written < 0)
            return false;

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool LoopbackServer::sendInPieces (Channel& channel, const std::string& bytes, const Reply& reply)
{
    const auto pieceBytes = (size_t) juce::jmax (1, reply.pieceBytes);

    // With 100-byte pieces, 250 bytes go out as 100, 100 and 50, with a pause after each, the last
    // included. Empty input returns true without sending or pausing, which serve relies on for
    // bodies that are not trickled.
    for (size_t sent = 0; sent < bytes.size(); sent += pieceBytes)
    {
        if (! sendAll (channel, bytes.data() + sent, juce::jmin (pieceBytes, bytes.size() - sent)))
            return false;

        pause (reply.piecePauseMs);
    }

    return true;
}

void LoopbackServer::holdUntilClosed (Channel& channel)
{
    // What arrives is thrown away; reading is how the client's close gets noticed.
    char buffer[256];

    while (! threadShouldExit())
        if (channel.receive (buffer, (int) sizeof (buffer)) < 0)
            return;
}

void LoopbackServer::serve (juce::StreamingSocket& connection)
{
    int stallMs = 0;

    {
        const std::lock_guard<std::mutex> guard (lock);
        ++connectionsAccepted;
        stallMs = connectionStallMs;
    }

    // Comes before openChannel, so over TLS the client's handshake gets no answer during the
    // stall.
    pause (stallMs);

    const auto channel = openChannel (connection);
    juce::String head;

    if (channel == nullptr || ! readRequestHead (*channel, head))
        return;

    // "GET /news?id=5 HTTP/1.1" gives the method "GET", the path "/news" and the query "id=5".
    const auto requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
    const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    Request request;
    request.method = requestLine.upToFirstOccurrenceOf (" ", false, false);
    request.path = target.upToFirstOccurrenceOf ("?", false, false);
    request.query = target.fromFirstOccurrenceOf ("?", false, false);
    request.params = splitQuery (request.query);

    Reply reply;
    reply.status = 404;
    reply.body = "not found";

    {
        // The request is recorded before any delay, so a test sees it even if the client gives up
        // waiting. The reply is copied, so the lock is not held while sending.
        const std::lock_guard<std::mutex> guard (lock);
        received.push_back (request);

        if (auto found = replies.find (request.path); found != replies.end())
            reply = found->second;
    }

    pause (reply.delayBeforeAnswerMs);

    if (reply.neverAnswer)
    {
        holdUntilClosed (*channel);
        return;
    }

    const auto body = reply.body.toStdString();
    juce::String headers;
    headers << "HTTP/1.1 " << reply.status << " " << statusText (reply.status) << "\r\n"
            << "Content-Type: application/json\r\n"
            << "Connection: close\r\n";

    if (reply.location.isNotEmpty())
        headers << "Location: " << reply.location << "\r\n";

    if (reply.headerPaddingBytes > 0)
        headers << "X-Padding: " << juce::String::repeatedString ("p", reply.headerPaddingBytes) << "\r\n";

    // The length counts UTF-8 bytes, not characters. An endless body declares none, so the client
    // has to read until the connection closes.
    if (! reply.endlessBody)
        headers << "Content-Length: " << (int) body.size() << "\r\n";

    headers << "\r\n";

    const auto headerBytes = headers.toStdString();

    if (! (reply.trickleHeaders ? sendInPieces (*channel, headerBytes, reply)
                                : sendAll (*channel, headerBytes.data(), headerBytes.size())))
        return;

    if (reply.cutShort)
    {
        sendAll (*channel, body.data(), body.size() / 2);
        return; // closing here leaves the declared length unmet
    }

    // A trickled body of 250 bytes with a burst of 100 sends 100 at once and leaves 150 for the
    // pieces. Without trickling the burst is the whole body and nothing is left over.
    const auto burstBytes = reply.trickleBody ? juce::jmin ((size_t) reply.bodyBurstBytes, body.size()) : body.size();

    if (! sendAll (*channel, body.data(), burstBytes) || ! sendInPieces (*channel, body.substr (burstBytes), reply))
        return;

    if (reply.endlessBody)
    {
        const std::string filler ((size_t) reply.endlessChunkBytes, ' ');

        // Ends when sendAll fails, because the client has closed the connection or the server is
        // stopping.
        while (sendAll (*channel, filler.data(), filler.size()))
            pause (reply.endlessPauseMs);

        return;
    }
    // "Connection: close": the reply ends when the connection does.
}
} // namespace announcementtest
