#include "announcements/LoopbackServer.h"

#include <cstdlib>
#include <stdexcept>

#if ! JUCE_WINDOWS
 #include <csignal>
#endif

namespace announcementtest
{
namespace
{
    constexpr int pollMs = 20;

    juce::String statusText (int status)
    {
        switch (status)
        {
            case 200: return "OK";
            case 404: return "Not Found";
            case 500: return "Internal Server Error";
            default:  return "Status";
        }
    }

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

LoopbackServer::LoopbackServer() : juce::Thread ("loopback HTTP server")
{
   #if ! JUCE_WINDOWS
    // A client that hangs up while a reply is still being written must not end the test process.
    std::signal (SIGPIPE, SIG_IGN);

    // libcurl honours proxy settings from the environment; requests to this
    // server must go straight to it and nowhere else.
    setenv ("no_proxy", "*", 1);
    setenv ("NO_PROXY", "*", 1);
   #endif

    if (! listener.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    port = listener.getBoundPort();
    startThread();
}

LoopbackServer::~LoopbackServer()
{
    signalThreadShouldExit();
    stopThread (10000);
    listener.close();
}

juce::String LoopbackServer::baseUrl() const
{
    return "http://127.0.0.1:" + juce::String (port);
}

void LoopbackServer::replyTo (const juce::String& path, Reply reply)
{
    const std::lock_guard<std::mutex> guard (lock);
    replies[path] = std::move (reply);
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

std::vector<LoopbackServer::Request> LoopbackServer::requestsTo (const juce::String& path) const
{
    std::vector<Request> matching;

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

    const auto freePort = probe.getBoundPort();
    probe.close();
    return "http://127.0.0.1:" + juce::String (freePort);
}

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

bool LoopbackServer::readRequestHead (juce::StreamingSocket& connection, juce::String& head)
{
    std::string bytes;
    char buffer[4096];

    while (bytes.find ("\r\n\r\n") == std::string::npos)
    {
        if (threadShouldExit())
            return false;

        const auto ready = connection.waitUntilReady (true, pollMs);

        if (ready < 0)
            return false;

        if (ready == 0)
            continue;

        const auto numRead = connection.read (buffer, (int) sizeof (buffer), false);

        if (numRead <= 0)
            return false;

        bytes.append (buffer, (size_t) numRead);
    }

    head = juce::String (bytes.substr (0, bytes.find ("\r\n\r\n")));
    return true;
}

bool LoopbackServer::sendAll (juce::StreamingSocket& connection, const void* data, size_t numBytes)
{
    auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        if (threadShouldExit())
            return false;

        const auto ready = connection.waitUntilReady (false, pollMs);

        if (ready < 0)
            return false;

        if (ready == 0)
            continue;

        const auto written = connection.write (bytes, (int) juce::jmin (numBytes, (size_t) 65536));

        if (written <= 0)
            return false;

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

void LoopbackServer::holdUntilClosed (juce::StreamingSocket& connection)
{
    char buffer[256];

    while (! threadShouldExit())
    {
        const auto ready = connection.waitUntilReady (true, pollMs);

        if (ready < 0 || (ready == 1 && connection.read (buffer, (int) sizeof (buffer), false) <= 0))
            return;
    }
}

void LoopbackServer::serve (juce::StreamingSocket& connection)
{
    juce::String head;

    if (! readRequestHead (connection, head))
        return;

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
        const std::lock_guard<std::mutex> guard (lock);
        received.push_back (request);

        if (auto found = replies.find (request.path); found != replies.end())
            reply = found->second;
    }

    for (int waited = 0; waited < reply.delayBeforeAnswerMs && ! threadShouldExit(); waited += pollMs)
        juce::Thread::sleep (pollMs);

    if (reply.neverAnswer)
    {
        holdUntilClosed (connection);
        return;
    }

    const auto body = reply.body.toStdString();
    juce::String headers;
    headers << "HTTP/1.1 " << reply.status << " " << statusText (reply.status) << "\r\n"
            << "Content-Type: application/json\r\n"
            << "Connection: close\r\n";

    if (! reply.endlessBody)
        headers << "Content-Length: " << (int) body.size() << "\r\n";

    headers << "\r\n";

    const auto headerBytes = headers.toStdString();

    if (! sendAll (connection, headerBytes.data(), headerBytes.size()))
        return;

    if (reply.cutShort)
    {
        sendAll (connection, body.data(), body.size() / 2);
        return;     // closing here leaves the declared length unmet
    }

    if (! sendAll (connection, body.data(), body.size()))
        return;

    if (reply.endlessBody)
    {
        const std::string filler ((size_t) reply.endlessChunkBytes, ' ');

        while (sendAll (connection, filler.data(), filler.size()))
            for (int waited = 0; waited < reply.endlessPauseMs && ! threadShouldExit(); waited += pollMs)
                juce::Thread::sleep (juce::jmin (pollMs, reply.endlessPauseMs - waited));

        return;
    }
    // "Connection: close": the reply ends when the connection does.
}
} // namespace announcementtest
