// PTSerial.cpp — the powertrain kind "HEV_Serial", the series hybrid: one to four traction motors
// drive the wheels as in the battery-electric kind, each through its own gearbox onto its own drive
// source; the engine with its starter-generator only generates, behind a clutch that is always open.
#include "PTArchPriv.h"

#include "DriveLineGen.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"

#include <algorithm>

namespace {

// Bounds the motor count read at start-up and also the clean-up loop, so both must cover the same
// slots.
constexpr int kMaxMotors = 4;

// The per-motor loops outside construction go through this clamp, so they stay within slots 0 to 3
// whatever count the record holds.
int motors(const tPTGeneric &g)
{
    return std::clamp(g.nMotor, 0, kMaxMotors);
}

} // namespace

extern "C" {

// Builds the parts in dependency order: a part's configuration is filled by its own constructor
// and copied or corrected only afterwards, so moving a step up would read values not yet set. A
// failing step deletes the whole instance and returns null.
void *PT_Serial_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    // Opened before anything is built, so that the check at the end also catches errors that were
    // logged while a constructor still returned success.
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    tPTGeneric &g = MyPTGeneric;
    pt::arch::beginInstance(g, inf, cfg, PTKind_HEV_Serial, true);
    g.nMotor = pt::arch::motorCount(inf, 1, kMaxMotors);

    auto fail = [&g]() -> void * {
        PT_Serial_Delete(&g);
        return nullptr;
    };
    if (!pt::arch::newSupplyAndDriveLine(g, inf, cfg))
        return fail();
    for (int m = 0; m < g.nMotor; m++)
        if (GearBoxM_New(inf, m) != 0)
            return fail();
    // The gear counts and gearbox kind reported for the whole powertrain are those of motor 0's
    // gearbox alone, and the manual check below judges only that one.
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBoxM[0].CfgIF);
    // One forward gear and no reverse leaves nothing to shift, so such a manual gearbox is
    // reported as no gearbox; any other manual one stops the initialisation.
    if (cfg->GBKind == PTGBKind_Manual) {
        if (cfg->nFGears != 1 || cfg->nBGears != 0) {
            LogErrF(EC_Init, "%s: manual gearbox only with one forward gear supported", "HEV_Serial");
            return fail();
        }
        cfg->GBKind = PTGBKind_NoGearBox;
    }
    // The engine only drives the generator: whatever clutch the data name, it stays open.
    InfoSetStr(inf, "PowerTrain.Clutch.Kind", "Open 1");
    if (Clutch_New(inf) != 0 || Engine_New(inf) != 0 || Motor_New(inf, -1) != 0)
        return fail();
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    pt::arch::warnGeneratorSpeed("Serial");
    for (int m = 0; m < g.nMotor; m++)
        if (Motor_New(inf, m) != 0)
            return fail();
    // Set before the transmission control is built, which has to know how many motor gearboxes it
    // serves.
    powerTrain.PTTransmCU.CfgIF.nGearBoxM = g.nMotor;
    if (TransmCU_New(inf) != 0)
        return fail();
    // Only now is it known whether the transmission control offers manual shifting; if not, the
    // kind falls back to purely automatic.
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
    // Counts the traction motors only; the starter-generator is addressed separately as index -1.
    powerTrain.PTMotorCU.CfgIF.nMotor = g.nMotor;
    if (EngineCU_New(inf) != 0 || MotorCU_New(inf) != 0 || PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    PT_Serial_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

// The powertrain control runs once per cycle on the fresh motor ratios, and everything after it
// runs in sub-steps.
int PT_Serial_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    const int nMotor = motors(*g);
    for (int m = 0; m < nMotor; m++)
        pt::arch::motorRatios(*g, m, m);
    PTControl_Calc(dt);

    const int n = g->OSR.OSRate;
    // With dt = 0.001 s and a rate of 4 each sub-step is 0.00025 s; a rate of 0 gives no sub-steps
    // and avoids the division.
    const double h = n > 0 ? dt / n : 0;
    const bool sim = pt::arch::simulating();
    if (n > 0)
        DriveLine_TakeWheelLoads();
    for (int k = 0; k < n; k++) {
        // Both are running sums, so they are cleared in each sub-step before the clutch adds its
        // support torque.
        Supp2BdyEng_Reset();
        DriveTrq_Reset();
        EngineCU_Calc(h);
        Engine_Calc(h);
        MotorCU_Calc(h);
        Motor_Calc(-1, h);
        for (int m = 0; m < nMotor; m++)
            Motor_Calc(m, h);
        TransmCU_Calc(h);
        Clutch_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.Clutch_IF.Trq_SuppInert);
        // Motor gearbox m feeds drive source m, after the motors and the transmission control have
        // been stepped for the same sub-step.
        for (int m = 0; m < nMotor; m++)
            GearBoxM_Calc(m, m, h);
        pt::arch::driveLineDirect(h, true);
        BatteryCU_Calc(h);
        PowerSupply_Calc(h);
        pt::arch::watchOscillation(*g, sim);
    }
    if (n > 0)
        DriveLine_GiveWheelStates();
    // The count was latched in n above, so an adapted rate takes effect with the next cycle.
    pt::arch::adaptOSRate(*g, sim);
    return 0;
}

// Also runs on a half-built instance after a failed start, and therefore goes over all motor slots
// instead of the configured count.
void PT_Serial_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    EngineCU_Delete();
    Engine_Delete();
    TransmCU_Delete();
    Clutch_Delete();
    MotorCU_Delete();
    Motor_Delete(-1);
    for (int m = 0; m < kMaxMotors; m++) {
        Motor_Delete(m);
        GearBoxM_Delete(m);
    }
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
}

void PT_Serial_DeclQuants(tPTGeneric *g)
{
    if (g == nullptr)
        return;
    pt::arch::declOSRate(*g);
    EngineCU_DeclQuants();
    Engine_DeclQuants();
    DriveLine_DeclQuants();
}

int PT_Serial_ModelCheck(tPTGeneric *g, tInfos *inf)
{
    if (pt::arch::modelCheckBegin("\n### PowerTrain.Kind = Serial\n\n") == nullptr)
        return -1;
    int result = 0;
    pt::arch::modelCheckEngine(inf, result);
    for (int m = 0; m < motors(*g); m++)
        pt::arch::modelCheckGearBoxM(m, inf, result);
    pt::arch::modelCheckDriveLine(inf, result);
    return result;
}

int PT_Serial_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    if (pt::arch::preSimWheels(*g, pre, IF) < 0)
        return -1;
    // Entry 0 belongs to the main gearbox, which this kind lacks, so it stays 0; motor m's gear
    // goes to entry m + 1.
    int gears[9] = {};
    for (int m = 0; m < motors(*g); m++) {
        if (pt::arch::preSimGearBoxM(m, pre->GearNo, pre->rotv_out) < 0)
            return -1;
        gears[m + 1] = pre->GearNo;
    }
    return pt::arch::preSimTransmCU(gears);
}

int PowerTrain_Register_Serial(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "HEV_Serial", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_Serial_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_Serial_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_Serial_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_Serial_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_Serial_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_Serial_PreSimSetup>)});
}

} // extern "C"
