// ZafIO.cpp — Zaf transport layer: whole messages read from non-blocking TCP connections in pieces,
// buffered writes, UDP messages, socket options, the watched-socket channel set, the library clock
// and one-shot timeouts.
#include "ZafLib.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>

extern "C" {
double zafTime = 0;
}

namespace {
std::vector<std::unique_ptr<tZafChannel>> Channels;
int maxChannels = 0;

// One receive into buf->mem + buf->fill of at most `want` bytes. 1 complete, 0 incomplete,
// -1 failure or orderly close.
int readPiece(int sock, tZafCmdReadBuf *buf, int want, int at)
{
    while (true) {
        ssize_t n = recv(sock, buf->mem.get() + at, size_t(want), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n <= 0) {
            buf->lastErrno = n < 0 ? errno : 0;
            return -1;
        }
        buf->fill += int(n);
        ZAF_DBG(ZafDbg_CmdTraffic, "ZAF: read %d bytes", int(n));
        return n == want ? 1 : 0;
    }
}

// Fills the header's sender fields from the socket's peer.
void stampPeer(int sock, uint8_t *msg)
{
    struct sockaddr_in peer {};
    socklen_t len = sizeof peer;
    if (getpeername(sock, reinterpret_cast<sockaddr *>(&peer), &len) == 0 && peer.sin_family == AF_INET) {
        std::memcpy(msg + 8, &peer.sin_addr.s_addr, 4);
        std::memcpy(msg + 12, &peer.sin_port, 2);
    } else {
        std::memset(msg + 8, 0, 6);
    }
    msg[14] = msg[15] = 0;
}

// Gives a read or write buffer new memory of size bytes (none for size <= 0); 1 when memory runs out.
template <class Buf> int replaceMem(Buf *buf, int size)
{
    buf->mem.reset();
    buf->size = 0;
    if (size <= 0)
        return 0;
    buf->mem.reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (!buf->mem)
        return 1;
    buf->size = size;
    return 0;
}

int sendSome(int sock, const uint8_t *data, int len)
{
    while (true) {
        ssize_t n = send(sock, data, size_t(len), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        return n < 0 ? -1 : int(n);
    }
}
} // namespace

extern "C" {

// ---- Time ---------------------------------------------------------------------------------------

double ZafGetTime_ms(void)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) * 1000.0 + double(tv.tv_usec) / 1000.0;
}
double ZafGetTime_s(void)
{
    return ZafGetTime_ms() / 1000.0;
}
double (*zafClockFunc)(void) = ZafGetTime_ms;

void zafUpdateTime(void)
{
    zafTime = zafClockFunc();
}
void zafInitTime(void) {}

void ZafSleep_ms(int ms)
{
    if (ms <= 0)
        return;
    struct timespec ts {
        ms / 1000, long(ms % 1000) * 1000000L
    };
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}
void zafShortSleep(void)
{
    struct timespec ts {
        0, 1
    };
    nanosleep(&ts, nullptr);
}

void zafSetupTimeoutAbs(tZafTimeout *t, tZafTimeoutFunc cb, void *data, double deadline)
{
    t->Callback = cb;
    t->Data = data;
    t->Deadline = deadline;
}
void zafSetupTimeout(tZafTimeout *t, int ms, tZafTimeoutFunc cb, void *data)
{
    zafUpdateTime();
    zafSetupTimeoutAbs(t, cb, data, zafTime + ms);
}
void zafClearTimeout(tZafTimeout *t)
{
    t->Callback = nullptr;
    t->Data = nullptr;
    t->Deadline = -1;
}
int zafTimeoutActive(const tZafTimeout *t)
{
    return t->Callback != nullptr;
}
int zafTimeoutReached(const tZafTimeout *t)
{
    return t->Deadline >= 0 && t->Deadline <= zafTime;
}
int zafCheckTimeout(tZafTimeout *t)
{
    if (!zafTimeoutReached(t) || !t->Callback)
        return 0;
    tZafTimeoutFunc cb = t->Callback;
    void *data = t->Data;
    zafClearTimeout(t);
    cb(data);
    return 1;
}

// ---- Command read buffers -------------------------------------------------------------------------

int zafAllocCmdReadBuf(tZafCmdReadBuf *buf, int size, tZafKindCheck kindCheck)
{
    if (size < 0)
        size = ZAF_MSGBUF_SIZE;
    buf->fill = buf->expected = buf->state = 0;
    buf->kindCheck = kindCheck;
    return replaceMem(buf, size);
}

int zafResizeCmdReadBuf(tZafCmdReadBuf *buf, int size)
{
    if (size < 0)
        size = ZAF_MSGBUF_SIZE;
    buf->fill = 0;
    if (size == buf->size)
        return 0;
    return replaceMem(buf, size);
}

void zafFreeCmdReadBuf(tZafCmdReadBuf *buf)
{
    buf->mem.reset();
    buf->size = buf->fill = 0;
}

void zafStartCmdMsg(tZafCmdReadBuf *buf)
{
    buf->fill = 0;
    buf->state = ZafRd_Header;
}

void zafSkipCmdMsg(tZafCmdReadBuf *buf)
{
    buf->state = ZafRd_Skipping;
    buf->expected = int(zafMsgLen(buf->mem.get()));
}

void zafSwitchCmdReadBuf(tZafCmdReadBuf *dst, tZafCmdReadBuf *src)
{
    const int n = std::min(src->fill, dst->size);
    std::memcpy(dst->mem.get(), src->mem.get(), size_t(n));
    dst->fill = n;
    dst->state = src->state;
    dst->expected = src->expected;
}

int zafReadCmdMsg(int sock, tZafCmdReadBuf *buf)
{
    if (buf->state == ZafRd_Complete)
        zafStartCmdMsg(buf);
    if (!buf->mem || buf->size < ZAF_HDR_SIZE)
        return ZafRd_BadLength;
    if (buf->state == ZafRd_Header) {
        const int need = (buf->fill < ZAF_HDR_SIZE) ? ZAF_HDR_SIZE : 28;
        int r = readPiece(sock, buf, need - buf->fill, buf->fill);
        if (r <= 0)
            return r;
        const uint32_t kind = zafMsgKind(buf->mem.get());
        const uint32_t len = zafMsgLen(buf->mem.get());
        if (len < ZAF_HDR_SIZE)
            return ZafRd_BadLength;
        if (kind == ZafMsg_Big) {
            if (len < 28 || buf->size < 28)
                return ZafRd_BadLength;
            if (buf->fill < 28) {
                r = readPiece(sock, buf, 28 - buf->fill, buf->fill);
                if (r <= 0)
                    return r;
            }
            buf->state = ZafRd_Body;
            return 1;
        }
        if (len > uint32_t(buf->size))
            return ZafRd_BadLength;
        buf->state = ZafRd_Body;
    }
    if (buf->state == ZafRd_Body) {
        const uint32_t len = zafMsgLen(buf->mem.get());
        if (len > uint32_t(buf->size) || len < ZAF_HDR_SIZE)
            return ZafRd_BadLength;
        if (uint32_t(buf->fill) < len) {
            int r = readPiece(sock, buf, int(len) - buf->fill, buf->fill);
            if (r <= 0)
                return r;
        }
        buf->state = ZafRd_Complete;
        stampPeer(sock, buf->mem.get());
    } else if (buf->state == ZafRd_Skipping) {
        while (buf->fill < buf->expected) {
            const int want = std::min(buf->size, buf->expected - buf->fill);
            const int before = buf->fill;
            int r = readPiece(sock, buf, want, 0);
            if (r < 0)
                return r;
            if (buf->fill == before || r == 0)
                return 0;
        }
        zafSetHeader(buf->mem.get(), ZafMsg_Skipped, ZAF_HDR_SIZE);
        buf->state = ZafRd_Complete;
    }
    const uint32_t kind = zafMsgKind(buf->mem.get());
    ZAF_DBG(ZafDbg_CmdTraffic, "ZAF: msg kind=%u (%s) complete, %u bytes", kind, zafStrMsg(kind),
            zafMsgLen(buf->mem.get()));
    return 2;
}

// ---- TCP write buffers ------------------------------------------------------------------------------

int zafAllocTcpBuf(tZafTcpBuf *buf, int size, int maxWrite)
{
    buf->maxWrite = maxWrite;
    buf->fill = 0;
    return replaceMem(buf, size);
}

void zafFreeTcpBuf(tZafTcpBuf *buf)
{
    buf->mem.reset();
    buf->size = buf->fill = 0;
}

int zafPutTcpData(tZafTcpBuf *buf, const void *data, int len)
{
    if (buf->fill < 0)
        return -1;
    if (len < 0 || len > buf->size - buf->fill) {
        buf->fill = -1;
        return -1;
    }
    std::memcpy(buf->mem.get() + buf->fill, data, size_t(len));
    buf->fill += len;
    return 0;
}

int zafFlushTcpBuffer(int sock, tZafTcpBuf *buf, int all)
{
    if (buf->fill <= 0)
        return 0;
    int want = buf->fill;
    if (!all && buf->maxWrite > 0 && buf->maxWrite < buf->fill)
        want = buf->maxWrite;
    int sent = 0;
    while (sent < want) {
        int n = sendSome(sock, buf->mem.get() + sent, want - sent);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        sent += n;
        if (!all)
            break;
    }
    if (sent > 0) {
        std::memmove(buf->mem.get(), buf->mem.get() + sent, size_t(buf->fill - sent));
        buf->fill -= sent;
    }
    return 0;
}

int zafWriteTcpData(int sock, tZafTcpBuf *buf, const void *data, int len)
{
    if (buf->fill < 0)
        return 0;
    if (buf->fill > 0) {
        if (zafPutTcpData(buf, data, len) < 0)
            return -1;
        return zafFlushTcpBuffer(sock, buf, 0);
    }
    int want = len;
    if (buf->maxWrite > 0 && buf->maxWrite < len)
        want = buf->maxWrite;
    int n = sendSome(sock, static_cast<const uint8_t *>(data), want);
    if (n < 0)
        return -1;
    if (n < len)
        return zafPutTcpData(buf, static_cast<const uint8_t *>(data) + n, len - n);
    return 0;
}

int zafPutTcpMsg(tZafTcpBuf *buf, const void *msg)
{
    return zafPutTcpData(buf, msg, int(zafMsgLen(msg)));
}
int zafWriteTcpMsg(int sock, tZafTcpBuf *buf, const void *msg)
{
    return zafWriteTcpData(sock, buf, msg, int(zafMsgLen(msg)));
}

int zafWriteInstantTcpData(int sock, const void *data, int len)
{
    const auto *p = static_cast<const uint8_t *>(data);
    const double start = ZafGetTime_ms();
    int done = 0;
    while (done < len) {
        int n = sendSome(sock, p + done, len - done);
        if (n < 0)
            return -1;
        done += n;
        if (done >= len)
            break;
        if (ZafGetTime_ms() - start >= 3000) {
            ZAF_DBG(ZafDbg_BigMsg, "ZAF: zafWriteInstantTcpData(size=%d): timeout", len);
            return -17;
        }
        struct pollfd pfd {
            sock, POLLOUT, 0
        };
        poll(&pfd, 1, 100);
    }
    return 0;
}

// ---- UDP -------------------------------------------------------------------------------------------

int zafWriteUdpMsg(int sock, const struct sockaddr_in *addr, const void *msg)
{
    const size_t len = zafMsgLen(msg);
    while (true) {
        ssize_t n = addr ? sendto(sock, msg, len, MSG_NOSIGNAL, reinterpret_cast<const sockaddr *>(addr), sizeof *addr)
                         : send(sock, msg, len, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNREFUSED || errno == ENOBUFS))
            return 0;
        return n < 0 ? -1 : int(n);
    }
}

int zafReadUdpMsg(int sock, void *buf, int size)
{
    struct sockaddr_in from {};
    socklen_t fromLen = sizeof from;
    while (true) {
        ssize_t n = recvfrom(sock, buf, size_t(size), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return 0;
        if (n < 0)
            return -1;
        if (n >= ZAF_HDR_SIZE) {
            auto *b = static_cast<uint8_t *>(buf);
            std::memcpy(b + 8, &from.sin_addr.s_addr, 4);
            std::memcpy(b + 12, &from.sin_port, 2);
        }
        return int(n);
    }
}

// ---- Socket options -----------------------------------------------------------------------------------

int zafSetNonBlock(int fd)
{
    int fl = fcntl(fd, F_GETFL, 0);
    if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0)
        return 1;
    return 0;
}

void zafSetIntSockOptGen(int sock, int level, int option, int value)
{
    setsockopt(sock, level, option, &value, sizeof value);
}

int zafGetIntSockOptGen(int sock, int level, int option)
{
    int value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(sock, level, option, &value, &len) != 0) {
        std::fprintf(stderr, "ZAF: getsockopt(%d, %d, %d) failed\n", sock, level, option);
        std::abort();
    }
    return value;
}

void zafSetIntSockOpt(int sock, int option, int value)
{
    zafSetIntSockOptGen(sock, SOL_SOCKET, option, value);
}
int zafGetIntSockOpt(int sock, int option)
{
    return zafGetIntSockOptGen(sock, SOL_SOCKET, option);
}

void zafSetLinger(int sock)
{
    struct linger l {
        1, 1
    };
    setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

int zafGetSocketPort(int sock)
{
    struct sockaddr_in a {};
    socklen_t len = sizeof a;
    if (getsockname(sock, reinterpret_cast<sockaddr *>(&a), &len) != 0 || a.sin_family != AF_INET)
        return 0;
    return ntohs(a.sin_port);
}

// ---- Channel set -----------------------------------------------------------------------------------------

void zafChannelsSetup(void)
{
    Channels.clear();
    maxChannels = 11;
    Channels.reserve(size_t(maxChannels));
}

tZafChannel *zafChannelCreate(int kind, int fd, tZafChannelFunc callback)
{
    auto *ch = new (std::nothrow) tZafChannel;
    if (!ch)
        return nullptr;
    ch->kind = kind;
    ch->fd = fd;
    ch->active = 1;
    ch->callback = callback;
    return ch;
}

tZafChannel *zafChannelAdd(tZafChannel *ch)
{
    if (int(Channels.size()) >= maxChannels) {
        maxChannels = maxChannels > 0 ? maxChannels * 2 : 11;
        Channels.reserve(size_t(maxChannels));
    }
    Channels.emplace_back(ch);
    return ch;
}

void zafChannelClose(tZafChannel *ch)
{
    if (ch->fd >= 0 && ch->kind >= 0 && ch->kind <= 2)
        close(ch->fd);
    ch->fd = -1;
}

void zafChannelRemove(tZafChannel *ch)
{
    for (size_t i = 0; i < Channels.size(); ++i) {
        if (Channels[i].get() != ch)
            continue;
        if (ch->fd >= 0)
            zafChannelClose(ch);
        Channels[i] = std::move(Channels.back());
        Channels.pop_back();
        return;
    }
}

int zafChannelsFdset(fd_set *set)
{
    int maxFd = -1;
    for (const auto &ch : Channels) {
        if (ch->active && ch->fd >= 0 && ch->fd < FD_SETSIZE) {
            FD_SET(ch->fd, set);
            maxFd = std::max(maxFd, ch->fd);
        }
    }
    return maxFd;
}

void zafChannelsDispatch(const fd_set *set, double now)
{
    for (size_t i = 0; i < Channels.size();) {
        tZafChannel *ch = Channels[i].get();
        if (ch->fd >= 0 && ch->fd < FD_SETSIZE && FD_ISSET(ch->fd, set)) {
            if (ch->callback && ch->callback(ch)) {
                zafChannelRemove(ch); // the last entry moves here and is visited next
                continue;
            }
            ch->lastActivity = now;
        }
        ++i;
    }
}

void zafChannelsCleanup(void)
{
    while (!Channels.empty())
        zafChannelRemove(Channels.back().get());
    Channels.shrink_to_fit();
    maxChannels = 0;
}

int zafChannelsCount(void)
{
    return int(Channels.size());
}

} // extern "C"
