// PTControlSerial.cpp — the powertrain control kind "Serial" (also "Serial_Auto_AMT") of the series
// hybrid: the motors drive the wheels as in the battery-electric control; the strategy decides
// whether the engine runs and at which speed on its fuel-optimal torque line it delivers the power
// the motors draw, the starter-generator holding that speed while the engine gives its torque.
#include "PTCtrlPriv.h"

#include "DataDict.h"
#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char *kMsg = "PowerTrain.Control Serial";

// Bounds the motor count to the size of the per-motor arrays, so loops over it can't leave them.
int motors(const tPTControl_Serial &c)
{
    return std::clamp(c.nMotor, 0, PTCTRL_MAX_MOTORS);
}

// This set and the one of engineMode share no member, and both leave out EngStart and EngStop.
// driveStep relies on that: a transition under way is not touched by the mode change and ends in
// its own case of the switch.
bool electricMode(int mode)
{
    return mode == SMode_RegBrake || mode == SMode_RegDrag || mode == SMode_ElecDrive;
}

bool engineMode(int mode)
{
    return mode == SMode_LoadShift || mode == SMode_Boost || mode == SMode_EngDrive;
}

double power(const tPTControl_Serial &c, double w)
{
    return c.OpCurve != nullptr ? LMEval(c.OpCurve, w) * w : 0;
}

// Also delivers twoDiff, which the torque split needs later. The motor count is tested before the
// loop, so the per-motor entries are read only within their bound.
bool configOk(const tPTControl_CfgIF &cfg, int &twoDiff)
{
    if (cfg.PTKind != PTKind_HEV_Serial) {
        LogErrF(EC_Init, "%s: supports only serial powertrain", kMsg);
        return false;
    }
    if (cfg.nMotor == 0) {
        LogErrF(EC_Init, "%s: number of electric motors must be greater than 0", kMsg);
        return false;
    }
    if (cfg.nMotor > PTCTRL_MAX_MOTORS) {
        LogErrF(EC_Init, "%s: number of electric motors must not be greater than %d", kMsg, PTCTRL_MAX_MOTORS);
        return false;
    }
    if (pt::ctrl::checkMotorSources(cfg, cfg.nMotor, kMsg, twoDiff) < 0)
        return false;
    if (cfg.ISG.Level != PTLevel_HV1) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 1", kMsg);
        return false;
    }
    for (int m = 0; m < cfg.nMotor; m++) {
        if (cfg.Motor[m].Level != PTLevel_HV1) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 1", kMsg, m);
            return false;
        }
        if (cfg.GearBoxM[m].GBKind != PTGBKind_AutoWithManual || cfg.GearBoxM[m].ClKind != PTClKind_Friction) {
            LogErrF(EC_Init, "%s: supports only AMT gearbox for motor %d", kMsg, m);
            return false;
        }
    }
    return true;
}

// The engine's operating line: its lowest speed, the speed of its largest power and the slope
// between them, with the warnings about a starter-generator too slow or too weak for it.
void operatingLine(tPTControl_Serial &c, tInfos *inf, const tPTControl_CfgIF &cfg)
{
    const double idle = cfg.Engine.rotv_idle, rotvMax = cfg.Engine.rotv_max;
    // Holds if the search below doesn't run because rotv_min has already been cut to the engine's
    // maximum speed.
    c.rotv_Pmax = rotvMax;
    const double key = iGetDblOpt(inf, "PowerTrain.Control.Engine.rotv_min", 104.719755);
    // The configured lowest speed is raised to idle and then cut to the maximum: a key of 105 with
    // an idle speed of 80 rad/s stays 105, with an idle speed of 120 it becomes 120.
    c.rotv_min = std::min(std::max(key, idle), rotvMax);
    c.OpCurve = cfg.Engine.TrqOpt;
    if (c.OpCurve == nullptr) {
        LogWarnF(EC_Init,
                 "%s: map for engine torque with optimal fuel consumption not available; full load map is "
                 "used instead",
                 kMsg);
        c.OpCurve = cfg.Engine.TrqFull;
    }
    // The starter-generator has to hold the engine's speed, so a slower one can't follow the whole
    // line. It is reported only; the controller is still built.
    if (cfg.ISG.rotv_Gen_max < rotvMax)
        LogWarnF(EC_Init,
                 "%s: maximum possible generator speed of starter generator is less than engine maximum speed (%4.2f "
                 "< %4.2f rpm)",
                 kMsg, cfg.ISG.rotv_Gen_max * pt::kRadS2Rpm, rotvMax * pt::kRadS2Rpm);
    const double Pmin = power(c, c.rotv_min);
    double Pmax = -1e99;
    if (rotvMax > c.rotv_min) {
        const pt::ctrl::Sweep sw = pt::ctrl::sweep(c.rotv_min, rotvMax, 0.05, pt::ctrl::kMaxSweepNew);
        for (long k = 0; k < sw.count; k++) {
            const double w = c.rotv_min + k * sw.step;
            const double p = power(c, w);
            // The strict comparison keeps the lowest speed among equal powers, so the engine isn't
            // turned faster for nothing.
            if (p > Pmax) {
                Pmax = p;
                c.rotv_Pmax = w;
            }
        }
        double Pgen = -1e99;
        const tLinMap *gen = cfg.ISG.GenTrqMap;
        if (cfg.ISG.rotv_Gen_max > 0 && gen != nullptr) {
            const pt::ctrl::Sweep sw = pt::ctrl::sweep(0, cfg.ISG.rotv_Gen_max, 0.05, pt::ctrl::kMaxSweepNew);
            // The magnitude is taken so that the sign of the generator torque in the map doesn't
            // matter.
            for (long k = 0; k < sw.count; k++)
                Pgen = std::max(Pgen, std::fabs(LMEval(gen, k * sw.step) * k * sw.step));
        }
        if (Pgen < Pmax)
            LogWarnF(
                EC_Init,
                "%s: maximum possible generator power is less than  maximum engine optimal power (%4.2f < %4.2f kW)",
                kMsg, Pgen / 1000, Pmax / 1000);
    }
    // Mean rise of power along the line, for example 40 kW over 200 rad/s = 200 W per rad/s. It
    // isn't finite when both speeds coincide; driveStep tests for that before using it.
    c.slope_opt = (Pmax - Pmin) / (c.rotv_Pmax - c.rotv_min);
}

// The motors' speed weighted as the driver's torque is split between them.
double weightedSpeed(const tPTControl_Serial &c, const tPTControl_IF &IF, double f)
{
    auto rotv = [&IF](int m) { return IF.MotorIn[m].rotv; };
    // Torque times this speed is the mechanical power of all motors, so the weights have to match
    // the torque split. With f = 0.4, a front motor at 100 and a rear one at 110 rad/s the result
    // is 40 + 66 = 106.
    switch (c.nMotor) {
    case 1: return rotv(0);
    case 2:
        if (!c.twoDifferentials)
            return (rotv(0) + rotv(1)) / 2;
        return c.DriveSourcePos[0] == PTDSPos_Front ? f * rotv(0) + (1 - f) * rotv(1) : f * rotv(1) + (1 - f) * rotv(0);
    case 3: {
        double W = 0;
        // Two motors on one axle share its part in halves. FL at 100, FR at 104 and a rear motor
        // at 110 rad/s with f = 0.4 give 20 + 20.8 + 66 = 106.8.
        for (int m = 0; m < 3; m++) {
            switch (c.DriveSourcePos[m]) {
            case PTDSPos_FL:
            case PTDSPos_FR: W += rotv(m) * f / 2; break;
            case PTDSPos_RL:
            case PTDSPos_RR: W += rotv(m) * (1 - f) / 2; break;
            case PTDSPos_Front: W += rotv(m) * f; break;
            case PTDSPos_Rear: W += rotv(m) * (1 - f); break;
            default: break;
            }
        }
        return W;
    }
    // Takes motors 0 and 1 as the front axle and 2 and 3 as the rear one, without looking at
    // DriveSourcePos.
    case 4: return f * (rotv(0) + rotv(1)) / 2 + (1 - f) * (rotv(2) + rotv(3)) / 2;
    default: return 0.01;
    }
}

// Withdraws the targets of the engine, the starter-generator and the motors. set_ISC and the
// clutches are not touched. In a mode change it runs before the mode's step, which sets again what
// it needs in the same cycle.
void allOff(const tPTControl_Serial &c, tPTControl_IF &IF)
{
    IF.EngineOut.Load = 0;
    IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
    pt::ctrl::machineOff(IF.ISGOut);
    for (int m = 0; m < motors(c); m++)
        pt::ctrl::machineOff(IF.MotorOut[m]);
}

// One cycle of driving: the electrical draw of the motors gives the power the generator set has to
// deliver, this gives the engine's speed and torque, then the mode is chosen and the demand is
// shared out to the motors. As the motors alone turn the wheels, their steps run in every mode,
// also while the engine starts or stops.
void driveStep(tPTControl_Serial &c, tPTControl_IF &IF, double dt)
{
    tPTControl_Strategy &s = ptControl;
    const int n = motors(c);
    const int nWheels = std::clamp(c.nWheels, 0, 8);
    // Fills the wheel ratios of each motor for this cycle. They depend on the present clutch
    // state, so they can't be computed once in the constructor.
    for (int m = 0; m < n; m++)
        pt::ctrl::motorRow(c.Ratios, IF, m, nWheels,
                           c.MotorClKind[m] == PTClKind_Friction ? IF.GearBoxM_In[m].Clutch.i_TrqIn2Out : 1);
    GasInterpret_Calc(&s.GasInterpret, &IF);
    pt::ctrl::torqueSplit(c.TrqSplit, n, c.twoDifferentials, c.DriveSourcePos, s.TrqRatio_f);

    double Pel = 0, Pmech = 0;
    for (int m = 0; m < n; m++) {
        Pel += IF.MotorIn[m].PwrElec;
        Pmech += IF.MotorIn[m].Trq * IF.MotorIn[m].rotv;
    }
    // Output over input in either direction: 18 kW mechanical from 20 kW electrical gives 0.9, and
    // so does braking with 20 kW while 18 kW come back. Near standstill, or when the signs
    // disagree, the quotient means nothing and 1 is used.
    double etaMot = 1;
    if (Pmech > 0.001 && Pel > 0.001)
        etaMot = Pmech / Pel;
    else if (Pmech < -0.001 && Pel < -0.001)
        etaMot = Pel / Pmech;
    const double etaGen = Calc_eta(&IF.ISGIn);
    // Power the engine has to give so that the generator covers the motors: 20 kW at 0.9 need 22.2
    // kW. Motors that feed back ask nothing of the engine, and an efficiency of 0 gives 0 instead
    // of a division by zero.
    const double Preq = etaGen > 0 ? std::max(Pel, 0.0) / etaGen : 0;

    // An operating line whose power does not rise above rotv_min has no slope to follow: the
    // lowest speed is taken.
    double w = c.rotv_min;
    if (std::isfinite(c.slope_opt) && c.slope_opt > 0) {
        // One step along the line's slope from the last filtered speed, kept low in both
        // directions because the search afterwards only climbs. At 200 W per rad/s and wf = 150, a
        // lack of 6 kW gives 150 + 27 = 177, a surplus of 6 kW gives 150 - 33 = 117, each then
        // kept between rotv_min and rotv_Pmax.
        const double wf = c.rotv_opt_filt;
        const double d = (Preq - power(c, wf)) / c.slope_opt;
        w = wf + (d > 0 ? 0.9 * d : 1.1 * d);
        w = std::min(std::max(w, c.rotv_min), c.rotv_Pmax);
        const pt::ctrl::Sweep up = pt::ctrl::sweep(w, c.rotv_Pmax, 0.1, pt::ctrl::kMaxSweepCycle);
        // Each trial speed is computed from the start value, so rounding errors don't add up over
        // the steps. The search ends at the first speed whose power covers Preq, or when the steps
        // are used up.
        const double w0 = w;
        for (long k = 1; k <= up.count && power(c, w) < Preq; k++)
            w = w0 + k * up.step;
        w = std::min(w, c.rotv_Pmax);
    }
    // First-order lag towards the speed found: at 0.1 s and a cycle of 1 ms about 1 % of the gap
    // is closed per cycle. This filtered speed is also the target of the starter-generator, so it
    // doesn't jump with the demand.
    c.rotv_opt_filt += (w - c.rotv_opt_filt) * dt / (c.t_filter_rotv_opt + dt);
    // Uses the filtered speed, not w: while the speed still lags behind, a higher torque makes up
    // the power. 22.2 kW at 200 rad/s need 111 Nm.
    const double Teng = c.rotv_opt_filt > 0 ? Preq / c.rotv_opt_filt : 0;

    // The motors' own draw is taken off the level's power, so that what they use isn't counted as
    // a load of others when their limits are set.
    const pt::ctrl::OthersPower others =
        pt::ctrl::othersPower(c.PwrHV1_filt, IF.PwrSupplyIn.Pwr_HV1 - Pel, dt, c.t_filter_Pwr_add);
    pt::ctrl::limitMotorsByBattery(IF, 0, n, c.TrqSplit, others.motoring, others.generating);

    int &M = s.StrategyMode;
    int &R = s.StrategyMode_next;
    double T = s.GasInterpret.Trq_trg;
    // The modes with the engine off are asked first and the first agreement wins; EngDrive is what
    // remains. Motor 0's modules decide for all motors, with the whole demand T. Under manual
    // control the target set from outside is left as it is.
    if (!s.SetManual) {
        if (SM_RegBrake_Check(c.RegBrake[0], &IF, M, 0, T))
            s.StrategyMode_trg = SMode_RegBrake;
        else if (SM_RegDrag_Check(c.RegDrag[0], &IF, M, 0, T))
            s.StrategyMode_trg = SMode_RegDrag;
        else if (SM_ElecDrive_Check(c.ElecDrive[0], &IF, M, 0, T))
            s.StrategyMode_trg = SMode_ElecDrive;
        else if (SM_LoadShift_Check(c.LoadShift, &IF, M, Teng))
            s.StrategyMode_trg = SMode_LoadShift;
        else if (SM_Boost_Check(c.Boost, &IF, M, Teng))
            s.StrategyMode_trg = SMode_Boost;
        else
            s.StrategyMode_trg = SMode_EngDrive;
    }
    if (M >= SMode_StartStop && M <= SMode_EngDrive) {
        R = s.StrategyMode_trg;
        if (electricMode(M)) {
            if (engineMode(R)) {
                // While the observer has not yet agreed, M stays electric and the vehicle goes on
                // driving from the battery. A change within one group resets the observer instead,
                // so a brief wish for the engine leaves no progress behind.
                if (SM_EngStart_Observe(c.EngStartStop, dt)) {
                    allOff(c, IF);
                    M = SMode_EngStart;
                }
            } else if (electricMode(R)) {
                M = R;
                SM_EngStartStop_Reset(c.EngStartStop);
            }
        } else if (engineMode(M)) {
            if (electricMode(R)) {
                if (SM_EngStop_Observe(c.EngStartStop, dt)) {
                    allOff(c, IF);
                    M = SMode_EngStop;
                }
            } else if (engineMode(R)) {
                M = R;
                SM_EngStartStop_Reset(c.EngStartStop);
            }
        }
    }

    if (M == SMode_EngDrive) {
        // The driver's demand cut to what engine and generator deliver at the operating speed.
        const double W = std::max(std::fabs(weightedSpeed(c, IF, s.TrqRatio_f)), 0.01);
        // Example: 0.9 * 0.9 * 200 rad/s * 150 Nm are 24.3 kW at the wheels' side, at W = 100
        // rad/s a demand of at most 243 Nm. Load shift and boost are not cut. It has to stand
        // before the per-motor demands, which are built from T.
        T = std::min(T, etaMot * etaGen * c.rotv_opt_filt *
                            std::min(IF.EngineIn.TrqFull, std::fabs(IF.ISGIn.TrqGen_max)) / W);
        // Written back so that later readers of the strategy see the demand actually driven.
        s.GasInterpret.Trq_trg = T;
    }
    double demand[PTCTRL_MAX_MOTORS] = {};
    int open[PTCTRL_MAX_MOTORS] = {};
    for (int m = 0; m < n; m++) {
        demand[m] = pt::ctrl::motorDemand(IF, m, c.TrqSplit[m], T);
        // A clutch position of 0.01 or more counts as open, and the motor's step is told so.
        open[m] = IF.GearBoxM_In[m].Clutch.Pos >= 0.01;
    }

    switch (M) {
    case SMode_RegBrake:
        for (int m = 0; m < n; m++)
            SM_RegBrake_CalcShare(c.RegBrake[m], &IF, c.Ratios, 1, open[m], T, demand[m]);
        break;
    case SMode_RegDrag:
        for (int m = 0; m < n; m++)
            SM_RegDrag_Calc(c.RegDrag[m], &IF, open[m], demand[m]);
        break;
    case SMode_LoadShift:
    case SMode_Boost:
    case SMode_EngDrive:
        // Load shift gives the engine its optimal torque whatever the motors draw; the other two
        // modes give it what Preq needs. A negative return means the engine can't drive: M turns
        // to EngStart, whose case runs from the next cycle on, while the motors are served below
        // in this one.
        if (SM_EngDrive_Calc(&IF, M == SMode_LoadShift ? IF.EngineIn.TrqOpt : std::max(Teng, 0.0)) >= 0) {
            // The torque target is withdrawn so that the speed target alone is in force. The
            // generator then takes up whatever torque the engine gives at that speed.
            IF.ISGOut.Trq_trg = PT_NOTSET;
            IF.ISGOut.rotv_trg = c.rotv_opt_filt; // the starter-generator holds the operating speed
        } else {
            M = SMode_EngStart;
        }
        break;
    case SMode_EngStart:
        // Ends in EngDrive whichever engine mode was asked for; the next cycle's mode change moves
        // on to the chosen one without a wait. EngStop ends in ElecDrive in the same way.
        if (SM_EngStart_Calc(c.EngStartStop, &IF))
            M = SMode_EngDrive;
        break;
    case SMode_EngStop:
        if (SM_EngStop_Calc(c.EngStartStop, &IF))
            M = SMode_ElecDrive;
        break;
    default: break;
    }
    // Tests M after the switch, so a mode changed there counts. The two regeneration modes have
    // already written the motor targets. In the others, allOff may have cleared them during a mode
    // change, and this loop sets them again in the same cycle.
    if (M != SMode_RegBrake && M != SMode_RegDrag)
        for (int m = 0; m < n; m++)
            SM_ElecDrive_Calc(c.ElecDrive[m], &IF, open[m], demand[m]);
    for (int m = 0; m < n; m++)
        pt::ctrl::motorTargetOverride(IF, m, m);
    pt::ctrl::regenReport(IF, c.Ratios, nWheels, 0, n, demand, T, M);
    BattMan_Calc(c.BattMan, &IF, M);
    IF.StrategyMode = M;
}

} // namespace

extern "C" {

// Checks the configuration before allocating, then fills the layout data, the operating line and
// the modules. Returns nullptr on a refused configuration or a failed module. The caller owns the
// result and releases it with PTControl_Serial_Delete.
tPTControl_Serial *PTControl_Serial_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    int twoDiff = 0;
    if (!pt::ctrl::kindOk(inf, kindKey) || !configOk(*cfg, twoDiff))
        return nullptr;
    auto *c = new (std::nothrow) tPTControl_Serial{};
    if (c == nullptr)
        return nullptr;
    const char *kp = pt::ctrl::kPrefix;
    c->nWheels = cfg->nWheels;
    c->nMotor = cfg->nMotor;
    c->GBKind = cfg->GearBox.GBKind;
    c->twoDifferentials = twoDiff;
    for (int m = 0; m < motors(*c); m++) {
        c->DriveSourcePos[m] = cfg->DriveSource[m].Pos;
        c->MotorClKind[m] = cfg->GearBoxM[m].ClKind;
    }
    operatingLine(*c, inf, *cfg);
    c->t_filter_rotv_opt = iGetDblOpt(inf, "PowerTrain.Control.t_filter_rotv_opt", 0.1);
    c->t_filter_Pwr_add = iGetDblOpt(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);

    // The state machine takes its configuration from ptControl, so this block has to be complete
    // before PTControlOSM_New is called.
    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = cfg->GearBoxM[0].GBKind;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    bool ok = PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, kp, kMsg, cfg) == 0 &&
              (c->EngStartStop = SM_EngStartStop_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->Boost = SM_Boost_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
              (c->LoadShift = SM_LoadShift_New(inf, kp, kMsg, cfg, -1)) != nullptr;
    // One set of modules per motor. The loop ends at the first failure, leaving the slots behind
    // it as the value initialisation set them.
    for (int m = 0; ok && m < c->nMotor; m++) {
        ok = (c->RegBrake[m] = SM_RegBrake_New(inf, kp, kMsg, cfg, m)) != nullptr &&
             (c->RegDrag[m] = SM_RegDrag_New(inf, kp, kMsg, cfg, m)) != nullptr &&
             (c->ElecDrive[m] = SM_ElecDrive_New(inf, kp, kMsg, cfg, m)) != nullptr;
        if (ok) // the electric drive never gives way because of the torque demand
            c->ElecDrive[m]->TrqFac_in = c->ElecDrive[m]->TrqFac_out = 1e99;
    }
    ok = ok && (c->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", -1, 1, 1, 1)) != nullptr &&
         Consump_New(&ptControl.Consump, inf, kp, kMsg, cfg, 1, 1) == 0;
    if (!ok) {
        PTControl_Serial_Delete(c);
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = pt::ctrl::motorsVelocityMax(*cfg, 0, c->nMotor);
    // Only these layouts have a front and a rear share to choose. The condition has to match the
    // one in PTControl_Serial_DeclQuants, which offers the value for writing; for other layouts
    // ptControl.TrqRatio_f is left alone here.
    if (c->nMotor > 2 || c->twoDifferentials)
        ptControl.TrqRatio_f = iGetDblOpt(inf, "PowerTrain.Control.TrqRatio_f", 0.5);
    return c;
}

// Returns -1 on an error of the operating state machine, before any output is set and without a
// FuncReturn. Otherwise 1 means the state's work is done in this cycle, while driving reports 0.
int PTControl_Serial_Calc(tPTControl_Serial *c, tPTControl_IF *IF, double dt)
{
    Consump_Calc(&ptControl.Consump, IF, dt);
    Calc_PwrExploited(IF, dt);
    if (PTControlOSM_Calc(dt) < 0)
        return -1;
    const int n = motors(*c);
    int result = 0;
    switch (ptControl.OSM_IF.OSMFunc) {
    case OSMFunc_Absent:
    case OSMFunc_PowerOff:
    case OSMFunc_PowerOn:
        // Ignition is on in PowerOn alone; the three states otherwise share their outputs, with
        // the drives off and the motor clutches at position 0.
        IF->Ignition = ptControl.OSM_IF.OSMFunc == OSMFunc_PowerOn;
        IF->EngineOut.set_ISC = 0;
        allOff(*c, *IF);
        for (int m = 0; m < n; m++)
            IF->GearBoxM_Out[m].Clutch.Pos = 0;
        IF->StrategyMode = SMode_None;
        result = 1;
        break;
    case OSMFunc_Start:
        // The vehicle starts electrically with the engine off.
        IF->EngineOut.Trq_trg = 0;
        IF->EngineOut.Load = IF->EngineOut.rotv_trg = PT_NOTSET;
        IF->ISGOut.Trq_trg = 0;
        IF->ISGOut.Load = IF->ISGOut.rotv_trg = PT_NOTSET;
        for (int m = 0; m < n; m++) {
            IF->MotorOut[m].Trq_trg = 0;
            IF->MotorOut[m].Load = IF->MotorOut[m].rotv_trg = PT_NOTSET;
            IF->GearBoxM_Out[m].Clutch.Pos = PT_NOTSET;
        }
        // The first driving cycle thus begins in an electric mode, so the engine can come in only
        // through the observer and the EngStart step.
        ptControl.StrategyMode = SMode_ElecDrive;
        result = 1;
        break;
    case OSMFunc_Drive: driveStep(*c, *IF, dt); break;
    default: break;
    }
    // Reported back to the state machine after the state's work, so it sees the result of this
    // cycle.
    ptControl.OSM_IF.FuncReturn = result;
    pt::ctrl::mainGearRequest(*IF, c->GBKind);
    return result;
}

void PTControl_Serial_Delete(tPTControl_Serial *c)
{
    if (c == nullptr)
        return;
    SM_Boost_Delete(c->Boost);
    SM_LoadShift_Delete(c->LoadShift);
    SM_EngStartStop_Delete(c->EngStartStop);
    BattMan_Delete(c->BattMan);
    // Runs over all slots, not nMotor, so it also fits a controller whose construction stopped
    // halfway through the motors.
    for (int m = 0; m < PTCTRL_MAX_MOTORS; m++) {
        SM_RegBrake_Delete(c->RegBrake[m]);
        SM_RegDrag_Delete(c->RegDrag[m]);
        SM_ElecDrive_Delete(c->ElecDrive[m]);
    }
    delete c;
}

void PTControl_Serial_DeclQuants(tPTControl_Serial *c)
{
    if (c == nullptr)
        return;
    ptControl_DeclQuants();
    // driveStep reads TrqRatio_f anew in each cycle, for the split and for weightedSpeed, so a
    // value written through this quantity takes effect with the next driving cycle.
    if (c->nMotor > 2 || c->twoDifferentials) {
        DDefMeaning("share of the drive torque the powertrain control gives the front axle, 0..1");
        DDefDouble(nullptr, "PT.Control.TrqRatio_f", "", &ptControl.TrqRatio_f, DVA_IO_In);
    }
}

int PTControl_Register_Serial(void)
{
    auto newOp = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_Serial_New(inf, cfg, key);
    };
    int rv = 0;
    // Both names lead to the same functions. The results are combined with a bitwise or, so the
    // second name is registered even if the first failed, and a failure of either shows in the
    // return value.
    for (const char *name : {"Serial_Auto_AMT", "Serial"})
        rv |= pt::registerKind(ModelClass_PTControl, name, 1, 1, +newOp, pt::onInstance<PTControl_Serial_Calc>,
                               pt::onInstance<PTControl_Serial_Delete>, pt::onInstance<PTControl_Serial_DeclQuants>,
                               PTOp_Slot8);
    return rv;
}

} // extern "C"
