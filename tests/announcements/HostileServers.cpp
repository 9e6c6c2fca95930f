#include "announcements/HostileServers.h"

#include "announcements/TestSupport.h"

namespace announcementtest
{
LoopbackServer::Reply readableReply() { return okReply (replyJson ({ entryJson ("arrived") })); }

LoopbackServer::Reply trickledReply (int bodyBytes, int burstBytes)
{
    auto reply = okReply (replyJson ({ entryJson ("arrived", juce::String::repeatedString ("t", bodyBytes)) }));
    reply.trickleBody = true;
    reply.bodyBurstBytes = burstBytes;
    reply.pieceBytes = 50;
    reply.piecePauseMs = 100;
    return reply;
}

void arrangeSlowButTimelyReply (LoopbackServer& server, const char* path)
{
    server.stallEveryConnection (400);
    auto reply = readableReply();
    reply.delayBeforeAnswerMs = 400;
    reply.trickleHeaders = true;
    reply.trickleBody = true;
    reply.pieceBytes = 100;
    reply.piecePauseMs = 50;
    server.replyTo (path, reply);
}

const std::vector<Stall>& hostileServers()
{
    static const std::vector<Stall> stalls {
        { "SilentServer", false,
          [] (LoopbackServer& server, const char* path) {
              LoopbackServer::Reply silent;
              silent.neverAnswer = true;
              server.replyTo (path, silent);
          } },

        // Over TLS the handshake never completes; over plain TCP the request is never read.
        { "StalledHandshake", false,
          [] (LoopbackServer& server, const char* path) {
              server.stallEveryConnection (10000);
              server.replyTo (path, readableReply());
          } },

        // 20 bytes per 100 ms of a 3 KB header block: 15 s, and twice as fast as
        // libcurl's low-speed limit as JUCE sets it (100 bytes/s).
        { "SlowHeaders", false,
          [] (LoopbackServer& server, const char* path) {
              auto reply = readableReply();
              reply.trickleHeaders = true;
              reply.pieceBytes = 20;
              reply.piecePauseMs = 100;
              reply.headerPaddingBytes = 3000;
              server.replyTo (path, reply);
          } },

        // A whole, readable reply, but its 3 KB body takes 6 s.
        { "TrickledBody", true,
          [] (LoopbackServer& server, const char* path) { server.replyTo (path, trickledReply (3000, 0)); } },

        // 1 KiB per 100 ms without end: the size cap is 25 s away.
        { "EndlessTrickledBody", true,
          [] (LoopbackServer& server, const char* path) {
              auto trickle = okReply ("{\"announcements\":[" + entryJson ("never") + "],\"more\":\"");
              trickle.endlessBody = true;
              trickle.endlessChunkBytes = 1024;
              trickle.endlessPauseMs = 100;
              server.replyTo (path, trickle);
          } },

        // Each stage inside a time-out of its own, 7.8 s together: the handshake
        // held 0.9 s, the reply 0.9 s, then 1 KB of body at once and 3 KB more
        // at 500 bytes/s, which keeps a low-speed limit from tripping.
        { "SlowAtEveryStage", false,
          [] (LoopbackServer& server, const char* path) {
              server.stallEveryConnection (900);
              auto reply = trickledReply (4000, 1000);
              reply.delayBeforeAnswerMs = 900;
              server.replyTo (path, reply);
          } },

        // Every connection held 1.8 s before its handshake, every reply 1.8 s
        // more, each a redirect to the next hop.
        { "StalledRedirectChain", false,
          [] (LoopbackServer& server, const char* path) {
              server.stallEveryConnection (1800);
              arrangeRedirectChain (server, path, 5, 1800, readableReply());
          } },
    };

    return stalls;
}
} // namespace announcementtest
