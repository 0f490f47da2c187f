// DVAMsg.cpp — the binary direct-access messages of the front end: "DVAwr" items become write
// requests, "DVArd" items are answered with the current values in a "DVArdr" message. Every field
// is checked against the message length before it is read; writes come only from allowed peers.
#include "DataDict.h"

#include "Log.h"
#include "Zaf.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// A write item holds its type at byte 0, a signed mode at byte 2, the count at bytes 3 to 6 and
// the name from byte 7, then a NUL and the values.
constexpr int kWriteHead = 12;
constexpr int kReadHead = 16;
// After its 12 head bytes an answer has room for 508 bytes of values, which is 63 doubles or 127
// four-byte values.
constexpr int kAnswerMax = 520;
constexpr int kAnswerHead = 12;

// Built from single bytes, so neither the host's byte order nor the alignment of p matters. The
// casts come before the shifts because p[0] << 24 could overflow an int.
uint32_t getBE32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t getBE64(const unsigned char *p)
{
    return uint64_t(getBE32(p)) << 32 | getBE32(p + 4);
}

void putBE32(unsigned char *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

void putBE64(unsigned char *p, uint64_t v)
{
    putBE32(p, uint32_t(v >> 32));
    putBE32(p + 4, uint32_t(v));
}

// Both handlers let only 'd', 'f' and 'l' through before they ask for a size, so the 4 stands for
// 'f' and 'l'.
int valueSize(unsigned char type)
{
    return type == 'd' ? 8 : 4;
}

// A value of the given type at p, as double.
double getValue(unsigned char type, const unsigned char *p)
{
    if (type == 'd') {
        const uint64_t bits = getBE64(p);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    const uint32_t bits = getBE32(p);
    if (type == 'f') {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // An 'l' value passes through float and keeps 24 significant bits: 16777217 arrives as
    // 16777216.
    return double(float(int32_t(bits)));
}

// Converting a double outside the int range is undefined in C++, so the limits are caught first.
// Within them the fraction is cut off: 2.9 gives 2 and -2.9 gives -2.
int32_t toInt32(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

void putValue(unsigned char type, unsigned char *p, double v)
{
    if (type == 'd') {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        putBE64(p, bits);
    } else if (type == 'f') {
        const float f = float(v);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        putBE32(p, bits);
    } else {
        putBE32(p, uint32_t(toInt32(v)));
    }
}

// Bytes of values behind an item's name for its mode.
int valuesNeeded(int mode, int s)
{
    // Modes 3 and 7 carry two values, and modes 4 to 7 end with a 4-byte ramp count. Mode 7 with
    // type 'd' thus needs 2 * 8 + 4 = 20 bytes.
    switch (mode) {
    case 3: return 2 * s;
    case 4:
    case 5:
    case 6: return s + 4;
    case 7: return 2 * s + 4;
    default: return s;
    }
}

void request(const char *name, int mode, int count, double v1, double v2, int ramp, int client)
{
    // A count of 0 releases instead of writing. With the name "*" such an item releases all jobs.
    if (count == 0) {
        DVA_QuantDelete(name);
        return;
    }
    // The mode decides whether v1 is passed as factor or as offset; only modes 3 and 7 use v2, as
    // the offset.
    switch (mode) {
    case 0:
    case 1: DVA_WriteRequestFrom(name, mode, count, 0, 0, v1, client); break;
    case 2: DVA_WriteRequestFrom(name, mode, count, 0, v1, 0, client); break;
    case 3: DVA_WriteRequestFrom(name, mode, count, 0, v1, v2, client); break;
    case 4:
    case 5: DVA_WriteRequestFrom(name, mode, count, ramp, 0, v1, client); break;
    case 6: DVA_WriteRequestFrom(name, mode, count, ramp, v1, 0, client); break;
    case 7: DVA_WriteRequestFrom(name, mode, count, ramp, v1, v2, client); break;
    default: DVA_WriteRequestFrom(name, mode, count, 0, 0, 0, client); break;
    }
}

} // namespace

extern "C" {

int DVA_HandleWriteRequest(const char *message, int length)
{
    return DVA_HandleWriteRequestFrom(message, length, 0);
}

int DVA_HandleWriteRequestFrom(const char *message, int length, int client)
{
    if (!message || length < kWriteHead)
        return -1;
    // This comes before any item is parsed, so a refused client changes nothing. Client ids of 0
    // or below stand for the program itself and skip it.
    if (client > 0 && ZafsClientAllowed(client) != 1) {
        LogErrF(EC_General, "DVA write from client %d refused: not an allowed peer", client);
        return -1;
    }
    const auto *msg = reinterpret_cast<const unsigned char *>(message);
    int pos = kWriteHead;
    for (;;) {
        const int rem = length - pos;
        if (rem <= 0)
            return 0;
        const unsigned char type = msg[pos];
        // The smallest item has a one-character name: 7 + 2 + 4 = 13 bytes, or 17 for 'd'. A
        // shorter rest or another type ends the message without an error.
        if (!(((type == 'f' || type == 'l') && rem > 12) || (type == 'd' && rem > 16)))
            return 0;
        const int mode = int(int8_t(msg[pos + 2]));
        const int count = int(int32_t(getBE32(msg + pos + 3)));
        const int nameAt = pos + 7;
        // The search stops at the end of the message. Once a NUL is found, the name can be used in
        // place as a C string.
        const auto *nul = static_cast<const unsigned char *>(std::memchr(msg + nameAt, 0, size_t(length - nameAt)));
        if (!nul) {
            LogErrF(EC_General, "DVA: malformed write message, quantity name not terminated (len=%d)", length - nameAt);
            return -1;
        }
        const char *name = message + nameAt;
        const int valuesAt = int(nul - msg) + 1;
        const int s = valueSize(type);
        const int need = valuesNeeded(mode, s);
        // This must precede getValue, which checks no length. Items already handled stay in effect
        // when a later one returns -1.
        if (length - valuesAt < need) {
            LogErrF(EC_General, "DVA: message too small (qu '%s'.., len=%d)", name, length - valuesAt);
            return -1;
        }
        const double v1 = getValue(type, msg + valuesAt);
        const double v2 = mode == 3 || mode == 7 ? getValue(type, msg + valuesAt + s) : 0.0;
        // The ramp count is the last 4 bytes of the item. For a 'd' item of mode 7 at 12 with a
        // five-letter name, the values start at 25, v2 is at 33, the ramp at 41 and the next item
        // at 45.
        const int ramp = mode >= 4 && mode <= 7 ? int(int32_t(getBE32(msg + valuesAt + need - 4))) : 0;
        request(name, mode, count, v1, v2, ramp, client);
        pos = valuesAt + need;
    }
}

int DVA_HandleReadRequest(const char *message, int length)
{
    return DVA_HandleReadRequestFrom(message, length, 0);
}

int DVA_HandleReadRequestFrom(const char *message, int length, int client)
{
    if (!message || length < kReadHead)
        return -1;
    const auto *msg = reinterpret_cast<const unsigned char *>(message);
    const int channel = int(int32_t(getBE32(msg + 8)));
    unsigned char answer[kAnswerMax];
    std::memcpy(answer, "DVArdr\0\0", 8);
    // Bytes 12 to 15 of the request go back unchanged, while bytes 8 to 11 name the channel the
    // answer is sent on.
    std::memcpy(answer + 8, msg + 12, 4);
    int out = kAnswerHead;
    bool full = false;
    for (int pos = kReadHead; length - pos > 2;) {
        const unsigned char type = msg[pos];
        if (type != 'd' && type != 'f' && type != 'l')
            break;
        const int nameAt = pos + 1;
        const auto *nul = static_cast<const unsigned char *>(std::memchr(msg + nameAt, 0, size_t(length - nameAt)));
        if (!nul) {
            LogErrF(EC_General, "DVA read request from client %d refused: quantity name not terminated", client);
            return -1;
        }
        const char *name = message + nameAt;
        pos = int(nul - msg) + 1;
        // Once the answer is full, the remaining names are still scanned, so an unterminated one
        // refuses the whole request and nothing is sent.
        if (full)
            continue;
        // Values carry no names and are matched by position, so nothing may follow a skipped item.
        // At 516 bytes a 'd' does not fit, and a later 'f' is left out although it would.
        if (out + valueSize(type) > kAnswerMax) {
            LogWarnF(EC_General, "DVA read: answer full after %d bytes, '%s' and later items not answered", out, name);
            full = true;
            continue;
        }
        // An unknown quantity is answered with 0 to keep the later values in their places.
        double v = 0;
        if (const tDDictEntry *e = DDictGetEntry(name))
            v = e->GetFunc(e->Var);
        else
            Log("DVA read: Unknown quantity '%s'\n", name);
        putValue(type, answer + out, v);
        out += valueSize(type);
    }
    ZafsSendAppMsgTo(channel, answer, out, client);
    return 0;
}

} // extern "C"
