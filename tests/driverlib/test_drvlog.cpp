// The driver library's log: the default writer's line forms by code, the log file and its failure,
// the host's handler, the banner and the error-index rule.
#include "DrvRecord.h"
#include "MsgCapture.h"
#include "VqTestScratch.h"
#include "common/Fifo.h"

#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

namespace {

// Binary mode keeps line ends as written, so the comparisons are byte for byte. A file that cannot
// be opened reads as an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The log is one global record, KVTDrvLog, shared by the whole process. Closing it after each test
// lets the next one begin with an inactive log, which several tests below depend on.
class DrvLog : public ::testing::Test {
protected:
    void TearDown() override { KVTDrv_LogDelete(); }
    std::string file = (vqtest::ScratchDir() / "drv.prot").string();
};

TEST_F(DrvLog, DefaultWriterWritesEachCodeInTheFormOfItsRange)
{
    ASSERT_EQ(KVTDrv_LogInit(file.c_str()), 0);
    EXPECT_EQ(KVTDrvLog.Active, 1);
    EXPECT_STREQ(KVTDrvLog.LogFName, file.c_str());
    // Both ends of a range are tried where the form could change, such as 3 and 99 or 100 and 199.
    // Code 1 gets a tab but no line end, code 2 passes unchanged, and from 100 on a prefix names
    // the severity. The row for 100 shows that a trailing CR LF in the text becomes a single line
    // end.
    const struct {
        int code;
        const char *text, *line;
    } cases[] = {
        {1, "row", "\trow"},
        {2, "raw\n", "raw\n"},
        {3, "low", "\tlow\n"},
        {10, "detail", "\tdetail\n"},
        {99, "detail", "\tdetail\n"},
        {100, "note\r\n", "MESSAGE\tnote\n"},
        {199, "note", "MESSAGE\tnote\n"},
        {200, "warn", "WARNING\twarn\n"},
        {325, "error", "ERROR\terror\n"},
        {401, "fatal", "FATALERROR\tfatal\n"},
        {500, "silent", ""},
    };
    // The pieces are joined without separators: since code 1 ends no line, the file begins with
    // "\trowraw\n".
    std::string expected;
    for (const auto &c : cases) {
        KVTDrv_ThrowEx(c.code, "%s", c.text);
        expected += c.line;
    }
    // Code 0 goes to standard output even while a log file is open.
    testing::internal::CaptureStdout();
    KVTDrv_ThrowEx(0, "banner %d", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "banner 7\n");
    // Read while the log is still open, so each message must have reached the file by the time its
    // call returns. The comparison also shows that the banner did not go there.
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(DrvLog, BeforeAnyInitialisationAndAfterAFailedOpenMessagesGoToStandardOutput)
{
    testing::internal::CaptureStdout();
    KVTDrv_ThrowEx(200, "early");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING\tearly\n");

    // The parent directories do not exist, so the open fails with the system's reason, which the
    // expected text below includes.
    const std::string missing = (vqtest::ScratchDir() / "no" / "such" / "dir.prot").string();
    testing::internal::CaptureStdout();
    EXPECT_EQ(KVTDrv_LogInit(missing.c_str()), 1);
    KVTDrv_ThrowEx(300, "after");
    // One capture spans both calls, which fixes their order: the complaint about the file first,
    // then the message that fell back to standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Can't open the KVTDriver logfile '" + missing + "': No such file or directory\nERROR\tafter\n");
    EXPECT_EQ(KVTDrvLog.Active, 0);

    // A name too long for the record is not opened under another name.
    const std::string tooLong = file + std::string(2100, 'x');
    testing::internal::CaptureStdout();
    EXPECT_EQ(KVTDrv_LogInit(tooLong.c_str()), 1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Can't open the KVTDriver logfile"), std::string::npos);
}

// The protocol is written at its place, never through a link (whose target stays as it was), and a
// FIFO there is refused without waiting for a reader; either is named with the reason.
TEST_F(DrvLog, ALinkOrAFifoInTheProtocolsPlaceIsRefusedNamingIt)
{
    const std::filesystem::path dir = vqtest::ScratchDir(), outside = dir / "outside.txt";
    const std::string link = (dir / "link.driver.prot").string(), fifo = (dir / "fifo.driver.prot").string();
    std::ofstream(outside) << "outside\n";
    // A link left by an earlier run would make create_symlink throw.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(outside, link);
    vqtest::MakeFifo(fifo);
    for (const auto &[path, why] :
         {std::pair<std::string, std::string>{link, "is a symbolic link"}, {fifo, "is no regular file"}}) {
        testing::internal::CaptureStdout();
        int rc = 0;
        // Opening a FIFO for writing normally blocks until a reader appears, hence the time limit
        // around the call. rc starts at 0, so the check for 1 fails if the call never sets it.
        EXPECT_TRUE(vqtest::WriterFinishesWithin(fifo, [&] { rc = KVTDrv_LogInit(path.c_str()); })) << path;
        EXPECT_EQ(rc, 1);
        KVTDrv_ThrowEx(300, "after");
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "Can't open the KVTDriver logfile '" + path + "': " + why + "\nERROR\tafter\n");
    }
    // The link's target was neither truncated nor appended to.
    EXPECT_EQ(readFile(outside.string()), "outside\n");
}

TEST_F(DrvLog, TextsAreCutAt1023Characters)
{
    ASSERT_EQ(KVTDrv_LogInit(file.c_str()), 0);
    const std::string text(3000, 'a');
    // The limit applies to the text alone: of 3000 characters 1023 remain, and with the tab and
    // the line end the file holds 1025 bytes.
    KVTDrv_ThrowEx(10, "%s", text.c_str());
    EXPECT_EQ(readFile(file), "\t" + std::string(1023, 'a') + "\n");
}

TEST_F(DrvLog, AHostHandlerGetsEveryCodeAndNothingIsWrittenByTheLibrary)
{
    drvtest::MsgCapture msgs;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    KVTDrv_ThrowEx(0, "zero");
    KVTDrv_ThrowEx(300, "error");
    // A code above the default writer's ranges still reaches the handler with its number
    // unchanged.
    KVTDrv_ThrowEx(650, "beyond");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(msgs.messages().size(), 3u);
    EXPECT_EQ(msgs.messages()[2].code, 650);
    EXPECT_EQ(KVTDrvLog.File, nullptr);
    EXPECT_STREQ(KVTDrvLog.LogFName, "");
}

TEST_F(DrvLog, DeletingLeavesAnInactiveLogAsItIsAndClosesNoStandardStream)
{
    // Everything is cleared first so that a delete which reset the record would show as a changed
    // value.
    KVTDrv_LogNothing();
    KVTDrv_LogDelete(); // inactive: nothing changes
    EXPECT_EQ(KVTDrvLog.Everything, 0);
    // Without a name the log goes to stderr, a stream the library did not open and must not close.
    EXPECT_EQ(KVTDrv_LogInit(nullptr), 0);
    EXPECT_EQ(KVTDrvLog.File, stderr);
    EXPECT_EQ(KVTDrvLog.Everything, 1); // every initialisation writes everything again
    KVTDrv_LogDelete();
    EXPECT_EQ(KVTDrvLog.Active, 0);
    EXPECT_EQ(fprintf(stderr, "%s", ""), 0); // still open
}

TEST_F(DrvLog, BannerHasElevenLinesWithVersionAndBuild)
{
    drvtest::MsgCapture msgs;
    KVTDrv_LogLogo(10);
    const auto m = msgs.messages();
    // Stops the test here on a wrong count, since the fixed indexes below would otherwise run past
    // the end.
    ASSERT_EQ(m.size(), 11u);
    EXPECT_EQ(m[0].text, std::string(77, '_'));
    EXPECT_EQ(m[5].text, std::string(77, '_'));
    EXPECT_EQ(m[2].text, " KVTDriver  Version 6.7.0");
    EXPECT_EQ(m[8].text.rfind(" Version 6.7.0 #15048 compiled ", 0), 0u) << m[8].text;
    // Only the start and the end of this line are compared, the end being the compile time built
    // into the library.
    EXPECT_EQ(m[8].text.substr(m[8].text.size() - std::string(KVTDrv_CompileTime).size()), KVTDrv_CompileTime);
    for (int i : {1, 6, 9, 10})
        EXPECT_EQ(m[i].text, "");
    for (const auto &line : m)
        EXPECT_EQ(line.code, 10);
    // The compile time is yy/mm/dd hh:mm:ss.
    const std::string t = KVTDrv_CompileTime;
    ASSERT_EQ(t.size(), 17u);
    EXPECT_TRUE(t[2] == '/' && t[5] == '/' && t[8] == ' ' && t[11] == ':' && t[14] == ':') << t;
}

TEST(DrvErrInd, FirstErrorStaysAndLowerCodesReplaceEachOther)
{
    // Below 300 the later code wins even if it is lower, so 202 then 200 gives 200. From 300 on
    // the stored code withstands a lower one: 401 then 300 stays 401.
    const struct {
        int first, second, result;
    } cases[] = {{202, 200, 200}, {300, 200, 300}, {401, 300, 401}, {0, 316, 316}};
    for (const auto &c : cases) {
        // The index persists in the record, so each pair needs a fresh one.
        auto drv = drvtest::newRecord();
        KVTDrv_ErrIndSet(drv.get(), c.first);
        KVTDrv_ErrIndSet(drv.get(), c.second);
        EXPECT_EQ(drv->ErrInd, c.result) << c.first << " then " << c.second;
    }
}

} // namespace
