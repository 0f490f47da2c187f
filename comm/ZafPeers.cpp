// ZafPeers.cpp — the hosts that may talk to a Zaf server or to our broker stand-in: the local host
// always, other hosts only when a list names them.
#include "ZafLib.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>

#include <algorithm>

namespace {
constexpr size_t kMaxPeers = 32;

// True means the address was not listed before, not that it was stored: once kMaxPeers is reached,
// further addresses are passed over.
bool add(tZafPeerList *l, uint32_t ipNet)
{
    if (std::find(l->addrs.begin(), l->addrs.end(), ipNet) != l->addrs.end())
        return false;
    if (l->addrs.size() < kMaxPeers)
        l->addrs.push_back(ipNet);
    return true;
}

// Takes the first IPv4 address of a name, in network byte order. The lookup may block.
bool resolveFirstIPv4(const char *name, uint32_t *ipNet)
{
    struct addrinfo hints {};
    hints.ai_family = AF_INET;
    struct addrinfo *res = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &res) != 0 || !res)
        return false;
    *ipNet = reinterpret_cast<const sockaddr_in *>(res->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(res);
    return true;
}
} // namespace

// Local addresses go in first, so that a listed name which turns out to be this host is already
// known and does not set otherHosts.
void zafResolvePeers(const char *localName, const char *text, tZafPeerList *out)
{
    *out = tZafPeerList{};
    uint32_t ip = 0;
    if (localName && *localName && resolveFirstIPv4(localName, &ip))
        add(out, ip);
    add(out, htonl(INADDR_LOOPBACK));
    struct ifaddrs *ifs = nullptr;
    if (getifaddrs(&ifs) == 0) {
        for (struct ifaddrs *i = ifs; i; i = i->ifa_next)
            if (i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
                add(out, reinterpret_cast<const sockaddr_in *>(i->ifa_addr)->sin_addr.s_addr);
        freeifaddrs(ifs);
    }
    // Without a list only the local addresses remain.
    if (!text)
        return;
    const std::string list(text);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t colon = list.find(':', start);
        const std::string name = list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        start = colon == std::string::npos ? list.size() + 1 : colon + 1;
        if (name.empty())
            continue;
        if (name == "*") {
            out->everybody = out->otherHosts = true;
        } else if (!resolveFirstIPv4(name.c_str(), &ip)) {
            // One unknown name does not spoil the rest of the list.
            zafErr(0, "Allowed peers: host '%s' not found, skipped", name.c_str());
        } else if (add(out, ip) && (ntohl(ip) >> 24) != 127) {
            // Set only for an address that is new and lies outside 127.x.x.x.
            out->otherHosts = true;
        }
    }
}

bool zafPeerInList(const tZafPeerList &list, uint32_t ipNet)
{
    if (list.everybody || (ntohl(ipNet) >> 24) == 127)
        return true;
    return std::find(list.addrs.begin(), list.addrs.end(), ipNet) != list.addrs.end();
}
