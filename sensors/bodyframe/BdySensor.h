// BdySensor.h — body sensors: measuring points with their own orientation mounted on a body frame,
// giving position, velocity, acceleration, angular velocity and angular acceleration of the point
// in Fr0 and, on request, in the sensor's own axes; and the reading of a sensor's mounting from a
// parameter file. Every environment sensor begins with one.
#pragma once

#include <stdint.h>

#include "BdyFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Signal selection bits.
enum { BdySensor_Global = 1, BdySensor_Local = 2, BdySensor_NoGravity = 0x100 };

typedef struct tBdySensor {
    char Name[16];    // at most 15 characters
    uint64_t Signals; // BdySensor_* bits; other bits are kept
    double rot[3];    // mounting angles about x, y, z, rad
    double pos[3];    // mounting position from the frame origin, frame axes, m
    double Pos_0[3];
    double Vel_B[3];
    double Vel_0[3];
    double Acc_B[3]; // with the gravity term unless BdySensor_NoGravity
    double Acc_0[3]; // without gravity
    double Omega_B[3];
    double Omega_0[3];
    double Alpha_B[3];
    double Alpha_0[3];
    double pos_Fr[3]; // working copy of pos the kinematics use
    double r_0[3];    // the mounting offset in Fr0, from the last computation
    tBdyFrame *Frame; // not owned
} tBdySensor;

void BdySensor_Clear(tBdySensor *sensor);
int BdySensor_ClearVel(tBdySensor *sensor);
// Mounts the sensor on the named frame (fallback Vehicle_Fr1A); 0, or -1 (logged).
int BdySensor_Init(tBdySensor *sensor, const double pos[3], const double rot[3], const char *name,
                   const char *frameName);
int BdySensor_SelectSignals(tBdySensor *sensor, uint64_t selection);
int BdySensor_CalcSpX(tBdySensor *sensor); // computes now; 0
int BdySensor_Calc(tBdySensor *sensor);    // computes in StartLastCycle..EndIdleSet (0), else 1

// Mounting under a key prefix (".name", ".pos", ".rot", ".Mounting"); 0, or -1 with a cleared
// sensor and "Can't get parameters for body sensor '<prefix>'".
int iGetBdySensor(struct tInfos *inf, const char *prefix, tBdySensor *sensor);
int iGetNamedBdySensor(struct tInfos *inf, const char *prefix, tBdySensor *sensor);
int iGetBdySensorDefMount(struct tInfos *inf, const char *prefix, tBdySensor *sensor, const char *defMount);

#ifdef __cplusplus
}
#endif
