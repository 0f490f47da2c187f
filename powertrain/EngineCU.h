// EngineCU.h — the engine control unit: turns the powertrain control's speed, torque or load demand
// into the engine's load command with PI controllers, an idle speed controller and fuel cut-off,
// and publishes the engine's torque limits at its current speed. Kind "Basic" is built in.
#pragma once

#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

typedef struct tPTEngineCU_CfgIF {
    double rotv_off, rotv_max, rotv_idle, rotv_opt; // rad/s
    struct tLinMap *TrqFull, *TrqDrag, *TrqOpt;     // owned by the engine
} tPTEngineCU_CfgIF;

typedef struct tPTEngineCU_IF {
    tPTEngineCU_CfgIF *CfgIF;
    int Ignition;    // in
    int set_ISC;     // in: idle speed control requested
    double Trq_trg;  // in, Nm or PT_NOTSET
    double Trq;      // in, Nm (with the outside torque on the shaft)
    double rotv_trg; // in, rad/s or PT_NOTSET
    double rotv;     // in, rad/s
    double rot;      // in, rad
    double FuelFlow; // in, l/s
    int Status;      // out
    int FuelCutOff;  // in: PT_NOTSET, 1 or 0; out: the decision
    char Engine_on;  // out
    double Load;     // in: demand; out: command 0..1
    double TrqDrag;  // out, Nm (<= 0)
    double TrqFull;  // out, Nm (>= 0)
    double TrqOpt;   // out, Nm (>= 0)
} tPTEngineCU_IF;

// The instance of kind "Basic".
typedef struct tEngineCU_Basic {
    double rotv_idle, rotv_off, rotv_max;
    struct tLinMap *TrqFull, *TrqDrag, *TrqOpt;
    double Trq_lim;    // Nm, writable from outside
    double LimiterInt; // integrator of the torque limiter
    double Load_lim;   // upper bound of the load command, writable from outside
    struct {
        double P, I, Load_P, Load_I;
    } TrqCtrl;
    struct {
        double P, I, Load_P, Load_I;
    } RotvCtrl;
    struct {
        int Active;
        double rotvOff;  // rad/s
        double rotvDiff; // rotv_idle - rotv
        double Load, Load_I, Load_P;
        double P, I, LoadMax;
    } ISCtrl;
    double nFuelCutOff;  // rad/s
    int CurvesShareAxis; // full-load and drag curve over the same speeds: one look-up for both
} tEngineCU_Basic;

int EngineCU_New(struct tInfos *vehicleInf); // 0, -1
int EngineCU_Calc(double dt);                // 0
void EngineCU_Delete(void);
void EngineCU_DeclQuants(void);
int EngineCU_Register_Basic(void);

#ifdef __cplusplus
}
#endif
