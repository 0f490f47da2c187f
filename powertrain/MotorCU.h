// MotorCU.h — the records of the motor control unit: the machines' demands and states in, their
// load commands and torque limits out, and the machines' data it is configured with.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap;

typedef struct tPTMotorCU_MachineIn {
    double Trq_trg, Trq, rotv_trg, rotv, PwrElec;
} tPTMotorCU_MachineIn;

typedef struct tPTMotorCU_MachineOut {
    double Load, TrqMot_max, TrqGen_max;
} tPTMotorCU_MachineOut;

typedef struct tPTMotorCU_MachineCfg {
    double Ratio;
    struct tLinMap *MotTrqMap;
    double rotv_Mot_max;
    struct tLinMap *GenTrqMap;
    double rotv_Gen_max;
} tPTMotorCU_MachineCfg;

typedef struct tPTMotorCU_CfgIF {
    int nMotor;
    tPTMotorCU_MachineCfg ISG;
    tPTMotorCU_MachineCfg Motor[8];
} tPTMotorCU_CfgIF;

typedef struct tPTMotorCU_IF {
    struct tPTMotorCU_CfgIF *CfgIF;
    int Ignition;
    tPTMotorCU_MachineIn ISGIn;
    tPTMotorCU_MachineIn MotorIn[8];
    int Status;
    tPTMotorCU_MachineOut ISGOut;
    tPTMotorCU_MachineOut MotorOut[8];
} tPTMotorCU_IF;

struct tInfos;

// The motor control unit slot ("PowerTrain.MCU", default kind "Basic 1"), created after the
// machines; it turns the powertrain control's demands into each machine's load.
int MotorCU_New(struct tInfos *vehicleInf); // 0, -1
int MotorCU_Calc(double dt);                // 0
// True when the unit's step, given this cycle's demands, leaves the same load for every sub-step:
// the kind "Basic" driving the starter-generator alone. Only the machine's limits then follow its
// speed, and they are read after the cycle.
int MotorCU_SteadyInCycle(void);
// True when the kind "Basic" leaves the starter-generator at zero load for the whole cycle: its
// step then changes nothing the sub-steps read but its limits, which are read after the cycle.
int MotorCU_ISGSteadyInCycle(void);
// The unit's step without the starter-generator, for the sub-steps between the first and the last
// of a cycle in which MotorCU_ISGSteadyInCycle holds (else the full step).
int MotorCU_CalcMotors(double dt);
void MotorCU_Delete(void);
int MotorCU_Register_Basic(void);

#ifdef __cplusplus
}
#endif
