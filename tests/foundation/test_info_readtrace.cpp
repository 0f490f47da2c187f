// Keys of a file nobody read that look like a misspelling of a key a reader asked for: which count
// as one, and which are other entries or keys a reader only reads in other modes.
#include "test_info_util.h"
#include "ParamGet.h"
#include "common/LogCapture.h"

#include <gtest/gtest.h>

using namespace infotest;

namespace {

// The file's keys that were not read and the key each was taken for.
std::vector<std::string> misspelt(const std::string &text, const std::vector<std::string> &asked)
{
    Handle h;
    readText(h, kHead11 + text);
    InfoTraceReads(h);
    const char *v = nullptr;
    for (const std::string &k : asked)
        InfoGetStrDef(&v, h, k.c_str(), "");
    InfoSetStr(h, "Made.Velocty", "set by the program");
    std::vector<std::string> out;
    char **found = InfoTraceReadsEnd(h);
    for (char **f = found; f != nullptr && *f != nullptr; f++)
        out.push_back(*f);
    InfoFreeTxt(found);
    return out;
}

TEST(InfoTraceReads, MisspellingsOfKeysAskedForAndNothingElse)
{
    const struct {
        const char *what, *file;
        std::vector<std::string> asked, expected;
    } cases[] = {
        {"a letter dropped", "DrivMan.Init.Velocty = 10\n", {"DrivMan.Init.Velocity"},
         {"DrivMan.Init.Velocty\tDrivMan.Init.Velocity"}},
        {"letters swapped, other case", "DrivMan.1.LongDyn = x\nBody.Mass = 1\n", {"DrivMan.1.LongDny", "Body.mass"},
         {"DrivMan.1.LongDyn\tDrivMan.1.LongDny", "Body.Mass\tBody.mass"}},
        {"found keys are read", "Body.mass = 1\n", {"Body.mass"}, {}},
        {"other numbers are other entries", "DrivMan.1.LongDyn = x\nTire.3 = y\n", {"DrivMan.0.LongDyn", "Tire.2"}, {}},
        {"another depth is another entry", "SuspF.Kin.0.L.InputSide = 1\n", {"SuspF.Kin.0.InputSide"}, {}},
        {"a short name leaves room for one slip", "Body.Ix = 1\nBody.mas = 1\n", {"Body.m", "Body.mass"},
         {"Body.mas\tBody.mass"}},
        {"a key of another mode, far from any asked", "Engine.Map.Speed = 1\n", {"Engine.Simple.Speed"}, {}},
        {"nothing asked for, nothing named", "Whatever = 1\n", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(misspelt(c.file, c.asked), c.expected) << c.what;
}

TEST(InfoTraceReads, OnlyWhileTracedAndOnlyOnce)
{
    Handle h;
    readText(h, kHead11 + "Velocty = 1\n");
    const char *v = nullptr;
    InfoGetStrDef(&v, h, "Velocity", "");   // asked before the trace began
    EXPECT_EQ(InfoTraceReadsEnd(h), nullptr);
    InfoTraceReads(h);
    InfoGetStrDef(&v, h, "Velocity", "");
    char **found = InfoTraceReadsEnd(h);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found[0], "Velocty\tVelocity");
    InfoFreeTxt(found);
    EXPECT_EQ(InfoTraceReadsEnd(h), nullptr);   // the trace ended with the answer
}

} // namespace

// The traces still open are told at the end of a start in one warning per file, also for a file two
// handles read; a handle deleted before drops out, and every trace ends with the warning.
TEST(InfoTraceReads, OpenTracesAreToldOncePerFile)
{
    vqtest::LogCapture capture;
    Handle a, b;
    for (tInfos *h : {a.h, b.h}) {
        readText(h, kHead11 + "Radial.Dampng = 5\n");
        InfoTraceReads(h);
        const char *v = nullptr;
        InfoGetStrDef(&v, h, "Radial.Damping", "");
    }
    tInfos *other = InfoNew();
    readText(other, kHead11 + "Kin.Radus = 1\n");
    InfoTraceReads(other);
    iGetDblOpt(other, "Kin.Radius", 0.3);
    InfoDelete(other);
    iReportUnreadKeysAll();
    EXPECT_EQ(capture.count("that no module read: 'Radial.Dampng' (for 'Radial.Damping'?)"), 1) << testing::PrintToString(capture.problems());
    EXPECT_EQ(capture.count("Kin.Radus"), 0) << testing::PrintToString(capture.problems());
    iReportUnreadKeysAll();
    EXPECT_EQ(capture.count("that no module read"), 1) << testing::PrintToString(capture.problems());
    tInfos *none[1];
    EXPECT_EQ(InfoTracedHandles(none, 1), 0);
}
