// RoadSensorLanes.h — two helpers of the road sensor that the vehicle's road sensing shares: the
// active lane and its neighbours from a lane evaluation, and the deviation of a heading from a
// direction on the road.
#pragma once

#include "RoadEval.h"

#ifdef __cplusplus
extern "C" {
#endif

// One lane: id (-1 none), right side of the reference line, width, lateral middle, lane type.
typedef struct tLaneInfo {
    int    LaneId;
    int    isRight;
    double Width;
    double tMidLane;
    int    Type;
} tLaneInfo;

// The active lane of the evaluation and the lanes to its left and right; all three cleared (lane
// id -1) first, and only those cleared when the point is on no lane.
void GetLanesActOnLeftRight2(tRoadLaneEvalResult lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight);
// The heading yaw minus the direction's angle atan2(y, x), both wrapped into [-pi, pi].
double CalcDeviationAngle(const double direction[2], double yaw);

#ifdef __cplusplus
}
#endif
