// SteerPfeffer.h — what user code reaches of the detailed steering kind "Pfeffer" (steering wheel,
// intermediate shaft with a non-uniform joint, torsion bar, pinion and rack with hydraulic or
// electric power assistance): the outside motor torque and the hooks for own assistance, boost
// characteristics and column joints. A hook set before a test run starts is taken by its New.
#pragma once

#include "Steering.h"

#ifdef __cplusplus
extern "C" {
#endif

// Nm, additional electric motor torque from outside ("Steer.Pfeffer.EPS.Trq_Eext"); 0 at every New.
extern double SteerPfeffer;

// Own power assistance: writes AssistFrc, AssistTrqCol or AssistTrqPin of IF every sub-step h.
typedef void (*tSteerPfeffer_AssistFunc)(void *instance, tSteering_IF *IF, double h);
// Own boost characteristic: the static pressure difference (Pa) or motor current (A) for the
// measured torsion-bar torque (Nm).
typedef double (*tSteerPfeffer_BoostFunc)(tSteering_IF *IF, double trqMeas, double h);

// The upper end of the intermediate shaft in, the lower end out.
typedef struct tSteerPfeffer_NonUniform {
    double UppAng;    // rad, in
    double UppAngVel; // rad/s, in
    double Ratio;     // d LowAng / d UppAng, out
    double LowAng;    // rad, out
} tSteerPfeffer_NonUniform;
typedef int (*tSteerPfeffer_NonUniformFunc)(tSteerPfeffer_NonUniform *joint, double h);

// Each stores its function unless it is null.
void Set_UserAssistFrcFunc(tSteerPfeffer_AssistFunc f);
void Set_UserHydBoostFunc(tSteerPfeffer_BoostFunc f);
void Set_UserElecBoostFunc(tSteerPfeffer_BoostFunc f);
void Set_UserNonUniformAngFunc(tSteerPfeffer_NonUniformFunc f);

#ifdef __cplusplus
}
#endif
