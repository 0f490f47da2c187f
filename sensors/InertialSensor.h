// InertialSensor.h — inertial and slip-angle sensors: thin modules over body sensors, configured in
// the vehicle file and the trailer files, whose records stay from one test-run start to the next.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

// Motion of a mount point in Fr0 and, on request, in the point's own axes.
extern tBdySensor *InertialSensor;
extern int InertialSensorCount;
extern int InertialSensorCountMax;

// The angle between a mount point's x axis and its velocity.
typedef struct tSAngleSensor {
    tBdySensor bs;
    double Ang; // rad
} tSAngleSensor;

extern tSAngleSensor *SAngleSensor;
extern int SAngleSensorCount;
extern int SAngleSensorCountMax;

// -1 when none, and always once the start has gone past StartWait.
int InertialSensor_FindIndexForName(const char *name);
int SAngleSensor_FindIndexForName(const char *name);
tBdySensor *InertialSensor_GetByIndex(int index); // null outside 0 .. count-1
tSAngleSensor *SAngleSensor_GetByIndex(int index);

#ifdef __cplusplus
}
#endif
