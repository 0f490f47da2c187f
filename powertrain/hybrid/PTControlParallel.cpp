// PTControlParallel.cpp — the powertrain control kinds of the parallel hybrid: "Parallel_P1" (the
// starter-generator on the crankshaft on the high-voltage level: boost, assist, load shift,
// regenerative braking, engine stop at standstill) and "Parallel_P2" (a motor behind the K0 clutch
// as well: electric driving with the engine off and the clutch open, regenerative drag and
// coasting, the engine started by the starter-generator, synchronised and coupled, and a launch
// control of the K0 clutch). Both are also registered with "_Auto_Conv" appended.
#include "PTCtrlPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

const char *msgOf(bool p2)
{
    return p2 ? "PowerTrain.Control Parallel_P2" : "PowerTrain.Control Parallel_P1";
}

// A range test that depends on the order of the mode enumeration. EngStart, EngSync and EngStop
// must stay outside this range and that of engineOff, or driveStep would leave a transition before
// it is complete.
bool engineOn(int mode)
{
    return mode >= SMode_LoadShift && mode <= SMode_EngDrive;
}

// Used for P2 only, where the motor can brake, drag or drive with the engine stopped. P1 treats
// regenerative braking separately, because there the engine may be running.
bool engineOff(int mode)
{
    return mode >= SMode_StartStop && mode <= SMode_ElecDrive;
}

// If lo is above hi, the result is hi, a case std::clamp leaves undefined. Normal use: 250 within
// -200 to 180 gives 180.
double clampTrq(double t, double lo, double hi)
{
    return std::min(std::max(t, lo), hi);
}

// The configuration checks of each kind; false after the message.
bool configOk(const tPTControl_CfgIF &cfg, bool p2)
{
    const char *msg = msgOf(p2);
    // The comparison admits P1 and the kinds with lower values, while P2 below demands an exact
    // match.
    if (!p2 && cfg.PTKind > PTKind_HEV_Parallel_P1) {
        LogErrF(EC_Init, "%s: supports only Parallel P1 or Generic powertrain", msg);
        return false;
    }
    if (p2 && cfg.PTKind != PTKind_HEV_Parallel_P2) {
        LogErrF(EC_Init, "%s: supports only Parallel P2 powertrain", msg);
        return false;
    }
    if (!p2 && cfg.ISG.Level != PTLevel_HV1) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 1", msg);
        return false;
    }
    if (p2 && cfg.ISG.Level != PTLevel_LV) {
        LogErrF(EC_Init, "%s: supports only ISG motor on low voltage", msg);
        return false;
    }
    if (p2 && cfg.Motor[0].Level != PTLevel_HV1) {
        LogErrF(EC_Init, "%s: supports only motor 0 on high voltage 1", msg);
        return false;
    }
    if (!p2 && cfg.ClKind != PTClKind_Closed) {
        LogErrF(EC_Init, "%s: supports only closed clutch for K0 clutch", msg);
        return false;
    }
    if (p2 && cfg.ClKind != PTClKind_Friction) {
        LogErrF(EC_Init, "%s: supports only friction clutch for K0 clutch", msg);
        return false;
    }
    const tPTGearBox_CfgIF &gb = cfg.GearBox;
    // Both kinds need this gearbox. Whether its clutch is a friction clutch or a converter later
    // decides if driveStep opens it and if the K0 launch control runs.
    if (gb.GBKind != PTGBKind_AutoWithManual || (gb.ClKind != PTClKind_Friction && gb.ClKind != PTClKind_Converter)) {
        LogErrF(EC_Init,
                p2 ? "%s: supports only an automatic gearbox with converter or friction clutch"
                   : "%s: supports only an automatic gearbox with converter or friction clutch inside",
                msg);
        return false;
    }
    return true;
}

// The machine's power at crankshaft speed n through its ratio, while below its top speed.
double machinePower(const tPTControl_MachineCfg &m, double n)
{
    if (m.MotTrqMap == nullptr || n >= m.rotv_Mot_max)
        return 0;
    return n * m.Ratio * LMEval(m.MotTrqMap, n * m.Ratio);
}

// Estimates the top speed by raising the crankshaft speed from idle to maximum in the highest
// forward gear until the available power no longer exceeds the air drag power. If that never
// happens, the speed at maximum revs is returned; missing maps or near-zero divisors give -1.
double velocityMax(const tPTControl_CfgIF &cfg)
{
    const bool p2 = cfg.PTKind == PTKind_HEV_Parallel_P2;
    if (cfg.Engine.TrqFull == nullptr || cfg.WheelRadius <= 1e-6 || cfg.DL_iDiff_mean <= 1e-6 ||
        cfg.Aero_Frcx <= 1e-6 || cfg.ISG.MotTrqMap == nullptr || (p2 && cfg.Motor[0].MotTrqMap == nullptr))
        return -1;
    double iTop = cfg.GearBox.iFGear[std::clamp(cfg.GearBox.nFGears, 0, PT_MAX_GEARS)];
    // Avoids a division by zero when the gear has no usable ratio.
    if (iTop <= 1e-6)
        iTop = 1;
    const double lo = cfg.Engine.rotv_idle, hi = cfg.Engine.rotv_max;
    double v = 0;
    for (int i = 0; i < 500; i++) {
        // Dividing by 499 makes the last of the 500 points fall exactly on hi.
        const double n = lo + i * (hi - lo) / 499;
        const double engine = LMEval(cfg.Engine.TrqFull, n) * n + machinePower(cfg.ISG, n);
        // For P2 the larger of the two sources counts, engine with starter-generator or motor 0,
        // not their sum.
        const double P = std::max(engine, p2 ? machinePower(cfg.Motor[0], n) : 0.0);
        // With 400 rad/s, radius 0.3 m, gear 0.8 and final ratio 3, v is 400 * 0.3 / 0.8 / 3 = 50
        // m/s. A drag factor of 0.4 then needs 0.4 * 50^3 = 50 kW.
        v = n * cfg.WheelRadius / iTop / cfg.DL_iDiff_mean;
        if (P - cfg.Aero_Frcx * v * v * v <= 0)
            break;
    }
    return v;
}

// Shared constructor of both kinds. It checks the configuration before allocating and returns null
// on failure, freeing whatever had been created by then.
tPTControl_Parallel *newControl(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey, bool p2)
{
    if (!pt::ctrl::kindOk(inf, kindKey) || !configOk(*cfg, p2))
        return nullptr;
    auto *c = new (std::nothrow) tPTControl_Parallel{};
    if (c == nullptr)
        return nullptr;
    const char *msg = msgOf(p2), *kp = pt::ctrl::kPrefix;
    c->P2 = p2;
    c->nWheels = cfg->nWheels;
    c->GearReqMode = 2;
    c->K0ClKind = p2 ? PTClKind_Friction : PTClKind_Closed;
    c->GearBoxClKind = cfg->GearBox.ClKind;
    c->GearBoxFriction = c->GearBoxClKind == PTClKind_Friction;
    // The gain and idle speed serve the K0 launch control, which P1 never enters; there they stay
    // 0.
    if (p2) {
        c->ClCtrl_I_Trq = iGetDblOpt(inf, "PowerTrain.Control.ClCtrl.I_Trq", 2e-05);
        c->Engine_rotv_idle = cfg->Engine.rotv_idle;
    }
    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = p2 ? cfg->GearBox.GBKind : PTGBKind_AutoWithManual;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_SkipStart, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    // Index of the electric machine the strategies work with: motor 0 for P2, and -1 for the
    // starter-generator of P1.
    const int machine = p2 ? 0 : -1;
    bool ok = PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, kp, msg, cfg) == 0 &&
              (c->Boost = SM_Boost_New(inf, kp, msg, cfg, machine)) != nullptr &&
              (c->Assist = SM_Assist_New(inf, kp, msg, cfg, machine)) != nullptr &&
              (c->LoadShift = SM_LoadShift_New(inf, kp, msg, cfg, machine)) != nullptr &&
              (c->StartStop = SM_StartStop_New(inf, kp, msg, cfg, -1)) != nullptr;
    // Coasting, EngSync, RegDrag and ElecDrive are created for P2 only and remain null in P1. Code
    // that uses them has to test for P2 first, as the mode choice in driveStep does.
    if (ok && p2)
        ok = (c->Coasting = SM_Coasting_New(inf, kp, msg, cfg, -1)) != nullptr;
    ok = ok && (c->EngStartStop = SM_EngStartStop_New(inf, kp, msg, cfg, -1)) != nullptr;
    if (ok && p2)
        ok = (c->EngSync = SM_EngSync_New(inf, kp, msg, cfg, 0)) != nullptr;
    ok = ok && (c->RegBrake = SM_RegBrake_New(inf, kp, msg, cfg, machine)) != nullptr;
    if (ok && p2)
        ok = (c->RegDrag = SM_RegDrag_New(inf, kp, msg, cfg, 0)) != nullptr &&
             (c->ElecDrive = SM_ElecDrive_New(inf, kp, msg, cfg, 0)) != nullptr;
    ok = ok && (c->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", machine, 1, 1, 0)) != nullptr &&
         Consump_New(&ptControl.Consump, inf, kp, msg, cfg, 1, 1) == 0;
    if (!ok) {
        PTControl_Parallel_Delete(c);
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = velocityMax(*cfg);
    return c;
}

// Takes the load off engine, starter-generator and motor 0 and withdraws their torque targets.
// Clutches aren't touched; callers set those themselves.
void allOff(tPTControl_IF &IF)
{
    IF.EngineOut.Load = 0;
    IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
    IF.ISGOut.Load = 0;
    IF.ISGOut.Trq_trg = PT_NOTSET;
    IF.MotorOut[0].Load = 0;
    IF.MotorOut[0].Trq_trg = PT_NOTSET;
}

// P2: the K0 clutch open, motor 0 alone drives (engine start and stop).
void electricWhileTransition(tPTControl_Parallel &c, tPTControl_IF &IF, double T, bool frOpen)
{
    // K0_Pos is the remembered position from which the launch control carries on, so it must
    // change together with the output.
    c.K0_Pos = 1.0;
    IF.ClutchOut.Pos = 1.0;
    const tPTControl_MachineIn &m0 = IF.MotorIn[0];
    // With the gearbox clutch open there is nothing to drive, so the torque is 0. The lower limit
    // is the generator torque, expected as a negative number here.
    IF.MotorOut[0].Trq_trg = frOpen ? 0 : clampTrq(T, m0.TrqGen_max, m0.TrqMot_max);
}

// One drive step: choose the wanted mode R, let the current mode M follow it under the rules for
// starting and stopping the engine, run M, then apply the K0 launch control and any torque request
// from the gearbox side. M and R refer to ptControl, so they persist between steps.
void driveStep(tPTControl_Parallel &c, tPTControl_IF &IF, double dt)
{
    tPTControl_Strategy &s = ptControl;
    const bool p2 = c.P2;
    const int nWheels = std::clamp(c.nWheels, 0, 8);
    const double gbFactor = c.GearBoxFriction ? IF.GearBoxIn.Clutch.i_TrqIn2Out : 1;
    const int row = p2 ? 1 : 0;
    const tPTControl_MachineIn &machine = p2 ? IF.MotorIn[0] : IF.ISGIn;
    for (int w = 0; w < nWheels; w++) {
        // Columns 0 to 7 hold the plain ratio from machine to wheel, columns 8 to 15 the ratio
        // with the gearbox clutch's torque transfer: wheel 2 uses 2 and 10. Hence the wheel count
        // is clamped to 8.
        c.Ratios[row][w] = machine.i_M2W[w];
        c.Ratios[row][8 + w] = machine.i_M2W[w] * gbFactor;
    }

    GasInterpret_Calc(&s.GasInterpret, &IF);
    const double T = s.GasInterpret.Trq_trg;
    Calc_BattPwr2MaxTrq(&IF, p2 ? 0 : -1, 1);
    const bool open = IF.GearBoxIn.Clutch.Pos >= 0.01;
    // Set only for an open friction clutch, whereas open also follows the position when the
    // gearbox has a converter.
    const bool frOpen = c.GearBoxFriction && open;

    int &M = s.StrategyMode;
    int &R = s.StrategyMode_next;
    const int lastFixed = p2 ? SMode_EngDrive : SMode_EngDrive;
    // A manual target is taken over only in a settled mode. During an engine transition R keeps
    // the destination chosen at its beginning.
    if (s.SetManual) {
        if (p2 ? M <= lastFixed : M < SMode_EngStart)
            R = s.StrategyMode_trg;
    } else if (M == SMode_EngStart || M == SMode_EngStop || (p2 && M == SMode_EngSync)) {
        R = s.StrategyMode_trg;
    } else {
        // The first check that agrees wins and the later ones aren't called in that step, so the
        // order is the priority. Engine driving is the fallback. The p2 tests must come before the
        // checks whose objects P1 doesn't have.
        int next = SMode_EngDrive;
        if (SM_StartStop_Check(c.StartStop, &IF, M))
            next = SMode_StartStop;
        else if (SM_RegBrake_Check(c.RegBrake, &IF, M, open, T))
            next = SMode_RegBrake;
        else if (p2 && SM_RegDrag_Check(c.RegDrag, &IF, M, frOpen, T))
            next = SMode_RegDrag;
        else if (p2 && SM_Coasting_Check(c.Coasting, &IF, M))
            next = SMode_Coasting;
        else if (p2 && SM_ElecDrive_Check(c.ElecDrive, &IF, M, 0, T))
            next = SMode_ElecDrive;
        else if (SM_LoadShift_Check(c.LoadShift, &IF, M, T))
            next = SMode_LoadShift;
        else if (SM_Assist_Check(c.Assist, &IF, M, T))
            next = SMode_Assist;
        else if (SM_Boost_Check(c.Boost, &IF, M, T))
            next = SMode_Boost;
        // The target is stored as well, because during a transition the branch above reads R back
        // from it.
        s.StrategyMode_trg = R = next;
    }

    // The change of mode; engine starts and stops wait for their observation time.
    if (!p2) {
        // P1 at engine stop: regenerative braking can begin at once, but modes needing the engine
        // go through EngStart after the observation. The reset discards the time observed so far
        // once the wish for a start is dropped.
        if (M == SMode_StartStop) {
            if (R == SMode_StartStop || R == SMode_RegBrake) {
                M = R;
                SM_EngStartStop_Reset(c.EngStartStop);
            } else if (engineOn(R) && SM_EngStart_Observe(c.EngStartStop, dt)) {
                M = SMode_EngStart;
            }
        } else if (M == SMode_RegBrake || engineOn(M)) {
            // Regenerative braking is grouped with the engine modes here, so moving from it to
            // StartStop also passes through the observed engine stop.
            if (R == SMode_StartStop) {
                if (SM_EngStop_Observe(c.EngStartStop, dt))
                    M = SMode_EngStop;
            } else if (R == SMode_RegBrake || engineOn(R)) {
                M = R;
                SM_EngStartStop_Reset(c.EngStartStop);
            }
        }
    } else if (engineOff(M)) {
        // P2 changes freely among modes with the same engine state. Crossing to the other group
        // takes the observation and then a transition mode.
        if (engineOff(R)) {
            M = R;
            SM_EngStartStop_Reset(c.EngStartStop);
        } else if (engineOn(R) && SM_EngStart_Observe(c.EngStartStop, dt)) {
            // Clears the targets of the old mode. The switch below runs in this same step and
            // gives motor 0 its torque again.
            allOff(IF);
            M = SMode_EngStart;
        }
    } else if (engineOn(M)) {
        if (engineOff(R) && SM_EngStop_Observe(c.EngStartStop, dt)) {
            allOff(IF);
            M = SMode_EngStop;
        } else if (engineOn(R)) {
            M = R;
            SM_EngStartStop_Reset(c.EngStartStop);
        }
    }

    // Works on the mode just changed, so a new mode takes effect without a step of delay.
    switch (M) {
    case SMode_StartStop:
    case SMode_Coasting:
        if (M == SMode_StartStop || p2)
            allOff(IF);
        break;
    case SMode_RegBrake: SM_RegBrake_Calc(c.RegBrake, &IF, c.Ratios, p2 ? 1 : 0, open, T); break;
    case SMode_RegDrag: SM_RegDrag_Calc(c.RegDrag, &IF, frOpen, T); break;
    case SMode_ElecDrive: SM_ElecDrive_Calc(c.ElecDrive, &IF, frOpen, T); break;
    case SMode_LoadShift:
        // A negative result sends the control to EngStart. That case has already been passed, so
        // starting begins in the next step, and R still tells where to return. The other engine
        // modes do the same.
        if (SM_LoadShift_Calc(c.LoadShift, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_Assist:
        if (SM_Assist_Calc(c.Assist, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_Boost:
        if (SM_Boost_Calc(c.Boost, &IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_EngDrive:
        if (SM_EngDrive_Calc(&IF, T) < 0)
            M = SMode_EngStart;
        break;
    case SMode_EngStart:
        if (!p2) {
            // The gearbox clutch is held open while the engine is being started and handed back as
            // not set once it runs.
            if (c.GearBoxFriction)
                IF.GearBoxOut.Clutch.Pos = 1.0;
            if (SM_EngStart_Calc(c.EngStartStop, &IF)) {
                M = R;
                if (c.GearBoxFriction)
                    IF.GearBoxOut.Clutch.Pos = PT_NOTSET;
            }
        } else {
            // Motor 0 keeps driving through the open K0 clutch's engine start. A running engine
            // must still be synchronised, so the next mode is EngSync and not R.
            electricWhileTransition(c, IF, T, frOpen);
            if (SM_EngStart_Calc(c.EngStartStop, &IF))
                M = SMode_EngSync;
        }
        break;
    case SMode_EngSync:
        // With an idle speed of 80 rad/s and the K0 output at 50, matching speeds would pull the
        // engine below idle. K0 therefore stays open and the launch control closes it gradually,
        // starting in this same step if R is an engine mode.
        if (c.GearBoxFriction && c.Engine_rotv_idle > IF.ClutchIn.rotv_out) {
            // Too slow to couple at idle: the engine takes over through the launch control.
            M = R;
            c.ClCtrl_Active = 1;
            // Once the speeds are matched, K0 counts as closed, and only then does the wanted mode
            // begin.
            c.K0_Pos = 1.0;
        } else if (SM_EngSync_Calc(c.EngSync, &IF, T, dt)) {
            c.K0_Pos = 0;
            M = R;
        }
        break;
    case SMode_EngStop:
        if (!p2) {
            if (c.GearBoxFriction)
                IF.GearBoxOut.Clutch.Pos = 1.0;
            // P1 always ends in StartStop, while P2 goes on to whichever mode R asks for.
            if (SM_EngStop_Calc(c.EngStartStop, &IF))
                M = SMode_StartStop;
        } else {
            electricWhileTransition(c, IF, T, frOpen);
            if (SM_EngStop_Calc(c.EngStartStop, &IF))
                M = R;
        }
        break;
    default: break;
    }
    // Cleared in each step and set again only while a torque request is present, so the block ends
    // together with the request.
    c.BattMan->Block = 0;

    if (p2 && engineOn(M) && c.GearBoxFriction) {
        // An engine that falls below idle in an engine mode reopens K0 fully and starts the launch
        // control again.
        if (!c.ClCtrl_Active && IF.EngineIn.rotv < c.Engine_rotv_idle) {
            c.ClCtrl_Active = 1;
            c.K0_Pos = 1.0;
        }
        if (c.ClCtrl_Active) {
            // Integrates the torque difference across K0. With 150 Nm in, 50 Nm out and a gain of
            // 2e-05, the position falls by 0.002 per call, so closing from 1 takes about 500
            // calls. The gain applies per call, not per second; a different step size changes the
            // closing speed.
            c.K0_Pos -= (IF.ClutchIn.Trq_in - IF.ClutchIn.Trq_out) * c.ClCtrl_I_Trq;
            if (c.K0_Pos <= 0) {
                c.K0_Pos = 0;
                c.ClCtrl_Active = 0;
            }
        }
        IF.ClutchOut.Pos = c.K0_Pos;
    }

    if (M >= SMode_RegBrake && M <= SMode_EngDrive) {
        // The drive source's own request comes first, the gearbox's second. This stands after the
        // switch because it replaces the torques set there; StrategyMode itself is unchanged.
        double R0 = IF.DriveSrcIn[0].Trq_trg;
        if (!pt::ctrl::isSet(R0))
            R0 = IF.GearBoxIn.Trq_DriveSrc_trg;
        if (pt::ctrl::isSet(R0)) {
            c.BattMan->Block = 1;
            IF.ISGOut.Trq_trg = 0;
            // P1 puts the request on the engine in any of these modes, P2 only while the engine is
            // on. Otherwise motor 0 takes it, limited evenly to both sides: -300 with a limit of
            // 200 gives -200.
            if (!p2 || engineOn(M)) {
                IF.EngineOut.Trq_trg = clampTrq(R0, IF.EngineIn.TrqDrag, IF.EngineIn.TrqFull);
                if (p2)
                    IF.MotorOut[0].Trq_trg = 0;
            } else {
                const double lim = IF.MotorIn[0].TrqMot_max;
                IF.MotorOut[0].Trq_trg = clampTrq(R0, -lim, lim);
                IF.EngineOut.Trq_trg = 0;
            }
        }
    }

    double G = std::fabs(machine.TrqGen_max), Q = std::fabs(machine.Trq);
    // In P2 a negative pedal torque already uses part of the generator torque, so only the rest is
    // offered to the brakes: 200 Nm possible with T at -50 leaves 150. The maximum with 0 prevents
    // a negative remainder.
    if (p2 && T < 0) {
        G = std::max(G - std::fabs(T), 0.0);
        Q = std::max(Q - std::fabs(T), 0.0);
    }
    for (int w = 0; w < nWheels; w++) {
        // The possible torque uses the plain ratio, the actual one includes the clutch's transfer
        // and is reported only during regenerative braking. A ratio of 4 and 150 Nm give 600 Nm at
        // the wheel.
        IF.WheelOut[w].Trq_BrakeReg_max = std::fabs(c.Ratios[row][w] * G);
        IF.WheelOut[w].Trq_BrakeReg = M == SMode_RegBrake ? std::fabs(c.Ratios[row][8 + w] * Q) : 0;
    }
    BattMan_Calc(c.BattMan, &IF, M);
    IF.StrategyMode = M;
}

// Shared step of both kinds; c->P2 makes the difference. Returns -1 on a state machine failure, 1
// when the requested function is finished and 0 while it is still running, as during driving.
int calc(tPTControl_Parallel *c, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerOn:
        IF->Ignition = ptControl.OSM_IF.OSMFunc == OSMFunc_PowerOn;
        IF->EngineOut.set_ISC = 0;
        allOff(*IF);
        IF->ClutchOut.Pos = 0;
        if (c->GearBoxFriction)
            IF->GearBoxOut.Clutch.Pos = 0;
        IF->StrategyMode = SMode_None;
        result = 1;
        break;
    case OSMFunc_Start:
        // The starter-generator cranks at full load with the gearbox clutch open. Until the engine
        // reports that it is on, the result stays 0 and the start isn't finished.
        IF->ISGOut.Load = 1.0;
        if (c->GearBoxFriction)
            IF->GearBoxOut.Clutch.Pos = 1.0;
        if (IF->EngineIn.Engine_on) {
            // The engine is running, so driving begins in an engine mode with idle control on,
            // zero torque targets, and the loads and gearbox clutch handed back.
            ptControl.StrategyMode = SMode_EngDrive;
            IF->EngineOut.set_ISC = 1;
            IF->EngineOut.Trq_trg = 0;
            IF->EngineOut.Load = IF->EngineOut.rotv_trg = PT_NOTSET;
            IF->ISGOut.Trq_trg = IF->MotorOut[0].Trq_trg = 0;
            IF->ISGOut.Load = IF->MotorOut[0].Load = PT_NOTSET;
            if (c->GearBoxFriction)
                IF->GearBoxOut.Clutch.Pos = PT_NOTSET;
            result = 1;
        }
        break;
    case OSMFunc_SkipStart:
        // Finishes without cranking and without setting a strategy mode, unlike OSMFunc_Start; the
        // gearbox clutch is closed.
        IF->ISGOut.Load = 0;
        if (c->GearBoxFriction)
            IF->GearBoxOut.Clutch.Pos = 0;
        result = 1;
        break;
    case OSMFunc_Drive: driveStep(*c, *IF, dt); break;
    default: break;
    }
    ptControl.OSM_IF.FuncReturn = result;
    // A gear is requested only with SelectorCtrl at 2 and in the drive state; otherwise PT_NOTSET
    // withdraws the request.
    IF->GearBoxOut.GearNoTrg =
        IF->SelectorCtrl == 2 && IF->OperationState == OperState_Drive ? IF->GearNoTrg : PT_NOTSET;
    return result;
}

int registerBoth(const char *autoName, const char *name, bool p2)
{
    auto newP1 = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_Parallel_P1_New(inf, cfg, key);
    };
    auto newP2 = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_Parallel_P2_New(inf, cfg, key);
    };
    int rv = 0;
    // Both names get the same functions, and OR-ing the results keeps a failure of either one
    // visible.
    for (const char *n : {autoName, name})
        rv |= pt::registerKind(
            ModelClass_PTControl, n, 1, 1, p2 ? +newP2 : +newP1,
            p2 ? pt::onInstance<PTControl_Parallel_P2_Calc> : pt::onInstance<PTControl_Parallel_P1_Calc>,
            pt::onInstance<PTControl_Parallel_Delete>, pt::onInstance<PTControl_Parallel_DeclQuants>, PTOp_Slot8);
    return rv;
}

} // namespace

extern "C" {

tPTControl_Parallel *PTControl_Parallel_P1_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    return newControl(inf, cfg, kindKey, false);
}

tPTControl_Parallel *PTControl_Parallel_P2_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    return newControl(inf, cfg, kindKey, true);
}

int PTControl_Parallel_P1_Calc(tPTControl_Parallel *c, tPTControl_IF *IF, double dt)
{
    return calc(c, IF, dt);
}

int PTControl_Parallel_P2_Calc(tPTControl_Parallel *c, tPTControl_IF *IF, double dt)
{
    return calc(c, IF, dt);
}

// Also called by newControl for a half-built control, and P1 never creates some of these objects,
// so the strategy delete functions must accept null.
void PTControl_Parallel_Delete(tPTControl_Parallel *c)
{
    if (c == nullptr)
        return;
    SM_Boost_Delete(c->Boost);
    SM_Assist_Delete(c->Assist);
    SM_LoadShift_Delete(c->LoadShift);
    SM_StartStop_Delete(c->StartStop);
    SM_Coasting_Delete(c->Coasting);
    SM_EngStartStop_Delete(c->EngStartStop);
    SM_EngSync_Delete(c->EngSync);
    SM_RegBrake_Delete(c->RegBrake);
    SM_RegDrag_Delete(c->RegDrag);
    SM_ElecDrive_Delete(c->ElecDrive);
    BattMan_Delete(c->BattMan);
    delete c;
}

void PTControl_Parallel_DeclQuants(tPTControl_Parallel *c)
{
    if (c != nullptr)
        ptControl_DeclQuants();
}

int PTControl_Register_Parallel_P1(void)
{
    return registerBoth("Parallel_P1_Auto_Conv", "Parallel_P1", false);
}

int PTControl_Register_Parallel_P2(void)
{
    return registerBoth("Parallel_P2_Auto_Conv", "Parallel_P2", true);
}

} // extern "C"
