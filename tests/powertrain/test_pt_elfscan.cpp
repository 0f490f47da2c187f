// Tests of the scan of a shared library for an imported "exit": small images of either class and
// byte order, the stand-in libraries of the tests, and images whose offsets, sizes and counts lie
// (read as "not imported", without reading past the image).
#include "elf_image.h"

#include "ElfScan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using elftest::Image;

namespace {

int scan(const Image &img)
{
    // A copy of exactly the image's size: the sanitizer sees any read past it.
    std::vector<unsigned char> copy(img.bytes);
    return ElfScan_Buffer(copy.data(), copy.size(), "exit");
}

} // namespace

TEST(ElfScan, FindsAnImportedExitInEitherClassAndByteOrder)
{
    const struct {
        const char *name;
        bool is64, big;
        std::vector<elftest::Symbol> symbols;
        uint32_t type;
        int found;
    } cases[] = {
        {"64-bit", true, false, {{"printf", 0}, {"exit", 0}}, 11, 1},
        {"with a version", true, false, {{"exit@GLIBC_2.2.5", 0}}, 11, 1},
        {"32-bit", false, false, {{"exit", 0}}, 11, 1},
        {"64-bit big-endian", true, true, {{"exit", 0}}, 11, 1},
        {"32-bit big-endian", false, true, {{"exit", 0}}, 2, 1},
        {"static symbol table", true, false, {{"exit", 0}}, 2, 1},
        {"defined, not imported", true, false, {{"exit", 7}}, 11, 0},
        {"other names", true, false, {{"_exit", 0}, {"exit_group", 0}, {"atexit", 0}, {"exi", 0}}, 11, 0},
        {"no symbol table", true, false, {{"exit", 0}}, 3, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(scan(elftest::build(c.is64, c.big, c.symbols, c.type)), c.found) << c.name;
}

TEST(ElfScan, TheStandInLibraries)
{
    EXPECT_EQ(ElfScan_File(VQ_FAKE_CRUISE_EXIT, "exit"), 1);
    EXPECT_EQ(ElfScan_File(VQ_FAKE_CRUISE, "exit"), 0);
    EXPECT_EQ(ElfScan_File(VQ_FAKE_CRUISE, "strcmp"), 1);
    EXPECT_EQ(ElfScan_File("/no/such/library.so", "exit"), 0);
    EXPECT_EQ(ElfScan_File(std::filesystem::path(VQ_FAKE_CRUISE).parent_path().c_str(), "exit"), 0);
}

// Every shorter copy of a good image, and images whose fields point beyond the image, their string
// table or the records, are no import, and nothing is read past the image.
TEST(ElfScan, TruncatedAndHostileImages)
{
    for (bool is64 : {true, false}) {
        const Image good = elftest::build(is64, false, {{"exit", 0}});
        ASSERT_EQ(scan(good), 1);
        for (size_t n = 0; n < good.bytes.size(); n++) {
            std::vector<unsigned char> part(good.bytes.begin(), good.bytes.begin() + (long)n);
            ASSERT_EQ(ElfScan_Buffer(part.data(), part.size(), "exit"), 0) << n;
        }
        const uint64_t huge = is64 ? 0xFFFFFFFFFFFFFF00ull : 0xFFFFFF00u;
        const struct {
            const char *name;
            std::function<void(Image &)> spoil;
        } cases[] = {
            {"section headers beyond the file", [&](Image &i) { i.putWord(i.shoffField(), i.bytes.size() + 8); }},
            {"section headers at the end of the address space", [&](Image &i) { i.putWord(i.shoffField(), huge); }},
            {"more sections than the file holds", [](Image &i) { i.put(i.shnumField(), 0xFFFF, 2); }},
            {"section header entries too small", [](Image &i) { i.put(i.shentsizeField(), 8, 2); }},
            {"extended count far too large",
             [&](Image &i) {
                 i.put(i.shnumField(), 0, 2);
                 i.putWord(i.sizeField(0), huge);
             }},
            {"string table link beyond the sections", [](Image &i) { i.put(i.linkField(1), 77, 4); }},
            {"string table beyond the file", [&](Image &i) { i.putWord(i.offsetField(2), huge); }},
            {"string table larger than the file", [&](Image &i) { i.putWord(i.sizeField(2), i.bytes.size() * 4); }},
            {"symbol table beyond the file", [&](Image &i) { i.putWord(i.offsetField(1), i.bytes.size() - 4); }},
            {"symbol table larger than the file", [&](Image &i) { i.putWord(i.sizeField(1), huge); }},
            {"symbol name beyond its string table", [](Image &i) { i.put(i.nameField(1), 0x7FFFFFFF, 4); }},
            {"name without its end", [](Image &i) { i.putWord(i.sizeField(2), 4); }},
        };
        for (const auto &c : cases) {
            Image img = elftest::build(is64, false, {{"exit", 0}});
            c.spoil(img);
            EXPECT_EQ(scan(img), 0) << c.name << (is64 ? " (64-bit)" : " (32-bit)");
        }
        // A symbol table entry size beyond the minimum only spaces the entries out.
        Image spaced = elftest::build(is64, false, {{"exit", 0}});
        spaced.putWord(spaced.entsizeField(1), 4 * spaced.symSize());
        EXPECT_EQ(scan(spaced), 0);
    }
}
