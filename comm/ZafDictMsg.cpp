// ZafDictMsg.cpp — the dictionary on the wire: full and delta messages, plain and zlib-compressed,
// with their encoders (server) and decoders (client side). Names are prefix-compressed against
// the previous record.
#include "ZafLib.h"

#include <zlib.h>

#include <algorithm>

namespace {
// Turns a dictionary into message bytes and back, as a full plain list, a plain delta, or a zlib
// stream of padded records that serves both purposes. Encoders walk the table in order and return
// an end position or size, or a negative code on failure. Decoders return -4 for malformed input
// and keep the changes made up to that point. They append new entries while d->count stays fixed,
// so delta indices keep their meaning throughout a message. Plain forms carry first states in a
// separate block, zlib records carry them inline.
constexpr int kEnd = ZAF_MSGBUF_SIZE;

// One deflate stream shared by the calls below. It is reset for each message instead of being
// allocated again, so two encodings must not overlap.
z_stream zs;
bool zsActive = false;

// The cap keeps the result within what the caller's prefix byte can express. TEMP_IN and TEMP_OUT
// share 5 characters, so just OUT is sent for the second name.
int sharedPrefix(const std::string &a, const char *b, int cap)
{
    int n = 0;
    while (n < cap && n < int(a.size()) && b[n] && a[size_t(n)] == b[n])
        ++n;
    return n;
}

// Copies the terminating NUL as well and does not check for room; callers compare their computed
// need with kEnd first.
int putText(uint8_t *buf, int pos, const char *text)
{
    const int n = int(std::strlen(text)) + 1;
    std::memcpy(buf + pos, text, size_t(n));
    return pos + n;
}

// Reads a NUL-terminated text inside [pos, end); the position after it, or -1 without a NUL.
int getText(const uint8_t *msg, int pos, int end, std::string *out)
{
    if (pos >= end)
        return -1;
    // The search is limited to the bytes before end, so an unterminated text cannot run into what
    // follows. On failure out keeps its old content.
    const void *nul = std::memchr(msg + pos, 0, size_t(end - pos));
    if (!nul)
        return -1;
    const int n = int(static_cast<const uint8_t *>(nul) - (msg + pos));
    out->assign(reinterpret_cast<const char *>(msg + pos), size_t(n));
    return pos + n + 1;
}

// Client-side type from the wire type and attribute bytes; false for an unknown type.
bool decodeType(unsigned type, unsigned attr, tZafEntryDef *def)
{
    def->attr = attr;
    def->floatTransport = 0;
    // Undoes zafEntryWireType: wire type 1 stands for three cases, told apart by bits 0x08 and
    // 0x04. The marker bit is removed from attr so that it does not stay behind as an attribute.
    // With neither bit set, type 1 goes through the table like the others.
    if (type == 1 && (attr & 0x08)) {
        def->userType = ZafType_Float;
        def->transportType = 1;
        def->floatTransport = 1;
        def->attr = attr & ~0x08u;
    } else if (type == 1 && (attr & 0x04)) {
        def->userType = ZafType_Double;
        def->transportType = 0;
        def->attr = attr & ~0x04u;
    } else if (type <= 9) {
        def->userType = ZafTypeTable[type].DecodedType;
        def->transportType = type;
    } else {
        return false;
    }
    return true;
}

// Unit, types and states of an entry as a message describes them.
void describeDecoded(ZafEntry *z, const std::string &unit, const tZafEntryDef &def, unsigned nStates, int firstState)
{
    z->unit = unit;
    z->e.UserType = def.userType;
    z->e.TransportType = def.transportType;
    z->e.FloatTransport = def.floatTransport;
    z->e.Attr = def.attr;
    z->e.nStates = nStates;
    z->e.FirstState = firstState;
    z->e.ApiType = ZafTypeTable[def.userType].ApiType;
}

// Decoded entries are appended at the end of the new part, in message order.
void appendDecoded(tZafDict *d, const std::string &name, const std::string &unit, const tZafEntryDef &def,
                   unsigned nStates, int firstState)
{
    auto z = std::make_unique<ZafEntry>();
    z->name = name;
    describeDecoded(z.get(), unit, def, nStates, firstState);
    z->e.State = ZafEntry_New;
    z->e.StateBeforeDel = ZafEntry_New;
    z->e.Index = -1;
    z->sync();
    d->tab.push_back(std::move(z));
    // Restores the rule that capacity is greater than the number of entries; here the new entry is
    // already included in total().
    while (d->capacity <= d->total())
        d->capacity = 2 * d->capacity + 1;
    d->pending += 1;
    d->state = ZafDict_Changed;
    if (def.userType >= 8)
        d->has64 = 1;
}

void modifyDecoded(tZafDict *d, int index, const std::string &unit, const tZafEntryDef &def, unsigned nStates,
                   int firstState)
{
    auto &z = d->tab[size_t(index)];
    describeDecoded(z.get(), unit, def, nStates, firstState);
    // Entries in another state were already counted as pending, so modifying the same entry twice
    // adds 1, not 2.
    if (z->e.State == ZafEntry_Stable)
        d->pending += 1;
    z->e.State = ZafEntry_Modified;
    z->sync();
    d->state = ZafDict_Changed;
}

void deleteDecoded(tZafDict *d, int index)
{
    tZafDictEntry *e = d->at(index);
    // A repeated deletion must not change anything: it would overwrite StateBeforeDel with Deleted
    // and lose the real former state.
    if (e->State != ZafEntry_Deleted) {
        e->StateBeforeDel = unsigned(e->State);
        if (e->State == ZafEntry_Stable)
            d->pending += 1;
        e->State = ZafEntry_Deleted;
        d->state = ZafDict_Changed;
    }
}

// One compressed-stream record for an entry; kind 1 (full or new), 3 (modified) or 2 (deleted).
struct RecordWriter {
    std::string prevName; // of the last kind-1 record
    std::string prevUnit;
    // A unit may be left out just when the decoder still holds it. Kinds 2 and 3 make the decoder
    // clear its unit, so they reset this flag, while prevName stays valid across them on both
    // sides.
    bool unitValid = false; // the previous record was a kind-1 record
    std::vector<uint8_t> rec;

    // Returns false when the record cannot be expressed (longer than its 16-bit length).
    bool build(const tZafDictEntry *e, int kind, int index)
    {
        rec.clear();
        uint8_t type = 0, attr = 0;
        zafEntryWireType(e, &type, &attr);
        auto put = [&](const void *p, size_t n) {
            const auto *b = static_cast<const uint8_t *>(p);
            rec.insert(rec.end(), b, b + n);
        };
        // Reserves the 4-byte header: a 16-bit length, the kind and a zero byte. The length is
        // filled in last because it includes the padding.
        rec.resize(4, 0);
        rec[2] = uint8_t(kind);
        if (kind == 1) {
            const bool same = unitValid && prevUnit == e->Unit;
            const int prefix = sharedPrefix(prevName, e->Name, 255);
            const uint8_t head[6] = {
                type,           attr, uint8_t(e->nStates), uint8_t(int8_t(e->FirstState)), uint8_t(same ? 1 : 0),
                uint8_t(prefix)};
            // A first record for TEMP with unit C takes 4 + 6 bytes of header, 2 for the unit and
            // 5 for the name. These 17 bytes are padded to 20.
            put(head, 6);
            if (!same)
                put(e->Unit, std::strlen(e->Unit) + 1);
            put(e->Name + prefix, std::strlen(e->Name + prefix) + 1);
            prevName = e->Name;
            prevUnit = e->Unit;
            unitValid = true;
        } else {
            uint8_t idx[4];
            zafPut32(idx, uint32_t(index));
            put(idx, 4);
            if (kind == 3) {
                const uint8_t head[4] = {type, attr, uint8_t(e->nStates), uint8_t(int8_t(e->FirstState))};
                put(head, 4);
                put(e->Unit, std::strlen(e->Unit) + 1);
            }
            unitValid = false;
        }
        // The decoder rejects lengths that are not a multiple of 4, so the padding is part of the
        // format.
        while (rec.size() % 4)
            rec.push_back(0);
        if (rec.size() > 0xFFFF)
            return false;
        zafPut16(rec.data(), unsigned(rec.size()));
        return true;
    }
};
} // namespace

// A double sent in full becomes type 1 with bit 0x04, and a double sent as float becomes type 1
// with bit 0x08. decodeType relies on these two bits to tell them from a plain float.
void zafEntryWireType(const tZafDictEntry *e, uint8_t *type, uint8_t *attr)
{
    unsigned t = e->TransportType, a = e->Attr & 0xFF;
    if (t == 0) {
        t = 1;
        a |= 0x04;
    } else if (e->UserType == 0 && t == 1) {
        a |= 0x08;
    }
    *type = uint8_t(t);
    *attr = uint8_t(a);
}

extern "C" {

int zafDict2MsgZ(tZafDict *d, uint8_t *buf)
{
    const uint16_t one = 1;
    uint8_t little = 0;
    // The first byte in memory of a 16-bit 1 is 1 on a little-endian machine and 0 on a big-endian
    // one, which gives the flag stored at offset 20.
    std::memcpy(&little, &one, 1);
    if (d->count > 0xFFFF)
        return -10;
    zafPut16(buf + 20, little);
    zafPut16(buf + 24, unsigned(d->count));
    int pos = 26;
    std::string prev;
    for (int i = 0; i < d->count; ++i) {
        const tZafDictEntry *e = d->at(i);
        const int prefix = sharedPrefix(prev, e->Name, 253);
        const char *suffix = e->Name + prefix;
        // Four fixed bytes, then suffix and unit with their NULs. Suffix OUT with unit C needs 4 +
        // 3 + 1 + 1 + 1 = 10 bytes, checked before the first of them is written.
        const int need = 4 + int(std::strlen(suffix)) + 1 + int(std::strlen(e->Unit)) + 1;
        if (pos + need > kEnd)
            return -10;
        uint8_t type = 0, attr = 0;
        zafEntryWireType(e, &type, &attr);
        buf[pos++] = type;
        buf[pos++] = attr;
        buf[pos++] = uint8_t(e->nStates);
        buf[pos++] = uint8_t(prefix);
        pos = putText(buf, pos, suffix);
        pos = putText(buf, pos, e->Unit);
        prev = e->Name;
    }
    return pos;
}

int zafDictDelta2Msg(tZafDict *d, uint8_t *buf)
{
    int pos = 18, n = 0;
    std::string prevNew;
    for (int i = 0; i < d->total(); ++i) {
        const tZafDictEntry *e = d->at(i);
        uint8_t type = 0, attr = 0;
        zafEntryWireType(e, &type, &attr);
        if (e->State == ZafEntry_New) {
            // The prefix stops at 253 because 254 and 255 in the same byte mark a deleted and a
            // modified entry. prevNew follows new entries alone, as it does in the decoder.
            const int prefix = sharedPrefix(prevNew, e->Name, 253);
            const char *suffix = e->Name + prefix;
            const int need = 1 + int(std::strlen(suffix)) + 1 + int(std::strlen(e->Unit)) + 1 + 3;
            if (pos + need > kEnd)
                return -10;
            buf[pos++] = uint8_t(prefix);
            pos = putText(buf, pos, suffix);
            pos = putText(buf, pos, e->Unit);
            buf[pos++] = type;
            buf[pos++] = attr;
            buf[pos++] = uint8_t(e->nStates);
            prevNew = e->Name;
        } else if (e->State == ZafEntry_Modified) {
            // Plain messages carry 16-bit indices; a larger dictionary must go compressed.
            if (i > 0xFFFF)
                return -10;
            const int need = 3 + int(std::strlen(e->Unit)) + 1 + 3;
            if (pos + need > kEnd)
                return -10;
            buf[pos++] = 255;
            zafPut16(buf + pos, unsigned(i));
            pos = putText(buf, pos + 2, e->Unit);
            buf[pos++] = type;
            buf[pos++] = attr;
            buf[pos++] = uint8_t(e->nStates);
        } else if (e->State == ZafEntry_Deleted && i < d->count) {
            if (i > 0xFFFF)
                return -10;
            if (pos + 3 > kEnd)
                return -10;
            buf[pos++] = 254;
            zafPut16(buf + pos, unsigned(i));
            pos += 2;
        } else {
            continue;
        }
        ++n;
    }
    if (n > 0xFFFF)
        return -10;
    zafPut16(buf + 16, unsigned(n));
    return pos;
}

int zafFirstStates2Msg(tZafDict *d, uint8_t *buf, int pos, int deltaOnly)
{
    if (pos + 2 > kEnd)
        return -10;
    const int countPos = pos;
    pos += 2;
    int m = 0;
    for (int i = 0; i < d->total(); ++i) {
        const tZafDictEntry *e = d->at(i);
        // Zero can be omitted because the plain decoders set the first state to 0 in the entries
        // they add or modify.
        if (e->FirstState == 0)
            continue;
        if (deltaOnly && e->State != ZafEntry_New && e->State != ZafEntry_Modified)
            continue;
        if (i > 0xFFFF || pos + 3 > kEnd)
            return -10;
        zafPut16(buf + pos, unsigned(i));
        // One signed byte: -2 is sent as 254, and the int8_t cast in zafMsg2FirstStates gives -2
        // again.
        buf[pos + 2] = uint8_t(int8_t(e->FirstState));
        pos += 3;
        ++m;
    }
    if (m > 0xFFFF)
        return -10;
    // The number of entries is known only after the loop, so it goes into the two bytes reserved
    // at the start.
    zafPut16(buf + countPos, unsigned(m));
    return pos;
}

int zafInitZStream(int windowBits, int memLevel)
{
    // With a stream already active the arguments are ignored; other settings take effect only
    // after zafFreeZStream.
    if (zsActive)
        return 0;
    std::memset(&zs, 0, sizeof zs);
    const int rc = deflateInit2(&zs, 9, Z_DEFLATED, windowBits, memLevel, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK)
        return zafZErr("zafInitZStream", "deflateInit2", rc);
    zsActive = true;
    return 0;
}

void zafFreeZStream(void)
{
    if (zsActive)
        deflateEnd(&zs);
    zsActive = false;
}

int zafZStreamActive(void)
{
    return zsActive ? 1 : 0;
}

// Logs the zlib error text and returns -26 whatever the code, so callers can return its result
// directly.
int zafZErr(const char *where, const char *call, int code)
{
    zafLogger("ZAF: %s: %s=%d %s", where, call, code, zError(code));
    return -26;
}

int zafDict2MsgZlib(int *count, tZafDict *d, uint8_t *out, int space, int delta)
{
    *count = 0;
    if (!zsActive)
        return -26;
    const double t0 = ZafGetTime_ms();
    // Makes the message an independent stream while keeping the memory and settings from
    // zafInitZStream.
    int rc = deflateReset(&zs);
    if (rc != Z_OK)
        return zafZErr("zafDict2MsgZlib", "deflateReset", rc);
    zs.next_out = out;
    zs.avail_out = unsigned(space);
    RecordWriter w;
    long raw = 0;
    const int n = delta ? d->total() : d->count;
    for (int i = 0; i < n; ++i) {
        const tZafDictEntry *e = d->at(i);
        int kind = 1;
        if (delta) {
            if (e->State == ZafEntry_Stable)
                continue;
            if (e->State == ZafEntry_Deleted) {
                // Indices sent for deletion must be below the receiver's count, and this entry was
                // never announced.
                if (i >= d->count)
                    continue;
                kind = 2;
            } else if (e->State == ZafEntry_Modified) {
                kind = 3;
            } else if (e->State != ZafEntry_New) {
                ZAF_DBG(ZafDbg_Dict, "ZAF: dict2dataentry(%s): unexpected entry state %u (ignored)", e->Name,
                        unsigned(e->State));
                continue;
            }
        }
        if (!w.build(e, kind, i))
            return -10;
        zs.next_in = w.rec.data();
        zs.avail_in = unsigned(w.rec.size());
        // Feeds the whole record before the next build() reuses w.rec, as zlib reads straight from
        // that buffer. Input left over with no output room means the message does not fit.
        while (zs.avail_in > 0) {
            if (zs.avail_out == 0) {
                ZAF_DBG(ZafDbg_Dict, "zafDict2MsgZlib(): msg buffer overflow, i=%d", i);
                return -10;
            }
            rc = deflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR means that no progress was possible, not that the stream is damaged, so
            // the overflow test gets to decide.
            if (rc != Z_OK && rc != Z_BUF_ERROR)
                return zafZErr("zafDict2MsgZlib", "deflate", rc);
        }
        raw += long(w.rec.size());
        ++*count;
    }
    zs.next_in = nullptr;
    zs.avail_in = 0;
    while (true) {
        // zlib may hold back much of its output until now. Z_FINISH is repeated until
        // Z_STREAM_END, so a message that seemed to fit can still overflow here.
        rc = deflate(&zs, Z_FINISH);
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK && rc != Z_BUF_ERROR)
            return zafZErr("zafDict2MsgZlib", "deflate", rc);
        if (zs.avail_out == 0) {
            ZAF_DBG(ZafDbg_Dict, "zafDict2MsgZlib(): msg buffer overflow, i=%d", n);
            return -10;
        }
    }
    const int size = int(space - int(zs.avail_out));
    ZAF_DBG(ZafDbg_Dict, "ZAF: dict: zlib %ld -> %d bytes in %.1f ms", raw, size, ZafGetTime_ms() - t0);
    return size;
}

// ---- Decoders (client side) ----------------------------------------------------------------------------

int zafMsg2FirstStates(tZafDict *d, const uint8_t *msg, int pos)
{
    const int end = int(zafMsgLen(msg));
    // The block is optional: a position at or past the end leaves the dictionary alone and is
    // returned as it came.
    if (pos < 0 || pos >= end)
        return pos;
    if (pos + 2 > end)
        return -4;
    const int m = zafGet16(msg + pos);
    pos += 2;
    if (pos + 3 * m > end)
        return -4;
    for (int k = 0; k < m; ++k, pos += 3) {
        const int idx = zafGet16(msg + pos);
        // Indices cover the new part as well, so this has to run after the entries are decoded and
        // before zafCloseDict sorts and removes any.
        if (idx >= d->total())
            return -4;
        d->at(idx)->FirstState = int8_t(msg[pos + 2]);
    }
    return pos;
}

static int decodePlainFull(tZafDict *d, const uint8_t *msg, bool prefixed)
{
    const int end = int(zafMsgLen(msg));
    if (end < 26)
        return -4;
    const int n = zafGet16(msg + 24);
    int pos = 26;
    std::string name, suffix, unit;
    for (int k = 0; k < n; ++k) {
        // Covers the fixed bytes of a record: type, attributes and number of states, plus the
        // prefix length when names are prefixed. The texts are checked by getText.
        if (pos + (prefixed ? 4 : 3) > end)
            return -4;
        tZafEntryDef def;
        const unsigned type = msg[pos], attr = msg[pos + 1], ns = msg[pos + 2];
        if (!decodeType(type, attr, &def))
            return -4;
        pos += 3;
        if (prefixed) {
            const int prefix = msg[pos++];
            // A prefix longer than the previous name would make resize() pad with NULs instead of
            // cutting. For the first record name is empty, so only 0 is accepted.
            if (prefix > int(name.size()))
                return -4;
            if ((pos = getText(msg, pos, end, &suffix)) < 0)
                return -4;
            name.resize(size_t(prefix));
            name += suffix;
        } else if ((pos = getText(msg, pos, end, &name)) < 0) {
            return -4;
        }
        if ((pos = getText(msg, pos, end, &unit)) < 0)
            return -4;
        appendDecoded(d, name, unit, def, ns, 0);
    }
    return pos;
}

int zafMsg2DictZ(tZafDict *d, const uint8_t *msg)
{
    const int pos = decodePlainFull(d, msg, true);
    return pos < 0 ? pos : 0;
}

int zafMsg2Dict(tZafDict *d, const uint8_t *msg)
{
    const int pos = decodePlainFull(d, msg, false);
    return pos < 0 ? pos : 0;
}

int zafMsg2DictDelta(tZafDict *d, const uint8_t *msg)
{
    const int end = int(zafMsgLen(msg));
    if (end < 18)
        return -4;
    const int n = zafGet16(msg + 16);
    int pos = 18;
    std::string prevNew, suffix, unit;
    for (int k = 0; k < n; ++k) {
        if (pos >= end)
            return -4;
        const int first = msg[pos++];
        if (first == 254) {
            if (pos + 2 > end)
                return -4;
            const int idx = zafGet16(msg + pos);
            pos += 2;
            // Checked against count, not total(), so a message cannot delete or modify an entry
            // that it has itself just added.
            if (idx >= d->count)
                return -4;
            deleteDecoded(d, idx);
            continue;
        }
        int idx = -1;
        if (first == 255) {
            if (pos + 2 > end)
                return -4;
            idx = zafGet16(msg + pos);
            pos += 2;
            if (idx >= d->count)
                return -4;
        } else {
            if (first > int(prevNew.size()))
                return -4;
            if ((pos = getText(msg, pos, end, &suffix)) < 0)
                return -4;
            // Keeps the first bytes of the last new name and adds the suffix: after TEMP_IN, 5 and
            // OUT give TEMP_OUT. Modified records do not touch prevNew.
            prevNew.resize(size_t(first));
            prevNew += suffix;
        }
        if ((pos = getText(msg, pos, end, &unit)) < 0 || pos + 3 > end)
            return -4;
        tZafEntryDef def;
        if (!decodeType(msg[pos], msg[pos + 1], &def))
            return -4;
        const unsigned ns = msg[pos + 2];
        pos += 3;
        if (idx >= 0)
            modifyDecoded(d, idx, unit, def, ns, 0);
        else
            appendDecoded(d, prevNew, unit, def, ns, 0);
    }
    return 0;
}

int zafMsgZlib2Dict(tZafDict *d, const uint8_t *stream, int size, int count, int delta)
{
    if (size == 0 || count == 0)
        return 0;
    if (size < 0 || count < 0)
        return -4;
    z_stream in{};
    int rc = inflateInit(&in);
    if (rc != Z_OK)
        return zafZErr("zafMsgZlib2Dict", "inflateInit", rc);
    // Releases the inflate state on each return path from here on, including the early ones for
    // bad input.
    struct Closer {
        z_stream *s;
        ~Closer() { inflateEnd(s); }
    } closer{&in};
    in.next_in = const_cast<Bytef *>(stream);
    in.avail_in = unsigned(size);
    // Records are parsed from a fixed window, not from the full unpacked data, so memory use does
    // not grow with the stream.
    constexpr int kWindow = 16384;
    std::vector<uint8_t> win(kWindow);
    int have = 0, records = 0;
    std::string name, suffix, unit;
    bool ended = false;
    while (true) {
        if (!ended && have < kWindow) {
            in.next_out = win.data() + have;
            in.avail_out = unsigned(kWindow - have);
            rc = inflate(&in, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                ended = true;
            else if (rc != Z_OK && !(rc == Z_BUF_ERROR && in.avail_in == 0))
                return zafZErr("zafMsgZlib2Dict", "inflate", rc);
            have = kWindow - int(in.avail_out);
            if (rc == Z_BUF_ERROR && in.avail_in == 0 && !ended)
                ended = true; // stream cut short; the record count decides
        }
        int pos = 0;
        while (have - pos >= 2) {
            const int len = zafGet16(win.data() + pos);
            // Rejecting 0 also guarantees progress, since pos advances by len.
            if (len < 4 || len % 4)
                return -4;
            // The record is not complete yet; its first part stays in the window until more data
            // is unpacked.
            if (have - pos < len)
                break;
            const uint8_t *r = win.data() + pos;
            const int kind = r[2];
            if (kind == 1) {
                if (len < 10)
                    return -4;
                tZafEntryDef def;
                if (!decodeType(r[4], r[5], &def))
                    return -4;
                const int ns = r[6], fs = int8_t(r[7]), same = r[8], prefix = r[9];
                int p = 10;
                // Without a new unit, the one from the previous record stays in effect. The texts
                // are read up to len, so they cannot reach into the next record.
                if (!same && (p = getText(r, p, len, &unit)) < 0)
                    return -4;
                if (prefix > int(name.size()) || (p = getText(r, p, len, &suffix)) < 0)
                    return -4;
                name.resize(size_t(prefix));
                name += suffix;
                appendDecoded(d, name, unit, def, unsigned(ns), fs);
            } else if (kind == 2 || kind == 3) {
                if (!delta || len < 8)
                    return -4;
                const uint32_t idx = zafGet32(r + 4);
                // Compared as unsigned before the cast to int, so 0xFFFFFFFF is refused here
                // instead of becoming -1.
                if (idx >= uint32_t(d->count))
                    return -4;
                if (kind == 2) {
                    deleteDecoded(d, int(idx));
                } else {
                    // 12 fixed bytes plus at least the NUL of an empty unit.
                    if (len < 13)
                        return -4;
                    tZafEntryDef def;
                    if (!decodeType(r[8], r[9], &def) || getText(r, 12, len, &unit) < 0)
                        return -4;
                    modifyDecoded(d, int(idx), unit, def, r[10], int8_t(r[11]));
                }
                // Matches unitValid = false in RecordWriter: the next kind-1 record brings its own
                // unit.
                unit.clear();
            } else {
                ZAF_DBG(ZafDbg_Dict, "ZAF: dataentry2dict(): unexpected EntryKind=%u (ignored)", unsigned(kind));
            }
            if (++records > count)
                return -4;
            pos += len;
        }
        if (pos == 0 && have == kWindow)
            return -4; // a record larger than the window
        // Moves an unfinished record to the front. If records end at 16380 of 16384 bytes, the
        // last 4 move to offset 0 and inflate continues at offset 4.
        std::memmove(win.data(), win.data() + pos, size_t(have - pos));
        have -= pos;
        if (ended)
            break;
    }
    // Leftover bytes or too few records reveal a truncated stream. The entries decoded so far
    // remain in d, so the caller has to act on the error.
    if (have != 0 || records != count) {
        ZAF_DBG(ZafDbg_Dict, "zafMsgZlib2Dict(): entry count mismatch");
        return -4;
    }
    return 0;
}

} // extern "C"
