// DriveLine.h — the driveline component (differentials, shafts, wheels): per-wheel and
// per-drive-source interface record and configuration record, and the driveline slot that creates
// the kind the vehicle names, hands wheel loads and the gearbox's torque to it every sub-step and
// passes wheel speeds and support torques on to the powertrain.
#pragma once

#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Drive-source positions (ds[].Pos).
enum {
    PTDSPos_NoPosition = 0,
    PTDSPos_Center = 1,
    PTDSPos_Front = 2,
    PTDSPos_Rear = 3,
    PTDSPos_FL = 8,
    PTDSPos_FR = 9,
    PTDSPos_RL = 10,
    PTDSPos_RR = 11
};

typedef struct tPTDriveLine_CfgIF {
    int nWheels;
    double Wheel_Iyy[8]; // kgm^2
    double iDiff_mean;
    struct {
        int Pos;
    } ds[8];
    int nDriveSrc;
} tPTDriveLine_CfgIF;

typedef struct tPTDriveLine_IF {
    tPTDriveLine_CfgIF *CfgIF;
    struct {
        double Trq_Brake, Trq_T2W, Trq_WhlBearing;
    } WheelIn[8]; // in
    struct {
        double Inert_in, Trq_in;
    } DriveIn[8];          // in
    tPTTrq3 Trq_Supp2Bdy1; // out
    tPTTrq3 Trq_Supp2Bdy1B;
    tPTTrq2 Trq_Supp2BdyEng;
    double iDiff_mean;
    struct {
        double rot, rotv, Trq_B2W, Trq_Drive, Trq_Supp2WC;
    } WheelOut[8];
    struct {
        double rot_in, rotv_in, i_D2W[8];
    } DriveOut[8];
} tPTDriveLine_IF;

// The operations of a driveline kind (its New takes no key suffix).
typedef void *(*tPTDriveLine_NewFunc)(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindKey);
typedef int (*tPTDriveLine_CalcFunc)(void *inst, tPTDriveLine_IF *IF, double dt);
typedef void (*tPTDriveLine_DeleteFunc)(void *inst);
typedef void (*tPTDriveLine_DeclQuantsFunc)(void *inst);
typedef int (*tPTDriveLine_ModelCheckFunc)(void *inst, struct tInfos *inf);
typedef int (*tPTDriveLine_PreSimSetupFunc)(void *inst, void *pre, tPTDriveLine_IF *IF);

// Clears the driveline record and the outside drive-source torques.
void DriveLine_InitDefault(void);
int DriveLine_New(struct tInfos *vehicleInf); // 0, -1 (the slot is then empty)
// One sub-step: the wheel loads of the powertrain record in, the step, the wheel states back.
void DriveLine_Calc(double dt);
// The same in three parts, for an architecture whose wheel loads stay and whose wheel states no one
// reads within a cycle: the loads once before the sub-steps, the states once after them.
void DriveLine_TakeWheelLoads(void);
void DriveLine_Step(double dt);
void DriveLine_GiveWheelStates(void);
int DriveLine_Delete(void); // 0
void DriveLine_DeclQuants(void);
// Mean differential ratio and drive-source positions from "PowerTrain.DL.*" keys; 0, or -1 when
// an error was logged.
int DriveLine_GetCfgOutIF(struct tInfos *inf, tPTDriveLine_CfgIF *cfg, const char *kindName);
// Clears the torques into all drive sources; before any component of a sub-step adds its own.
void DriveTrq_Reset(void);

#ifdef __cplusplus
}
#endif
