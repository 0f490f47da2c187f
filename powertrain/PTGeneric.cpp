// PTGeneric.cpp — the powertrain kind "Generic", the conventional drive: it creates the power
// supply, the battery control, the driveline, the gearbox, the clutch, the engine with its
// starter-generator, the transmission and engine control units, the motor control unit and the
// powertrain control in this order, steps them several sub-steps per cycle (the oversampling rate
// adapts while the driveline's flexible shafts are watched for oscillation), sets them to the
// start state, writes their model-check summaries and steps an optional retarder.
#include "PTGeneric.h"

#include "PTPriv.h"

#include "DTPriv.h"

#include "DataDict.h"
#include "DriveLineGen.h"
#include "EnvRecord.h"
#include "LinMap2D.h"
#include "Log.h"
#include "MapData.h"
#include "MapUtils.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

tPTGeneric MyPTGeneric;

namespace {

bool simulating()
{
    return SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
}

// The retarder keys; false after a message (the map reader's own, or the map message).
bool readRetarder(tInfos *inf, tPTGeneric &g)
{
    g.Retarder_Active = iGetIntOpt(inf, "PowerTrain.Retarder.Active", 0);
    if (!g.Retarder_Active)
        return true;
    const char *mounting = iGetStrOpt(inf, "PowerTrain.Retarder.Mounting", "Secondary");
    g.Retarder_Secondary = mounting != nullptr && strcmp(mounting, "Secondary") == 0;
    g.Retarder_Ratio = iGetDblOpt(inf, "PowerTrain.Retarder.Ratio", 1);
    const double amplify = iGetDblOpt(inf, "PowerTrain.Retarder.Amplify", 1);
    const char *key = "PowerTrain.Retarder.Data";
    std::unique_ptr<char *, decltype(&std::free)> lines(iGetTxt(inf, key), &std::free);
    if (lines == nullptr)
        return false;
    tMData *md =
        GetAquiMap2D_f(lines.get(), "Retarder map", "shaft speed", "stage", "torque", pt::kRpm2RadS, 1, amplify, 0.01);
    if (md == nullptr)
        return false;
    g.Retarder_Map = LM2DInitMD(md, 1, 1);
    MDataDelete_f(md);
    if (g.Retarder_Map == nullptr) {
        LogErrF(EC_Init, "Retarder: can't initialize map '%s'", key);
        return false;
    }
    return true;
}

void retarderStep(const tPTGeneric &g)
{
    tPTRetarder &r = PowerTrain.Retarder;
    double T = 0;
    if (r.Stage >= 1) {
        const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
        const double w = g.Retarder_Secondary ? gb.rotv_out : gb.rotv_in;
        const double sign = w < 0 ? 1 : -1;
        T = LM2DEval(g.Retarder_Map, std::fabs(g.Retarder_Ratio * w), r.Stage) * sign * g.Retarder_Ratio;
    }
    if (g.Retarder_Secondary)
        r.Trq_R2GB_Out = T;
    else
        r.Trq_R2GB_In = T;
}

// The share of a clutch in a torque ratio: 0 open, the converter's ratio, else 1.
double clutchFactor(int clKind, double converterRatio)
{
    if (clKind == PTClKind_Open)
        return 0;
    return clKind == PTClKind_Converter ? converterRatio : 1;
}

template <class Ops> bool hasKind(const Ops &ops)
{
    return ops.Op[PTOp_Calc] != nullptr;
}

// Copies what the architecture takes over from the gearbox and engine configurations.
void takeGearBoxCfg(tPowerTrain_CfgIF &cfg)
{
    const tPTGearBox_CfgIF &g = powerTrain.PTGearBox.CfgIF;
    cfg.nFGears = std::clamp(g.nFGears, 0, PT_MAX_GEARS);
    pt::copyRatios(cfg.iFGear, g.iFGear, cfg.nFGears);
    cfg.nBGears = std::clamp(g.nBGears, 0, PT_MAX_GEARS);
    pt::copyRatios(cfg.iBGear, g.iBGear, cfg.nBGears);
    cfg.GBKind = g.GBKind;
}

template <class Ops, class F, class... A> int callPreSim(const Ops &ops, void *inst, A... args)
{
    if (ops.Op[PTOp_PreSimSetup] == nullptr)
        return 0;
    return pt::op<F>(ops, PTOp_PreSimSetup)(inst, args...);
}

template <class Ops, class F> void callModelCheck(const Ops &ops, void *inst, tInfos *inf, int &result)
{
    if (ops.Op[PTOp_ModelCheck] != nullptr)
        result = pt::op<F>(ops, PTOp_ModelCheck)(inst, inf);
}

} // namespace

extern "C" {

void *PT_Gen_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    const LogErrorScope scope; // an error logged on the way fails the kind, as in the other kinds
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    tPTGeneric &g = MyPTGeneric;
    DynOSRate_Delete(&g.OSR); // what a run that was never deleted left behind
    LM2DDelete(g.Retarder_Map);
    g = tPTGeneric{};
    g.Temperature = Env.Temperature;
    const char *orientation = iGetStrOpt(inf, "PowerTrain.Engine.Orientation", "Trans");
    g.EngineTransverse = orientation != nullptr && strcmp(orientation, "Trans") == 0;
    g.nWheels = std::clamp(cfg->nWheels, 0, 8);
    cfg->PTKind = PTKind_Generic;

    auto fail = [&g]() -> void * {
        PT_Gen_Delete(&g); // release what was created so far
        return nullptr;
    };
    if (PowerSupply_New(inf) != 0 || BatteryCU_New(inf) != 0)
        return fail();

    g.OSR.OSRate = PowerTrain.OSRate;
    tPTDriveLine_CfgIF &dl = powerTrain.PTDriveLine.CfgIF;
    dl.nWheels = g.nWheels;
    for (int w = 0; w < g.nWheels; w++)
        dl.Wheel_Iyy[w] = cfg->Iyy[w];
    if (DriveLine_New(inf) != 0)
        return fail();
    cfg->DL_iDiff_mean = dl.iDiff_mean;

    if (!readRetarder(inf, g) || GearBox_New(inf) != 0)
        return fail();
    takeGearBoxCfg(*cfg);
    if (Clutch_New(inf) != 0 || Engine_New(inf) != 0)
        return fail();
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;

    if (Motor_New(inf, -1) != 0 || TransmCU_New(inf) != 0)
        return fail();
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
    powerTrain.PTMotorCU.CfgIF.nMotor = 0;
    if (EngineCU_New(inf) != 0 || MotorCU_New(inf) != 0 || PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    PT_Gen_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

int PT_Gen_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    // Ratios from the starter-generator to each wheel, for the powertrain control.
    const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    const double through = clutchFactor(powerTrain.PTClutch.CfgIF.ClKind, PowerTrain.Clutch_IF.i_TrqIn2Out) *
                           clutchFactor(powerTrain.PTGearBox.CfgIF.ClKind, gb.ClutchOut.i_TrqIn2Out) * gb.i_TrqIn2Out;
    tPTControl_MachineIn &isg = PowerTrain.PTControl_IF.ISGIn;
    for (int w = 0; w < std::min(g->nWheels, 8); w++)
        isg.i_M2W[w] = PowerTrain.DriveLine_IF.DriveOut[0].i_D2W[w] * through;

    PTControl_Calc(dt);

    const int n = g->OSR.OSRate;
    const double h = n > 0 ? dt / n : 0;
    const int nDof = std::clamp(g->nDof, 0, PT_MAX_DOF);
    double watched[PT_MAX_DOF];
    const bool watch = simulating() && g->OSR.Active; // inactive, the rate stays as it is
    // A unit the car does not have only hands records on: the transmission unit passes the
    // control's requests (fixed within the cycle) to clutch and gearbox and reports their states
    // to the control's next cycle; battery unit and power supply sum the machines' power for the
    // control and the power terms, which read it after the cycle, and keep the levels' voltages.
    // So the first sub-step passes the requests and the last reports.
    const bool tcuAbsent = !hasKind(powerTrain.PTTransmCU.Kind);
    const bool supplyAbsent = !hasKind(powerTrain.PTBatteryCU.Kind) && !hasKind(powerTrain.PTPowerSupply.Kind);
    // A motor unit whose load cannot change within the cycle sets it in the first sub-step and
    // the limits the control reads in the last.
    const bool mcuSteady = MotorCU_SteadyInCycle() != 0;
    // Its load is then zero, and a starter at zero load changes nothing the sub-steps read; its
    // speed and power are read after the cycle, unless a power supply sums them in every sub-step.
    const bool starterIdle = mcuSteady && supplyAbsent && Motor_IsStarter(-1) != 0;
    // The wheel loads stay for the cycle, and no one here reads the wheel states before its end.
    if (n > 0)
        DriveLine_TakeWheelLoads();
    for (int k = 0; k < n; k++) {
        const bool last = k == n - 1;
        DriveLine_Gen_PowerStep(last); // the power terms of the last sub-step stand for the cycle
        Supp2BdyEng_Reset();
        DriveTrq_Reset();
        EngineCU_Calc(h);
        Engine_Calc(h);
        if (!mcuSteady || k == 0 || last)
            MotorCU_Calc(h);
        if (!starterIdle || k == 0 || last)
            Motor_Calc(-1, h);
        if (!tcuAbsent || k == 0 || last)
            TransmCU_Calc(h);
        Clutch_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.Clutch_IF.Trq_SuppInert);
        GearBox_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.GearBox_IF.Trq_SuppInert);
        DriveLine_Step(h);
        if (g->Retarder_Active)
            retarderStep(*g);
        if (!supplyAbsent || last) {
            BatteryCU_Calc(h);
            PowerSupply_Calc(h);
        }
        if (watch) {
            for (int d = 0; d < nDof; d++)
                watched[d] = *g->Dof_rota[d];
            DynOSRate_DetectOsc(&g->OSR, watched);
        }
    }
    DriveLine_Gen_PowerStep(1);
    if (n > 0)
        DriveLine_GiveWheelStates();
    if (watch)
        DynOSRate_AdaptOSRate(&g->OSR);
    PowerTrain.OSRate = g->OSR.OSRate;
    return 0;
}

void PT_Gen_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    EngineCU_Delete();
    Engine_Delete();
    MotorCU_Delete();
    Motor_Delete(-1);
    TransmCU_Delete();
    Clutch_Delete();
    GearBox_Delete();
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
    LM2DDelete(g->Retarder_Map);
    g->Retarder_Map = nullptr;
}

void PT_Gen_DeclQuants(tPTGeneric *g)
{
    if (g == nullptr)
        return;
    DDefMeaning("steps of the powertrain per simulation cycle (oversampling)");
    DDefInt(nullptr, "PT.OSRate", "", &g->OSR.OSRate, DVA_None);
    EngineCU_DeclQuants();
    Engine_DeclQuants();
    Clutch_DeclQuants();
    GearBox_DeclQuants();
    DriveLine_DeclQuants();
    if (g->Retarder_Active) {
        tPTRetarder &r = PowerTrain.Retarder;
        tDDefPrefix *p = DDefaultCreate("PT.Retarder.");
        DDefMeaning("stage of the retarder, below 1 off");
        DDefInt(p, "Stage", "", &r.Stage, DVA_VC);
        DDefMeaning("braking torque of the retarder on the gearbox input");
        DDefDouble(p, "Trq_R2GB_In", "Nm", &r.Trq_R2GB_In, DVA_None);
        DDefMeaning("braking torque of the retarder on the gearbox output");
        DDefDouble(p, "Trq_R2GB_Out", "Nm", &r.Trq_R2GB_Out, DVA_None);
        DDefaultDelete(p);
    }
}

int PT_Gen_ModelCheck(tPTGeneric *, tInfos *inf)
{
    FILE *fp = ModelCheck_GetDesignFile();
    if (fp == nullptr)
        return -1;
    fprintf(fp, "\n### PowerTrain.Kind = Generic\n\n");
    int result = 0;
    callModelCheck<tPTKindOps9, tPTEngine_ModelCheckFunc>(powerTrain.PTEngine.Kind, powerTrain.PTEngine.Inst, inf,
                                                          result);
    callModelCheck<tPTKindOps9, tPTClutch_ModelCheckFunc>(powerTrain.PTClutch.Kind, powerTrain.PTClutch.Inst, inf,
                                                          result);
    callModelCheck<tPTKindOps9, tPTGearBox_ModelCheckFunc>(powerTrain.PTGearBox.Kind, powerTrain.PTGearBox.Inst, inf,
                                                           result);
    callModelCheck<tPTKindOps9, tPTDriveLine_ModelCheckFunc>(powerTrain.PTDriveLine.Kind, powerTrain.PTDriveLine.Inst,
                                                             inf, result);
    return result;
}

int PT_Gen_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    double wheels[8] = {};
    for (int w = 0; w < g->nWheels; w++)
        wheels[w] = IF->WheelOut[w].rotv = pre->WheelRotv[w];
    const auto &dl = powerTrain.PTDriveLine;
    if (callPreSim<tPTKindOps9, tPTDriveLine_PreSimSetupFunc>(dl.Kind, dl.Inst, static_cast<void *>(wheels),
                                                              &PowerTrain.DriveLine_IF) < 0)
        return -1;
    // The start gears of the main gearbox and of the eight motor gearboxes (none here).
    const int startGears[9] = {pre->GearNo};
    pt::DriveStart start{};
    bool unitDone = false;
    if (pt::transmCUDriveStart(*pre, startGears, start, unitDone) < 0)
        return -1;
    tPTClutch_PreSimIF clutch{powerTrain.PowerTrain.CfgIF.GBKind == PTGBKind_Manual ? pre->Clutch : 1.0,
                              start.rotvEngine};
    const auto &cl = powerTrain.PTClutch;
    if (callPreSim<tPTKindOps9, tPTClutch_PreSimSetupFunc>(cl.Kind, cl.Inst, &clutch, &PowerTrain.Clutch_IF) < 0)
        return -1;
    tPTGearBox_PreSimIF gearBox{start.gear, pre->rotv_out, 1.0, start.rotvEngine};
    const auto &gbs = powerTrain.PTGearBox;
    if (callPreSim<tPTKindOps9, tPTGearBox_PreSimSetupFunc>(gbs.Kind, gbs.Inst, &gearBox, &PowerTrain.GearBox_IF) < 0)
        return -1;
    const auto &t = powerTrain.PTTransmCU;
    if (!unitDone &&
        callPreSim<tPTKindOps9, tPTTransmCU_PreSimSetupFunc>(t.Kind, t.Inst, startGears, &PowerTrain.TransmCU_IF) < 0)
        return -1;
    return 0;
}

int PowerTrain_Register_Generic(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "Generic", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_Gen_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_Gen_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_Gen_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_Gen_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_Gen_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_Gen_PreSimSetup>)});
}

} // extern "C"
