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

void take(tLaneInfo *out, const tRoadLaneListLane &lane, int right)
{
    if (out == nullptr)
        return;
    out->LaneId = lane.LaneId;
    out->isRight = right;
    out->Width = lane.Width;
    out->tMidLane = lane.tMid;
    out->Type = lane.Type;
}

int clampCount(int n)
{
    return n < 0 ? 0 : n > RoadLaneList_Max ? RoadLaneList_Max : n;
}

} // namespace

extern "C" {

void GetLanesActOnLeftRight(const tRoadLaneList *lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    for (tLaneInfo *l : {act, onLeft, onRight})
        if (l != nullptr)
            *l = tLaneInfo{-1, 0, 0.0, 0.0, 0};
    if (lanes == nullptr || lanes->iAct < 0)
        return;
    const int b = lanes->iAct;
    const int nL = clampCount(lanes->nLeft), nR = clampCount(lanes->nRight);
    if (act != nullptr)
        act->isRight = lanes->actIsRight != 0;
    if (lanes->actIsRight) {
        if (b >= nR)
            return;
        take(act, lanes->Right[b], 1);
        if (b > 0)
            take(onLeft, lanes->Right[b - 1], 1);
        else if (nL > 0)
            take(onLeft, lanes->Left[0], 0);
        if (b < nR - 1)
            take(onRight, lanes->Right[b + 1], 1);
    } else {
        if (b >= nL)
            return;
        take(act, lanes->Left[b], 0);
        if (b < nL - 1)
            take(onLeft, lanes->Left[b + 1], 0);
        if (b > 0)
            take(onRight, lanes->Left[b - 1], 0);
        else if (nR > 0)
            take(onRight, lanes->Right[0], 1);
    }
}

void GetLanesActOnLeftRight2(tRoadLaneEvalResult lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    tRoadLaneList l;
    l.nLeft = lanes.nLeft;
    l.nRight = lanes.nRight;
    l.iAct = lanes.laneIdx;
    l.actIsRight = lanes.rightSide;
    for (int k = 0; k < RoadLaneList_Max; k++) {
        const tRoadLaneEvalLane &a = lanes.left[k], &b = lanes.right[k];
        l.Left[k] = {a.width, a.tCentre, a.type, a.index};
        l.Right[k] = {b.width, b.tCentre, b.type, b.index};
    }
    GetLanesActOnLeftRight(&l, act, onLeft, onRight);
}

double CalcDeviationAngle(const double direction[2], double yaw)
{
    const double h = std::atan2(direction[1], direction[0]);
    const double a = wrap(std::fmod(yaw, TwoPi));
    return wrap(a - h);
}

} // extern "C"
