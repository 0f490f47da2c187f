// The infofile writer: byte-exact rewrite of unchanged 1.1 lines, generated lines in key and value
// form, conversion of 1.0 files, the version-1 writer and the output streams and their failures.
#include "test_info_util.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"
#include "common/FileSizeLimit.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace infotest;

namespace {

TEST(InfoWrite, NewHandleWritesKeysInTheOrderFirstSet)
{
    Handle h;
    InfoSetStr(h, "z", "1");
    InfoSetInt(h, "a", 2);
    InfoSetStr(h, "m", "");
    InfoSetStr(h, "z", "3");
    EXPECT_EQ(written(h), kHead11 + "z = 3\na = 2\nm =\n");
}

TEST(InfoWrite, UnchangedLinesAreReproducedByteForByte)
{
    Handle h;
    std::string text = kHead11 +
                       "# comment with   blanks  \n\n   \t\nkey   =    value with blanks   \n"
                       "\"quoted key \"=\"  v  \"\n[Sec]   trailing\n.rel=1\nT:   ignored\n\tline \\\n  cont\n"
                       "    four blanks\nlong = a \\\n   b\nweird line\n";
    readText(h, text);
    InfoSetStr(h, "Sec.rel", "2");
    std::string expect = text;
    expect.replace(expect.find(".rel=1"), 6, "Sec.rel = 2");
    EXPECT_EQ(written(h), expect);
}

TEST(InfoWrite, NormalisationsOfAnUnchangedFile)
{
    Handle h;
    readText(h, "#INFOFILE1.1  other text\r\nT:\r\n\t   \r\n\t\"\"\nlast = 1");
    EXPECT_EQ(written(h), kHead11 + "T:\n\t\"\"\n\t\"\"\nlast = 1\n");
}

struct FormCase {
    const char *key;
    const char *value;
    const char *line; // expected generated line
};

TEST(InfoWrite, KeyAndValueFormsSurviveARead)
{
    const FormCase cases[] = {
        {"plain", "value", "plain = value"},
        {"a:b", "1", "a\\:b = 1"},
        {"a=b:c", "1", "\"a\\=b\\:c\" = 1"}, // two separators: quoted, and escaped inside the quotes
        {"[x]", "1", "\"\\[x\\]\" = 1"},
        {" lead", "1", "\" lead\" = 1"},
        {"q\"k\\", "1", "q\\\"k\\\\ = 1"},
        {"#hash", "1", "\\#hash = 1"},
        {"!bang", "1", "\\!bang = 1"},
        {"nl\nkey", "1", "nl\\nkey = 1"},
        {".lead", "1", "\\.lead = 1"},
        {". both ", "1", "\"\\. both \" = 1"},
        {"v", " lead", "v = \" lead\""},
        {"v", "trail\t", "v = \"trail\t\""},
        {"v", "\"q", "v = \"\\\"q\""},
        {"v", "in\"side", "v = in\"side"},
        {"v", "back\\slash", "v = back\\\\slash"},
        {"v", "two\nlines\r", "v = two\\nlines\\r"},
        {"v", "x # y", "v = x # y"},
    };
    for (const FormCase &c : cases) {
        Handle h, back;
        InfoSetStr(h, c.key, c.value);
        std::string out = written(h);
        EXPECT_EQ(out, kHead11 + c.line + "\n") << c.key;
        tInfoErrMsg *e = nullptr;
        EXPECT_EQ(InfoReadMem(&e, back, out.data(), out.size()), 0) << c.key;
        EXPECT_EQ(str(back, c.key), c.value) << c.key;
    }
}

TEST(InfoWrite, TextLinesInValueForm)
{
    Handle h, back;
    const char *lines[] = {"", "  lead", "plain", "\"q", "tab\tin", nullptr};
    InfoSetTxt(h, "T", lines);
    std::string out = written(h);
    EXPECT_EQ(out, kHead11 + "T:\n\t\"\"\n\t\"  lead\"\n\tplain\n\t\"\\\"q\"\n\ttab\tin\n");
    readText(back, out);
    EXPECT_EQ(txt(back, "T"), (std::vector<std::string>{"", "  lead", "plain", "\"q", "tab\tin"}));
}

TEST(InfoWrite, Version10FileIsRegeneratedIn11)
{
    Handle h, back;
    std::string v10 = "# old file\n[Vehicle]\n.Mass = \"1 000\" kg\nName = a\\\\b \\\n   more\nT:\n\t\"  x\"\n"
                      "Path = C:\\dir\n";
    readText(h, v10);
    std::string out = written(h);
    EXPECT_EQ(out, kHead11 + "# old file\n[Vehicle]\nVehicle.Mass = 1 000 kg\nName = a\\\\b more\nT:\n"
                             "\t\"  x\"\nPath = C:dir\n");
    readText(back, out);
    EXPECT_EQ(str(back, "Vehicle.Mass"), "1 000 kg");
    EXPECT_EQ(str(back, "Name"), "a\\b more");
    EXPECT_EQ(txt(back, "T"), (std::vector<std::string>{"  x"}));
}

TEST(InfoWrite, Version1Writer)
{
    Handle h;
    readText(h, kHead11 + "keep = as read\nchange = x\n");
    InfoSetStr(h, "change", " padded\"q");
    InfoSetStr(h, "empty", "");
    InfoSetTxtV(h, "T", "a", nullptr);
    EXPECT_EQ(written(h, true), kHead10 + "keep = as read\nchange = \" padded\\\"q\"\nempty = \"\"\nT:\n\ta\n");
    Handle back;
    readText(back, written(h, true));
    EXPECT_EQ(str(back, "change"), " padded\"q");
    EXPECT_EQ(str(back, "empty"), "");
}

// The 1.0 format has no escape for a line feed: written raw, the rest of a value would come back
// as a key of its own. Such a handle is refused and the file left as it was; the 1.1 writer keeps
// the value, and an unchanged line read with "\n" in it is still written as it was read.
TEST(InfoWrite, Version1WriterRefusesLineEndsInKeysAndValues)
{
    const std::string path = uniqueScratch();
    {
        Handle before;
        InfoSetStr(before, "old", "file");
        ASSERT_EQ(InfoWrite_v1(before, path.c_str()), 0);
    }
    const char *cases[][2] = {{"Note", "x\nEvil = 1"}, {"Note", "x\r"}, {"T", "one\ntwo"}, {"A\nB", "v"}};
    for (const auto &c : cases) {
        Handle h;
        if (std::string(c[0]) == "T")
            InfoSetTxtV(h, c[0], "first", c[1], nullptr);
        else
            InfoSetStr(h, c[0], c[1]);
        EXPECT_EQ(InfoWrite_v1(h, path.c_str()), -1) << c[1];
        EXPECT_EQ(InfoErrno, 7) << c[1];
        EXPECT_EQ(slurp(path), kHead10 + "old = file\n") << c[1];
        Handle back;
        readText(back, written(h));
        if (std::string(c[0]) == "T")
            EXPECT_EQ(txt(back, "T"), (std::vector<std::string>{"first", c[1]}));
        else
            EXPECT_EQ(str(back, c[0]), c[1]);
        EXPECT_EQ(InfoKeyKind(back, "Evil"), 0);
    }

    Handle read;
    readText(read, kHead11 + "k = a\\nb\n");
    EXPECT_EQ(written(read, true), kHead10 + "k = a\\nb\n");
}

TEST(InfoWrite, StandardStreamsAndBadPaths)
{
    Handle h;
    InfoSetStr(h, "k", "v");
    testing::internal::CaptureStdout();
    EXPECT_EQ(InfoWrite(h, "stdout"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), kHead11 + "k = v\n");
    EXPECT_STREQ(InfoGetFilename(h), "stdout");

    std::filesystem::create_directories(scratch("a_directory"));
    EXPECT_EQ(InfoWrite(h, scratch("a_directory").c_str()), -1);
    EXPECT_EQ(InfoErrno, 2);
    EXPECT_EQ(InfoWrite(h, scratch("no/such/dir/x.info").c_str()), -1);
    EXPECT_EQ(InfoErrno, 7);
    EXPECT_FALSE(std::filesystem::exists(scratch("no/such/dir")));
}

// A file written again holds the new text only: shorter, longer, and then empty.
TEST(InfoWrite, AFileWrittenAgainHoldsOnlyTheNewText)
{
    const std::string path = uniqueScratch();
    for (size_t len : {5000u, 10u, 20000u, 0u}) {
        Handle h;
        if (len > 0)
            InfoSetStr(h, "k", std::string(len, 'x').c_str());
        ASSERT_EQ(InfoWrite(h, path.c_str()), 0) << len;
        EXPECT_EQ(slurp(path), kHead11 + (len > 0 ? "k = " + std::string(len, 'x') + "\n" : "")) << len;
    }
}

TEST(InfoWrite, WriteErrorsAreReported)
{
    // A file-size limit makes the write fail the way a full disk does.
    // The file held a longer text before: nothing of it may stay behind the failed write.
    const std::string path = scratch("too_big.info");
    {
        Handle before;
        InfoSetStr(before, "old", std::string(8000, 'o').c_str());
        ASSERT_EQ(InfoWrite(before, path.c_str()), 0);
    }
    Handle h;
    InfoSetStr(h, "k", std::string(100000, 'x').c_str());
    int code = 0;
    const int rc = vqtest::WithFileSizeLimit(4096, [&] {
        const int r = InfoWrite(h, path.c_str());
        code = InfoErrno;
        return r;
    });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(code, 7);
    // The old file stays whole; the unfinished new one is gone.
    EXPECT_EQ(slurp(path), kHead11 + "old = " + std::string(8000, 'o') + "\n");
    for (const auto &e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_EQ(e.path().filename().string().rfind("too_big.info.tmp", 0), std::string::npos) << e.path();
}

// A program killed while it writes an infofile leaves the old file whole: the new text goes into a
// file beside it, which replaces the old one only when complete. (The file-size limit kills the
// writer with SIGXFSZ in the middle of its write.)
TEST(InfoWrite, AWriterKilledMidwayLeavesTheOldFileWhole)
{
    const std::string path = (vqtest::ScratchDir() / "killed.info").string();
    const std::string old = kHead11 + "old = " + std::string(8000, 'o') + "\n";
    spit(path, old);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_DFL);
        rlimit small{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &small);
        tInfos *h = InfoNew();
        InfoSetStr(h, "k", std::string(100000, 'x').c_str());
        InfoWrite(h, path.c_str());
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    EXPECT_EQ(slurp(path), old);
}

// What is in the file's place decides how it is written: a link is replaced by the new file (the
// file it points to stays as it was), a FIFO or a directory is refused without blocking, so is a
// link that leads to a directory (the link kept), and a file its owner made read-only stays as it is.
TEST(InfoWrite, WhatStandsInTheFilesPlace)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    Handle h;
    InfoSetStr(h, "k", "new");
    const std::string outside = (dir / "outside.info").string();
    spit(outside, "kept\n");
    std::filesystem::create_symlink(outside, dir / "link.info");
    ASSERT_EQ(InfoWrite(h, (dir / "link.info").c_str()), 0);
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.info"));
    EXPECT_EQ(slurp((dir / "link.info").string()), kHead11 + "k = new\n");
    EXPECT_EQ(slurp(outside), "kept\n");

    vqtest::MakeFifo(dir / "fifo.info");
    int rc = 0;
    int code = 0; // the library's error number is the writing thread's own
    ASSERT_TRUE(vqtest::FinishesWithin(dir / "fifo.info", [&] {
        rc = InfoWrite(h, (dir / "fifo.info").c_str());
        code = InfoErrno;
    }));
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(code, InfoErr_BadFileName);

    std::filesystem::create_directory(dir / "elsewhere");
    std::filesystem::create_directory_symlink(dir / "elsewhere", dir / "dirlink.info");
    EXPECT_EQ(InfoWrite(h, (dir / "dirlink.info").c_str()), -1);
    EXPECT_EQ(InfoErrno, InfoErr_BadFileName);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "dirlink.info"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));

    if (geteuid() != 0) { // root may write any file
        const std::string locked = (dir / "locked.info").string();
        spit(locked, "kept\n");
        std::filesystem::permissions(locked, std::filesystem::perms::owner_read);
        EXPECT_EQ(InfoWrite(h, locked.c_str()), -1);
        EXPECT_EQ(InfoErrno, InfoErr_Write);
        EXPECT_EQ(slurp(locked), "kept\n");
    }
    // A file written again keeps its permissions.
    const std::string shared = (dir / "shared.info").string();
    spit(shared, "old\n");
    std::filesystem::permissions(shared, std::filesystem::perms(0640));
    ASSERT_EQ(InfoWrite(h, shared.c_str()), 0);
    EXPECT_EQ(std::filesystem::status(shared).permissions(), std::filesystem::perms(0640));
    // Nothing is left beside the files.
    for (const auto &e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(InfoWrite, KeyOrderDump)
{
    Handle h;
    readText(h, kHead11 + "b = 2\n# c\na.x:\n\tl\na = 1\n");
    char buf[256] = {};
    FILE *fp = fmemopen(buf, sizeof buf, "w");
    ASSERT_EQ(InfoWriteKeyOrder(h, fp), 0);
    fclose(fp);
    EXPECT_STREQ(buf, "a = 1\na.x:\n\tl\nb = 2\n");
}

} // namespace
