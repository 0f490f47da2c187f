// ParkLock.h — the park lock of the automatic gearboxes: a spring-damper that holds the gearbox
// output shaft from the angle at which the park request was set.
#pragma once

#include "GearBox.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tParkLock {
    int Request;        // the request last seen; 0 released
    double c;           // Nm/rad
    double d;           // Nms/rad
    double rot_Engaged; // rad, output angle when the lock engaged
} tParkLock;

// Reads "ParkLock.c" and "ParkLock.d" behind the prefix (ending in "."); null only without memory.
tParkLock *ParkLock_New(struct tInfos *inf, const char *prefix, const char *name);
// The lock's torque on the output shaft, Nm.
double ParkLock_Calc(tParkLock *pl, const tPTGearBox_IF *IF);
void ParkLock_Delete(tParkLock *pl);

#ifdef __cplusplus
}
#endif
