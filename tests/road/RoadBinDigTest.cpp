// Binary digitised-road files: conversion from a text point list and back through the header and
// point readers, the bytes of the file checked apart from the readers, keyword and column lines,
// thinning, blocks and point kinds written by hand, refused headers, files cut short, a failed
// conversion that leaves the target as it was, and File segments from such a file.
#include "RoadTestFiles.h"
#include "RoadTestNet.h"
#include "common/Fifo.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps the bytes unchanged. A file that can't be opened also gives an empty string,
// so an empty result alone doesn't show that the file exists.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The bytes are widened through uint8_t, because a plain char may be signed and a byte of 128 or
// more would then fill the upper bits with ones. The bytes 00 00 01 B0 give 432. All four must lie
// within the string; callers check the size or the conversion's result first.
uint32_t be32(const std::string &b, size_t at)
{
    return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
           (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
}

// Joins two big-endian words, the high one first, and copies the bits into the double, which
// avoids reading an integer through a pointer of another type.
double beF64(const std::string &b, size_t at)
{
    uint64_t u = (uint64_t(be32(b, at)) << 32) | be32(b, at + 4);
    double v;
    memcpy(&v, &u, 8);
    return v;
}

float beF32(const std::string &b, size_t at)
{
    uint32_t u = be32(b, at);
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Bytes of a file built by hand.
struct Bytes {
    std::string b;
    void u8(int v) { b += static_cast<char>(v); }
    void u32(uint32_t v)
    {
        // The shifts run 24, 16, 8, 0, so the highest byte comes first and be32 reads the same
        // value back.
        for (int k = 3; k >= 0; --k)
            b += static_cast<char>(v >> (8 * k));
    }
    void f32(float f)
    {
        uint32_t u;
        memcpy(&u, &f, 4);
        u32(u);
    }
    void f64(double v)
    {
        uint64_t u;
        memcpy(&u, &v, 8);
        // The high half goes first, in the order beF64 expects.
        u32(static_cast<uint32_t>(u >> 32));
        u32(static_cast<uint32_t>(u));
    }
    // A header of the given version, size field and point kind; the rest zero.
    void header(int version, uint32_t size, int kind)
    {
        // The bytes written depend on the version alone, not on the size field. A test can thus
        // claim a size of 428 or 433 over a header that really has 432 bytes.
        size_t length = version == 1 ? 368 : 432;
        std::string h(length, '\0');
        // Eight bytes are copied, the closing zero of the text among them.
        memcpy(h.data(), "DIGROAD", 8);
        h[8] = static_cast<char>(version);
        h[9] = 1;
        // The readers report this byte as the mode -1, the value for a file without a coordinate
        // mode.
        h[10] = static_cast<char>(255);
        for (int k = 0; k < 4; ++k)
            h[12 + k] = static_cast<char>(size >> (8 * (3 - k)));
        h[32] = static_cast<char>(kind);
        // The zeros around the four letters end the name, so no terminator needs copying.
        memcpy(h.data() + 41, "hand", 4);
        b += h;
    }
};


// Each oddity in this text has its check below: an indented keyword is ignored while an indented
// column line counts, the two TXT lines are joined, the columns name y before x, comments and
// blank lines may stand among the data, and the third of the four points lacks its last two
// values.
const char *source = "#NAME Test road\n"
                     " #VERSION 9.9\n"
                     "#VERSION 1.2\n"
                     "#TXT first line\n"
                     "#TXT second line\n"
                     "#STARTDIR 45.5\n"
                     "#WIDTHLEFT 3.25\n"
                     "#WIDTHRIGHT 2.75\n"
                     "#SMOOTH 0.5 1.5 2.5\n"
                     "#GCS_FR0 1 2 3\n"
                     "#GCS_WGS84 48.5 11.25 500\n"
                     "#GCS_MODE FlatEarth\n"
                     "#LIC licence text\n"
                     "\n"
                     "\t:y x z q\n"
                     "100 1000 5.0 0.01\n"
                     "# a comment among the data\n"
                     "\n"
                     "110 1000 5.5 0.02\n"
                     "120 1005\n"
                     "130 1010 6.5 0.04\n";

} // namespace

TEST(RoadBinDig, ConversionRoundTripsThroughBothReaders)
{
    std::string src = scratchFile("road.txt", source);
    std::string bin = scratchFile("road.dig", "");
    // Widths of -1 and empty texts leave the source's values in force; the right width of 3.5 is
    // given here and wins over 2.75.
    ASSERT_EQ(roadCreateBinDigFile(src.c_str(), bin.c_str(), -1.0f, 3.5f, "", "", "", -1.0f, ""), 0);

    // The bytes, read apart from the road library's readers.
    std::string b = readAll(bin);
    // The header is followed by a tag and a count of 4 bytes each, four records of 24 bytes (two
    // doubles and two floats) and the closing tag: 540 bytes in all.
    ASSERT_EQ(b.size(), 432u + 8 + 4 * 24 + 4);
    // The explicit length keeps the zero byte in the expected string; without it the text would
    // end after seven characters.
    EXPECT_EQ(b.substr(0, 8), std::string("DIGROAD\0", 8));
    EXPECT_EQ(b[8], 2);
    EXPECT_EQ(b[9], 1);
    EXPECT_EQ(b[10], 0); // FlatEarth
    EXPECT_EQ(be32(b, 12), 432u);
    EXPECT_EQ(beF32(b, 16), 45.5f);
    EXPECT_EQ(beF32(b, 20), 3.25f);
    EXPECT_EQ(beF32(b, 24), 3.5f); // the caller's right width replaces the source's
    EXPECT_EQ(be32(b, 28), 4u);
    EXPECT_EQ(b[32], 3);
    // Reading the field as a C string also checks that it is closed by a zero byte.
    EXPECT_STREQ(b.c_str() + 33, "1.2");
    EXPECT_STREQ(b.c_str() + 329, "licence text");
    EXPECT_EQ(beF32(b, 368), 0.5f);
    EXPECT_EQ(beF64(b, 408), 48.5);
    EXPECT_EQ(be32(b, 432), 0u);
    EXPECT_EQ(be32(b, 436), 4u);
    EXPECT_EQ(beF64(b, 440), 1000.0); // x comes from the second column
    EXPECT_EQ(beF64(b, 448), 100.0);
    EXPECT_EQ(beF32(b, 456), 5.0f);
    EXPECT_EQ(beF32(b, 460), 0.01f);
    // The third record starts 48 bytes after the first, and its elevation follows the two
    // coordinates, 16 bytes further on.
    EXPECT_EQ(beF32(b, 440 + 2 * 24 + 16), 5.5f); // a short line keeps the values before
    EXPECT_EQ(be32(b, b.size() - 4), 5u);

    tRoadBinFileInfo info;
    ASSERT_EQ(RoadGetBinFileInfo(bin.c_str(), &info), 0);
    EXPECT_STREQ(info.name, "Test road");
    EXPECT_STREQ(info.version, "1.2");
    EXPECT_STREQ(info.txt, "first line\nsecond line");
    EXPECT_EQ(info.widthLeft, 3.25);
    EXPECT_EQ(info.widthRight, 3.5);
    EXPECT_EQ(info.startDir, 45.5);
    EXPECT_EQ(info.smooth[2], 2.5);
    EXPECT_EQ(info.gcsFr0[2], 3.0);
    EXPECT_EQ(info.gcsWgs84[1], 11.25);
    EXPECT_EQ(info.gcsMode, 0);
    EXPECT_EQ(info.nPoints, 4);

    Loaded l(bin);
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    const tRoadExtFile *f = l.f;
    EXPECT_EQ(f->kind, ROAD_EXTF_DIGROAD);
    ASSERT_EQ(f->nPoints, 4);
    EXPECT_EQ(f->origin[0], 1000.0);
    EXPECT_EQ(f->origin[1], 100.0);
    EXPECT_EQ(f->origin[2], 5.0);
    // Points are kept relative to the first one: 1010 - 1000 = 10 and 130 - 100 = 30.
    EXPECT_EQ(f->points[3][0], 10.0);
    EXPECT_EQ(f->points[3][1], 30.0);
    ASSERT_TRUE(f->elev && f->slope);
    EXPECT_EQ(f->elev->items[3].value, 6.5); // elevations as read, not relative
    EXPECT_FLOAT_EQ(f->slope->items[2].value, 0.02f);
    // The straight distances add up to 10 + 2 * 11.18 = 32.36 m; the tolerance is wide enough for
    // a length that doesn't follow them exactly.
    EXPECT_NEAR(f->s[3], 10.0 + 2 * std::hypot(5.0, 10.0), 0.5);

    // The caller's texts replace the source's; the description stays within its 255 characters.
    std::string longTxt;
    // Three lines of 200 characters joined by line breaks make 602, well over the limit. The break
    // at index 200 shows that the text is cut at its end and not line by line.
    for (int i = 0; i < 3; ++i)
        longTxt += "#TXT " + std::string(200, 'a' + i) + "\n";
    std::string src2 = scratchFile("long.txt", longTxt + ":x y\n0 0\n1 0\n");
    // The target still holds the first conversion, so this call also shows that an existing file
    // is replaced.
    ASSERT_EQ(roadCreateBinDigFile(src2.c_str(), bin.c_str(), 1.0f, -1.0f, "v2", "new name", "", 0.0f, "l"), 0);
    ASSERT_EQ(RoadGetBinFileInfo(bin.c_str(), &info), 0);
    EXPECT_STREQ(info.name, "new name");
    EXPECT_STREQ(info.version, "v2");
    EXPECT_EQ(strlen(info.txt), 255u);
    EXPECT_EQ(info.txt[200], '\n');
    EXPECT_EQ(info.gcsMode, -1);
    EXPECT_EQ(info.smooth[0], -1.0);
    EXPECT_EQ(info.widthLeft, 1.0);
}

TEST(RoadBinDig, ColumnAndKeywordLines)
{
    struct Case {
        const char *text;
        int result;
        int kind;
        int columns;
        const char *name;
        int gcsMode;
    };
    // The first five rows succeed. An unknown column name ends the list, so the z after foo is
    // dropped and two columns remain; an unknown mode gives -1, and a keyword without a value
    // gives an empty name. The others fail: data before the column line, no x column, an empty
    // column line, or none at all.
    const Case cases[] = {
        {":x y slope\n1 2 3\n", 0, 2, 3, "", -1},
        {":x y foo z\n1 2 3 4\n", 0, 0, 2, "", -1},
        {"#NAME A\n #NAME B\n:x y z\n", 0, 1, 3, "A", -1},
        {"#GCS_MODE Elsewhere\n#NAME\n:x y\n", 0, 0, 2, "", -1},
        {"#GCS_MODE GaussKrueger\n:x y\n", 0, 0, 2, "", 1},
        {"1 2\n:x y\n", -1, 0, 0, "", 0},
        {":y z\n", -1, 0, 0, "", 0},
        {":\n", -1, 0, 0, "", 0},
        {"#NAME only keywords\n", -1, 0, 0, "", 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.text);
        std::string src = scratchFile("cols.txt", k.text);
        std::string bin = scratchFile("cols.dig", "");
        ASSERT_EQ(roadCreateBinDigFile(src.c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), k.result);
        if (k.result != 0) {
            // A failed conversion leaves the target as it was (here: empty).
            EXPECT_EQ(readAll(bin), "");
            continue;
        }
        std::string b = readAll(bin);
        EXPECT_EQ(b[32], k.kind);
        EXPECT_EQ(be32(b, 28), static_cast<uint32_t>(k.columns));
        tRoadBinFileInfo info;
        ASSERT_EQ(RoadGetBinFileInfo(bin.c_str(), &info), 0);
        EXPECT_STREQ(info.name, k.name);
        EXPECT_EQ(info.gcsMode, k.gcsMode);
    }
}

TEST(RoadBinDig, FailedConversionLeavesTheTargetAlone)
{
    std::string good = scratchFile("good.txt", ":x y\n0 0\n5 0\n");
    std::string bin = scratchFile("keep.dig", "");
    ASSERT_EQ(roadCreateBinDigFile(good.c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), 0);
    std::string before = readAll(bin);
    std::string bad = scratchFile("bad.txt", "no column line\n");
    EXPECT_EQ(roadCreateBinDigFile(bad.c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), -1);
    EXPECT_EQ(readAll(bin), before);
    // A file that can't be opened gives -32, be it the source or, in the next call, a target in a
    // directory that doesn't exist. Content that can't be used gives -1.
    EXPECT_EQ(roadCreateBinDigFile((bad + ".none").c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), -32);
    EXPECT_EQ(roadCreateBinDigFile(good.c_str(), (bin + ".dir/x.dig").c_str(), -1, -1, "", "", "", -1, ""), -32);
    EXPECT_EQ(readAll(bin), before);
    // No temporary file stays behind.
    size_t files = 0;
    for ([[maybe_unused]] auto &e : std::filesystem::directory_iterator(std::filesystem::path(bin).parent_path()))
        ++files;
    // The three are good.txt, keep.dig and bad.txt. The count needs a scratch directory that holds
    // nothing from other tests.
    EXPECT_EQ(files, 3u);
}

// A link in the target's place is replaced with its target untouched; a FIFO there is refused
// without waiting for a reader.
TEST(RoadBinDig, ALinkInTheTargetsPlaceIsReplacedAndAFifoRefused)
{
    namespace fs = std::filesystem;
    const std::string good = scratchFile("good.txt", ":x y\n0 0\n5 0\n");
    const std::string outside = scratchFile("outside.txt", "outside\n");
    const fs::path link = fs::path(good).parent_path() / "link.dig", fifo = fs::path(good).parent_path() / "fifo.dig";
    // Leftovers of an earlier run have to go, because create_symlink throws when the name is
    // taken.
    fs::remove(link);
    fs::remove(fifo);
    fs::create_symlink(outside, link);
    ASSERT_EQ(roadCreateBinDigFile(good.c_str(), link.c_str(), -1, -1, "", "", "", -1, ""), 0);
    EXPECT_FALSE(fs::is_symlink(link));
    // Had the conversion written through the link, this file would now hold the road.
    EXPECT_EQ(readAll(outside), "outside\n");
    EXPECT_EQ(readAll(link).substr(0, 8), std::string("DIGROAD\0", 8));
    vqtest::MakeFifo(fifo);
    int rc = 0;
    // Opening a FIFO for writing normally blocks until a reader comes, so the call runs under a
    // time limit and a hang shows up as a failure.
    EXPECT_TRUE(vqtest::WriterFinishesWithin(
        fifo, [&] { rc = roadCreateBinDigFile(good.c_str(), fifo.c_str(), -1, -1, "", "", "", -1, ""); }));
    EXPECT_EQ(rc, -32);
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(fifo);
    fs::remove(link);
}

TEST(RoadBinDig, ReaderThinsNearPointsAndKeepsTheLast)
{
    struct Case {
        std::vector<double> xs;
        std::vector<double> kept;
    };
    // In the first case 0.1 lies closer than 0.25 m to the point before it and is dropped. In the
    // second the near point is the last one and stays, so that the road keeps its full length.
    const Case cases[] = {{{0, 0.1, 1}, {0, 1}}, {{0, 1, 1.1}, {0, 1, 1.1}}};
    for (const Case &k : cases) {
        Bytes f;
        f.header(2, 432, 1);
        f.u32(0);
        f.u32(static_cast<uint32_t>(k.xs.size()));
        for (double x : k.xs) {
            f.f64(x);
            f.f64(0.0);
            // The elevation is ten times x, which shows below that dropping a point drops its
            // elevation with it.
            f.f32(static_cast<float>(10 * x));
        }
        // No closing tag is written here; the reader accepts a file that ends after a complete
        // block.
        Loaded l(scratchFile("thin.dig", f.b));
        ASSERT_GE(l.idx, 0) << lastError(l.h.get());
        ASSERT_EQ(l.f->nPoints, static_cast<int>(k.kept.size()));
        for (size_t i = 0; i < k.kept.size(); ++i) {
            EXPECT_EQ(l.f->points[i][0], k.kept[i]);
            EXPECT_FLOAT_EQ(l.f->elev->items[i].value, static_cast<float>(10 * k.kept[i]));
        }
        // The message is expected in both cases, even where all three points are kept.
        EXPECT_TRUE(anyMessage(l.h.get(), 0,
                               "Reading ext. file: number of dig. points reduced (detected min. dist "
                               "0.10m, allowed 0.25m)"));
    }
}

TEST(RoadBinDig, BlocksKindsAndHeaders)
{
    // Two points blocks with a tag 7 between them form one list; kind 5 carries four more values.
    Bytes f;
    f.header(2, 432, 5);
    for (int block = 0; block < 2; ++block) {
        f.u32(0);
        f.u32(2);
        for (int i = 0; i < 2; ++i) {
            // The two blocks give x = 0, 10 and then 20, 30, so a lost or repeated block would
            // show in the fourth point.
            double x = 10.0 * (2 * block + i);
            f.f64(x);
            f.f64(1.0);
            f.f32(static_cast<float>(x / 10));
            f.f32(0.5f);
            // The value 99 occurs nowhere else. If these four floats weren't skipped, the next
            // point would be read from the wrong place.
            for (int e = 0; e < 4; ++e)
                f.f32(99.0f);
        }
        // The tag stands alone with no data after it, and the reader has to go on with the next
        // block.
        if (block == 0)
            f.u32(7);
    }
    f.u32(5);
    Loaded l(scratchFile("blocks.dig", f.b));
    ASSERT_GE(l.idx, 0) << lastError(l.h.get());
    ASSERT_EQ(l.f->nPoints, 4);
    EXPECT_EQ(l.f->points[3][0], 30.0);
    EXPECT_EQ(l.f->elev->items[3].value, 3.0);
    EXPECT_EQ(l.f->slope->items[1].value, 0.5);

    // Header sizes and versions: 368 with version 1 is read, 428 and more than 432 are refused.
    struct Case {
        int version;
        uint32_t size;
        int info;
        int load;
    };
    // The last row has a valid size and is refused for its version alone. The info reader answers
    // a bad header with -36, while loading gives -32; a load of 0 is the index of the first file.
    const Case cases[] = {{1, 368, 0, 0}, {2, 428, -36, -32}, {2, 433, -36, -32}, {3, 432, -36, -32}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.size);
        Bytes h;
        h.header(k.version, k.size, 0);
        h.u32(0);
        h.u32(4);
        for (int i = 0; i < 4; ++i) {
            h.f64(i * 2.0);
            h.f64(0.0);
        }
        std::string path = scratchFile("header.dig", h.b);
        tRoadBinFileInfo info;
        EXPECT_EQ(RoadGetBinFileInfo(path.c_str(), &info), k.info);
        if (k.info == 0) {
            EXPECT_EQ(info.gcsMode, -1);
            // The smoothing values start at byte 368, just past the end of a version 1 header, so
            // they are reported as not given.
            EXPECT_EQ(info.smooth[0], -1.0);
            EXPECT_EQ(info.nPoints, 4);
            EXPECT_STREQ(info.name, "hand");
        } else {
            // info isn't initialised before the call, so the reader must clear it even when it
            // refuses the file.
            EXPECT_STREQ(info.name, "");
        }
        Loaded ld(path);
        EXPECT_EQ(ld.idx, k.load);
    }
    tRoadBinFileInfo info;
    // The seven bytes are too few for a header, which counts as a bad header and not as a file
    // that can't be opened.
    EXPECT_EQ(RoadGetBinFileInfo(scratchFile("short.dig", "DIGROAD").c_str(), &info), -36);
    EXPECT_EQ(RoadGetBinFileInfo("/no/such/file.dig", &info), -32);
}

TEST(RoadBinDig, FileCutShortIsAnError)
{
    // A count beyond the bytes present, and a block whose last record is cut.
    for (uint32_t count : {1000000000u, 3u}) {
        SCOPED_TRACE(count);
        Bytes f;
        f.header(2, 432, 0);
        f.u32(0);
        f.u32(count);
        for (int i = 0; i < 2; ++i) {
            f.f64(i * 5.0);
            f.f64(0.0);
        }
        f.f64(15.0);
        Loaded l(scratchFile("cut.dig", f.b));
        EXPECT_EQ(l.idx, -32);
        EXPECT_TRUE(anyError(l.h.get(), "points block cut short")) << lastError(l.h.get());
    }
    Bytes nan;
    nan.header(2, 432, 0);
    nan.u32(0);
    nan.u32(2);
    nan.f64(0.0);
    nan.f64(0.0);
    // The block is complete this time, so the value itself has to cause the refusal.
    nan.f64(std::nan(""));
    nan.f64(0.0);
    Loaded l(scratchFile("nan.dig", nan.b));
    EXPECT_EQ(l.idx, -32);
    EXPECT_TRUE(anyError(l.h.get(), "point that is no number"));
}

// The points lie on a circle of radius 50 m, 0.025 rad or 1.25 m apart, which is far enough that
// none is thinned out. Forty steps make 1 rad and so a length of 50 m, while the height climbs
// from 2 to 4 m.
TEST(RoadBinDig, FileSegmentFromABinaryRoad)
{
    std::string text = ":x y z\n";
    for (int i = 0; i <= 40; ++i) {
        double a = i * 0.025;
        text += std::to_string(50.0 * std::sin(a)) + " " + std::to_string(50.0 * (1 - std::cos(a))) + " " +
                std::to_string(2.0 + 0.05 * i) + "\n";
    }
    std::string src = scratchFile("arc.txt", text), bin = scratchFile("arc.dig", "");
    ASSERT_EQ(roadCreateBinDigFile(src.c_str(), bin.c_str(), -1, -1, "", "", "", -1, ""), 0);
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = fileSeg(bin.c_str());
    seg.param[0] = 1.0; // absolute coordinates
    seg.useElevation = 1;
    ASSERT_GE(RoadAddSegment(road, linkId, &seg, -1), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 50.0, 0.05);
    double xyz[3];
    ASSERT_EQ(roadLinkCalcXYZ(road, linkRec(road, linkId)->idx, xyz, nullptr, 25.0, 0.0), 0);
    // Half way, at s = 25, the angle is 0.5 rad. That is point 20, with a height of 2 + 0.05 * 20
    // = 3 m and x = 23.97 m.
    EXPECT_NEAR(xyz[2], 2.0 + 0.05 * 20, 0.02);
    EXPECT_NEAR(xyz[0], 50.0 * std::sin(0.5), 0.01);
}
