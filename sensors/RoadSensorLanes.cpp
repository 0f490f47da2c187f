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

void clear(tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    for (tLaneInfo *l : {act, onLeft, onRight})
        if (l != nullptr)
            *l = tLaneInfo{-1, 0, 0.0, 0.0, 0};
}

// The active lane and its neighbours in a list of either form; lane(right, k) is the k-th lane of
// a side, so an evaluation's lane block is read in place rather than copied into a list first.
template <class LaneOf>
void actOnLeftRight(int iAct, int actIsRight, int nLeft, int nRight, LaneOf lane, tLaneInfo *act, tLaneInfo *onLeft,
                    tLaneInfo *onRight)
{
    clear(act, onLeft, onRight);
    if (iAct < 0)
        return;
    const int b = iAct;
    const int nL = clampCount(nLeft), nR = clampCount(nRight);
    if (act != nullptr)
        act->isRight = actIsRight != 0;
    if (actIsRight) {
        if (b >= nR)
            return;
        take(act, lane(true, b), 1);
        if (b > 0)
            take(onLeft, lane(true, b - 1), 1);
        else if (nL > 0)
            take(onLeft, lane(false, 0), 0);
        if (b < nR - 1)
            take(onRight, lane(true, b + 1), 1);
    } else {
        if (b >= nL)
            return;
        take(act, lane(false, b), 0);
        if (b < nL - 1)
            take(onLeft, lane(false, b + 1), 0);
        if (b > 0)
            take(onRight, lane(false, b - 1), 0);
        else if (nR > 0)
            take(onRight, lane(true, 0), 1);
    }
}

} // namespace

extern "C" {

void GetLanesActOnLeftRight(const tRoadLaneList *lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    if (lanes == nullptr) {
        clear(act, onLeft, onRight);
        return;
    }
    auto lane = [lanes](bool right, int k) -> const tRoadLaneListLane & {
        return right ? lanes->Right[k] : lanes->Left[k];
    };
    actOnLeftRight(lanes->iAct, lanes->actIsRight, lanes->nLeft, lanes->nRight, lane, act, onLeft, onRight);
}

void GetLanesActOnLeftRight2(const tRoadLaneEvalResult *lanes, tLaneInfo *act, tLaneInfo *onLeft, tLaneInfo *onRight)
{
    if (lanes == nullptr) {
        clear(act, onLeft, onRight);
        return;
    }
    auto lane = [lanes](bool right, int k) {
        const tRoadLaneEvalLane &a = right ? lanes->right[k] : lanes->left[k];
        return tRoadLaneListLane{a.width, a.tCentre, a.type, a.index};
    };
    actOnLeftRight(lanes->laneIdx, lanes->rightSide, lanes->nLeft, lanes->nRight, lane, act, onLeft, onRight);
}

double WrapHeading(double yaw)
{
    // fmod returns a value within the period as it is: the library call only for the others.
    return wrap(std::fabs(yaw) < TwoPi ? yaw : std::fmod(yaw, TwoPi));
}

double CalcDeviationAngleWrapped(const double direction[2], double heading)
{
    return wrap(heading - std::atan2(direction[1], direction[0]));
}

double CalcDeviationAngle(const double direction[2], double yaw)
{
    return CalcDeviationAngleWrapped(direction, WrapHeading(yaw));
}

} // extern "C"
