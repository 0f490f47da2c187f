// RoadTestNet.h - networks for the road tests: a hand-built link record registered in a road handle
// (for the registry and placed objects), links, junctions and laned links made through the
// library's own operations, readers of the error and message lists, and the integrity oracle.
#pragma once

#include "RoadInternal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

// The oracle of the tests that change a network step by step: every violation the library's
// integrity check finds is a failure.
inline void expectIntact(const tRoad *road, const std::string &after = "")
{
    for (const std::string &problem : roadlib::integrityProblems(road))
        ADD_FAILURE() << problem << (after.empty() ? "" : " (after " + after + ")");
}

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

// Segment records as the road files fill them.
inline tRoadSegment straightSeg(double length)
{
    tRoadSegment seg{};
    seg.kind = ROAD_SEG_STRAIGHT;
    seg.param[0] = length;
    return seg;
}

inline tRoadSegment turnSeg(int kind, double radius, double angleDeg)
{
    tRoadSegment seg{};
    seg.kind = kind;
    seg.param[0] = radius;
    seg.param[1] = angleDeg;
    return seg;
}

inline tRoadSegment clothSeg(int kind, double r1, double r2, double angleDeg)
{
    tRoadSegment seg{};
    seg.kind = kind;
    seg.param[0] = r1;
    seg.param[1] = r2;
    seg.param[2] = angleDeg;
    return seg;
}

inline tRoadSegment pointListSeg(const std::vector<std::pair<double, double>> &pts, double dirX, double dirY,
                                 bool absolute)
{
    tRoadSegment seg{};
    seg.kind = ROAD_SEG_POINTLIST;
    seg.param[0] = dirX;
    seg.param[1] = dirY;
    seg.param[2] = absolute ? 1.0 : 0.0;
    seg.pointCount = static_cast<int>(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        seg.inlinePoints[i][0] = pts[i].first;
        seg.inlinePoints[i][1] = pts[i].second;
    }
    return seg;
}

inline tRoadSegment fileSeg(const char *name)
{
    tRoadSegment seg{};
    seg.kind = ROAD_SEG_FILE;
    seg.fileName = const_cast<char *>(name);
    seg.param[5] = 1.0; // height factor
    return seg;
}

// A link with a free start; endJunction -2 leaves the end free, -1 keeps it at endPoint.
inline int addLink(tRoad *road, double x, double y, double z, double headingDeg, int endJunction = -2,
                   const double *endPoint = nullptr, double endHeadingDeg = 0.0)
{
    tRoadLink p{};
    p.node0[0] = x;
    p.node0[1] = y;
    p.node0[2] = z;
    p.heading0 = headingDeg;
    p.junction0 = -1;
    p.arm0 = -1;
    p.junction1 = endJunction;
    p.arm1 = -1;
    if (endPoint)
        memcpy(p.node1, endPoint, 3 * sizeof(double));
    p.heading1 = endHeadingDeg;
    p.friction = 1.0;
    p.speedType = 7;
    return RoadAddLink(road, &p);
}

inline tLink *linkRec(tRoad *road, int linkId)
{
    return static_cast<tLink *>(roadGetObject(road, linkId, nullptr));
}

inline tRoadObj *lineObjOf(tRoad *road, int linkId)
{
    return roadGetObjEntry(road, RoadGetLinkRefLineObjId(road, linkId));
}

inline tRefLine *lineOf(tRoad *road, int linkId)
{
    return static_cast<tRefLine *>(lineObjOf(road, linkId)->data);
}

inline bool anyError(const tRoad *road, const std::string &part)
{
    tRoadErrEntry *list = nullptr;
    int n = RoadGetErrorList(road, &list);
    for (int i = 0; i < n; ++i)
        if (std::string(list[i].text).find(part) != std::string::npos)
            return true;
    return false;
}

inline bool anyMessage(const tRoad *road, int kind, const std::string &part)
{
    char **list = nullptr;
    int n = RoadGetMsgList(road, kind, &list);
    for (int i = 0; i < n; ++i)
        if (std::string(list[i]).find(part) != std::string::npos)
            return true;
    return false;
}

// A junction at knot with arms at the given angles (extension type 0 and the given distance).
inline int addJunction(tRoad *road, const double knot[3], const std::vector<double> &angles, double dist = 0.0,
                       int extType = 0)
{
    tRoadJunc j{knot[0], knot[1], knot[2], 1.0, 7, nullptr};
    int id = RoadAddJunction(road, &j);
    for (double a : angles) {
        tRoadJArm arm{extType, dist, a, 0, -1, nullptr};
        RoadAddJunctionArm(road, id, &arm);
    }
    return id;
}

inline tJunc *juncRec(tRoad *road, int id)
{
    return static_cast<tJunc *>(roadGetObject(road, id, nullptr));
}

// The arm in a slot of a junction.
inline tJArm *armRec(tRoad *road, int juncId, int slot)
{
    return juncRec(road, juncId)->arms[slot];
}

// A straight link of the given length leaving a junction's arm, its far end free.
inline int addArmLink(tRoad *road, int juncId, int slot, double length)
{
    tRoadLink p{};
    p.junction0 = juncRec(road, juncId)->idx;
    p.arm0 = slot;
    p.junction1 = -2;
    p.friction = 1.0;
    p.speedType = 7;
    int linkId = RoadAddLink(road, &p);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    return linkId;
}

// A straight free link of the given length with its default lanes of 3.5 m on both sides and a
// 1 m roadside lane on the left, built and finished.
inline int addLanedLink(tRoad *road, double length)
{
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    roadEnsureOuterLaneIsRoadSide(road, linkRec(road, linkId)->firstLS->id, 0);
    RoadBuilderFinish(road);
    return linkId;
}
