// ZafServer.cpp — the Zaf server core: start-up and shut-down, the client table, accepting
// connections, the connection handshake, the poll that serves every socket, waiting for input,
// restart and the allowed-peer check.
#include "ZafServer.h"

#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <new>

// Holds the server's state in one object, from the client table to the sockets and the dictionary,
// and serves it by polling. ZafsInit resets it and opens the listening socket; _ZafsPoll then
// handles client messages, sends due data and, through checkAnchor, accepts a new connection. A
// client starts as pending and comes up once handleConnect has written the dictionary to it.
// Handlers may delete clients, so loops that can do so run from the end of the table and recheck
// their index. ZafsExit disconnects everyone and closes the sockets.
ZafServer zafs;

namespace {

std::string addrText(uint32_t ipNet)
{
    char text[INET_ADDRSTRLEN] = "?";
    struct in_addr a {
        ipNet
    };
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// Copies at most maxChars characters and always terminates the result. The room must be at least
// 1, because room - 1 would wrap around at 0.
void copyText(char *dst, size_t room, const char *src, size_t maxChars)
{
    const size_t n = std::min({std::strlen(src), maxChars, room - 1});
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// Runs from zafCheckTimeout in the poll and destroys the record that owns the timeout, so the poll
// must not touch that client afterwards.
void handshakeTimedOut(void *data)
{
    zafsDeleteClient(static_cast<ZafClient *>(data), "no connect message in time");
}

// Writes a message that ends the conversation: directly, then up to two more flushes.
void writeFinal(ZafClient *c, const void *msg)
{
    if (zafWriteTcpMsg(c->cmdSock, &c->wbuf, msg) < 0)
        return;
    // The limit keeps a client that does not read from holding up the server. What is still
    // buffered afterwards is lost when the caller deletes the client.
    for (int i = 0; i < 2 && c->wbuf.fill > 0; ++i) {
        zafShortSleep();
        if (zafFlushTcpBuffer(c->cmdSock, &c->wbuf, 1) < 0)
            return;
    }
}

void acceptOne()
{
    struct pollfd pfd {
        zafs.AnchorSock, POLLIN, 0
    };
    // Returns at once when no connection is waiting.
    if (poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLIN))
        return;
    struct sockaddr_in peer {};
    socklen_t peerLen = sizeof peer;
    // SOCK_CLOEXEC keeps the connection from being inherited by programs this process starts.
    const int sock = accept4(zafs.AnchorSock, reinterpret_cast<sockaddr *>(&peer), &peerLen, SOCK_CLOEXEC);
    if (sock < 0)
        return;
    const uint32_t ip = peer.sin_addr.s_addr;
    // A host that may not talk to us, or a table full of clients past their handshake, gets its
    // answer at once, without a record. Silent connections must not lock the others out: while
    // the table is full, the oldest one still waiting for its connect message makes room.
    const char *refusal = nullptr;
    if (!ZafsPeerAllowed(ip)) {
        refusal = "not an allowed peer";
    } else if (zafs.nClients() >= ZAF_MAX_CLIENTS) {
        // New clients are appended at the end, so the first pending one found is the oldest.
        auto pending = std::find_if(zafs.Clients.begin(), zafs.Clients.end(),
                                    [](const std::unique_ptr<ZafClient> &c) { return c->state == ZafSt_Pending; });
        // The deletion frees a place and refusal stays null, so the new connection carries on
        // below.
        if (pending != zafs.Clients.end())
            zafsDeleteClient(pending->get(), "no connect message yet while a new connection needed its place");
        else
            refusal = "client table full";
    }
    if (refusal) {
        uint8_t msg[ZAF_HDR_SIZE];
        zafSetHeader(msg, ZafMsg_Reject, ZAF_HDR_SIZE);
        // Set before sending, so that a refused host cannot stall the server.
        zafSetNonBlock(sock);
        (void)send(sock, msg, sizeof msg, MSG_NOSIGNAL);
        close(sock);
        zafErr(0, "Connection from %s refused: %s", addrText(ip).c_str(), refusal);
        return;
    }
    const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // No client record owns the two sockets yet, so each failure from here on has to close them by
    // hand.
    if (udp < 0 || zafSetNonBlock(sock) || zafSetNonBlock(udp)) {
        close(sock);
        if (udp >= 0)
            close(udp);
        return;
    }
    zafSetLinger(sock);
    zafSetIntSockOptGen(sock, IPPROTO_TCP, TCP_NODELAY, 1);
    zafSetIntSockOpt(sock, SO_RCVBUF, ZAF_MSGBUF_SIZE);
    zafSetIntSockOpt(sock, SO_SNDBUF, zafs.CmdSockSendSize > 0 ? zafs.CmdSockSendSize : ZAF_MSGBUF_SIZE);
    zafSetIntSockOpt(udp, SO_SNDBUF, zafs.DataSockSendSize > 0 ? zafs.DataSockSendSize : 32768);

    auto c = std::make_unique<ZafClient>();
    c->cmdSock = sock;
    c->dataSock = udp;
    c->peerAddr = ip;
    c->id = zafs.NextClientId++;
    // A nonzero result means failure. The record then goes away with its unique_ptr.
    if (zafAllocCmdReadBuf(&c->bigBuf, 28, zafsClientKindCheck) ||
        zafAllocCmdReadBuf(&c->cmdBuf, ZAF_MSGBUF_SIZE, zafsClientKindCheck) ||
        zafAllocTcpBuf(&c->wbuf, zafs.CmdSendBufSize, zafs.TcpBufMaxWrite)) {
        close(sock);
        close(udp);
        return;
    }
    c->cur = &c->cmdBuf;
    // The raw pointer stays valid when c is moved into the table below, since only the unique_ptr
    // moves and not the record. A limit of 0 or less sets no timeout.
    if (zafs.HandshakeTimeoutMs > 0)
        zafSetupTimeout(&c->timeout, zafs.HandshakeTimeoutMs, handshakeTimedOut, c.get());
    ZAF_DBG(ZafDbg_Connect, "ZAF: Client %u connects from %s", c->id, addrText(ip).c_str());
    zafs.Clients.push_back(std::move(c));
}

// Looks for a new connection after one interval when the poll was idle, and after two when it was
// busy. With an interval of 100, a busy poll at 150 passes and one at 200 checks.
void checkAnchor(bool didSomething)
{
    const double since = zafTime - zafs.AnchorLastCheck;
    if (!((since >= zafs.AnchorCheckInterval && !didSomething) || since >= 2 * zafs.AnchorCheckInterval))
        return;
    // Until the dictionary has left ZafDict_Never or has been closed once, callers stay in the
    // listen queue.
    if (zafs.DataDict && (zafs.DataDict->state != ZafDict_Never || zafs.DataDict->everClosed))
        acceptOne();
    zafs.AnchorLastCheck = zafTime;
}

// Returns 0 when the client is accepted and 1 when it has already been deleted here. With -1 the
// client still exists, and handleMessage disconnects it with the reason.
int handleConnect(ZafClient *c, const uint8_t *msg, const char **reason)
{
    // The fields read below end with the four bytes at offset 20, hence 24.
    if (zafMsgLen(msg) < 24) {
        *reason = "malformed connect message";
        return -1;
    }
    // The message has arrived, so the handshake limit must no longer be able to delete this
    // client.
    zafClearTimeout(&c->timeout);
    c->version = zafGet16(msg + 16);
    // Only clients past the handshake take up one of the allowed places.
    if (_ZafsClientsUp() >= zafs.maxClients) {
        zafsRejectClient(c, "too many clients");
        return 1;
    }
    c->chanMask = zafGet32(msg + 20);
    // Versions count in hundredths, so 104 is 1.04 and the first accepted version is 1.05.
    if (c->version <= 104) {
        zafsRejectClient(c, "ZAF: Rejecting client < 1.05, talks outdated protocol");
        return 1;
    }
    if (zafs.UseZlib && c->version <= 119) {
        zafsRejectClient(c, "ZAF: Rejecting client < 1.20, doesn't support Zlib");
        return 1;
    }
    if (zafs.DataDict->has64 && c->version <= 120) {
        zafsRejectClient(c, "ZAF: Rejecting client < 1.21, doesn't support 64-bit-integers");
        return 1;
    }
    struct sockaddr_in peer {};
    socklen_t len = sizeof peer;
    // The address read here also serves as the target of the data socket below, where only its
    // port is replaced.
    if (getpeername(c->cmdSock, reinterpret_cast<sockaddr *>(&peer), &len) != 0 || peer.sin_family != AF_INET) {
        zafsDeleteClient(c, "peer address unknown");
        return 1;
    }
    // Checked again because the list can be replaced between accepting the connection and this
    // message.
    if (!ZafsPeerAllowed(peer.sin_addr.s_addr)) {
        zafErr(0, "Client %u from %s rejected: not an allowed peer", c->id, addrText(peer.sin_addr.s_addr).c_str());
        // No note is passed, as the line above has already logged the cause.
        zafsRejectClient(c, nullptr);
        return 1;
    }
    if (zafs.DataDictMsgSize <= 0) {
        zafsDisconnectAndDelete(c, "Data dictionary too large");
        return 1;
    }
    // The client names its own UDP port in its message. Connecting a datagram socket sends
    // nothing; it only fixes where later data goes.
    peer.sin_port = htons(zafGet16(msg + 18));
    if (connect(c->dataSock, reinterpret_cast<sockaddr *>(&peer), sizeof peer) != 0) {
        zafsDeleteClient(c, "cannot connect data socket");
        return 1;
    }
    // The dictionary is written while the client is still pending, so a failure here never leaves
    // a client that counts as up without one.
    if (zafWriteTcpData(c->cmdSock, &c->wbuf, zafs.DataDictMsg.data(), zafs.DataDictMsgSize) < 0) {
        zafsDeleteClient(c, "dictionary does not fit the write buffer");
        return 1;
    }
    c->state = ZafSt_Unsubscribed;
    ZAF_DBG(ZafDbg_Connect, "ZAF: Client %u accepted, version %u", c->id, unsigned(c->version));
    return 0;
}

// The channel is tested before the shift, because shifting by 32 or more is undefined. Channel 5,
// for example, needs the bit 0x20 in ServerAdmMask.
bool appMsgTaken(ZafClient *c, const uint8_t *msg)
{
    const unsigned channel = zafGet16(msg + 20);
    return (c->state & ZAF_STATE_UP) && channel < 32 && (zafs.ServerAdmMask & (1u << channel));
}

// Handles one complete message of a client in the poll. 0: go on reading this client; 1: stop
// with this client (an application message waits, or the client is gone); the client is deleted
// when the result is 1 and zafsClientIndex(c) < 0.
int handleMessage(ZafClient *c, const uint8_t *msg)
{
    const unsigned kind = zafMsgKind(msg);
    ZAF_DBG(ZafDbg_CmdTraffic, "ZAF: Handle kind=%u (%s) message", kind, zafStrMsg(kind));
    const char *reason = nullptr;
    int rc = 0;
    switch (kind) {
    case ZafMsg_Connect:
        // A second connect message is ignored and does not restart the handshake.
        if (c->state != ZafSt_Pending)
            return 0;
        rc = handleConnect(c, msg, &reason);
        // The client is already gone at this point and must not be touched.
        if (rc > 0)
            return 1;
        break;
    case ZafMsg_Disconnect:
        ZAF_DBG(ZafDbg_Connect, "ZAF: Client disconnects");
        zafsDeleteClient(c, nullptr);
        return 1;
    case ZafMsg_Subscribe:
        // Messages that do not suit the client's state are passed over here and in the cases
        // below, without ending the connection.
        if ((c->state & ZAF_STATE_UP) && c->state != ZafSt_DictChange)
            rc = zafsHandleSubscribe(c, msg, &reason);
        break;
    case ZafMsg_Ready:
        if (c->state == ZafSt_Subscribing)
            rc = zafsHandleReady(c, msg, &reason);
        break;
    case ZafMsg_Repeat:
        if (c->state == ZafSt_Ready)
            rc = zafsHandleRepeat(c, msg, &reason);
        break;
    case ZafMsg_DictAccept:
        if (c->state == ZafSt_DictChange)
            rc = zafsHandleDictAccept(c, msg, &reason);
        break;
    case ZafMsg_AppDef:
    case ZafMsg_Big:
        // The form of the message is checked before appMsgTaken reads its channel.
        if (kind == ZafMsg_AppDef && (reason = zafsAppMsgFault(msg)) != nullptr) {
            zafsDisconnectAndDelete(c, reason);
            return 1;
        }
        if (appMsgTaken(c, msg)) {
            // The message stays in the client's buffer. The flag stops serveClient from reading
            // on, which could overwrite it.
            c->appMsgWaiting = 1;
            return 1;
        }
        ZAF_DBG(ZafDbg_AppMsg, "ZAF: Client %u: application message dropped", c->id);
        // A dropped big message ends the use of the big buffer, so reading has to return to the
        // command buffer.
        if (kind == ZafMsg_Big)
            zafsBackToCmdBuf(c);
        return 0;
    case ZafMsg_Skipped: zafsBackToCmdBuf(c); return 0;
    default: ZAF_DBG(ZafDbg_CmdTraffic, "ZAF: Ignore unknown kind=%u message", kind); return 0;
    }
    if (rc < 0) {
        ZAF_DBG(ZafDbg_CmdTraffic, "ZAF: Msg handler returned error (%d)", rc);
        // With a reason the client is told before it is dropped; without one it is only dropped.
        if (reason)
            zafsDisconnectAndDelete(c, reason);
        else
            zafsDeleteClient(c, "message handling failed");
        return 1;
    }
    return 0;
}

// Serves one client in the message phase; true when it showed activity. mayRead is false when
// a readiness check found nothing to read on its connection.
bool serveClient(ZafClient *c, bool mayRead)
{
    // Pending output or a message already in the buffer needs service even when the socket has
    // nothing to read.
    if (!mayRead && c->wbuf.fill == 0 && !c->msgForPoll)
        return false;
    bool activity = false;
    if (c->wbuf.fill != 0) {
        activity = true;
        // A negative fill marks a failed buffer and ends the client just like a failed flush.
        if (c->wbuf.fill < 0 || zafFlushTcpBuffer(c->cmdSock, &c->wbuf, 0) < 0) {
            zafsDeleteClient(c, "write failed");
            return true;
        }
    }
    while (true) {
        // The flag may also be left from an earlier poll, so it is tested before the first read.
        if (c->appMsgWaiting)
            break;
        const uint8_t *msg = nullptr;
        // This message is already complete in the current buffer, so it is handled without a read.
        if (c->msgForPoll) {
            c->msgForPoll = 0;
            msg = c->cur->mem.get();
        } else {
            const int r = zafsReadClientMsg(c);
            // The client is not touched again after a failed read.
            if (r < 0)
                return true;
            if (r == 0)
                break;
            msg = c->cur->mem.get();
        }
        activity = true;
        // The record may no longer exist after a result of 1, so the loop ends without looking at
        // c.
        if (handleMessage(c, msg))
            break;
    }
    return activity;
}

// Closes the listening and broker sockets and frees the data dictionary.
void releaseSocketsAndDict()
{
    if (zafs.AnchorSock >= 0)
        close(zafs.AnchorSock);
    // Resetting to -1 keeps a later call from closing a number that has meanwhile been given to
    // another descriptor.
    zafs.AnchorSock = -1;
    if (zafs.BrokerSock >= 0)
        close(zafs.BrokerSock);
    zafs.BrokerSock = -1;
    zafDeleteDict(zafs.DataDict);
    zafs.DataDict = nullptr;
}
} // namespace

// Given to both read buffers of a client as their check for acceptable kinds. A new kind that
// clients may send has to be listed here and handled in handleMessage.
int zafsClientKindCheck(unsigned kind)
{
    switch (kind) {
    case ZafMsg_Connect:
    case ZafMsg_Disconnect:
    case ZafMsg_Subscribe:
    case ZafMsg_Ready:
    case ZafMsg_Repeat:
    case ZafMsg_AppDef:
    case ZafMsg_DictAccept:
    case ZafMsg_Big: return 1;
    default: return 0;
    }
}

ZafClient *zafsClientById(int id)
{
    for (auto &c : zafs.Clients)
        if (int(c->id) == id)
            return c.get();
    return nullptr;
}

// Compares addresses without reading through c, so it can be asked about a client that may already
// be deleted.
int zafsClientIndex(const ZafClient *c)
{
    for (int i = 0; i < zafs.nClients(); ++i)
        if (zafs.Clients[size_t(i)].get() == c)
            return i;
    return -1;
}

// Removes the client and destroys its record, after which c is dangling. A record no longer in the
// table is left alone, and a null reason drops the client without a log line.
void zafsDeleteClient(ZafClient *c, const char *reason)
{
    const int i = zafsClientIndex(c);
    if (i < 0)
        return;
    if (reason)
        zafErr(0, "Client %u (%s) dropped: %s", c->id, addrText(c->peerAddr).c_str(), reason);
    zafClearTimeout(&c->timeout);
    if (c->cmdSock >= 0)
        close(c->cmdSock);
    if (c->dataSock >= 0)
        close(c->dataSock);
    // Done while the record still exists, so that nothing keeps referring to this client's last
    // big message.
    if (zafs.LastBigMsgSender == int(c->id))
        zafsForgetLastAppMsg();
    zafQueueExit(&c->queue);
    // Destroys the record and moves the clients behind it down by one index.
    zafs.Clients.erase(zafs.Clients.begin() + i);
    // Keeps the remembered index within the shorter table.
    if (zafs.LastAdmClient >= zafs.nClients())
        zafs.LastAdmClient = 0;
}

void zafsDisconnectAndDelete(ZafClient *c, const char *reason)
{
    // The 80 bytes are 16 before the text and 64 for it, so a reason is cut to 63 characters and
    // its zero byte.
    uint8_t msg[80] = {};
    zafSetHeader(msg, ZafMsg_Disconnect, sizeof msg);
    copyText(reinterpret_cast<char *>(msg + 16), 64, reason ? reason : "", 63);
    // Has to precede the deletion, which closes the socket.
    writeFinal(c, msg);
    zafsDeleteClient(c, reason);
}

// The note goes only to the debug log; the client receives a bare header.
void zafsRejectClient(ZafClient *c, const char *note)
{
    if (note)
        ZAF_DBG(ZafDbg_Connect, "%s", note);
    uint8_t msg[ZAF_HDR_SIZE];
    zafSetHeader(msg, ZafMsg_Reject, ZAF_HDR_SIZE);
    writeFinal(c, msg);
    zafsDeleteClient(c, "rejected");
}

// True means the message was taken by the write buffer, not that it has been sent. A negative fill
// counts as failure.
bool zafsWriteMsg(ZafClient *c, const void *msg)
{
    return zafWriteTcpMsg(c->cmdSock, &c->wbuf, msg) >= 0 && c->wbuf.fill >= 0;
}

void zafsSetAllowedPeers(const char *text)
{
    zafResolvePeers(zafs.AnchorHostname, text, &zafs.AllowedPeers);
}

// Needs AnchorAddr as filled in by getsockname, since the port is taken from it.
void zafsFillServerInfo(int pid, int (*hostName)(char *buf, int size))
{
    zafs.InfoPid = pid;
    tZafServerInfo &info = zafs.ServerInfo;
    info.StartTime = uint32_t(std::time(nullptr));
    info.nClients = 0;
    info.maxClients = uint16_t(zafs.maxClients);
    info.Port = ntohs(zafs.AnchorAddr.sin_port);
    char node[256] = "";
    // A cut-off host name may come back unterminated, so one byte is held back and set to zero
    // below.
    if (hostName(node, sizeof node - 1) != 0)
        node[0] = '\0';
    node[sizeof node - 1] = '\0';
    std::string hostText = node;
    // Appended behind a slash, so host "node" with the value "sub" becomes "node/sub".
    if (const char *sub = std::getenv("ZAFSUBSYS"))
        hostText += std::string("/") + sub;
    copyText(info.Host, sizeof info.Host, hostText.c_str(), sizeof info.Host - 1);
    zafGetUsername(info.User, sizeof info.User);
    copyText(info.App, sizeof info.App, "Default", 63);
    // The description starts out as the user name, so User has to be filled first.
    copyText(info.Desc, sizeof info.Desc, info.User, 63);
    copyText(info.Status, sizeof info.Status, "No description available", 255);
}

extern "C" {

int ZafsPeerAllowed(uint32_t ipNet)
{
    return zafPeerInList(zafs.AllowedPeers, ipNet) ? 1 : 0;
}

// An unknown id yields ZafErr_IllClientIdx, so the result is not a plain yes or no.
int _ZafsClientAllowed(int id)
{
    ZafClient *c = zafsClientById(id);
    return c ? ZafsPeerAllowed(c->peerAddr) : ZafErr_IllClientIdx;
}

int ZafsInit(int maxClients, int maxBacklog, uint32_t admMask, double maxFreq)
{
    zafUpdateTime();
    zafCommonInit();
    // A second call without ZafsExit changes nothing in the running server.
    if (zafs.started)
        return ZafErr_AlreadyInit;

    // Defaults; the broker directories, the broker wait and the debug mask survive.
    std::string dirs = std::move(zafs.BrokerDirs);
    const bool haveDirs = zafs.HaveBrokerDirs;
    const int checkStart = zafs.CheckBrokerStart;
    // Destroying and rebuilding in place gives every member its default while the address stays
    // the same. The members to be kept have to be moved or copied out beforehand.
    zafs.~ZafServer();
    new (&zafs) ZafServer;
    zafs.BrokerDirs = std::move(dirs);
    zafs.HaveBrokerDirs = haveDirs;
    zafs.CheckBrokerStart = checkStart;
    zafRelaxedRedefs = 0;
    const uint16_t one = 1;
    uint8_t little = 0;
    // The first byte in memory of the value 1 is 1 only on a little-endian machine.
    std::memcpy(&little, &one, 1);
    zafs.IAmLittleEndian = little;

    char *host = zafGetLocalHostname();
    copyText(zafs.AnchorHostname, sizeof zafs.AnchorHostname, host ? host : "localhost", 255);
    std::free(host);

    if (zafsBrokerSetup() < 0)
        return ZafErr_System;
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    if (signal(SIGPIPE, SIG_IGN) == SIG_ERR)
        return ZafErr_System;

    zafs.maxServerBacklog = maxBacklog;
    zafs.maxClients = std::clamp(maxClients, 0, ZAF_MAX_CLIENTS);
    zafs.DataDict = zafCreateDict(64);
    zafs.LastAdmClient = 0;
    zafs.ServerAdmMask = admMask;
    zafs.MaxServerFreq = maxFreq > 0 ? maxFreq : 20000;
    // Rounds the frequency up to a power of ten: 20000 gives 100000 and 1000 stays 1000. The tiny
    // subtraction keeps an exact power from being pushed to the next one by rounding errors.
    zafs.FacT = std::pow(10.0, std::ceil(std::log10(zafs.MaxServerFreq) - 1e-12));

    zafs.AnchorSock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in any {};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof zafs.AnchorAddr;
    // Port 0 lets the system choose a free port, which getsockname then reads back for the server
    // information.
    if (zafs.AnchorSock < 0 || bind(zafs.AnchorSock, reinterpret_cast<sockaddr *>(&any), sizeof any) != 0 ||
        listen(zafs.AnchorSock, std::max(zafs.maxClients, 1)) != 0 || zafSetNonBlock(zafs.AnchorSock) ||
        getsockname(zafs.AnchorSock, reinterpret_cast<sockaddr *>(&zafs.AnchorAddr), &len) != 0) {
        releaseSocketsAndDict();
        return ZafErr_System;
    }

    zafsFillServerInfo(zafGetPid(), [](char *buf, int size) { return gethostname(buf, size_t(size)); });

    // Uses AnchorHostname, which was filled in above. An unset variable admits only the local
    // host.
    zafsSetAllowedPeers(std::getenv("ZAFALLOW"));
    zafsBuildEmptyDictMsg();
    zafs.started = true;
    zafsSetPollThread(true);
    // Announced only now that the listening socket, its port and the first dictionary message
    // exist.
    zafsSendAnnounce();
    zafUpdateTime();
    return 0;
}

int ZafsInitWin(int maxClients, int maxBacklog, uint32_t admMask, double maxFreq)
{
    return ZafsInit(maxClients, maxBacklog, admMask, maxFreq);
}

void ZafsExit(void)
{
    zafsBrokerStartCheck();
    // A repeated exit denounces again, on a socket of its own since the broker socket is closed.
    if (zafs.BrokerSock >= 0) {
        zafSendBrokerDenounce(zafs.BrokerSock, &zafs.BrokerName, zafs.MsgBuf.data(), ntohs(zafs.AnchorAddr.sin_port));
    } else if (zafs.BrokerName.sin_family == AF_INET) {
        const int s = zafCreateUdpSocket(nullptr, nullptr, nullptr, 0);
        if (s >= 0) {
            zafSendBrokerDenounce(s, &zafs.BrokerName, zafs.MsgBuf.data(), ntohs(zafs.AnchorAddr.sin_port));
            close(s);
        }
    }
    // A repeated exit ends here, after its denounce.
    if (!zafs.started)
        return;
    // Runs before zafCommonCleanup, which silences the logger, so the dropped clients are still
    // logged.
    _ZafsDisconnectClient("Program exit", 0);
    zafCommonCleanup();
    zafs.BrokerDirs.clear();
    zafs.HaveBrokerDirs = false;
    zafs.BrokerPath.clear();
    zafs.HaveBrokerPath = false;
    releaseSocketsAndDict();
    zafFreeZStream();
    zafs.ParkedValues.clear();
    // Clearing alone keeps the vector's memory; this asks for it to be given back.
    zafs.ParkedValues.shrink_to_fit();
    zafs.started = false;
    zafsSetPollThread(false);
    zafsMtCleanupFunc();
}

void ZafsExitWin(void)
{
    ZafsExit();
}

int _ZafsPoll(double appTime)
{
    if (!zafs.started)
        return 0;
    zafUpdateTime();
    zafsNextSendRound();
    zafsBrokerStartCheck();
    // _ZafsWaitIO returns 1 at the same threshold, so a program that waits between polls still
    // gets here in time.
    if (zafTime - zafs.ServerInfoTime >= 40000)
        zafsSendAnnounce();
    zafsForgetLastAppMsg();

    // With several clients one readiness check replaces a read attempt on every connection.
    static struct pollfd ready[ZAF_MAX_CLIENTS];
    const int n = zafs.nClients();
    // Entry i of ready belongs to client i. The array is static and shared by all calls, so two
    // polls must not run at once.
    bool checked = n >= 2;
    for (int i = 0; checked && i < n; ++i)
        ready[i] = {zafs.Clients[size_t(i)]->cmdSock, POLLIN, 0};
    // After a failed check every connection gets a read attempt, as with a single client.
    if (checked && poll(ready, nfds_t(n), 0) < 0)
        checked = false;
    bool activity = false;
    // Runs from the end, because deleting client i shifts only clients already served and the
    // lower entries of ready still match.
    for (int i = n - 1; i >= 0; --i) {
        if (i >= zafs.nClients())
            continue;
        if (serveClient(zafs.Clients[size_t(i)].get(), !checked || ready[i].revents != 0))
            activity = true;
        // Slim polling stops after the first client that showed activity.
        if (zafs.ModeSlimPolling && activity)
            break;
    }

    if (!zafs.ModePollMsgsOnly) {
        for (int i = zafs.nClients() - 1; i >= 0; --i) {
            if (i >= zafs.nClients())
                continue;
            ZafClient *c = zafs.Clients[size_t(i)].get();
            const int before = zafs.nClients();
            if (zafCheckTimeout(&c->timeout))
                activity = true;
            // The timeout may have deleted this client. Only the count is compared, because c may
            // no longer be valid.
            if (zafs.nClients() != before)
                continue;
            // Data goes out here only for ready clients that follow the application time and
            // update automatically.
            if (c->state == ZafSt_Ready && c->useAppTime && !zafs.ModeExplicitData && c->autoUpdate &&
                zafsDataDue(c, appTime, 0)) {
                zafsSendData(c);
                activity = true;
            }
            if (zafs.ModeSlimPolling && activity)
                return 0;
        }
        // Comes last because accepting may delete a pending client and append a new one, which
        // would upset the loops above.
        checkAnchor(activity);
    }
    return 0;
}

// Returns 1 when a poll has something to do and 0 after an idle wait or an error. A negative ms
// waits without limit.
int _ZafsWaitIO(int ms)
{
    if (!zafs.started)
        return 0;
    zafUpdateTime();
    if (zafTime - zafs.ServerInfoTime >= 40000)
        return 1;
    // Two entries for each client and one for the broker socket.
    static struct pollfd fds[2 * ZAF_MAX_CLIENTS + 1];
    nfds_t n = 0;
    for (auto &c : zafs.Clients) {
        // A message already in memory makes no socket readable, so waiting could stall it.
        if (c->msgForPoll || c->appMsgWaiting)
            return 1;
        // POLLOUT is asked for only while output is waiting; a writable socket would otherwise end
        // each wait at once.
        fds[n++] = {c->cmdSock, short(POLLIN | POLLPRI | (c->wbuf.fill > 0 ? POLLOUT : 0)), 0};
        fds[n++] = {c->dataSock, POLLPRI, 0};
    }
    if (zafs.BrokerSock >= 0)
        fds[n++] = {zafs.BrokerSock, POLLIN | POLLPRI, 0};
    const int r = poll(fds, n, ms);
    if (r < 0) {
        // An interrupted wait is normal and stays unlogged.
        if (errno != EINTR)
            zafLogger("ZAF: ZafsWaitIO(): select(): %s", std::strerror(errno));
        return 0;
    }
    return r > 0 ? 1 : 0;
}

int _ZafsRestart(void)
{
    // The id is a single byte and wraps from 255 to 0.
    zafs.RestartId = uint8_t(zafs.RestartId + 1);
    uint8_t msg[ZAF_HDR_SIZE];
    zafSetHeader(msg, ZafMsg_Restart, ZAF_HDR_SIZE);
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        ZafClient *c = zafs.Clients[size_t(i)].get();
        // Only clients up to version 1.01 are sent the message. One whose write fails is dropped,
        // which the downward loop allows.
        if ((c->state & ZAF_STATE_UP) && c->version <= 101 && !zafsWriteMsg(c, msg))
            zafsDeleteClient(c, "write failed");
    }
    return 0;
}

// A null argument leaves its text unchanged; the others are cut to 63, 63 and 255 characters.
int zafSetServerInfo(const char *name, const char *description, const char *status)
{
    tZafServerInfo &info = zafs.ServerInfo;
    if (name)
        copyText(info.App, sizeof info.App, name, 63);
    if (description)
        copyText(info.Desc, sizeof info.Desc, description, 63);
    if (status)
        copyText(info.Status, sizeof info.Status, status, 255);
    return 0;
}

int _ZafsSetInfo(const char *name, const char *description, const char *status)
{
    zafSetServerInfo(name, description, status);
    // Texts set before ZafsInit are replaced by its defaults, so there is nothing to announce
    // until the server has started.
    if (zafs.started)
        zafsSendAnnounce();
    return 0;
}

// The id 0 disconnects every client. An id that is not in the table is no error and also returns
// 0.
int _ZafsDisconnectClient(const char *reason, int id)
{
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        if (i >= zafs.nClients())
            continue;
        ZafClient *c = zafs.Clients[size_t(i)].get();
        if (id == 0 || int(c->id) == id)
            zafsDisconnectAndDelete(c, reason);
    }
    return 0;
}

int ZafsDisconnect(const char *reason)
{
    return ZafsDisconnectClient(reason, 0);
}

// Returns a state that ZafStrStatus can name, or an error code for an unknown id.
int _ZafsClientStatus(int id)
{
    ZafClient *c = zafsClientById(id);
    return c ? c->state : ZafErr_IllClientIdx;
}

// handleConnect compares this count with maxClients, so clients still in the handshake do not use
// up places.
int _ZafsClientsUp(void)
{
    int n = 0;
    for (auto &c : zafs.Clients)
        n += (c->state & ZAF_STATE_UP) ? 1 : 0;
    return n;
}

// An unknown id counts as not up, unlike in _ZafsClientStatus, which reports it as an error.
int ZafsClientUp(int id)
{
    ZafClient *c = zafsClientById(id);
    return c && (c->state & ZAF_STATE_UP) ? 1 : 0;
}

int ZafsClientReady(int id)
{
    ZafClient *c = zafsClientById(id);
    return c && c->state == ZafSt_Ready ? 1 : 0;
}

} // extern "C"
