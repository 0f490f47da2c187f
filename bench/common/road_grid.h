// road_grid.h - the generated grid network of the road benchmarks: 20 x 20 junctions 100 m apart
// with four arms each, their neighbours joined by links, and free links leaving the grid east and
// west (400 junctions, 800 links), as a road file reader leaves it (nothing built yet).
#pragma once

#include "Road.h"

#include <vector>

namespace benchgrid {

constexpr int gridSize = 20;
constexpr double spacing = 100.0;

// Slots of the arms: east, north, west, south.
enum { East = 0, North = 1, West = 2, South = 3 };

inline void addLinkBetween(tRoad *road, int j1, int slot1, int j2, int slot2)
{
    RoadConnect(road, j1, slot1, j2, slot2);
}

inline void addStub(tRoad *road, int juncIdx, int slot, double heading)
{
    tRoadLink p{};
    p.junction0 = juncIdx;
    p.arm0 = slot;
    p.junction1 = -2;
    p.friction = 1.0;
    p.speedType = 1;
    p.heading1 = heading;
    int linkId = RoadAddLink(road, &p);
    tRoadSegment seg{};
    seg.kind = 0;
    seg.param[0] = 50.0;
    RoadAddSegment(road, linkId, &seg, -1);
    tRoadLaneSection ls{0.0};
    RoadAddLaneSection(road, linkId, &ls);
}

// The network as a road file reader leaves it: every element added, nothing built yet.
inline tRoad *buildGrid()
{
    tRoad *road = RoadNew();
    road->state |= ROAD_STATE_READING;
    std::vector<int> ids(gridSize * gridSize);
    for (int i = 0; i < gridSize; ++i)
        for (int j = 0; j < gridSize; ++j) {
            tRoadJunc jp{i * spacing, j * spacing, 0.0, 1.0, 1, nullptr};
            int id = RoadAddJunction(road, &jp);
            for (double angle : {0.0, 90.0, 180.0, 270.0}) {
                tRoadJArm arm{0, 10.0, angle, 0, -1, nullptr};
                RoadAddJunctionArm(road, id, &arm);
            }
            ids[i * gridSize + j] = id;
        }
    for (int i = 0; i < gridSize; ++i)
        for (int j = 0; j < gridSize; ++j) {
            int id = ids[i * gridSize + j];
            if (i + 1 < gridSize)
                addLinkBetween(road, id, East, ids[(i + 1) * gridSize + j], West);
            if (j + 1 < gridSize)
                addLinkBetween(road, id, North, ids[i * gridSize + j + 1], South);
        }
    for (int j = 0; j < gridSize; ++j) {
        addStub(road, RoadJuncObjIdGetJuncId(road, ids[j]), West, 180.0);
        addStub(road, RoadJuncObjIdGetJuncId(road, ids[(gridSize - 1) * gridSize + j]), East, 0.0);
    }
    for (int i = 0; i < road->linkCapacity; ++i)
        if (tLink *link = road->links[i])
            if (!link->firstLS) {
                tRoadLaneSection ls{0.0};
                RoadAddLaneSection(road, link->id, &ls);
            }
    road->state &= ~static_cast<unsigned>(ROAD_STATE_READING);
    return road;
}

} // namespace benchgrid
