// Fuzz target: datagrams to our broker stand-in. The input is a sequence of datagrams, each a byte
// picking the sender (the local host, an allowed other host, or a host not allowed) and a 16-bit
// length, then its bytes; the registry must stay within its bounds whatever arrives.
#include "ZafBrokerCore.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Replies go to loopback ports nobody listens on.
    static const int sock = zafCreateUdpSocket(nullptr, nullptr, nullptr, 0);
    static const char *const senders[] = {"127.0.0.1", "10.1.2.3", "192.0.2.7"};
    ZafBrokerCore core;
    zafResolvePeers(nullptr, "10.1.2.3", &core.allowed);
    core.maxPerSource = 4;
    core.maxServers = 8;
    size_t pos = 0;
    while (pos + 3 <= size) {
        const uint8_t who = data[pos];
        size_t len = size_t(data[pos + 1]) << 8 | data[pos + 2];
        pos += 3;
        len = std::min(len, size - pos);
        std::vector<uint8_t> msg(data + pos, data + pos + len);
        pos += len;
        if (msg.size() >= ZAF_HDR_SIZE && (who & 0x80))
            zafPut32(msg.data() + 4, uint32_t(msg.size())); // mostly well-formed lengths
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, senders[who % 3], &from.sin_addr);
        from.sin_port = htons(uint16_t(40000 + (who & 0x0F)));
        const bool local = from.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        const bool silentKind =
            msg.size() >= 4 && (zafMsgKind(msg.data()) == ZafMsg_Announce || zafMsgKind(msg.data()) == ZafMsg_Denounce);
        if (!local && !silentKind)
            continue; // answers to other hosts would leave this machine
        core.handle(sock, msg.data(), int(msg.size()), from);
        if (core.serverCount() > core.maxServers)
            std::abort();
    }
    return 0;
}
