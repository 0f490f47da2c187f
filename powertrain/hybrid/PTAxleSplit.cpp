// PTAxleSplit.cpp — the powertrain kind "HEV_AxleSplit", a through-the-road hybrid: the engine with
// its starter-generator drives one axle through clutch and automated gearbox on drive source 0;
// one or two traction motors (motors 1 and 2) drive the other axle through their own gearboxes on
// drive sources 1 and 2. The two paths meet only at the road.
#include "PTArchPriv.h"

#include "DriveLineGen.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>

namespace {

// nMotor counts the drive paths: the engine's and the electric motors 1 .. nMotor-1.
int paths(const tPTGeneric &g)
{
    // A freshly reset record holds 0 and reads as the engine path alone. With a count of 3, loops
    // from 1 up to this value visit motors 1 and 2.
    return std::clamp(g.nMotor, 1, 3);
}

} // namespace

extern "C" {

void *PT_AxleSplit_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    // Spans the whole set-up and is asked at the end, so an instance can still be given up after
    // every New has returned 0.
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    // The instance is one fixed module record, not an allocation: a second New takes over the same
    // memory, which is why beginInstance first releases what it holds.
    tPTGeneric &g = MyPTGeneric;
    pt::arch::beginInstance(g, inf, cfg, PTKind_HEV_AxleSplit, true);
    // One is added for the engine's path: an input of 1 gives 2 paths, and 2 or more gives 3.
    g.nMotor = std::clamp(iGetIntOpt(inf, "PowerTrain.nMotor", 1) + 1, 1, 3);

    auto fail = [&g]() -> void * {
        // Takes down all components, whichever step failed, so the delete calls also run for parts
        // that have not been created yet.
        PT_AxleSplit_Delete(&g);
        return nullptr;
    };
    if (!pt::arch::newSupplyAndDriveLine(g, inf, cfg) || GearBox_New(inf) != 0)
        return fail();
    // Must follow GearBox_New, which fills the configuration read here.
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBox.CfgIF);
    for (int m = 1; m < g.nMotor; m++)
        if (GearBoxM_New(inf, m) != 0)
            return fail();
    if (Clutch_New(inf) != 0 || Engine_New(inf) != 0)
        return fail();
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    // Index -1 addresses the starter-generator. It is created after the engine because the speed
    // comparison that follows needs the data of both.
    if (Motor_New(inf, -1) != 0)
        return fail();
    pt::arch::warnGeneratorSpeed("AxleSplit");
    for (int m = 1; m < g.nMotor; m++)
        if (Motor_New(inf, m) != 0)
            return fail();
    // One more than the highest motor gearbox index, as path 0 has its own main gearbox.
    powerTrain.PTTransmCU.CfgIF.nGearBoxM = g.nMotor;
    if (TransmCU_New(inf) != 0)
        return fail();
    // The gearbox offers a manual mode, but the transmission control unit has the last word:
    // without support there, the driver gets a plain automatic.
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
    powerTrain.PTMotorCU.CfgIF.nMotor = g.nMotor;
    // The power train control is created last, when the other components have their configuration
    // ready; the lines after it read back what it decided.
    if (EngineCU_New(inf) != 0 || MotorCU_New(inf) != 0 || PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    PT_AxleSplit_DeclQuants(&g);
    if (scope.failed())
        return fail();
    return &g;
}

int PT_AxleSplit_Calc(tPTGeneric *g, tPowerTrain_IF *, double dt)
{
    const int nPaths = paths(*g);
    // The control reads the wheel ratios in its drive step, so they are refreshed first, from the
    // driveline and gearbox states the previous cycle left.
    pt::arch::isgRatios(*g);
    for (int m = 1; m < nPaths; m++)
        pt::arch::motorRatios(*g, m, m);
    PTControl_Calc(dt);

    const int n = g->OSR.OSRate;
    // The control ran once with the full dt, the components below run n times with the share h:
    // 0.001 s at rate 4 gives 0.00025 s each. A rate of 0 runs no sub-step, and the test avoids
    // dividing by it.
    const double h = n > 0 ? dt / n : 0;
    const bool sim = pt::arch::simulating();
    for (int k = 0; k < n; k++) {
        // The support torques of clutch and gearbox are added up within a sub-step; without this
        // reset they would grow from one sub-step to the next.
        Supp2BdyEng_Reset();
        DriveTrq_Reset();
        // Control units come before the machines they command, and torque then passes from machine
        // through clutch and gearbox towards the wheels, so a sub-step works with torques of its
        // own and not those of the one before.
        EngineCU_Calc(h);
        Engine_Calc(h);
        MotorCU_Calc(h);
        Motor_Calc(-1, h);
        for (int m = 1; m < nPaths; m++)
            Motor_Calc(m, h);
        TransmCU_Calc(h);
        Clutch_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.Clutch_IF.Trq_SuppInert);
        GearBox_Calc(h);
        Supp2BdyEng_AddTrq(g->EngineTransverse, PowerTrain.GearBox_IF.Trq_SuppInert);
        // Both indices are m because motor gearbox m feeds drive source m.
        for (int m = 1; m < nPaths; m++)
            GearBoxM_Calc(m, m, h);
        // Stands after all gearboxes so that both axles' input torques are complete.
        DriveLine_Calc(h);
        BatteryCU_Calc(h);
        PowerSupply_Calc(h);
        pt::arch::watchOscillation(*g, sim);
    }
    // The rate changes after the loop, so n and h hold for the whole cycle.
    pt::arch::adaptOSRate(*g, sim);
    return 0;
}

void PT_AxleSplit_Delete(tPTGeneric *g)
{
    PTControl_Delete();
    EngineCU_Delete();
    Engine_Delete();
    MotorCU_Delete();
    Motor_Delete(-1);
    // Runs over both possible motors whatever the count, so it also serves a set-up that stopped
    // halfway. The record itself is not freed.
    for (int m = 1; m <= 2; m++) {
        Motor_Delete(m);
        GearBoxM_Delete(m);
    }
    TransmCU_Delete();
    Clutch_Delete();
    GearBox_Delete();
    DriveLine_Delete();
    BatteryCU_Delete();
    PowerSupply_Delete();
    DynOSRate_Delete(&g->OSR);
}

void PT_AxleSplit_DeclQuants(tPTGeneric *g)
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

int PT_AxleSplit_ModelCheck(tPTGeneric *g, tInfos *inf)
{
    // Writes the header as well as testing for the design file, so it has to precede the component
    // checks.
    if (pt::arch::modelCheckBegin("\n### PowerTrain.Kind = AxleSplit\n\n") == nullptr)
        return -1;
    int result = 0;
    pt::arch::modelCheckEngine(inf, result);
    pt::arch::modelCheckClutch(inf, result);
    pt::arch::modelCheckGearBox(inf, result);
    for (int m = 1; m < paths(*g); m++)
        pt::arch::modelCheckGearBoxM(m, inf, result);
    pt::arch::modelCheckDriveLine(inf, result);
    return result;
}

int PT_AxleSplit_PreSimSetup(tPTGeneric *g, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    const bool manual = powerTrain.PowerTrain.CfgIF.GBKind == PTGBKind_Manual;
    const int gears[9] = {pre->GearNo}; // the motor gearboxes start in neutral
    pt::DriveStart start{};
    bool unitDone = false;
    // The order matters: transmCUDriveStart fills in the start gear and engine speed that clutch
    // and gearbox set-up use, and a failure stops the chain there. A clutch that is not operated
    // by the driver starts open, at 1.0.
    if (pt::arch::preSimWheels(*g, pre, IF) < 0 || pt::transmCUDriveStart(*pre, gears, start, unitDone) < 0 ||
        pt::arch::preSimClutch(manual ? pre->Clutch : 1.0, start.rotvEngine) < 0 ||
        pt::arch::preSimGearBox(start.gear, pre->rotv_out, start.rotvEngine) < 0)
        return -1;
    for (int m = 1; m < paths(*g); m++)
        if (pt::arch::preSimGearBoxM(m, 0, pre->rotv_out) < 0)
            return -1;
    // The drive start may already have set up the transmission control unit; a second set-up is
    // then left out.
    return unitDone ? 0 : pt::arch::preSimTransmCU(gears);
}

int PowerTrain_Register_AxleSplit(void)
{
    // New is entered as it is, since it creates the instance; the other operations go through
    // onInstance, which fits their typed instance pointer to the common table.
    return pt::registerComponentKind(ModelClass_PowerTrain, "HEV_AxleSplit", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_AxleSplit_New),
                                      pt::kindOp(PTOp_Calc, pt::onInstance<PT_AxleSplit_Calc>),
                                      pt::kindOp(PTOp_Delete, pt::onInstance<PT_AxleSplit_Delete>),
                                      pt::kindOp(PTOp_DeclQuants, pt::onInstance<PT_AxleSplit_DeclQuants>),
                                      pt::kindOp(PTOp_ModelCheck, pt::onInstance<PT_AxleSplit_ModelCheck>),
                                      pt::kindOp(PTOp_PreSimSetup, pt::onInstance<PT_AxleSplit_PreSimSetup>)});
}

} // extern "C"
