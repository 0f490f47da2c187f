// PTControlBEV.cpp — the powertrain control kind "BEV" (also "BEV_Auto_AMT") of the battery-electric
// drive: it carries out the operation state machine's requests, turns the pedal into one torque
// target per motor (split by the motors' positions, turned for reverse, cut to the battery's
// power), chooses among regenerative braking, regenerative drag and electric driving, and reports
// the regenerative brake torque each wheel can take.
#include "PTCtrlPriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <new>

namespace {

constexpr const char *kMsg = "PowerTrain.Control BEV";

// The clamp keeps loops inside the per-motor arrays, which hold PTCTRL_MAX_MOTORS entries,
// whatever count the struct carries.
int motors(const tPTControl_BEV &c)
{
    return std::clamp(c.nMotor, 0, PTCTRL_MAX_MOTORS);
}

bool inBevModes(int mode)
{
    return mode == SMode_RegBrake || mode == SMode_RegDrag || mode == SMode_ElecDrive;
}

// One drive step in a fixed order: ratios and pedal torque first, then the split and the battery
// limit, then one mode for the whole vehicle, then that mode's calculation per motor, and finally
// the reports, which need the mode and the demands.
void driveStep(tPTControl_BEV &c, tPTControl_IF &IF)
{
    tPTControl_Strategy &s = ptControl;
    const int n = motors(c);
    const int nWheels = std::clamp(c.nWheels, 0, 8);
    for (int m = 0; m < n; m++) {
        // A motor behind a friction clutch gets its wheel ratios scaled by the clutch's torque
        // transfer; without one the factor is 1.
        const bool friction = c.MotorClKind[m] == PTClKind_Friction;
        pt::ctrl::motorRow(c.Ratios, IF, m, nWheels, friction ? IF.GearBoxM_In[m].Clutch.i_TrqIn2Out : 1);
    }
    GasInterpret_Calc(&s.GasInterpret, &IF);
    const double T = s.GasInterpret.Trq_trg;
    pt::ctrl::torqueSplit(c.TrqSplit, n, c.twoDifferentials, c.DriveSourcePos, s.TrqRatio_f);

    double demand[PTCTRL_MAX_MOTORS] = {};
    int open[PTCTRL_MAX_MOTORS] = {};
    double pMot = 0;
    for (int m = 0; m < n; m++) {
        demand[m] = pt::ctrl::motorDemand(IF, m, c.TrqSplit[m], T);
        // Position 0 is closed, and from 0.01 the clutch counts as open: 0.005 is still closed,
        // 0.02 is open. A motor without a friction clutch is never marked open.
        open[m] = c.MotorClKind[m] == PTClKind_Friction && IF.GearBoxM_In[m].Clutch.Pos >= 0.01;
        pMot += IF.MotorIn[m].PwrElec;
    }
    // Power on the high-voltage level that the motors don't account for: with 12 kW in total and
    // motors taking 10 kW, 2 kW remain. The sum is only meaningful because the constructor accepts
    // motors on HV1 alone.
    const double others = IF.PwrSupplyIn.Pwr_HV1 - pMot;
    pt::ctrl::limitMotorsByBattery(IF, 0, n, c.TrqSplit, others, others);

    // Motor 0's checks, fed with the total torque T, decide for all motors. Braking is asked
    // before drag, and electric driving is what remains. In manual mode the target is left as it
    // was set.
    if (!s.SetManual) {
        if (SM_RegBrake_Check(c.RegBrake[0], &IF, s.StrategyMode, 0, T))
            s.StrategyMode_trg = SMode_RegBrake;
        else if (SM_RegDrag_Check(c.RegDrag[0], &IF, s.StrategyMode, 0, T))
            s.StrategyMode_trg = SMode_RegDrag;
        else
            s.StrategyMode_trg = SMode_ElecDrive;
    }
    // Both the current and the wanted mode must be one of the three, so a manually set target
    // outside them leaves the mode unchanged. It also means that OSMFunc_Start has to put the mode
    // to SMode_ElecDrive before driving can change it.
    if (inBevModes(s.StrategyMode) && inBevModes(s.StrategyMode_trg))
        s.StrategyMode = s.StrategyMode_trg;

    // Each motor has its own strategy instances and its own share, but the mode is common.
    // Regenerative braking also gets the total T beside the share.
    for (int m = 0; m < n; m++) {
        switch (s.StrategyMode) {
        case SMode_RegDrag: SM_RegDrag_Calc(c.RegDrag[m], &IF, open[m], demand[m]); break;
        case SMode_ElecDrive: SM_ElecDrive_Calc(c.ElecDrive[m], &IF, open[m], demand[m]); break;
        case SMode_RegBrake: SM_RegBrake_CalcShare(c.RegBrake[m], &IF, c.Ratios, 1, open[m], T, demand[m]); break;
        default: break;
        }
    }
    for (int m = 0; m < n; m++)
        pt::ctrl::motorTargetOverride(IF, m, m);
    pt::ctrl::regenReport(IF, c.Ratios, nWheels, 0, n, demand, T, s.StrategyMode);
    BattMan_Calc(c.BattMan, &IF, s.StrategyMode);
    IF.StrategyMode = s.StrategyMode;
}

} // namespace

extern "C" {

// Returns null on failure. The configuration is checked before anything is allocated, so those
// exits need no cleanup; later failures go through PTControl_BEV_Delete.
tPTControl_BEV *PTControl_BEV_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    if (!pt::ctrl::kindOk(inf, kindKey))
        return nullptr;
    if (cfg->PTKind != PTKind_BEV) {
        LogErrF(EC_Init, "%s: supports only electric powertrain", kMsg);
        return nullptr;
    }
    if (cfg->nMotor == 0) {
        LogErrF(EC_Init, "%s: number of electric motors must be greater than 0", kMsg);
        return nullptr;
    }
    // The creation loop further down runs to c->nMotor without a clamp, so this check is what
    // keeps it inside the arrays.
    if (cfg->nMotor > PTCTRL_MAX_MOTORS) {
        LogErrF(EC_Init, "%s: number of electric motors must not be greater than %d", kMsg, PTCTRL_MAX_MOTORS);
        return nullptr;
    }
    int twoDiff = 0;
    if (pt::ctrl::checkMotorSources(*cfg, cfg->nMotor, kMsg, twoDiff) < 0)
        return nullptr;
    for (int m = 0; m < cfg->nMotor; m++) {
        if (cfg->Motor[m].Level != PTLevel_HV1) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 1", kMsg, m);
            return nullptr;
        }
        const tPTGearBox_CfgIF &gb = cfg->GearBoxM[m];
        if (gb.GBKind != PTGBKind_NoGearBox &&
            !(gb.GBKind == PTGBKind_AutoWithManual && gb.ClKind == PTClKind_Friction)) {
            LogErrF(EC_Init, "%s: supports only AMT gearbox or no gearbox for motor %d", kMsg, m);
            return nullptr;
        }
    }
    // The braces zero all members. Deleting a half-built control depends on this, since slots not
    // yet filled must be null.
    auto *c = new (std::nothrow) tPTControl_BEV{};
    if (c == nullptr)
        return nullptr;
    c->nWheels = cfg->nWheels;
    c->nMotor = cfg->nMotor;
    c->GBKind = cfg->GearBox.GBKind;
    c->twoDifferentials = twoDiff;
    for (int m = 0; m < motors(*c); m++) {
        c->MotorClKind[m] = cfg->GearBoxM[m].ClKind;
        c->DriveSourcePos[m] = cfg->DriveSource[m].Pos;
    }

    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    // ptControl is shared, so its state machine settings are reset first and nothing from an
    // earlier control stays enabled. OSMFunc_SkipStart is not enabled for this drive.
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = c->GBKind;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    bool ok =
        PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, pt::ctrl::kPrefix, kMsg, cfg) == 0;
    // The loop ends at the first strategy that can't be created; the && chain leaves the following
    // pointers null.
    for (int m = 0; ok && m < c->nMotor; m++)
        ok = (c->RegBrake[m] = SM_RegBrake_New(inf, pt::ctrl::kPrefix, kMsg, cfg, m)) != nullptr &&
             (c->RegDrag[m] = SM_RegDrag_New(inf, pt::ctrl::kPrefix, kMsg, cfg, m)) != nullptr &&
             (c->ElecDrive[m] = SM_ElecDrive_New(inf, pt::ctrl::kPrefix, kMsg, cfg, m)) != nullptr;
    ok = ok && (c->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", 0, 0, 1, 0)) != nullptr &&
         Consump_New(&ptControl.Consump, inf, pt::ctrl::kPrefix, kMsg, cfg, 0, 1) == 0;
    if (!ok) {
        PTControl_BEV_Delete(c);
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = pt::ctrl::motorsVelocityMax(*cfg, 0, c->nMotor);
    // The front share only matters with more than two motors or two differentials; otherwise the
    // parameter isn't read. PTControl_BEV_DeclQuants uses the same condition, so keep the two
    // alike.
    if (c->nMotor > 2 || c->twoDifferentials)
        ptControl.TrqRatio_f = iGetDblOpt(inf, "PowerTrain.Control.TrqRatio_f", 0.5);
    return c;
}

// Returns -1 if the state machine fails, 1 when the requested function is finished and 0 while it
// goes on. Driving is never reported as finished.
int PTControl_BEV_Calc(tPTControl_BEV *c, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    // On this exit the motor targets, FuncReturn and the gear request keep their previous values.
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    const int n = motors(*c);
    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerOn:
        // The three functions share their outputs and differ only in the ignition, which is on for
        // OSMFunc_PowerOn alone.
        IF->Ignition = ptControl.OSM_IF.OSMFunc == OSMFunc_PowerOn;
        for (int m = 0; m < n; m++) {
            pt::ctrl::machineOff(IF->MotorOut[m]);
            IF->GearBoxM_Out[m].Clutch.Pos = 0;
        }
        // Only the reported mode becomes SMode_None; the one in ptControl stays until
        // OSMFunc_Start sets it.
        IF->StrategyMode = SMode_None;
        result = 1;
        break;
    case OSMFunc_Start:
        // There is no engine to crank, so the start completes in one call: zero torque, with load,
        // speed and clutch position handed back as not set.
        for (int m = 0; m < n; m++) {
            IF->MotorOut[m].Trq_trg = 0;
            IF->MotorOut[m].Load = IF->MotorOut[m].rotv_trg = PT_NOTSET;
            IF->GearBoxM_Out[m].Clutch.Pos = PT_NOTSET;
        }
        ptControl.StrategyMode = SMode_ElecDrive;
        result = 1;
        break;
    case OSMFunc_Drive: driveStep(*c, *IF); break;
    default: break;
    }
    // The state machine has already run in this call, so it can react to this result in the next
    // one at the earliest.
    ptControl.OSM_IF.FuncReturn = result;
    pt::ctrl::mainGearRequest(*IF, c->GBKind);
    return result;
}

void PTControl_BEV_Delete(tPTControl_BEV *c)
{
    if (c == nullptr)
        return;
    BattMan_Delete(c->BattMan);
    // Goes over all slots, not just the motors in use, so the strategy delete functions must
    // accept null.
    for (int m = 0; m < PTCTRL_MAX_MOTORS; m++) {
        SM_RegBrake_Delete(c->RegBrake[m]);
        SM_RegDrag_Delete(c->RegDrag[m]);
        SM_ElecDrive_Delete(c->ElecDrive[m]);
    }
    delete c;
}

void PTControl_BEV_DeclQuants(tPTControl_BEV *c)
{
    if (c == nullptr)
        return;
    ptControl_DeclQuants();
    if (c->nMotor > 2 || c->twoDifferentials) {
        DDefMeaning("share of the drive torque the powertrain control gives the front axle, 0..1");
        // The quantity is bound to the variable itself, and driveStep reads it anew in each step,
        // so a value written from outside acts on the next split.
        DDefDouble(nullptr, "PT.Control.TrqRatio_f", "", &ptControl.TrqRatio_f, DVA_IO_In);
    }
}

int PTControl_Register_BEV(void)
{
    auto newOp = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_BEV_New(inf, cfg, key);
    };
    int rv = 0;
    // Both names lead to the same functions. The results are OR-ed, so the second name is
    // registered even if the first fails, and a failure still shows in the return value.
    for (const char *name : {"BEV_Auto_AMT", "BEV"})
        rv |= pt::registerKind(ModelClass_PTControl, name, 1, 1, +newOp, pt::onInstance<PTControl_BEV_Calc>,
                               pt::onInstance<PTControl_BEV_Delete>, pt::onInstance<PTControl_BEV_DeclQuants>,
                               PTOp_Slot8);
    return rv;
}

} // extern "C"
