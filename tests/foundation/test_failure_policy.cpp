// The failure policy of the foundation: every refusable allocation or write of reading and writing
// a parameter file and of the log fails once in turn and must end in a clear error (or a complete
// result), never a crash or a leak; a fixed allocation that fails ends the program with one report.
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "VQMem.h"
#include "test_info_util.h"

#include "VqTestScratch.h"
#include "common/FaultSim.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

using infotest::kHead11;
using infotest::slurp;
using infotest::spit;

namespace {

// A parameter file with an included file, a table and a compressed binary value.
std::string writeParameterFiles(const std::string &dir, std::vector<unsigned char> &bin)
{
    bin.resize(3000);
    for (size_t i = 0; i < bin.size(); ++i)
        bin[i] = static_cast<unsigned char>(i % 7);
    spit(dir + "/inc.info", kHead11 + "Inc.Value = 7\n");
    tInfos *h = InfoNew();
    infotest::readText(h, kHead11 + "Mass = 1234.5\n!include \"inc.info\"\nCurve:\n\t0 1\n\t1 2\n\t2 4\n");
    InfoSetZBin(h, "Blob", bin.data(), static_cast<int>(bin.size()));
    const std::string path = dir + "/main.info";
    EXPECT_EQ(InfoWrite(h, path.c_str()), 0);
    InfoDelete(h);
    return path;
}

struct ReadOutcome {
    int rc = 0; // of iRead2
    double mass = 0, inc = 0;
    int rows = 0;
    int binRc = 0;
    std::vector<unsigned char> bin;
};

} // namespace

TEST(FailurePolicy, EveryFailureReadingAParameterFileIsReported)
{
    const std::string dir = vqtest::ScratchDir().string();
    std::vector<unsigned char> bin;
    const std::string path = writeParameterFiles(dir, bin);
    vqtest::LogCapture log("", true);

    auto act = [&] {
        log.clear();
        ReadOutcome o;
        tInfos *inf = InfoNew();
        o.rc = iRead2(nullptr, inf, path.c_str(), "Brake");
        if (o.rc == 0) {
            o.mass = iGetDblOpt(inf, "Mass", -1);
            o.inc = iGetDblOpt(inf, "Inc.Value", -1);
            double *t = iGetTable2(inf, "Curve", 2, &o.rows);
            free(t);
            void *data = nullptr;
            int size = 0;
            o.binRc = InfoGetBin(&data, &size, inf, "Blob");
            if (o.binRc == 0)
                o.bin.assign(static_cast<unsigned char *>(data), static_cast<unsigned char *>(data) + size);
            free(data);
        }
        InfoDelete(inf);
        return o;
    };
    auto check = [&](const ReadOutcome &o, bool injected) {
        if (o.rc != 0) {
            EXPECT_TRUE(injected);
            // The file itself, or the include named in the listed parse error.
            EXPECT_TRUE(log.has("Can't read file '" + path + "': Cannot allocate memory", LogKind_Err) ||
                        (log.has("Syntax error, file '" + path + "'", LogKind_Err) &&
                         log.has("Cannot allocate memory", LogKind_Info)))
                << ::testing::PrintToString(log.problems());
            return;
        }
        EXPECT_EQ(o.mass, 1234.5);
        EXPECT_EQ(o.inc, 7);
        EXPECT_EQ(o.rows, 3);
        if (o.binRc != 0) {
            EXPECT_TRUE(injected);
            EXPECT_EQ(InfoErrno, InfoErr_Read);
            EXPECT_STREQ(InfoStrError(), "File read error (Cannot allocate memory)");
            return;
        }
        EXPECT_EQ(o.bin, bin);
    };
    EXPECT_GE(vqtest::forEachFailure(act, check), 3); // main file, include, binary value
}

TEST(FailurePolicy, AFailedWriteOfAParameterFileIsReported)
{
    const std::string path = vqtest::ScratchDir().string() + "/out.info";
    tInfos *h = InfoNew();
    infotest::readText(h, kHead11 + "A = 1\nB:\n\tx y\n");
    auto act = [&] { return InfoWrite(h, path.c_str()); };
    auto check = [&](int rc, bool injected) {
        if (!injected) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(slurp(path), kHead11 + "A = 1\nB:\n\tx y\n");
            return;
        }
        EXPECT_EQ(rc, -1);
        EXPECT_STREQ(InfoStrError(), "File write error (No space left on device)");
    };
    EXPECT_EQ(vqtest::forEachFailure(act, check), 1);
    InfoDelete(h);
}

// A log file that refuses a write loses no line: the lines wait in the ring until writing works
// again, and standard error is told once.
TEST(FailurePolicy, ALogWriteThatFailsKeepsTheLines)
{
    const std::string path = vqtest::ScratchDir().string() + "/session.log";
    ASSERT_EQ(LogInitSingleThread(path.c_str()), 0);
    ::testing::internal::CaptureStderr();
    VQ_FaultSimSet(1);
    Log("first line\n");
    EXPECT_EQ(VQ_FaultSimHits(), 1);
    Log("second line\n");
    VQ_FaultSimSet(0);
    const std::string told = ::testing::internal::GetCapturedStderr();
    LogCleanup();
    EXPECT_NE(told.find("Log: writing the log failed (No space left on device)"), std::string::npos) << told;
    const std::string text = slurp(path);
    EXPECT_NE(text.find("first line\n"), std::string::npos) << text;
    EXPECT_NE(text.find("second line\n"), std::string::npos) << text;
    LogInitSingleThread(nullptr);
}

// Requests beyond any sensible size are refused before they reach the system; a fixed allocation
// that fails, and operator new through the new-handler, end the program with one report.
TEST(FailurePolicy, RefusedAndFatalAllocations)
{
    EXPECT_EQ(VQ_TryMalloc(VQ_MAX_BLOCK + 1), nullptr);
    EXPECT_EQ(VQ_TryCalloc(SIZE_MAX / 2, 4), nullptr);
    void *block = VQ_TryMalloc(16);
    EXPECT_EQ(VQ_TryRealloc(block, SIZE_MAX), nullptr); // the old block stays
    free(block);
    EXPECT_EXIT(VQ_Malloc(VQ_MAX_BLOCK + 1), ::testing::ExitedWithCode(1),
                "Out of memory \\(68719476737 bytes for a memory block\\), the program ends");
    EXPECT_EXIT(std::get_new_handler()(), ::testing::ExitedWithCode(1), "Out of memory, the program ends");
}
