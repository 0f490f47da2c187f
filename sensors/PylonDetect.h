// PylonDetect.h — pylon detection on driving-course tests: each pylon marker of the road becomes
// two points across the road, and each cycle the points inside the rectangle of the vehicle's
// outline are found, the deepest intrusion measured and every new hit logged and noted.
#pragma once

#include "BdyFrame.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tRoadMarkerInfo;

typedef struct tPylonPoint {
    int number;    // +n left point, -n right point of pylon n (from 1)
    int LinkId;    // -1 on a route
    double s;      // m along the route or link
    double t_0[3]; // m, Fr0
    double dir[3]; // the road's direction at the pylon
    int hit;       // 1 when inside the outline in the last cycle
} tPylonPoint;

typedef struct tPylonDetect {
    double FL[3], FR[3], RL[3], RR[3]; // outline corners, vehicle frame
    double OverAll_1[3];               // length, width, 0
    double BBRadius, BBRadius2;        // m, m^2
    tBdyFrame *Fr1A;
    double P[3];                       // frame origin on the ground
    double ex[2], ey[2];               // frame axes on the ground
    double OC_0[4][2];                 // outline corners in Fr0 (FL, FR, RL, RR)
    double xMin, xMax, xMinBB, xMaxBB; // pylon box, and widened by BBRadius
    double yMin, yMax, yMinBB, yMaxBB;
    double MaxJutOut, CurJutOut; // m
    int nPoints;
    tPylonPoint *Points;
    int LogPre, LogSim;
    int nSPNotesMax;
} tPylonDetect;

extern tPylonDetect PylonDetect;

// Adds the two points of a pylon marker (link index, or -1 on the route); 0, or -1 when the road
// cannot be evaluated there.
int PylonAdd(int linkIndex, const struct tRoadMarkerInfo *marker);

#ifdef __cplusplus
}
#endif
