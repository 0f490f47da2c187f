// PTControlPowerSplit.cpp — the powertrain control kind "PowerSplit": it chooses the engine speed on
// the engine's optimal-consumption curve from the demanded power, holds it through a speed target
// of the starter-generator on the sun (the planetary then works as an electrically variable
// transmission), gives the engine its torque target and lets motor 0 on the ring supply the rest of
// the wheel torque; it starts and stops the engine between the electric and the engine modes,
// limits motor 0 by the supply's power and charges the high-voltage battery while the engine drives.
#include "PTCtrlPriv.h"

#include "LinMap.h"
#include "Log.h"
#include "ParamGet.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr const char *kMsg = "PowerTrain.Control PowerSplit";
constexpr double kRestEnter = 0.52359878, kRestLeave = 1.04719755; // rad/s: 5 and 10 rpm

// EngStart is left out on purpose of the mode change in driveStep: while the engine is being
// started, the mode is moved on by its own case of the switch, not by the tests built on this
// function.
bool engineOn(int mode)
{
    return mode == SMode_LoadShift || mode == SMode_Boost || mode == SMode_EngDrive;
}

// Works on the order of the SMode_ enumerators: whatever lies between SMode_StartStop and
// SMode_ElecDrive counts as engine off. A mode inserted into that range would silently become one
// of them.
bool engineOff(int mode)
{
    return mode >= SMode_StartStop && mode <= SMode_ElecDrive;
}

// Power on the operating curve at engine speed n; 0 without a curve.
double power(const tPTControl_PowerSplit &c, double n)
{
    return c.OpCurve != nullptr ? LMEval(c.OpCurve, n) * n : 0;
}

// Both machines have to sit on high voltage 2 because driveStep and limitMotor balance their power
// on that level alone. It runs before PTControl_PowerSplit_New allocates anything, so a refusal
// leaves nothing to release.
bool configOk(const tPTControl_CfgIF &cfg)
{
    if (cfg.PTKind != PTKind_HEV_PowerSplit) {
        LogErrF(EC_Init, "%s: supports only powersplit powertrain", kMsg);
        return false;
    }
    if (cfg.nPlanetGear != 1) {
        LogErrF(EC_Init, "%s: supports only powersplit powertrain with one planet gear", kMsg);
        return false;
    }
    if (cfg.ISG.Level != PTLevel_HV2) {
        LogErrF(EC_Init, "%s: supports only ISG motor on high voltage 2", kMsg);
        return false;
    }
    for (int j = 0; j < std::clamp(cfg.nMotor, 0, 8); j++) {
        if (cfg.Motor[j].Level != PTLevel_HV2) {
            LogErrF(EC_Init, "%s: supports only motor %d on high voltage 2", kMsg, j);
            return false;
        }
    }
    return true;
}

// The larger of two top speeds: the one the engine reaches with the sun at rest, and the one motor
// 0 reaches alone. It returns -1 when a map or a divisor is missing. It reads m, m_1m and n_best,
// so PTControl_PowerSplit_New has to set these first.
double velocityMax(const tPTControl_PowerSplit &c, const tPTControl_CfgIF &cfg)
{
    const tPTControl_MachineCfg &m0 = cfg.Motor[0];
    if (cfg.Engine.TrqFull == nullptr || cfg.Aero_Frcx <= 1e-6 || cfg.DL_iDiff_mean <= 1e-6 ||
        cfg.WheelRadius <= 1e-6 || m0.MotTrqMap == nullptr)
        return -1;
    const double m = c.m, R = cfg.WheelRadius, iDiff = cfg.DL_iDiff_mean;
    // With the sun at rest the carrier turns at m/(1+m) of the ring, so motor 0 at its top speed
    // allows no higher engine speed than m_1m times that. For m = 2.5 and 1000 rad/s this is 714
    // rad/s.
    const double nLim = std::min(c.n_best, c.m_1m * m0.rotv_Mot_max);
    double vE = 0;
    const double n0 = cfg.Engine.rotv_idle;
    const pt::ctrl::Sweep sw = pt::ctrl::sweep(n0, nLim, 0.104719755, pt::ctrl::kMaxSweepNew, true);
    // Climbs from idle until the drag power, which grows with the cube of the speed, exceeds the
    // full load power. vE then holds the first speed that can't be kept, one sweep step above the
    // last one that can.
    for (long k = 0; k < sw.count; k++) {
        const double n = n0 + k * sw.step;
        vE = (1 + m) / m * n * R / iDiff; // the sun at rest
        if (cfg.Aero_Frcx * vE * vE * vE > LMEval(cfg.Engine.TrqFull, n) * n)
            break;
    }
    const double wM = m0.Ratio * m0.rotv_Mot_max;
    // Solves drag power = motor power for the speed: 60 kW at a drag factor of 0.4 gives the cube
    // root of 150000, about 53 m/s.
    const double vM = std::cbrt(LMEval(m0.MotTrqMap, wM) * wM / cfg.Aero_Frcx);
    // Driving electrically, the engine stands still and the sun turns m times as fast as the ring,
    // so the generator's top speed divided by m bounds the ring as well as the motor's own limit
    // does.
    const double vK = std::min(cfg.ISG.rotv_Gen_max / m, m0.rotv_Mot_max) * R / iDiff;
    return std::max(vE, std::min(vM, vK));
}

// Withdraws the targets of engine, starter-generator and motor 0. In driveStep it has to run
// before the step of the new mode, which then writes the targets it needs; run afterwards it would
// wipe them. set_ISC is not touched, so callers that stop the engine clear it themselves.
void outputsOff(tPTControl_IF &IF)
{
    pt::ctrl::machineOff(IF.ISGOut);
    pt::ctrl::machineOff(IF.MotorOut[0]);
    IF.EngineOut.Load = 0;
    IF.EngineOut.Trq_trg = IF.EngineOut.rotv_trg = PT_NOTSET;
}

// The engine speed target for the demanded power: towards the power along the curve's slope, at
// least rotv_min, at most what the starter-generator permits at this ring speed, raised until the
// curve delivers the demand.
void speedTarget(tPTControl_PowerSplit &c, double Pdem, double wm, double dt)
{
    const double m = c.m;
    // The engine speed at which the sun reaches rotv_ISG_lim, from n = (sun + m * ring) / (1 + m).
    // With m = 2.5, a limit of 950 and a ring speed of 200 rad/s this is 271 + 143 = 414 rad/s,
    // cut to n_best if that is lower.
    const double G = std::min(c.n_best, c.rotv_ISG_lim / (m + 1) + wm * c.m_1m);
    double u = c.rotv_min;
    // A curve whose power does not rise above rotv_min (or a search that never ran) has no slope
    // to follow: the lowest speed is taken.
    if (std::isfinite(c.slope) && c.slope > 0) {
        // A step along the straight line from the last filtered speed. Both factors land below the
        // estimate, since the search further down can raise the speed but not lower it. With a
        // slope of 250 W per rad/s and n_f = 200, a lack of 10 kW gives 200 + 36 = 236, a surplus
        // of 10 kW gives 200 - 44 = 156.
        double w = (Pdem - power(c, c.n_f)) / c.slope;
        w = (w > 0 ? 0.9 * w : 1.1 * w) + c.n_f;
        u = c.rotv_min > w ? c.rotv_min : std::min(G, w);
    }
    // wm * m_1m is the engine speed at which the sun stands still. Staying at or above it keeps
    // the sun's target from turning backwards while the engine drives, unless G is lower.
    double H = std::max(u, wm * c.m_1m);
    const pt::ctrl::Sweep up = pt::ctrl::sweep(H, G, 0.1, pt::ctrl::kMaxSweepCycle);
    const double H0 = H;
    for (long k = 1; k <= up.count && Pdem > power(c, H); k++)
        H = H0 + k * up.step;
    // First-order lag with the weight dt / (t + dt): at 0.3 s and a cycle of 1 ms, 0.33 % of the
    // gap is closed per cycle. G is applied again here because H may start above it, when rotv_min
    // or the ring's speed demands more than the starter-generator permits.
    c.n_f += dt / (c.t_filter_rotv_opt + dt) * (std::min(H, G) - c.n_f);
}

// Tightens the torque limits of motor 0 in IF.MotorIn itself, first by what the converter can
// carry, then by what the battery can give or take. Later steps of the cycle read the narrowed
// values, so it has to run before them. Limits are only ever narrowed, and 50 W are kept back from
// each power.
void limitMotor(const tPTControl_PowerSplit &c, tPTControl_IF &IF, double etaM)
{
    tPTControl_MachineIn &in = IF.MotorIn[0];
    const auto &ps = IF.PwrSupplyIn;
    // The floor keeps the division from power to torque finite when the motor is at rest; the
    // limit then becomes so large that the motor's own one stays in force.
    const double W = std::max(std::fabs(in.rotv), 1e-5);
    const double D = ps.Pwr_HV1toHV2_max - 50;
    // Other consumers on the level, P_add, shrink the room for driving and widen the room for
    // generating. With D = 20 kW, P_add = 2 kW, an efficiency of 0.9 and 100 rad/s, driving is
    // limited to 18000 * 0.9 / 100 = 162 Nm and generating to -22000 / 0.9 / 100 = -244 Nm.
    in.TrqMot_max = std::min(in.TrqMot_max, std::max(D - c.P_add, 0.0) * etaM / W);
    if (etaM > 0)
        in.TrqGen_max = std::max(in.TrqGen_max, std::min(-D - c.P_add, 0.0) / etaM / W);
    const double N = ps.Eta_HV1toHV2, Ninv = N != 0 ? 1 / N : 0;
    // The power on high voltage 1 that does not go through the converter. The transfer is counted
    // on the other side, so it is divided by the efficiency when it flows to high voltage 2 and
    // multiplied when it flows back: 9500 W delivered at 0.95 are 10000 W drawn.
    const double Q = ps.Pwr_HV1 - (ps.Pwr_HV1toHV2 >= 0 ? ps.Pwr_HV1toHV2 * Ninv : ps.Pwr_HV1toHV2 * N);
    const double PB = IF.BattHVIn.Pwr_max - 50;
    in.TrqMot_max = std::min(in.TrqMot_max, std::max(N * (PB - Q) - c.P_add, 0.0) * etaM / W);
    if (etaM > 0)
        in.TrqGen_max = std::max(in.TrqGen_max, std::min((-PB - Q) * Ninv - c.P_add, 0.0) / etaM / W);
}

// An engine that is off and at rest is held there by its own drag, the sun turning freely
// backwards against the ring. Held there by the sun's speed loop instead, the heavy carrier took
// every lag of that loop onto the ring, in phase with the ring's speed, and the ring and the tires
// swung with the engine in a limit cycle at the starter-generator's full torque. The speed target
// takes over again when the engine is turned (10 rpm), and it brings an engine to rest (5 rpm).
void holdEngineAtRest(tPTControl_PowerSplit &c, tPTControl_IF &IF, double nt)
{
    const double we = std::fabs(IF.EngineIn.rotv);
    // Between the two thresholds SunFree keeps its last value, so an engine speed hovering around
    // one of them doesn't switch the sun's target on and off every cycle.
    if (nt != 0 || IF.EngineIn.Engine_on || we > kRestLeave)
        c.SunFree = 0;
    else if (we < kRestEnter)
        c.SunFree = 1;
    if (c.SunFree) {
        IF.ISGOut.rotv_trg = IF.ISGOut.Trq_trg = PT_NOTSET;
        IF.ISGOut.Load = 0;
    }
}

// One cycle of driving: read the demand, estimate how the planetary splits the engine's power,
// derive the engine's speed and torque from it, limit motor 0, choose and change the mode, run
// that mode's step, then set the sun's speed and the battery charging. Each part uses results of
// those before it, and the mode steps may themselves change M for the next cycle.
void driveStep(tPTControl_PowerSplit &c, tPTControl_IF &IF, double dt)
{
    tPTControl_Strategy &s = ptControl;
    const int nWheels = std::clamp(c.nWheels, 0, 8);
    const double m = c.m;
    const double wm = IF.MotorIn[0].rotv, we = IF.EngineIn.rotv;
    pt::ctrl::motorRow(c.Ratios, IF, 0, nWheels, 1);

    GasInterpret_Calc(&s.GasInterpret, &IF);
    // Takes torque off above the limit speed, which lies 20 rad/s below the motor's maximum. At
    // the default of 30 Nm per rad/s, 600 Nm are gone when the maximum is reached. It has to
    // precede the copy into T, which the rest of the cycle works with.
    if (wm > c.rotv_Mot_lim)
        s.GasInterpret.Trq_trg -= (wm - c.rotv_Mot_lim) * c.c_Trq_v_max;
    const double T = s.GasInterpret.Trq_trg;
    const double etaISG = Calc_eta(&IF.ISGIn), etaM = Calc_eta(&IF.MotorIn[0]);

    const double TE = IF.EngineIn.Trq, TM = IF.MotorIn[0].Trq, Tring = PowerTrain.DriveLine_IF.DriveIn[0].Trq_in;
    // Compares the torques measured at ring and sun with the lossless ratio m. For m = 2.5 and 140
    // Nm of engine torque, 100 Nm at the ring and 40 Nm at the sun give 1; 98 and 42 give 98 / 105
    // = 0.93. Without a running engine or with a torque that isn't positive b stays 1, and k_f
    // drifts back to the lossless value.
    double b = 1;
    if (IF.EngineIn.Engine_on && TE + TM - Tring > 0 && Tring - TM > 0)
        b = std::clamp((Tring - TM) / ((TE + TM - Tring) * m), 0.8, 1.25);
    c.k_f += dt / (c.t_filter_PG_Eta + dt) * (b - c.k_f);
    // A and r carry the losses, unlike m_1m: r is the share of the engine's torque that arrives at
    // the ring, 2.5 / 3.5 = 0.714 for m = 2.5 and k_f = 1.
    const double A = 1 + c.k_f * m;
    c.r = c.k_f * m / A;

    double l, g;
    if (IF.EngineIn.Engine_on) {
        // A running engine reported at rest would divide by zero: its lowest operating speed stands in.
        const double e = we > 0 ? we : c.rotv_min;
        // l is the share of the engine's power that leaves through the sun and has to pass both
        // machines, g the share that reaches the ring mechanically. With m = 2.5, the engine at
        // 200, the ring at 150 and the sun at 325 rad/s they are 0.464 and 0.536.
        l = IF.ISGIn.rotv / (A * e);
        g = c.r * wm / e;
    } else {
        // With the engine off there is no speed to relate to; these are the shares that hold when
        // sun, carrier and ring turn at the same speed.
        l = 1 / A;
        g = c.r;
    }
    l = std::clamp(l, 0.0, 1.0);
    g = std::clamp(g, 0.0, 1.0);
    // Only the electrical share pays the losses of generator and motor: 0.464 * 0.9 * 0.9 + 0.536
    // = 0.91. The lower bound keeps the division of the demanded power finite.
    const double etaP = std::clamp(l * etaM * etaISG + g, 0.001, 1.0);
    const double Pdem = std::max(std::fabs(wm) * T, 0.0) / etaP;

    speedTarget(c, Pdem, wm, dt);
    // Filtered rest of the high voltage 2 balance that is not motor 0. limitMotor subtracts it
    // from the power it shares out, so the update comes first.
    c.P_add += dt / (c.t_filter_Pwr_add + dt) *
               (IF.PwrSupplyIn.Pwr_HV2 - IF.MotorIn[0].PwrElec + IF.PwrSupplyIn.Pwr_HV1toHV2 - c.P_add);
    const double TEdem = c.n_f > 0 ? Pdem / c.n_f : 0;
    limitMotor(c, IF, etaM);

    int &M = s.StrategyMode;
    int &R = s.StrategyMode_next;
    bool choose = true;
    // Under manual control the requested mode replaces the strategy's choice. While the engine is
    // being started or stopped nothing new is chosen either: the target decided before stays, and
    // the transition ends in it.
    if (s.SetManual) {
        if (M <= SMode_EngDrive)
            R = s.StrategyMode_trg;
        choose = false;
    } else if (M == SMode_EngStart || M == SMode_EngStop) {
        R = s.StrategyMode_trg;
        choose = false;
    }
    if (choose) {
        int next = -1;
        // With the engine at rest the sun has to turn at -m * wm. Beyond the starter-generator's
        // limit, for m = 2.5 and 950 rad/s above a ring speed of 380 rad/s, the engine can't stand
        // still, so the modes with the engine off are not even examined.
        if (m * wm <= c.rotv_ISG_lim) {
            // The first check that agrees wins, so the order is the priority of the modes.
            if (SM_StartStop_Check(c.StartStop, &IF, M))
                next = SMode_StartStop;
            else if (SM_RegBrake_Check(c.RegBrake, &IF, M, 0, T))
                next = SMode_RegBrake;
            else if (SM_RegDrag_Check(c.RegDrag, &IF, M, 0, T))
                next = SMode_RegDrag;
            else if (SM_Coasting_Check(c.Coasting, &IF, M))
                next = SMode_Coasting;
            else if (SM_ElecDrive_Check(c.ElecDrive, &IF, M, 0, T))
                next = SMode_ElecDrive;
        }
        if (next < 0) {
            if (SM_LoadShift_Check(c.LoadShift, &IF, M, TEdem))
                next = SMode_LoadShift;
            else if (SM_Boost_Check(c.Boost, &IF, M, TEdem))
                next = SMode_Boost;
            else
                next = IF.SelectorCtrl == -1 ? SMode_ElecDrive : SMode_EngDrive; // reverse drives electrically
        }
        s.StrategyMode_trg = R = next;
    }

    bool electric = false; // the electric step runs in this cycle whatever the mode
    // A change that leaves the engine as it is takes effect at once. The reset discards the
    // progress of the observer, so a start or stop wish that vanished in between has to build up
    // anew.
    if ((engineOn(M) && engineOn(R)) || (engineOff(M) && engineOff(R))) {
        M = R;
        SM_EngStartStop_Reset(c.EngStartStop);
    } else if (engineOn(M) && engineOff(R)) {
        // Until the observer agrees, M keeps the old mode and its step goes on running below. An
        // engine that is already off skips the EngStop mode and passes straight to R.
        if (SM_EngStop_Observe(c.EngStartStop, dt)) {
            outputsOff(IF);
            M = SMode_EngStop;
            IF.EngineOut.set_ISC = 0;
            if (!IF.EngineIn.Engine_on)
                M = R;
            electric = true;
        }
    } else if (engineOff(M) && engineOn(R)) {
        if (SM_EngStart_Observe(c.EngStartStop, dt)) {
            outputsOff(IF);
            M = SMode_EngStart;
        }
    }

    const double sgn = IF.SelectorCtrl == -1 ? -1 : 1;
    // Demand for motor 0 when the engine doesn't drive. Subtracting the ring's share of the engine
    // torque cancels what cranking or dragging the engine puts on the ring, so the wheels don't
    // feel a start or stop.
    const double electricV = sgn * std::max(T, 0.0) - IF.EngineIn.Trq * c.m_1m;
    double V = 0, nt = 0;
    if (electric) {
        V = electricV;
        SM_ElecDrive_Calc(c.ElecDrive, &IF, 0, V);
    } else {
        switch (M) {
        case SMode_StartStop:
        case SMode_Coasting: outputsOff(IF); break;
        case SMode_RegBrake: SM_RegBrake_Calc(c.RegBrake, &IF, c.Ratios, 1, 0, T); break;
        case SMode_RegDrag:
            V = std::min(T, 0.0) * sgn;
            SM_RegDrag_Calc(c.RegDrag, &IF, 0, V);
            break;
        case SMode_ElecDrive:
            V = electricV;
            SM_ElecDrive_Calc(c.ElecDrive, &IF, 0, V);
            break;
        case SMode_LoadShift:
        case SMode_Boost:
        case SMode_EngDrive: {
            // Load shift runs the engine at its optimal torque whatever the demand; the surplus
            // makes V negative and motor 0 generates. The other two modes give the engine the
            // torque the demand asks for.
            const double Te = M == SMode_LoadShift ? IF.EngineIn.TrqOpt : TEdem;
            if (SM_EngDrive_Calc(&IF, Te) < 0) {
                M = SMode_EngStart; // the engine died: motor 0 takes the whole demand while it restarts
                V = T;
            } else {
                // Motor 0 adds what the engine doesn't bring to the ring: of 300 Nm demanded, an
                // engine at 200 Nm with r = 0.714 covers 143, leaving 157 Nm.
                V = T - IF.EngineOut.Trq_trg * c.r;
                if (M == SMode_EngDrive) // motor 0 uses at most what the starter-generator generates
                    V = std::min(V, std::fabs(IF.ISGIn.PwrElec) * etaM / std::max(std::fabs(wm), 0.01));
                nt = c.n_f;
            }
            SM_ElecDrive_Calc(c.ElecDrive, &IF, 0, V);
            break;
        }
        case SMode_EngStart:
            // The starter-generator turns the engine to a little above idle. When the engine
            // reports running, idle control is enabled and M passes to the mode chosen before the
            // start.
            nt = c.rotv_idle + 10;
            if (IF.EngineIn.Engine_on) {
                IF.EngineOut.set_ISC = 1;
                M = R;
            }
            V = electricV;
            SM_ElecDrive_Calc(c.ElecDrive, &IF, 0, V);
            break;
        case SMode_EngStop:
            IF.EngineOut.set_ISC = 0;
            if (!IF.EngineIn.Engine_on)
                M = R;
            V = electricV;
            SM_ElecDrive_Calc(c.ElecDrive, &IF, 0, V);
            break;
        default: break;
        }
    }
    // Speed of the sun that puts the engine at nt for the present ring speed: (1 + 2.5) * 200 -
    // 2.5 * 150 = 325 rad/s. With nt = 0 it turns the sun backwards so that the engine is brought
    // to rest. It overwrites any target set by the mode step, and holdEngineAtRest has to follow
    // to be able to withdraw it.
    IF.ISGOut.rotv_trg = std::clamp((1 + m) * nt - m * wm, -c.rotv_ISG_lim, c.rotv_ISG_lim);
    holdEngineAtRest(c, IF, nt);

    // Regeneration open to the wheel brakes. Under a negative demand the torque V already asked of
    // motor 0 is taken off first, so the same capacity isn't offered twice: a limit of 200 Nm with
    // 30 Nm of drag leaves 170 Nm, turned into wheel torque by the wheel's ratio.
    double G = std::fabs(IF.MotorIn[0].TrqGen_max), Q = std::fabs(IF.MotorIn[0].Trq);
    if (T < 0) {
        G = std::max(G - std::fabs(V), 0.0);
        Q = std::max(Q - std::fabs(V), 0.0);
    }
    for (int w = 0; w < nWheels; w++) {
        const double i = c.Ratios[1][w];
        IF.WheelOut[w].Trq_BrakeReg_max = std::fabs(i * G);
        IF.WheelOut[w].Trq_BrakeReg = M == SMode_RegBrake ? std::fabs(i * Q) : 0;
    }
    BattMan_Calc(c.BattMan, &IF, M);

    tBattManBatt &hv = c.BattMan->HVBatt;
    // Moves torque between engine and motor 0 without changing the wheel torque: a Tc of -10 Nm
    // lowers the motor by 10 and raises the engine by 10 / r, which arrives at the ring as 10
    // again. The ring speed has to be positive, as it is the divisor.
    if (M == SMode_EngDrive && wm > 0) {
        const double Pgen = BattMan_PIStep(&hv, IF.BattHVIn.SOC, IF.PwrSupplyIn.Pwr_HV1);
        double Tc = Pgen * g / wm;
        Tc = std::max(Tc, IF.MotorOut[0].Trq_trg - IF.MotorIn[0].TrqMot_max);
        // Keeps the engine at or below full load after the shift: at 150 Nm of 180 and r = 0.714,
        // Tc may not fall below -21 Nm.
        Tc = std::max(Tc, (IF.EngineOut.Trq_trg - IF.EngineIn.TrqFull) * c.r);
        IF.MotorOut[0].Trq_trg += Tc;
        if (c.r > 0)
            IF.EngineOut.Trq_trg -= Tc / c.r;
    } else {
        // Clears both integrators outside the charging mode, so that charging doesn't resume with
        // a sum gathered under other conditions.
        hv.I_soc = hv.I_pwr = 0;
    }
    IF.StrategyMode = M;
}

} // namespace

extern "C" {

// Builds the controller in a fixed order: ratios and speed limits, then the operating curve's best
// point and slope, then the strategy modules, and last the values handed back in cfg. Returns
// nullptr on a refused configuration or a failed module; the caller owns the result and releases
// it with PTControl_PowerSplit_Delete.
tPTControl_PowerSplit *PTControl_PowerSplit_New(tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey)
{
    if (!pt::ctrl::kindOk(inf, kindKey) || !configOk(*cfg))
        return nullptr;
    auto *c = new (std::nothrow) tPTControl_PowerSplit{};
    if (c == nullptr)
        return nullptr;
    const char *kp = pt::ctrl::kPrefix;
    c->nWheels = cfg->nWheels;
    c->nMotor = cfg->nMotor;
    c->m = cfg->PlanetGear.Ratio;
    c->k_f = 1;
    c->m_1m = c->m / (1 + c->m);
    c->r = c->k_f * c->m / (1 + c->k_f * c->m);
    c->rotv_idle = cfg->Engine.rotv_idle;
    // The slower direction counts, because the sun turns both ways; 5 % are kept in reserve.
    // Bounds of 1000 and 1200 rad/s give 950.
    c->rotv_ISG_lim = 0.95 * std::min(std::fabs(cfg->ISG.rotv_Mot_max), std::fabs(cfg->ISG.rotv_Gen_max));
    c->rotv_Mot_lim = std::fabs(cfg->Motor[0].rotv_Mot_max) - 20;
    const double rotvMax = cfg->Engine.rotv_max;
    c->n_best = rotvMax;
    const double key = iGetDblOpt(inf, "PowerTrain.Control.Engine.rotv_min", 104.71975499999999);
    c->rotv_min = c->rotv_idle > key ? c->rotv_idle : std::min(key, rotvMax);
    c->OpCurve = cfg->Engine.TrqOpt;
    if (c->OpCurve == nullptr) {
        LogWarnF(EC_Init,
                 "%s: map for engine torque with optimal fuel consumption not available; full load map is "
                 "used instead",
                 kMsg);
        c->OpCurve = cfg->Engine.TrqFull;
    }
    // Starts below any real power, so the first sample is taken even when the curve gives 0. The
    // strict comparison keeps the lowest speed among equal powers.
    c->P_max = -1e99;
    if (c->rotv_min < rotvMax) {
        const pt::ctrl::Sweep sw = pt::ctrl::sweep(c->rotv_min, rotvMax, 0.05, pt::ctrl::kMaxSweepNew);
        for (long k = 0; k < sw.count; k++) {
            const double n = c->rotv_min + k * sw.step;
            const double p = power(*c, n);
            if (p > c->P_max) {
                c->P_max = p;
                c->n_best = n;
            }
        }
    }
    // Mean rise of power from rotv_min to the best speed: 50 kW over 200 rad/s give 250 W per
    // rad/s. If both speeds coincide the result isn't finite, which speedTarget tests for.
    c->slope = (c->P_max - power(*c, c->rotv_min)) / (c->n_best - c->rotv_min);
    c->t_filter_rotv_opt = iGetDblOpt(inf, "PowerTrain.Control.t_filter_rotv_opt", 0.3);
    c->t_filter_Pwr_add = iGetDblOpt(inf, "PowerTrain.Control.t_filter_Pwr_add", 0.2);
    c->c_Trq_v_max = iGetDblOpt(inf, "PowerTrain.Control.c_Trq_v_max", 30);
    c->t_filter_PG_Eta = iGetDblOpt(inf, "PowerTrain.Control.t_filter_PG_Eta", 5);

    tPTControlOSM_CfgIF &osm = ptControl.OSM_CfgIF;
    osm = tPTControlOSM_CfgIF{};
    osm.GBKind = PTGBKind_NoGearBox;
    osm.StartEngineWithSST = iGetIntOpt(inf, "PowerTrain.Control.StartEngineWithSST", 1);
    for (int f : {OSMFunc_Absent, OSMFunc_PowerOff, OSMFunc_PowerOn, OSMFunc_Start, OSMFunc_Drive})
        osm.Func_used[f] = 1;

    // The chain stops at the first failure, and the modules behind it are not created. The
    // operating state machine reads its configuration from ptControl, so osm is filled before.
    const bool ok = PTControlOSM_New(inf) == 0 && GasInterpret_New(&ptControl.GasInterpret, inf, kp, kMsg, cfg) == 0 &&
                    (c->EngStartStop = SM_EngStartStop_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
                    (c->Boost = SM_Boost_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
                    (c->LoadShift = SM_LoadShift_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
                    (c->StartStop = SM_StartStop_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
                    (c->Coasting = SM_Coasting_New(inf, kp, kMsg, cfg, -1)) != nullptr &&
                    (c->RegBrake = SM_RegBrake_New(inf, kp, kMsg, cfg, 0)) != nullptr &&
                    (c->RegDrag = SM_RegDrag_New(inf, kp, kMsg, cfg, 0)) != nullptr &&
                    (c->ElecDrive = SM_ElecDrive_New(inf, kp, kMsg, cfg, 0)) != nullptr &&
                    (c->BattMan = BattMan_New(inf, cfg, "PowerTrain.Control", 0, 0, 1, 0)) != nullptr &&
                    Consump_New(&ptControl.Consump, inf, kp, kMsg, cfg, 1, 1) == 0;
    if (!ok) {
        PTControl_PowerSplit_Delete(c);
        return nullptr;
    }
    cfg->StartEngineWithSST = osm.StartEngineWithSST;
    cfg->Velocity_max = velocityMax(*c, *cfg);
    return c;
}

// Returns -1 on an error of the operating state machine, 1 for the states handled at once and 0
// while driving. The same number goes back to the state machine through FuncReturn, except on the
// error path.
int PTControl_PowerSplit_Calc(tPTControl_PowerSplit *c, tPTControl_IF *IF, double dt)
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
        outputsOff(*IF);
        IF->StrategyMode = SMode_None;
        result = 1;
        break;
    case OSMFunc_Start:
        // The drive begins electrically; the strategy starts the engine when it needs it.
        ptControl.StrategyMode = SMode_ElecDrive;
        IF->EngineOut.Load = 0;
        IF->EngineOut.Trq_trg = IF->EngineOut.rotv_trg = PT_NOTSET;
        // The sun is held at zero speed while motor 0 gets zero torque. For each machine one
        // target is set and the others are left unset.
        IF->ISGOut.rotv_trg = 0;
        IF->ISGOut.Trq_trg = IF->ISGOut.Load = PT_NOTSET;
        IF->MotorOut[0].Trq_trg = 0;
        IF->MotorOut[0].Load = IF->MotorOut[0].rotv_trg = PT_NOTSET;
        result = 1;
        break;
    case OSMFunc_Drive: driveStep(*c, *IF, dt); break;
    default: break;
    }
    ptControl.OSM_IF.FuncReturn = result;
    return result;
}

// Also serves a half-built controller from PTControl_PowerSplit_New, so a new module pointer has
// to be released here too. The parts living in ptControl are not owned by c and stay.
void PTControl_PowerSplit_Delete(tPTControl_PowerSplit *c)
{
    if (c == nullptr)
        return;
    SM_Boost_Delete(c->Boost);
    SM_LoadShift_Delete(c->LoadShift);
    SM_StartStop_Delete(c->StartStop);
    SM_Coasting_Delete(c->Coasting);
    SM_EngStartStop_Delete(c->EngStartStop);
    SM_RegBrake_Delete(c->RegBrake);
    SM_RegDrag_Delete(c->RegDrag);
    SM_ElecDrive_Delete(c->ElecDrive);
    BattMan_Delete(c->BattMan);
    delete c;
}

void PTControl_PowerSplit_DeclQuants(tPTControl_PowerSplit *c)
{
    if (c != nullptr)
        ptControl_DeclQuants();
}

int PTControl_Register_PowerSplit(void)
{
    // The lambda adapts the typed constructor to the void pointer the registry works with; it
    // captures nothing, so the plus sign can turn it into a plain function pointer.
    auto newOp = [](tInfos *inf, tPTControl_CfgIF *cfg, const char *key) -> void * {
        return PTControl_PowerSplit_New(inf, cfg, key);
    };
    return pt::registerKind(ModelClass_PTControl, "PowerSplit", 1, 1, +newOp, pt::onInstance<PTControl_PowerSplit_Calc>,
                            pt::onInstance<PTControl_PowerSplit_Delete>,
                            pt::onInstance<PTControl_PowerSplit_DeclQuants>, PTOp_Slot8);
}

} // extern "C"
