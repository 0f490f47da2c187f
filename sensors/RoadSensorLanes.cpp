// RoadSensorLanes.cpp — lanes around the active one and the deviation angle of a heading.
#include "RoadSensorLanes.h"

#include <cmath>
#include <initializer_list>

namespace {

constexpr double Pi = 3.141592653589793, TwoPi = 6.283185307179586;

double wrap(double a)
{
    return a > Pi ? a - TwoPi : a < -Pi ? a + TwoPi : a;
}

void take(tLaneInfo *out, const tRoadLaneEvalLane &lane, int right)
{
    if (out == nullptr)
        return;
    out->LaneId = lane.index;
    out->isRight = right;
    out->Width = lane.width;
    out->tMidLane = lane.tCentre;
    out->Type = lane.type;
}

} // namespace

extern "C" {

void GetLanesActOnLeftRight2(tRoadLaneEvalResult lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    for (tLaneInfo *l : {act, onLeft, onRight})
        if (l != nullptr)
            *l = tLaneInfo{-1, 0, 0.0, 0.0, 0};
    const int b = lanes.laneIdx;
    const int nL = lanes.nLeft < 0 ? 0 : lanes.nLeft > ROAD_MAX_LANES ? ROAD_MAX_LANES : lanes.nLeft;
    const int nR = lanes.nRight < 0 ? 0 : lanes.nRight > ROAD_MAX_LANES ? ROAD_MAX_LANES : lanes.nRight;
    if (b < 0)
        return;
    if (lanes.rightSide) {
        if (b >= nR)
            return;
        take(act, lanes.right[b], 1);
        if (b > 0)
            take(onLeft, lanes.right[b - 1], 1);
        else if (nL > 0)
            take(onLeft, lanes.left[0], 0);
        if (b < nR - 1)
            take(onRight, lanes.right[b + 1], 1);
    } else {
        if (b >= nL)
            return;
        take(act, lanes.left[b], 0);
        if (b < nL - 1)
            take(onLeft, lanes.left[b + 1], 0);
        if (b > 0)
            take(onRight, lanes.left[b - 1], 0);
        else if (nR > 0)
            take(onRight, lanes.right[0], 1);
    }
}

double CalcDeviationAngle(const double direction[2], double yaw)
{
    const double h = std::atan2(direction[1], direction[0]);
    const double a = wrap(std::fmod(yaw, TwoPi));
    return wrap(a - h);
}

} // extern "C"
