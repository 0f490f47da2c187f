// Fuzz target: arbitrary bytes as one client's command stream to an in-process Zaf server over a
// real loopback connection. The first byte picks what the server does meanwhile (grant big
// messages, change the dictionary, explicit-data mode); the rest is what the client sends.
#include "ZafServer.h"
#include "common/ZafBrokerPort.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

namespace {
double values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int ints[4] = {1, 2, 3, 4};
unsigned char small[2] = {1, 2};
long long wide = 1;

void setUp()
{
    // A broker port of our own, and no daemon started from any place of the search order.
    zaftest::useOwnBrokerPort();
    setenv("PATH", "/nonexistent", 1);
    unsetenv("KVTHOME");
    if (ZafsInit(4, 4, 0xFFFFFFFFu, 1000) != 0)
        std::abort();
    ZafsSetOption(ZafOpt_CheckInterval, 0, ZafOpt_HandshakeTimeout, 50, 0);
    for (int i = 0; i < 8; ++i)
        ZafsDefDouble(("F.d" + std::to_string(i)).c_str(), "m", 0, &values[i]);
    ZafsDefDouble4("F.d4", "", 0, &values[0]);
    for (int i = 0; i < 4; ++i)
        ZafsDefInt(("F.i" + std::to_string(i)).c_str(), "", 0x00010003, 0x10, &ints[i]);
    ZafsDefUChar("F.c0", "", 0, 0, &small[0]);
    ZafsDefUChar("F.c1", "", 0, 0, &small[1]);
    ZafsReady();
}

void drain(int fd)
{
    static uint8_t sink[65536];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
}

void serve(int fd, uint8_t flags, int *granted)
{
    ZafsPoll(ZafGetTime_s());
    uint8_t data[ZAF_APPMSG_MAXDATA];
    int channel = 0, len = 0, id = 0;
    for (int i = 0; i < 8 && ZafsGetAppMsgFrom(&channel, data, &len, &id) != 0; ++i) {
        int whole = 0;
        const auto *p = static_cast<const uint8_t *>(ZafsGetLastAppMsgBuf(&whole));
        volatile uint8_t touch = whole > 0 ? p[whole - 1] : 0;
        (void)touch;
    }
    if ((flags & 1) && !*granted && zafs.nClients() > 0 && (zafs.Clients[0]->state & ZAF_STATE_UP))
        *granted = ZafsSetBigAppMsgSize(int(zafs.Clients[0]->id), 256 + flags * 8) == 0;
    drain(fd);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = (setUp(), true);
    (void)ready;
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    ++data;
    --size;

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = zafs.AnchorAddr;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        std::abort();
    ZafsSetOption(ZafOpt_ExplicitData, (flags & 4) ? 1 : 0, 0);
    int granted = 0;
    serve(fd, flags, &granted);

    size_t sent = 0;
    for (int round = 0; sent < size && round < 2000; ++round) {
        const size_t chunk = std::min<size_t>(size - sent, (flags & 8) ? 7 : 4096);
        const ssize_t n = send(fd, data + sent, chunk, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        if (n > 0)
            sent += size_t(n);
        serve(fd, flags, &granted);
        if ((flags & 2) && round == 1) {
            // A dictionary change while the client talks
            static int toggle = 0;
            if (toggle++ % 2)
                ZafsUndef("F.extra");
            else
                ZafsDefLLong("F.extra", "", 0, 0, &wide);
            ZafsReady();
        }
        if ((flags & 4) && round % 3 == 0)
            ZafsNewData(round * 0.01);
    }
    shutdown(fd, SHUT_WR);
    for (int i = 0; i < 200 && zafs.nClients() > 0; ++i) {
        serve(fd, flags, &granted);
        struct pollfd p {
            fd, POLLIN, 0
        };
        poll(&p, 1, 0);
    }
    close(fd);
    // Whatever is left goes now, so that inputs stay independent.
    ZafsDisconnectClient("fuzz input done", 0);
    ZafsPoll(0);
    return 0;
}
