// RoadTrackInternal.h - the steps of a line-track query shared by the track modules: locating
// the position, the neighbour records at the window's ends, refreshing and taking slots, and
// bringing their point buffers up to date.
#pragma once

#include "RoadSensorObjInternal.h"

namespace roadlib {

// Follows or finds the position; false when it lies on no reference line.
bool trackLocate(tRoadTrackEval *ev, const double pos[3]);
// Sets up the start and end neighbour records; tells which sides were set up.
void trackNeighbours(tRoadTrackEval *ev, bool *startSide, bool *endSide);
// Refreshes the previous call's slots from the records and drops what no longer qualifies.
void trackRefreshSlots(tRoadTrackEval *ev, double z);
// Rebuilds the active list from the current line and the sides set up.
void trackTakeSlots(tRoadTrackEval *ev, bool startSide, bool endSide);
// Extends and trims the point buffer of one slot.
void trackUpdatePoints(tRoadTrackEval *ev, tRoadTrackSlot &slot);

inline int ringNext(int i)
{
    return i + 1 == ROAD_TRACK_BUFPTS ? 0 : i + 1;
}

inline int ringPrev(int i)
{
    return i == 0 ? ROAD_TRACK_BUFPTS - 1 : i - 1;
}

} // namespace roadlib
