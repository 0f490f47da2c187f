// ZafSubs.cpp — subscriptions and data messages: the subscribe/confirm/ready/repeat/dict-accept
// handshake, packing values into UDP data messages, send timing, the queue of sent messages kept
// for repeats, and the client-side helpers that build subscriptions and unpack data.
#include "ZafServer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {
constexpr int kMaxUdpMsg = 65507; // largest IPv4 UDP payload

void sendTimerFired(void *data)
{
    // The result is ignored on purpose: on -1 the client has been deleted, and data must not be
    // touched again.
    zafsSendData(static_cast<ZafClient *>(data));
}

bool sameLayout(const ZafClient &a, const ZafClient &b)
{
    // Differing sizes settle most cases without a walk. The transport is compared besides the
    // entry because clients up to version 102 get a double entry as a 4-byte float. Offsets need
    // no test, as they follow from order and transport.
    if (a.dataMsgSize != b.dataMsgSize || a.subs.size() != b.subs.size())
        return false;
    for (size_t i = 0; i < a.subs.size(); ++i)
        if (a.subs[i].entry != b.subs[i].entry || a.subs[i].transport != b.subs[i].transport)
            return false;
    return true;
}

// Joins the pack of another client with the same layout, or starts one of its own.
void joinPack(ZafClient *c)
{
    // The subscription and dataMsgSize of c must be set before this, since they are what is
    // compared. Clients without a subscription have no pack and are passed over.
    for (auto &other : zafs.Clients) {
        if (other.get() != c && other->pack && sameLayout(*other, *c)) {
            c->pack = other->pack;
            return;
        }
    }
    c->pack = std::make_shared<ZafSharedPack>();
}

// A send timer is not given the data of a stall longer than this, one message per poll: its
// deadlines start anew from the clock (the main loop, too, catches up at most 50 ms of lag).
constexpr double kCatchUp_ms = 50;

void armSendTimer(ZafClient *c, double deadline)
{
    c->sendDeadline = deadline;
    zafSetupTimeoutAbs(&c->timeout, sendTimerFired, c, deadline);
}

// The first deadline of the send timer: one period from now.
void startSendTimer(ZafClient *c)
{
    zafUpdateTime();
    // zafTime counts milliseconds while period is in seconds, hence the factor.
    armSendTimer(c, zafTime + c->period * 1000);
}

// The next deadline after a send: one period after the last deadline, not after the send, so the
// period holds however late the poll found the deadline; from the clock when far behind.
void nextSendTimer(ZafClient *c)
{
    zafUpdateTime();
    // With a period of 0.01 s and a last deadline of 1000, a send at 1004 gives 1010. At 1100 that
    // 1010 is more than 50 ms behind, so the next deadline becomes 1110 and the missed ones are
    // dropped.
    double next = c->sendDeadline >= 0 ? c->sendDeadline + c->period * 1000 : zafTime + c->period * 1000;
    if (next < zafTime - kCatchUp_ms)
        next = zafTime + c->period * 1000;
    armSendTimer(c, next);
}

// Grouping of a subscription so that every value lies on a multiple of its size.
int groupRank(const tZafDictEntry *e, int transport)
{
    // The ranks go through sizes of 8, 4, 2 and 1 bytes in falling order. As values begin at
    // offset 24, a multiple of 8, each one ends up aligned without padding.
    switch (transport) {
    case 0:
    case 8:
    case 9: return 0;
    // Doubles sent as floats come ahead of true floats, which share their rank with the 4-byte
    // integers.
    case 1: return (e->FloatTransport || e->UserType == 0) ? 1 : 2;
    case 2:
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    default: return 6;
    }
}

void unlink(tZafQueue *q, tZafQueueNode *n)
{
    // In this list next leads to older messages and prev to newer ones. A node that is in no list
    // has null links and is neither end, so unlinking it changes nothing.
    if (n->prev)
        n->prev->next = n->next;
    else if (q->newest == n)
        q->newest = n->next;
    if (n->next)
        n->next->prev = n->prev;
    else if (q->oldest == n)
        q->oldest = n->prev;
    n->next = n->prev = nullptr;
}

template <bool Swap> void unpack(const uint8_t *msg, int n, const tZafSubsEntry *entries)
{
    // No lengths are checked here: the message must reach as far as the last offset plus its size.
    // A slot needs 8 bytes for codes 0, 8 and 9 and 4 bytes for all others, as small integers are
    // widened to int.
    for (int i = 0; i < n; ++i) {
        const tZafSubsEntry &s = entries[i];
        if (!s.slot)
            continue;
        const uint8_t *p = msg + s.offset;
        int32_t v = 0;
        switch (s.transport) {
        case 0:
        case 8:
        case 9:
            if (Swap)
                zaf_swap8(s.slot, p);
            else
                std::memcpy(s.slot, p, 8);
            // Skips the copy of v at the end of the loop, which serves only the widened small
            // integers.
            continue;
        case 1:
        case 2:
        case 3:
            if (Swap)
                zaf_swap4(s.slot, p);
            else
                std::memcpy(s.slot, p, 4);
            continue;
        case 4: {
            int16_t x;
            if (Swap)
                zaf_swap2(&x, p);
            else
                std::memcpy(&x, p, 2);
            // Sign follows the type: the bytes of 0xFFFE become -2 here but 65534 under code 5.
            v = x;
            break;
        }
        case 5: {
            uint16_t x;
            if (Swap)
                zaf_swap2(&x, p);
            else
                std::memcpy(&x, p, 2);
            v = x;
            break;
        }
        case 6: v = int8_t(*p); break;
        default: v = *p; break;
        }
        std::memcpy(s.slot, &v, 4);
    }
}
} // namespace

// ---- Queue of sent data messages ----------------------------------------------------------------------

extern "C" {

void zafQueueInit(tZafQueue *q, int nodes, int msgSize)
{
    // Releasing first allows a second set-up of the same queue. With no nodes it stays empty, and
    // zafsSendData then sends nothing.
    zafQueueExit(q);
    if (nodes <= 0)
        return;
    // Both vectors get their final size before any pointer into them is taken; growing them later
    // would leave the lists and msg pointers dangling.
    q->nodes.resize(size_t(nodes));
    q->mem.assign(size_t(nodes) * size_t(std::max(msgSize, 0)), 0);
    q->msgSize = msgSize;
    for (int i = 0; i < nodes; ++i) {
        tZafQueueNode &n = q->nodes[size_t(i)];
        n.msg = q->mem.data() + size_t(i) * size_t(std::max(msgSize, 0));
        n.next = q->freeList;
        q->freeList = &n;
    }
    ZAF_DBG(ZafDbg_Data, "ZAF: queue set up: %d nodes of %d bytes", nodes, msgSize);
}

void zafQueueExit(tZafQueue *q)
{
    if (!q->nodes.empty())
        ZAF_DBG(ZafDbg_Data, "ZAF: queue released: %d nodes", int(q->nodes.size()));
    q->nodes.clear();
    q->nodes.shrink_to_fit();
    q->mem.clear();
    q->mem.shrink_to_fit();
    // These pointed into the vectors just emptied, so they must go with them.
    q->newest = q->oldest = q->freeList = nullptr;
    q->msgSize = 0;
}

tZafQueueNode *zafQueueAlloc(tZafQueue *q)
{
    // A free node is preferred; otherwise the oldest message is given up, so the queue keeps just
    // the latest ones for repeats. The node returned is in no list and the caller must link it.
    // Null means there was neither.
    tZafQueueNode *n = q->freeList;
    if (n) {
        q->freeList = n->next;
        n->next = n->prev = nullptr;
    } else if ((n = q->oldest) != nullptr) {
        unlink(q, n);
    }
    if (n)
        n->seq = 0;
    return n;
}

void zafQueueFree(tZafQueue *q, tZafQueueNode *n)
{
    // Accepts a node from the message list or one fresh from zafQueueAlloc, but not one that is
    // already free, whose next link belongs to the free list.
    unlink(q, n);
    n->seq = 0;
    n->next = q->freeList;
    q->freeList = n;
}

void zafQueuePrepend(tZafQueue *q, tZafQueueNode *n)
{
    // Prepending each new message keeps sequence numbers rising from oldest to newest, the order
    // zafsHandleRepeat walks in.
    n->prev = nullptr;
    n->next = q->newest;
    if (q->newest)
        q->newest->prev = n;
    q->newest = n;
    if (!q->oldest)
        q->oldest = n;
}

void zafQueueInsertBehind(tZafQueue *q, tZafQueueNode *n, tZafQueueNode *newNode)
{
    // Behind means on the older side of n. The new node must not be in any list yet.
    newNode->prev = n;
    newNode->next = n->next;
    if (n->next)
        n->next->prev = newNode;
    else
        q->oldest = newNode;
    n->next = newNode;
}

// ---- Layout and packing ----------------------------------------------------------------------------------

int zafCalcOffsets(tZafDict *, int n, tZafSubsEntry *entries)
{
    // An empty subscription has size 0 rather than a bare header, which zafsSendData takes as
    // nothing to send.
    if (n <= 0)
        return 0;
    // Values follow one another without padding, so alignment depends on the order of the entries.
    // A double, a float and a short lie at 24, 32 and 36, and the result is 38.
    int offset = 24;
    for (int i = 0; i < n; ++i) {
        entries[i].offset = offset;
        offset += zafTransportSize(entries[i].transport);
    }
    return offset;
}

void zafData2Msg(uint8_t *msg, int n, const tZafSubsEntry *entries)
{
    for (int i = 0; i < n; ++i) {
        const tZafSubsEntry &s = entries[i];
        const tZafDictEntry *e = s.entry;
        uint8_t *p = msg + s.offset;
        const int size = s.transport == 0 || s.transport >= 8 ? 8 : (s.transport <= 3 ? 4 : (s.transport <= 5 ? 2 : 1));
        // An entry without a variable still fills its place with zeros, so the values behind it
        // keep their offsets.
        if (!e->Var) {
            std::memset(p, 0, size_t(size));
        } else if (s.transport == 1 && e->UserType == 0) {
            // Reached for quantities defined as 4-byte doubles and for plain doubles sent to
            // clients up to version 102.
            double d;
            std::memcpy(&d, e->Var, 8);
            const float f = float(d);
            std::memcpy(p, &f, 4);
        } else {
            // Bytes go out in the server's own order; a receiver of the other order uses
            // zafMsg2Data_swap.
            std::memcpy(p, e->Var, size_t(size));
        }
    }
}

void zafMsg2Data_noswap(const uint8_t *msg, int n, const tZafSubsEntry *entries)
{
    unpack<false>(msg, n, entries);
}
void zafMsg2Data_swap(const uint8_t *msg, int n, const tZafSubsEntry *entries)
{
    unpack<true>(msg, n, entries);
}

void zafPrintSubs(int n, const tZafSubsEntry *entries)
{
    std::printf("Current subscription contains %d entries:\n", n);
    for (int i = 0; i < n; ++i) {
        const tZafSubsEntry &s = entries[i];
        std::printf("\t#%d transport=%u user=%u d4=%d offset=%3d %p %s\n", i, unsigned(s.transport), s.entry->UserType,
                    int(s.entry->FloatTransport), s.offset, s.slot, s.entry->Name);
    }
}

} // extern "C"

int zafTransportSize(int transport)
{
    // Codes outside the table give 0 instead of reading past it.
    return transport >= 0 && transport <= 9 ? int(ZafTypeTable[transport].Size) : 0;
}

int zafMsg2Subs(std::vector<tZafSubsEntry> *entries, const uint8_t *msg, tZafDict *d, int clientVersion)
{
    const uint32_t len = zafMsgLen(msg);
    entries->clear();
    if (len < 22)
        return -1;
    const uint32_t n = zafGet16(msg + 20);
    // From version 120 on, indices are 32 bits wide and start at 24; before that they are 16 bits
    // wide and start at 22. Three entries thus need 36 or 28 bytes.
    const bool wide = clientVersion >= 120;
    const uint32_t first = wide ? 24 : 22;
    if (first + n * (wide ? 4 : 2) > len)
        return -1;
    entries->reserve(n);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t idx = wide ? zafGet32(msg + first + 4 * k) : zafGet16(msg + first + 2 * k);
        // On this failure the list already holds the entries read so far, so the caller has to
        // clear it.
        if (idx >= uint32_t(d->count))
            return -1;
        tZafSubsEntry s;
        s.entry = d->at(int(idx));
        s.transport = int(s.entry->TransportType);
        // These clients receive doubles as 4-byte floats, so the layout must count 4 bytes and
        // zafData2Msg must narrow the value.
        if (clientVersion <= 102 && s.transport == 0)
            s.transport = 1;
        entries->push_back(s);
    }
    return int(n);
}

int zafMakeSubs(std::vector<tZafSubsEntry> *entries, tZafDict *d, std::vector<tZafSubsRequest> *requests, int oldOrder)
{
    entries->clear();
    int size = 24;
    for (size_t r = 0; r < requests->size(); ++r) {
        tZafSubsRequest &req = (*requests)[r];
        // An empty found and type 0xFFFF remain as the sign that no alternative name exists in the
        // dictionary.
        req.found.clear();
        req.type = 0xFFFF;
        const tZafDictEntry *e = nullptr;
        size_t start = 0;
        // Tries the names between bars from left to right until one is found. For "ab|c" start
        // goes from 0 to 3 and then to 5, one past the length, which ends the loop.
        while (!e && start <= req.names.size()) {
            size_t bar = req.names.find('|', start);
            const std::string name =
                req.names.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            start = bar == std::string::npos ? req.names.size() + 1 : bar + 1;
            e = zafFindDictEntry(d, name.c_str());
        }
        if (!e)
            continue;
        const int vsize = zafTransportSize(int(e->TransportType));
        // Reaching either limit ends the whole scan, so this request and those behind it get no
        // entry.
        if (size + vsize > 129999 || entries->size() >= 32429)
            break;
        size += vsize;
        req.found = e->Name;
        req.type = e->ApiType;
        tZafSubsEntry s;
        s.entry = e;
        s.transport = int(e->TransportType);
        // Sorting moves the entries, so each one remembers which request it came from.
        s.reqPos = int(r);
        s.slot = req.slot;
        entries->push_back(s);
    }
    std::stable_sort(entries->begin(), entries->end(), [oldOrder](const tZafSubsEntry &a, const tZafSubsEntry &b) {
        // The old order goes by size alone, largest first; the other one by groupRank. Names
        // decide among equals in both, and the stable sort keeps duplicates in request order.
        if (oldOrder) {
            const int sa = zafTransportSize(a.transport), sb = zafTransportSize(b.transport);
            if (sa != sb)
                return sa > sb;
        } else {
            const int ra = groupRank(a.entry, a.transport), rb = groupRank(b.entry, b.transport);
            if (ra != rb)
                return ra < rb;
        }
        return std::strcmp(a.entry->Name, b.entry->Name) < 0;
    });
    // Offsets depend on the final order, so they come after the sort. The server runs the same
    // function over the indices in the order sent, so both sides reach the same layout.
    zafCalcOffsets(d, int(entries->size()), entries->data());
    return int(entries->size());
}

int zafSubs2Msg(uint8_t *msg, int n, const tZafSubsEntry *entries, int serverVersion)
{
    // Only the count and the indices are written; the header and the fields at 16 and 18 are left
    // to the caller. The result is the offset just behind the indices, where zafsHandleSubscribe
    // looks for tags.
    zafPut16(msg + 20, unsigned(n));
    if (serverVersion <= 119) {
        for (int i = 0; i < n; ++i)
            zafPut16(msg + 22 + 2 * i, unsigned(entries[i].entry->Index));
        return 22 + 2 * n;
    }
    zafPut16(msg + 22, 0);
    for (int i = 0; i < n; ++i)
        zafPut32(msg + 24 + 4 * i, uint32_t(entries[i].entry->Index));
    return 24 + 4 * n;
}

// ---- Server-side handlers --------------------------------------------------------------------------------

void zafsResetSubscription(ZafClient *c)
{
    // Leaves state, period, backlog and subsNo alone, so handlers may set those before or after.
    // With the queue gone, messages of the old subscription can no longer be repeated.
    zafClearTimeout(&c->timeout);
    c->subs.clear();
    c->dataMsgSize = 0;
    c->pack.reset();
    zafQueueExit(&c->queue);
}

void zafsNextSendRound(void)
{
    // On wrap-around 0 is skipped, because a pack with round 0 counts as never packed.
    if (++zafs.SendRound == 0)
        zafs.SendRound = 1;
}

int zafsHandleSubscribe(ZafClient *c, const uint8_t *msg, const char **reason)
{
    const uint32_t len = zafMsgLen(msg);
    const bool wide = c->version >= 120;
    if (len < (wide ? 24u : 22u)) {
        *reason = "malformed subscribe message";
        return -1;
    }
    zafClearTimeout(&c->timeout);
    const int wanted = zafGet16(msg + 18);
    // At least 1, so that the queue gets a node to send from. A wish of 100 with a server limit of
    // 20 gives 20; a wish of 0 gives 1.
    c->backlog = std::max(1, std::min(wanted, zafs.maxServerBacklog));
    c->useAppTime = 0;
    // The fixed field holds milliseconds, so 40 means 0.04 s; a FREQUENCY tag overrides it.
    c->period = zafGet16(msg + 16) / 1000.0;
    const uint32_t n = zafGet16(msg + 20);
    const uint32_t tagStart = wide ? 24 + 4 * n : 22 + 2 * n;
    if (tagStart > len) {
        *reason = "subscription count exceeds the message";
        return -1;
    }
    const char *pos = reinterpret_cast<const char *>(msg) + tagStart;
    const char *end = reinterpret_cast<const char *>(msg) + len;
    while (const char *tag = zafTagNext(&pos, end)) {
        if (zafTagCmp(tag, "FREQUENCY") == 0) {
            // With a limit of 1000, a request for 5000 yields a period of 0.001 s. Zero sets the
            // period to 0, and a negative value also turns automatic updates off, leaving sends to
            // _ZafsSendDataVec.
            const double f = std::strtod(zafTagValue(tag), nullptr);
            if (f > 0)
                c->period = 1.0 / std::min(f, zafs.MaxServerFreq);
            else
                c->period = 0;
            if (f < 0)
                c->autoUpdate = 0;
        } else if (zafTagCmp(tag, "USEAPPTIME") == 0) {
            c->useAppTime = std::atoi(zafTagValue(tag)) != 0;
        }
    }
    c->lastSend = -999999;
    // Rounded to whole ticks, FacT of them per second: 0.04 s at 1000 makes 40.
    c->periodTicks = int(c->period * zafs.FacT + 0.5);

    zafsResetSubscription(c);
    if (zafMsg2Subs(&c->subs, msg, zafs.DataDict, c->version) < 0) {
        c->subs.clear();
        *reason = "subscription index out of range";
        return -1;
    }
    const int size = zafCalcOffsets(zafs.DataDict, int(c->subs.size()), c->subs.data());
    if (size > kMaxUdpMsg) {
        c->subs.clear();
        *reason = "subscription too large for one data message";
        return -1;
    }
    c->dataMsgSize = size;
    // Comes after the entries and the size are set, since joinPack compares both.
    joinPack(c);
    // Wraps from 255 to 0. Data messages carry this number, which tells them apart from those of
    // the previous subscription.
    c->subsNo = uint8_t(c->subsNo + 1);
    ZAF_DBG(ZafDbg_Subscribe, "ZAF: Client %u subscribes %u entries, period %g s", c->id, n, c->period);

    uint8_t reply[256];
    zafPut16(reply + 16, unsigned(c->backlog));
    zafPut16(reply + 18, 0);
    char *t = reinterpret_cast<char *>(reply + 20);
    t += zafTagAddULong(t, "RESTARTID", zafs.RestartId);
    // The port is announced once per connection. Setting the flag before the write does no harm,
    // as a failed write ends the connection.
    if (!c->dataPortTold) {
        t += zafTagAddULong(t, "DATAPORT", unsigned(zafGetSocketPort(c->dataSock)));
        c->dataPortTold = 1;
    }
    t += zafTagAddStop(t);
    zafSetHeader(reply, ZafMsg_Confirm, uint32_t(reinterpret_cast<uint8_t *>(t) - reply));
    if (!zafsWriteMsg(c, reply))
        return -1;
    c->state = ZafSt_Subscribing;
    return 0;
}

int zafsHandleReady(ZafClient *c, const uint8_t *msg, const char **reason)
{
    if (zafMsgLen(msg) < 20) {
        *reason = "malformed ready message";
        return -1;
    }
    zafClearTimeout(&c->timeout);
    // Queue sizes come from the preceding subscribe message, so this is where its backlog and
    // message size take effect.
    zafQueueInit(&c->queue, c->backlog, c->dataMsgSize);
    // The client names the first sequence number it expects, and zafsSendData increments before
    // use: 1 is stored as 0. A 0 wraps to 0xFFFFFFFF and back.
    c->dataSeq = zafGet32(msg + 16) - 1;
    if (c->subs.empty()) {
        c->state = ZafSt_Unsubscribed;
        return 0;
    }
    c->state = ZafSt_Ready;
    if (!zafs.ModeExplicitData && c->autoUpdate && !c->useAppTime)
        startSendTimer(c);
    return 0;
}

int zafsHandleRepeat(ZafClient *c, const uint8_t *msg, const char **reason)
{
    const uint32_t len = zafMsgLen(msg);
    if (len < 20) {
        *reason = "malformed repeat message";
        return -1;
    }
    const uint32_t k = zafGet32(msg + 16);
    // Dividing the remaining length avoids the overflow that 4 * k could have with a huge count.
    if (k > (len - 20) / 4) {
        *reason = "repeat count exceeds the message";
        return -1;
    }
    uint32_t r = 0;
    // Walks two rising sequences side by side, so the requested numbers must be in ascending
    // order. With 5, 6 and 7 queued and 4 and 6 wanted, 4 is skipped as no longer held, 5 is
    // passed over and 6 is sent again.
    for (tZafQueueNode *node = c->queue.oldest; node && r < k;) {
        const uint32_t want = zafGet32(msg + 20 + 4 * r);
        if (want < node->seq) {
            ++r;
        } else if (node->seq < want) {
            node = node->prev;
        } else {
            if (zafWriteUdpMsg(c->dataSock, nullptr, node->msg) < 0)
                return -1;
            ++r;
            node = node->prev;
        }
    }
    return 0;
}

int zafsHandleDictAccept(ZafClient *c, const uint8_t *msg, const char **reason)
{
    if (zafMsgLen(msg) < 18) {
        *reason = "malformed dict accept message";
        return -1;
    }
    zafClearTimeout(&c->timeout);
    // The client's own number is taken over, and the next subscribe counts on from it.
    c->subsNo = msg[17];
    c->state = ZafSt_Unsubscribed;
    return 0;
}

int zafsSendData(ZafClient *c)
{
    if (c->dataMsgSize <= 0)
        return 0;
    // May recycle the oldest sent message, which from then on cannot be repeated.
    tZafQueueNode *node = zafQueueAlloc(&c->queue);
    if (!node)
        return 0;
    zafQueuePrepend(&c->queue, node);
    node->seq = ++c->dataSeq;
    uint8_t *m = node->msg;
    zafSetHeader(m, ZafMsg_Data, uint32_t(c->dataMsgSize));
    zafPut32(m + 16, node->seq);
    if (c->version >= 102) {
        m[20] = zafs.RestartId;
        m[21] = c->subsNo;
    } else {
        zafPut16(m + 20, c->subsNo);
    }
    m[22] = m[23] = 0;
    ZafSharedPack *pack = c->pack.get();
    const size_t values = size_t(c->dataMsgSize) - 24;
    // Only the part from offset 24 is shared; the header before it differs from client to client.
    // The size test also rules out a pack that has not been filled yet.
    if (pack && pack->round == zafs.SendRound && pack->msg.size() == size_t(c->dataMsgSize)) {
        std::memcpy(m + 24, pack->msg.data() + 24, values);
    } else {
        zafData2Msg(m, int(c->subs.size()), c->subs.data());
        // The first client of a layout in a round packs for the others. A pack without sharers is
        // not filled, which saves the copy.
        if (pack && c->pack.use_count() > 1) {
            pack->msg.assign(m, m + c->dataMsgSize);
            pack->round = zafs.SendRound;
        }
    }
    if (zafWriteUdpMsg(c->dataSock, nullptr, m) < 0) {
        // Frees c, so nothing after this may use it; callers learn of it through -1.
        zafsDeleteClient(c, "data send failed");
        return -1;
    }
    if (!zafs.ModeExplicitData && c->autoUpdate && !c->useAppTime)
        nextSendTimer(c);
    return 1;
}

int zafsDataDue(ZafClient *c, double t, int force)
{
    // A clock that went backwards counts as due. With 40 ticks, a last send at 1.000 and t at
    // 1.0396, the difference rounds to 40 ticks and is due. A positive answer also records t, so
    // the caller is expected to send.
    const bool due = force || c->lastSend <= -999999 || t < c->lastSend ||
                     std::floor((t - c->lastSend) * zafs.FacT + 0.5) >= c->periodTicks;
    if (due)
        c->lastSend = t;
    return due ? 1 : 0;
}

void zafsApplyTiming(ZafClient *c)
{
    if (c->state != ZafSt_Ready)
        return;
    if (zafs.ModeExplicitData || !c->autoUpdate) {
        // Forgetting the last send makes the client due at once when zafsDataDue is next asked.
        c->lastSend = -999999;
        zafClearTimeout(&c->timeout);
    } else if (!zafTimeoutActive(&c->timeout) && !c->useAppTime) {
        // Reached only without a running timer, so repeated calls do not push an existing deadline
        // back.
        startSendTimer(c);
    }
}

extern "C" {

int _ZafsNewData(double appTime)
{
    if (!zafs.ModeExplicitData)
        return 0;
    zafUpdateTime();
    // The host may have changed its variables since the last call, so values packed earlier must
    // not be reused.
    zafsNextSendRound();
    const double now = zafTime / 1000.0;
    // Goes backwards with a bounds check because zafsSendData may delete clients.
    for (int i = zafs.nClients() - 1; i >= 0; --i) {
        if (i >= zafs.nClients())
            continue;
        ZafClient *c = zafs.Clients[size_t(i)].get();
        // A client on application time is measured against appTime, the others against the clock
        // in seconds.
        if (c->state == ZafSt_Ready && c->autoUpdate && zafsDataDue(c, c->useAppTime ? appTime : now, 0))
            zafsSendData(c);
    }
    return 0;
}

int _ZafsSendDataVec(int id, double)
{
    ZafClient *c = zafsClientById(id);
    if (!c)
        return ZafErr_IllClientIdx;
    // Serves only ready clients whose automatic updates are off; the others get their data by
    // timer or through _ZafsNewData.
    if (zafs.ModeExplicitData || c->state != ZafSt_Ready || c->autoUpdate)
        return 0;
    zafsNextSendRound();
    // 1 sent, 0 nothing to send, -1 the client is gone: the caller starts a job only on 1.
    return zafsSendData(c);
}

int _ZafsSetQuantUpdate(int id, int on)
{
    ZafClient *c = zafsClientById(id);
    if (!c)
        return ZafErr_IllClientIdx;
    c->autoUpdate = on ? 1 : 0;
    // Takes effect at once for a ready client by stopping or starting its timer; for others the
    // setting waits for zafsHandleReady.
    zafsApplyTiming(c);
    return 0;
}

int _ZafsGetQuantUpdate(int id)
{
    ZafClient *c = zafsClientById(id);
    return c ? c->autoUpdate : ZafErr_IllClientIdx;
}

} // extern "C"
