// AppFrame.cpp — the fixed wiring of all modules into the phases of a test run: the start work
// (every per-run object in order, on the thread "sim_start" or inline), the model step of every
// cycle with the write points of direct variable access between the modules, the end work, and
// the application's empty input/output hooks.
#include "App.h"

#include "ADASRP.h"
#include "Brake.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "ExtInp.h"
#include "Log.h"
#include "Plugins.h"
#include "Sensors.h"
#include "Traffic.h"
#include "Trailer.h"
#include "VehicleControl.h"
#include "Vehicle.h"
#include "Vhcl.h"

namespace {

// Start code of a start whose objects were made but whose result storing could not begin: a
// failure must never read as code 0.
constexpr int kStartEndFailed = -31;

struct StartStep {
    int code;
    bool normalStartOnly;
    int (*call)();
};

int stepAdasClient()
{
    return ADASRP_StartClient() != 0 ? -1 : 0;
}
int stepTraffic()
{
    return Traffic_New(SimCore.TestRun, Env.Road);
}
int stepRoadSensor()
{
    return RoadSensor_New(SimCore.VehicleInf);
}
int stepTSignSensor()
{
    return TSignSensor_New(SimCore.VehicleInf);
}
int stepLineSensor()
{
    return LineSensor_New(SimCore.VehicleInf);
}
int stepCollisionSensor()
{
    return CollisionSensor_New(SimCore.VehicleInf);
}
int stepGNavSensor()
{
    return GNavSensor_New(SimCore.VehicleInf);
}
int stepPylonDetect()
{
    return PylonDetect_New(SimCore.VehicleInf);
}
int stepVehicleControl()
{
    return VehicleControl_New(SimCore.TestRun);
}
int stepDrivMan()
{
    return SimCore.Reconfig ? DrivMan_Reconfig() : DrivMan_New();
}
int stepUpdateQuants()
{
    SimCore_TestRun_Start_UpdateQuants();
    return 0;
}

// Creation of the per-run objects, in order; the first failing step names the failure.
const StartStep startSteps[] = {
    {-2, false, User_TestRun_Start_atBegin},
    {-3, true, stepAdasClient},
    {-5, false, Env_New},
    {-4, true, ExtInp_File_New},
    {-6, false, TrfLight_New},
    {-7, true, DrivMan_New_PreVhcl},
    {-8, false, Vhcl_New},
    {-9, false, stepTraffic},
    {-10, false, InertialSensor_New},
    {-29, false, SAngleSensor_New},
    {-11, false, ObjectSensor_New},
    {-12, false, FSpaceSensor_New},
    {-13, false, stepRoadSensor},
    {-14, false, stepTSignSensor},
    {-15, false, stepLineSensor},
    {-16, false, stepCollisionSensor},
    {-30, false, RadarSensor_New},
    {-27, false, stepGNavSensor},
    {-17, false, stepPylonDetect},
    {-20, false, stepVehicleControl},
    {-18, false, stepDrivMan}, // -19 for a reconfiguration, see below
    {0, false, stepUpdateQuants},
    {-21, false, User_TestRun_Start_atEnd},
    {-28, false, Plugins_New},
    {0, false, User_TestRun_Start_Plugins_atEnd},
};

bool modelCheckRequested()
{
    return (AppStartInfo.ModelCheckMode & 3) != 0;
}

// Model checks and the static conditions; 0 or the start code -25.
int staticConditions()
{
    if (SimCore_State_Next() > SCState_Simulate)
        return 0;
    if (AppStartInfo.ModelCheckMode & 1) {
        Vhcl_ModelCheck_BeforePre(SimCore.ModelCheck);
        AppStartInfo.ModelCheckMode &= (unsigned char)~1u;
        if (!modelCheckRequested()) {
            SimStop();
            return 0;
        }
    }
    if (SimCore_State_Next() > SCState_Simulate)
        return 0;
    int rc = 0;
    if (SimCore_TestRun_Start_StaticCond_Calc() < 0)
        rc = -25;
    if (Vhcl_StaticCond_Calc() < 0)
        rc = -25;
    if (User_TestRun_Start_StaticCond_Calc() < 0)
        rc = -25;
    if (rc != 0)
        return rc;
    if (AppStartInfo.ModelCheckMode & 2) {
        Vhcl_ModelCheck_AfterPre(SimCore.ModelCheck);
        AppStartInfo.ModelCheckMode &= (unsigned char)~2u;
        if (!modelCheckRequested())
            SimStop();
    }
    return 0;
}

int createObjects()
{
    if (SimCore.Reconfig) {
        if (Vehicle_Reconfig() < 0)
            return -26;
        SimCore_Anim_SendCmd(SCAnimCmd_SuppressAnim, 0);
        SimCore_Anim_InvalidateMsgs();
        SimCore_Instr_InvalidateMsgs();
        Vhcl_Delete(0);
        VehicleControl_Delete();
        PylonDetect_Delete();
        if (SimCore_Vehicle_Start() < 0)
            return -1;
    } else if (SimCore_TestRun_Start() < 0) {
        return -1;
    }
    BdyFrame_Delete();
    for (const StartStep &s : startSteps) {
        if (s.normalStartOnly && SimCore.Reconfig)
            continue;
        if (s.call() < 0)
            return s.call == stepDrivMan && SimCore.Reconfig ? -19 : s.code;
    }
    return staticConditions();
}

// Brake demands of the vehicle control go to the brakes of the car and the trailers.
void copyBrakeDemands()
{
    Brake.Pedal = VehicleControl.Brake;
    Brake.Park = VehicleControl.BrakePark;
    if (Vehicle_nTrailer > 0) {
        TrBrake.Pedal = TrBrake2.Pedal = VehicleControl.Brake;
        TrBrake.Park = TrBrake2.Park = VehicleControl.BrakePark;
    }
}

void stamp(int i)
{
    SimCore_TCPU_TakeTS(&SimCore.TStamp[i]);
}

} // namespace

extern "C" {

void *App_TestRun_Start(void *)
{
    LogErrorScope scope;
    int code = createObjects();
    bool failed = code != 0;
    if ((failed ? SimCore_TestRun_Start_Failed() : SimCore_TestRun_Start_End()) < 0) {
        failed = true;
        if (code == 0)
            code = kStartEndFailed;
    } else if (!failed) {
        SimCore.TestRunStarted = 1;
    }
    if (failed) {
        if (scope.logged() == 0)
            LogErrF(EC_Init, "Failure occured while starting %s (rv=%d)",
                    modelCheckRequested() ? "modelcheck" : "testrun", code);
        SimCore.Reconfig = 0;
        SimCore.TestRunStarted = 0;
        if (SimCore.SingleRun)
            SimCore_SingleRun_Failed("Testrun '%s' could not be started (rv=%d)", SimCore.TestRunName, code);
    }
    // The state the start leads to is requested by the hand-over on the main loop.
    SimCore_TestRun_Start_Done();
    return nullptr;
}

void *App_TestRun_End(void *)
{
    if (AppStartInfo.Snapshot & SCSnapshot_Take)
        Vhcl_Snapshot_Export2Inf();
    User_TestRun_End();
    ADASRP_StopClient();
    Vhcl_Delete(1);
    DrivMan_Delete();
    Traffic_Delete();
    PylonDetect_Delete();
    RoadSensor_Delete();
    TSignSensor_Delete();
    LineSensor_Delete();
    RadarSensor_Delete();
    Env_Delete();
    SimCore_TestRun_End();
    SimCore_TestRun_End_Done();
    return nullptr;
}

int App_TestRun_Calc(double dt)
{
    int rc = Env_Calc(dt) < 0 || TrfLight_Calc(dt) < 0 ? -1 : 0;

    int d = DrivMan_Calc(dt);
    if (d < 0)
        rc = -2;
    else if (d > 0)
        rc = d == 2 ? 3 : 1;
    if (User_DrivMan_Calc(dt) < 0)
        rc = -2;
    stamp(SCTS_DrivMan);

    if (SimCore.State == SCState_Simulate) {
        if (Traffic_Calc(dt) < 0)
            rc = -5;
        if (User_Traffic_Calc(dt) < 0)
            rc = -5;
    }
    SimCore_WritePoint(DVA_DM, dt);
    stamp(SCTS_Traffic);

    if (VehicleControl_Calc() < 0)
        rc = -6;
    SimCore_WritePoint(DVA_VC, dt);
    VehicleControl_CalcPost();
    if (User_VehicleControl_Calc(dt) < 0)
        rc = -6;
    stamp(SCTS_VehicleControl);

    copyBrakeDemands();
    if (Vhcl_Calc(dt) < 0)
        rc = -3;

    if (BdyFrame_Calc() < 0)
        rc = -12;
    if (InertialSensor_Calc(dt) < 0)
        rc = -7;
    if (SAngleSensor_Calc(dt) < 0)
        rc = -17;
    if (ObjectSensor_Calc(dt) < 0)
        rc = -8;
    if (FSpaceSensor_Calc(dt) < 0)
        rc = -9;
    if (RoadSensor_Calc(dt) < 0)
        rc = -10;
    if (TSignSensor_Calc(dt) < 0)
        rc = -11;
    if (LineSensor_Calc(dt) < 0)
        rc = -14;
    if (CollisionSensor_Calc(dt) < 0)
        rc = -15;
    if (GNavSensor_Calc(dt) < 0)
        rc = -16;
    if (PylonDetect_Calc(dt) < 0)
        rc = -13;
    if (RadarSensor_Calc(dt) < 0)
        rc = -30;
    stamp(SCTS_Sensors);

    UserCalcCalledByAppTestRunCalc = 1;
    if (User_Calc(dt) < 0)
        rc = -4;
    UserCalcCalledByAppTestRunCalc = 0;
    stamp(SCTS_User);
    return rc;
}

int IO_Init_First(void)
{
    return 0;
}
int IO_Init(void)
{
    return 0;
}
int IO_Init_Finalize(void)
{
    return 0;
}
int IO_Param_Get(void)
{
    return 0;
}
void IO_In(unsigned) {}
void IO_Out(unsigned) {}
void IO_Cleanup(void) {}

} // extern "C"
