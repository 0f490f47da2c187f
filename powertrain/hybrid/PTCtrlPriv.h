// PTCtrlPriv.h — what the electric and hybrid control kinds share: the kind-key check, the drive
// sources the traction motors may sit on, the top speed of the motors, the rows of the ratio table,
// the split of the driver's torque between the motors, the motors' battery limits, the outside
// torque targets, the regenerative brake report, switching machines off and the gear request.
#pragma once

#include "../PTPriv.h"
#include "PTHybridControl.h"

#include <cmath>

namespace pt::ctrl {

inline constexpr const char *kPrefix = "PowerTrain.Control.";

// The kind key's version within 0..1; false after the parser's message.
bool kindOk(tInfos *inf, const char *kindKey);

// A sweep over a speed range in equal steps, counted: the given step, coarser where the range would
// need more than a bounded number of them (a parameter file's absurd top speed must neither hang
// the start or a cycle nor stall a sum that no longer grows).
struct Sweep {
    double step;
    long count; // the points from + k * step, k = 0 .. count - 1
};
inline Sweep sweep(double from, double to, double step, double maxSteps, bool withEnd = false)
{
    const double range = to - from;
    if (!(range >= 0) || !std::isfinite(range))
        return {step, 0};
    if (range / step > maxSteps)
        step = range / maxSteps;
    return {step, (long)(withEnd ? std::floor(range / step) + 1 : std::ceil(range / step))};
}
inline constexpr double kMaxSweepNew = 200000; // at creation
inline constexpr double kMaxSweepCycle = 5000; // per cycle

// A target value that is set.
inline bool isSet(double v)
{
    return v != PT_NOTSET;
}

// No load, no torque and no speed target for the machine.
inline void machineOff(tPTControl_MachineOut &m)
{
    m.Load = 0;
    m.Trq_trg = m.rotv_trg = PT_NOTSET;
}

// The drive sources of nMotor traction motors as a battery-electric drive takes them (ds0 ..): 0,
// or -1 after the message; twoDiff is set for two motors on the front and rear differentials.
int checkMotorSources(const tPTControl_CfgIF &cfg, int nMotor, const char *msg, int &twoDiff);

// The top speed of the motors first..last-1 against the air drag, each limited by its own top
// speed through its gearbox (and the differential where it drives one); -1 without the data.
double motorsVelocityMax(const tPTControl_CfgIF &cfg, int first, int last);

// Row m+1 of the ratio table from motor m's ratios, the effective ratios times factor.
void motorRow(tPTRatioTable &t, const tPTControl_IF &IF, int m, int nWheels, double factor);

// The driver's torque share of each motor 0..nMotor-1 by its position (f: front share); a motor
// that fits no rule keeps its share.
void torqueSplit(double *split, int nMotor, int twoDiff, const int *pos, double f);

// Motor m's torque demand: its share of T, turned for reverse where its gearbox does not turn it.
double motorDemand(const tPTControl_IF &IF, int m, double share, double T);

// The battery's power budget for the motors 0..nMotor-1 by their shares, with dP the power of the
// other users of the HV1 level (dPGen for the generating budget): their torque limits in the
// interface record.
void limitMotorsByBattery(tPTControl_IF &IF, int first, int last, const double *split, double dP, double dPGen);

// The power of the other users of the HV1 level that the motors' budget reckons with, filtered in
// `filt` (time constant tFilter); the motoring budget takes a draw that grew at once (the
// starter-generator spinning the engine up), the generating budget a charge that grew.
struct OthersPower {
    double motoring, generating;
};
OthersPower othersPower(double &filt, double present, double dt, double tFilter);

// An outside torque target of motor m (its drive source d, else its gearbox's), within its limit.
void motorTargetOverride(tPTControl_IF &IF, int m, int d);

// The regenerative brake torque each wheel can take from the motors first..last-1, and in mode 1
// takes (with demands[m], T the driver's torque).
void regenReport(tPTControl_IF &IF, const tPTRatioTable &t, int nWheels, int first, int last, const double *demands,
                 double T, int mode);

// The main gearbox's gear target: the driver's with a manual gearbox, or with the selector in
// manual mode while driving an automatic that offers it; else none.
void mainGearRequest(tPTControl_IF &IF, int gbKind);

} // namespace pt::ctrl
