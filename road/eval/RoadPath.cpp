// RoadPath.cpp - lane, user and connection paths as far as the network model calls them. Paths
// are only kept when the road's path feature is on, and the path module that builds them is not
// here yet: lanes get no default path and junctions no connection paths, so these operations
// find nothing to move, update or delete.
#include "RoadInternal.h"

extern "C" {

int roadAddDefaultLanePath(tRoad *, int)
{
    return 0;
}

int roadDeleteLanePath(tRoad *road, int lanePathId)
{
    int type = -1;
    if (!roadGetObject(road, lanePathId, &type) || type != ROAD_OBJ_LANEPATH)
        return 0;
    return 0;
}

int roadLanePathMvConPath2LanePath(tRoad *, int fromId, int toId)
{
    return fromId == -1 || toId == -1 ? -1 : 0;
}

int roadAutoAddConPaths2Junc(tRoad *, int)
{
    return 0;
}

int RoadDeleteConPath(tRoad *road, int id)
{
    int type = -1;
    if (!roadGetObject(road, id, &type) || type != ROAD_OBJ_CONPATH)
        return -1;
    return 0;
}

int roadUpdatePaths(tRoad *)
{
    return 0;
}

} // extern "C"
