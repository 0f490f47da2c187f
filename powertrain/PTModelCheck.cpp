// PTModelCheck.cpp — the powertrain model check: the steady-state drive characteristic. For a
// series of target speeds the real powertrain drives a simplified longitudinal vehicle, a driver
// works gas, clutch and gear, and a speed-holding brake absorbs the drive; at each settled speed the
// brake's force and power are written, one result file per operating mode and direction.
#include "PTPriv.h"
#include "PTStrategy.h"

#include "DrivManRecord.h"
#include "Log.h"
#include "ModelCheck.h"
#include "ModelCheckOutQuant.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "CarRecord.h"
#include "TrailerRecord.h"
#include "Vehicle.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Factor from km/h to m/s: 5 * kKmh is 1.39 m/s.
constexpr double kKmh = 1 / 3.6;

// Holds a copy of the caller's hooks. Both entries stay null until they are set, so each call site
// tests its pointer first.
tPowerTrain_MCHooks hooks;

// Filled by DoMC_PowerTrain before the first run. The speed steps dVel and dVelAtEnd are read in
// km/h but kept in m/s.
struct Params {
    std::string OutFName;
    double dt, dVel, dVelAtEnd, I_Trq, P_Trq, eps_vel, eps_acc, Trq_Brake, slope_Gas, T_limit, Pwr_charge;
};

// The run's state and the recorded values (the result file reads them by address).
struct PowerTrainMC {
    Params p;
    // Set by the first target speed that times out. From then on the steps are fine, and the next
    // timeout ends the series.
    bool endPhase = false;
    // State of manualDriver: 0 engages the clutch, 1 drives and picks a gear, 2 declutches, 3
    // waits for the gear.
    int shiftStep = 0;
    int gearTrg = 0;
    double clutch = 0;     // clutch command 0..1
    // Integral part of the speed-holding brake torque, per wheel.
    double brakeI[8] = {}; // Nm
    double vVehicle = 0, Frc_drive = 0, Pwr_drive = 0;
    double slipI[8] = {}, slipF[8] = {};
    double rotvPrev[8] = {};
    double v = 0;    // m/s, the simplified vehicle
    double mass = 0; // kg
};

PowerTrainMC mc;

// The clamp keeps wheel indices inside the eight-element arrays of PowerTrainMC.
int wheels()
{
    return std::clamp(Vehicle.Cfg.nWheels, 0, 8);
}

// The pointer can be null, so callers test it before they touch a torque.
tVhclWheel *wheel(int i)
{
    return Vehicle.Wheel[i];
}

double wheelRotv(int i)
{
    return PowerTrain.PowerTrain_IF.WheelOut[i].rotv;
}

// The driver's engine-speed shift limits of a gear (rad/s): from its row of
// "Driver.DecShift.nEngine.Limits" (rpm), the last row for higher gears, else 1500 and 4500 rpm.
void shiftLimits(int gear, double &lo, double &hi)
{
    lo = 1500 * pt::kRpm2RadS;
    hi = 4500 * pt::kRpm2RadS;
    if (SimCore.TestRun == nullptr)
        return;
    int rows = 0;
    // The table comes back column by column: with 3 rows, gear 5 uses row index 2, so lo is t[2]
    // and hi is t[5].
    double *t = iGetTableOpt2(SimCore.TestRun, "Driver.DecShift.nEngine.Limits", nullptr, 2, &rows);
    if (t != nullptr && rows > 0) {
        const int r = std::clamp(gear - 1, 0, rows - 1);
        lo = t[r] * pt::kRpm2RadS;
        hi = t[rows + r] * pt::kRpm2RadS;
    }
    free(t);
}

bool manualGearBox()
{
    return powerTrain.PowerTrain.CfgIF.GBKind == PTGBKind_Manual;
}

bool stepDriverChain(double dt)
{
    if (hooks.VhclOperator_Calc != nullptr)
        hooks.VhclOperator_Calc(dt);
    if (hooks.VehicleControl_Calc != nullptr)
        hooks.VehicleControl_Calc();
    return PowerTrain_Calc(dt) >= 0;
}

// Steps operator, vehicle control and powertrain until the vehicle reports the state.
bool reachState(int state)
{
    DrivMan.OperatorActive = 1;
    DrivMan.OperationState_trg = (unsigned)state;
    for (double t = 0; Vehicle.OperationState != state; t += mc.p.dt) {
        if (t > mc.p.T_limit)
            return false;
        stepDriverChain(mc.p.dt);
    }
    return true;
}

// Dropping the integral together with the torques makes the brake build up from zero the next time
// it engages.
void clearWheels()
{
    for (int i = 0; i < wheels(); i++) {
        if (tVhclWheel *w = wheel(i)) {
            w->Trq_T2W = 0;
            w->Trq_Brake = 0;
        }
        mc.brakeI[i] = 0;
    }
}

// The simplified vehicle: a tire force from each wheel's slip, the car's mass moved by their sum.
void vehicleStep(double dt)
{
    const int n = wheels();
    if (n == 0 || mc.mass <= 0)
        return;
    const double r = Vehicle.Cfg.WhlRadius;
    const double av = std::fabs(mc.v);
    double sum = 0;
    for (int i = 0; i < n; i++) {
        const double d = wheelRotv(i) * r - mc.v;
        double slip;
        // At 10 m/s a wheel running at 10.1 m/s has a slip of 0.01. Dividing by the speed fails
        // near standstill, hence the other branch.
        if (av > 0.25) {
            slip = d / av;
            mc.slipI[i] = 0;
        } else {
            // Near standstill the slip turns into an integral of the speed difference.
            const double w = 4 * (0.25 - av);
            mc.slipI[i] += 0.01 * d * dt;
            slip = 4 * d * (1 - w) + w * mc.slipI[i];
        }
        // The slip follows with a lag that shortens with speed. Both forms give 0.025 s at 2 m/s,
        // and the factor dt / (tau + dt) stays below 1 for every positive step, so the filter
        // cannot overshoot.
        const double tau = av > 2 ? 0.05 / av : 0.025;
        mc.slipF[i] += (slip - mc.slipF[i]) * dt / (tau + dt);
        const double s = mc.slipF[i];
        const double F = mc.mass * 9.806 / n *
                             (s < 0   ? -1
                              : s > 0 ? 1
                                      : 0) *
                             0.9 * (1 - std::exp(-33 * std::fabs(s))) -
                         0.1 * std::fabs(s);
        // The reaction of the tire force loads the wheel, and the powertrain works against it in
        // its next step.
        if (tVhclWheel *w = wheel(i))
            w->Trq_T2W = -r * F;
        sum += F;
    }
    mc.v += sum / mc.mass * dt;
    Vehicle.v = mc.v;
}

// The mass of the vehicle with its trailers (the simplified vehicle moves the vehicle's alone).
double massTotal()
{
    double m = mc.mass;
    if (Vehicle_nTrailer >= 1)
        m += Trailer.TotalMass;
    if (Vehicle_nTrailer >= 2)
        m += Trailer2.TotalMass;
    return m;
}

// Returns a reference, so an assignment to gas() moves the pedal in DrivMan directly.
double &gas()
{
    return DrivMan.Gas;
}

// One step of the manual driver: launch, gear choice, declutch and engage.
void manualDriver(double dt)
{
    // mc.clutch is the position carried from step to step, while C is the command sent in this
    // step and may differ from it. G refers to the pedal itself, so its limits are applied once,
    // after the switch.
    double &G = gas();
    double C = mc.clutch;
    const tPTClutch_IF &cl = PowerTrain.Clutch_IF;
    const double engine = PowerTrain.Engine_IF.rotv;
    const int gear = std::abs(DrivMan.GearNo);
    const int sign = DrivMan.GearNo < 0 ? -1 : 1;
    switch (mc.shiftStep) {
    case 0: {
        G += 0.5 * dt;
        // An engine below idle speed would stall, so the clutch is pressed at 10 per second, which
        // is full travel in 0.1 s.
        if (engine < Vehicle.Cfg.Engine_rotv_idle) {
            mc.clutch += 10 * dt;
            C = std::min(mc.clutch, 1.0);
        } else {
            const double slip = cl.rotv_in - cl.rotv_out;
            double extra = 0;
            if (slip > 10.4719755) {
                // In higher gears extra closes the clutch further for this step only. With a slip
                // of 20 rad/s, a stored 0.7 becomes 0.6992 and the command 0.2992. In first gear
                // the release follows the torque difference, and the clutch opens again when the
                // output torque exceeds the input torque.
                if (gear > 1) {
                    mc.clutch -= 4e-5 * slip;
                    extra = -0.02 * slip;
                } else {
                    mc.clutch -= 2e-4 * (cl.Trq_in - cl.Trq_out);
                }
            } else {
                mc.clutch -= 15 * dt;
                if (gear > 1)
                    extra = -0.002 * slip;
            }
            mc.clutch = std::clamp(mc.clutch, 0.0, 1.0);
            C = mc.clutch + extra;
        }
        mc.clutch = std::clamp(mc.clutch, 0.0, 1.0);
        // Gear choice starts only once the command is fully closed and some gas is applied.
        if (std::clamp(C, 0.0, 1.0) <= 0 && G >= 0.1)
            mc.shiftStep = 1;
        break;
    }
    case 1: {
        G += dt;
        C = mc.clutch = 0;
        double lo, hi;
        shiftLimits(gear, lo, hi);
        // The gear is handled as a positive number and the sign is put back at the end. With the
        // default limits, reverse gear 2 at 480 rad/s lies above 471 rad/s and requests -3,
        // provided there is a third reverse gear.
        const int top = sign > 0 ? Vehicle.Cfg.nFGears : Vehicle.Cfg.nBGears;
        int next = gear;
        if (gear > 1 && engine < lo)
            next = gear - 1;
        else if (gear < top && engine > hi)
            next = gear + 1;
        if (next != gear) {
            mc.gearTrg = sign * next;
            mc.shiftStep = 2;
        }
        break;
    }
    case 2:
        C = mc.clutch = std::min(1.0, mc.clutch + 2 * dt);
        G -= 2 * dt;
        // Pedal and clutch each need up to half a second. The gear may change only when both are
        // done, so the engine is neither driving nor coupled.
        if (C >= 0.999 && G <= 0.001) {
            mc.shiftStep = 3;
            G = 0;
            C = mc.clutch = 1;
        }
        break;
    case 3:
        C = mc.clutch = 1;
        DrivMan.GearNo = mc.gearTrg;
        // Waits with the clutch pressed until the vehicle reports the gear. There is no time limit
        // here; the one in Calc_PT ends a wait that never succeeds.
        if (Vehicle.GearNo == mc.gearTrg)
            mc.shiftStep = 0;
        break;
    default: break;
    }
    G = std::clamp(G, 0.0, 1.0);
    DrivMan.Clutch = std::clamp(C, 0.0, 1.0);
}

void driverStep(int mode, double dt)
{
    if (manualGearBox() && mode != SMode_ElecDrive)
        manualDriver(dt);
    else
        gas() = std::min(1.0, gas() + mc.p.slope_Gas * dt);
}

// Judged by clutch position, not by speed difference: any opening of 1e-4 or more counts as
// slipping.
bool frictionSlipping(int clKind, double pos)
{
    return (clKind == PTClKind_Friction || clKind == PTClKind_DualFriction) && pos >= 1e-4;
}

bool clutchSlipping(int mode)
{
    // Electric driving bypasses the main clutch, so only the clutches of the motor gearboxes
    // matter in this mode.
    if (mode == SMode_ElecDrive) {
        for (int j = 0; j < std::clamp(powerTrain.PTTransmCU.CfgIF.nGearBoxM, 0, 8); j++)
            if (frictionSlipping(powerTrain.PTGearBoxM[j].CfgIF.ClKind, PowerTrain.GearBoxM_IF[j].ClutchIn.Pos))
                return true;
        return false;
    }
    const int mainKind = powerTrain.PTClutch.CfgIF.ClKind;
    if (mainKind == PTClKind_Friction && PowerTrain.Clutch_IF.Pos >= 1e-4)
        return true;
    return mainKind != PTClKind_Converter &&
           frictionSlipping(powerTrain.PTGearBox.CfgIF.ClKind, PowerTrain.GearBox_IF.ClutchIn.Pos);
}

// Recharges a battery that ran low during the series; false when it cannot be charged in time.
bool recharge()
{
    const tPTBatteryCU_CfgIF &cfg = powerTrain.PTPowerSupply.CfgIF;
    tPTPowerSupply_IF &ps = PowerTrain.PowerSupply_IF;
    // SOC and auxiliary power are held by reference, so the loops below see each change
    // PowerTrain_Calc makes.
    struct Level {
        const tPTBattCfg &batt;
        double &aux;
        const double &soc;
    } levels[2] = {{cfg.BattLV, ps.Pwr_LV_aux, PowerTrain.BatteryCU_IF.SOC_LV},
                   {cfg.BattHV, ps.Pwr_HV1_aux, PowerTrain.BatteryCU_IF.SOC_HV}};
    for (Level &l : levels) {
        // Skips a level without a battery and one with enough charge: with SOC_min at 20 %,
        // charging starts below 22 %.
        if (l.batt.Capacity <= 0 || l.soc >= 1.1 * l.batt.SOC_min)
            continue;
        const double aux = l.aux;
        // A negative auxiliary load feeds the level. The former value is put back below, also when
        // charging times out.
        l.aux = -std::fabs(mc.p.Pwr_charge);
        bool charged = true;
        for (double t = 0; l.soc < l.batt.SOC_max; t += mc.p.dt) {
            if (t > mc.p.T_limit) {
                charged = false;
                break;
            }
            // Neither the driver nor the vehicle is stepped while charging, so speed, pedals and
            // brake torques keep the values of the recorded point.
            PowerTrain_Calc(mc.p.dt);
        }
        l.aux = aux;
        if (!charged)
            return false;
        // Two seconds without the charging power let the powertrain settle before the next target
        // speed.
        for (double t = 0; t < 2; t += mc.p.dt)
            PowerTrain_Calc(mc.p.dt);
    }
    return true;
}

const char *modeLabel(int mode)
{
    return mode == SMode_Boost ? "Boost" : mode == SMode_ElecDrive ? "Elec" : "Engine";
}

// The driver takes the gear or selector out, the brake stops the vehicle.
void finishRun(int mode)
{
    gas() = 0;
    const bool manual = manualGearBox() && mode != SMode_ElecDrive;
    if (manual) {
        DrivMan.GearNo = 0;
        DrivMan.Clutch = 1;
    } else {
        DrivMan.SelectorCtrl = 0;
    }
    // Gives the choice of the operating mode back to the powertrain control; Calc_PT took it over.
    ptControl.SetManual = 0;
    // Bounded: a brake that cannot stop the vehicle does not hold the start forever.
    for (double t = 0; std::fabs(mc.v) > mc.p.eps_vel && t <= mc.p.T_limit; t += mc.p.dt) {
        for (int i = 0; i < wheels(); i++)
            if (tVhclWheel *w = wheel(i))
                w->Trq_Brake = mc.p.Trq_Brake;
        if (hooks.VehicleControl_Calc != nullptr)
            hooks.VehicleControl_Calc();
        PowerTrain_Calc(mc.p.dt);
        vehicleStep(mc.p.dt);
    }
    clearWheels();
    if (manual)
        DrivMan.GearNo = 0;
    else
        DrivMan.SelectorCtrl = 0;
    OutQuant_End();
}

} // namespace

extern "C" {

// The record is copied, so the caller need not keep it. Null removes the hooks.
void PowerTrain_SetModelCheckHooks(const tPowerTrain_MCHooks *h)
{
    hooks = h != nullptr ? *h : tPowerTrain_MCHooks{};
}

// Runs one series and needs mc.p, mc.mass and a powertrain in the drive state. The outer loop
// walks through the target speeds, the inner one steps time until the point is recorded, times out
// or loses its mode. vStart carries the sign of the direction. Returns -1 only if the result file
// cannot be created.
int Calc_PT(int mode, int direction, double vStart)
{
    const Params &p = mc.p;
    OutQuant_Init(64);
    ModelCheck_OutQuant_AppendTRInfo();
    OutQuant_AppendLine("Vehicle.MassTotal =  %g", massTotal());
    OutQuant_AddDbl4(nullptr, "vVehicle", "km/h", &mc.vVehicle);
    OutQuant_AddDbl4(nullptr, "Frc_drive", "N", &mc.Frc_drive);
    OutQuant_AddDbl4(nullptr, "Pwr_drive", "kW", &mc.Pwr_drive);
    const std::string name = p.OutFName + "_" + modeLabel(mode) + (direction > 0 ? "_for" : "_back");
    if (ModelCheck_CreateFile(name.c_str()) != 0) {
        OutQuant_End();
        return -1;
    }
    const bool manual = manualGearBox() && mode != SMode_ElecDrive;
    const int sign = direction > 0 ? 1 : -1;
    if (manual) {
        mc.shiftStep = 0;
        mc.clutch = DrivMan.Clutch = 1;
        DrivMan.GearNo = mc.gearTrg = sign;
    } else {
        DrivMan.SelectorCtrl = sign;
    }
    ptControl.SetManual = 1;
    ptControl.StrategyMode_trg = mode;
    double step = sign * p.dVel;
    mc.endPhase = false;
    mc.v = 0;
    Vehicle.v = 0;
    const double dt = p.dt;
    const int n = wheels();
    double vT = vStart;
    for (;;) {
        // Each target starts with the brake released, while vehicle speed and pedals carry over
        // from the previous one.
        clearWheels();
        for (int i = 0; i < n; i++)
            mc.rotvPrev[i] = wheelRotv(i);
        double t = 0;
        bool braking = false, recorded = false, finished = false, stepBack = false;
        for (;;) {
            driverStep(mode, dt);
            if (hooks.VehicleControl_Calc != nullptr)
                hooks.VehicleControl_Calc();
            PowerTrain_Calc(dt);
            t += dt;
            if (t > p.T_limit) {
                if (mc.endPhase)
                    finished = true;
                else
                    stepBack = true;
                break;
            }
            // The control gets 10 s per target to take up the requested mode. If it runs another
            // one after that, the series is over.
            if (t > 10 && PowerTrain.PTControl_IF.StrategyMode != mode) {
                finished = true;
                break;
            }
            vehicleStep(dt);
            const bool slipping = clutchSlipping(mode);
            // The vehicle accelerates freely until it passes the target; from then on the brake
            // stays engaged unless a clutch slips.
            if (!slipping && !braking && std::fabs(mc.v) > std::fabs(vT))
                braking = true;
            if (braking) {
                const double r = Vehicle.Cfg.WhlRadius;
                for (int i = 0; i < n; i++) {
                    const double e = std::fabs(wheelRotv(i) * r) - std::fabs(vT);
                    // The cap at 1 km/h limits how fast the integral grows. With I_Trq 50, P_Trq
                    // 1000 and an error of 0.5 m/s, it gains 13.9 Nm per step, and the
                    // proportional part is 500 Nm. Below the target the error is negative and the
                    // integral shrinks again.
                    mc.brakeI[i] += p.I_Trq * std::min(e, 1 * kKmh);
                    if (tVhclWheel *w = wheel(i))
                        w->Trq_Brake = std::min(p.P_Trq * e, p.P_Trq) + mc.brakeI[i];
                }
            }
            bool settled = true;
            for (int i = 0; i < n; i++) {
                const double w = wheelRotv(i);
                settled = settled && std::fabs(w - mc.rotvPrev[i]) / dt <= p.eps_acc;
                mc.rotvPrev[i] = w;
            }
            // A slipping clutch would falsify the point, so the brake is released and the approach
            // starts over.
            if (slipping) {
                clearWheels();
                braking = false;
            } else if (braking && gas() >= 0.999 && std::fabs(mc.v - vT) < p.eps_vel && settled) {
                mc.vVehicle = std::fabs(vT);
                mc.Pwr_drive = 0;
                // At constant speed the brake absorbs the whole drive power. Four wheels at 50
                // rad/s and 200 Nm give 40 kW, which at 20 m/s is a force of 2000 N.
                for (int i = 0; i < n; i++)
                    if (const tVhclWheel *w = wheel(i))
                        mc.Pwr_drive += std::fabs(wheelRotv(i) * w->Trq_Brake);
                mc.Frc_drive = mc.Pwr_drive / std::fabs(vT);
                OutQuant_PutVec();
                recorded = true;
                break;
            }
        }
        if (finished)
            break;
        if (stepBack) {
            // Returns to the last speed that worked and goes on in fine steps: after a timeout at
            // 120 km/h with the default steps, the next target is 119.05 km/h.
            vT -= step;
            mc.endPhase = true;
            step = sign * p.dVelAtEnd;
        } else if (recorded && !recharge()) {
            break;
        }
        vT += step;
    }
    finishRun(mode);
    return 0;
}

// Returns 1 when the check does not apply, 0 when it is done and -1 after an error. The runs
// overwrite the PowerTrain record, so every exit after the first simulation step restores the
// saved copy.
int DoMC_PowerTrain(tInfos *inf)
{
    const tPowerTrain saved = PowerTrain;
    const int doIt = iGetIntOpt(inf, "PowerTrain.DoIt", iGetIntOpt(inf, "EngineTrq.DoIt", 1));
    const tVhclCfg &cfg = Vehicle.Cfg;
    if (doIt != 1 || cfg.PTKind == PTKind_HEV_Any)
        return 1;
    if (powerTrain.PowerTrain.Kind.Op[PTOp_Calc] == nullptr) {
        ModelCheck_IncrProgress(10);
        return 0;
    }
    Vehicle.PTCheckActive = 1;
    double lo, hi;
    shiftLimits(1, lo, hi);
    // The first target lies 10 % above the speed at which first gear turns the engine at ns, so
    // that the clutch can close. With ns 157 rad/s, radius 0.3 m and a total ratio of 14 that is
    // 3.7 m/s. A zero ratio gives 5 km/h.
    const double ns = std::max(cfg.Engine_rotv_idle, lo);
    auto startSpeed = [&](double ratio) {
        const double i = ratio * cfg.iDiff;
        return i != 0 ? std::max(5 * kKmh, std::fabs(ns * cfg.WhlRadius * 1.1 / i)) : 5 * kKmh;
    };
    const double vF = startSpeed(cfg.nFGears > 0 ? cfg.iFGear[1] : 0);
    const double vB = -startSpeed(cfg.nBGears > 0 ? cfg.iBGear[1] : 0);

    const bool truck = SimCore.VhclClass == VhclClass_Truck && (Vehicle_nAxle > 0 || cfg.BodyMass >= 3500);
    Params &p = mc.p;
    const char *name = iGetStrOpt(inf, "PowerTrain.OutFName", "PowerTrain");
    p.OutFName = name != nullptr ? name : "PowerTrain";
    p.dt = iGetDblOpt(inf, "PowerTrain.dt", 0.001);
    // Written as a negation so that NaN is caught too. A step of zero would never advance the time
    // loops.
    if (!(p.dt > 0))
        p.dt = 0.001;
    p.eps_vel = iGetDblOpt(inf, "PowerTrain.eps_vel", 0.001);
    p.eps_acc = iGetDblOpt(inf, "PowerTrain.eps_acc", 1e-5);
    p.Pwr_charge = iGetDblOpt(inf, "PowerTrain.Pwr_charge", 4000000);
    p.slope_Gas = iGetDblOpt(inf, "PowerTrain.slope_Gas", 1);
    p.dVelAtEnd = iGetDblOpt(inf, "PowerTrain.dVelAtEnd", 0.05) * kKmh;
    p.dVel = iGetDblOpt(inf, "PowerTrain.dVel", 1) * kKmh;
    p.P_Trq = iGetDblOpt(inf, "PowerTrain.P_Trq", truck ? 10000 : 1000);
    p.I_Trq = iGetDblOpt(inf, "PowerTrain.I_Trq", truck ? 500 : 50);
    p.Trq_Brake = iGetDblOpt(inf, "PowerTrain.Trq_Brake", truck ? 10000 : 1000);
    p.T_limit = iGetDblOpt(inf, "PowerTrain.T_limit", truck ? 60 : 30);
    mc.mass = cfg.BodyMass;

    auto fail = [&](const char *message) {
        LogErrF(EC_General, "ModelCheck PowerTrain failed: %s", message);
        OutQuant_End();
        Vehicle.PTCheckActive = 0;
        PowerTrain = saved;
        return -1;
    };
    if (!reachState(OperState_Drive))
        return fail("PT could not be started");
    DrivMan.Brake = DrivMan.BrakePark = DrivMan.Gas = 0;
    // The operator may still hold the start/stop button it started with, and it is not stepped
    // from here on: held, the button turns a powertrain started by it off again at once (outside a
    // run its state machine waits 2 ms), and no series would record a point.
    DrivMan.SST = 0;

    struct Run {
        int mode, direction;
        double v;
    };
    const double e5 = 5 * kKmh;
    std::vector<Run> runs;
    // Backward runs start from a negative speed, and electric ones from 5 km/h because no engine
    // speed has to be reached. A kind without a case gets no series and is only started and
    // switched off.
    switch (cfg.PTKind) {
    case PTKind_Generic: runs = {{SMode_EngDrive, 1, vF}, {SMode_EngDrive, -1, vB}}; break;
    case PTKind_HEV_Parallel_P1:
        runs = {{SMode_EngDrive, 1, vF}, {SMode_EngDrive, -1, vB}, {SMode_Boost, 1, vF}};
        break;
    case PTKind_HEV_Parallel_P2:
    case PTKind_HEV_AxleSplit:
        runs = {{SMode_EngDrive, 1, vF}, {SMode_EngDrive, -1, vB}, {SMode_Boost, 1, vF}, {SMode_ElecDrive, 1, e5}};
        break;
    case PTKind_HEV_PowerSplit:
        runs = {{SMode_EngDrive, 1, vF}, {SMode_Boost, 1, vF}, {SMode_ElecDrive, 1, e5}, {SMode_ElecDrive, -1, -e5}};
        break;
    case PTKind_HEV_Serial:
    case PTKind_BEV: runs = {{SMode_ElecDrive, 1, e5}, {SMode_ElecDrive, -1, -e5}}; break;
    default: break;
    }
    for (const Run &r : runs) {
        // Calc_PT has already closed its output when it fails, so only the flag and the record are
        // reset here.
        if (Calc_PT(r.mode, r.direction, r.v) < 0) {
            Vehicle.PTCheckActive = 0;
            PowerTrain = saved;
            return -1;
        }
    }
    if (!reachState(OperState_Absent))
        return fail("PT could not be switched off");
    Vehicle.PTCheckActive = 0;
    PowerTrain = saved;
    VehicleStruct_Delete();
    ModelCheck_IncrProgress(10);
    return 0;
}

} // extern "C"
