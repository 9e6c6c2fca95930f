/*
 * Runs a small tunnelling proxy on one background thread: it accepts a client, reads its CONNECT
 * request, connects to the named local port and copies bytes until a side closes. The next client
 * is accepted after that tunnel has ended. Waits are cut into 20 ms slices so that the thread soon
 * notices a request to stop.
 */
#include "announcements/ConnectProxy.h"

#include <stdexcept>
#include <string>

#include <poll.h>

namespace announcementtest
{
namespace
{
constexpr int pollMs = 20;

/** Copies what one side has ready to the other; false once either is closed. */
bool relay (juce::StreamingSocket& from, juce::StreamingSocket& to)
{
    char buffer[16384];
    const auto numRead = from.read (buffer, (int) sizeof (buffer), false);
    return numRead > 0 && to.write (buffer, numRead) == numRead;
}
} // namespace

ConnectProxy::ConnectProxy()
    : juce::Thread ("loopback CONNECT proxy")
{
    // Port 0 lets the system choose a free port, which is read back below.
    if (! listener.createListener (0, "127.0.0.1"))
        throw std::runtime_error ("cannot listen on 127.0.0.1");

    port = listener.getBoundPort();
    startThread();
}

ConnectProxy::~ConnectProxy()
{
    signalThreadShouldExit();
    // The listener is closed after the thread has ended, because run() is still using it until
    // then.
    stopThread (10000);
    listener.close();
}

juce::String ConnectProxy::address() const { return "http://127.0.0.1:" + juce::String (port); }

void ConnectProxy::run()
{
    while (! threadShouldExit())
    {
        if (listener.waitUntilReady (true, pollMs) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> client (listener.waitForNextConnection());

        if (client != nullptr)
            tunnel (*client);
    }
}

void ConnectProxy::tunnel (juce::StreamingSocket& client)
{
    std::string head;
    char byte = 0;

    // The head is read a byte at a time so that nothing after the blank line is consumed; those
    // bytes belong to the tunnel.
    while (head.find ("\r\n\r\n") == std::string::npos && ! threadShouldExit())
    {
        const auto ready = client.waitUntilReady (true, pollMs);

        if (ready < 0 || (ready == 1 && client.read (&byte, 1, false) != 1))
            return;

        if (ready == 1)
            head += byte;
    }

    // "CONNECT 127.0.0.1:<port> HTTP/1.1"
    const juce::String requestLine (head.substr (0, head.find ("\r\n")));
    const auto target = requestLine.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false);

    juce::StreamingSocket server;

    if (! requestLine.startsWith ("CONNECT ") || ! target.startsWith ("127.0.0.1:")
        || ! server.connect ("127.0.0.1", target.fromLastOccurrenceOf (":", false, false).getIntValue(), 1000))
        return;

    const std::string established ("HTTP/1.1 200 Connection established\r\n\r\n");

    if (client.write (established.data(), (int) established.size()) != (int) established.size())
        return;

    ++tunnels;

    while (! threadShouldExit())
    {
        pollfd ends[] = { { client.getRawSocketHandle(), POLLIN, 0 }, { server.getRawSocketHandle(), POLLIN, 0 } };

        if (::poll (ends, 2, pollMs) < 0)
            return;

        // Any event counts, including a hang-up or an error, since the read in relay() then
        // reports the end.
        if ((ends[0].revents != 0 && ! relay (client, server)) || (ends[1].revents != 0 && ! relay (server, client)))
            return;
    }
}
} // namespace announcementtest
