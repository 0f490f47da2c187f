// LineSensor.h — the line sensors as the other modules read them: per sensor the lane markings and
// other line tracks found left and right of it, nearest first, and the line selection
// ("LDSwitches.") that chooses the lines whose points are published. The detection itself is not
// built yet: the lists hold what their provider fills in.
#pragma once

#include "BdySensor.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LineSensor_MaxLines = 25 };

typedef struct tLineSensorLine {
    int Id;                 // -1 when empty
    int Type;               // 0 .. 12
    int ColorCode;
    double Width, Height;   // m
    double LatOffset;       // m, lateral distance from the sensor, positive to the left
} tLineSensorLine;

typedef struct tLineSensor {
    tBdySensor bs;          // name and mount point
    double range;           // m
    double TimeStamp;       // s of the last update
    int nLine_Left;
    tLineSensorLine LLines[LineSensor_MaxLines];
    int nLine_Right;
    tLineSensorLine RLines[LineSensor_MaxLines];
} tLineSensor;

extern tLineSensor *LineSensor;
extern int LineSensorCount;

int LineSensor_FindIndexForName(const char *name);   // -1 when none

#ifdef __cplusplus
}
#endif
