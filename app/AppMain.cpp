// AppMain.cpp — the program's start-up and shut-down sequence: every module brought up in a fixed
// order, the first initialisation or the command-line test run, the main loop until shut-down, and
// the teardown in a fixed order. The exit code tells scripts whether a command-line test run
// reached its end.
#include "ADASRP.h"
#include "App.h"

#include "Brake.h"
#include "DrivMan.h"
#include "Env.h"
#include "ExtInp.h"
#include "Log.h"
#include "PathUtils.h"
#include "Plugins.h"
#include "RoadSensorLanes.h"
#include "Sensors.h"
#include "SysUtils.h"
#include "Traffic.h"
#include "VQMem.h"
#include "VQThread.h"
#include "VehicleControl.h"
#include "Vhcl.h"
#include "Zaf.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

bool given(const char *s)
{
    return s != nullptr && *s != '\0';
}

// The command line names a test run: a word that is not an option, even where the scan failed.
bool plainArgument(int argc, char **argv)
{
    for (int i = 1; i < argc; i++)
        if (argv[i] != nullptr && argv[i][0] != '-')
            return true;
    return false;
}

void scanCommandLine(int argc, char **argv)
{
    int n = argc;
    char **rest = SimCore_ScanCmdLine(&n, argv);
    char **left = rest != nullptr ? User_ScanCmdLine(n, rest) : nullptr;
    if (left == nullptr) {
        // A broken command line with a test run on it must end the program, not idle.
        if (plainArgument(argc, argv))
            SimCore.SingleRun = 1;
        return;
    }
    if (left[0] != nullptr) {
        char *testRun = PathConv2KVF(left[0]);
        free(AppStartInfo.TestRun);
        AppStartInfo.TestRun = testRun;
        SimCore.SingleRun = 1;
        SimCore_SetMultiThreadMode(0);
    }
}

// The traffic objects take their lanes as the road sensor picks them.
void trafficLanes(const tRoadLaneEvalResult *lanes, tTrafficLane *act, tTrafficLane *onLeft, tTrafficLane *onRight)
{
    tLaneInfo a{}, l{}, r{};
    GetLanesActOnLeftRight2(lanes, &a, &l, &r);
    *act = {a.LaneId, a.isRight, a.Width, a.tMidLane, a.Type};
    *onLeft = {l.LaneId, l.isRight, l.Width, l.tMidLane, l.Type};
    *onRight = {r.LaneId, r.isRight, r.Width, r.tMidLane, r.Type};
}

} // namespace

extern "C" {

void App_Init_Modules(void)
{
    ExtInp_Init();
    Env_Init();
    TrfLight_Init();
    DrivMan_Init();
    VehicleControl_Init();
    Vhcl_Init();
    Traffic_GetLanesFunc = trafficLanes;
    Traffic_Init();
    PylonDetect_Init();
    BdyFrame_Init();
    InertialSensor_Init();
    SAngleSensor_Init();
    ObjectSensor_Init();
    FSpaceSensor_Init();
    RoadSensor_Init();
    TSignSensor_Init();
    LineSensor_Init();
    RadarSensor_Init();
    CollisionSensor_Init();
    GNavSensor_Init();
}

// 0 or -1: registration and quantity declarations of every module.
int App_Register_DeclQuants(void)
{
    Plugins_Init();
    Vhcl_Register();
    User_Register();
    SimCore_DeclQuants();
    Env_DeclQuants();
    TrfLight_DeclQuants();
    DrivMan_DeclQuants();
    VehicleControl_DeclQuants();
    Vhcl_DeclQuants();
    User_DeclQuants();
    App_ExportConfig();
    return SimCore_Init_Finalize();
}

// The first initialisation: a test run held in memory is started and ended once, so every model
// has been through its start before the first real one.
void App_FirstInit(void)
{
    SimCore_State_Set(SCState_Start);
    SimCore_State_Switch();
    SimCore_TestRun_Run();
    if (SimCore.TestRunStarted) {
        SimCore_TestRun_RunEnd();
        SimCore_State_Set(SCState_Idle);
        SimCore_State_Switch();
    }
    SimCore_Take_LoopParams();
}

void App_Start_CmdLineRun(void)
{
    SimCore.SingleRun = 1;
    SimCore.nVecsHist = AppStartInfo.nVecsHist;
    SimCore.StoreMode = AppStartInfo.StoreMode;
    const char *fname = given(AppStartInfo.TestRunFName) ? AppStartInfo.TestRunFName : AppStartInfo.TestRun;
    SimStart(SimCore.ProjectName, SimCore.UserName, AppStartInfo.TestRun, fname, AppStartInfo.ResultFName);
    SimCore_State_Switch();
}

int App_ShutDownSequence(int exitCode)
{
    App_ShutDown(0);
    App_ShutDown(1);

    User_End();
    ADASRP_StopClient();
    DrivMan_Delete();
    ExtInp_File_Delete();
    TrfLight_Delete();
    Vhcl_Delete(0);
    VehicleControl_Delete();
    Traffic_Delete();
    PylonDetect_Delete();
    CollisionSensor_Delete();
    Env_Delete();
    SimCore_End();

    if (SimCore.SingleRun && exitCode == 0)
        exitCode = SimCore_SingleRun_ExitCode();
    LogFlush();

    Plugins_Cleanup();
    IO_Cleanup();
    User_Cleanup();
    ObjectSensor_Cleanup();
    RadarSensor_CleanUp();
    FSpaceSensor_Cleanup();
    RoadSensor_Cleanup();
    TSignSensor_Cleanup();
    LineSensor_Cleanup();
    GNavSensor_Cleanup();
    SAngleSensor_Cleanup();
    InertialSensor_Cleanup();
    BdyFrame_CleanUp();
    Traffic_Cleanup();
    Vhcl_Cleanup();
    DrivMan_Cleanup();
    Env_Cleanup();
    TrfLight_Cleanup();
    ExtInp_Cleanup();
    char *restartExe = VQ_StrDup(SimCore.RestartExe);
    char *restartDir = VQ_StrDup(SimCore.RestartDir);
    char **restartArgv = SimCore.RestartArgv;
    SimCore.RestartArgv = nullptr;
    SimCore_Cleanup();
    LogCleanup();
    VQTh_Cleanup();

    ZafsPoll(0);
    ZafsExit();
    // The records are gone; the restart data survived them for this last step.
    SimCore.RestartExe = restartExe;
    SimCore.RestartDir = restartDir;
    SimCore.RestartArgv = restartArgv;
    int restart = SimCore_Handle_AppRestart();
    free(SimCore.RestartExe);
    free(SimCore.RestartDir);
    VQ_FreeStrVec(SimCore.RestartArgv);
    SimCore.RestartExe = SimCore.RestartDir = nullptr;
    SimCore.RestartArgv = nullptr;
    SysCleanup();
    return restart != 0 ? restart : exitCode;
}


int App_Main(int argc, char **argv)
{
    SysInit();
    SysNonStdMath();
    VQTh_Init();
    LogInitSingleThread("@LogBuffer@");

    App_SetCoreHooks();
    SimCore_Init_First(argc, argv);
    IO_Init_First();
    User_Init_First();
    LogErrorScope commandLine;
    scanCommandLine(argc, argv);
    bool commandLineFailed = commandLine.failed();
    // A Zaf server that cannot start is logged; the program runs on without clients.
    SimCore_Zafs_Init_First(10, 0, -1);
    ZafsSetInfo("Velmotra", AppStartInfo.App_Version, "Application is starting ...");

    LogErrorScope init;
    if (SimCore_Init() < 0 || commandLineFailed || init.failed()) {
        if (SimCore.SingleRun) {
            SimCore_ReportExit1("Start-up failed");
            LogCleanup();
            ZafsExit();
            return 1;
        }
        // The emergency loop ends on a shut-down signal too: the handlers are needed there.
        if (!AppStartInfo.NoSignalHandler)
            SimCore_ConfigSignalHandler(ExitFcn);
        SimCore_MainThreadEmergency();
    }
    LogErrorScope startUp;
    if (!AppStartInfo.NoSignalHandler)
        SimCore_ConfigSignalHandler(ExitFcn);

    App_Init_Modules();
    bool failed = IO_Init() < 0;
    failed = User_Init() < 0 || failed;
    failed = App_Register_DeclQuants() < 0 || failed;
    failed = failed || startUp.failed();

    if (!failed) {
        if (given(AppStartInfo.TestRun))
            App_Start_CmdLineRun();
        else
            App_FirstInit();
    }
    int ioFinal = IO_Init_Finalize();
    if (SimCore.State == SCState_Idle) {
        ZafsSetInfo(nullptr, nullptr, "Idle");
        char now[16];
        time_t t = time(nullptr);
        GetLocalDateStr(now, sizeof now, "%H:%M:%S", &t);
        LogSpecialH(LogKind_Info, 0, "IDLE", "%s", now);
    }
    failed = failed || startUp.failed() || ioFinal < 0;

    SimCore_Init_Loop();
    VQTh_ReconfigurePriority(0);
    if (failed) {
        if (!SimCore.SingleRun)
            SimCore_MainThreadEmergency();
        SimCore_ReportExit1("Start-up failed");
        return App_ShutDownSequence(1);
    }
    SimCore_MainLoop();
    return App_ShutDownSequence(0);
}

} // extern "C"
