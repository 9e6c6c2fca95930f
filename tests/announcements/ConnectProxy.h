#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

namespace announcementtest
{
/** An HTTP proxy on 127.0.0.1 that only tunnels: it answers a CONNECT to a
    port on 127.0.0.1 with 200 and then relays bytes both ways until either
    side closes. One tunnel at a time, on its own thread. */
class ConnectProxy : private juce::Thread
{
public:
    ConnectProxy();
    ~ConnectProxy() override;

    /** "http://127.0.0.1:<port>", for https_proxy. */
    juce::String address() const;

    int numTunnels() const noexcept { return tunnels.load(); }

private:
    void run() override;
    void tunnel (juce::StreamingSocket& client);

    juce::StreamingSocket listener;
    int port = 0;
    std::atomic<int> tunnels { 0 };
};
} // namespace announcementtest
