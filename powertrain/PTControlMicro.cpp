// PTControlMicro.cpp — the powertrain control kind "Micro", the strategy of a micro hybrid: a
// combustion engine whose starter-generator on the low-voltage level starts it, stops it at
// standstill and restarts it, and adds a boost torque at full load. It carries out the operation
// state machine's requests and, while driving, chooses between engine off, boost and engine drive
// with the start and stop sequences between them.
#include "PTPriv.h"
#include "PTStrategy.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"
#include "SimCore.h"

#include <algorithm>
#include <new>
#include <string>

namespace {

// Decides on each step what a combustion engine and its low-voltage starter-generator should do.
// micro_New checks the configuration, tells the operation state machine which functions this kind
// carries out, and creates that machine and the strategy modules. micro_Calc then runs the state
// machine, executes the one function it asks for and leaves the result in
// ptControl.OSM_IF.FuncReturn, which the machine reads on the next call. Driving goes to
// strategyStep, whose current mode lives in the shared record ptControl and so survives from call
// to call.
constexpr const char *kMsgPrefix = "PowerTrain.Control Micro";
constexpr const char *kPrefix = "PowerTrain.Control.";

// Owns the four modules. They start out null because micro_New may give up between two of them and
// then passes the half-built instance to micro_Delete.
struct tPTControl_Micro {
    int GBKind = 0;
    int AMT = 0; // automated manual gearbox: its clutch opens during starts and stops
    tSM_Module *Boost = nullptr;
    tSM_Module *StartStop = nullptr;
    tSM_EngStartStop *EngStartStop = nullptr;
    tBattMan *BattMan = nullptr;
};

void micro_Delete(tPTControl_Micro *m)
{
    if (m == nullptr)
        return;
    SM_Boost_Delete(m->Boost);
    SM_StartStop_Delete(m->StartStop);
    SM_EngStartStop_Delete(m->EngStartStop);
    BattMan_Delete(m->BattMan);
    delete m;
}

void micro_DeclQuants(tPTControl_Micro *m)
{
    if (m != nullptr)
        ptControl_DeclQuants();
}

// Limits a torque to what the engine can deliver now. With a drag torque of -30 and a full-load
// torque of 150, a wish of 200 gives 150 and a wish of -80 gives -30.
double clampTrq(double trq, const tPTControl_IF &IF)
{
    if (trq < IF.EngineIn.TrqDrag)
        return IF.EngineIn.TrqDrag;
    return std::min(trq, IF.EngineIn.TrqFull);
}

// Top speed with the starter-generator's torque added below its largest speed.
double topSpeed(const tPTControl_CfgIF &cfg)
{
    const tLinMap *full = cfg.Engine.TrqFull;
    const tLinMap *isg = cfg.ISG.MotTrqMap;
    // Without both torque maps, or with a drag or ratio value near zero, no power balance can be
    // formed; -1 reports that.
    if (full == nullptr || isg == nullptr || cfg.Aero_Frcx <= 1e-6 || cfg.DL_iDiff_mean <= 1e-6 ||
        cfg.WheelRadius <= 1e-6)
        return -1;
    const int top = std::clamp(cfg.GearBox.nFGears, 0, PT_MAX_GEARS);
    double i = cfg.GearBox.iFGear[top];
    // A top gear without a usable ratio counts as direct drive, which also keeps the division
    // below valid.
    if (i <= 1e-6)
        i = 1;
    const double lo = cfg.Engine.rotv_idle, hi = cfg.Engine.rotv_max;
    double v = 0;
    for (int k = 0; k < 500; k++) {
        // Scans 500 evenly spaced engine speeds from idle to maximum, both ends included.
        const double w = lo + k * (hi - lo) / 499;
        double p = w * LMEval(full, w);
        if (w < cfg.ISG.rotv_Mot_max)
            p += LMEval(isg, w * cfg.ISG.Ratio) * w * cfg.ISG.Ratio;
        // Vehicle speed in top gear. At 600 rad/s, a wheel radius of 0.3 m, a gear ratio of 0.8
        // and a differential ratio of 3 this is 75 m/s.
        v = w * cfg.WheelRadius / i / cfg.DL_iDiff_mean;
        // Drag power grows with the cube of speed. The first point where it uses up the drive
        // power is the result; if there is none, the speed at rotv_max is.
        if (p - cfg.Aero_Frcx * v * v * v <= 0)
            break;
    }
    return v;
}

void *micro_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    int version = 0;
    if (SimCore_GetKindInfo(inf, ModelClass_PTControl, kindKey, 0, 1, &version) == nullptr)
        return nullptr;
    if (cfg->PTKind > PTKind_HEV_Parallel_P1) {
        LogErrF(EC_Init, "%s: supports only Generic or Parallel P1 powertrain", kMsgPrefix);
        return nullptr;
    }
    if (cfg->ISG.Level != PTLevel_LV) {
        LogErrF(EC_Init, "%s: supports only ISG motor on low voltage", kMsgPrefix);
        return nullptr;
    }
    auto *m = new (std::nothrow) tPTControl_Micro{};
    if (m == nullptr)
        return nullptr;
    // The clutch is driven from here only for an automated gearbox whose own friction clutch is
    // the one in use, with the separate clutch configured as closed.
    m->GBKind = cfg->GearBox.GBKind;
    m->AMT = m->GBKind == PTGBKind_AutoWithManual && cfg->ClKind == PTClKind_Closed &&
             cfg->GearBox.ClKind == PTClKind_Friction;
    if (!m->AMT && cfg->GearBox.ClKind == PTClKind_DualFriction) {
        LogErrF(EC_Init, "%s: doesn't supports DCT gearbox", kMsgPrefix);
        delete m;
        return nullptr;
    }
    // Must be filled before PTControlOSM_New, since the state machine's kind copies the flags
    // while it is created. OSMFunc_PowerAcc stays 0, so the machine passes over that function
    // without waiting.
    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = m->GBKind;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_SkipStart, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    bool ok =
        PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, kPrefix, kMsgPrefix, cfg) == 0;
    // The chain stops at the first module that fails, and the members after it stay null for
    // micro_Delete.
    if (ok)
        ok = (m->Boost = SM_Boost_New(inf, kPrefix, kMsgPrefix, cfg, -1)) != nullptr &&
             (m->StartStop = SM_StartStop_New(inf, kPrefix, kMsgPrefix, cfg, -1)) != nullptr &&
             (m->EngStartStop = SM_EngStartStop_New(inf, kPrefix, kMsgPrefix, cfg, -1)) != nullptr &&
             (m->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 0, 0)) != nullptr;
    if (ok)
        ok = Consump_New(&ptControl.Consump, inf, kPrefix, kMsgPrefix, cfg, 1, 1) == 0;
    if (!ok) {
        micro_Delete(m);
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = topSpeed(*cfg);
    return m;
}

// Serves the functions Absent and PowerOff with ignition 0 and PowerOn with ignition 1. Loads go
// to zero and torque targets are withdrawn, so nothing from an earlier drive stays in force.
void powerOff(tPTControl_Micro &m, tPTControl_IF &IF, int ignition)
{
    IF.Ignition = ignition;
    IF.EngineOut.set_ISC = 0;
    IF.EngineOut.Load = 0;
    IF.ISGOut.Load = 0;
    IF.EngineOut.Trq_trg = IF.ISGOut.Trq_trg = PT_NOTSET;
    if (m.AMT)
        IF.GearBoxOut.Clutch.Pos = 0;
    if (m.StartStop != nullptr)
        m.StartStop->Driven = 0;
    IF.StrategyMode = -1;
}

// Works in three stages: choose the requested mode, move the current mode towards it, then act on
// the mode reached. M, T and R are references into ptControl, so each assignment is kept for the
// next call.
void strategyStep(tPTControl_Micro &m, tPTControl_IF &IF, double dt)
{
    tPTControl_Strategy &s = ptControl;
    GasInterpret_Calc(&s.GasInterpret, &IF);
    const double D = s.GasInterpret.Trq_trg;
    int &M = s.StrategyMode;
    int &T = s.StrategyMode_trg;
    int &R = s.StrategyMode_next;

    // The requested mode; a running start or stop sequence finishes first.
    if (s.SetManual) {
        if (M <= SMode_EngDrive)
            R = T;
    } else if (M == SMode_EngStart || M == SMode_EngStop) {
        R = T;
    } else {
        if (SM_StartStop_Check(m.StartStop, &IF, M))
            T = SMode_StartStop;
        else if (SM_Boost_Check(m.Boost, &IF, M, D))
            T = SMode_Boost;
        else
            T = SMode_EngDrive;
        R = T;
    }

    const bool runs = R == SMode_Boost || R == SMode_EngDrive;
    switch (M) {
    case SMode_Boost:
        if (R == SMode_StartStop) {
            // Boost never goes straight to engine off. It falls back to engine drive first, and
            // the stop observation starts afresh from there.
            M = SMode_EngDrive;
            SM_EngStartStop_Reset(m.EngStartStop);
        } else if (runs) {
            M = R;
            SM_EngStartStop_Reset(m.EngStartStop);
        }
        break;
    case SMode_EngDrive:
        if (R == SMode_StartStop) {
            // The stop sequence begins only once the observer agrees; until then the engine keeps
            // driving.
            if (SM_EngStop_Observe(m.EngStartStop, dt)) {
                M = SMode_EngStop;
                if (m.AMT)
                    IF.GearBoxOut.Clutch.Pos = 1;
            }
        } else if (runs) {
            M = R;
            SM_EngStartStop_Reset(m.EngStartStop);
        }
        break;
    case SMode_StartStop:
        if (runs) {
            if (SM_EngStart_Observe(m.EngStartStop, dt)) {
                M = SMode_EngStart;
            }
        } else if (R == SMode_StartStop) {
            // The wish to start has gone, so a partly elapsed observation must not count towards
            // the next one.
            SM_EngStartStop_Reset(m.EngStartStop);
        }
        break;
    // Start and stop sequences are not interrupted here; they leave their mode only in the action
    // below, when they report completion.
    default: break;
    }

    // The action of the (new) mode: a sequence that has just begun takes its first step at once.
    switch (M) {
    case SMode_StartStop:
        IF.EngineOut.Load = 0;
        IF.ISGOut.Load = 0;
        IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
        IF.ISGOut.Trq_trg = IF.ISGOut.rotv_trg = PT_NOTSET;
        break;
    case SMode_Boost:
        // The switch has already branched, so the restart sequence takes its first step on the
        // next call.
        if (SM_Boost_Calc(m.Boost, &IF, D) < 0)
            M = SMode_EngStart; // the engine died: start it again
        break;
    case SMode_EngDrive:
        if (SM_EngDrive_Calc(&IF, D) < 0)
            M = SMode_EngStart;
        break;
    case SMode_EngStart:
        if (m.AMT)
            IF.GearBoxOut.Clutch.Pos = 1;
        if (SM_EngStart_Calc(m.EngStartStop, &IF)) {
            // R still holds the mode chosen before the sequence began, because T is not chosen
            // anew while it runs. A start requested for boost therefore ends in boost.
            M = R;
            if (m.AMT)
                IF.GearBoxOut.Clutch.Pos = PT_NOTSET;
        }
        break;
    case SMode_EngStop:
        if (m.AMT)
            IF.GearBoxOut.Clutch.Pos = 1;
        if (SM_EngStop_Calc(m.EngStartStop, &IF))
            M = SMode_StartStop;
        break;
    default: break;
    }

    if (M == SMode_Boost || M == SMode_EngDrive) {
        // An outside torque request replaces the targets just set by the mode, so this has to
        // follow the action. The drive source's request wins over the gearbox's; the
        // starter-generator then gets zero torque and battery management is blocked.
        const double ext =
            IF.DriveSrcIn[0].Trq_trg != PT_NOTSET ? IF.DriveSrcIn[0].Trq_trg : IF.GearBoxIn.Trq_DriveSrc_trg;
        if (ext != PT_NOTSET) {
            IF.EngineOut.Trq_trg = clampTrq(ext, IF);
            IF.ISGOut.Trq_trg = 0;
            m.BattMan->Block = 1;
        } else {
            m.BattMan->Block = 0;
        }
    }
    BattMan_Calc(m.BattMan, &IF, M);
    IF.StrategyMode = M;
}

int micro_Calc(tPTControl_Micro *m, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    // Reads the FuncReturn written at the end of the previous call and may change OSMFunc, which
    // is then carried out in this same call.
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
        powerOff(*m, *IF, 0);
        result = 1;
        break;
    case OSMFunc_PowerOn:
        powerOff(*m, *IF, 1);
        result = 1;
        break;
    case OSMFunc_Start:
        IF->ISGOut.Load = 1; // crank
        if (m->AMT)
            IF->GearBoxOut.Clutch.Pos = 1;
        if (IF->EngineIn.Engine_on) {
            // The first strategyStep after the start thus begins in engine drive with the engine
            // running. Until Engine_on is set the result stays 0 and the state machine keeps
            // waiting.
            ptControl.StrategyMode = SMode_EngDrive;
            IF->EngineOut.set_ISC = 1;
            IF->EngineOut.Trq_trg = 0;
            IF->EngineOut.Load = PT_NOTSET;
            IF->ISGOut.Trq_trg = 0;
            IF->ISGOut.Load = PT_NOTSET;
            if (m->AMT)
                IF->GearBoxOut.Clutch.Pos = PT_NOTSET;
            result = 1;
        }
        break;
    case OSMFunc_SkipStart:
        IF->ISGOut.Load = 0;
        if (m->AMT)
            IF->GearBoxOut.Clutch.Pos = 0;
        result = 1;
        break;
    case OSMFunc_Drive: strategyStep(*m, *IF, dt); break;
    default: break;
    }

    switch (m->GBKind) {
    case PTGBKind_Manual:
        IF->GearBoxOut.GearNoTrg = IF->GearNoTrg;
        IF->ClutchOut.Pos = IF->Clutch;
        break;
    case PTGBKind_AutoWithManual:
        // A driver's gear passes only with the selector at 2 and in state Drive, which
        // PTControlOSM_Calc has just updated; otherwise no gear target is given.
        IF->GearBoxOut.GearNoTrg =
            IF->SelectorCtrl == 2 && IF->OperationState == OperState_Drive ? IF->GearNoTrg : PT_NOTSET;
        break;
    default: IF->GearBoxOut.GearNoTrg = PT_NOTSET; break;
    }
    // Written on every call that gets this far, so the state machine always finds the answer to
    // its latest request, not to an older one.
    ptControl.OSM_IF.FuncReturn = result;
    return result;
}

} // namespace

extern "C" int PTControl_Register_Micro(void)
{
    return pt::registerKind(ModelClass_PTControl, "Micro", 1, 0, micro_New, pt::onInstance<micro_Calc>,
                            pt::onInstance<micro_Delete>, pt::onInstance<micro_DeclQuants>, PTOp_Slot8);
}
