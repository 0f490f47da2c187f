// RoadSensor.h — the road sensors as the other modules read them: per sensor its preview mode, the
// lane at its preview point and the deviation of the route (or path) from the vehicle there. The
// evaluation itself is not built yet: the records hold what their provider fills in.
#pragma once

#include "BdySensor.h"
#include "RoadSensorLanes.h"

#ifdef __cplusplus
extern "C" {
#endif

// Route or path values at the preview point.
typedef struct tRoadSensorCourse {
    double CurveXY;         // 1/m
    double DevAng;          // rad
    double DevDist;         // m
} tRoadSensorCourse;

typedef struct tRoadSensor {
    tBdySensor bs;          // name and mount point
    int PreviewMode;        // 0 along the route's centre line, 1 along the vehicle, 2 markers only
    double PreviewDist;     // m
    int onRoad;
    tLaneInfo LaneAct, LaneOnLeft, LaneOnRight;
    tRoadSensorCourse Route;
    tRoadSensorCourse Path;
} tRoadSensor;

extern tRoadSensor *RoadSensor;
extern int RoadSensorCount;

int RoadSensor_FindIndexForName(const char *name);   // -1 when none

#ifdef __cplusplus
}
#endif
