// core_run_util.h — the core started inside the test the way the program starts it (project given
// with "-appdir", Zaf server with a broker thread of the test), cycled by the test one main-loop
// pass at a time, and shut down at the end.
#pragma once

#include "app_process.h"
#include "simcore_test_util.h"

#include "Log.h"
#include "SysUtils.h"
#include "VQThread.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace coretest {

namespace fs = std::filesystem;

// Maneuver 0 without steering or pedals.
inline const std::string kStill = "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";

// The drive data a vehicle without powertrain model gives the vehicle configuration.
inline const std::string kDriveData = "PowerTrain.GearBox.iForwardGears = 3.4 1.9 1.35 1.05 0.8\n"
                                      "PowerTrain.DL.iDiff = 4\n";

inline const std::string kSimParamsHead =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
    "SimParam.TAccelIdle = 1\n";

class CoreRun : public testing::Test {
protected:
    fs::path project;
    std::vector<unsigned> states; // every state the cycles went through, without repeats
    unsigned loopNo = 0;
    bool resultWriterThread = false; // result files written by the thread "dstore"

    void SetUp() override
    {
        // The environment is set before the broker's thread starts: it reads the environment (the
        // host name's look-up), and a setenv beside a getenv on another thread is a data race.
        project = vqtest::ScratchDir() / "Project";
        setenv("VQ_HOME", project.c_str(), 1); // the installation directory the core looks for
        zaftest::brokerPort();
        broker = std::make_unique<zaftest::ThreadBroker>();
        for (const char *d : {"Data/Config", "Data/TestRun", "Data/Vehicle"})
            fs::create_directories(project / d);
        simParams("");
        apptest::writeFile(project / "Data/Vehicle/Car",
                           "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car 6\n" +
                               apptest::exampleCarKeys(false, project) + kDriveData);
        testRun("Short", "Vehicle = Car\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.2\n" + kStill);
        testRun("Endless", "Vehicle = Car\nDrivMan.nDMan = 1\n" + kStill);
    }
    void TearDown() override
    {
        if (started)
            App_ShutDownSequence(0);
        broker.reset();
    }

    // The simulation parameters: the test's head plus these keys.
    void simParams(const std::string &keys)
    {
        fs::path p = project / "Data/Config/SimParameters";
        bool existed = fs::exists(p);
        auto before = existed ? fs::last_write_time(p) : fs::file_time_type{};
        apptest::writeFile(p, kSimParamsHead + keys);
        if (existed) // a new time, even within the same second: read again at the next start
            fs::last_write_time(p, before + std::chrono::seconds(10));
    }
    void testRun(const std::string &name, const std::string &keys) { apptest::addTestRun(project, name, keys); }

    // Start-up as the program does it, up to the main loop; afterRegister runs where user code
    // registers its kinds. With a test run on the command line, that run is started.
    void startUp(const std::vector<std::string> &extraArgs = {}, const std::function<void()> &afterRegister = {})
    {
        App_SetCoreHooks();
        // Start-up options live in process-wide state; an earlier test's "-timestat" would
        // otherwise store the time statistics in every later run of the same process.
        AppStartInfo.TimeStat = 0;
        VQTh_Init();
        if (resultWriterThread)
            VQTh_AttribSet(VQThKind_DStore, VQThAttr_MultiThread, 1);
        LogInitSingleThread("@LogBuffer@");
        std::vector<std::string> args{"velmotra-app", "-appdir", project.string()};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        argv.clear();
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        SimCore_Init_First((int)args.size(), argv.data());
        IO_Init_First();
        User_Init_First();
        int n = (int)args.size();
        char **rest = SimCore_ScanCmdLine(&n, argv.data());
        ASSERT_NE(rest, nullptr);
        char **left = User_ScanCmdLine(n, rest);
        ASSERT_NE(left, nullptr);
        if (left[0] != nullptr) { // a test run to run at once, as the program takes it
            free(AppStartInfo.TestRun);
            AppStartInfo.TestRun = strdup(left[0]);
            SimCore.SingleRun = 1;
            SimCore_SetMultiThreadMode(0);
        }
        SimCore_Zafs_Init_First(10, 0, -1);
        started = true;
        ASSERT_EQ(SimCore_Init(), 0) << sessionLog();
        App_Init_Modules();
        ASSERT_EQ(App_Register_DeclQuants(), 0) << sessionLog();
        if (afterRegister)
            afterRegister();
        if (AppStartInfo.TestRun != nullptr && *AppStartInfo.TestRun != '\0') {
            App_Start_CmdLineRun();
            SimCore_Init_Loop();
            states = {SimCore.State};
            return;
        }
        App_FirstInit();
        SimCore_Init_Loop();
        ASSERT_EQ(SimCore.State, (unsigned)SCState_Idle) << sessionLog();
        states = {SimCore.State};
    }

    // Main-loop passes until cond holds (true) or the loop ends or the time is up (false).
    bool cycleUntil(const std::function<bool()> &cond, double seconds = 20.0)
    {
        double end = SysGetTime() + seconds;
        while (!cond()) {
            if (SysGetTime() > end)
                return false;
            if (simCore_Loop_Cycle(loopNo++) != 0)
                return cond();
            if (states.back() != SimCore.State)
                states.push_back(SimCore.State);
        }
        return true;
    }
    bool cycleUntilState(unsigned state, double seconds = 20.0)
    {
        return cycleUntil([&] { return SimCore.State == state; }, seconds);
    }
    // A start request as the front end's "simstart" makes it.
    void start(const char *testRun)
    {
        SimStart("Project", "tester", testRun, testRun, "");
        states = {SimCore.State};
    }
    std::string sessionLog()
    {
        LogFlush();
        return apptest::sessionLog(project);
    }

private:
    std::unique_ptr<zaftest::ThreadBroker> broker;
    std::vector<char *> argv;
    bool started = false;
};

inline std::vector<std::string> stateNames(const std::vector<unsigned> &states)
{
    std::vector<std::string> names;
    for (unsigned s : states)
        names.emplace_back(SimCore_State_Str(s));
    return names;
}

} // namespace coretest
