// ZafServerQuants.cpp — the server's dictionary of published quantities as the host sees it: the
// definition family, lookups, purge and parked values, and the commit that publishes changes to
// connected clients as full and delta messages.
#include "ZafServer.h"

namespace {
// Definitions take the API lock: a host may declare quantities on one thread while another polls.
int define(const char *name, const char *unit, unsigned userType, unsigned transport, unsigned floatFlag, int states,
           unsigned attr, void *var)
{
    ZafsLocked lock;
    if (!zafs.DataDict)
        return ZafErr_DataDef;
    tZafEntryDef def;
    def.name = name;
    def.unit = unit ? unit : "";
    def.userType = userType;
    def.transportType = transport;
    def.floatTransport = floatFlag;
    // One int carries two 16-bit numbers: the count of states in the low half, the signed first
    // state in the high half. For example 0xFFFF0003 gives nStates 3 and firstState -1; the
    // int16_t cast is what brings the sign back.
    def.nStates = unsigned(states) & 0xFFFFu;
    def.firstState = int16_t(uint32_t(states) >> 16);
    def.attr = attr;
    def.var = var;
    return zafDefineDictEntry(zafs.DataDict, &def, zafRelaxedRedefs) < 0 ? ZafErr_DataDef : 0;
}

// Sets UseZlib, which nothing in these functions clears again, so from then on both message
// builders go straight to their compressed branch. On failure the flag stays as it was.
bool switchToZlib()
{
    if (zafZStreamActive()) {
        zafs.UseZlib = 1;
        return true;
    }
    ZAF_DBG(ZafDbg_Dict, "ZAF: dict: switch to zlib compression");
    if (zafInitZStream(zafs.ZWindowBits, zafs.ZMemLevel) < 0)
        return false;
    zafs.UseZlib = 1;
    return true;
}

bool cannotFollow(const ZafClient *c)
{
    // A client needs version 120 or later for compressed dictionaries and 121 or later once the
    // dictionary has 64-bit entries.
    return (zafs.UseZlib && c->version <= 119) || (zafs.DataDict->has64 && c->version <= 120);
}

// Builds the full dictionary message; 0 or a negative code (the message is then unusable).
int buildFullMessage()
{
    tZafDict *d = zafs.DataDict;
    uint8_t *m = zafs.DataDictMsg.data();
    // The plain encoding is tried first. A negative end from either step means it did not work
    // out, and control falls through to the compressed form, which overwrites whatever was already
    // put into the buffer.
    if (!zafs.UseZlib) {
        int end = zafDict2MsgZ(d, m);
        if (end >= 0)
            end = zafFirstStates2Msg(d, m, end, 0);
        if (end >= 0) {
            zafSetHeader(m, ZafMsg_Accept, uint32_t(end));
            zafPut32(m + 16, zafs.ServerAdmMask);
            zafPut16(m + 22, ZAF_PROTOCOL_VERSION);
            zafs.DataDictMsgSize = end;
            ZAF_DBG(ZafDbg_Dict, "ZAF: dict: %s msgsize=%d, space left %d bytes", "pre-zlib", end,
                    ZAF_MSGBUF_SIZE - end);
            return 0;
        }
        if (!switchToZlib()) {
            // Size 0 marks the message as unusable, so a half-written buffer is not taken for a
            // dictionary.
            zafs.DataDictMsgSize = 0;
            return ZafErr_Zlib;
        }
    }
    int count = 0;
    // The compressed data start at offset 36, behind the fields written below, so 1000 compressed
    // bytes make a message of 1036. The last argument is 0 for the full dictionary; buildDelta
    // passes 1 for the changes.
    const int size = zafDict2MsgZlib(&count, d, m + 36, ZAF_MSGBUF_SIZE - 36, 0);
    if (size < 0) {
        zafs.DataDictMsgSize = 0;
        return size;
    }
    zafSetHeader(m, ZafMsg_Accept2, uint32_t(36 + size));
    zafPut32(m + 16, zafs.ServerAdmMask);
    m[20] = uint8_t(zafs.IAmLittleEndian);
    m[21] = 0;
    zafPut16(m + 22, ZAF_PROTOCOL_VERSION);
    zafPut32(m + 24, uint32_t(count));
    zafPut32(m + 28, uint32_t(size));
    zafPut32(m + 32, 0);
    zafs.DataDictMsgSize = 36 + size;
    ZAF_DBG(ZafDbg_Dict, "ZAF: dict: %s msgsize=%d, space left %d bytes", "zlib", 36 + size,
            ZAF_MSGBUF_SIZE - 36 - size);
    return 0;
}

// Encodes the pending changes into MsgBuf; its length, 0 for none, or a negative code.
int buildDelta()
{
    tZafDict *d = zafs.DataDict;
    uint8_t *m = zafs.MsgBuf.data();
    if (!zafs.UseZlib) {
        const int end = zafDictDelta2Msg(d, m);
        // Closing ends the pending state that the compressed delta is built from, so the room for
        // the first states is checked beforehand: three bytes for each entry counted by total()
        // plus two. If they do not fit, the dictionary is still open and the zlib branch can
        // encode the same changes.
        if (end >= 0 && end + 3 * d->total() + 2 <= ZAF_MSGBUF_SIZE - 1) {
            zafCloseDict(d);
            const int full = zafFirstStates2Msg(d, m, end, 1);
            if (full >= 0) {
                zafSetHeader(m, ZafMsg_DictDelta, uint32_t(full));
                return full;
            }
        }
        if (d->state == ZafDict_Closed)
            return ZafErr_DictOverflow; // cannot happen: the room was checked before closing
        if (!switchToZlib())
            return ZafErr_Zlib;
    }
    int count = 0;
    const int size = zafDict2MsgZlib(&count, d, m + 28, ZAF_MSGBUF_SIZE - 28, 1);
    if (size < 0)
        return size;
    // The delta has no mask, byte order or version fields, so its compressed data begin at 28
    // instead of 36.
    zafSetHeader(m, ZafMsg_DictDelta2, uint32_t(28 + size));
    zafPut32(m + 16, uint32_t(count));
    zafPut32(m + 20, uint32_t(size));
    zafPut32(m + 24, 0);
    return 28 + size;
}
} // namespace

int zafsBuildEmptyDictMsg(void)
{
    // The builder uses zafs.DataDict without a test, so the dictionary must have been created
    // before this call.
    return buildFullMessage();
}

extern "C" {

int ZafsDefDouble(const char *n, const char *u, unsigned a, double *v)
{
    return define(n, u, 0, 0, 0, 0, a, v);
}
int ZafsDefDouble4(const char *n, const char *u, unsigned a, double *v)
{
    // The variable is a double but travels as a 4-byte float: user type 0 with transport 1 makes
    // zafData2Msg narrow it for each message.
    return define(n, u, 0, 1, 1, 0, a, v);
}
int ZafsDefFloat(const char *n, const char *u, unsigned a, float *v)
{
    return define(n, u, 1, 1, 0, 0, a, v);
}
int ZafsDefLLong(const char *n, const char *u, int s, unsigned a, long long *v)
{
    return define(n, u, 8, 8, 0, s, a, v);
}
int ZafsDefULLong(const char *n, const char *u, int s, unsigned a, unsigned long long *v)
{
    return define(n, u, 9, 9, 0, s, a, v);
}
int ZafsDefLong(const char *n, const char *u, int s, unsigned a, long *v)
{
    // Shares the codes of long long, so it counts on a long of eight bytes, as on 64-bit Linux.
    return define(n, u, 8, 8, 0, s, a, v);
}
int ZafsDefULong(const char *n, const char *u, int s, unsigned a, unsigned long *v)
{
    return define(n, u, 9, 9, 0, s, a, v);
}
int ZafsDefInt(const char *n, const char *u, int s, unsigned a, int *v)
{
    return define(n, u, 2, 2, 0, s, a, v);
}
int ZafsDefUInt(const char *n, const char *u, int s, unsigned a, unsigned *v)
{
    return define(n, u, 3, 3, 0, s, a, v);
}
int ZafsDefShort(const char *n, const char *u, int s, unsigned a, short *v)
{
    return define(n, u, 4, 4, 0, s, a, v);
}
int ZafsDefUShort(const char *n, const char *u, int s, unsigned a, unsigned short *v)
{
    return define(n, u, 5, 5, 0, s, a, v);
}
int ZafsDefChar(const char *n, const char *u, int s, unsigned a, signed char *v)
{
    return define(n, u, 6, 6, 0, s, a, v);
}
int ZafsDefUChar(const char *n, const char *u, int s, unsigned a, unsigned char *v)
{
    return define(n, u, 7, 7, 0, s, a, v);
}

int ZafsUndef(const char *name)
{
    ZafsLocked lock;
    return zafs.DataDict ? (zafUndefDictEntry(zafs.DataDict, name) < 0 ? ZafErr_DataDef : 0) : ZafErr_DataDef;
}

const tZafDictEntry *ZafsQuantLookup(const char *name)
{
    // Takes no lock, unlike the definitions. A missing dictionary, a null name and an unknown name
    // all give null.
    return zafs.DataDict && name ? zafFindDictEntry(zafs.DataDict, name) : nullptr;
}

void *ZafsGetVar(const char *name, unsigned *apiType, tZafGetFunc *reader, tZafSetFunc *writer)
{
    const tZafDictEntry *e = ZafsQuantLookup(name);
    // When the name is unknown, apiType, reader and writer are left unwritten, so the result must
    // be checked before they are used.
    return e ? zafDictGetVar(e, apiType, reader, writer) : nullptr;
}

int ZafsGetQuantCount(void)
{
    return zafs.DataDict ? zafs.DataDict->count : 0;
}

const tZafDictEntry *ZafsGetQuantInfo(int i)
{
    // Valid indices run from 0 to count - 1, the same numbering by which subscribe messages name
    // their entries.
    return zafs.DataDict && i >= 0 && i < zafs.DataDict->count ? zafs.DataDict->at(i) : nullptr;
}

int ZafsGetDictId(void)
{
    return zafs.DataDict ? zafs.DataDict->id : 0;
}

void ZafsPurge(void)
{
    ZafsLocked lock;
    if (zafs.DataDict)
        zafPurgeDict(zafs.DataDict);
}

int _ZafsDictParkValues(void)
{
    return zafs.DataDict ? zafDictParkValues(zafs.DataDict, &zafs.ParkedValues) : 0;
}

int _ZafsDict2File(FILE *file)
{
    return zafs.DataDict ? zafDict2File(zafs.DataDict, file) : -1;
}

int _ZafsReady(void)
{
    tZafDict *d = zafs.DataDict;
    if (!d)
        return ZafErr_ServerDown;
    ZAF_DBG(ZafDbg_Dict, "ZAF: dict: commit");
    zafDictCheckReport(d);
    const int c = ++d->commitCount;
    // The first two commits go through even with nothing pending. From the third on, an unchanged
    // dictionary keeps its id and its messages, and no client hears of the commit.
    if (c > 2 && d->pending == 0) {
        d->state = ZafDict_Closed;
        return 0;
    }
    d->id += 1;

    bool anyUp = false;
    for (auto &cl : zafs.Clients)
        anyUp = anyUp || (cl->state & ZAF_STATE_UP);
    // Clients that connected before the first commit hold the empty dictionary; a delta from it
    // lists every entry as new, so they follow like everybody else.
    int deltaLen = 0;
    int rc = 0;
    // deltaLen steers the client loops below: 0 means nobody is told anything, a positive value is
    // the length of the delta waiting in MsgBuf, and a negative one means no client that is up can
    // be kept.
    if (anyUp && d->state == ZafDict_Changed && c >= 2) {
        deltaLen = buildDelta();
        if (deltaLen < 0) {
            rc = deltaLen;
            zafErr(rc, "ZafsReady(): dictionary changes cannot be encoded: %s", ZafStrError(rc));
        }
    }
    // Must come after buildDelta, which needs the changes still pending. The plain delta has
    // closed the dictionary already, the other paths have not.
    zafCloseDict(d);
    zafStabilizeDictEntries(d);
    // Built even when no client is up, because later clients start from this message. It may also
    // switch to zlib, which cannotFollow then takes into account below.
    const int full = buildFullMessage();
    if (full < 0) {
        rc = full;
        zafErr(rc, "ZafsReady(): dictionary cannot be encoded: %s; new clients are turned away", ZafStrError(rc));
    }

    // Runs from the end because a failed write removes the client from the table.
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        ZafClient *cl = zafs.Clients[size_t(i)].get();
        cl->incompatible = 0;
        if (!(cl->state & ZAF_STATE_UP) || deltaLen == 0)
            continue;
        // Such clients are only marked here; the second loop drops them after the others have been
        // sent the delta.
        if (deltaLen < 0 || cannotFollow(cl)) {
            cl->incompatible = 1;
            continue;
        }
        // The old subscription points at entries of the dictionary before the change. Clearing it
        // also stops the send timer, so no data leave until the client has accepted the delta and
        // subscribed anew.
        zafsResetSubscription(cl);
        cl->state = ZafSt_DictChange;
        if (!zafsWriteMsg(cl, zafs.MsgBuf.data()))
            zafsDeleteClient(cl, "write failed");
    }
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        // Dropping one client may shrink the table by more than one, so the index is checked
        // against the current size.
        if (i >= zafs.nClients())
            continue;
        ZafClient *cl = zafs.Clients[size_t(i)].get();
        if (cl->incompatible)
            zafsDisconnectAndDelete(cl, deltaLen < 0 ? "Data dictionary too large"
                                                     : "Incompatible ZAF version (can't handle newer dict format)");
    }
    return rc;
}

} // extern "C"
