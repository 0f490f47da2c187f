// Tests of the core records' defaults and the small core services: start requests, wait requests,
// I/O configurations, the option list, text helpers, thread mode, the system log and the core's
// configuration export.
#include "simcore_test_util.h"

#include "VQThread.h"
#include "common/Fifo.h"

#include <fstream>

#include <cstring>
#include <string>
#include <unistd.h>

using coretest::CoreTest;

namespace {

// Makes null texts comparable: building a std::string from a null pointer is undefined, whereas
// "(null)" simply shows up as a mismatch.
std::string str(const char *s)
{
    return s != nullptr ? s : "(null)";
}

TEST_F(CoreTest, RecordsStartWithTheirDefaults)
{
    EXPECT_EQ(str(SimCore.DataDir), "Data");
    EXPECT_EQ(str(SimCore.InputDir), "SimInput");
    EXPECT_EQ(str(SimCore.OutputDir), "SimOutput");
    EXPECT_EQ(str(SimCore.AppDir), "");
    EXPECT_EQ(SimCore.TAccel, 999.0);
    EXPECT_EQ(SimCore.TAccelIdle, 0.1);
    EXPECT_EQ(SimCore.AnimWait, 0.2);
    EXPECT_EQ(SimCore.SyncTarget, -1.0);
    EXPECT_EQ(SimCore.FirstStart, 1);
    EXPECT_EQ(SimCore.SimLoadMode, 1u);
    EXPECT_EQ(simCore.TStop, -1.0);
    EXPECT_EQ(simCore.argc, 1);
    EXPECT_EQ(str(simCore.argv[0]), "velmotra-app");
    EXPECT_NE(SimCore.SensorInst, nullptr);

    // InfoGetStr hands out a pointer into the infofile, so str() copies the text for each
    // comparison and ident can be used again for the next file.
    const char *ident = nullptr;
    ASSERT_EQ(InfoGetStr(&ident, SimCore.SimParam, "FileIdent"), 0);
    EXPECT_EQ(str(ident), "Velmotra-SimParameters 3");
    ASSERT_EQ(InfoGetStr(&ident, SimCore.ECUParam, "FileIdent"), 0);
    EXPECT_EQ(str(ident), "Velmotra-ECUParameters 3");
    // Only the existence of the handles is checked here, not what they hold.
    for (tInfos *h : {SimCore.TestRun, SimCore.VehicleInf, SimCore.TrailerInf, SimCore.Trailer2Inf,
                      SimCore.ConfigExport, SimCore.ModelCheck, SimCore.Snapshot})
        EXPECT_NE(h, nullptr);
}

// The first row holds the arguments of SimStart, the second what the records must contain
// afterwards. A null pointer and an empty text are separate inputs and both occur.
struct StartCase {
    const char *label;
    const char *project, *user, *testRun, *testRunFName, *resultFName;
    const char *wantProject, *wantUser, *wantTestRun, *wantTestRunFName, *wantResult, *wantOutFName;
};

// GoogleTest finds this through the namespace of StartCase, so it has to stay beside the type.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.label;
}

class SimStartTest : public CoreTest, public testing::WithParamInterface<StartCase> {};

TEST_P(SimStartTest, RecordsTheStartAndRequestsIt)
{
    const StartCase &c = GetParam();
    // The project name falls back to this directory when none is given.
    simCore_SetStr(&SimCore.HostDir, "hostA");
    SimCore.State = SCState_Idle;
    // A stop request left from an earlier run; the new start must clear it, or it would apply to
    // the run just requested.
    simCore.StopByUser = 1;
    SimStart(c.project, c.user, c.testRun, c.testRunFName, c.resultFName);
    EXPECT_EQ(str(SimCore.ProjectName), c.wantProject);
    EXPECT_EQ(str(SimCore.UserName), c.wantUser);
    EXPECT_EQ(str(SimCore.TestRunName), c.wantTestRun);
    EXPECT_EQ(str(SimCore.TestRunFName), c.wantTestRunFName);
    EXPECT_EQ(str(SimCore.ResultFName), c.wantResult);
    EXPECT_EQ(str(SimCore_GetOutFName()), c.wantOutFName);
    // Only the request is recorded here; the change of state itself is left to the main loop.
    EXPECT_EQ(SimCore.NextState, SCState_Start);
    EXPECT_EQ(simCore.StopByUser, 0);
}

// A text that begins with a newline counts as not given: "\nx" as the project yields the host
// directory, "\n" as the user "unknown" and "\n" as the result name an empty text. An empty file
// name takes over the test run's name. In the output name slash and backslash both become
// underscores. The labels serve as test names, so they must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SimStartTest,
                         testing::Values(StartCase{"defaults", "", nullptr, "\nBraking", nullptr, nullptr, "hostA",
                                                   "unknown", "unknown", "unknown", "", "unknown"},
                                         StartCase{"given", "Proj", "anna", "Braking/ABS", "", "res", "Proj", "anna",
                                                   "Braking/ABS", "Braking/ABS", "res", "Braking_ABS"},
                                         StartCase{"newlines", "\nx", "\n", "Lane\\Change", "Data/TestRun/LC", "\n",
                                                   "hostA", "unknown", "Lane\\Change", "Data/TestRun/LC", "",
                                                   "Lane_Change"}),
                         [](const testing::TestParamInfo<StartCase> &i) { return std::string(i.param.label); });

TEST_F(CoreTest, WaitRequestsKeepTheLatestDeadlineOfTwentyRequesters)
{
    SimCore_Wait_Reset();
    // Requesters 1 to 20 get the deadlines 101 to 120 and fill the table.
    for (int who = 1; who <= 20; who++)
        SimCore_Wait_MarkAsBusy(who, 100.0 + who);
    SimCore_Wait_MarkAsBusy(21, 500.0);             // no room: ignored
    SimCore_Wait_MarkAsBusy(3, 300.0);              // known requester: new deadline
    // The result is the latest deadline still pending. It is 300 from requester 3, not 500, which
    // shows that requester 21 was not stored.
    EXPECT_EQ(SimCore_Wait_MarkAsReady(99), 300.0); // never busy: the others' maximum
    // With requester 3 gone, the latest deadline is that of requester 20, 100 + 20.
    EXPECT_EQ(SimCore_Wait_MarkAsReady(3), 120.0);
    for (int who = 1; who <= 20; who++)
        SimCore_Wait_MarkAsReady(who);
    // Nobody is busy any more, and 0 says that there is nothing to wait for.
    EXPECT_EQ(SimCore_Wait_MarkAsReady(1), 0.0);
    SimCore_Wait_MarkAsBusy(7, 5.0);
    SimCore_Wait_Reset();
    // Requester 1 is not busy, so the call merely asks for the maximum: the reset has dropped the
    // deadline of requester 7.
    EXPECT_EQ(SimCore_Wait_MarkAsReady(1), 0.0);
}

// An application table of three configurations besides "none".
class IOConfigTest : public CoreTest {
protected:
    // Selecting a configuration sets the int its table entry points to, and deselecting clears it,
    // so the tests read these directly.
    int ioA = 0, ioB = 0, ioC = 0;
    // The entry with null pointers ends the table. IO_None belongs to the library, the other flags
    // to the fixture.
    tIOConfig table[5] = {
        {&IO_None, "none", "No I/O"}, {&ioA, "hil", "HIL rig"},    {&ioB, "can", "CAN bus"},
        {&ioC, "udp", "UDP"},         {nullptr, nullptr, nullptr},
    };
    void SetUp() override
    {
        CoreTest::SetUp();
        IO_SetConfigurations(table);
    }
    void TearDown() override
    {
        // The library keeps a pointer to the table, which is a member of this fixture, so it has
        // to let go of it before the object is destroyed.
        IO_SetConfigurations(nullptr);
        CoreTest::TearDown();
    }
};

TEST_F(IOConfigTest, SelectsNamedConfigurations)
{
    EXPECT_EQ(IO_Select("hil,udp"), 0);
    EXPECT_EQ(ioA, 1);
    EXPECT_EQ(ioB, 0);
    EXPECT_EQ(ioC, 1);
    EXPECT_EQ(IO_None, 0);
    EXPECT_EQ(IO_CountSelected(), 2);
    // With 1 as second argument only the selected names are listed, with 0 the whole table in its
    // order.
    EXPECT_STREQ(IO_ListNames(nullptr, 1), "hil udp");
    EXPECT_STREQ(IO_ListNames(nullptr, 0), "none hil can udp");
    // A new selection replaces the old one, and "none" is an entry with a flag of its own that
    // does not count as selected.
    EXPECT_EQ(IO_Select("none"), 0);
    EXPECT_EQ(IO_CountSelected(), 0);
    EXPECT_EQ(IO_None, 1);
    EXPECT_EQ(IO_LookupConfig("can"), &table[2]);
    // Names are compared with regard to case.
    EXPECT_EQ(IO_LookupConfig("CAN"), nullptr);
}

TEST_F(IOConfigTest, UnknownNameLeavesNoSelectionAndNamesTheChoices)
{
    ASSERT_EQ(IO_Select("hil"), 0);
    // The first name is valid, but one unknown name fails the whole call. The earlier selection of
    // "hil" is lost as well, so a caller that gets 1 is left without any I/O.
    EXPECT_EQ(IO_Select("none,xcp"), 1);
    EXPECT_EQ(IO_CountSelected(), 0);
    EXPECT_EQ(ioA, 0);
    EXPECT_EQ(capture->problems(),
              std::vector<std::string>{"E1 Unknown I/O configuration 'xcp'. Possible values: none hil can udp"});
}

TEST_F(IOConfigTest, DefaultGivesWayToAnExplicitSelection)
{
    EXPECT_EQ(IO_SelectDefault("can"), 0);
    EXPECT_EQ(ioB, 1);
    EXPECT_STREQ(IO_GetDefault(), "can");
    EXPECT_EQ(IO_Select("hil"), 0); // the default is dropped, not added to
    EXPECT_EQ(IO_CountSelected(), 1);
    EXPECT_EQ(ioA, 1);
    EXPECT_EQ(ioB, 0);
    EXPECT_EQ(IO_SelectDefault("udp"), 0); // a selection was made: the default changes nothing
    EXPECT_EQ(ioC, 0);
    // The name is not even looked up, because an explicit selection exists: an unknown default
    // gives no error here.
    EXPECT_EQ(IO_SelectDefault("bogus"), 0);
    // Setting the table again forgets that a selection was made, so the same unknown default is
    // now looked up and refused.
    IO_SetConfigurations(table);
    EXPECT_EQ(IO_SelectDefault("bogus"), 1);
    EXPECT_EQ(IO_CountSelected(), 0);
}

// Many long names: the list is cut at a whole name and never passes the buffer's end.
TEST_F(CoreTest, IOConfigurationNamesStayWithinTheBuffer)
{
    // The table keeps only pointers to these flags and texts. The array of names has a fixed size,
    // so the strings do not move while it is being filled.
    static int flags[40];
    static std::string names[40];
    tIOConfig table[41];
    for (int i = 0; i < 40; i++) {
        names[i] = "configuration_number_" + std::to_string(i);
        table[i] = tIOConfig{&flags[i], names[i].c_str(), ""};
    }
    table[40] = tIOConfig{nullptr, nullptr, nullptr};
    IO_SetConfigurations(table);
    // The 16 extra bytes are a guard zone filled with 'X'; a write beyond the permitted size would
    // change it.
    char buf[IO_NAMES_BUFSIZE + 16];
    memset(buf, 'X', sizeof buf);
    IO_ListNames(buf, 0);
    size_t len = strlen(buf);
    EXPECT_LT(len, (size_t)IO_NAMES_BUFSIZE);
    EXPECT_EQ(buf[IO_NAMES_BUFSIZE + 1], 'X');
    EXPECT_EQ(std::string(buf).rfind("configuration_number_", 0), 0u);
    // A name cut just before its number would end in an underscore.
    EXPECT_NE(buf[len - 1], '_');
    // The table is local to this test, so the library must drop its pointer before the function
    // returns.
    IO_SetConfigurations(nullptr);
}

TEST_F(CoreTest, OptionListGrowsAndStaysNullTerminated)
{
    for (int i = 0; i < 20; i++)
        SimCore_Option_Add(("opt" + std::to_string(i)).c_str());
    // Twenty entries in room for 32 leave space for the null pointer in slot 20, which lets
    // callers walk the list without knowing its length.
    EXPECT_EQ(simCore.Options.n, 20);
    EXPECT_EQ(simCore.Options.max, 32);
    EXPECT_STREQ(simCore.Options.List[19], "opt19");
    EXPECT_EQ(simCore.Options.List[20], nullptr);
    SimCore_Option_Cleanup();
    EXPECT_EQ(simCore.Options.n, 0);
    EXPECT_EQ(simCore.Options.List, nullptr);
}

TEST_F(CoreTest, UpdateStrIfNeededReplacesOnlyChangedTexts)
{
    char *field = nullptr;
    SimCore_UpdateStrIfNeeded(&field, nullptr);
    ASSERT_NE(field, nullptr); // empty field, no text: the empty text
    EXPECT_STREQ(field, "");
    SimCore_UpdateStrIfNeeded(&field, "abc");
    // An equal text must leave the very same memory in place, so that pointers to the field's text
    // stay valid.
    char *kept = field;
    SimCore_UpdateStrIfNeeded(&field, "abc");
    EXPECT_EQ(field, kept);
    SimCore_UpdateStrIfNeeded(&field, "xyz");
    EXPECT_STREQ(field, "xyz");
    // Null clears a field that holds a text, whereas above it turned a null field into an empty
    // text. The field ends as null, so nothing is left to free.
    SimCore_UpdateStrIfNeeded(&field, nullptr);
    EXPECT_EQ(field, nullptr);
}

TEST_F(CoreTest, VehicleClassNames)
{
    // Numbers outside 1 to 5 fall back to "Generic", including negative ones.
    const std::pair<int, const char *> cases[] = {{0, "Generic"}, {1, "Car"},      {2, "MCycle"},  {3, "Truck"},
                                                  {4, "Trailer"}, {5, "Trailer2"}, {6, "Generic"}, {-1, "Generic"}};
    for (auto [cls, name] : cases)
        EXPECT_STREQ(SimCore_VhclClass_Str(cls), name) << cls;
    SimCore_SetVhclClass(3);
    EXPECT_EQ(SimCore.VhclClass, 3);
}

TEST_F(CoreTest, CatIsBoundedByItsBuffer)
{
    EXPECT_STREQ(SimCore_cat("ab", "cd"), "abcd");
    std::string big(5000, 'a');
    // 4095 characters and the final zero fill 4096 bytes. The 5000 letters alone exceed that, so
    // nothing of "tail" remains.
    EXPECT_EQ(strlen(SimCore_cat(big.c_str(), "tail")), 4095u);
}

TEST_F(CoreTest, MultiThreadModeSwitchesTheCoreThreadKinds)
{
    VQTh_Init();
    const int kinds[] = {VQThKind_Main, VQThKind_Logging, VQThKind_DStore, VQThKind_SimStart, VQThKind_SimStop};
    // Set by hand first, so that the check after switching to 0 can show that the driver kind is
    // left alone.
    VQTh_AttribSet(VQThKind_Driver, VQThAttr_MultiThread, 1);
    SimCore_SetMultiThreadMode(0);
    for (int k : kinds)
        EXPECT_EQ(VQTh_AttribGet(k, VQThAttr_MultiThread), 0) << k;
    EXPECT_EQ(VQTh_AttribGet(VQThKind_Driver, VQThAttr_MultiThread), 1);
    SimCore_SetMultiThreadMode(1);
    for (int k : kinds)
        EXPECT_EQ(VQTh_AttribGet(k, VQThAttr_MultiThread), 1) << k;
    VQTh_Cleanup();
}

TEST_F(CoreTest, SystemLogAppendsWholeLines)
{
    std::string dir = coretest::scratchDir();
    std::string path = dir + "/host.log";
    simCore_SetStr(&SimCore.SysLogFName, path.c_str());
    SimCore_SystemLog("SIM\t%d\t%s", 7, "Braking");
    SimCore_SystemLog("%s", ""); // empty: nothing written
    // A long line is cut to 2046 characters and still gets its line break, so the next entry
    // starts on a line of its own.
    SimCore_SystemLog("%s", std::string(3000, 'x').c_str());
    simCore_SystemLog_Close();
    // Logging after the close opens the file again and appends; the earlier lines must still be
    // there.
    SimCore_SystemLog("again");
    simCore_SystemLog_Close();
    EXPECT_EQ(coretest::slurp(path), "SIM\t7\tBraking\n" + std::string(2046, 'x') + "\nagain\n");
    EXPECT_TRUE(capture->problems().empty());
}

// A system log that cannot be opened at its place (a missing directory, a link or a FIFO there) is
// named with the reason at once, without waiting for a reader, and the line is lost; a link's
// target stays as it was.
TEST_F(CoreTest, SystemLogThatCannotBeOpenedIsNamedAndTheLineLost)
{
    const std::string dir = coretest::scratchDir(), outside = dir + "/outside.log";
    const std::string link = dir + "/link.log", fifo = dir + "/fifo.log";
    {
        // The inner block closes the stream, which writes the text to disk before the link to it
        // is used.
        std::ofstream(outside) << "outside\n";
    }
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    // Opening a FIFO for writing normally blocks until a reader appears, which would stall the
    // simulation. This is why the call below runs under a time limit.
    vqtest::MakeFifo(fifo);
    const struct {
        std::string path;
        const char *why;
    } cases[] = {
        {dir + "/missing/dir/host.log", "No such file or directory"},
        {link, "is a symbolic link"},
        {fifo, "is no regular file"},
    };
    for (const auto &c : cases) {
        // The comparison below expects exactly one message, so those of the previous case have to
        // go.
        capture->lines().clear();
        simCore_SetStr(&SimCore.SysLogFName, c.path.c_str());
        EXPECT_TRUE(vqtest::WriterFinishesWithin(fifo, [] { SimCore_SystemLog("line"); })) << c.path;
        EXPECT_EQ(capture->problems(),
                  std::vector<std::string>{"E1 Can't open system logfile '" + c.path + "': " + c.why});
        simCore_SystemLog_Close();
    }
    // Neither "line" nor a truncation may have reached the file through the link.
    EXPECT_EQ(coretest::slurp(outside), "outside\n");
}

TEST_F(CoreTest, ExportConfigWritesTheCoreIdentification)
{
    SimCore.StartTime1970 = 1700000000;
    ASSERT_EQ(SimCore_ExportConfig(), 0);
    // A key that is absent yields "(missing)", so it fails the comparison with a readable text.
    auto get = [](const char *key) {
        const char *v = nullptr;
        return InfoGetStr(&v, SimCore.ConfigExport, key) == 0 ? std::string(v) : std::string("(missing)");
    };
    EXPECT_EQ(get("TestRig.StartTime1970"), "1700000000");
    EXPECT_EQ(get("TestRig.StartTime1970Str").size(), 19u);
    // Only the beginning is compared; whatever follows it in the entry is left open.
    EXPECT_EQ(get("Velmotra.Library").rfind("linux64 6.0.3 #5", 0), 0u);
    EXPECT_EQ(get("Velmotra.Version"), "6.0.3");
    EXPECT_EQ(get("Velmotra.Version.Plendor"), "6.0.1");
    EXPECT_EQ(get("Velmotra.Version.Zaf"), "1.30");
    EXPECT_EQ(get("Velmotra.Version.Info"), "1.15");
    // A component without a known version still gets its key, with "unknown" as the value.
    EXPECT_EQ(get("Velmotra.Version.ZUB"), "unknown");
    EXPECT_EQ(get("Velmotra.Version.Driver"), "6.7.0");
    EXPECT_EQ(get("Velmotra.Version.Road"), "6.0.3");
    EXPECT_EQ(get("Velmotra.Version.Tire"), "5.0.2");
    EXPECT_NE(get("Velmotra.Compiled").find('@'), std::string::npos);

    InfoDelete(SimCore.ConfigExport);
    // The handle has just been deleted, so the pointer is cleared to keep later code from using
    // it. Without an infofile to write to, the export reports -1.
    SimCore.ConfigExport = nullptr;
    EXPECT_EQ(SimCore_ExportConfig(), -1);
}

TEST_F(CoreTest, StateNamesAndRequests)
{
    EXPECT_STREQ(SimCore_State_Str(SCState_Idle), "Idle");
    EXPECT_STREQ(SimCore_State_Str(SCState_Pause), "Pause");
    EXPECT_STREQ(SimCore_State_Str(SCState_NumStates), "NumStates");
    // A number past the last state yields an empty text instead of null, so the result can be
    // printed directly.
    EXPECT_STREQ(SimCore_State_Str(18), "");
    // The state request is logged only with this flag set, and the message is looked for below.
    simCore.LogFlags[SCLog_SCState] = 1;
    SimCore_State_Set(SCState_ShutDown);
    EXPECT_EQ(SimCore.NextState, SCState_ShutDown);
    EXPECT_NE(capture->infoText().find("SCState: SimCore.NextState := ShutDown\n"), std::string::npos);
}

} // namespace
