// AccelCtrl.cpp — the vehicle-control kind "AccelCtrl": the vehicle follows a desired longitudinal
// acceleration through the saturated PI law on the pedals. The acceleration comes from the built-in
// adaptive cruise control (speed and distance control on an object sensor's relevant target), from
// a user function, or from outside through its quantity; 0 means that the kind does not act.
#include "GenLongCtrl.h"
#include "VCLongPriv.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "Log.h"
#include "ModelManager.h"
#include "ObjectSensor.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "VCKindPriv.h"
#include "Vehicle.h"
#include "VehicleControl.h"

#include <algorithm>
#include <cstdio>
#include <string>

tAccelCtrl AccelCtrl;

namespace {

tDesrAccelFunc User_DesrAccelFunc = nullptr;
double integrator = 0;
// The pedals the law wrote in the last cycle; none while it did not control.
bool controlled = false;
vckind::Pedals wrote{};

} // namespace

extern "C" {

void Set_UserDesrAccelFunc(tDesrAccelFunc func)
{
    User_DesrAccelFunc = func;
}

void DesrAccelFunc_ACC(void)
{
    tAccelCtrl &a = AccelCtrl;
    const tObjectSensorObj &tgt = ObjectSensor[a.RefObjSensorIdx].relvTgt;
    const double ds = tgt.NearPnt.ds_p, dv = tgt.NearPnt.dv_p, v = Vehicle.v;
    if (DrivMan.Brake > a.BrakeThreshold && a.ACC_IsActive) {
        // The driver's brake switches the cruise control off (also the vehicle operator's, when it
        // starts a stalled engine again): the hand-over is said, since from here nothing of the
        // kind looks ahead any more.
        a.ACC_IsActive = 0;
        char target[48] = "";
        if (ObjectSensor[a.RefObjSensorIdx].dtct)
            snprintf(target, sizeof target, ", the target %.1f m ahead", ds);
        LogWarnF(EC_Sim,
                 "AccelCtrl.ACC: switched off at %.1f km/h by the brake pedal (%.2f above "
                 "AccelCtrl.ACC.BrakeThreshold %g)%s; the pedals are the driver's from here",
                 v * 3.6, DrivMan.Brake, a.BrakeThreshold, target);
    }
    a.Time2Collision = dv < 0 ? ds / -dv : 0;
    if (!a.ACC_IsActive) {
        a.ACC_DesiredAx = a.DesiredAx = 0;
        a.DesiredSpd = v;
        return;
    }
    double acc;
    if (!ObjectSensor[a.RefObjSensorIdx].dtct) {
        acc = std::max(std::min((a.DesiredSpd - v) / a.SpdCtrl.kv, a.AxMax), -0.35);
    } else {
        a.DesiredDist = std::max((v + dv) * a.DesiredTGap, a.DistMin);
        acc = std::min(
            {dv / a.DistCtrl.kv + (ds - a.DesiredDist) / a.DistCtrl.kd, (a.DesiredSpd - v) / a.SpdCtrl.kv, a.AxMax});
        acc = std::max(acc, a.AxMin);
    }
    a.ACC_DesiredAx = a.DesiredAx = acc;
}

void *AccelCtrl_New(tInfos *h, const char *)
{
    tAccelCtrl &a = AccelCtrl;
    a = tAccelCtrl{};
    integrator = 0;
    controlled = false;
    a.p_gain = iGetDblOpt(h, "AccelCtrl.p_gain", 0.001);
    a.i_gain = iGetDblOpt(h, "AccelCtrl.i_gain", 0.001);
    a.ACC_IsActive = (char)(iGetIntOpt(h, "AccelCtrl.ACC.IsActive", 1) != 0);
    a.BrakeThreshold = iGetDblOpt(h, "AccelCtrl.ACC.BrakeThreshold", 0.2);
    a.DesiredTGap = iGetDblOpt(h, "AccelCtrl.ACC.DesrTGap", 1.8);
    const double v0 = DrivMan.Init.Velocity;
    a.DesiredSpd = iGetDblOpt(h, "AccelCtrl.ACC.DesrSpd", v0 > 2.7777777777777777 ? v0 : 27.77777777777778);
    a.DistCtrl.kd = iGetDblOpt(h, "AccelCtrl.ACC.DistCtrl.kd", 36);
    a.DistCtrl.kv = iGetDblOpt(h, "AccelCtrl.ACC.DistCtrl.kv", 2);
    a.SpdCtrl.kv = iGetDblOpt(h, "AccelCtrl.ACC.SpdCtrl.kv", 13);
    a.AxMin = iGetDblOpt(h, "AccelCtrl.ACC.AxMin", -2.5);
    a.AxMax = iGetDblOpt(h, "AccelCtrl.ACC.AxMax", 1);
    a.DistMin = iGetDblOpt(h, "AccelCtrl.ACC.DistMin", 20);
    const std::string func = iGetStrOpt(h, "AccelCtrl.DesrAccelFunc", "ACC");
    if (func == "ACC") {
        a.DesrAccelFunc = DesrAccelFunc_ACC;
    } else if (func == "User") {
        a.DesrAccelFunc = User_DesrAccelFunc;
    } else if (func != "DVA") {
        LogErrF(EC_Init, "AccelCtrl: no supported function '%s' for ax calculation", func.c_str());
        return nullptr;
    }
    const std::string name = iGetStrOpt(h, "AccelCtrl.ACC.RefObjectSensorName", "RadarL");
    a.RefObjSensorIdx = ObjectSensor_FindIndexForName(name.c_str());
    if (a.RefObjSensorIdx < 0) {
        LogErrF(EC_Init, "%s: no ObjectSensor found with the name '%s'", "AccelCtrl.ACC", name.c_str());
        return nullptr;
    }
    return &AccelCtrl;
}

int AccelCtrl_Calc(void *, double)
{
    if (SimCore.State != SCState_Simulate || (AppStartInfo.ModelCheckMode & 3) != 0 || AppStartInfo.DrvAdaption)
        return 0;
    tAccelCtrl &a = AccelCtrl;
    if (a.DesrAccelFunc != nullptr)
        a.DesrAccelFunc();
    if (a.DesiredAx == 0) {
        integrator = VehicleControl.Gas;
        controlled = false;
        return 0;
    }
    if (controlled) {
        // A model after this one (the emergency brake) or a write from outside gave the vehicle
        // other pedals: the law goes on from those, not from a state wound up against them.
        const vckind::Pedals got = vckind::lastPedals();
        if (got.gas != wrote.gas || got.brake != wrote.brake)
            integrator = got.gas - got.brake;
    }
    vclong::piLaw(a.DesiredAx, a.p_gain, a.i_gain, integrator, VehicleControl);
    wrote = {VehicleControl.Gas, VehicleControl.Brake};
    controlled = true;
    return 0;
}

void AccelCtrl_DeclQuants(void *)
{
    tAccelCtrl &a = AccelCtrl;
    tDDefPrefix *p = DDefaultCreate("AccelCtrl.");
    DDefMeaning("1 while the adaptive cruise control is on");
    DDefStates(DDefChar(p, "ACC.IsActive", "", reinterpret_cast<signed char *>(&a.ACC_IsActive), DVA_DM), 2, 0);
    DDefMeaning("speed the adaptive cruise control holds on a free road");
    DDefDouble4(p, "ACC.DesiredSpd", "m/s", &a.DesiredSpd, DVA_DM);
    DDefMeaning("distance the adaptive cruise control keeps to the vehicle ahead");
    DDefDouble4(p, "ACC.DesiredDist", "m", &a.DesiredDist, DVA_None);
    DDefMeaning("time gap the adaptive cruise control keeps to the vehicle ahead");
    DDefDouble4(p, "ACC.DesiredTGap", "s", &a.DesiredTGap, DVA_DM);
    DDefMeaning("longitudinal acceleration the adaptive cruise control asks for");
    DDefDouble4(p, "ACC.DesiredAx", "m/s^2", &a.ACC_DesiredAx, DVA_DM);
    DDefMeaning("time to collision with the vehicle ahead at the present speeds");
    DDefDouble4(p, "ACC.Time2Collision", "s", &a.Time2Collision, DVA_None);
    DDefMeaning("longitudinal acceleration the acceleration controller follows");
    DDefDouble4(p, "DesiredAx", "m/s^2", &a.DesiredAx, DVA_DM);
    DDefaultDelete(p);
}

void VC_Register_AccelCtrl(void)
{
    // No Delete: the instance is the global record.
    vckind::registerKind("AccelCtrl", AccelCtrl_New, AccelCtrl_Calc, nullptr, AccelCtrl_DeclQuants,
                         ParamsChanged_IgnoreCheck);
}

} // extern "C"
