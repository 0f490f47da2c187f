// Binary values: layout of the stored text, compression choice, round trips, detection of damaged
// lines and hostile sizes inside a well-formed check header.
#include "test_info_util.h"
#include "InfoPriv.h"

#include <gtest/gtest.h>
#include <zlib.h>

using namespace infotest;

namespace {

// Stores byte blocks as text lines, damages or forges those lines, and reads them back through
// getBin, which copies the library's block into a vector and frees it. A failed read also gives an
// empty vector, so only the return code tells it from an empty value. The stored text is 32 base64
// characters for a 24-byte check header, then the encoded payload: unpacked size, stored size, a
// method byte, three zero bytes and the data. b64, be32 and setRawPayload build the same layout by
// hand, so that a test can put false sizes behind a matching check.
std::vector<unsigned char> getBin(tInfos *h, const char *key, int *rc = nullptr)
{
    void *data = nullptr;
    int size = -1;
    int r = InfoGetBin(&data, &size, h, key);
    if (rc)
        *rc = r;
    if (r != 0)
        return {};
    std::vector<unsigned char> out(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
    free(data);
    return out;
}

// Base64 of the library's flavour (short groups filled with LF bytes), for building hostile values.
std::string b64(const std::vector<unsigned char> &in)
{
    static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters. Missing bytes count as 10 and no "=" is written, so the
    // single byte 0x41 gives "QQoK"; the real length has to come from the size fields.
    for (size_t i = 0; i < in.size(); i += 3) {
        unsigned g0 = in[i], g1 = i + 1 < in.size() ? in[i + 1] : 10, g2 = i + 2 < in.size() ? in[i + 2] : 10;
        out += a[g0 >> 2];
        out += a[((g0 & 3) << 4) | (g1 >> 4)];
        out += a[((g1 & 15) << 2) | (g2 >> 6)];
        out += a[g2 & 63];
    }
    return out;
}

// Writes x with the highest byte first, so 60 becomes 00 00 00 3C. The vector must already reach
// at + 4, as nothing is grown here.
void be32(std::vector<unsigned char> &v, size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = static_cast<unsigned char>(x >> (24 - 8 * i));
}

// A binary value whose check header is right for whatever payload it carries.
void setRawPayload(tInfos *h, const char *key, const std::vector<unsigned char> &payload);

TEST(InfoBin, OneByteLayout)
{
    Handle h;
    unsigned char one = 0x41;
    ASSERT_EQ(InfoSetBin(h, "B", &one, 1), 0);
    std::vector<std::string> lines = txt(h, "B");
    ASSERT_EQ(lines.size(), 1u);
    // 24 check bytes make 8 groups of four characters; 12 header bytes and one data byte make 5
    // groups, the last one filled up. The 52 characters fit on one line of 64.
    EXPECT_EQ(lines[0].size(), 52u); // 32 check characters and 20 for 13 payload bytes
    EXPECT_EQ(getBin(h, "B"), std::vector<unsigned char>{0x41});
}

TEST(InfoBin, CompressionOnlyWhenItShrinks)
{
    Handle h, back;
    std::vector<unsigned char> zeros(100, 0), noise(100);
    // A fixed seed makes the noise the same on every run. The top byte of each step varies enough
    // that compression gains nothing, while 100 zeros shrink well.
    uint32_t x = 12345;
    for (auto &b : noise)
        b = static_cast<unsigned char>((x = x * 1103515245 + 12345) >> 24);
    InfoSetZBin(h, "Z", zeros.data(), 100);
    InfoSetZBin(h, "N", noise.data(), 100);
    InfoSetBin(h, "Big", std::vector<unsigned char>(1000, 7).data(), 1000);
    EXPECT_LT(txt(h, "Z").size(), txt(h, "N").size());
    // Goes through the written file text into a second handle, so line breaking and scanning are
    // part of the round trip.
    readText(back, written(h));
    EXPECT_EQ(getBin(back, "Z"), zeros);
    EXPECT_EQ(getBin(back, "N"), noise);
    EXPECT_EQ(getBin(back, "Big"), std::vector<unsigned char>(1000, 7));
    for (const std::string &l : txt(back, "Big"))
        EXPECT_LE(l.size(), 64u);
}

TEST(InfoBin, EveryWriteUsesANewMaskButReadsTheSame)
{
    Handle h;
    const char data[] = "some bytes";
    InfoSetBin(h, "A", data, sizeof data);
    // Kept as a copy, because the next InfoSetBin replaces the value. Stored text can't be used to
    // tell whether two binary values are equal; the decoded bytes can.
    std::string first = txt(h, "A")[0];
    InfoSetBin(h, "A", data, sizeof data);
    EXPECT_NE(txt(h, "A")[0], first);
    EXPECT_EQ(getBin(h, "A"), std::vector<unsigned char>(data, data + sizeof data));
}

TEST(InfoBin, DamageIsDetected)
{
    Handle h;
    std::vector<unsigned char> data(200);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i);
    InfoSetBin(h, "B", data.data(), 200);
    std::vector<std::string> lines = txt(h, "B");
    ASSERT_GT(lines.size(), 2u);
    for (size_t li = 0; li < lines.size(); ++li) {
        std::vector<std::string> bad = lines;
        bad[li][li % bad[li].size()] = bad[li][li % bad[li].size()] == 'A' ? 'B' : 'A';
        // These pointers lead into the strings of bad, which must stay unchanged until InfoSetTxt
        // has returned.
        std::vector<const char *> p;
        for (auto &s : bad)
            p.push_back(s.c_str());
        p.push_back(nullptr);
        InfoSetTxt(h, "Bad", p.data());
        int rc = 0;
        getBin(h, "Bad", &rc);
        EXPECT_EQ(rc, -1) << li;
        EXPECT_EQ(InfoErrno, 28) << li;
    }
    std::vector<const char *> p;
    // Stops one line early. Every line that remains is intact, so the loss shows only in a check
    // over the whole text.
    for (size_t i = 0; i + 1 < lines.size(); ++i)
        p.push_back(lines[i].c_str());
    p.push_back(nullptr);
    InfoSetTxt(h, "Short", p.data()); // the last line is gone
    int rc = 0;
    getBin(h, "Short", &rc);
    EXPECT_EQ(InfoErrno, 28);
    InfoSetTxtV(h, "Text", "not binary", "at all", nullptr);
    getBin(h, "Text", &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(InfoErrno, 28);
}

TEST(InfoBin, EmptyMissingAndWrongKind)
{
    Handle h;
    readText(h, kHead11 + "S = x\nE:\n");
    int rc = 0;
    EXPECT_TRUE(getBin(h, "E", &rc).empty());
    EXPECT_EQ(rc, 0);
    // Size 0 still creates the key, as a text key (kind 2), whatever the data pointer refers to.
    InfoSetBin(h, "Z", "abc", 0);
    EXPECT_EQ(InfoKeyKind(h, "Z"), 2);
    getBin(h, "S", &rc);
    EXPECT_EQ(InfoErrno, 12);
    getBin(h, "M", &rc);
    EXPECT_EQ(InfoErrno, 11);
    char def[] = "dflt";
    void *data = nullptr;
    int size = 0;
    // The default comes back as the caller's own array with the size given, 4, which leaves out
    // the closing zero. It must not be freed.
    EXPECT_EQ(InfoGetBinDef(&data, &size, h, "M", def, 4), 1);
    EXPECT_EQ(data, def);
    EXPECT_EQ(size, 4);
}

void setRawPayload(tInfos *h, const char *key, const std::vector<unsigned char> &payload)
{
    std::string text = b64(payload);
    std::vector<unsigned char> check(24, 0);
    // Length and digest are taken over the encoded text, not the raw payload, so encoding has to
    // come first. The last four of the 24 header bytes stay zero.
    be32(check, 0, static_cast<uint32_t>(text.size())); // mask word 0
    info::md5(text.data(), text.size(), check.data() + 4);
    // Header and payload can be encoded apart and joined because 24 is a multiple of 3: the header
    // leaves no short group in the middle.
    std::string all = b64(check) + text;
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < all.size(); pos += 64)
        lines.push_back(all.substr(pos, 64));
    std::vector<const char *> p;
    for (auto &s : lines)
        p.push_back(s.c_str());
    p.push_back(nullptr);
    InfoSetTxt(h, key, p.data());
}

TEST(InfoBin, Md5KnownDigests)
{
    // The 80-character input is longer than one 64-byte MD5 block, so it covers carrying the state
    // from block to block; the empty one consists of padding alone.
    const std::pair<const char *, const char *> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"}};
    for (auto [in, hex] : cases) {
        unsigned char d[16];
        info::md5(in, strlen(in), d);
        char buf[33];
        for (int i = 0; i < 16; ++i)
            snprintf(buf + 2 * i, 3, "%02x", d[i]);
        EXPECT_STREQ(buf, hex) << in;
    }
}

// One forged header: usize and ssize are the unpacked and stored sizes it claims, dataBytes is
// what really follows it, and code is the expected InfoErrno, with 0 for a value that must be
// readable.
struct HostileCase {
    const char *name;
    uint32_t usize, ssize;
    uint8_t method;
    size_t dataBytes;
    int code;
};

TEST(InfoBin, HostileSizesGiveCodesNotAllocations)
{
    const HostileCase cases[] = {
        {"stored size beyond data", 10, 1000, 0, 10, 28},
        {"sizes differ when stored", 10, 5, 0, 10, 28},
        {"4 GB claimed, stored", 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 10, 28},
        {"4 GB claimed, compressed", 0xFFFFFFF0u, 10, 1, 10, 28},
        {"unknown method", 10, 10, 7, 10, 29},
        {"bad zlib stream", 10, 10, 1, 10, 28},
        {"well formed", 10, 10, 0, 10, 0},
    };
    for (const HostileCase &c : cases) {
        Handle h;
        // Filling with 0x55 gives the well-formed case known data, and gives the compressed cases
        // bytes that are no zlib stream.
        std::vector<unsigned char> payload(12 + c.dataBytes, 0x55);
        be32(payload, 0, c.usize);
        be32(payload, 4, c.ssize);
        payload[8] = c.method;
        payload[9] = payload[10] = payload[11] = 0;
        setRawPayload(h, "B", payload);
        int rc = 0;
        std::vector<unsigned char> got = getBin(h, "B", &rc);
        if (c.code) {
            EXPECT_EQ(rc, -1) << c.name;
            EXPECT_EQ(InfoErrno, c.code) << c.name;
        } else {
            EXPECT_EQ(rc, 0) << c.name;
            EXPECT_EQ(got, std::vector<unsigned char>(10, 0x55));
        }
    }
    Handle shortPayload;
    // Three bytes are fewer than the 12 of the payload header, so the value must be refused
    // although its check is right.
    setRawPayload(shortPayload, "B", {1, 2, 3});
    int rc = 0;
    getBin(shortPayload, "B", &rc);
    EXPECT_EQ(InfoErrno, 28);
}

TEST(InfoBin, CompressedPayloadThatDoesNotFillItsSize)
{
    Handle h;
    std::vector<unsigned char> src(50, 'a');
    // compressBound gives the room needed at worst; compress then sets zlen to the length really
    // used, and the payload is sized by that.
    uLongf zlen = compressBound(50);
    std::vector<unsigned char> z(zlen);
    compress(z.data(), &zlen, src.data(), 50);
    std::vector<unsigned char> payload(12 + zlen);
    be32(payload, 0, 60); // claims more than the stream holds
    be32(payload, 4, static_cast<uint32_t>(zlen));
    payload[8] = 1;
    std::copy(z.begin(), z.begin() + zlen, payload.begin() + 12);
    setRawPayload(h, "B", payload);
    int rc = 0;
    getBin(h, "B", &rc);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(InfoErrno, 28);
    // With the true size of 50 the same stream is accepted, which shows that the claim of 60 alone
    // caused the refusal. The value is built anew because a changed size field changes the digest.
    be32(payload, 0, 50);
    setRawPayload(h, "B", payload);
    EXPECT_EQ(getBin(h, "B"), src);
}

} // namespace
