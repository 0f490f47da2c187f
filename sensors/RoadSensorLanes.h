// RoadSensorLanes.h — two helpers of the road sensor that the vehicle's road sensing shares: the
// active lane and its neighbours from a lane list, and the deviation of a heading from a
// direction on the road.
#pragma once

#include "RoadEval.h"

#ifdef __cplusplus
extern "C" {
#endif

// One lane: id (-1 none), right side of the reference line, width, lateral middle, lane type.
typedef struct tLaneInfo {
    int LaneId;
    int isRight;
    double Width;
    double tMidLane;
    int Type;
} tLaneInfo;

enum { RoadLaneList_Max = 10 };

typedef struct tRoadLaneListLane {
    double Width;
    double tMid;
    int Type;
    int LaneId;
} tRoadLaneListLane;

// The lanes at a point: index 0 is the lane nearest the reference line on each side; iAct is the
// index of the lane holding the point within its side (-1 on no lane), actIsRight that side.
typedef struct tRoadLaneList {
    int nLeft, nRight;
    int iAct;
    int actIsRight;
    tRoadLaneListLane Left[RoadLaneList_Max];
    tRoadLaneListLane Right[RoadLaneList_Max];
} tRoadLaneList;

// The active lane and the lanes to its left and right; all three cleared (lane id -1) first, and
// only those cleared when the point is on no lane.
void GetLanesActOnLeftRight(const tRoadLaneList *lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight);
// The same from the lane block of an extended evaluation, read in place.
void GetLanesActOnLeftRight2(const tRoadLaneEvalResult *lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight);
// The heading yaw minus the direction's angle atan2(y, x), both wrapped into [-pi, pi].
double CalcDeviationAngle(const double direction[2], double yaw);
// The same in two steps, for several directions against one heading: the wrapped heading, and the
// deviation of a direction from it.
double WrapHeading(double yaw);
double CalcDeviationAngleWrapped(const double direction[2], double heading);

#ifdef __cplusplus
}
#endif
