// The infofile reader: files and memory blocks, whole-file failures with their codes, line cutting,
// includes (nested, failing, self and cyclic), partial reads and the error texts.
#include "test_info_util.h"
#include "InfoPriv.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace infotest;

namespace {

// A failure of the whole file returns -1 and sets InfoErrno. Its message has line number -1 and an
// empty Line, as no line of the file is to blame.
TEST(InfoRead, MissingFileGivesCode6WithTheSystemText)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    EXPECT_EQ(InfoRead(&e, h, scratch("no/such/file.info").c_str()), -1);
    EXPECT_EQ(InfoErrno, 6);
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{-1, std::strerror(ENOENT)}}));
    EXPECT_STREQ(e->Line, "");
    // InfoStrError puts the system's text in brackets behind its own, while the message list holds
    // the system's text alone.
    EXPECT_EQ(std::string(InfoStrError()), std::string("File read error (") + std::strerror(ENOENT) + ")");
}

TEST(InfoRead, DirectoryGivesCode3)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    EXPECT_EQ(InfoRead(&e, h, VQ_TEST_BINARY_DIR), -1);
    EXPECT_EQ(InfoErrno, 3);
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{-1, "Invalid file type"}}));
}

TEST(InfoRead, FifoIsRefusedWithoutWaitingForAWriter)
{
    // Opening a FIFO for reading normally blocks until some process opens it for writing. A reader
    // that did so would hang this test instead of failing it.
    std::string fifo = scratch("a.fifo");
    // A FIFO left behind by an aborted run would make mkfifo fail.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Handle h;
    EXPECT_EQ(InfoRead(nullptr, h, fifo.c_str()), -1);
    EXPECT_EQ(InfoErrno, 3);
    unlink(fifo.c_str());
}

TEST(InfoRead, EmptyFileReadsNothingAndKeepsTheVersion)
{
    Handle h;
    spit(scratch("empty.info"), "");
    EXPECT_EQ(InfoRead(nullptr, h, scratch("empty.info").c_str()), 0);
    // With no head line to read, the handle keeps version 1001, and writing it gives just the 1.1
    // head line.
    EXPECT_EQ(InfoGetFormatVersion(h), 1001);
    EXPECT_EQ(written(h), kHead11);
}

TEST(InfoRead, LinesAreNumberedWithoutFinalLineFeedAndCrDropped)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    std::string text = "one\r\ntwo\nthree";
    EXPECT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 3);
    auto errs = errors(e);
    ASSERT_EQ(errs.size(), 3u);
    EXPECT_EQ(errs[0].first, 1);
    EXPECT_EQ(errs[2].first, 3);
    EXPECT_STREQ(e->Line, "one");
    EXPECT_STREQ(InfoGetFilename(h), "memory block");
}

// A NUL byte ends the text of its line where it stands: what follows it on the line would be lost
// without a word ("0.<NUL>01" read as 0). Every such line is a parse error, naming the key.
TEST(InfoRead, ANulByteInALineIsAParseErrorNamingItsKey)
{
    using namespace std::string_literals;
    const struct {
        std::string body;
        int line;
        std::string error;
    } cases[] = {
        {"DStore.dtFile = 0.\0"s
         "01\n",
         2, "NUL byte in the line of 'DStore.dtFile': the text behind it is not read."},
        {"a = 1\n# a comment \0 cut\n"s, 3, "NUL byte in the line: the text behind it is not read."},
        {"T:\n\t1 2\n\t3\0 4\n"s, 4, "NUL byte in the line: the text behind it is not read."},
        {"k = a \\\n  b\0c\n"s, 2, "NUL byte in the line of 'k': the text behind it is not read."},
        {"\0\n"s, 2, "NUL byte in the line: the text behind it is not read."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.body);
        Handle h;
        const std::string text = kHead11 + c.body;
        tInfoErrMsg *e = nullptr;
        // The result is the number of line errors, so a NUL byte counts as one bad line and
        // doesn't fail the whole read with -1.
        EXPECT_EQ(InfoReadMem(&e, h, text.data(), text.size()), 1);
        EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{c.line, c.error}}));
    }
}

TEST(InfoRead, ForeignBytesInTheFirst50)
{
    // Four control bytes near the start are still accepted and five make the read fail, so the two
    // runs stand on either side of the limit.
    for (int n : {4, 5}) {
        Handle h;
        std::string text = "a = 1\n" + std::string(n, '\x01') + "\n";
        tInfoErrMsg *e = nullptr;
        int rc = InfoReadMem(&e, h, text.data(), text.size());
        if (n == 4) {
            // The line of control bytes may itself count as an error, so only a failure of the
            // whole read is ruled out here.
            EXPECT_GE(rc, 0);
            EXPECT_EQ(str(h, "a"), "1");
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(InfoErrno, 4);
            EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{-1, "Invalid file data"}}));
            // The refusal comes before anything is stored: "a = 1" stands ahead of the foreign
            // bytes and still leaves no key.
            EXPECT_EQ(InfoKeyKind(h, "a"), 0);
        }
    }
    Handle late;
    // The 60 characters and the line feed put the first high byte at offset 61. There are five of
    // them, as many as the control bytes that were refused above.
    std::string text = std::string(60, '#') + "\n\xff\xfe\xfd\xfc\xfb = high bytes\n";
    EXPECT_EQ(readText(late, text), 0); // bytes above 0x7F are fine past the first 50
}

TEST(InfoRead, NestedIncludesParseInline)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    std::string main = fixture("include_main.info");
    // The one error comes from the innermost file. It stops neither that read nor the files around
    // it: Level1.Tail and Main.After stand behind the nested includes and are still read.
    EXPECT_EQ(InfoRead(&e, h, main.c_str()), 1);
    EXPECT_EQ(str(h, "Main.Before"), "1");
    EXPECT_EQ(str(h, "Level1.Key"), "one");
    EXPECT_EQ(str(h, "Level2.Key"), "two");
    EXPECT_EQ(str(h, "Level1.Tail"), "x");
    EXPECT_EQ(str(h, "Main.After"), "2");
    // the error in the innermost file names that file and its own line number
    auto errs = errors(e);
    ASSERT_EQ(errs.size(), 1u);
    EXPECT_EQ(errs[0].first, 2);
    EXPECT_EQ(errs[0].second, "Unknown line type. (File " + fixture("inc/level2.info") + ")");
    // The included lines take the place of the include statements, and the bad line is kept as
    // text, so writing loses nothing of it.
    EXPECT_EQ(written(h), kHead11 + "# main file\nMain.Before = 1\n\nLevel1.Key = one\n\nLevel2.Key = two\n"
                                    "Level2 bad line\nLevel1.Tail = x\nMain.After = 2\n");
}

TEST(InfoRead, IncludeLoopsAreRefusedAtTheIncludeLine)
{
    Handle self;
    tInfoErrMsg *e = nullptr;
    // The error stands in the file that was passed to InfoRead, so its text has no "(File ...)"
    // part. In the cycle below it arises in cycle_b.info and names that file. In both cases
    // reading goes on behind the refused line.
    EXPECT_EQ(InfoRead(&e, self, fixture("self.info").c_str()), 1);
    EXPECT_EQ(errors(e),
              (std::vector<std::pair<int, std::string>>{{3, "Recursive include of '" + fixture("self.info") + "'"}}));
    EXPECT_EQ(str(self, "Self.After"), "2");

    Handle cyc;
    EXPECT_EQ(InfoRead(&e, cyc, fixture("cycle_a.info").c_str()), 1);
    EXPECT_EQ(errors(e),
              (std::vector<std::pair<int, std::string>>{{3, "Recursive include of '" + fixture("cycle_a.info") +
                                                                "' (File " + fixture("cycle_b.info") + ")"}}));
    EXPECT_EQ(str(cyc, "A.Key"), "a");
    EXPECT_EQ(str(cyc, "B.After"), "b2");
    // the refused include line stays as it was, so the file is written back unchanged
    EXPECT_EQ(written(cyc), kHead11 + "A.Key = a\n\nB.Key = b\n!inc \"cycle_a.info\"\nB.After = b2\n");
}

// An include fan-out of a few kilobytes (ten includes a level, seven levels) and a file of empty
// lines stop at the read's limits with an error naming what was not read, instead of taking the
// machine's memory.
TEST(InfoRead, IncludesAndLinesAreLimitedPerRead)
{
    const std::string dir = scratch("fanout");
    std::filesystem::create_directories(dir);
    // Levels 0 to 6 each include the next level ten times, so reading everything would take 10 +
    // 100 + ... + 10^7 includes, over 11 million, from eight small files.
    for (int level = 0; level < 7; level++) {
        std::string text = kHead11 + (level == 0 ? "Level0 = x\n" : "# level\n");
        for (int i = 0; i < 10; i++)
            text += "!include \"level" + std::to_string(level + 1) + ".info\"\n";
        spit(dir + "/level" + std::to_string(level) + ".info", text);
    }
    spit(dir + "/level7.info", kHead11 + "# leaf\n");
    Handle fan;
    tInfoErrMsg *e = nullptr;
    EXPECT_GT(InfoRead(&e, fan, (dir + "/level0.info").c_str()), 0);
    ASSERT_NE(e, nullptr);
    // rfind with position 0 tests for a prefix. Which level the refused include belongs to is left
    // open.
    EXPECT_EQ(std::string(e->Msg).rfind("More than 1000 includes, '" + dir + "/level", 0), 0u) << e->Msg;
    EXPECT_EQ(str(fan, "Level0"), "x");

    const std::string empty = dir + "/empty_lines.info";
    // 2^22 line feeds are 4194304 empty lines, and the head line makes one more than the limit.
    spit(empty, kHead11 + std::string((size_t(1) << 22), '\n'));
    Handle lines;
    // Too many lines in the file itself fail the read with -2, not the -1 of a file that can't be
    // read, and the message has no line number.
    EXPECT_EQ(InfoRead(&e, lines, empty.c_str()), -2);
    EXPECT_EQ(errors(e).at(0), (std::pair<int, std::string>{-1, "More than 4194304 lines"}));
    Handle includer;
    const std::string text = kHead11 + "K = 1\n!include \"" + empty + "\"\n";
    // Reached through an include, the same file costs only one error at the include line, and the
    // includer's own keys stay.
    EXPECT_EQ(InfoReadMem(&e, includer, text.data(), text.size()), 1);
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{
                             {3, "More than 4194304 lines or 2 GB with '" + empty + "', not read"}}));
    EXPECT_EQ(str(includer, "K"), "1");
    // Takes away the include tree and the file of about 4 MB.
    std::filesystem::remove_all(dir);
}

TEST(InfoRead, FailingIncludesBecomeCommentLines)
{
    Handle h;
    tInfoErrMsg *e = nullptr;
    EXPECT_EQ(InfoRead(&e, h, fixture("missing_include.info").c_str()), 1);
    EXPECT_EQ(errors(e), (std::vector<std::pair<int, std::string>>{{2, std::strerror(ENOENT)}}));
    EXPECT_EQ(str(h, "K"), "1");
    // The failed include line is kept as it was, so the file is written back unchanged and the
    // statement isn't lost.
    EXPECT_EQ(written(h), slurp(fixture("missing_include.info")));

    Handle bad;
    std::string text = kHead11 + "!include no-quotes.info\n!include \"open\n!frobnicate\n!p\nK = 1\n";
    EXPECT_EQ(InfoReadMem(&e, bad, text.data(), text.size()), 3);
    EXPECT_EQ(errors(e),
              (std::vector<std::pair<int, std::string>>{
                  {2, "Invalid include statement"}, {3, "Invalid include statement"}, {4, "Unknown line type."}}));
    EXPECT_EQ(written(bad), kHead11 + "!include no-quotes.info\n!include \"open\n!frobnicate\nK = 1\n");
}

TEST(InfoRead, IncludeOfADirectoryOrForeignFile)
{
    std::filesystem::create_directories(scratch("incdir/sub"));
    spit(scratch("incdir/binary.dat"), std::string(20, '\x02'));
    spit(scratch("incdir/future.info"), "#INFOFILE1.5 - Do not remove this line!\nx = 1\n");
    spit(scratch("incdir/main.info"),
         kHead11 + "!include \"sub\"\n!include \"binary.dat\"\n!include \"future.info\"\nK = 1\n");
    Handle h;
    tInfoErrMsg *e = nullptr;
    EXPECT_EQ(InfoRead(&e, h, scratch("incdir/main.info").c_str()), 3);
    EXPECT_EQ(errors(e),
              (std::vector<std::pair<int, std::string>>{
                  {2, "Invalid file type"}, {3, "Invalid file data"}, {4, "Incompatible infofile / matrix format"}}));
    // The codes of the failed includes must not remain in InfoErrno, because the outer read itself
    // succeeded.
    EXPECT_EQ(InfoErrno, 0);
    EXPECT_EQ(InfoKeyKind(h, "x"), 0);
}

TEST(InfoRead, IncludeDirectoryOfTheReadFile)
{
    // includes are looked up beside the file being read; a file in "/" has the directory "/"
    const std::pair<const char *, const char *> cases[] = {{"/x.info", "/"},    {"x.info", "."}, {"a/b.info", "a"},
                                                           {"/a/b.info", "/a"}, {"/", "/"},      {"a/", "a"}};
    // The directory is what stands before the last slash: "a/" gives "a", and a name without a
    // slash gives ".". Only for "/x.info" and "/" is the slash itself kept, as nothing would be
    // left otherwise.
    for (auto [path, dir] : cases)
        EXPECT_EQ(info::dirNameOf(path), dir) << path;
}

TEST(InfoRead, PartialReadParsesTheFirstBytes)
{
    spit(scratch("part.info"), kHead11 + "First = 1\nSecond = 22222\n");
    Handle h;
    // "First = 1" with its line feed takes 10 bytes and "Second = " takes 9, so 21 bytes behind
    // the head line end after two of the five digits.
    EXPECT_EQ(InfoReadPart(h, scratch("part.info").c_str(), static_cast<int>(kHead11.size()) + 21), 0);
    EXPECT_EQ(str(h, "First"), "1");
    EXPECT_EQ(str(h, "Second"), "22"); // the cut line is parsed as it is
    EXPECT_STREQ(InfoGetFilename(h), scratch("part.info").c_str());
    Handle missing;
    // A missing file fails as it does with InfoRead: -1 and code 6.
    EXPECT_EQ(InfoReadPart(missing, scratch("nope.info").c_str(), 10), -1);
    EXPECT_EQ(InfoErrno, 6);
}

TEST(InfoRead, AReadAppendsToTheLinesAlreadyThere)
{
    Handle h;
    readText(h, kHead11 + "a = 1\n");
    // The second read goes into the same handle without clearing it: b is added, and for a, which
    // both texts set, the later value counts.
    readText(h, kHead11 + "b = 2\na = 3\n");
    EXPECT_EQ(str(h, "a"), "3");
    EXPECT_EQ(str(h, "b"), "2");
}

TEST(InfoRead, ErrorTexts)
{
    // Codes 6 and 7 are left out because their texts depend on the system error. 18 and -3 stand
    // for codes without a text, which are shown by number.
    const std::pair<int, const char *> cases[] = {{0, "No error"},
                                                  {1, "Internal error in infofile library"},
                                                  {2, "Bad file name"},
                                                  {3, "Invalid file type"},
                                                  {4, "Invalid file data"},
                                                  {5, "Incompatible infofile / matrix format"},
                                                  {8, "Bad key"},
                                                  {9, "Bad subkey"},
                                                  {10, "Too many subkeys"},
                                                  {11, "No such key"},
                                                  {12, "Key type / matrix type mismatch"},
                                                  {13, "Illegal matrix type"},
                                                  {14, "Incompatible matrix format"},
                                                  {15, "Matrix header is not present or contains an error"},
                                                  {16, "Syntax error in table data"},
                                                  {17, "Illegal number of table elements"},
                                                  {28, "Corrupt binary data"},
                                                  {29, "Unknown binary format"},
                                                  {18, "Illegal error code (18)"},
                                                  {-3, "Illegal error code (-3)"}};
    for (auto [code, text] : cases) {
        // InfoStrError takes no argument and goes by the global InfoErrno, so setting that is
        // enough to get any text.
        InfoErrno = code;
        EXPECT_STREQ(InfoStrError(), text) << code;
    }
    InfoErrno = 7;
    // The system's part of the text comes from InfoSysErrno, a separate variable, so it doesn't
    // depend on what errno holds by then.
    InfoSysErrno = ENOSPC;
    EXPECT_EQ(std::string(InfoStrError()), std::string("File write error (") + std::strerror(ENOSPC) + ")");
    // InfoErrno is global, so the made-up code is cleared before other tests run.
    InfoErrno = 0;
}

} // namespace
