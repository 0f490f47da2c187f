// DManVelCtrl.cpp — the longitudinal kind "VelControl": a PID on the predicted speed works gas or
// brake, a second controller slips the clutch at start-off, and an automatic shift schedule changes
// gears of manual and auto-with-manual gearboxes, with an optional gear once the speed is reached.
#include "DrivManPriv.h"

#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControl.h"

#include <algorithm>
#include <cmath>

using namespace dman;

namespace {

bool gearSelected = false; // the running shift's final gear has been chosen

// The value of the start-off flag while a gear taken at speed is let in (1: a start-off).
constexpr int kEngageAtSpeed = 2;

double clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// The target gear: one integer, or the first word of a pedal profile's form ("gear t0 dt"), in
// which the replay's start maneuvers write it.
int targetGear(tInfos *inf, const std::string &key)
{
    const std::vector<std::string> w = splitWords(iGetStrOpt(inf, key.c_str(), ""));
    return w.size() > 1 ? wordInt(w, 0, 0) : iGetIntOpt(inf, key.c_str(), 0);
}

double tProg()
{
    return drivMan.CtrlLong[6];
}

double wheelRadius()
{
    return Vehicle.Cfg.WhlRadius > 0 ? Vehicle.Cfg.WhlRadius : 0.3;
}

// Engine speed that gear g gives at the speed w (m/s).
double engineSpeedAt(double w, int g)
{
    return w / wheelRadius() * Vehicle.Cfg.iDiff * drivMan.iFGear[g];
}

// Engine speed that gear g would give at the present vehicle speed.
double engineSpeedIn(int g)
{
    return engineSpeedAt(Vehicle.v, g);
}

// The ratio of the forward gear the control drives in: the one it selects on a manual gearbox, the
// engaged one of others; 1 without a gearbox (the final drive alone).
double forwardRatio()
{
    const int gb = gearBoxKind();
    if (gb == 0)
        return 1;
    const int g = gb == 1 ? DrivMan.GearNo : Vehicle.GearNo;
    return g >= 1 && g <= 42 ? drivMan.iFGear[g] : 0;
}

// The gas that holds the present forward speed, or -1 when the vehicle tells no engine torque span
// or no gear: the wheel torque that carries the vehicle's resistance (the tires' torque on the
// wheels less what accelerates the vehicle's mass) from an engine whose torque runs from its drag
// torque at gas 0 to its full-load torque at gas 1.
double holdingGas()
{
    const double span = Vehicle.Engine_TrqFull - Vehicle.Engine_TrqDrag;
    const double ratio = forwardRatio() * Vehicle.Cfg.iDiff;
    if (!(span > 0) || !(ratio > 0))
        return -1;
    double wheelTrq = -Vehicle.Cfg.BodyMass * Vehicle.PoI_a_1[0] * wheelRadius();
    for (int i = 0; i < std::clamp(Vehicle.Cfg.nWheels, 0, 8); i++)
        if (const tVhclWheel *w = Vehicle.Wheel[i])
            wheelTrq -= w->Trq_T2W;
    return clamp((wheelTrq / ratio - Vehicle.Engine_TrqDrag) / span, 0, 1);
}

// Forward on a manual gearbox, whether the gear the start selects turns the engine at least at
// idle at the speed w: then the clutch is let in without a start-off, which drove a rolling car
// off at full gas.
bool rollsAboveIdle(const tDManVelCtrl &v, double w)
{
    if (gearBoxKind() != 1 || v.Backward || !(Vehicle.Cfg.Engine_rotv_idle > 0))
        return false;
    const int g = DrivMan.GearNo > 0 ? DrivMan.GearNo : 1;
    return g <= 42 && engineSpeedAt(w, g) >= Vehicle.Cfg.Engine_rotv_idle;
}

// The gear being let in at speed: while the engine turns slower than the wheels turn it in that
// gear, the clutch stays where it is and the gas brings the engine up; let in against the idling
// engine, the clutch dragged it up through the wheels and braked the car (at 3 m/s^2 in gear 1).
// False once the engine has come up (or when no gear tells its speed).
bool bringEngineUpToGear()
{
    const int g = DrivMan.GearNo;
    if (g < 1 || g > 42)
        return false;
    const double nGear = engineSpeedIn(g), n = Vehicle.Engine_rotv;
    if (!(nGear > 0) || n >= 0.97 * nGear)
        return false;
    DrivMan.Gas = std::max(DrivMan.Gas, clamp(2 * (nGear - n) / nGear, 0, 1));
    DrivMan.Brake = DrivMan.BrakeLever = 0;
    return true;
}

// One step of a running shift of a manual gearbox; true in the cycle that ends it.
bool manualShiftStep()
{
    auto &as = drivMan.AutoShift;
    if (as.Target == 0)
        return false;
    double tau = SimCore.Time - as.tStart;
    if (tau < as.dt_declutch) {
        gearSelected = false;
        DrivMan.Clutch = tau / as.dt_declutch;
        DrivMan.Gas = as.GasAtShift * (1 - as.GasReduction * tau / as.dt_declutch);
    } else if (tau < as.tKeepEnd) {
        DrivMan.Gas = (1 - as.GasReduction) * as.GasAtShift;
        if (!gearSelected) {
            gearSelected = true;
            if (as.Target < DrivMan.GearNo)
                while (as.Target > 1 && engineSpeedIn(as.Target) <= drivMan.nShiftF[as.Target][1])
                    as.Target--;
        }
        DrivMan.GearNo = as.Target;
        DrivMan.Clutch = 1;
    } else if (tau < as.tEngageEnd) {
        double x = 1 - (tau - as.tKeepEnd) / (as.tEngageEnd - as.tKeepEnd);
        DrivMan.Clutch = x;
        DrivMan.Gas = as.GasAtShift * (1 - as.GasReduction * x);
    } else {
        DrivMan.GearNo = as.Target;
        as.Target = 0;
        as.tLast = SimCore.Time;
        DrivMan.Clutch = 0;
        DrivMan.Shifting = 0;
        return true;
    }
    return false;
}

// The shift schedule of a manual gearbox; true in the cycle that ends a shift.
bool manualAutoShift(tDManeuver *m)
{
    auto &as = drivMan.AutoShift;
    int g = DrivMan.GearNo;
    double n = Vehicle.Engine_rotv, t = SimCore.Time;
    if (g != 0 && !DrivMan.Shifting && DrivMan.Clutch != 1 && t > as.tLast + as.dtDontShift && g >= 1 && g <= 42) {
        int target = 0;
        if (g > 1 && n < drivMan.nShiftF[g][1])
            target = g - 1;
        else if (g < drivMan.nFGears && n > drivMan.nShiftF[g][0])
            target = g + 1;
        if (target != 0) {
            as.tStart = as.tLast = t;
            DrivMan.Shifting = 1;
            as.Target = target;
            as.GasAtShift = DrivMan.Gas;
        }
    }
    if (!manualShiftStep())
        return false;
    m->VelCtrl.StartOff = 0;
    return true;
}

void autoWithManualShift()
{
    auto &as = drivMan.AutoShift;
    int g = Vehicle.GearNo;
    double n = Vehicle.Engine_rotv, t = SimCore.Time;
    if (as.Target != 0 && g == DrivMan.GearNo) {
        as.Target = 0;
        as.tLast = t;
    }
    if (as.Target == 0 && t > as.tLast + as.dtDontShift && g >= 0 && g <= 42) {
        if (g >= 2 && n < drivMan.nShiftF[g][1])
            as.Target = -1;
        else if (g < drivMan.nFGears && n > drivMan.nShiftF[g][0])
            as.Target = +1;
    }
    DrivMan.GearNo = (int)clamp(g + as.Target, 1, std::max(1, drivMan.nFGears));
    DrivMan.SelectorCtrl = 2;
}

// A target of 0 below the start-off speed: the car is to stop and stand. A start-off towards it
// drove off at full gas, and the clutch let in at idle crept on against the controller's light
// brake; so the clutch of a manual gearbox stays pressed and the brake holds at the controller's
// full braking.
bool holdsAtRest(const tDManVelCtrl &v, double vx)
{
    return v.Target == 0 && std::fabs(vx) < v.StartOffVel;
}

// Whether the vehicle is being braked: by this control or by a vehicle-control model after it (the
// cruise control, the emergency brake), as the vehicle got the pedals in the last cycle.
bool braked()
{
    return VehicleControl.Brake > 0 || DrivMan.Brake > 0;
}

// Braked on a manual gearbox in a gear that turns the engine below its idle speed, or with the
// engine dragged below it (wheels locked), the clutch is pressed until the brake lets go, as when the
// control stops the car itself. A cruise control that braked the car to a stop below this control
// stalled the engine; the vehicle operator's brake that started it again switched the cruise
// control off, and the car drove on into the car it had stopped behind.
bool declutchBelowIdle(const tDManVelCtrl &v)
{
    const double idle = Vehicle.Cfg.Engine_rotv_idle;
    if (gearBoxKind() != 1 || v.Backward || !(idle > 0) || drivMan.AutoShift.Target != 0)
        return false;
    if (v.Declutched)
        return true;
    const int g = DrivMan.GearNo;
    return g >= 1 && g <= 42 && braked() && (engineSpeedIn(g) < idle || Vehicle.Engine_rotv < idle);
}

} // namespace

namespace dman {

int velCtrlRollingGear(const tDManVelCtrl &v, double w)
{
    if (w < v.StartOffVel)
        return 1;
    const int n = std::clamp(drivMan.nFGears, 1, 42);
    int inBand = 0, aboveDown = 0;
    for (int g = 1; g <= n; g++) {
        const double rotv = engineSpeedAt(w, g);
        if (rotv >= drivMan.nShiftF[g][1]) {
            aboveDown = g;
            if (rotv <= drivMan.nShiftF[g][0])
                inBand = g;
        }
    }
    // Faster than every gear's band: the top gear; slower than every one: gear 1.
    return inBand > 0 ? inBand : std::max(1, aboveDown);
}

void velCtrlRead(tInfos *inf, tDManeuver *m, const std::string &prefix, const std::string &text)
{
    tDManVelCtrl &v = m->VelCtrl;
    std::vector<std::string> w = splitWords(text);
    auto num = [&](size_t i, double def) { return wordDbl(w, i, def); };
    double speed = num(1, 0);
    v.Backward = speed < 0;
    v.Target = std::fabs(speed) * kKmh;
    v.Tolerance = std::max(0.0, num(2, 0)) * kKmh;
    v.Sensitivity = clamp(num(3, 1), 0, 1);
    v.End = num(4, 0) != 0;
    int gb = gearBoxKind();
    bool manualFlag = num(5, 1) != 0, autoFlag = num(6, 0) != 0;
    v.AutoShift = gb == 1 ? manualFlag : gb == 2 ? autoFlag : 0;
    v.StartOffVel = std::fabs(iGetDblOpt(inf, (prefix + "StartOffVel").c_str(), 4.166666666666667));
    v.GearTrg = (gb == 1 && v.AutoShift) || gb == 2 ? targetGear(inf, prefix + "Gear") : 0;
    v.tKeep = drivMan.CtrlLong[7];
    const double *c = drivMan.CtrlLong;
    double pid[7] = {v.Sensitivity,
                     c[1],
                     c[2],
                     c[3],
                     v.Tolerance,
                     std::min(1.0, iGetDblOpt(inf, "Ctrl.LongDyn.LimitLow", c[4])),
                     std::min(1.0, iGetDblOpt(inf, "Ctrl.LongDyn.LimitHigh", c[5]))};
    Ctrl_Init(&v.Pid, CtrlKind_PID, 7, pid);
    v.StartOffGas = clamp(v.StartOffVel * v.Sensitivity, 0.1, 1);
    const double *s = drivMan.CtrlLongStart;
    double start[7] = {s[0], s[1], s[2], s[3], 0, s[4], s[5]};
    Ctrl_Init(&v.PidStart, CtrlKind_PID, 7, start);
}

void velCtrlStep(tDManeuver *m, double dt)
{
    tDManVelCtrl &v = m->VelCtrl;
    if (drivMan.vTrgt != v.Target) {
        v.Target = drivMan.vTrgt;
        DMan_Long_VelCtrl_CalcStart(m);
        v.Reached = 0;
    }
    if (v.Declutched && !braked()) {
        // The brake let go: the car pulls away again from the clutch pressed, in the gear that
        // fits its speed, as at a start.
        v.Declutched = 0;
        if (v.AutoShift)
            DrivMan.GearNo = velCtrlRollingGear(v, std::max(0.0, Vehicle.PoI_v_1[0]));
        DMan_Long_VelCtrl_CalcStart(m);
    }
    double vx = Vehicle.PoI_v_1[0], ax = Vehicle.PoI_a_1[0];
    drivMan.vdeltaTrgt = vx - v.Target;
    double p = vx + ax * tProg();
    p = v.Backward ? (p < 0 ? -p : 0) : std::max(0.0, p);
    double u = Ctrl_Calc(&v.Pid, dt, p);
    if (u >= 0) {
        DrivMan.Gas = std::min(1.0, u);
        DrivMan.Brake = DrivMan.BrakeLever = 0;
    } else {
        DrivMan.Gas = 0;
        DrivMan.Brake = DrivMan.BrakeLever = std::min(1.0, -u);
    }
    DrivMan.BrakePark = 0;
    const bool hold = holdsAtRest(v, vx);
    if (hold) {
        DrivMan.Gas = 0;
        DrivMan.Brake = DrivMan.BrakeLever = std::max(DrivMan.Brake, std::min(1.0, -v.Pid.LimitLow));
    }

    int gb = gearBoxKind();
    bool shiftEnded = false;
    if (v.AutoShift && gb == 1 && v.GearTrgState != 4) {
        shiftEnded = manualAutoShift(m);
    } else if (gb == 1 && drivMan.AutoShift.Target != 0) {
        shiftEnded = manualShiftStep(); // a shift begun before finishes
    }
    if (v.AutoShift && gb == 2 && !v.Backward && v.GearTrgState == 0)
        autoWithManualShift();

    if (!shiftEnded) {
        double rotv = Vehicle.Engine_rotv;
        if (v.StartOff == kEngageAtSpeed) {
            // Until the clutch is in, the engine speed tells nothing about the gear: no shift.
            if (!bringEngineUpToGear())
                DrivMan.Clutch = std::max(0.0, DrivMan.Clutch - dt / drivMan.tClutchRelease);
            if (DrivMan.Clutch == 0) {
                v.StartOff = 0;
                DrivMan.Shifting = 0;
            }
        } else if (v.StartOff && DrivMan.Clutch != 0 && vx < v.StartOffVel) {
            double dn = rotv - v.rotvPrev;
            v.rotvPrev = rotv;
            if (v.StartOffCreep) {
                // The gear cannot carry the car at its target with the clutch in (the idling
                // engine would drive it faster), so the clutch slips on: the gas and the brake
                // are the speed controller's, the clutch is let in below the target and pressed
                // above it. At full start-off gas the car shot past a walking-pace target and was
                // braked back hard, then crept on at the engine's idle speed.
                if (std::fabs(vx) >= v.Target) {
                    DrivMan.Clutch = std::min(1.0, DrivMan.Clutch + dt / drivMan.tClutchRelease);
                    Ctrl_FitOut(&v.PidStart, -dn, 1 - DrivMan.Clutch);
                } else {
                    DrivMan.Clutch = std::max(1e-3, 1 - Ctrl_Calc(&v.PidStart, dt, -dn));
                }
            } else {
                DrivMan.Gas = v.StartOffGas * std::min(1.0, m->ManTime);
                DrivMan.Brake = DrivMan.BrakeLever = 0;
                DrivMan.Clutch = 1 - Ctrl_Calc(&v.PidStart, dt, -dn);
            }
            DrivMan.Shifting = 1;
        } else if (v.StartOff) {
            v.StartOff = 0;
            DrivMan.Shifting = 0;
        } else if (hold && gb == 1) {
            DrivMan.Clutch = 1;
        } else if (declutchBelowIdle(v)) {
            DrivMan.Clutch = 1;
            v.Declutched = 1;
        } else {
            if (DrivMan.Clutch > 0)
                DrivMan.Clutch -= dt / drivMan.tClutchRelease;
            DrivMan.Clutch = std::max(0.0, DrivMan.Clutch);
        }
    }

    if (!v.Reached && (v.Approach == 1 ? std::fabs(vx) > v.Target : std::fabs(vx) < v.Target)) {
        v.Reached = 1;
        v.tReached = m->ManTime;
        Ctrl_Reset(&v.Pid);
        // Holding the speed from there on takes the gas that holds it; a fixed share of the gas
        // that brought the car there left it sagging after braking down to a low speed.
        const double hold = v.Backward ? -1 : holdingGas();
        Ctrl_FitOut(&v.Pid, std::fabs(vx), hold >= 0 ? hold : 0.2 * DrivMan.Gas);
        if (v.GearTrg != 0 && v.GearTrg != Vehicle.GearNo)
            v.GearTrgState = 1;
    }

    auto &as = drivMan.AutoShift;
    if (v.GearTrgState == 1 && as.Target == 0 && SimCore.Time > as.tLast + as.dtDontShift) {
        v.GearTrgState = 2;
    } else if (v.GearTrgState == 2) {
        as.tStart = as.tLast = SimCore.Time;
        if (gb == 1) {
            DrivMan.Shifting = 1;
            as.GasAtShift = DrivMan.Gas;
            as.Target = v.GearTrg;
        } else {
            DrivMan.SelectorCtrl = 2;
            DrivMan.GearNo = v.GearTrg;
        }
        v.GearTrgState = 3;
    } else if (v.GearTrgState == 3 && Vehicle.GearNo == v.GearTrg && as.Target == 0) {
        v.GearTrgState = 4;
    }

    if (v.End && v.Reached && m->ManTime - v.tReached >= v.tKeep && (v.GearTrgState == 0 || v.GearTrgState == 4))
        m->TimeLimit = m->ManTime - dt;
}

} // namespace dman

extern "C" int DMan_Long_VelCtrl_CalcStart(tDManeuver *m)
{
    tDManVelCtrl &v = m->VelCtrl;
    double vx = Vehicle.PoI_v_1[0];
    double w = v.Backward ? std::max(0.0, -vx) : std::max(0.0, vx);
    v.StartOff = 0;
    v.Declutched = 0;
    if (w <= v.Target || std::fabs(w - v.Target) < std::max(0.1388888888888889, std::fabs(0.02 * v.Target))) {
        v.Approach = 1;
        if (w < v.StartOffVel && !rollsAboveIdle(v, w) && !holdsAtRest(v, vx)) {
            v.StartOff = 1;
            Ctrl_Reset(&v.PidStart);
            Ctrl_SetTarget(&v.PidStart, 0.020943951);
        }
    } else {
        v.Approach = -1;
    }
    int gb = gearBoxKind();
    if (gb != 1) {
        if (v.Backward) {
            DrivMan.SelectorCtrl = -1;
        } else if (gb == 2 && v.AutoShift) {
            DrivMan.GearNo = (int)clamp(Vehicle.GearNo + drivMan.AutoShift.Target, 1, std::max(1, drivMan.nFGears));
            DrivMan.SelectorCtrl = 2;
        } else {
            DrivMan.SelectorCtrl = 1;
            DrivMan.GearNo = 0;
        }
    } else if (v.Backward && DrivMan.GearNo >= 0) {
        DrivMan.GearNo = -1;
    } else if (!v.Backward && DrivMan.GearNo <= 0) {
        // Gear 1 at speed braked the car against the engine; the fitting gear is taken with the
        // clutch pressed, which the step then lets in.
        DrivMan.GearNo = velCtrlRollingGear(v, w);
        if (w >= v.StartOffVel) {
            v.StartOff = kEngageAtSpeed;
            DrivMan.Clutch = DrivMan.Shifting = 1;
        }
    }
    if (gb == 1 && !v.Backward && v.StartOff == 0 && DrivMan.Clutch > 0 && w > 0 && rollsAboveIdle(v, w)) {
        // Rolling with the clutch pressed in a gear that keeps the engine above idle: the gear is
        // let in at speed, the engine brought up first.
        v.StartOff = kEngageAtSpeed;
        DrivMan.Shifting = 1;
    }
    // Below the speed at which gear 1 turns the engine at idle the car is carried by the slipping
    // clutch; only a target the gear can hold at idle lets the start-off end with the clutch in.
    v.StartOffCreep = v.StartOff == 1 && gb == 1 && !v.Backward && !rollsAboveIdle(v, v.Target);
    // A flying start begins with the gas that holds the speed, not at 0: the car lost speed while
    // the controller wound up. A gas already given stays the start.
    double gas = DrivMan.Gas;
    if (v.Approach == 1 && v.StartOff != 1 && !v.Backward && gas <= 0 && w > 0)
        gas = std::max(0.0, holdingGas());
    Ctrl_SetTarget(&v.Pid, v.Target);
    Ctrl_FitOut(&v.Pid, vx + Vehicle.PoI_a_1[0] * tProg(), gas);
    drivMan.vTrgt = v.Target;
    v.rotvPrev = Vehicle.Engine_rotv;
    return 0;
}
