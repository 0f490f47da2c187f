// Motor.h — the records of the electric machines (the starter-generator and up to eight traction
// motors): interface record, configuration record, and the power element each machine draws from.
#pragma once

#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap;

// One consumer or source on a voltage level.
typedef struct tPwrElm {
    double Pwr;     // W, positive: drawn from the level
    double Voltage; // V, written by the power supply
} tPwrElm;

typedef struct tPTMotor_CfgIF {
    int Level;                 // voltage level
    double Ratio;              // machine shaft to driven shaft
    struct tLinMap *MotTrqMap; // largest motor torque over machine speed; owned by the kind
    double rotv_Mot_max;       // rad/s at the driven shaft
    struct tLinMap *GenTrqMap; // largest generator torque (positive) over machine speed
    double rotv_Gen_max;
} tPTMotor_CfgIF;

typedef struct tPTMotor_IF {
    tPTMotor_CfgIF *CfgIF;
    double rot;     // in, rad
    double rotv;    // in, rad/s
    double Voltage; // in, V
    double Load;    // in, -1..1
    double Trq;     // out, Nm
    double Inert;   // out, kgm^2
    double PwrElec; // out, W
} tPTMotor_IF;

struct tInfos;

// The operations of a machine kind.
typedef void *(*tPTMotor_NewFunc)(struct tInfos *inf, tPTMotor_CfgIF *cfg, const char *kindKey,
                                  const char *machineName);
typedef int (*tPTMotor_CalcFunc)(void *inst, tPTMotor_IF *IF, double dt);
typedef void (*tPTMotor_DeleteFunc)(void *inst);

// The machine slots: index -1 the starter-generator ("PowerTrain.MotorISG", default kind
// "Starter 1"), 0..7 the traction motors ("PowerTrain.Motor", "PowerTrain.Motor1", ...).
int Motor_New(struct tInfos *vehicleInf, int index); // 0, -1
int Motor_Calc(int index, double dt);                // 0
void Motor_Delete(int index);
// True when machine index is the kind "Starter": at zero load it gives the drive no torque and a
// fixed inertia, whatever its speed.
int Motor_IsStarter(int index);
int Motor_Register_Starter(void);
int Motor_Register_Mapping(void);
// The configuration of a machine an FMU simulates, from the FMU's own parameters: 0, -1. The
// two torque maps it builds belong to the caller.
int Motor_GetCfgOutIF(struct tInfos *inf, tPTMotor_CfgIF *cfg, const char *fmuName, const char *machineName);

#ifdef __cplusplus
}
#endif
