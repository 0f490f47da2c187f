// PTArchPriv.h — what the electric and hybrid powertrain kinds share beside the generic one: the
// start of a new instance, the power supply and driveline they all create first, the torque
// ratios handed to the control, the driveline step without main gearbox, the oversampling
// bookkeeping of a sub-step and the start-state and model-check calls of the component slots.
#pragma once

#include "../PTPriv.h"
#include "../drivetrain/DTPriv.h"
#include "PTHybrid.h"

#include "SimCore.h"

#include <cstdio>

namespace pt::arch {

inline bool simulating()
{
    return SimCore.State == SCState_Simulate || SimCore.State == SCState_EndIdleGet;
}

// The share of a clutch in a torque ratio: 0 open, the converter's ratio, else 1.
inline double clutchFactor(int clKind, double converterRatio)
{
    if (clKind == PTClKind_Open)
        return 0;
    return clKind == PTClKind_Converter ? converterRatio : 1;
}

// Clears the instance for a new run (after releasing what an earlier run left): ambient
// temperature, engine orientation ("Trans" exactly is transverse), wheel count and kind.
void beginInstance(tPTGeneric &g, tInfos *inf, tPowerTrain_CfgIF *cfg, int ptKind, bool engine);

// The power supply and its battery control, then the driveline with the wheels' inertias: false
// when one cannot be created.
bool newSupplyAndDriveLine(tPTGeneric &g, tInfos *inf, tPowerTrain_CfgIF *cfg);

// The gear ratios and kind of a gearbox into the powertrain configuration.
void takeGearBoxCfg(tPowerTrain_CfgIF &cfg, const tPTGearBox_CfgIF &gb);

// The number of motors of "PowerTrain.nMotor" (default 1), within lo..hi.
int motorCount(tInfos *inf, int lo, int hi);

// Motor m's ratios to each wheel through its gearbox onto drive source d, for the control.
void motorRatios(const tPTGeneric &g, int m, int d);
// The starter-generator's ratios through clutch and main gearbox onto drive source 0.
void isgRatios(const tPTGeneric &g);

// One driveline step without main gearbox: the outside torques added to the drive sources, the
// driveline kind's Calc, the support torques out (the engine mount's share only when engineMount).
// The wheel loads go in before the cycle's sub-steps and the wheel states out after them
// (DriveLine_TakeWheelLoads, DriveLine_GiveWheelStates): they stay for the cycle, and nothing in
// the sub-steps reads the powertrain's wheel states.
void driveLineDirect(double h, bool engineMount);

// Whether the car has a transmission control unit. Without one the unit only hands records on: the
// control's requests, fixed within the cycle, to the gearboxes, and their states to the control's
// next cycle, so its step is needed in the first sub-step and the last only.
inline bool tcuPresent()
{
    return powerTrain.PTTransmCU.Kind.Op[PTOp_Calc] != nullptr;
}

// After a sub-step: the watched values and, while simulating, the oscillation count.
void watchOscillation(tPTGeneric &g, bool sim);
// After the sub-steps: the oversampling rate for the next cycle, published to the module.
void adaptOSRate(tPTGeneric &g, bool sim);

// The start state: each wheel's speed and the driveline's set-up; -1 when the driveline fails.
int preSimWheels(const tPTGeneric &g, const tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
// Motor gearbox m into the given start gear at the output speed rotvOut.
int preSimGearBoxM(int m, int gear, double rotvOut);
// The transmission control unit: the start gear of the main gearbox, then of motor gearboxes 0..7.
int preSimTransmCU(const int gears[9]);
int preSimClutch(double pos, double rotvIn);
int preSimGearBox(int gear, double rotvOut, double rotvIn);

// The model check: the header line, then the kinds' own checks (the last result counts).
FILE *modelCheckBegin(const char *header);
void modelCheckEngine(tInfos *inf, int &result);
void modelCheckClutch(tInfos *inf, int &result);
void modelCheckGearBox(tInfos *inf, int &result);
void modelCheckGearBoxM(int m, tInfos *inf, int &result);
void modelCheckDriveLine(tInfos *inf, int &result);

// The warning when the starter-generator cannot turn as fast as the engine.
void warnGeneratorSpeed(const char *who);

// "PT.OSRate".
void declOSRate(tPTGeneric &g);

} // namespace pt::arch
