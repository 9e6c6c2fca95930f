#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace announcementtest
{
/** A small HTTP server on 127.0.0.1 and an ephemeral port, run on its own thread
    for one test. It records every request and answers each path with a scripted
    reply: a status and body, a delay, no answer at all, a body cut short, or a
    body that never ends. Connections are served one after another. */
class LoopbackServer : private juce::Thread
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        juce::String query;                                         // as sent, still escaped
        std::vector<std::pair<juce::String, juce::String>> params;  // in order, percent-decoded
    };

    struct Reply
    {
        int status = 200;
        juce::String body;
        int delayBeforeAnswerMs = 0;
        bool neverAnswer = false;       // read the request, then hold the connection silently
        bool cutShort = false;          // declare the body's length, send half of it, close
        bool endlessBody = false;       // after `body`, keep sending filler until the client goes
        int endlessChunkBytes = 16384;
        int endlessPauseMs = 0;         // pause between filler chunks
    };

    LoopbackServer();
    ~LoopbackServer() override;

    /** "http://127.0.0.1:<port>", without a trailing slash. */
    juce::String baseUrl() const;

    /** The reply for every later request to this path (other paths get 404). */
    void replyTo (const juce::String& path, Reply reply);

    std::vector<Request> requests() const;
    size_t numRequests() const;

    /** Requests to one path, in arrival order. */
    std::vector<Request> requestsTo (const juce::String& path) const;

    /** The address of a port on 127.0.0.1 where nothing listens. */
    static juce::String addressWithoutServer();

private:
    void run() override;
    void serve (juce::StreamingSocket& connection);
    bool readRequestHead (juce::StreamingSocket& connection, juce::String& head);
    bool sendAll (juce::StreamingSocket& connection, const void* data, size_t numBytes);
    void holdUntilClosed (juce::StreamingSocket& connection);

    juce::StreamingSocket listener;
    int port = 0;

    mutable std::mutex lock;
    std::vector<Request> received;
    std::map<juce::String, Reply> replies;
};

/** Percent-decodes a query value; "+" is kept as it is. */
juce::String percentDecoded (const juce::String& text);
} // namespace announcementtest
