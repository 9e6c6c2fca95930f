#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace announcementtest
{
struct TestCertificates;

/** A small HTTP server on 127.0.0.1 and an ephemeral port, run on its own thread
    for one test, over plain TCP or over TLS with the certificate of
    TestCertificates. It records every connection and request and answers each
    path with a scripted reply: a status and body, a redirect, a delay, headers
    trickled out, no answer at all, a body cut short, or a body that never ends.
    Connections are served one after another. */
class LoopbackServer : private juce::Thread
{
public:
    enum class Transport
    {
        plain,
        tls
    };

    struct Request
    {
        juce::String method;
        juce::String path;
        juce::String query;                                        // as sent, still escaped
        std::vector<std::pair<juce::String, juce::String>> params; // in order, percent-decoded
    };

    struct Reply
    {
        int status = 200;
        juce::String body;
        juce::String location; // sent as a Location header when set
        int delayBeforeAnswerMs = 0;
        bool neverAnswer = false; // read the request, then hold the connection silently
        bool cutShort = false;    // declare the body's length, send half of it, close
        bool endlessBody = false; // after `body`, keep sending filler until the client goes
        int endlessChunkBytes = 16384;
        int endlessPauseMs = 0; // pause between filler chunks

        // Trickled replies: the headers and/or the body sent in pieces of
        // pieceBytes with a pause of piecePauseMs after each; an extra header
        // of headerPaddingBytes makes trickled headers last. The first
        // bodyBurstBytes of a trickled body go at once.
        bool trickleHeaders = false;
        bool trickleBody = false;
        int bodyBurstBytes = 0;
        int pieceBytes = 16;
        int piecePauseMs = 100;
        int headerPaddingBytes = 0;
    };

    /** Over TLS, with the server certificate of TestCertificates::get(). */
    explicit LoopbackServer (Transport transport = Transport::plain);

    /** Over TLS, with the given server certificate. */
    explicit LoopbackServer (const TestCertificates& certificates);

    ~LoopbackServer() override;

    /** "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>", without a trailing slash. */
    juce::String baseUrl() const;
    int getPort() const noexcept { return port; }
    bool usesTls() const noexcept { return tlsContext != nullptr; }

    /** The reply for every later request to this path (other paths get 404). */
    void replyTo (const juce::String& path, Reply reply);

    /** Holds every later connection this long after accepting it, before the
        TLS handshake (over plain TCP, before reading the request). */
    void stallEveryConnection (int milliseconds);

    std::vector<Request> requests() const;
    size_t numRequests() const;
    size_t numConnections() const;

    /** Requests to one path, in arrival order. */
    std::vector<Request> requestsTo (const juce::String& path) const;

    /** The address of a port on 127.0.0.1 where nothing listens. */
    static juce::String addressWithoutServer();

private:
    explicit LoopbackServer (const TestCertificates* certificatesForTls);

    class Channel;
    class PlainChannel;
    class TlsChannel;

    void run() override;
    void serve (juce::StreamingSocket& connection);
    std::unique_ptr<Channel> openChannel (juce::StreamingSocket& connection);
    bool readRequestHead (Channel& channel, juce::String& head);
    bool sendAll (Channel& channel, const void* data, size_t numBytes);
    bool sendInPieces (Channel& channel, const std::string& bytes, const Reply& reply);
    void holdUntilClosed (Channel& channel);
    void pause (int milliseconds);

    juce::StreamingSocket listener;
    int port = 0;
    ssl_ctx_st* tlsContext = nullptr;

    mutable std::mutex lock;
    std::vector<Request> received;
    std::map<juce::String, Reply> replies;
    size_t connectionsAccepted = 0;
    int connectionStallMs = 0;
};

/** Percent-decodes a query value; "+" is kept as it is. */
juce::String percentDecoded (const juce::String& text);
} // namespace announcementtest
