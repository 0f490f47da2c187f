// RoadSensor.h — road sensors: properties of the road at a preview point ahead of the vehicle,
// either on the vehicle's route (route and path deviation, slopes, curvature, lanes), below a point
// fixed to the body (road point and normal), or the attributes of the road markers passed.
#pragma once

#include "BdySensor.h"
#include "RoadSensorLanes.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { RoadSensor_nAttrib = 32 };

// Route or path values at the preview point.
typedef struct tRoadSensorCourse {
    double t[3];         // m, the point
    double Tr2Fr0[3][3]; // columns: road direction, lateral direction, normal
    double ex[3], ey[3], ez[3];
    double LongSlope; // rad
    double LatSlope;  // rad
    double CurveXY;   // 1/m
    double DevAng;    // rad
    double DevDist;   // m
} tRoadSensorCourse;

typedef struct tRoadSensor {
    tBdySensor bs;      // name and mount point
    int PreviewMode;    // 0 along the route, 1 along the vehicle, 2 road markers only
    double PreviewDist; // m
    int onRoad;         // 1 when the last evaluation succeeded
    double t[3];        // m, road point below the preview point (mode 1)
    double Z_0[3];      // road normal there
    double sPreview;    // m, route coordinate of the preview point (modes 0 and 2)
    tRoadLaneList Lanes;
    tLaneInfo LaneAct, LaneOnLeft, LaneOnRight;
    tRoadSensorCourse Route;
    tRoadSensorCourse Path;
    double RMarkerAttrib[RoadSensor_nAttrib]; // -1 for no value
} tRoadSensor;

extern tRoadSensor *RoadSensor;
extern int RoadSensorCount;
extern int RoadSensorCountMax;

int RoadSensor_FindIndexForName(const char *name); // -1 when none

#ifdef __cplusplus
}
#endif
