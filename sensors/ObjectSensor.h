// ObjectSensor.h — idealised target sensors on the vehicle and its trailers: per traffic object
// whether it lies within the observation radius and the field of view, where its reference point
// and its nearest visible point lie relative to the sensor, and the relevant target picked by lane
// tracking or as the closest object. The driver model has two sensors of its own ("Driver_FRWD",
// "Driver_OTR") after the user's.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

// One measuring point on an object, relative to the sensor: vector and magnitude of the distance
// and of the relative speed, azimuth and elevation.
typedef struct tObjectSensorPnt {
    double ds[3];    // m, sensor axes
    double dv[3];    // m/s, sensor axes
    double r_zyx[3]; // rad, the object's orientation relative to the sensor
    double ds_p;     // m, distance ("<point>.ds")
    double dv_p;     // m/s, range rate, negative when approaching ("<point>.dv")
    double alpha_p;  // rad, azimuth
    double theta_p;  // rad, elevation
} tObjectSensorPnt;

// One traffic object as seen by one sensor.
typedef struct tObjectSensorObj {
    int ObjId; // -1 in the dummy record
    char name[12];
    double width, height, length, zOffset; // m
    int obsv, dtct, InLane;
    tObjectSensorPnt RefPnt;
    tObjectSensorPnt NearPnt;
    double IncAngle_alpha, IncAngle_beta;                // rad, at the nearest point ("ImageArea")
    double ImgArea_NearP, ImgArea_LeftP, ImgArea_RightP; // -1 left edge .. +1 right edge, -2 none
} tObjectSensorObj;

enum { ObjSens_TrackNone = 0, ObjSens_LaneTracking = 1, ObjSens_ClosestObject = 2 };

typedef struct tObjectSensor {
    int isDriver;                  // 1 for the driver's own sensors
    tBdySensor bs;                 // name and mount point (bs.pos: mounting position in its frame)
    double range;                  // m
    double alpha, theta;           // rad, half apertures
    double rot[3];                 // rad, z-y-x mounting angles; x is always 0
    double rx_ext, ry_ext, rz_ext; // rad, external motion (written from outside)
    double tx_ext, ty_ext, tz_ext; // m, in the mount frame's axes
    double pos[3];                 // m, sensor position, Fr0, at the last update
    double Tr[3][3];               // sensor axes to Fr0 at the last update (columns: the axes)
    int tracking;                  // ObjSens_*
    int nObsv;                     // objects within the observation radius
    int *ObsvIds;                  // their global object ids, in traffic order (owned)
    tObjectSensorObj relvTgt;      // the relevant target, or the dummy record (ObjId -1)
    int relvTgtObjId;              // -1 none
    int dtct;                      // 1 when a relevant target is selected
    double DrvLaneCurv;            // 1/m, estimated curvature of the own lane (lane tracking)
    int UpdRate;                   // Hz
    double TimeStamp;              // s, time of the last update
} tObjectSensor;

extern tObjectSensor *ObjectSensor; // user sensors first, then the driver's own
extern int ObjectSensorCount;       // user sensors (vehicle, trailer, second trailer)
extern int DrvObjectSensorCount;    // the driver's own sensors
extern int ObjectSensorCountTot;
extern int ObjectSensorCountMax;          // allocated records
extern int ObsvRadius, ObsvRadiusDrv;     // m, observation radius of user and of driver sensors
extern int ObsvRadius_2, ObsvRadiusDrv_2; // m^2

int ObjectSensor_FindIndexForName(const char *name); // -1 when none
tObjectSensor *ObjectSensor_GetByIndex(int index);   // null outside the sensors
int ObjectSensor_Enable(int index);                  // 0, -1 outside the sensors
int ObjectSensor_Disable(int index);
// The sensor's record of one traffic object (by traffic index, by global id, by names), or null.
tObjectSensorObj *ObjectSensor_GetObject(int index, int trfId);
tObjectSensorObj *ObjectSensor_GetObjectByObjId(int index, int objId);
tObjectSensorObj *ObjectSensor_GetObjectForName(const char *sensorName, const char *objectName);

#ifdef __cplusplus
}
#endif
