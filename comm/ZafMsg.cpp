// ZafMsg.cpp — the protocol's shared vocabulary: names of message kinds, error and state texts,
// tag lists and byte swapping.
#include "ZafLib.h"

#include <cstdio>
#include <cstring>

namespace {
// Indexed by message kind, so the order is fixed and a new kind goes at the end.
const char *const kindNames[] = {
    "Void",       "Announce",   "BrokerQuery", "BrokerReply", "Connect",    "Accept",     "Reject",
    "Disconnect", "Subscribe",  "Confirm",     "Ready",       "Data",       "Repeat",     "Restart",
    "Override",   "AppDef",     "Denounce",    "DictDelta",   "DictAccept", "BrokerCmd",  "BrokerReply2",
    "BrokerSvc",  "RemexIdent", "RemexAccept", "RemexReject", "RemexOpen",  "RemexClose", "RemexStatus",
    "RemexKill",  "Accept2",    "DictDelta2",  "BigConfig",   "Big",        "Skipped"};

// Indexed by the negated error code: entry 17, "timeout", belongs to -17. ZafStrError has the last
// index, 28, written into its range check, so both have to grow together.
const char *const errorTexts[] = {"no error",
                                  "system error",
                                  "illegal server id",
                                  "illegal server index",
                                  "internal error",
                                  "system unreachable",
                                  "already initialized",
                                  "data dictionary not closed",
                                  "data dictionary already closed",
                                  "data definition error",
                                  "data dictionary overflow",
                                  "no such quantity in dictionary",
                                  "data access mode violation",
                                  "server down",
                                  "mask mismatch",
                                  "too many connections",
                                  "data dictionary changed",
                                  "timeout",
                                  "couldn't contact host/zafbrokerd",
                                  "feature 'rexec' not supported by zafbrokerd",
                                  "connection/action refused",
                                  "invalid parameter",
                                  "zaf client version too old",
                                  "zaf broker version too old",
                                  "exec failed",
                                  "memory allocation error",
                                  "internal error (zlib)",
                                  "illegal client index",
                                  "zaf server version too old"};

// Writes "name=value" with its zero byte and returns the size; a null dst only measures. For "id"
// and "7" that is 2 + 1 + 1 + 1 = 5. Callers can thus size a buffer first and then advance by the
// result.
int tagAdd(char *dst, const char *name, const char *value)
{
    const size_t n = std::strlen(name) + 1 + std::strlen(value) + 1;
    if (dst) {
        std::memcpy(dst, name, std::strlen(name));
        dst += std::strlen(name);
        *dst++ = '=';
        std::memcpy(dst, value, std::strlen(value) + 1);
    }
    return int(n);
}

// The format has to match the type T, since snprintf cannot check it here. The number's text is
// limited to 127 characters.
template <typename T> int tagAddNumber(char *dst, const char *name, const char *fmt, T value)
{
    char num[128];
    std::snprintf(num, sizeof num, fmt, value);
    return tagAdd(dst, name, num);
}
} // namespace

extern "C" {

const char *zafStrMsg(unsigned kind)
{
    // The kind is unsigned, so this one comparison keeps the index within the table.
    return kind < sizeof kindNames / sizeof kindNames[0] ? kindNames[kind] : "??? (unknown msg kind)";
}

const char *ZafStrError(int code)
{
    if (code > 0 || code < -28)
        return "??? (illegal error code)";
    return errorTexts[-code];
}

// The down states 16 to 20 share the bit 16, and the up states 64 to 68 share the bit 64.
const char *ZafStrStatus(int state)
{
    switch (state) {
    case 16: return "down";
    case 17: return "down (error)";
    case 18: return "down (timed out)";
    case 19: return "down (rejected)";
    case 20: return "down (disconnected)";
    case 32: return "pending";
    case 64: return "up";
    case 65: return "up (unsubscribed)";
    case 66: return "up (subscribing)";
    case 67: return "up (ready)";
    case 68: return "up (dict change)";
    default: return "??? (illegal status code)";
    }
}

// Ends a tag list with the entry at which zafTagNext stops. The size 4 includes the zero byte.
int zafTagAddStop(char *dst)
{
    if (dst)
        std::memcpy(dst, "$=$", 4);
    return 4;
}

int zafTagAddString(char *dst, const char *name, const char *value)
{
    // A null value is stored as an empty one, so the entry becomes "name=".
    return tagAdd(dst, name, value ? value : "");
}
int zafTagAddLong(char *dst, const char *name, int value)
{
    return tagAddNumber(dst, name, "%d", value);
}
int zafTagAddULong(char *dst, const char *name, unsigned value)
{
    return tagAddNumber(dst, name, "%u", value);
}
int zafTagAddDouble(char *dst, const char *name, double value)
{
    // %g keeps six significant digits: 1234567 is stored as 1.23457e+06.
    return tagAddNumber(dst, name, "%g", value);
}

// Compares only the part before the first '=' and returns 0 on a match, as strcmp does. An entry
// without '=' is compared whole, and keys are cut at 255 characters.
int zafTagCmp(const char *entry, const char *name)
{
    char key[256];
    size_t n = 0;
    while (entry[n] && entry[n] != '=' && n < 255) {
        key[n] = entry[n];
        ++n;
    }
    key[n] = '\0';
    return std::strcmp(key, name);
}

// Points into the entry, behind the first '=', so a value may itself contain '='. An entry without
// one yields an empty string, not null.
const char *zafTagValue(const char *entry)
{
    const char *eq = std::strchr(entry, '=');
    return eq ? eq + 1 : entry + std::strlen(entry);
}

// The copy in t lets dst and src be the same address, and memcpy allows unaligned ones. The two
// wider swaps work the same way.
void zaf_swap2(void *dst, const void *src)
{
    uint8_t t[2];
    std::memcpy(t, src, 2);
    auto *d = static_cast<uint8_t *>(dst);
    d[0] = t[1];
    d[1] = t[0];
}
void zaf_swap4(void *dst, const void *src)
{
    uint8_t t[4];
    std::memcpy(t, src, 4);
    auto *d = static_cast<uint8_t *>(dst);
    // The last source byte goes first: 01 02 03 04 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        d[i] = t[3 - i];
}
void zaf_swap8(void *dst, const void *src)
{
    uint8_t t[8];
    std::memcpy(t, src, 8);
    auto *d = static_cast<uint8_t *>(dst);
    for (int i = 0; i < 8; ++i)
        d[i] = t[7 - i];
}

} // extern "C"

// Returns the entry at *pos and moves *pos behind its zero byte. Null means the list is over, and
// *pos then stays put. With "a=1" and the stop entry in the buffer, the first call returns "a=1"
// and moves 4 bytes, the second returns null.
const char *zafTagNext(const char **pos, const char *end)
{
    const char *p = *pos;
    if (p >= end)
        return nullptr;
    // An entry must end before end. This check comes first because strcmp would otherwise read
    // past the buffer.
    const void *nul = std::memchr(p, '\0', size_t(end - p));
    if (!nul)
        return nullptr;
    if (std::strcmp(p, "$=$") == 0)
        return nullptr;
    *pos = static_cast<const char *>(nul) + 1;
    return p;
}
