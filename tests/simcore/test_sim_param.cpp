// Tests of the simulation parameters: the core's keys and their limits, debug categories, the
// host-specific file, re-reading a file that changed on disk, writing back changed parameters
// with the file's comments, wrong identifications, and the separate component files of kind keys.
#include "simcore_test_util.h"

#include "InfoParam.h"
#include "ParamGet.h"
#include "PathUtils.h"
#include "Road.h"

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

using coretest::CoreTest;

namespace {

// The tests write small parameter files into a scratch project, run SimCore_Param_Update_Get and
// compare its return code, the values in SimCore and simCore, and the logged problems.
// Modification times decide whether a file is read again, so the fixture stamps the files itself.
// A changed flag reports a new read, and a dirty flag marks a handle that SimCore_Param_Write has
// to save. The last tests turn to what is derived from the parameters, such as road directories,
// and to component files opened through SimCore_GetParamHandle.
const std::string kHead = "#INFOFILE1.1 - Do not remove this line!\n";

class SimParam : public CoreTest {
protected:
    std::string project, config;
    // The time the next touched file gets. It grows by 10 s with each one, so two writes within
    // the same real second still differ.
    long mtime = 1600000000;

    void SetUp() override
    {
        CoreTest::SetUp();
        // The parameter-file bindings are set up after the base fixture and cleaned up before it,
        // so they live within its lifetime.
        InfoParam_Init();
        project = coretest::scratchDir();
        config = project + "/Data/Config";
        ASSERT_EQ(
            system(("mkdir -p '" + config + "' '" + project + "/Data/Misc' '" + project + "/Data/UserDriver'").c_str()),
            0);
        simCore_SetStr(&SimCore.AppDir, project.c_str());
        // The extension of the host-specific files: SimParameters.testhost is taken before
        // SimParameters.
        simCore_SetStr(&SimCore.ConfigExt, "testhost");
    }
    void TearDown() override
    {
        InfoParam_Cleanup();
        CoreTest::TearDown();
    }
    // Writes a parameter file with a modification time of its own, so each write counts as a change.
    void write(const std::string &path, const std::string &body)
    {
        coretest::spit(path, kHead + body);
        // The time has to be set after the content, because writing the file stamps it with the
        // current time.
        touch(path);
    }
    void touch(const std::string &path)
    {
        struct utimbuf t {
            mtime, mtime
        };
        mtime += 10;
        ASSERT_EQ(utime(path.c_str(), &t), 0);
    }
    void writeSimParams(const std::string &keys)
    {
        // Keys that begin with an identification are written as they are, which lets a case bring
        // a wrong one. Others get a valid one in front, so "TSInterval = 0" gives a file that
        // fails only for its interval.
        bool ownIdent = keys.rfind("FileIdent", 0) == 0;
        write(config + "/SimParameters", (ownIdent ? "" : "FileIdent = Velmotra-SimParameters 3\n") + keys);
    }
    std::string simValue(const char *key)
    {
        // A missing key gives a readable text, so the comparison fails with a message and no null
        // reaches std::string.
        const char *v = iGetStrOpt(SimCore.SimParam, key, nullptr);
        return v != nullptr ? v : "(missing)";
    }
};

// One update with a file of its own. The problems are compared as a whole and in order, so an
// empty list also demands that nothing was logged.
struct KeyCase {
    const char *label;
    std::string keys;
    int wantRc;
    std::function<void()> check;
    std::vector<std::string> wantProblems;
};

TEST_F(SimParam, CoreKeysAreReadWithTheirLimits)
{
    // A value from the file that is changed to fit is named in a warning.
    auto changed = [this](const char *key, const char *from, const char *to) {
        // With "SimParam.DeltaT", "out of range: 5" and "1" this gives "W1 Value of
        // 'SimParam.DeltaT' is out of range: 5, taken as 1", followed by the file. A limited value
        // is only a warning and the update returns 0, whereas a text that is no number is an error
        // and returns -1.
        return std::string("W1 Value of '") + key + "' is " + from + ", taken as " + to + ", file '" + config +
               "/SimParameters'";
    };
    // The expected texts are built once, with the path from the first SetUp, though the loop sets
    // up again for each case. They match only if scratchDir gives the same path each time within
    // this test.
    const KeyCase cases[] = {
        {"defaults",
         "",
         0,
         [] {
             // The file exists and has a valid identification, so these are the values for missing
             // keys, not for a missing file.
             EXPECT_EQ(SimCore.StartTimeLimit, 240.0);
             EXPECT_EQ(SimCore.TSInterval, 19);
             EXPECT_EQ(SimCore.DeltaT, 0.001);
             EXPECT_EQ(SimCore.GetIdleTimeLimit, 200.0);
             EXPECT_EQ(SimCore.GetIdleSkip, 1);
             // SimCore and simCore are two different objects whose names differ only in the first
             // letter, so check which of them holds a field.
             EXPECT_EQ(simCore.EndTimeLimit, 60.0);
             EXPECT_EQ(SimCore.TAccel, 999.0);
             EXPECT_EQ(SimCore.TAccelIdle, 0.1);
             EXPECT_EQ(SimCore.SensorsTimeout, 2.0);
             EXPECT_EQ(simCore.AnimGeoMsgCompat, 1);
             EXPECT_EQ(simCore.ReleaseDVAAtEnd, 0);
         },
         {}},
        {"acceleration above its limit",
         "SimParam.TAccel = 5000\n",
         0,
         [] { EXPECT_EQ(SimCore.TAccel, 1000.0); },
         {changed("SimParam.TAccel", "out of range: 5000", "1000")}},
        {"idle acceleration above the run's",
         "SimParam.TAccel = 2\nSimParam.TAccelIdle = 5\n",
         0,
         [] {
             // The upper limit of the idle acceleration is the run's own acceleration and not a
             // fixed number: 5 against a TAccel of 2 becomes 2. TAccel must therefore be settled
             // first.
             EXPECT_EQ(SimCore.TAccel, 2.0);
             EXPECT_EQ(SimCore.TAccelIdle, 2.0);
         },
         {changed("SimParam.TAccelIdle", "out of range: 5", "2")}},
        {"zero accelerations",
         "SimParam.TAccel = 0\nSimParam.TAccelIdle = 0\n",
         0,
         [] {
             // The lower limit of 0.001 holds for both keys, and each gives a warning of its own,
             // in this order.
             EXPECT_EQ(SimCore.TAccel, 0.001);
             EXPECT_EQ(SimCore.TAccelIdle, 0.001);
         },
         {changed("SimParam.TAccel", "out of range: 0", "0.001"),
          changed("SimParam.TAccelIdle", "out of range: 0", "0.001")}},
        // A step is limited to 1e-8 .. 1 s, with a warning naming key and file.
        {"step of zero",
         "SimParam.DeltaT = 0\n",
         0,
         [] { EXPECT_EQ(SimCore.DeltaT, 1e-8); },
         {changed("SimParam.DeltaT", "out of range: 0", "1e-08")}},
        {"negative step",
         "SimParam.DeltaT = -0.001\n",
         0,
         [] { EXPECT_EQ(SimCore.DeltaT, 1e-8); },
         {changed("SimParam.DeltaT", "out of range: -0.001", "1e-08")}},
        {"step of five",
         "SimParam.DeltaT = 5\n",
         0,
         [] { EXPECT_EQ(SimCore.DeltaT, 1.0); },
         {changed("SimParam.DeltaT", "out of range: 5", "1")}},
        {"smallest step", "SimParam.DeltaT = 1e-8\n", 0, [] { EXPECT_EQ(SimCore.DeltaT, 1e-8); }, {}},
        {"largest step", "SimParam.DeltaT = 1\n", 0, [] { EXPECT_EQ(SimCore.DeltaT, 1.0); }, {}},
        {"step not a number",
         "SimParam.DeltaT = abc\n",
         -1,
         [] { EXPECT_EQ(SimCore.DeltaT, 0.001); },
         {"E1 Value of 'SimParam.DeltaT' is not a number: 'abc', file '" + config + "/SimParameters'",
          "E1 Get simulation parameters"}},
        {"step nan",
         "SimParam.DeltaT = nan\n",
         -1,
         [] { EXPECT_EQ(SimCore.DeltaT, 0.001); },
         {"E1 Value of 'SimParam.DeltaT' is not a number: 'nan', file '" + config + "/SimParameters'",
          "E1 Get simulation parameters"}},
        {"time-stamp interval zero",
         "TSInterval = 0\n",
         -1,
         [] { EXPECT_EQ(SimCore.TSInterval, 19); },
         {"E1 TSInterval: Interval must be > 0"}},
        {"limits and flags",
         "SimStart.TimeLimit = 30\nGetIdle.Skip = 0\nGetIdle.TimeLimit = 7\nSimEnd.TimeLimit = 9\n"
         "TestRunEnd.DVA_ReleaseAll = 1\nDevelop.NoZafsRestart = 1\nAnim.Class = 3\nSensors.Timeout_s = 4\n",
         0,
         [] {
             // The time limits and the skip flag differ from the defaults checked above, 30
             // against 240 for the start, so a key that is not read shows up here.
             EXPECT_EQ(SimCore.StartTimeLimit, 30.0);
             EXPECT_EQ(SimCore.GetIdleSkip, 0);
             EXPECT_EQ(SimCore.GetIdleTimeLimit, 7.0);
             EXPECT_EQ(simCore.EndTimeLimit, 9.0);
             EXPECT_EQ(simCore.ReleaseDVAAtEnd, 1);
             EXPECT_EQ(simCore.NoZafRestart, 1);
             EXPECT_EQ(simCore.AnimClass, 3);
             EXPECT_EQ(SimCore.SensorsTimeout, 4.0);
         },
         {}},
        {"two debug categories",
         "SimCore.Log = SCState,AnmWait\n",
         0,
         [] {
             // Goes through all the flags, so a category switched on without being named fails
             // too.
             for (int i = 0; i < SCLog_Count; i++)
                 EXPECT_EQ(simCore.LogFlags[i], i == SCLog_SCState || i == SCLog_AnmWait) << i;
         },
         {}},
        {"all debug categories",
         "SimCore.Log = *\n",
         0,
         [this] {
             for (int i = 0; i < SCLog_Count; i++)
                 EXPECT_EQ(simCore.LogFlags[i], 1) << i;
             // The star reaches beyond the flags: it turns on the parameter trace and sets
             // FMU.Debug in the handle, although the file has no such key.
             EXPECT_EQ(InfoParam_Trace, 1);
             EXPECT_EQ(simValue("FMU.Debug"), "1");
         },
         {}},
        {"vehicle reload debugging",
         "SimCore.Log = FMU\nVehicle.Reload.Debug = 1\n",
         0,
         [this] {
             // The reload flag comes from its own key and not from SimCore.Log, while the word FMU
             // there sets the key FMU.Debug. SCState stays off because nothing names it.
             EXPECT_EQ(simCore.LogFlags[SCLog_VhclReload], 1);
             EXPECT_EQ(simCore.LogFlags[SCLog_SCState], 0);
             EXPECT_EQ(simValue("FMU.Debug"), "1");
         },
         {}},
        {"screen interval",
         "Log.Verbose = 2\nSimParam.DeltaT = 0.002\nLog.dtScreen = 0.5\n",
         0,
         [] {
             EXPECT_EQ(SimCore.LogVerbose, 2);
             // The interval is kept in cycles: 0.5 s at a step of 0.002 s gives 250. The step must
             // be known before the interval is converted.
             EXPECT_EQ(simCore.LogScreenCycles, 250);
         },
         {}},
        {"wrong identification",
         "FileIdent = Velmotra-TestRun 6\nSimParam.TAccel = 5\n",
         -1,
         [] { EXPECT_EQ(SimCore.TAccel, 999.0); },
         {"E1 SimParameters: Unsupported file format (got 'Velmotra-TestRun 6', expected "
          "'Velmotra-SimParameters...')"}},
    };
    for (const KeyCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The test framework has already run SetUp, so each case first takes that state down and
        // builds a new one. Without this, handles and limits of one case would carry over to the
        // next. The state of the last case is left to the framework's own TearDown.
        TearDown();
        SetUp();
        writeSimParams(c.keys);
        EXPECT_EQ(SimCore_Param_Update_Get(), c.wantRc);
        c.check();
        EXPECT_EQ(capture->problems(), c.wantProblems);
    }
}

TEST_F(SimParam, TestRunVerbosityWinsAndBenchmarkForcesItsSettings)
{
    writeSimParams("Log.Verbose = 1\nGetIdle.Skip = 0\nTSInterval = 7\nLog.dtScreen = 0.5\n");
    // The test run's keys win over the file's: verbosity 4 over 1, and an interval of 0.1 s over
    // 0.5 s. At the default step of 0.001 s this gives 100 cycles and not 500.
    InfoSetInt(SimCore.TestRun, "Log.Verbose", 4);
    InfoSetStr(SimCore.TestRun, "Log.dtScreen", "0.1");
    // In this mode the idle skip and the time-stamp interval both end up as 1, although the file
    // asks for 0 and 7.
    simCore.BenchMode = 2;
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore.LogVerbose, 4);
    EXPECT_EQ(simCore.LogScreenCycles, 100);
    EXPECT_EQ(SimCore.GetIdleSkip, 1);
    EXPECT_EQ(SimCore.TSInterval, 1);
}

TEST_F(SimParam, HostSpecificFileIsPreferred)
{
    writeSimParams("SimParam.TAccel = 3\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(std::string(SimCore.SimParamFName), config + "/SimParameters");
    EXPECT_EQ(SimCore.TAccel, 3.0);
    // The host's file appears between two updates, which shows that the path is chosen anew at
    // each update and not kept from the first.
    write(config + "/SimParameters.testhost", "FileIdent = Velmotra-SimParameters 3\nSimParam.TAccel = 7\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(std::string(SimCore.SimParamFName), config + "/SimParameters.testhost");
    EXPECT_EQ(SimCore.TAccel, 7.0);
    // There is no ECUParameters.testhost, so the plain name is used.
    EXPECT_EQ(std::string(SimCore_GetConfigPath("ECUParameters")), config + "/ECUParameters");
}

TEST_F(SimParam, FileChangedOnDiskIsReadAgainAtTheNextStart)
{
    writeSimParams("SimStart.TimeLimit = 11\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore.StartTimeLimit, 11.0);
    EXPECT_EQ(SimCore.SimParamChanged, 1);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SimParameters), SimCore.SimParam);

    SimCore.SimParamChanged = 0; // a test-run start clears it
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore.SimParamChanged, 0); // same modification time: the handle is kept

    // The new file is stamped 10 s later than the last one, and this difference is what makes the
    // update read it.
    writeSimParams("SimStart.TimeLimit = 22\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore.StartTimeLimit, 22.0);
    EXPECT_EQ(SimCore.SimParamChanged, 1);
    // Reading again can put another handle in place, so the binding has to follow it, or its users
    // would go on with the replaced one.
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SimParameters), SimCore.SimParam);

    // A file that cannot be read keeps its old time, so the next update tries again.
    std::string path = config + "/SimParameters";
    // A directory under the file's name has a modification time but can't be read as a file, so
    // the update notices a change and then fails. Unlike withdrawn permissions, this also stops a
    // run as root.
    ASSERT_EQ(system(("rm '" + path + "' && mkdir '" + path + "'").c_str()), 0);
    touch(path);
    int64_t before = SimCore.SimParamModTime;
    SimCore.SimParamChanged = 0;
    EXPECT_EQ(SimCore_Param_Update_Get(), -1);
    EXPECT_EQ(SimCore.SimParamModTime, before);
    EXPECT_EQ(SimCore.SimParamChanged, 0);
    ASSERT_EQ(rmdir(path.c_str()), 0);
    writeSimParams("SimStart.TimeLimit = 33\n");
    EXPECT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore.StartTimeLimit, 33.0);
}

// The user's hook runs when a file was read again; what it reads through the parameter-file
// binding must be the new contents, not the handle the re-read replaced.
TEST_F(SimParam, UserHookReadsTheReReadFileThroughItsBinding)
{
    // The hook is a plain function pointer, and only a lambda without captures converts to one, so
    // the values it reads go to a static vector. That vector outlives the test body and is cleared
    // before use.
    static std::vector<double> seen;
    seen.clear();
    // Static storage keeps the table valid after the test body has ended, so it does not matter
    // whether the core keeps the pointer.
    static tSimCoreAppHooks hooks;
    // Starts from the hooks in force, so that only UserParamGet differs.
    hooks = *simCore_App();
    hooks.UserParamGet = [] {
        // Two numbers tell the failures apart: -1 stands for a key that was not found, and -2 for
        // a read that returned no array. Neither matches the expected 1.5 and 2.5.
        const double fallback = -1;
        double *v = InfoParam_ReadKey(InfoParam_SimParameters, "User.Gain", 1, &fallback);
        seen.push_back(v != nullptr ? v[0] : -2);
        // The array belongs to the caller; free accepts the null of a failed read.
        free(v);
        return 0;
    };
    SimCore_SetAppHooks(&hooks);

    writeSimParams("User.Gain = 1.5\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    writeSimParams("User.Gain = 2.5\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(seen, (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(InfoParam_GetInf(InfoParam_SimParameters), SimCore.SimParam);
}

TEST_F(SimParam, ChangedParametersAreWrittenBackWithTheFileComments)
{
    const std::string body = "## Simulation parameters of the test rig\n"
                             "FileIdent = Velmotra-SimParameters 3\n"
                             "# pacing\n"
                             "SimParam.TAccel = 2\n"
                             "SessionCmds:\n"
                             "\t# keep me\n"
                             "\tx = 1\n";
    write(config + "/SimParameters", "FileIdent = Velmotra-SimParameters 3\n");
    coretest::spit(config + "/SimParameters", kHead + body);
    touch(config + "/SimParameters");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);

    EXPECT_EQ(SimCore_Param_Write(), 0); // nothing changed: nothing written
    EXPECT_EQ(coretest::slurp(config + "/SimParameters"), kHead + body);

    InfoSetStr(SimCore.SimParam, "SimParam.TAccel", "4");
    // The dirty flag tells the write that the handle differs from the file; the call before,
    // without it, left the file as it was.
    SimCore.SimParamDirty = 1;
    // Cleared here so that the last check can tell whether the update read the file again, which
    // would set it to 1.
    SimCore.SimParamChanged = 0;
    capture->clear();
    EXPECT_EQ(SimCore_Param_Write(), 0);
    std::string written = coretest::slurp(config + "/SimParameters");
    EXPECT_NE(written.find("## Simulation parameters of the test rig\n"), std::string::npos);
    // The comment must stay directly above its key, with only the value changed from 2 to 4.
    EXPECT_NE(written.find("# pacing\nSimParam.TAccel = 4\n"), std::string::npos);
    // Comments within an indented text block have to survive as well, with their tab.
    EXPECT_NE(written.find("\t# keep me\n"), std::string::npos);
    EXPECT_NE(capture->infoText().find("SimParameters saved\n"), std::string::npos);
    EXPECT_EQ(SimCore.SimParamDirty, 0);

    // Its own write is no reason to read the file again at this start.
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    // Writing gives the file a new time, so the stored time has to move along with it; otherwise
    // the next update would take the core's own output for a change from outside.
    EXPECT_EQ(SimCore.SimParamChanged, 0);
    EXPECT_EQ(SimCore.TAccel, 4.0);
}

TEST_F(SimParam, WriteBackNeedsAFileReadBeforeAndReportsFailures)
{
    // The update succeeds without a file, and the dirty flag alone does not make the write create
    // one.
    SimCore.SimParamDirty = 1; // never read from a file: not written
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(SimCore_Param_Write(), 0);
    EXPECT_FALSE(PathIsFile((config + "/SimParameters").c_str()));

    write(config + "/ECUParameters", "FileIdent = Velmotra-ECUParameters 2\nEngine.Idle = 800\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    InfoSetStr(SimCore.ECUParam, "Engine.Idle", "750");
    SimCore.ECUParamDirty = 1;
    std::string path = config + "/ECUParameters";
    // A directory in the file's place makes the write fail while the changed handle stays in
    // memory.
    ASSERT_EQ(system(("rm '" + path + "' && mkdir '" + path + "'").c_str()), 0); // cannot be written
    capture->clear();
    // A failed write is only a warning and the call still returns 0, so a caller can't tell from
    // the result. The flag stays 1, and the change therefore still counts as unsaved.
    EXPECT_EQ(SimCore_Param_Write(), 0);
    EXPECT_EQ(capture->problems(), std::vector<std::string>{"W1 Can't write ECU-Parameters '" + path + "'"});
    EXPECT_EQ(SimCore.ECUParamDirty, 1);
}

TEST_F(SimParam, VehicleMayNameItsOwnFiles)
{
    write(config + "/RigECU", "FileIdent = Velmotra-ECUParameters 3\nX = 1\n");
    write(config + "/RigSim", "FileIdent = Velmotra-SimParameters 2\nSimParam.TAccel = 8\n");
    // The vehicle gives bare names, which are looked up in the project's "Data/Config" directory.
    InfoSetStr(SimCore.VehicleInf, "SimParamFName", "RigSim");
    InfoSetStr(SimCore.VehicleInf, "ECUParamFName", "RigECU");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(std::string(SimCore.ECUParamFName), config + "/RigECU");
    EXPECT_EQ(SimCore.TAccel, 8.0);
    EXPECT_EQ(InfoParam_GetInf(InfoParam_ECUParameters), SimCore.ECUParam);

    // Version 3 was accepted above as the upper end of 2..3, so 4 is the first one beyond it.
    write(config + "/RigECU", "FileIdent = Velmotra-ECUParameters 4\n");
    capture->clear();
    EXPECT_EQ(SimCore_Param_Update_Get(), -1);
    EXPECT_EQ(capture->problems(),
              std::vector<std::string>{"E1 ECUParameters: Unsupported version (got 4, expected 2..3)"});
}

TEST_F(SimParam, FirstInitialisationMayNameItsTestRun)
{
    writeSimParams("FirstInit.TestRun = Examples/Straight\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_STREQ(SimCore.TestRunFName, ""); // not yet the first start
    // The file's time is unchanged, so the second update does not read it again; the name comes
    // from the handle kept since the first one.
    SimCore.StartNo = 1;
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_STREQ(SimCore.TestRunName, "Examples/Straight");
    EXPECT_STREQ(SimCore.TestRunFName, "Examples/Straight");
}

TEST_F(SimParam, OfficeCycleTimerSelectsTheSleepThreshold)
{
    const std::pair<const char *, double> cases[] = {
        {"hires", 0.002}, {"ultra", 0.00001}, {"default", 0.01}, {"", 0.01}, {"HIRES", 0.01}};
    for (auto [value, threshold] : cases) {
        SCOPED_TRACE(value);
        // No case expects 1.0, so a threshold that is not set fails. Without this, a value left
        // from the pass before could pass, since three of the cases expect 0.01.
        CycleTimer.SleepThreshold = 1.0;
        writeSimParams(std::string("OfficeCycleTimer = ") + value + "\n");
        capture->clear();
        ASSERT_EQ(SimCore_Param_Update_Get(), 0);
        EXPECT_EQ(CycleTimer.SleepThreshold, threshold);
        EXPECT_EQ(CycleTimer.BudgetMin, -0.05);
        EXPECT_EQ(CycleTimer.BudgetMax, 0.2);
        std::vector<std::string> want;
        // The words are case-sensitive: "HIRES" is unknown and gets the default with a warning,
        // while an empty value gets the same default silently.
        if (std::string(value) == "HIRES")
            want.push_back("W1 Invalid OfficeCycleTimer value 'HIRES', using default");
        EXPECT_EQ(capture->problems(), want);
    }
}

TEST_F(SimParam, RoadFilesAreSearchedInEveryDataPool)
{
    auto roadDirs = [] {
        // The list ends with a null entry, and the pointer itself may be null when there is no
        // list.
        std::vector<std::string> dirs;
        for (int i = 0; RoadDataDirs != nullptr && RoadDataDirs[i] != nullptr; i++)
            dirs.emplace_back(RoadDataDirs[i]);
        return dirs;
    };
    const char *pools[] = {"/proj", "/shared", nullptr};
    InfoSetDataPools(pools);
    writeSimParams("Road.DataDir = /roads/extra\n");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    // The extra directory comes after the first pool's road directory and before those of the
    // other pools.
    EXPECT_EQ(roadDirs(), (std::vector<std::string>{"/proj/Data/Road", "/roads/extra", "/shared/Data/Road"}));
    // Without the key the extra directory is gone again, so each update builds the list anew and
    // does not add to the old one.
    writeSimParams("");
    ASSERT_EQ(SimCore_Param_Update_Get(), 0);
    EXPECT_EQ(roadDirs(), (std::vector<std::string>{"/proj/Data/Road", "/shared/Data/Road"}));
    // Takes the made-up pools out again, so that they do not reach the tests that follow.
    const char *none[] = {nullptr};
    InfoSetDataPools(none);
}

TEST_F(SimParam, AddedQuantitiesAreSelectedByWord)
{
    // Words may be parted by a tab or by several spaces. Whole words are compared, so "Stee" does
    // not select "Steer".
    InfoSetStr(SimCore.SimParam, "DataDict.AddQuants", "Steer\tTrailer  Fr1");
    EXPECT_EQ(SimCore_AddQuantsSelected("Steer"), 1);
    EXPECT_EQ(SimCore_AddQuantsSelected("Fr1"), 1);
    EXPECT_EQ(SimCore_AddQuantsSelected("Tire"), 0);
    EXPECT_EQ(SimCore_AddQuantsSelected("Stee"), 0);
    // A star among the words selects a name that is not listed, whatever stands beside it.
    InfoSetStr(SimCore.SimParam, "DataDict.AddQuants", "Tire *");
    EXPECT_EQ(SimCore_AddQuantsSelected("RoadContact"), 1);
    InfoDelKey(SimCore.SimParam, "DataDict.AddQuants");
    EXPECT_EQ(SimCore_AddQuantsSelected("Steer"), 0);
}

TEST_F(SimParam, DummyTestRunHoldsAStraightRoad)
{
    // Set to 1 so that the 0 below is sure to come from the call.
    simCore.TestRunRead = 1;
    TestRun_Param_DummySet();
    EXPECT_EQ(simCore.TestRunRead, 0);
    EXPECT_EQ(SimCore_ParseFileIdent(SimCore.TestRun, "TestRun", 6, 6, nullptr), 0);
    EXPECT_STREQ(iGetStrOpt(SimCore.TestRun, "DrivMan.0.LatDyn", ""), "Sinus 0.0 time 100.0 0.0 0.5 abs 0 0");
    EXPECT_EQ(iGetIntOpt(SimCore.TestRun, "Road.VhclStartPos", 0), 10);
    char **road = iGetTxtOpt(SimCore.TestRun, "Road.Definition");
    ASSERT_NE(road, nullptr);
    ASSERT_EQ(InfoTxtLength(road), 4);
    EXPECT_STREQ(road[0], "FileIdent KVT-ROAD 4.5");
    EXPECT_STREQ(road[3], "Straight 1000 - - - - 0 0 0 - - - - - - - - - - - {}");
    free(road);
}

// Component parameters in a file of their own, named by "<prefix>.FName".
TEST_F(SimParam, ComponentFilesComeFromTheirDataDirectory)
{
    write(project + "/Data/Misc/MySteer", "FileIdent = Velmotra-Steering-GenAngle 1\n");
    write(project + "/Data/UserDriver/Drv", "FileIdent = Velmotra-UserDriver-Mine 2\n");
    tInfos *vhcl = InfoNew();
    // The same pointer comes back here, while a file gives a new handle that the caller deletes. A
    // caller must compare the two before InfoDelete, or it would delete the vehicle's own handle.
    EXPECT_EQ(SimCore_GetParamHandle(vhcl, "Steering"), vhcl); // no file name: the handle itself

    InfoSetStr(vhcl, "Steering.FName", "MySteer");
    tInfos *steer = SimCore_GetParamHandle(vhcl, "Steering");
    ASSERT_NE(steer, nullptr);
    ASSERT_NE(steer, vhcl);
    EXPECT_STREQ(SimCore_GetKindInfo(steer, ModelClass_Steering, "FileIdent", 1, 1, nullptr), "GenAngle");
    InfoDelete(steer);

    // This prefix leads to "Data/UserDriver", whereas Steering and Brake lead to "Data/Misc".
    InfoSetStr(vhcl, "DrivMan.UserDriver.FName", "Drv");
    tInfos *drv = SimCore_GetParamHandle(vhcl, "DrivMan.UserDriver");
    ASSERT_NE(drv, nullptr);
    EXPECT_STREQ(SimCore_ParseExtFileIdent(drv, "UserDriver", -1, -1, nullptr), "Mine");
    InfoDelete(drv);

    // Steering.FName is still set from above, so adding the kind makes the two keys collide, and
    // the result is null.
    InfoSetStr(vhcl, "Steering.Kind", "GenAngle 1");
    EXPECT_EQ(SimCore_GetParamHandle(vhcl, "Steering"), nullptr);
    InfoSetStr(vhcl, "Brake.FName", "Missing");
    EXPECT_EQ(SimCore_GetParamHandle(vhcl, "Brake"), nullptr);
    std::vector<std::string> p = capture->problems();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0], "E1 Steering: It's not allowed to use keys 'Steering.Kind' and 'Steering.FName' together");
    // rfind at position 0 tests for a beginning: the message may go on after the path with a
    // reason that is not compared.
    EXPECT_EQ(p[1].rfind("E1 Brake: Can't read file '" + project + "/Data/Misc/Missing'", 0), 0u);
    InfoDelete(vhcl);
}

} // namespace
