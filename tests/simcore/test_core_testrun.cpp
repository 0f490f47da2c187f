// Tests of the core's share of test-run start and end: waiting for the previous run's end work,
// the decision to read the vehicle again, quantity aliases and pseudo quantities, and the
// synchronisation hold.
#include "core_run_util.h"

#include "DataDict.h"
#include "InfoUtils.h"
#include "ParamGet.h"
#include "Scratchpad.h"

#include <atomic>
#include <thread>

namespace {

using coretest::CoreRun;
using coretest::CoreTest;
namespace fs = std::filesystem;

bool has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

// A start waits for the end work of the previous run instead of failing at once.
TEST_F(CoreRun, StartWaitsForThePreviousEndWork)
{
    startUp();
    SimCore.EndBusy = 1;
    std::thread finisher([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        __atomic_store_n(&SimCore.EndBusy, 0, __ATOMIC_RELEASE);
    });
    start("Short");
    bool back = cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; });
    finisher.join();
    ASSERT_TRUE(back);
    std::string log = sessionLog();
    EXPECT_TRUE(has(log, "SIM_END\tShort")) << log;
    EXPECT_FALSE(has(log, "old threads won't finish")) << log;
}

// ...but not for ever: a stuck one ends the start with a clear message.
TEST_F(CoreRun, StartGivesUpOnStuckEndWorkAfterItsLimit)
{
    simParams("SimEnd.TimeLimit = 0.3\n");
    startUp();
    SimCore.EndBusy = 1;
    start("Short");
    double t0 = SysGetTime();
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_End; }));
    EXPECT_GE(SysGetTime() - t0, 0.25);
    SimCore.EndBusy = 0;
    ASSERT_TRUE(cycleUntilState(SCState_Idle));
    std::string log = sessionLog();
    EXPECT_TRUE(has(log, "Couldn't start testrun, old threads won't finish (Postprocessing / -)")) << log;
    EXPECT_FALSE(has(log, "SIMULATE\tShort")) << log;
}

// A start in a state that asks for none (Idle) is refused with a warning and the result 0, before it
// renews any of the run's handles: the test run read last stays as it was.
TEST_F(CoreRun, StartOutsideTheStartStatesIsRefusedAndTouchesNothing)
{
    startUp();
    ASSERT_EQ(SimCore.State, (unsigned)SCState_Idle);
    ASSERT_NE(SimCore.TestRun, nullptr);
    InfoSetStr(SimCore.TestRun, "Probe", "kept");
    const int errors = LogGetErrorCount();
    EXPECT_EQ(SimCore_TestRun_Start(), 0);
    EXPECT_STREQ(iGetStrOpt(SimCore.TestRun, "Probe", ""), "kept");
    EXPECT_EQ(LogGetErrorCount(), errors);
    std::string log = sessionLog();
    EXPECT_TRUE(has(log, "TestRun start aborted because of state (SimCore.State=Idle)")) << log;
}

// The start waits for clients to take the new dictionary (0.5 s) and for animation clients
// ("AnimWait") only while a Zaf client is connected; without one it goes straight on.
TEST_F(CoreRun, StartWaitsForClientsOnlyWhileOneIsConnected)
{
    startUp();
    double animWait[2] = {}, startTime[2] = {};
    for (int withClient = 0; withClient < 2; withClient++) {
        SCOPED_TRACE(withClient ? "with a client" : "without a client");
        std::unique_ptr<zaftest::Client> client;
        if (withClient) {
            client = std::make_unique<zaftest::Client>([] { ZafsPoll(ZafGetTime_s()); });
            ASSERT_TRUE(client->connect(zaftest::loopback(), ntohs(zafs.AnchorAddr.sin_port)));
        }
        double t0 = SysGetMonotonicTime();
        start("Short");
        ASSERT_TRUE(cycleUntilState(SCState_StartWaitAnim));
        startTime[withClient] = SysGetMonotonicTime() - t0;
        animWait[withClient] = SimCore.AnimWaitUntil - SimCore.TimeWC;
        ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && simCore_NextState() == SCState_Idle; }));
    }
    EXPECT_LE(animWait[0], 0.0);
    EXPECT_GT(animWait[1], 0.1);
    EXPECT_GE(startTime[1], 0.5);
}

// An animation client that asks to wait while the start work still runs gets its wait after the
// hand-over, not the default one; its "ready" ends the wait, and the next start waits the default.
TEST_F(CoreRun, AWaitAskedDuringTheStartWorkHoldsTheAnimationWait)
{
    startUp();
    zaftest::Client client([] { ZafsPoll(ZafGetTime_s()); });
    ASSERT_TRUE(client.connect(zaftest::loopback(), ntohs(zafs.AnchorAddr.sin_port)));
    auto waitMsg = [&](unsigned cmd, unsigned tenths) {
        uint8_t m[6];
        zaftest::put16(m, 1001);
        zaftest::put16(m + 2, cmd);
        zaftest::put16(m + 4, tenths);
        ASSERT_TRUE(client.sendAppMsg(1, m, sizeof m));
    };
    start("Short");
    ASSERT_TRUE(cycleUntilState(SCState_StartWait));
    waitMsg(1, 30); // 3 s
    ASSERT_TRUE(cycleUntilState(SCState_StartWaitAnim));
    EXPECT_GT(SimCore.AnimWaitUntil - SimCore.TimeWC, 2.5);
    EXPECT_EQ(SimCore.AnimWait, SimCore.AnimWaitDefault);
    waitMsg(0, 0);
    double t0 = SysGetMonotonicTime();
    ASSERT_TRUE(cycleUntilState(SCState_StartSim));
    EXPECT_LT(SysGetMonotonicTime() - t0, 2.0);
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && simCore_NextState() == SCState_Idle; }));

    start("Short");
    ASSERT_TRUE(cycleUntilState(SCState_StartWaitAnim));
    // At most the default from the hand-over on, however long the cycles take on a loaded machine.
    EXPECT_LE(SimCore.AnimWaitUntil - SimCore.TimeWC, SimCore.AnimWaitDefault + 1e-9);
    EXPECT_EQ(SimCore.AnimWait, SimCore.AnimWaitDefault);
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && simCore_NextState() == SCState_Idle; }));
}

struct ReloadCase {
    const char *name;
    const char *mode;
    bool touchVehicle;
    bool kept;           // the second real start keeps the vehicle
    const char *because; // debug line of the second real start, or null
};

class VehicleReload : public CoreRun, public testing::WithParamInterface<ReloadCase> {};

TEST_P(VehicleReload, SecondStart)
{
    const ReloadCase &c = GetParam();
    simParams(std::string("Vehicle.Reload = ") + c.mode + "\nVehicle.Reload.Debug = 1\n");
    startUp();
    start("Short");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; }));
    if (c.touchVehicle) {
        fs::path car = project / "Data/Vehicle/Car";
        fs::last_write_time(car, fs::last_write_time(car) + std::chrono::seconds(10));
    }
    std::string before = sessionLog();
    start("Short");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 3; }));
    std::string second = sessionLog().substr(before.size());
    EXPECT_EQ(has(second, "VhclReload: Vehicle not reloaded"), c.kept) << second;
    if (c.because != nullptr) {
        EXPECT_TRUE(has(second, c.because)) << second;
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, VehicleReload,
                         testing::Values(ReloadCase{"AutoUnchanged", "Auto", false, true, nullptr},
                                         ReloadCase{"AutoTouched", "Auto", true, false,
                                                    "VhclReload: FName modified (3, Vehicle)"},
                                         ReloadCase{"Skip", "Skip", true, true, nullptr},
                                         ReloadCase{"Always", "Always", false, false, nullptr}),
                         [](const testing::TestParamInfo<ReloadCase> &i) { return std::string(i.param.name); });

// In "Auto" mode a trailer that the test run no longer names is unloaded: the car is read again.
TEST_F(CoreRun, AutoReloadUnloadsTrailersTheTestRunDropped)
{
    simParams("Vehicle.Reload = Auto\nVehicle.Reload.Debug = 1\n");
    fs::create_directories(project / "Data/Trailer");
    for (const char *t : {"Semi2Axle", "Drawbar2Axle"})
        fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "vehicle/trailer" / t, project / "Data/Trailer" / t);
    const std::string shortRun = "Vehicle = Car\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.2\n" + coretest::kStill;
    testRun("OneTrailer", "Trailer = Semi2Axle\n" + shortRun);
    testRun("TwoTrailers", "Trailer = Semi2Axle\nTrailer2 = Drawbar2Axle\n" + shortRun);
    startUp();
    struct Step {
        const char *testRun;
        int nTrailer;
        const char *because; // the reload's debug line, or null
    };
    const Step steps[] = {
        {"OneTrailer", 1, nullptr},
        {"Short", 0, "VhclReload: Trailer FName modified"},
        {"TwoTrailers", 2, nullptr},
        {"OneTrailer", 1, nullptr},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.testRun);
        const unsigned startNo = SimCore.StartNo + 1;
        std::string before = sessionLog();
        start(s.testRun);
        ASSERT_TRUE(cycleUntil([&] { return SimCore.State == SCState_Idle && SimCore.StartNo == startNo; }));
        std::string log = sessionLog().substr(before.size());
        EXPECT_EQ(SimCore.nTrailer, s.nTrailer) << log;
        EXPECT_FALSE(has(log, "not reloaded")) << log;
        if (s.because != nullptr) {
            EXPECT_TRUE(has(log, s.because)) << log;
        }
    }
}

TEST_F(CoreRun, QuantityAliasesAndPseudoQuantities)
{
    simParams("QuantAliases:\n\tMy.Time Time\n\t# comment line\n\tBad.Alias No.Such.Quantity\n");
    fs::path list = project / "quantlist";
    apptest::writeFile(list, "{ Pseudo.A m double 0 W 0\n"
                             "not a pseudo quantity line\n"
                             "  { {Pseudo B} - int 3 M 1\n"
                             "{ Pseudo.C - int\n"
                             "{ Pseudo.L - long 0 - 0\n");
    setenv("VQ_QUANTLIST", list.c_str(), 1);
    startUp();
    start("Short");
    ASSERT_TRUE(cycleUntilState(SCState_Simulate));
    unsetenv("VQ_QUANTLIST");

    tDDictEntry *alias = DDictGetEntry("My.Time");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(alias->Var, DDictGetEntry("Time")->Var);
    tDDictEntry *a = DDictGetEntry("Pseudo.A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Type, DDType_Double);
    EXPECT_EQ(a->DVAPlace, DVA_IO_In);
    tDDictEntry *b = DDictGetEntry("Pseudo B");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Type, DDType_Int);
    EXPECT_EQ(b->nStates, 3);
    EXPECT_EQ(DDictGetEntry("Pseudo.C"), nullptr);
    tDDictEntry *l = DDictGetEntry("Pseudo.L");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->Type, DDType_LLong); // "long" declares 64 bits as DDefLong does

    ASSERT_TRUE(cycleUntilState(SCState_Idle));
    std::string log = sessionLog();
    EXPECT_TRUE(has(log, "QuantAlias 'Bad.Alias': Original quantity 'No.Such.Quantity' does not exist")) << log;
    EXPECT_TRUE(has(log, "Syntax error in line 4")) << log;
    EXPECT_FALSE(has(log, "Syntax error in line 2")) << log;
}

// "-timestat": the statistics of every cycle of the run end up in a result file written at its end.
TEST_F(CoreRun, TimeStatisticsAreStoredAtTheEndOfTheRun)
{
    startUp({"-timestat"});
    start("Short");
    SimCore.StoreMode = AppStartInfo.StoreMode;
    ASSERT_EQ(SimCore.StoreMode, 2);
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; }));
    std::vector<fs::path> ergs;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == ".erg")
            ergs.push_back(e.path());
    ASSERT_EQ(ergs.size(), 1u) << sessionLog();
    std::string info = apptest::slurpFile(ergs[0].string() + ".info");
    EXPECT_TRUE(has(info, "File.At.1.Name = ")) << info;
    EXPECT_TRUE(has(info, "Name = TCPU.Total")) << info;
    std::vector<double> time = apptest::ergColumn(ergs[0], "Time"); // every cycle of the 0.2 s run
    ASSERT_GE(time.size(), 199u);
    EXPECT_NEAR(time[1] - time[0], 0.001, 1e-9);
}

TEST_F(CoreRun, SessionCommandsRunEveryCycle)
{
    simParams("SessionCmds:\n\tn = Counter()\n\tUserOut_00 = n\n");
    startUp();
    // Counted from a cycle that ran them: the first cycles after the start-up may not.
    auto cycles = [this](unsigned n) {
        const unsigned until = loopNo + n;
        return cycleUntil([&] { return loopNo >= until; });
    };
    ASSERT_TRUE(cycles(5));
    double before = UserOut[0];
    ASSERT_TRUE(cycles(50));
    EXPECT_EQ(UserOut[0], before + 50);
}

// A scratchpad note goes into the info of the result file open when the note was made, and into no
// later one.
TEST_F(CoreRun, ScratchpadNoteIsWrittenIntoOneResultFileOnly)
{
    simParams("DStore.OutQuants = Time\n");
    startUp();
    start("Endless");
    SimCore.StoreMode = 1; // samples kept in the buffer, saved on request
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Simulate && SimCore.Time > 0.01; }));
    simCore_DStore_MsgStart(0, -1);
    static const char *const fields[] = {"value", nullptr};
    tSPadNote *note = SPad_StartNote("TestNote", 10, 0, fields);
    SPadNote_AddDbl(note, 4.5);
    SPad_FinishNote(note);
    // Each save spans 0.1 s of simulation, five samples at the 20 ms file step: a file without
    // samples is dropped, whatever the load of the machine made of a wall-clock window.
    auto simulate = [this](double seconds) {
        const double until = SimCore.Time + seconds;
        ASSERT_TRUE(cycleUntil([until] { return SimCore.Time >= until; })) << sessionLog();
    };
    simulate(0.1);
    simCore_DStore_MsgStop(0);
    simCore_DStore_MsgStart(0, -1);
    simulate(0.1);
    simCore_DStore_MsgStop(0);
    SimStop();
    ASSERT_TRUE(cycleUntilState(SCState_Idle));

    std::vector<std::string> infos;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == ".erg")
            infos.push_back(apptest::slurpFile(e.path().string() + ".info"));
    ASSERT_EQ(infos.size(), 2u) << sessionLog();
    int withNote = 0;
    for (const std::string &info : infos)
        withNote += has(info, "Scratchpad.TestNote.00000:\n\t4.5\n") ? 1 : 0;
    EXPECT_EQ(withNote, 1);
    for (const std::string &info : infos) {
        if (has(info, "Scratchpad.TestNote.00000")) {
            EXPECT_TRUE(has(info, "Scratchpad.TestNote:\n\tvalue\n")) << info;
        }
    }
}

// A result file's info carries the run's name and the test run's comment as they were when the
// save began, whether the main loop closes the file or the result writer thread does (which
// reads no parameter file and sends no message itself).
class ResultInfo : public CoreRun, public testing::WithParamInterface<bool> {};

TEST_P(ResultInfo, CarriesTheValuesOfTheRun)
{
    resultWriterThread = GetParam();
    simParams("DStore.OutQuants = Time\n");
    testRun("Commented", "Vehicle = Car\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.05\n"
                         "DStore.Comment:\n\tbraking on wet asphalt\n" +
                             coretest::kStill);
    startUp();
    start("Commented");
    SimCore.StoreMode = 2;
    ASSERT_TRUE(
        cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2 && !simCore_DStore_Active(); }));
    std::vector<std::string> infos;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == ".erg")
            infos.push_back(apptest::slurpFile(e.path().string() + ".info"));
    ASSERT_EQ(infos.size(), 1u) << sessionLog();
    const std::string &info = infos[0];
    EXPECT_TRUE(has(info, "Testrun = Commented\n")) << info;
    EXPECT_TRUE(has(info, "KeyValues.Count = 0\n")) << info;
    EXPECT_TRUE(has(info, "Comment:\n\tbraking on wet asphalt\n\t\"\"\n\tFor more details see session logfile\n"))
        << info;
    EXPECT_TRUE(has(info, "Velmotra.NumVersion = ")) << info;
}

INSTANTIATE_TEST_SUITE_P(Writer, ResultInfo, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &p) { return p.param ? "Thread" : "MainLoop"; });

TEST_F(CoreTest, SynchronisationHoldWaitsAtTheTargetThenForItsTimeout)
{
    SimCore.State = SCState_Simulate;
    SimCore.Time = 1.0;
    SimCore.TimeWC = 100.0;
    SimCore.SyncTarget = 2.0;
    SimCore.SyncTimeout = 0.5;
    SimCore_SyncVDS_Restart();
    EXPECT_EQ(SimCore.SyncState, 1); // running towards the target time
    EXPECT_EQ(SimCore_InSyncWithVDS(), 1);
    EXPECT_EQ(SimCore_SyncVDS_Eval2(), 0);
    SimCore.Time = 2.001;
    EXPECT_EQ(SimCore_SyncVDS_Eval2(), 1); // target passed: hold
    EXPECT_EQ(SimCore.SyncState, 2);
    EXPECT_DOUBLE_EQ(SimCore.SyncTarget, 100.5);
    EXPECT_EQ(SimCore_InSyncWithVDS(), 0);
    SimCore.TimeWC = 100.6;
    EXPECT_EQ(SimCore_SyncVDS_Eval2(), 0); // timeout reached: on again
    EXPECT_EQ(SimCore.SyncState, 0);
    EXPECT_EQ(SimCore_InSyncWithVDS(), 1);

    SimCore.SyncTarget = -1.0;
    SimCore_SyncVDS_Restart();
    EXPECT_EQ(SimCore.SyncState, 0);
    EXPECT_EQ(SimCore.SyncTimeout, 0.0);
}

} // namespace
