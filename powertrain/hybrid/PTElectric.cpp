// PTElectric.cpp — the powertrain kind "BEV", the battery-electric drive: one to four traction
// motors on the high-voltage network, each through its own motor gearbox onto its own drive source
// of the driveline; no engine, clutch or main gearbox. It creates the supply, the driveline, the
// motor gearboxes, the motors, the transmission and motor control units and the control "BEV",
// and steps them several sub-steps per cycle.
#include "PTArchPriv.h"

#include "DriveLineGen.h"
#include "Log.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"

#include <algorithm>

namespace {

constexpr int kMaxMotors = 4;

int motors(const tPTGeneric &g)
{
    // The cycle, the model check and the pre-simulation take the motor count through this clamp,
    // which keeps their loops within the four slots that Delete clears.
    return std::clamp(g.nMotor, 0, kMaxMotors);
}

} // namespace

extern "C" {

void *PT_Electric_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    // Opened before the first step, so that the test at the end also rejects a creation in which
    // an error was logged although every call reported success.
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    tPTGeneric &g = MyPTGeneric;
    pt::arch::beginInstance(g, inf, cfg, PTKind_BEV, false);
    g.nMotor = pt::arch::motorCount(inf, 1, kMaxMotors);

    // Every failure from here on goes through the full Delete, however far creation got, so the
    // delete calls also meet parts that were never created.
    auto fail = [&g]() -> void * {
        PT_Electric_Delete(&g);
        return nullptr;
    };
    if (!pt::arch::newSupplyAndDriveLine(g, inf, cfg))
        return fail();
    for (int m = 0; m < g.nMotor; m++)
        if (GearBoxM_New(inf, m) != 0)
            return fail();
    // Motor gearbox 0 stands for the drive in the powertrain's configuration, so this has to
    // follow the loop that creates the gearboxes.
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBoxM[0].CfgIF);
    if (cfg->GBKind == PTGBKind_Manual) {
        LogErrF(EC_Init, "%s: manual gearbox not supported", "BEV");
        return fail();
    }
    for (int m = 0; m < g.nMotor; m++)
        if (Motor_New(inf, m) != 0)
            return fail();
    // The count must be in the unit's configuration before its New runs; the same holds for the
    // motor control unit below.
    powerTrain.PTTransmCU.CfgIF.nGearBoxM = g.nMotor;
    if (TransmCU_New(inf) != 0)
        return fail();
    // Manual mode needs the transmission control unit's support too. Its flag is read after
    // TransmCU_New, and without it the drive is reported as a plain automatic.
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
    powerTrain.PTMotorCU.CfgIF.nMotor = g.nMotor;
    if (MotorCU_New(inf) != 0 || PTControl_New(inf) != 0)
        return fail();
    // These two values come from the control, so they are handed on only after PTControl_New has
    // succeeded.
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    PT_Electric_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

int PT_Electric_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    const int nMotor = motors(*g);
    // Motor m always works on drive source m. The ratios are refreshed once per cycle, ahead of
    // the control that runs next.
    for (int m = 0; m < nMotor; m++)
        pt::arch::motorRatios(*g, m, m);
    PTControl_Calc(dt);

    const int n = g->OSR.OSRate;
    // A dt of 0.001 s with a rate of 4 gives sub-steps of 0.00025 s. A rate of 0 would divide by
    // zero; it skips the loop instead.
    const double h = n > 0 ? dt / n : 0;
    const bool sim = pt::arch::simulating();
    const bool tcu = pt::arch::tcuPresent();
    const bool isgSteady = MotorCU_ISGSteadyInCycle() != 0;
    if (n > 0)
        DriveLine_TakeWheelLoads();
    for (int k = 0; k < n; k++) {
        const bool last = k == n - 1;
        DriveLine_Gen_PowerStep(last); // the power terms of the last sub-step stand for the cycle
        DriveTrq_Reset();
        if (pt::powerTerms())
            PowerDelta[PwrD_PT_Inert] = 0;
        const bool edge = k == 0 || last;
        // With the starter-generator steady, the full motor control unit runs only in the first
        // and last sub-step: of four, numbers 0 and 3 run it all and 1 and 2 just its motor part.
        // With one or two sub-steps it always runs in full.
        if (isgSteady && !edge)
            pt::motorCUMotors(h);
        else
            MotorCU_Calc(h);
        // The order follows the torque from the motors through their gearboxes to the driveline.
        // The battery unit and the supply come last, after the motors have run for this sub-step.
        for (int m = 0; m < nMotor; m++)
            Motor_Calc(m, h);
        if (tcu || edge)
            TransmCU_Calc(h);
        for (int m = 0; m < nMotor; m++)
            GearBoxM_Calc(m, m, h);
        pt::arch::driveLineDirect(h, false);
        BatteryCU_Calc(h);
        PowerSupply_Calc(h);
        pt::arch::watchOscillation(*g, sim);
    }
    // The last sub-step has already passed true; after a cycle without sub-steps this call alone
    // sets it.
    DriveLine_Gen_PowerStep(1);
    if (n > 0)
        DriveLine_GiveWheelStates();
    // The rate was read at the start of the cycle, so a change made here takes effect in the next
    // one.
    pt::arch::adaptOSRate(*g, sim);
    return 0;
}

void PT_Electric_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    MotorCU_Delete();
    TransmCU_Delete();
    // Runs over all four slots instead of the motor count, so it also clears up after a creation
    // that failed midway. The instance record itself is MyPTGeneric and is not freed.
    for (int m = 0; m < kMaxMotors; m++) {
        Motor_Delete(m);
        GearBoxM_Delete(m);
    }
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
}

void PT_Electric_DeclQuants(tPTGeneric *g)
{
    if (g == nullptr)
        return;
    pt::arch::declOSRate(*g);
    DriveLine_DeclQuants();
}

int PT_Electric_ModelCheck(tPTGeneric *g, tInfos *inf)
{
    if (pt::arch::modelCheckBegin("\n### PowerTrain.Kind = Electric\n\n") == nullptr)
        return -1;
    // Each check receives the same result by name, so one value covers all gearboxes and the
    // driveline; -1 is returned only when the check could not begin.
    int result = 0;
    for (int m = 0; m < motors(*g); m++)
        pt::arch::modelCheckGearBoxM(m, inf, result);
    pt::arch::modelCheckDriveLine(inf, result);
    return result;
}

int PT_Electric_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    if (pt::arch::preSimWheels(*g, pre, IF) < 0)
        return -1;
    // Entry 0 stays 0, as there is no main gearbox, and motor m goes to entry m + 1: two motors
    // fill entries 1 and 2.
    int gears[9] = {};
    for (int m = 0; m < motors(*g); m++) {
        if (pt::arch::preSimGearBoxM(m, pre->GearNo, pre->rotv_out) < 0)
            return -1;
        // Saved at once, because the next pass hands the same pre->GearNo to the next motor's
        // gearbox.
        gears[m + 1] = pre->GearNo;
    }
    return pt::arch::preSimTransmCU(gears);
}

int PowerTrain_Register_Electric(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "BEV", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_Electric_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_Electric_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_Electric_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_Electric_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_Electric_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_Electric_PreSimSetup>)});
}

} // extern "C"
