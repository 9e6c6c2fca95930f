#pragma once

#include "announcements/LoopbackServer.h"

#include <vector>

namespace announcementtest
{
/** A reply that would replace the list with one entry, "arrived", were it read. */
LoopbackServer::Reply readableReply();

/** A readable reply whose body of about `bodyBytes` goes out at 500 bytes/s
    after a first burst of `burstBytes`. */
LoopbackServer::Reply trickledReply (int bodyBytes, int burstBytes);

/** Holds each connection 400 ms before its handshake and the reply 400 ms
    more, then trickles headers and body over about 400 ms: slow, but a
    readable reply inside the fetch's 2 s. */
void arrangeSlowButTimelyReply (LoopbackServer& server, const char* path);

/** A server that holds a request at one stage or another, for longer than
    either request's time-out, however it is reached. */
struct Stall
{
    const char* name;
    bool headersInTime; // the reply's headers arrive at once
    void (*arrange) (LoopbackServer& server, const char* path);
};

/** Every way of stalling that the requests are tested against. */
const std::vector<Stall>& hostileServers();
} // namespace announcementtest
