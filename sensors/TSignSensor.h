// TSignSensor.h — traffic sign sensors: the road's traffic signs inside a sensor's field of view
// and range, nearest first, with their position relative to the sensor and their description; all
// sign types, or a selection of up to 10 types with up to 4 signs each.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { TSignSensor_MaxSigns = 40, TSignSensor_MaxSelTypes = 10, TSignSensor_SignsPerType = 4 };

typedef struct tTSignBoard {
    char Type[32];
    char Text[256];
    int Id; // sign type id, -1 when empty
    float val0, val1;
} tTSignBoard;

// One observed sign.
typedef struct tTSignObs {
    unsigned char facing; // 1 when its face is turned towards the sensor
    double ObjId;         // -1 when empty
    double pos[3];        // m, Fr0
    double ds[3];         // m, relative to the sensor (sensor axes, or body-frame axes)
    double ds_p;          // m, distance
    double zMount;        // m, above the base of its mount
    double Detectability;
    tTSignBoard Main;
    int TwoSided;
    tTSignBoard Suppl0, Suppl1;
} tTSignObs;

typedef struct tTSignSensor {
    tBdySensor bs;
    double range;                  // m
    double alpha, theta;           // rad, half apertures
    double rot[3];                 // rad
    double rx_ext, ry_ext, rz_ext; // rad, external motion
    double tx_ext, ty_ext, tz_ext; // m
    double pos[3];                 // m, Fr0, at the last update
    double Tr[3][3];               // sensor to Fr0
    double TimeStamp;              // s
    int UpdRate;                   // Hz
    int nSign;
    tTSignObs Sign[TSignSensor_MaxSigns];
} tTSignSensor;

extern tTSignSensor *TSignSensor;
extern int TSignSensorCount;
extern int TSignCountMax;
extern int nSignMax;

int TSignSensor_FindIndexForName(const char *name); // -1 when none

#ifdef __cplusplus
}
#endif
