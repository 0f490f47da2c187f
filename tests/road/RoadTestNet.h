// RoadTestNet.h - hand-built network records (a link with its reference line, one lane section and
// one lane per side) registered in a road handle, for tests of the registry and of placed objects.
#pragma once

#include "Road.h"

#include <gtest/gtest.h>

struct TestLink {
    tRoad *road = nullptr;
    tLink link{};
    tRefLine line{};
    tLaneSection ls{};
    tLane laneL{}, laneR{};
    tLane *left[1] = {&laneL};
    tLane *right[1] = {&laneR};

    // Registers link, line, section and lanes in slot idx of the road's link table.
    void attach(tRoad *r, int idx = 0, double length = 100.0)
    {
        road = r;
        link.idx = idx;
        link.node0.juncIdx = link.node1.juncIdx = -1;
        link.node0.armSlot = link.node1.armSlot = -1;
        for (int k = 0; k < 3; ++k)
            link.zp[k].id = -1;
        link.refLine = &line;
        link.firstLS = link.lastLS = &ls;
        link.nLS = 1;
        line.link = &link;
        line.length = length;
        line.slot = idx;
        ls.linkIdx = idx;
        ls.length = length;
        ls.nLeft = ls.nRight = 1;
        ls.left = left;
        ls.right = right;
        laneL.side = 0;
        laneR.side = 1;
        laneL.lanePathId = laneR.lanePathId = -1;
        road->links[idx] = &link;
        ++road->nLinks;
        link.id = roadAddObject(road, -1, ROAD_OBJ_LINK, &link, -1);
        line.id = roadAddObject(road, link.id, ROAD_OBJ_REFLINE, &line, -1);
        ls.id = roadAddObject(road, link.id, ROAD_OBJ_LANESECTION, &ls, -1);
        laneL.id = roadAddObject(road, ls.id, ROAD_OBJ_LANE, &laneL, -1);
        laneR.id = roadAddObject(road, ls.id, ROAD_OBJ_LANE, &laneR, -1);
        laneL.lsId = laneR.lsId = ls.id;
        ASSERT_GE(laneR.id, 0);
    }

    void detach()
    {
        if (!road)
            return;
        roadDeleteMarkerList(road, line.items ? &line.items[ROAD_ITEMS_MARKER] : nullptr);
        roadFreeItemLists(&line);
        for (int id : {laneL.id, laneR.id, ls.id, line.id, link.id})
            roadDeleteObject(road, id);
        road->links[link.idx] = nullptr;
        --road->nLinks;
        road = nullptr;
    }

    ~TestLink() { detach(); }
};

// A road that is deleted when the test ends.
struct RoadHolder {
    tRoad *road = RoadNew();
    ~RoadHolder() { RoadDelete(road); }
    tRoad *get() const { return road; }
};

inline std::string lastError(const tRoad *road)
{
    tRoadErrEntry *list = nullptr;
    int n = RoadGetErrorList(road, &list);
    return n > 0 ? std::string(list[n - 1].text) : std::string();
}
