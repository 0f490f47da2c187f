// PTArch.cpp — the steps the electric and hybrid powertrain kinds share: a new instance, the power
// supply and driveline, the ratios for the control, the driveline step without main gearbox, the
// oversampling bookkeeping, the start-state calls and the model-check calls of the slots.
#include "PTArchPriv.h"

#include "DataDict.h"
#include "DriveLineGen.h"
#include "EnvRecord.h"
#include "LinMap2D.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ParamGet.h"
#include "PowerFlowRecord.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>
#include <cstring>

namespace pt::arch {

namespace {

// Runs on the module-wide records PowerTrain and powerTrain, while each kind passes in its own
// tPTGeneric. beginInstance has to come before newSupplyAndDriveLine, because the wheel count it
// clamps bounds the later wheel loops. In a cycle the ratio functions feed the control, the
// driveline step belongs in the sub-steps, watchOscillation follows a sub-step and adaptOSRate
// closes the cycle. Component set-up and checks go through two small templates that fetch a
// function pointer from a kind's table: an absent set-up counts as success, an absent check leaves
// the result as it was.
template <class F, class Ops, class... A> int callPreSim(const Ops &ops, void *inst, A... args)
{
    if (ops.Op[PTOp_PreSimSetup] == nullptr)
        return 0;
    return pt::op<F>(ops, PTOp_PreSimSetup)(inst, args...);
}

template <class F, class Ops> void callModelCheck(const Ops &ops, void *inst, tInfos *inf, int &result)
{
    if (ops.Op[PTOp_ModelCheck] != nullptr)
        result = pt::op<F>(ops, PTOp_ModelCheck)(inst, inf);
}

} // namespace

void beginInstance(tPTGeneric &g, tInfos *inf, tPowerTrain_CfgIF *cfg, int ptKind, bool engine)
{
    DynOSRate_Delete(&g.OSR); // what a run that was never deleted left behind
    LM2DDelete(g.Retarder_Map);
    // Wipes the whole record, so the two releases above must come first: afterwards the pointers
    // they need are gone. Everything set below starts from zero.
    g = tPTGeneric{};
    g.Temperature = Env.Temperature;
    if (engine) {
        const char *orientation = iGetStrOpt(inf, "PowerTrain.Engine.Orientation", "Trans");
        // A kind without engine skips this block and keeps false from the reset.
        g.EngineTransverse = orientation != nullptr && strcmp(orientation, "Trans") == 0;
    }
    // The per-wheel arrays in this file have 8 places; the loops over g.nWheels rely on this clamp
    // to stay inside them.
    g.nWheels = std::clamp(cfg->nWheels, 0, 8);
    cfg->PTKind = ptKind;
}

bool newSupplyAndDriveLine(tPTGeneric &g, tInfos *inf, tPowerTrain_CfgIF *cfg)
{
    if (PowerSupply_New(inf) != 0 || BatteryCU_New(inf) != 0)
        return false;
    // The oversampling rate starts from the module's value; adaptOSRate writes it back there after
    // each cycle.
    g.OSR.OSRate = PowerTrain.OSRate;
    tPTDriveLine_CfgIF &dl = powerTrain.PTDriveLine.CfgIF;
    // Wheel count and inertias go into the driveline's configuration before DriveLine_New, and its
    // mean differential ratio is read from the same record after it.
    dl.nWheels = g.nWheels;
    for (int w = 0; w < g.nWheels; w++)
        dl.Wheel_Iyy[w] = cfg->Iyy[w];
    if (DriveLine_New(inf) != 0)
        return false;
    cfg->DL_iDiff_mean = dl.iDiff_mean;
    return true;
}

void takeGearBoxCfg(tPowerTrain_CfgIF &cfg, const tPTGearBox_CfgIF &gb)
{
    // The count is limited before the copy because it also tells copyRatios how many gears to
    // take.
    cfg.nFGears = std::clamp(gb.nFGears, 0, PT_MAX_GEARS);
    pt::copyRatios(cfg.iFGear, gb.iFGear, cfg.nFGears);
    cfg.nBGears = std::clamp(gb.nBGears, 0, PT_MAX_GEARS);
    pt::copyRatios(cfg.iBGear, gb.iBGear, cfg.nBGears);
    cfg.GBKind = gb.GBKind;
}

int motorCount(tInfos *inf, int lo, int hi)
{
    // An input outside the range is moved to the nearer end without a message: with lo 1 and hi 2,
    // an input of 5 gives 2.
    return std::clamp(iGetIntOpt(inf, "PowerTrain.nMotor", 1), lo, hi);
}

void motorRatios(const tPTGeneric &g, int m, int d)
{
    const tPTGearBox_IF &gb = PowerTrain.GearBoxM_IF[m];
    // Torque ratio from the motor shaft to the gearbox output. A friction clutch counts as 1 even
    // while it slips, so the control has to apply its momentary ratio itself. With a gearbox ratio
    // of 3 and a drive-source-to-wheel ratio of 4, the wheel entry becomes 12.
    const double through =
        clutchFactor(powerTrain.PTGearBoxM[m].CfgIF.ClKind, gb.ClutchOut.i_TrqIn2Out) * gb.i_TrqIn2Out;
    tPTControl_MachineIn &in = PowerTrain.PTControl_IF.MotorIn[m];
    for (int w = 0; w < std::min(g.nWheels, 8); w++)
        in.i_M2W[w] = PowerTrain.DriveLine_IF.DriveOut[d].i_D2W[w] * through;
}

void isgRatios(const tPTGeneric &g)
{
    const tPTGearBox_IF &gb = PowerTrain.GearBox_IF;
    // Two couplings lie in this path, the separate clutch and the one inside the gearbox; if
    // either is of the open kind, the product and thus all wheel ratios become 0.
    const double through = clutchFactor(powerTrain.PTClutch.CfgIF.ClKind, PowerTrain.Clutch_IF.i_TrqIn2Out) *
                           clutchFactor(powerTrain.PTGearBox.CfgIF.ClKind, gb.ClutchOut.i_TrqIn2Out) * gb.i_TrqIn2Out;
    tPTControl_MachineIn &isg = PowerTrain.PTControl_IF.ISGIn;
    for (int w = 0; w < std::min(g.nWheels, 8); w++)
        isg.i_M2W[w] = PowerTrain.DriveLine_IF.DriveOut[0].i_D2W[w] * through;
}

void driveLineDirect(double h, bool engineMount)
{
    tPTDriveLine_IF &IF = PowerTrain.DriveLine_IF;
    tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    for (int d = 0; d < 8; d++)
        IF.DriveIn[d].Trq_in += PowerTrain.Trq_ext[d];
    const auto &slot = powerTrain.PTDriveLine;
    pt::calcSlot(slot.Kind, slot.Inst, &IF, h);
    ptIF.DL_iDiff_mean = IF.iDiff_mean;
    ptIF.Trq_Supp2Bdy1 = IF.Trq_Supp2Bdy1;
    ptIF.Trq_Supp2Bdy1B = IF.Trq_Supp2Bdy1B;
    if (engineMount) {
        // Summed, not assigned, because other components put their support torque into the same
        // engine mount record; the body torques above are simply replaced.
        ptIF.Trq_Supp2BdyEng.rx += IF.Trq_Supp2BdyEng.rx;
        ptIF.Trq_Supp2BdyEng.ry += IF.Trq_Supp2BdyEng.ry;
    }
}

void watchOscillation(tPTGeneric &g, bool sim)
{
    if (!sim || !g.OSR.Active)
        return; // a fixed rate, or not simulating: nothing to watch
    // Keeps the copy within the local array. The first nDof pointers in Dof_rota must be set by
    // then, as they are followed without a test.
    const int nDof = std::clamp(g.nDof, 0, PT_MAX_DOF);
    double watched[PT_MAX_DOF];
    for (int d = 0; d < nDof; d++)
        watched[d] = *g.Dof_rota[d];
    DynOSRate_DetectOsc(&g.OSR, watched);
}

void adaptOSRate(tPTGeneric &g, bool sim)
{
    // Outside simulation the rate stays as it is and is merely published again.
    if (sim)
        DynOSRate_AdaptOSRate(&g.OSR);
    PowerTrain.OSRate = g.OSR.OSRate;
}

int preSimWheels(const tPTGeneric &g, const tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF)
{
    // Places beyond the wheel count stay 0, so the driveline kind is handed a full set of eight
    // speeds.
    double wheels[8] = {};
    for (int w = 0; w < g.nWheels; w++)
        wheels[w] = IF->WheelOut[w].rotv = pre->WheelRotv[w];
    const auto &dl = powerTrain.PTDriveLine;
    return callPreSim<tPTDriveLine_PreSimSetupFunc>(dl.Kind, dl.Inst, static_cast<void *>(wheels),
                                                    &PowerTrain.DriveLine_IF) < 0
               ? -1
               : 0;
}

int preSimGearBoxM(int m, int gear, double rotvOut)
{
    // The motor gearbox gets 0 as its input speed, where preSimGearBox passes on the speed its
    // caller gives.
    tPTGearBox_PreSimIF start{gear, rotvOut, 1.0, 0.0};
    const auto &slot = powerTrain.PTGearBoxM[m];
    return callPreSim<tPTGearBox_PreSimSetupFunc>(slot.Kind, slot.Inst, &start, &PowerTrain.GearBoxM_IF[m]) < 0 ? -1
                                                                                                                : 0;
}

int preSimTransmCU(const int gears[9])
{
    const auto &t = powerTrain.PTTransmCU;
    return callPreSim<tPTTransmCU_PreSimSetupFunc>(t.Kind, t.Inst, gears, &PowerTrain.TransmCU_IF) < 0 ? -1 : 0;
}

int preSimClutch(double pos, double rotvIn)
{
    // Position 0 is a closed clutch and 1 an open one.
    tPTClutch_PreSimIF start{pos, rotvIn};
    const auto &cl = powerTrain.PTClutch;
    return callPreSim<tPTClutch_PreSimSetupFunc>(cl.Kind, cl.Inst, &start, &PowerTrain.Clutch_IF) < 0 ? -1 : 0;
}

int preSimGearBox(int gear, double rotvOut, double rotvIn)
{
    tPTGearBox_PreSimIF start{gear, rotvOut, 1.0, rotvIn};
    const auto &gb = powerTrain.PTGearBox;
    return callPreSim<tPTGearBox_PreSimSetupFunc>(gb.Kind, gb.Inst, &start, &PowerTrain.GearBox_IF) < 0 ? -1 : 0;
}

FILE *modelCheckBegin(const char *header)
{
    FILE *fp = ModelCheck_GetDesignFile();
    // Without a design file nothing is written and the caller gets null, which it has to test
    // before running the checks.
    if (fp != nullptr)
        fputs(header, fp);
    return fp;
}

void modelCheckEngine(tInfos *inf, int &result)
{
    // These wrappers pass result by reference, so a later component that has a check overwrites
    // the value of an earlier one.
    callModelCheck<tPTEngine_ModelCheckFunc>(powerTrain.PTEngine.Kind, powerTrain.PTEngine.Inst, inf, result);
}

void modelCheckClutch(tInfos *inf, int &result)
{
    callModelCheck<tPTClutch_ModelCheckFunc>(powerTrain.PTClutch.Kind, powerTrain.PTClutch.Inst, inf, result);
}

void modelCheckGearBox(tInfos *inf, int &result)
{
    callModelCheck<tPTGearBox_ModelCheckFunc>(powerTrain.PTGearBox.Kind, powerTrain.PTGearBox.Inst, inf, result);
}

void modelCheckGearBoxM(int m, tInfos *inf, int &result)
{
    const auto &slot = powerTrain.PTGearBoxM[m];
    callModelCheck<tPTGearBox_ModelCheckFunc>(slot.Kind, slot.Inst, inf, result);
}

void modelCheckDriveLine(tInfos *inf, int &result)
{
    callModelCheck<tPTDriveLine_ModelCheckFunc>(powerTrain.PTDriveLine.Kind, powerTrain.PTDriveLine.Inst, inf, result);
}

void warnGeneratorSpeed(const char *who)
{
    // Motor slot 0 belongs to the starter-generator; both maxima must be filled in by Engine_New
    // and Motor_New before this call.
    const double engine = powerTrain.PTEngine.CfgIF.rotv_max, isg = powerTrain.PTMotor[0].CfgIF.rotv_Gen_max;
    // Equal speeds pass. An engine maximum of 650 rad/s against 600 for the generator warns with
    // about 5730 < 6207 rpm, and set-up goes on.
    if (engine > isg)
        LogWarnF(EC_Init,
                 "PowerTrain '%s': maximum possible generator speed of ISG motor is less than the maximum possible "
                 "engine speed (%g < %g rpm)",
                 who, isg * pt::kRadS2Rpm, engine * pt::kRadS2Rpm);
}

void declOSRate(tPTGeneric &g)
{
    DDefMeaning("steps of the powertrain per simulation cycle (oversampling)");
    // The dictionary keeps this address, so the record must stay in place; beginInstance resets it
    // where it lies.
    DDefInt(nullptr, "PT.OSRate", "", &g.OSR.OSRate, DVA_None);
}

} // namespace pt::arch
