// LineSensor.h — line sensors: the road's line tracks (markings, borders, barriers) in a sensor's
// field of view, split into lines left and right of it and ordered by lateral distance, nearest
// first; and the line selection ("LDSwitches.") that publishes the points of one chosen left and
// right line.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LineSensor_MaxLines = 25, LineSensor_MaxPoints = 200, LineSensor_nSelPoints = 30 };

typedef struct tLineSensorLine {
    int Id;   // -1 when empty
    int Type; // 0 .. 12
    int ColorCode;
    double Width, Height;                // m
    int nP;                              // points
    double P_0[LineSensor_MaxPoints][3]; // Fr0
    double P_S[LineSensor_MaxPoints][3]; // sensor coordinates (or mount-frame axes, see PosInFrB)
    double LatOffset;                    // m, lateral distance from the sensor, positive to the left
} tLineSensorLine;

typedef struct tLineSensor {
    tBdySensor bs;                 // name and mount point
    double range;                  // m
    double alpha, theta;           // rad, half apertures
    double rot[3];                 // rad
    double rx_ext, ry_ext, rz_ext; // rad, external motion
    double tx_ext, ty_ext, tz_ext; // m
    double pos[3];                 // Fr0, at the last update
    double S[3][3];                // sensor to Fr0
    double TimeStamp;              // s of the last update
    int UpdRate;                   // Hz
    int nLine_Left;
    tLineSensorLine LLines[LineSensor_MaxLines];
    int nLine_Right;
    tLineSensorLine RLines[LineSensor_MaxLines];
} tLineSensor;

extern tLineSensor *LineSensor;
extern int LineSensorCount;

int LineSensor_FindIndexForName(const char *name); // -1 when none
// The quantities of the sensors, bound to their records, or with flag 1 to a dummy record.
void LineSensor_DeclQuants(int flag);

#ifdef __cplusplus
}
#endif
