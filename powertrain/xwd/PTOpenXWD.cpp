// PTOpenXWD.cpp — the powertrain kind "OpenXWD": an open architecture whose physics lives in a
// model of the classes PowerTrainXWD or PTDriveLineXWD (an FMU or a user kind). Its interface kind
// chooses the engine drive (the frame's engine, clutch and gearbox with a driveline model), the
// single electric drive (motor 0 and its gearbox with a driveline model) or the full model; without
// a model the model's record is written from outside (DVA). Creation, start state, deletion and
// registration; the step is in PTOpenXWDCalc.cpp.
#include "XWDPriv.h"

#include "../hybrid/PTArchPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using pt::xwd::OpenXWD;

namespace {

const char kWho[] = "PowerTrain OpenXWD";

// A null instance stands for the one static record, which is also the record PT_OpenXWD_New fills,
// so PT_OpenXWD_PreSimSetup and PT_OpenXWD_Delete reach the same object with or without a pointer.
OpenXWD &of(void *inst)
{
    return inst != nullptr ? *static_cast<OpenXWD *>(inst) : pt::xwd::instance;
}

// The comparison is exact and case sensitive. An absent key or an unknown word selects the full
// model without a message.
int interfaceKind(tInfos *inf)
{
    const char *v = iGetStrOpt(inf, "PowerTrain.DL.Interface.Kind", "");
    if (v != nullptr && strcmp(v, "WithEngine") == 0)
        return pt::xwd::IF_WithEngine;
    if (v != nullptr && strcmp(v, "WithMotor") == 0)
        return pt::xwd::IF_WithMotor;
    return pt::xwd::IF_Full;
}

// Without positive wheel inertias the kind's own wheel integration divides by zero.
bool wheelsOk(const OpenXWD &x)
{
    bool ok = true;
    for (int w = 0; w < x.nWheels; w++) {
        const double I = x.Wheel[w].Iyy;
        // The negated test also catches NaN, for which I > 0 is false; isfinite then catches
        // infinity.
        if (!(I > 0) || !std::isfinite(I)) {
            LogErrF(EC_Init, "%s: inertia Iyy %g of wheel %s isn't allowed to be zero or negative", kWho, I,
                    Vehicle_TireNo_Str(w));
            // The loop goes on after a bad wheel, so one run reports every wrong inertia.
            ok = false;
        }
    }
    return ok;
}

// Reads the gearbox kind in cfg and the transmission unit's AutoWithMan, so callers run it after
// both have been filled in. An automatic with manual mode is reduced to one without when the unit
// offers no manual mode.
void gbKindRule(tPowerTrain_CfgIF *cfg)
{
    if (cfg->GBKind == PTGBKind_AutoWithManual && !powerTrain.PTTransmCU.CfgIF.AutoWithMan)
        cfg->GBKind = PTGBKind_AutoNoManual;
}

// The driveline model when "PowerTrain.DLXWD.Kind" names one, else the DVA mode.
bool newDriveLine(OpenXWD &x, tInfos *inf, tPowerTrain_CfgIF *cfg)
{
    // The wheel count has to be in the model's configuration before the model is created, while
    // iDiff_mean can be read only afterwards, because the model supplies it.
    if (pt::xwd::holdsKind(inf, "PowerTrain.DLXWD.Kind")) {
        x.DL.CfgIF.nWheels = x.nWheels;
        if (pt::xwd::newDriveLineModel(x, inf) != 0)
            return false;
        cfg->DL_iDiff_mean = x.DL.CfgIF.iDiff_mean;
        return true;
    }
    LogWarnF(EC_Init,
             "%s: No selected DriveLineXWD model; calculation using DVA is possible, but without 'integration "
             "substepping'",
             kWho);
    // With DVA set, driveLineStep neither calls a model nor copies its results. The mean
    // differential ratio then has no model to come from and is read from the key, 3 if absent.
    x.DVA = 1;
    cfg->DL_iDiff_mean = iGetDblOpt(inf, "PowerTrain.DL.iDiff_mean", 3);
    return true;
}

// Creates the parts one after another, each after those whose configuration is handed on to it or
// to the frame. The first failure ends the chain, and PT_OpenXWD_New then deletes what exists.
bool newEngineDrive(OpenXWD &x, tInfos *inf, tPowerTrain_CfgIF *cfg)
{
    const char *orientation = iGetStrOpt(inf, "PowerTrain.Engine.Orientation", "Trans");
    // Any value other than "Trans" counts as not transverse. engineStep passes the flag on with
    // each support torque it adds to the engine body.
    x.EngineTransverse = orientation != nullptr && strcmp(orientation, "Trans") == 0;
    cfg->PTKind = PTKind_Generic;
    if (PowerSupply_New(inf) != 0 || BatteryCU_New(inf) != 0 || !newDriveLine(x, inf, cfg) || GearBox_New(inf) != 0)
        return false;
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBox.CfgIF);
    if (Clutch_New(inf) != 0 || Engine_New(inf) != 0)
        return false;
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    // The index -1 is used again by Motor_Calc in engineStep and by Motor_Delete, and the three
    // must agree.
    if (Motor_New(inf, -1) != 0)
        return false;
    pt::arch::warnGeneratorSpeed("OpenXWD with engine");
    if (TransmCU_New(inf) != 0)
        return false;
    gbKindRule(cfg);
    // Set before MotorCU_New, so the motor control unit finds no drive motors beside the machine
    // with index -1.
    powerTrain.PTMotorCU.CfgIF.nMotor = 0;
    return EngineCU_New(inf) == 0 && MotorCU_New(inf) == 0;
}

// There is no engine, main clutch or main gearbox here: motor gearbox 0 supplies the gearbox data
// of the frame. The gearbox and motor counts are each set to 1 before the control unit that
// belongs to them is created.
bool newMotorDrive(OpenXWD &x, tInfos *inf, tPowerTrain_CfgIF *cfg)
{
    cfg->PTKind = PTKind_BEV;
    if (PowerSupply_New(inf) != 0 || BatteryCU_New(inf) != 0 || !newDriveLine(x, inf, cfg) || GearBoxM_New(inf, 0) != 0)
        return false;
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBoxM[0].CfgIF);
    if (Motor_New(inf, 0) != 0)
        return false;
    powerTrain.PTTransmCU.CfgIF.nGearBoxM = 1;
    if (TransmCU_New(inf) != 0)
        return false;
    gbKindRule(cfg);
    powerTrain.PTMotorCU.CfgIF.nMotor = 1;
    return MotorCU_New(inf) == 0;
}

// The gear counts come from the model and are limited to 0..PT_MAX_GEARS before they decide how
// many ratios are copied. A count of -1 becomes 0, and a count above the maximum is cut to it.
void copyGearBox(tPTGearBox_CfgIF &dst, const tPTGearBox_CfgIF &src)
{
    dst.GBKind = src.GBKind;
    dst.ClKind = src.ClKind;
    dst.nFGears = std::clamp(src.nFGears, 0, PT_MAX_GEARS);
    pt::copyRatios(dst.iFGear, src.iFGear, dst.nFGears);
    dst.nBGears = std::clamp(src.nBGears, 0, PT_MAX_GEARS);
    pt::copyRatios(dst.iBGear, src.iBGear, dst.nBGears);
}

void copyMachine(tPTMotor_CfgIF &dst, const tPTXWD_MotorCfg &src)
{
    dst.Level = src.Level;
    dst.Ratio = src.Ratio;
    dst.MotTrqMap = src.Mot.TrqMap;
    dst.rotv_Mot_max = src.rotv_Mot_max;
    dst.GenTrqMap = src.Gen.TrqMap;
    dst.rotv_Gen_max = src.rotv_Gen_max;
}

// The full model's configuration becomes the frame's, so the control units and the powertrain
// control see the drive the model simulates.
void configureFrame(const tPowerTrainXWD_CfgIF &c, tPowerTrain_CfgIF *cfg)
{
    cfg->PTKind = c.PTKind;
    cfg->DL_iDiff_mean = c.DriveLine.iDiff_mean;
    auto &engine = powerTrain.PTEngine;
    engine.CfgIF.rotv_off = c.Engine.rotv_off;
    engine.CfgIF.rotv_max = c.Engine.rotv_max;
    engine.CfgIF.rotv_idle = c.Engine.rotv_idle;
    engine.CfgIF.rotv_opt = c.Engine.rotv_opt;
    engine.CfgIF.TrqFull = c.Engine.TrqFull;
    engine.CfgIF.TrqDrag = c.Engine.TrqDrag;
    engine.CfgIF.TrqOpt = c.Engine.TrqOpt;
    engine.Fuel_l2kWh = c.Engine.Fuel_l2kWh;
    powerTrain.PTClutch.CfgIF.ClKind = c.ClKind;
    copyGearBox(powerTrain.PTGearBox.CfgIF, c.GearBox);
    // The frame has eight motor gearboxes, so the limited count, not the model's own, bounds the
    // loop and is what the transmission unit sees.
    const int nGearBoxM = std::clamp(c.nGearBoxM, 0, 8);
    powerTrain.PTTransmCU.CfgIF.nGearBoxM = nGearBoxM;
    for (int i = 0; i < nGearBoxM; i++)
        copyGearBox(powerTrain.PTGearBoxM[i].CfgIF, c.GearBoxM[i]);
    tPTDriveLine_CfgIF &dl = powerTrain.PTDriveLine.CfgIF;
    dl.iDiff_mean = c.DriveLine.iDiff_mean;
    for (int i = 0; i < 8; i++)
        dl.ds[i].Pos = c.DriveLine.ds[i].Pos;
    copyMachine(powerTrain.PTMotor[0].CfgIF, c.ISG);
    const int nMotor = std::clamp(c.nMotor, 0, 8);
    powerTrain.PTMotorCU.CfgIF.nMotor = nMotor;
    // Slot 0 holds the ISG, so drive motor i goes to slot i + 1: with two motors, slots 1 and 2
    // are filled.
    for (int i = 0; i < nMotor; i++)
        copyMachine(powerTrain.PTMotor[i + 1].CfgIF, c.Motor[i]);
    powerTrain.PTPowerSupply.CfgIF.BattLV = c.BattLV;
    powerTrain.PTPowerSupply.CfgIF.BattHV = c.BattHV;
    tPTControl_CfgIF &ctrl = powerTrain.PTControl.CfgIF;
    ctrl.nPlanetGear = c.nPlanetGear;
    if (c.nPlanetGear > 0)
        ctrl.PlanetGear.Ratio = c.PlanetGear.Ratio;
}

// The order matters: first the model's (or the DVA) configuration, then its transfer to the frame,
// then the control units that work with the frame's records, and last the values read back for cfg
// and the step.
bool newFullModel(OpenXWD &x, tInfos *inf, tPowerTrain_CfgIF *cfg)
{
    x.CfgIF.nWheels = x.nWheels;
    if (pt::xwd::holdsKind(inf, "PowerTrain.PTXWD.Kind")) {
        if (pt::xwd::newPowerTrainModel(x, inf) != 0)
            return false;
    } else {
        LogWarnF(EC_Init,
                 "%s: No selected PowerTrainXWD model; calculation using DVA is possible, but without 'integration "
                 "substepping'",
                 kWho);
        x.DVA = 1;
        // The state is set at the start and end and written from outside in between.
        pt::operationStateFromOutside = true;
        // Without a model nothing else supplies the configuration, so failing to read it ends the
        // creation.
        if (PowerTrainXWD_GetCfgOutIF(inf, &x.CfgIF, "DVA") != 0)
            return false;
    }
    configureFrame(x.CfgIF, cfg);

    // The four flags steer the whole step. Where a unit is present its requests go to the model,
    // otherwise those of the powertrain control do; fullOutputs picks its target records by the
    // same flags.
    x.hasTCU = pt::xwd::holdsKind(inf, "PowerTrain.TCU.Kind");
    if (TransmCU_New(inf) != 0)
        return false;
    // The transmission unit is created even without a key, unlike the other three, but the manual
    // mode is then decided by this key, on by default.
    if (!x.hasTCU)
        powerTrain.PTTransmCU.CfgIF.AutoWithMan = iGetBoolOpt(inf, "PowerTrain.TCU.AutoWithMan", 1);
    x.hasECU = pt::xwd::holdsKind(inf, "PowerTrain.ECU.Kind");
    if (x.hasECU && EngineCU_New(inf) != 0)
        return false;
    x.hasMCU = pt::xwd::holdsKind(inf, "PowerTrain.MCU.Kind");
    if (x.hasMCU && MotorCU_New(inf) != 0)
        return false;
    x.hasBCU = pt::xwd::holdsKind(inf, "PowerTrain.BCU.Kind");
    if (x.hasBCU && BatteryCU_New(inf) != 0)
        return false;

    // Read only after the units exist, so a value that a unit adjusts during its creation is the
    // one the frame receives.
    cfg->Engine_rotv_idle = powerTrain.PTEngine.CfgIF.rotv_idle;
    cfg->Engine_rotv_max = powerTrain.PTEngine.CfgIF.rotv_max;
    pt::arch::takeGearBoxCfg(*cfg, powerTrain.PTGearBox.CfgIF);
    gbKindRule(cfg);
    // These limited counts bound the loops of the step, whose arrays hold eight entries.
    x.nMotor = std::clamp(powerTrain.PTMotorCU.CfgIF.nMotor, 0, 8);
    x.nGearBoxM = std::clamp(powerTrain.PTTransmCU.CfgIF.nGearBoxM, 0, 8);
    return true;
}

// A kind need not have a start-up operation, so an empty slot counts as success. F must be the
// type of the function registered in that slot.
template <class F, class... A> int callPreSim(const tPTKindOps9 &ops, void *inst, A... args)
{
    if (ops.Op[PTOp_PreSimSetup] == nullptr)
        return 0;
    return pt::op<F>(ops, PTOp_PreSimSetup)(inst, args...);
}

// Only a negative result is a failure; positive ones become 0. In DVA mode no model occupies the
// slot and the start succeeds.
int preSimDriveLine(OpenXWD &x, const double *wheels)
{
    return callPreSim<tPTDriveLineXWD_PreSimSetupFunc>(x.DL.Kind, x.DL.Inst, wheels, &x.DL.IF) < 0 ? -1 : 0;
}

} // namespace

extern "C" {

void *PT_OpenXWD_New(tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey)
{
    const LogErrorScope scope;
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PowerTrain, kindKey, 0, 2, &version) == nullptr)
        return nullptr;
    OpenXWD &x = pt::xwd::instance;
    pt::xwd::deleteMaps(x); // what a run that was never deleted left behind
    // The reset must follow deleteMaps, which still needs the old contents of the record.
    x = OpenXWD{};
    // Both pointers lead into the record itself and are lost with every reset, so they are set
    // again here before anything is created.
    x.IF.CfgIF = &x.CfgIF;
    x.DL.IF.CfgIF = &x.DL.CfgIF;
    x.IFKind = interfaceKind(inf);
    x.nWheels = std::clamp(cfg->nWheels, 0, 8);
    for (int w = 0; w < x.nWheels; w++)
        x.Wheel[w].Iyy = cfg->Iyy[w];

    // PT_OpenXWD_Delete chooses the parts to delete by IFKind, so IFKind has to be set before the
    // first use of this.
    auto fail = [&x]() -> void * {
        PT_OpenXWD_Delete(&x); // nothing created so far stays behind
        return nullptr;
    };
    if (!wheelsOk(x))
        return fail();
    bool ok = false;
    switch (x.IFKind) {
    case pt::xwd::IF_WithEngine: ok = newEngineDrive(x, inf, cfg); break;
    case pt::xwd::IF_WithMotor: ok = newMotorDrive(x, inf, cfg); break;
    default: ok = newFullModel(x, inf, cfg); break;
    }
    if (!ok || PTControl_New(inf) != 0)
        return fail();
    cfg->StartEngineWithSST = powerTrain.PTControl.CfgIF.StartEngineWithSST;
    cfg->Velocity_max = powerTrain.PTControl.CfgIF.Velocity_max;
    pt::xwd::declQuants(x);
    // An error logged since the scope was opened fails the creation, even when each call reported
    // success.
    if (scope.failed())
        return fail();
    // The record is static, so there is one OpenXWD at a time and a further creation resets it.
    return &x;
}

int PT_OpenXWD_PreSimSetup(void *inst, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    OpenXWD &x = of(inst);
    double wheels[8] = {};
    for (int w = 0; w < x.nWheels; w++)
        wheels[w] = IF->WheelOut[w].rotv = pre->WheelRotv[w];
    // Entry 0 is the main gearbox, entries 1 to 8 are the motor gearboxes. The unnamed ones start
    // at 0, neutral.
    int gears[9] = {pre->GearNo};
    switch (x.IFKind) {
    case pt::xwd::IF_WithEngine: {
        // Only a manual gearbox starts with the driver's clutch position; the others start with
        // the clutch open (1).
        const double pos = powerTrain.PowerTrain.CfgIF.GBKind == PTGBKind_Manual ? pre->Clutch : 1.0;
        if (pt::arch::preSimClutch(pos, pre->rotv_in) < 0 ||
            pt::arch::preSimGearBox(pre->GearNo, pre->rotv_out, pre->rotv_in) < 0 ||
            pt::arch::preSimTransmCU(gears) < 0)
            return -1;
        return preSimDriveLine(x, wheels);
    }
    case pt::xwd::IF_WithMotor: {
        tPTGearBox_PreSimIF start{pre->GearNo, pre->rotv_out, 1.0, pre->rotv_in};
        const auto &gb = powerTrain.PTGearBoxM[0];
        // The start gear is motor gearbox 0's; there is no main gearbox.
        const int motorGears[9] = {0, pre->GearNo};
        if (callPreSim<tPTGearBox_PreSimSetupFunc>(gb.Kind, gb.Inst, &start, &PowerTrain.GearBoxM_IF[0]) < 0 ||
            pt::arch::preSimTransmCU(motorGears) < 0)
            return -1;
        return preSimDriveLine(x, wheels);
    }
    default:
        if (pt::arch::preSimTransmCU(gears) < 0)
            return -1;
        return callPreSim<tPowerTrainXWD_PreSimSetupFunc>(x.PT.Kind, x.PT.Inst, pre, &x.IF) < 0 ? -1 : 0;
    }
}

void PT_OpenXWD_Delete(void *inst)
{
    OpenXWD &x = of(inst);
    PTControl_Delete();
    // The branch depends on the IFKind of the creation, so the record may be reset only at the
    // very end.
    switch (x.IFKind) {
    case pt::xwd::IF_WithEngine:
        EngineCU_Delete();
        Engine_Delete();
        MotorCU_Delete();
        Motor_Delete(-1);
        TransmCU_Delete();
        Clutch_Delete();
        GearBox_Delete();
        break;
    case pt::xwd::IF_WithMotor:
        MotorCU_Delete();
        Motor_Delete(0);
        TransmCU_Delete();
        GearBoxM_Delete(0);
        break;
    default:
        // Each unit is there only with its flag (and the transmission unit whatever its key says);
        // an empty slot deletes nothing.
        EngineCU_Delete();
        TransmCU_Delete();
        MotorCU_Delete();
        BatteryCU_Delete();
        pt::xwd::deletePowerTrainModel(x);
        break;
    }
    // Both drive arrangements share these three parts. The full model's battery unit went in the
    // switch, and that arrangement creates no power supply.
    if (x.IFKind != pt::xwd::IF_Full) {
        pt::xwd::deleteDriveLineModel(x);
        BatteryCU_Delete();
        PowerSupply_Delete();
    }
    pt::xwd::deleteMaps(x);
    x = OpenXWD{};
}

int PowerTrain_Register_OpenXWD(void)
{
    return pt::registerComponentKind(ModelClass_PowerTrain, "OpenXWD", 0, 0, true, PTOp_Slot9,
                                     {pt::kindOp(PTOp_New, PT_OpenXWD_New), pt::kindOp(PTOp_Calc, PT_OpenXWD_Calc),
                                      pt::kindOp(PTOp_Delete, PT_OpenXWD_Delete),
                                      pt::kindOp(PTOp_PreSimSetup, PT_OpenXWD_PreSimSetup)});
}

} // extern "C"
