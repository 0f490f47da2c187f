// ZafBrokerCore.cpp — registry of announced Zaf servers and the answers of our broker stand-in.
#include "ZafBrokerCore.h"

#include "ZafLib.h"

#include <sys/socket.h>

#include <cstdlib>
#include <ctime>

namespace {
bool fromLocalHost(const sockaddr_in &from)
{
    return (ntohl(from.sin_addr.s_addr) >> 24) == 127;
}
} // namespace

ZafBrokerCore::ZafBrokerCore()
{
    char *host = zafGetLocalHostname();
    zafResolvePeers(host, nullptr, &allowed);
    std::free(host);
}

// Registers or refreshes a server; a new one only while its host and the registry have room.
void ZafBrokerCore::announce(const uint8_t *msg, int len, uint32_t ip, double now)
{
    if (len < 56 || size_t(len - 20) > maxBody)
        return;
    const std::pair<uint32_t, uint16_t> key{ip, zafGet16(msg + 32)};
    auto it = servers.find(key);
    if (it == servers.end()) {
        size_t fromHost = 0;
        for (const auto &entry : servers)
            fromHost += entry.first.first == ip ? 1 : 0;
        if (servers.size() >= maxServers || fromHost >= maxPerSource)
            return;
        it = servers.emplace(key, Server{}).first;
    }
    it->second.body.assign(msg + 20, msg + len);
    it->second.lastSeen = now;
}

void ZafBrokerCore::reply(int sock, const sockaddr_in &to, const uint8_t *msg, int len)
{
    sendto(sock, msg, size_t(len), MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

void ZafBrokerCore::expire(double now)
{
    for (auto it = servers.begin(); it != servers.end();)
        it = now - it->second.lastSeen > expirySeconds ? servers.erase(it) : std::next(it);
}

void ZafBrokerCore::answerQuery(int sock, const sockaddr_in &to, unsigned kind)
{
    std::vector<uint8_t> out(20);
    zafPut16(out.data() + 16, 100);
    unsigned n = 0;
    for (const auto &[key, server] : servers) {
        const size_t recLen = 4 + server.body.size();
        if (recLen > 0xFFFF || out.size() + recLen > 65507)
            continue;
        const size_t at = out.size();
        out.resize(at + recLen);
        zafPut16(out.data() + at, unsigned(recLen));
        zafPut16(out.data() + at + 2, 0);
        std::memcpy(out.data() + at + 4, server.body.data(), server.body.size());
        std::memcpy(out.data() + at + 4 + 8, &key.first, 4);
        ++n;
    }
    zafPut16(out.data() + 18, n);
    zafSetHeader(out.data(), kind, uint32_t(out.size()));
    reply(sock, to, out.data(), int(out.size()));
}

void ZafBrokerCore::answerService(int sock, const sockaddr_in &to)
{
    uint8_t out[1024];
    char user[64];
    zafGetUsername(user, sizeof user);
    char *t = reinterpret_cast<char *>(out + 16);
    t += zafTagAddULong(t, "ZAFNUMVER", ZAF_LIB_NUMVERSION);
    t += zafTagAddString(t, "VER", ZAF_LIB_VERSION_TEXT);
    t += zafTagAddString(t, "ARCH", ZAF_LIB_ARCH);
    t += zafTagAddString(t, "USER", user);
    t += zafTagAddString(t, "PROG", "zafbrokerd");
    t += zafTagAddULong(t, "START", startTime);
    t += zafTagAddULong(t, "TIME", unsigned(std::time(nullptr)));
    t += zafTagAddULong(t, "PID", unsigned(zafGetPid()));
    t += zafTagAddStop(t);
    zafSetHeader(out, ZafMsg_BrokerSvc, uint32_t(reinterpret_cast<uint8_t *>(t) - out));
    reply(sock, to, out, int(zafMsgLen(out)));
}

bool ZafBrokerCore::handle(int sock, const uint8_t *msg, int len, const sockaddr_in &from)
{
    if (startTime == 0)
        startTime = uint32_t(std::time(nullptr));
    if (len < ZAF_HDR_SIZE || zafMsgLen(msg) != uint32_t(len) || !zafPeerInList(allowed, from.sin_addr.s_addr))
        return true;
    const double now = ZafGetTime_s();
    expire(now);
    switch (zafMsgKind(msg)) {
    case ZafMsg_Announce: announce(msg, len, from.sin_addr.s_addr, now); break;
    case ZafMsg_Denounce:
        if (len >= 20)
            servers.erase({from.sin_addr.s_addr, zafGet16(msg + 18)});
        break;
    case ZafMsg_BrokerQuery:
        answerQuery(sock, from, len == ZAF_HDR_SIZE ? ZafMsg_BrokerReply : ZafMsg_BrokerReply2);
        break;
    case ZafMsg_BrokerCmd: {
        const char *pos = reinterpret_cast<const char *>(msg) + 20;
        const char *end = reinterpret_cast<const char *>(msg) + len;
        while (const char *tag = zafTagNext(&pos, end)) {
            if (zafTagCmp(tag, "CMD") != 0)
                continue;
            const std::string word = zafTagValue(tag);
            if (word == "IDENTIFY" || word == "SENDZAFNUMVER")
                answerService(sock, from);
            else if (word == "QUIT" && fromLocalHost(from))
                return false;
        }
        break;
    }
    default: break;
    }
    return true;
}

bool ZafBrokerCore::serveWaiting(int sock)
{
    std::vector<uint8_t> buf(ZAF_BROKER_BUFSIZE);
    while (true) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            recvfrom(sock, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0)
            return true;
        if (n >= ZAF_HDR_SIZE) {
            std::memcpy(buf.data() + 8, &from.sin_addr.s_addr, 4);
            std::memcpy(buf.data() + 12, &from.sin_port, 2);
        }
        if (!handle(sock, buf.data(), int(n), from))
            return false;
    }
}
