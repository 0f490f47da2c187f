// road_clothoid.h - the link of the road benchmarks: three clothoids (1000 -> 100 m left, 100 ->
// 1000 m right, 1000 -> 100 m left, 40 degrees each) with an elevation and a slope profile, added
// to a road and not yet built.
#pragma once

#include "Road.h"

namespace benchroad {

inline int addClothoidLink(tRoad *road)
{
    tRoadLink p{};
    p.junction0 = -1;
    p.junction1 = -2;
    p.friction = 1.0;
    int linkId = RoadAddLink(road, &p);
    tRoadSegment segs[3] = {};
    segs[0].kind = 3;
    segs[0].param[0] = 1000.0;
    segs[0].param[1] = 100.0;
    segs[0].param[2] = 40.0;
    segs[1].kind = 4;
    segs[1].param[0] = 100.0;
    segs[1].param[1] = 1000.0;
    segs[1].param[2] = 40.0;
    segs[2] = segs[0];
    for (tRoadSegment &seg : segs)
        RoadAddSegment(road, linkId, &seg, -1);
    tRoadNode1D elev[] = {{0, 0, ROAD_NOVALUE, 0, 0, 0, 0},
                          {60, 3, ROAD_NOVALUE, 0, 0, 0, 0},
                          {150, -1, ROAD_NOVALUE, 0, 0, 0, 0},
                          {250, 2, ROAD_NOVALUE, 0, 0, 0, 0}};
    tRoadNode1D slope[] = {{0, 0.02, ROAD_NOVALUE, 0, 0, 0, 1}, {200, -0.02, ROAD_NOVALUE, 0, 0, 0, 1}};
    tRoadZProfile ze{4, elev, 1, 0.0}, zs{2, slope, 1, 0.0};
    RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_ELEV, &ze);
    RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_SLOPE, &zs);
    return linkId;
}

} // namespace benchroad
