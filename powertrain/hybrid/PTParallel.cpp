// PTParallel.cpp — the powertrain kind "HEV_Parallel": the conventional drive (engine, clutch,
// gearbox, driveline) with the starter-generator on the crankshaft, and as P2 ("PowerTrain.
// Parallel_P2") a traction motor on the gearbox input behind the clutch, which then separates
// engine and motor. The kind steps the gearbox itself so that the motor's torque and inertia join
// the clutch's at the gearbox input.
#include "PTArchPriv.h"

#include "DriveLineGen.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>

namespace {

// The gearbox step with the P2 motor on its input shaft.
void gearBoxStep(const tPTGeneric &g, double h)
{
    tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    const tPTTransmCU_GBOut &req = PowerTrain.TransmCU_IF.GearBoxOut;
    const tPTClutch_IF &cl = PowerTrain.Clutch_IF;
    tPTMotor_IF &motor = PowerTrain.Motor_IF[0];
    gb.GearNoTrg = req.GearNoTrg;
    gb.set_parkBrake = req.set_ParkBrake;
    gb.ClutchIn.Pos = req.Clutch.Pos;
    gb.Inert_in = cl.Inert_out + PowerTrain.Inert_ExtIn + (g.P2 ? motor.Inert : 0);
    gb.Trq_in = cl.Trq_out + PowerTrain.Trq_Ext2GB_In + PowerTrain.Retarder.Trq_R2GB_In + (g.P2 ? motor.Trq : 0);
    const auto &slot = powerTrain.PTGearBox;
    pt::calcSlot(slot.Kind, slot.Inst, &gb, h);
    if (g.P2) {
        motor.rot = gb.rot_in;
        motor.rotv = gb.rotv_in;
    }
    PowerTrain.PowerTrain_IF.GearNo = gb.GearNo;
}

} // namespace

extern "C" {

void *PT_Parallel_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    tPTGeneric &g = MyPTGeneric;
    pt::arch::beginInstance(g, inf, cfg, PTKind_HEV_Parallel_P1, true);
    g.P2 = iGetIntOpt(inf, "PowerTrain.Parallel_P2", 0) != 0;
    cfg->PTKind = g.P2 ? PTKind_HEV_Parallel_P2 : PTKind_HEV_Parallel_P1;

    auto fail = [&g]() -> void * {
        PT_Parallel_Delete(&g);
        return nullptr;
    };
    if (!pt::arch::newSupplyAndDriveLine(g, inf, cfg) || GearBox_New(inf) != 0)
        return fail();
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBox.CfgIF);
    if (Clutch_New(inf) != 0 || Engine_New(inf) != 0)
        return fail();
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    if (Motor_New(inf, -1) != 0)
        return fail();
    pt::arch::warnGeneratorSpeed("Parallel");
    if ((g.P2 && Motor_New(inf, 0) != 0) || TransmCU_New(inf) != 0)
        return fail();
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
    powerTrain.PTMotorCU.CfgIF.nMotor = g.P2 ? 1 : 0;
    if (EngineCU_New(inf) != 0 || MotorCU_New(inf) != 0 || PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    PT_Parallel_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

int PT_Parallel_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    pt::arch::isgRatios(*g);
    if (g->P2) {
        // The motor sits behind the clutch: only the gearbox's clutch and ratio lie in its way.
        const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
        const double through =
            pt::arch::clutchFactor(powerTrain.PTGearBox.CfgIF.ClKind, gb.ClutchOut.i_TrqIn2Out) * gb.i_TrqIn2Out;
        tPTControl_MachineIn &in = PowerTrain.PTControl_IF.MotorIn[0];
        for (int w = 0; w < std::min(g->nWheels, 8); w++)
            in.i_M2W[w] = PowerTrain.DriveLine_IF.DriveOut[0].i_D2W[w] * through;
    }
    PTControl_Calc(dt);

    const int n = g->OSR.OSRate;
    const double h = n > 0 ? dt / n : 0;
    const bool sim = pt::arch::simulating();
    // The starter-generator at zero load for the cycle (and a starter as machine) changes nothing
    // the sub-steps read; its limits, speed and power are read after the cycle (a starter at zero
    // load adds a zero to its level's power).
    const bool isgSteady = MotorCU_ISGSteadyInCycle() != 0;
    const bool starterIdle = isgSteady && Motor_IsStarter(-1) != 0;
    if (n > 0)
        DriveLine_TakeWheelLoads();
    for (int k = 0; k < n; k++) {
        const bool edge = k == 0 || k == n - 1;
        DriveLine_Gen_PowerStep(k == n - 1); // the power terms of the last sub-step stand for the cycle
        Supp2BdyEng_Reset();
        DriveTrq_Reset();
        EngineCU_Calc(h);
        Engine_Calc(h);
        if (isgSteady && !edge)
            pt::motorCUMotors(h);
        else
            MotorCU_Calc(h);
        if (!starterIdle || edge)
            Motor_Calc(-1, h);
        if (g->P2)
            Motor_Calc(0, h);
        TransmCU_Calc(h);
        Clutch_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.Clutch_IF.Trq_SuppInert);
        gearBoxStep(*g, h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.GearBox_IF.Trq_SuppInert);
        DriveLine_Step(h);
        BatteryCU_Calc(h);
        PowerSupply_Calc(h);
        pt::arch::watchOscillation(*g, sim);
    }
    DriveLine_Gen_PowerStep(1);
    if (n > 0)
        DriveLine_GiveWheelStates();
    pt::arch::adaptOSRate(*g, sim);
    return 0;
}

void PT_Parallel_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    EngineCU_Delete();
    Engine_Delete();
    MotorCU_Delete();
    Motor_Delete(-1);
    if (g->P2)
        Motor_Delete(0);
    TransmCU_Delete();
    Clutch_Delete();
    GearBox_Delete();
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
}

void PT_Parallel_DeclQuants(tPTGeneric *g)
{
    if (g == nullptr)
        return;
    pt::arch::declOSRate(*g);
    EngineCU_DeclQuants();
    Engine_DeclQuants();
    Clutch_DeclQuants();
    GearBox_DeclQuants();
    DriveLine_DeclQuants();
}

int PT_Parallel_ModelCheck(tPTGeneric *, tInfos *inf)
{
    if (pt::arch::modelCheckBegin("\n### PowerTrain.Kind = Parallel\n\n") == nullptr)
        return -1;
    int result = 0;
    pt::arch::modelCheckEngine(inf, result);
    pt::arch::modelCheckClutch(inf, result);
    pt::arch::modelCheckGearBox(inf, result);
    pt::arch::modelCheckDriveLine(inf, result);
    return result;
}

int PT_Parallel_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    const bool manual = powerTrain.PowerTrain.CfgIF.GBKind == PTGBKind_Manual;
    const int gears[9] = {pre->GearNo};
    pt::DriveStart start{};
    bool unitDone = false;
    if (pt::arch::preSimWheels(*g, pre, IF) < 0 || pt::transmCUDriveStart(*pre, gears, start, unitDone) < 0 ||
        pt::arch::preSimClutch(manual ? pre->Clutch : 1.0, start.rotvEngine) < 0 ||
        pt::arch::preSimGearBox(start.gear, pre->rotv_out, start.rotvEngine) < 0 ||
        (!unitDone && pt::arch::preSimTransmCU(gears) < 0))
        return -1;
    return 0;
}

int PowerTrain_Register_Parallel(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "HEV_Parallel", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_Parallel_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_Parallel_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_Parallel_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_Parallel_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_Parallel_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_Parallel_PreSimSetup>)});
}

} // extern "C"
