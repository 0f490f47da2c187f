// ZafBrokerCore.h — the registry and answers of our broker stand-in: servers announce and denounce
// themselves, clients ask for the list, and anybody may ask for the broker's version. Used by the
// zafbrokerd daemon and by tests that play the broker inside their own process.
//
// Reply to a broker query (kind 20 for a tagged query, kind 3 for a bare one):
//   offset 16 u16 100 (broker protocol), 18 u16 n (servers listed), then n records:
//   u16 record length (including these 4 bytes), u16 0, then the server's announcement body as it
//   arrived (announce message from offset 20: start time, client counts, address, port, the five
//   texts and its tag list) with the address field (body offset 8) set to the server's IPv4 address
//   as the broker saw it. Records that do not fit one datagram are left out.
//
// Only allowed hosts are served (the local host, and the hosts of `allowed`); datagrams of any
// other host are dropped unanswered. The registry is bounded: per sending host, in total, and in
// the size of one announcement.
#pragma once
#include "ZafLib.h"

#include <netinet/in.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class ZafBrokerCore {
public:
    ZafBrokerCore();

    // Handles one datagram received on sock from `from`; false when the broker was told to quit.
    bool handle(int sock, const uint8_t *msg, int len, const sockaddr_in &from);
    // Reads and handles datagrams until none is waiting; false when told to quit.
    bool serveWaiting(int sock);
    // Servers not announced again for this long are dropped from the registry.
    double expirySeconds = 120;
    size_t serverCount() const { return servers.size(); }

    tZafPeerList allowed;     // the local host unless set otherwise
    size_t maxPerSource = 32; // servers registered from one host
    size_t maxServers = 256;  // servers registered in total
    // Announcement body: fixed fields, the five texts at their longest and room for the tags.
    size_t maxBody = 36 + sizeof(tZafServerInfo::User) + sizeof(tZafServerInfo::Host) + sizeof(tZafServerInfo::App) +
                     sizeof(tZafServerInfo::Desc) + sizeof(tZafServerInfo::Status) + 256;

private:
    struct Server {
        std::vector<uint8_t> body;
        double lastSeen = 0;
    };
    std::map<std::pair<uint32_t, uint16_t>, Server> servers; // (IPv4 network order, TCP port)
    uint32_t startTime = 0;

    void reply(int sock, const sockaddr_in &to, const uint8_t *msg, int len);
    void answerQuery(int sock, const sockaddr_in &to, unsigned kind);
    void answerService(int sock, const sockaddr_in &to);
    void expire(double now);
    void announce(const uint8_t *msg, int len, uint32_t ip, double now);
};
