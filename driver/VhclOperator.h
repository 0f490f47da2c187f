// VhclOperator.h — the vehicle operator: the person who works key, start-stop button, pedals,
// selector and parking brake until the powertrain reports the demanded operation state. Model class
// "VhclOperator" with the built-in kind "KVTOperator" and an FMU kind.
#pragma once

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Operation states as the powertrain reports them and the maneuvers demand them.
enum {
    VhclOpState_Keep = -1,
    VhclOpState_Absent = 0,
    VhclOpState_PowerOff = 1,
    VhclOpState_PowerAcc = 2,
    VhclOpState_PowerOn = 3,
    VhclOpState_Drive = 4,
    VhclOpState_User = 5
};

typedef struct tVhclOperator_CfgIF {
    int GearBoxKind;        // 1 manual gearbox (gear and clutch), otherwise a selector lever
    int StartEngineWithSST; // switched by the start-stop button instead of the key
} tVhclOperator_CfgIF;

// The record between the module and a kind, filled fresh for every call.
typedef struct tVhclOperator_IF {
    const tVhclOperator_CfgIF *CfgIF;
    int OperationState_trg;
    int OperationState;
    int OperationError;
    double Velocity;       // m/s
    char OperatorFinished; // out: the demanded state is reached
    int Key, SST;
    double Gas, Brake, BrakeLever, BrakePark, Clutch;
    int SelectorCtrl, GearNo;
    struct {
        double Ang, AngVel, AngAcc, Trq;
    } Steering;
    int UserSignal[5];
} tVhclOperator_IF;

// Start values handed to the kind's PreSimSetup.
typedef struct tVhclOperator_Start {
    int GearNo;
    int SelectorCtrl;
    double Clutch;
    double SteerAng; // rad
    double Velocity; // m/s
} tVhclOperator_Start;

// Operation signatures of the class.
typedef void *(*tVhclOperator_NewFunc)(struct tInfos *inf, const tVhclOperator_CfgIF *cfg, const char *kindKey);
typedef int (*tVhclOperator_CalcFunc)(void *instance, tVhclOperator_IF *IF, double dt);
typedef void (*tVhclOperator_DeleteFunc)(void *instance);
typedef void (*tVhclOperator_DeclQuantsFunc)(void *instance);
typedef int (*tVhclOperator_PreSimSetupFunc)(void *instance, const tVhclOperator_Start *start, tVhclOperator_IF *IF);

// The operator slot inside the maneuver module's private record.
typedef struct tVhclOperatorSlot {
    tModelDescr MDescr;
    void *MP; // the kind's instance
    tVhclOperator_CfgIF CfgIF;
    int Finished; // the last OperatorFinished the kind reported
    int LastSimState;
    int IdleOperatorActive;
    int IdleOperatorState; // -1 keep
} tVhclOperatorSlot;

void VhclOperator_Register_KVTOperator(void);
void VhclOperator_Register_FMU(void);
int VhclOperator_New(struct tInfos *testRun); // 0, -1
int VhclOperator_Calc(double dt);
void VhclOperator_Delete(void);

void *KVTOperator_New(struct tInfos *inf, const tVhclOperator_CfgIF *cfg, const char *kindKey);
int KVTOperator_Calc(void *instance, tVhclOperator_IF *IF, double dt);
void KVTOperator_Delete(void *instance);
void KVTOperator_DeclQuants(void *instance);
int KVTOperator_PreSimSetup(void *instance, const tVhclOperator_Start *start, tVhclOperator_IF *IF);

#ifdef __cplusplus
}
#endif
