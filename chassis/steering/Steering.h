// Steering.h — the steering module: the steering-wheel input of the vehicle control turned into the
// steering-wheel state and the rack travel at the steered wheels by one steering kind of model
// class "Steering" per test run, wrapped in a fixed pre- and post-processing step.
#pragma once

#include "Ctrl.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// Input kinds a steering kind accepts, and the input the driver should give.
enum { SteerInput_Angle = 0, SteerInput_Torque = 1, SteerInput_AngleAndTorque = 2 };
// Current input mode (Steering.SteerBy).
enum { SteerBy_None = 0, SteerBy_Angle = 1, SteerBy_Torque = 2 };

typedef struct tSteering_CfgIF {
    double Ang;       // rad, steering-wheel angle at test-run start
    double PosSign;   // +1 or -1: a positive wheel angle steers the front-left wheel positively
    int SInputKind;   // SteerInput_*
    int PrefByDriver; // 0 angle, 1 torque
} tSteering_CfgIF;

// One steered side: what the car hands in (Frc, Inert) and the rack state at this wheel.
typedef struct tSteering_Side {
    double Frc;        // N, force of the wheel on its steer coordinate
    double Inert;      // kg, inertia of the wheel on its steer coordinate
    double q, qp, qpp; // m, m/s, m/s^2
    double iSteer2q;   // m/rad, current rack travel per steering-wheel angle
} tSteering_Side;

typedef struct tSteering_IF {
    tSteering_CfgIF *CfgIF;
    unsigned SteerBy;                                         // SteerBy_*
    double WhlAng, WhlAngVel, WhlAngAcc;                      // rad, rad/s, rad/s^2
    double WhlTrq;                                            // Nm
    double WhlTrqStatic;                                      // Nm, balances the rack forces statically
    double AssistFrc, AssistTrqCol, AssistTrqPin;             // N, Nm, Nm
    double AssistFrc_Ext, AssistTrqCol_Ext, AssistTrqPin_Ext; // N, Nm, Nm; written from outside
    tSteering_Side L, R;                                      // front left and right
    tSteering_Side RL, RR;                                    // rear steer coordinates, written from outside
} tSteering_IF;

extern tSteering_IF Steering;

// Operations of a steering kind, as its descriptor's slots 1 to 4 hold them.
typedef void *(*tSteering_NewFunc)(struct tInfos *Inf, tSteering_CfgIF *CfgIF, const char *KindKey);
typedef int (*tSteering_CalcFunc)(void *MP, tSteering_IF *IF, double dt);
typedef void (*tSteering_DeleteFunc)(void *MP);
typedef void (*tSteering_DeclQuantsFunc)(void *MP);

// The frame's own record: the kind of the test run, its configuration and the controller that
// turns an angle input into a steering-wheel torque for kinds driven by torque.
typedef struct tSteering {
    tSteering_NewFunc New;
    tSteering_CalcFunc Calc;
    tSteering_DeleteFunc Delete;
    tSteering_DeclQuantsFunc DeclQuants;
    void *MP; // the kind's instance
    tSteering_CfgIF CfgIF;
    tCtrl Ctrl;
    int GetIdleCtrlOn;
    int Ang2TrqWithCtrl;
} tSteering;

extern tSteering steering;

void Steering_Init(void);
void Steering_DeclQuants(void);
int Steering_New(struct tInfos *VehicleInf); // 0, -1
int Steering_Calc(double dt);                // 0, 1 skipped, -1 the kind failed
int Steering_CalcPre(double dt);             // 1: skip the step
int Steering_CalcPost(double dt);
void Steering_Delete(void);
void Steering_Cleanup(void);
int Steering_ModelCheck_BeforePre(struct tInfos *Inf);
// Clears the per-cycle outputs of the steering record (wheel angle, torques, assistance, the front
// racks and, with WithRear, the rear steer coordinates); configuration and steering mode stay. The
// model checks call it around their probes so that no probe leaks into the next step.
void Steering_ClearOutputs(int WithRear);
// Configuration of an FMU steering from its plug-in parameters; 0, -1 after logging.
int Steering_GetCfgOutIF(struct tInfos *Inf, tSteering_CfgIF *CfgIF, const char *Name);
const char *Steering_SteerBy_Str(unsigned SteerBy);

int Steering_Register_Dummy(void);
int Steering_Register_GenAngle(void); // as "Classic" and "GenAngle"
int Steering_Register_GenTorque(void);
int Steering_Register_Pfeffer(void);
void Steering_Register_FMU(void);

// Steering ratio characteristics from a one-row-per-angle table under Key: rack travel over the
// steering-wheel angle, its slope (m/rad) and the inverse, in rad and m, rack travel times PosSign.
// *Mode: 1 "Variable", 2 "Mapping". 0, or -1 after logging; maps already made are handed over
// even then and belong to the caller (LMDelete).
int GetLMRackTrvlFromInf(struct tInfos *Inf, const char *Key, const char *MsgPrefix, struct tLinMap **Angle2Q,
                         struct tLinMap **Angle2Ratio, struct tLinMap **Q2Angle, double PosSign, int *Mode);
// The same for a steering gear with a pitman arm (all angles in rad, values times Scale). *Mode
// is read too: an unknown kind follows the mode the caller preset, or gives no maps.
int GetLMPitArmTrvlFromInf(struct tInfos *Inf, const char *Key, const char *MsgPrefix, struct tLinMap **Angle2Pit,
                           struct tLinMap **Angle2PitSlope, struct tLinMap **Pit2Angle, double Scale, int *Mode);

#ifdef __cplusplus
}
#endif
