// ZafAppMsg.cpp — application messages on 32 channels in both directions, and big messages that a
// client may send up to the size the server granted it.
#include "ZafServer.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr int kAppHead = 22;
constexpr int kBigHead = 28;

void noteAppMsg(uint32_t category, uint32_t mask, const char *what, int who, int channel, const void *data, int len)
{
    if (!(ZafDebug & category) || channel < 0 || channel > 31 || !(mask & (1u << channel)))
        return;
    char dump[256];
    zafHexDump(dump, data, std::min(len, 16), 16);
    zafLogger("ZAF: %s client=%d channel=%d len=%d\n%s", what, who, channel, len, dump);
}

bool mayHandOut(const ZafClient *c, const uint8_t *msg)
{
    const unsigned channel = zafGet16(msg + 20);
    return (c->state & ZAF_STATE_UP) && channel < 32 && (zafs.ServerAdmMask & (1u << channel));
}

// A big-message head is complete: the message goes to the big buffer, or is skipped when its id
// is outdated. 0 to read on, negative to drop the client.
int bigHead(ZafClient *c, const char **reason)
{
    const uint8_t *head = c->cmdBuf.mem.get();
    const uint32_t len = zafMsgLen(head);
    if (zafGet16(head + 22) != c->bigId) {
        ZAF_DBG(ZafDbg_BigMsg, "ZAF: Drop outdated Big id=%hu msg", zafGet16(head + 22));
        zafSkipCmdMsg(&c->cmdBuf);
        return 0;
    }
    if (len > c->bigLimit + kBigHead || c->bigBuf.size < int(len)) {
        *reason = "big message exceeds the granted size";
        return -1;
    }
    if (zafGet16(head + 20) > 31) {
        *reason = "big message on an unknown channel";
        return -1;
    }
    zafSwitchCmdReadBuf(&c->bigBuf, &c->cmdBuf);
    c->cur = &c->bigBuf;
    return 0;
}

// Why a connection ended while reading: closed or failed, between messages or inside one.
std::string closeReason(const tZafCmdReadBuf *buf)
{
    std::string why = buf->lastErrno != 0 ? std::string("connection failed: ") + std::strerror(buf->lastErrno)
                                          : std::string("closed by the client");
    if (buf->state == ZafRd_Skipping) {
        why += " while its message was skipped";
    } else if (buf->fill > 0 && buf->fill < ZAF_HDR_SIZE) {
        why += " after " + std::to_string(buf->fill) + " of " + std::to_string(ZAF_HDR_SIZE) + " header bytes";
    } else if (buf->fill > 0) {
        why += " in the middle of a message (" + std::to_string(buf->fill) + " of " +
               std::to_string(zafMsgLen(buf->mem.get())) + " bytes)";
    }
    return why;
}

int sendApp(int channel, const void *data, int len, int id)
{
    if (channel < 0 || channel >= 32 || len < 0 || (len > 0 && !data))
        return 0;
    len = std::min(len, ZAF_APPMSG_MAXDATA);
    uint8_t *m = zafs.MsgBuf.data();
    zafSetHeader(m, ZafMsg_AppDef, uint32_t(kAppHead + len));
    zafPut16(m + 20, unsigned(channel));
    if (len > 0)
        std::memcpy(m + kAppHead, data, size_t(len));
    int sent = 0;
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        if (i >= zafs.nClients())
            continue;
        ZafClient *c = zafs.Clients[size_t(i)].get();
        if (id > 0 && int(c->id) != id)
            continue;
        if ((c->state & ZAF_STATE_UP) && (c->chanMask & (1u << channel))) {
            const int n = (c->version <= 105 && len > 768) ? 768 : len;
            zafPut32(m + 4, uint32_t(kAppHead + n));
            std::memset(m + 8, 0, 8);
            zafPut32(m + 16, ++c->appMsgCounter);
            if (!zafsWriteMsg(c, m))
                zafsDeleteClient(c, "write failed");
            else
                ++sent;
        }
        if (id > 0)
            break;
    }
    noteAppMsg(ZafDbg_AppMsg, ZafDebugAppMsgSendMask, sent ? "sent" : "not sent", id, channel, data, len);
    return 0;
}

int takeMessage(ZafClient *c, int *channel, void *data, int *len, int *id)
{
    tZafCmdReadBuf *buf = c->cur;
    const uint8_t *msg = buf->mem.get();
    const uint32_t number = zafGet32(msg + 16);
    *channel = zafGet16(msg + 20);
    if (zafMsgKind(msg) == ZafMsg_Big) {
        const int n = int(zafMsgLen(msg)) - kBigHead;
        zafs.LastAppMsgData = msg + kBigHead;
        zafs.LastAppMsgLen = n;
        zafs.LastBigMsgSender = int(c->id);
        const int head = std::min(n, 16);
        std::memcpy(data, msg + kBigHead, size_t(head));
        *len = head;
        c->cur = &c->cmdBuf;
        zafStartCmdMsg(&c->cmdBuf);
        noteAppMsg(ZafDbg_BigMsg, ZafDebugAppMsgRecvMask, "b", int(c->id), *channel, msg + kBigHead, n);
    } else {
        const int n = int(zafMsgLen(msg)) - kAppHead;
        std::memcpy(data, msg + kAppHead, size_t(n));
        zafs.LastAppMsgData = data;
        zafs.LastAppMsgLen = n;
        zafs.LastBigMsgSender = -1;
        *len = n;
        zafStartCmdMsg(buf);
        noteAppMsg(ZafDbg_AppMsg, ZafDebugAppMsgRecvMask, "r", int(c->id), *channel, data, n);
    }
    c->appMsgWaiting = 0;
    if (id)
        *id = int(c->id);
    return number != 0 ? int(number) : 1;
}
} // namespace

void zafsForgetLastAppMsg(void)
{
    zafs.LastAppMsgData = nullptr;
    zafs.LastAppMsgLen = 0;
    zafs.LastBigMsgSender = -1;
}

void zafsBackToCmdBuf(ZafClient *c)
{
    if (c->cur != &c->cmdBuf)
        zafStartCmdMsg(c->cur);
    c->cur = &c->cmdBuf;
    zafStartCmdMsg(&c->cmdBuf);
}

int zafsReadClientMsg(ZafClient *c)
{
    while (true) {
        const int r = zafReadCmdMsg(c->cmdSock, c->cur);
        if (r == ZafRd_BadLength) {
            zafsDisconnectAndDelete(c, "Bad message length");
            return -1;
        }
        if (r < 0) {
            zafsDeleteClient(c, closeReason(c->cur).c_str());
            return -1;
        }
        if (r != 1)
            return r;
        const char *reason = nullptr;
        if (bigHead(c, &reason) < 0) {
            zafsDisconnectAndDelete(c, reason ? reason : "Bad big message");
            return -1;
        }
    }
}

const char *zafsAppMsgFault(const uint8_t *msg)
{
    const uint32_t len = zafMsgLen(msg);
    if (len < uint32_t(kAppHead))
        return "malformed application message";
    if (len - kAppHead > ZAF_APPMSG_MAXDATA)
        return "application message too long";
    if (zafGet16(msg + 20) > 31)
        return "application message on an unknown channel";
    return nullptr;
}

extern "C" {

int _ZafsSendAppMsg(int channel, const void *data, int len)
{
    return sendApp(channel, data, len, 0);
}
int _ZafsSendAppMsgTo(int channel, const void *data, int len, int id)
{
    return sendApp(channel, data, len, id);
}

// After deleting the client at idx, the next search step visits the client moved into idx.
static void searchStepBack(int idx)
{
    zafs.LastAdmClient = idx > 0 ? idx - 1 : std::max(zafs.nClients() - 1, 0);
}

int _ZafsGetAppMsgFrom(int *channel, void *data, int *len, int *id)
{
    int tries = zafs.nClients();
    while (tries-- > 0 && zafs.nClients() > 0) {
        const int idx = (zafs.LastAdmClient + 1) % zafs.nClients();
        zafs.LastAdmClient = idx;
        ZafClient *c = zafs.Clients[size_t(idx)].get();
        if (c->msgForPoll)
            continue;
        if (c->appMsgWaiting)
            return takeMessage(c, channel, data, len, id);
        while (true) {
            const int r = zafsReadClientMsg(c);
            if (r < 0) {
                searchStepBack(idx);
                break;
            }
            if (r == 0)
                break;
            const uint8_t *msg = c->cur->mem.get();
            const unsigned kind = zafMsgKind(msg);
            if (kind == ZafMsg_Skipped) {
                zafsBackToCmdBuf(c);
                continue;
            }
            if (kind == ZafMsg_AppDef || kind == ZafMsg_Big) {
                const char *fault = kind == ZafMsg_AppDef ? zafsAppMsgFault(msg) : nullptr;
                if (fault) {
                    zafsDisconnectAndDelete(c, fault);
                    searchStepBack(idx);
                    break;
                }
                // Only a client past its handshake may talk to the application.
                if (!mayHandOut(c, msg)) {
                    ZAF_DBG(ZafDbg_AppMsg, "ZAF: Client %u: application message dropped", c->id);
                    zafsBackToCmdBuf(c);
                    continue;
                }
                return takeMessage(c, channel, data, len, id);
            }
            c->msgForPoll = 1;
            break;
        }
    }
    zafsForgetLastAppMsg();
    return 0;
}

int _ZafsGetAppMsg(int *channel, void *data, int *len)
{
    return _ZafsGetAppMsgFrom(channel, data, len, nullptr);
}

const void *_ZafsGetLastAppMsgBuf(int *len)
{
    if (len)
        *len = zafs.LastAppMsgLen;
    return zafs.LastAppMsgData;
}

int _ZafsSetBigAppMsgSize(int id, int size)
{
    ZafClient *c = zafsClientById(id);
    if (!c)
        return ZafErr_IllClientIdx;
    if (size < 0 || size > ZAF_BIGMSG_MAXSIZE)
        return ZafErr_InvalidParam;
    if (c->version < 126)
        return ZafErr_ClientTooOld;
    if (!(c->state & ZAF_STATE_UP))
        return ZafErr_ServerDown;
    int rc = 0;
    if (zafs.LastBigMsgSender == int(c->id))
        zafsForgetLastAppMsg();
    // A big message in the old buffer is given up: a waiting one is dropped, one still arriving
    // is read on and discarded through the command buffer.
    if (c->cur == &c->bigBuf) {
        if (c->bigBuf.state == ZafRd_Complete) {
            c->appMsgWaiting = 0;
            zafsBackToCmdBuf(c);
        } else {
            std::memcpy(c->cmdBuf.mem.get(), c->bigBuf.mem.get(), kBigHead);
            c->cmdBuf.fill = c->bigBuf.fill;
            c->cmdBuf.expected = int(zafMsgLen(c->bigBuf.mem.get()));
            c->cmdBuf.state = ZafRd_Skipping;
            c->cur = &c->cmdBuf;
        }
    }
    if (zafResizeCmdReadBuf(&c->bigBuf, size + kBigHead)) {
        zafLogger("ZAF: ZafsSetBigAppMsgSize(%d, %d): Failed to allocate buffer", id, size);
        zafResizeCmdReadBuf(&c->bigBuf, kBigHead);
        size = 0;
        rc = ZafErr_NoMem;
    }
    c->bigLimit = uint32_t(size);
    c->bigId = uint16_t(c->bigId + 1);
    zafSetIntSockOpt(c->cmdSock, SO_RCVBUF, std::max(ZAF_MSGBUF_SIZE, size));
    uint8_t msg[24];
    zafSetHeader(msg, ZafMsg_BigConfig, sizeof msg);
    zafPut16(msg + 16, c->bigId);
    zafPut16(msg + 18, 0);
    zafPut32(msg + 20, c->bigLimit);
    if (!zafsWriteMsg(c, msg)) {
        zafsDeleteClient(c, "write failed");
        return 1;
    }
    return rc;
}

int _ZafsGetBigAppMsgSize(int id)
{
    ZafClient *c = zafsClientById(id);
    return c ? int(c->bigLimit) : ZafErr_IllClientIdx;
}

} // extern "C"
