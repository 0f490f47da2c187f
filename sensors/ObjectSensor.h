// ObjectSensor.h — the object sensors as the other modules read them: per sensor its mount point,
// the objects within its observation radius and its relevant target, and the look-ups by name and
// object id. The detection itself is not built yet: the records hold what their provider fills in.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

// One measuring point on an object, relative to the sensor: vector and magnitude of the distance
// and of the relative speed, azimuth and elevation.
typedef struct tObjectSensorPnt {
    double ds[3];           // m, sensor axes
    double dv[3];           // m/s, sensor axes
    double r_zyx[3];        // rad, the object's orientation relative to the sensor
    double ds_p;            // m, distance ("NearPnt.ds")
    double dv_p;            // m/s, range rate, negative when approaching ("NearPnt.dv")
    double alpha_p;         // rad, azimuth
    double theta_p;         // rad, elevation
} tObjectSensorPnt;

// One traffic object as seen by one sensor.
typedef struct tObjectSensorObj {
    int ObjId;              // -1 in the dummy record
    char name[12];
    double width, height, length, zOffset;   // m
    int obsv, dtct, InLane;
    tObjectSensorPnt RefPnt;
    tObjectSensorPnt NearPnt;
} tObjectSensorObj;

typedef struct tObjectSensor {
    int isDriver;           // 1 for the driver's own sensors
    tBdySensor bs;          // name and mount point (bs.pos[0]: mounting position x)
    double range;           // m
    double alpha, theta;    // rad, half apertures
    int nObsv;              // objects within the observation radius
    int *ObsvIds;           // their global object ids (not owned here)
    tObjectSensorObj relvTgt;   // the relevant target, or the dummy record (ObjId -1)
    int relvTgtObjId;       // -1 none
    int dtct;               // 1 when a relevant target is selected
} tObjectSensor;

extern tObjectSensor *ObjectSensor;      // user sensors first, then the driver's own
extern int ObjectSensorCount;            // user sensors
extern int DrvObjectSensorCount;         // the driver's own sensors
extern int ObjectSensorCountTot;
extern int ObjectSensorCountMax;         // allocated records

int ObjectSensor_FindIndexForName(const char *name);   // -1 when none
void ObjectSensor_Enable(int index);
void ObjectSensor_Disable(int index);
// The sensor's record of one object, or null.
tObjectSensorObj *ObjectSensor_GetObjectByObjId(int index, int objId);

#ifdef __cplusplus
}
#endif
