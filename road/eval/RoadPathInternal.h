// RoadPathInternal.h - helpers shared by the path modules (paths, their lists and driving paths);
// not part of the library's interface (C++ only).
#pragma once

#include "RoadInternal.h"

namespace roadlib {

// Link s where a link proper begins and ends (the rest of its line lies in the junctions).
inline double linkStartS(const tLink *link)
{
    return link->node0.jEntryDist;
}

inline double linkEndS(const tLink *link)
{
    return link->node1.jEntryDist;
}


// The record of a path object of the given type; null for other ids.
template <class T> T *pathOf(const tRoad *road, int id, int type)
{
    int t = -1;
    void *data = roadGetObject(road, id, &t);
    return data && t == type ? static_cast<T *>(data) : nullptr;
}

inline tLanePath *lanePathOf(const tRoad *road, int id)
{
    return pathOf<tLanePath>(road, id, ROAD_OBJ_LANEPATH);
}

inline tUserPath *userPathOf(const tRoad *road, int id)
{
    return pathOf<tUserPath>(road, id, ROAD_OBJ_USERPATH);
}

inline tConPath *conPathOf(const tRoad *road, int id)
{
    return pathOf<tConPath>(road, id, ROAD_OBJ_CONPATH);
}

// Lane, lane section and link of a lane path; false when one of them is gone.
bool lanePathPlace(const tRoad *road, const tLanePath *path, tLane **lane, tLaneSection **ls, tLink **link);

// Length of a lane, user or connection path; -1 for other objects.
double pathLength(const tRoad *road, int id);

// The first node of a user path (its list is sorted by link s); null without nodes.
inline const tPathNode *firstPathNode(const tUserPath *path)
{
    return path->nodes.count > 0 ? reinterpret_cast<const tPathNode *>(path->nodes.elems[0]) : nullptr;
}

inline const tPathNode *lastPathNode(const tUserPath *path)
{
    int n = path->nodes.count;
    return n > 0 ? reinterpret_cast<const tPathNode *>(path->nodes.elems[n - 1]) : nullptr;
}

// Frees the entries of a path list.
inline void freePathList(tRoadPathList *list)
{
    free(list->entries);
    list->entries = nullptr;
    list->count = 0;
}

} // namespace roadlib
