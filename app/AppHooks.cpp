// AppHooks.cpp — the core's hooks into this application: the application frame, the user hooks,
// and the models' share of the core's phases and messages (ignition, vehicle operator, maneuver
// commands, external sensor programs, the vehicle's source and figures), registered with the core
// and the model registry before start-up.
#include "App.h"

#include "ADASRP.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "ExtInp.h"
#include "FMU.h"
#include "ModelCheck.h"
#include "Plugins.h"
#include "Road.h"
#include "Sensors.h"
#include "Vehicle.h"
#include "VhclModel.h"
#include "Vhcl.h"
#include "ZafLib.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace {

int evalKl15(const char *msg, int len)
{
    if (len > 4 && msg[4] == '0')
        SetKl15(0);
    else if (len > 4 && msg[4] == '1')
        SetKl15(1);
    else
        SetKl15(DrivMan.OperatorActive ? DrivMan.OperationState_trg != 3 : DrivMan.Key != 3);
    return 0;
}

int evalVhclOp(const char *msg)
{
    unsigned cmd = (unsigned char)msg[8];
    DrivMan.OperatorActive = cmd == 0 ? 0 : 1;
    if (cmd >= 2 && cmd <= 9)
        DrivMan.OperationState_trg = cmd - 2;
    else if (cmd >= 10)
        DrivMan.OperationState_trg = cmd - 5;
    return 0;
}

// The models' messages among the core's (the core has checked the peer).
int modelMsgEval(int channel, char *msg, int len, int client)
{
    if (channel == 1 && len >= 2) {
        switch (zafGet16(msg)) {
        case 1004: return FSpaceSensor_Plus_ZafMsg_Eval(msg, len, client);
        case 1005: return USonicRSI_ZafMsg_Eval(msg, len, client);
        default: return -1;
        }
    }
    if (channel != 2)
        return -1;
    if (len >= 4 && memcmp(msg, "Kl15", 4) == 0)
        return evalKl15(msg, len);
    if (len >= 9 && zafNameIs(msg, len, "VhclOp"))
        return evalVhclOp(msg);
    if (len >= 2 && memcmp(msg, "DM", 2) == 0)
        return DrivMan_ZafMsg_Eval(2, msg, len);
    return -1;
}

void inputPoint(unsigned cycleNo)
{
    if (SimCore.State == SCState_Simulate)
        ExtInp_File_Calc2(DrivMan.ExtInpMode, SimCore.Time, Vehicle.sRoad);
    ADASRP_Receive();
    IO_In(cycleNo);
    // The loop's own step: SimCore.DeltaT belongs to the start work while it runs.
    SimCore_WritePoint(DVA_IO_In, DeltaT);
    User_In(cycleNo);
}

void outputPoint(unsigned cycleNo)
{
    User_Out(cycleNo);
    SimCore_WritePoint(DVA_IO_Out, DeltaT);
    IO_Out(cycleNo);
    ADASRP_Send();
}

void pluginsCalc(int point, double dt, int after)
{
    if (after)
        Plugins_CalcAfter(point, dt);
    else
        Plugins_CalcBefore(point, dt);
}

void initFirst()
{
    Vehicle = tVehicle{};
    Vehicle.SourceCfg = 1;
}

void testRunPrepare()
{
    Vehicle.PrepState = 0;
    Vehicle.ModelCheckWeightSum = 0;
    ModelCheck_SetProgress(0);
}

void vehicleRead(int source, tInfos *extraData, int nTrailer)
{
    Vehicle.SourceCfg = source;
    Vehicle.ExtraData = extraData;
    Vehicle_nTrailer = nTrailer;
}

void ignitionOff()
{
    if (!DrivMan.Kl15Override) {
        DrivMan.Kl15Override = 1;
        DrivMan.Kl15OverrideValue = 0;
    }
    SetKl15(0);
}

// The maneuver list can end by itself: its last maneuver has a time or distance limit or an end
// condition, or a kind that ends it: a replayed speed when the recording ends and a reduced
// driver's PreEnd (both with the driver model on, which drives them), a speed controller told to
// end once it holds its speed; jumps aside.
int maneuversEnd()
{
    if (drivMan.nMan <= 0)
        return 0;
    const tDManeuver &last = drivMan.Man[drivMan.nMan - 1];
    const bool driven = DrivMan.DriverModelOn != 0;
    const bool kindEnds = (last.LongKind == 4 && driven) || (last.LongKind == 8 && last.VelCtrl.End) ||
                          ((last.LongKind == 2 || last.LongKind == 3) && last.LongPreEnd.On && driven);
    return last.TimeLimit != DBL_MAX || last.DistLimit != DBL_MAX || last.EndCondition != nullptr || kindEnds ? 1 : 0;
}

void runFigures(tSimCoreRunFigures *f)
{
    f->Distance = Vehicle.Distance;
    f->ManTime = DrivMan.ManTime;
    f->ManDist = DrivMan.ManDist;
    f->ManNo = DrivMan.ManNo;
    f->AdaptPhase = Driver_GetAdaptPhase();
    f->AdaptCode = Driver_GetAdaptCode();
}

int modelCheckProgress()
{
    // Written by the start work's model checks: read atomically.
    int total = __atomic_load_n(&Vehicle.ModelCheckWeightSum, __ATOMIC_RELAXED);
    int progress = __atomic_load_n(&Vehicle.ModelCheckProgress, __ATOMIC_RELAXED);
    // A check may add more than the weight table counts for it (a key value the table does not
    // count): the front end never sees more than 100 %.
    return total != 0 ? std::min(progress * 100 / total, 100) : 0;
}

} // namespace

extern "C" {

void App_SetCoreHooks(void)
{
    tSimCoreAppHooks h{};
    h.TestRunStart = App_TestRun_Start;
    h.TestRunEnd = App_TestRun_End;
    h.TestRunCalc = App_TestRun_Calc;
    h.InputPoint = inputPoint;
    h.OutputPoint = outputPoint;
    h.PluginsCalc = pluginsCalc;
    h.IOCleanup = IO_Cleanup;
    h.InfoPrint = App_InfoPrint;
    h.UserCalc = User_Calc;
    h.UserRampUp = User_TestRun_RampUp;
    h.UserIsIdle = User_Check_IsIdle;
    h.UserEndFirst = User_TestRun_End_First;
    h.UserStartFinalize = User_TestRun_Start_Finalize;
    h.UserMsgEval = User_ZafMsg_Eval;
    h.UserMsgSend = User_ZafMsg_Send;
    h.UserParamGet = User_Param_Get;
    h.UserParamAdd = User_Param_Add;
    h.UserShutDown = User_ShutDown;
    h.UserPrintUsage = User_PrintUsage;
    h.ModelMsgEval = modelMsgEval;
    h.InitFirst = initFirst;
    h.TestRunPrepare = testRunPrepare;
    h.VehicleUserDefined = [] { return Vehicle.Source == 2 ? 1 : 0; };
    h.LapReset = DrivMan_Lap_Reset;
    h.FMUTestRunStart = FMU_TestRun_Start;
    h.IsAdaptionTestRun = Driver_Prm_IsAdaptionTestRun;
    h.VehicleSource = Vehicle_DetermineSource;
    h.VehicleExtraData = Vehicle_ReadExtraData;
    h.VehicleRead = vehicleRead;
    h.VehicleDummyParams = Vhcl_Param_SetDummy;
    h.AdasCheckReady = ADASRP_CheckReady;
    h.IgnitionOff = ignitionOff;
    h.ManeuversEnd = maneuversEnd;
    h.SnapshotTake = Vhcl_Snapshot_Take;
    h.RunFigures = runFigures;
    h.ModelCheckProgress = modelCheckProgress;
    h.DriverVersions = Driver_GetVersions;
    h.RoadDataDirs = RoadSetDataDirectories;
    h.PlugIFsOutdated = FMU_PlugIFsOutdated;
    h.WritePlugIFs = FMU_WritePlugIFs;
    SimCore_SetAppHooks(&h);

    tModelFallback fmu{FMU_Init, FMU_Cleanup, FMU_LookupProxy};
    Model_SetFallback(&fmu);
}

} // extern "C"
