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
        {"a letter dropped",
         "DrivMan.Init.Velocty = 10\n",
         {"DrivMan.Init.Velocity"},
         {"DrivMan.Init.Velocty\tDrivMan.Init.Velocity"}},
        {"letters swapped, other case",
         "DrivMan.1.LongDyn = x\nBody.Mass = 1\n",
         {"DrivMan.1.LongDny", "Body.mass"},
         {"DrivMan.1.LongDyn\tDrivMan.1.LongDny", "Body.Mass\tBody.mass"}},
        {"found keys are read", "Body.mass = 1\n", {"Body.mass"}, {}},
        {"other numbers are other entries", "DrivMan.1.LongDyn = x\nTire.3 = y\n", {"DrivMan.0.LongDyn", "Tire.2"}, {}},
        {"another depth is another entry", "SuspF.Kin.0.L.InputSide = 1\n", {"SuspF.Kin.0.InputSide"}, {}},
        {"a short name leaves room for one slip",
         "Body.Ix = 1\nBody.mas = 1\n",
         {"Body.m", "Body.mass"},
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
    InfoGetStrDef(&v, h, "Velocity", ""); // asked before the trace began
    EXPECT_EQ(InfoTraceReadsEnd(h), nullptr);
    InfoTraceReads(h);
    InfoGetStrDef(&v, h, "Velocity", "");
    char **found = InfoTraceReadsEnd(h);
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found[0], "Velocty\tVelocity");
    InfoFreeTxt(found);
    EXPECT_EQ(InfoTraceReadsEnd(h), nullptr); // the trace ended with the answer
}

} // namespace

// At the end of a start every trace is told, in one warning per file: the traces still open and
// those of handles deleted before. A file three handles read is told once, and without a key one
// of them read though another asked for a key near it; every trace ends with the warning.
TEST(InfoTraceReads, TracesAreToldOncePerFileWithoutKeysAnotherHandleRead)
{
    vqtest::LogCapture capture;
    Handle a, b;
    for (tInfos *h : {a.h, b.h}) {
        readText(h, kHead11 + "Radial.Dampng = 5\nClutch.I = 1\n");
        InfoTraceReads(h);
        const char *v = nullptr;
        InfoGetStrDef(&v, h, "Radial.Damping", "");
    }
    iGetDblOpt(a, "Clutch.Ix", 0); // the gearbox's key, which the file leaves out
    iGetDblOpt(b, "Clutch.I", 0);  // the clutch's own
    tInfos *other = InfoNew();
    readText(other, kHead11 + "Kin.Radus = 1\n");
    InfoTraceReads(other);
    iGetDblOpt(other, "Kin.Radius", 0.3);
    InfoDelete(other);
    iReportUnreadKeysAll();
    const std::string all = testing::PrintToString(capture.problems());
    EXPECT_EQ(capture.count("that no module read: 'Radial.Dampng' (for 'Radial.Damping'?)"), 1) << all;
    EXPECT_EQ(capture.count("'Kin.Radus' (for 'Kin.Radius'?)"), 1) << all; // deleted before the report
    EXPECT_EQ(capture.count("Clutch"), 0) << all;
    iReportUnreadKeysAll();
    EXPECT_EQ(capture.count("that no module read"), 1) << testing::PrintToString(capture.problems());
    tInfos *none[1];
    EXPECT_EQ(InfoTracedHandles(none, 1), 0);
}

// Keys a reader merged in from a property file are named with that file, by their name in its
// section, and the asked key without the reader's prefix; the reader's own test whether the handle
// held a key already is no look-up of a module. A key of the handle's own file near a merged key a
// module read was meant to set that key, and is named with the own file.
TEST(InfoTraceReads, KeysFromAnotherFileAreNamedWithThatFile)
{
    Handle h;
    readText(h, kHead11 + "FileIdent = Velmotra-Tire-MF61 1\nModel.FITTYP = 61\nKin.Radus = 1\nModel.TYRESID = 1\n");
    InfoTraceReads(h);
    for (const char *name : {"USE_MOD", "FITTYP", "TYRESIDE"}) {
        const std::string key = std::string("Model.") + name;
        if (iSetStrOpt(h, key.c_str(), "1") == 0) { // the tire file's own keys stay
            EXPECT_EQ(InfoSetKeyOrigin(h, key.c_str(), "Tire.tir", "[MODEL]", name), 0);
        }
    }
    EXPECT_EQ(InfoSetKeyOrigin(h, "Model.None", "Tire.tir", "[MODEL]", "None"), -1);
    iGetLongOpt(h, "Model.USE_MODE", 0);
    iGetLongOpt(h, "Model.FITTYP", 0);
    iGetLongOpt(h, "Model.TYRESIDE", 0);
    iGetDblOpt(h, "Kin.Radius", 0);
    char *text = InfoTraceReadsText(h);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text,
                 "Keys of 'memory block' that no module read: 'Kin.Radus' (for 'Kin.Radius'?), 'Model.TYRESID' (for "
                 "'Model.TYRESIDE'?)\n"
                 "Keys of 'Tire.tir' that no module read: 'USE_MOD' in [MODEL] (for 'USE_MODE'?)");
    free(text);
}

// A traced handle the program writes to another file (a copy beside the results) is still told by
// the file it was read from.
TEST(InfoTraceReads, AHandleWrittenElsewhereIsToldByTheFileItWasReadFrom)
{
    Handle h;
    readText(h, kHead11 + "Brake.DoIt = 0\nEngineTrq.Doit = 0\n");
    InfoTraceReads(h);
    iGetIntOpt(h, "Brake.DoIt", 1);
    iGetIntOpt(h, "EngineTrq.DoIt", 1);
    const std::string copy = testing::TempDir() + "readtrace_copy";
    ASSERT_EQ(InfoWrite(h, copy.c_str()), 0);
    char *text = InfoTraceReadsText(h);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Keys of 'memory block' that no module read: 'EngineTrq.Doit' (for 'EngineTrq.DoIt'?)");
    free(text);
    std::remove(copy.c_str());
}
