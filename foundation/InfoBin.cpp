// InfoBin.cpp — binary values inside infofiles: the bytes (optionally zlib-compressed) behind a small
// big-endian header, Base64-encoded into the lines of a text key, guarded by a check header with the
// MD5 digest of the text so that any damage to the lines is detected on reading.
#include "InfoPriv.h"
#include "VQMem.h"

#include <cerrno>
#include <cstdlib>
#include <zlib.h>

using namespace info;

namespace {

// ---- MD5 (RFC 1321) -----------------------------------------------------------------------------

class Md5 {
public:
    void update(const unsigned char *p, size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            buf_[fill_++] = p[i];
            if (fill_ == 64) {
                block(buf_);
                fill_ = 0;
            }
        }
        bytes_ += n;
    }
    void final(unsigned char out[16])
    {
        uint64_t bits = bytes_ * 8;
        unsigned char pad = 0x80;
        update(&pad, 1);
        pad = 0;
        while (fill_ != 56)
            update(&pad, 1);
        unsigned char len[8];
        for (int i = 0; i < 8; ++i)
            len[i] = static_cast<unsigned char>(bits >> (8 * i));
        update(len, 8);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                out[4 * i + j] = static_cast<unsigned char>(h_[i] >> (8 * j));
    }

private:
    uint32_t h_[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    unsigned char buf_[64];
    size_t fill_ = 0;
    uint64_t bytes_ = 0;

    static uint32_t rotl(uint32_t x, int c) { return (x << c) | (x >> (32 - c)); }
    void block(const unsigned char *p)
    {
        static const uint32_t K[64] = {
            0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
            0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
            0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
            0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
            0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
            0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
            0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
            0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
        static const int S[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                  5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                  4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                  6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = p[4 * i] | (p[4 * i + 1] << 8) | (p[4 * i + 2] << 16) | (static_cast<uint32_t>(p[4 * i + 3]) << 24);
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3];
        for (int i = 0; i < 64; ++i) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            uint32_t tmp = d;
            d = c;
            c = b;
            b = b + rotl(a + f + K[i] + m[g], S[i]);
            a = tmp;
        }
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
    }
};

} // namespace

void info::md5(const void *data, size_t n, unsigned char out[16])
{
    Md5 m;
    m.update(static_cast<const unsigned char *>(data), n);
    m.final(out);
}

namespace {

// ---- Base64 (RFC 4648 alphabet; a short last group is filled with LF bytes, never "=") -----------

const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void b64Encode(const unsigned char *p, size_t n, std::string &out)
{
    out.reserve(out.size() + (n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        unsigned char g[3] = {p[i], i + 1 < n ? p[i + 1] : static_cast<unsigned char>('\n'),
                              i + 2 < n ? p[i + 2] : static_cast<unsigned char>('\n')};
        out += kB64[g[0] >> 2];
        out += kB64[((g[0] & 3) << 4) | (g[1] >> 4)];
        out += kB64[((g[1] & 15) << 2) | (g[2] >> 6)];
        out += kB64[g[2] & 63];
    }
}

int b64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

bool b64Decode(const char *s, size_t n, std::vector<unsigned char> &out)
{
    if (n % 4)
        return false;
    out.resize(n / 4 * 3);
    for (size_t i = 0, o = 0; i < n; i += 4, o += 3) {
        int v[4];
        for (int k = 0; k < 4; ++k)
            if ((v[k] = b64Value(s[i + k])) < 0)
                return false;
        out[o] = static_cast<unsigned char>((v[0] << 2) | (v[1] >> 4));
        out[o + 1] = static_cast<unsigned char>(((v[1] & 15) << 4) | (v[2] >> 2));
        out[o + 2] = static_cast<unsigned char>(((v[2] & 3) << 6) | v[3]);
    }
    return true;
}

void putBE32(unsigned char *p, uint32_t v)
{
    if (_info_byte_order)
        v = _info_swap32(v);
    std::memcpy(p, &v, 4);
}

uint32_t getBE32(const unsigned char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return _info_byte_order ? _info_swap32(v) : v;
}

constexpr size_t kPayloadHeader = 12;
constexpr size_t kCheckChars = 32;

int storeBin(tInfos *h, const char *key, const void *data, int size, bool zip)
{
    if (size <= 0 || !data)
        return InfoSetTxtN(h, key, 0, nullptr);
    const auto *bytes = static_cast<const unsigned char *>(data);
    std::vector<unsigned char> payload(kPayloadHeader + size);
    uint8_t method = 0;
    uLongf stored = static_cast<uLongf>(size);
    if (zip && compress(payload.data() + kPayloadHeader, &stored, bytes, static_cast<uLong>(size)) == Z_OK &&
        stored < static_cast<uLongf>(size)) {
        method = 1;
    } else {
        stored = static_cast<uLongf>(size);
        std::memcpy(payload.data() + kPayloadHeader, bytes, size);
    }
    payload.resize(kPayloadHeader + stored);
    putBE32(payload.data(), static_cast<uint32_t>(size));
    putBE32(payload.data() + 4, static_cast<uint32_t>(stored));
    payload[8] = method;
    payload[9] = payload[10] = payload[11] = 0;

    std::string text;
    text.reserve(243);
    b64Encode(payload.data(), payload.size(), text);

    unsigned char check[24];
    uint32_t mask = _info_rand32();
    putBE32(check, static_cast<uint32_t>(text.size()) ^ mask);
    md5(text.data(), text.size(), check + 4);
    putBE32(check + 20, mask);
    std::string all;
    b64Encode(check, sizeof check, all);
    all += text;

    // 64 characters a line: the first holds the check header and the first 32 of the payload
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < all.size(); pos += 64)
        lines.push_back(all.substr(pos, 64));
    std::vector<const char *> ptrs;
    for (auto &l : lines)
        ptrs.push_back(l.c_str());
    ptrs.push_back(nullptr);
    return InfoSetTxtN(h, key, -1, ptrs.data());
}

int corrupt()
{
    return fail(InfoErr_BinCorrupt);
}
// No memory for the size the value declares: a read error of the system's kind, not corruption.
int noMemory()
{
    return fail(InfoErr_Read, ENOMEM);
}

} // namespace

int info::binFromLine(tInfos *h, Line *l, void **data, int *size)
{
    std::string all;
    for (Line *t = textLineAfter(l); t; t = textLineAfter(t))
        all += lineValue(h, t);
    if (all.empty()) {
        void *out = VQ_Malloc(1);
        if (data)
            *data = out;
        else
            std::free(out);
        if (size)
            *size = 0;
        return 0;
    }
    if (all.size() < kCheckChars)
        return corrupt();
    std::vector<unsigned char> check;
    if (!b64Decode(all.data(), kCheckChars, check))
        return corrupt();
    uint32_t len = getBE32(check.data()) ^ getBE32(check.data() + 20);
    const char *text = all.data() + kCheckChars;
    size_t textLen = all.size() - kCheckChars;
    unsigned char digest[16];
    md5(text, textLen, digest);
    if (textLen != len || std::memcmp(digest, check.data() + 4, 16) != 0)
        return corrupt();
    std::vector<unsigned char> payload;
    if (!b64Decode(text, textLen, payload) || payload.size() < kPayloadHeader)
        return corrupt();
    uint32_t usize = getBE32(payload.data());
    uint32_t ssize = getBE32(payload.data() + 4);
    uint8_t method = payload[8];
    size_t avail = payload.size() - kPayloadHeader;
    if (method > 1)
        return fail(InfoErr_BinFormat);
    // sizes come from the file: check them against the data present before allocating anything
    if (ssize > avail || usize > static_cast<uint32_t>(INT32_MAX))
        return corrupt();
    if (method == 0) {
        if (ssize != usize)
            return corrupt();
        void *out = VQ_TryMalloc(usize);
        if (!out)
            return noMemory();
        std::memcpy(out, payload.data() + kPayloadHeader, usize);
        if (data)
            *data = out;
        else
            std::free(out);
        if (size)
            *size = static_cast<int>(usize);
        return 0;
    }
    // zlib cannot expand more than about 1032:1, so a larger claim is a lie
    if (static_cast<uint64_t>(usize) > static_cast<uint64_t>(ssize) * 1032 + 64)
        return corrupt();
    unsigned char *out = static_cast<unsigned char *>(VQ_TryMalloc(usize));
    if (!out)
        return noMemory();
    z_stream zs{};
    zs.next_in = payload.data() + kPayloadHeader;
    zs.avail_in = ssize;
    zs.next_out = out;
    zs.avail_out = usize;
    int rc = inflateInit(&zs);
    if (rc == Z_OK) {
        rc = inflate(&zs, Z_FINISH);
        inflateEnd(&zs);
    }
    if (rc != Z_STREAM_END || zs.total_out != usize) {
        std::free(out);
        return corrupt();
    }
    if (data)
        *data = out;
    else
        std::free(out);
    if (size)
        *size = static_cast<int>(usize);
    return 0;
}

extern "C" int InfoSetBin(tInfos *h, const char *key, const void *data, int size)
{
    return storeBin(h, key, data, size, false);
}

extern "C" int InfoSetZBin(tInfos *h, const char *key, const void *data, int size)
{
    return storeBin(h, key, data, size, true);
}

extern "C" int InfoGetBin(void **data, int *size, tInfos *h, const char *key)
{
    Line *l = lookupRead(h, key);
    if (!l)
        return -1;
    if (l->kind != kTextKey)
        return fail(InfoErr_KeyType);
    return binFromLine(h, l, data, size);
}

extern "C" int InfoGetBinDef(void **data, int *size, tInfos *h, const char *key, void *def, int defsize)
{
    Line *l = lookupRead(h, key);
    if (!l) {
        if (data)
            *data = def;
        if (size)
            *size = defsize;
        return 1;
    }
    return InfoGetBin(data, size, h, key);
}
