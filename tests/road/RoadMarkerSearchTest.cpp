// Marker search: finds and next steps on a route through a junction (one link passed against its
// direction) in both directions of travel, on single links, windows, type masks and direction
// validity, and the collections of a link, a route and the network.
#include "RoadTestNet.h"

#include <cmath>
#include <cstdlib>

namespace {

tRoadMarkerDrvSpeed speed(double s0, double s1, int direction)
{
    tRoadMarkerDrvSpeed m{};
    m.s0 = s0;
    m.s1 = s1;
    m.tRef = 100;
    m.direction = direction;
    m.speed = 10.0;
    return m;
}

tRoadMarkerDrvPoint point(double s, int direction)
{
    tRoadMarkerDrvPoint m{};
    m.s = s;
    m.tRef = 100;
    m.direction = direction;
    return m;
}

// West and east arms of a junction, a 50 m link on each; the route comes in on the west link
// (against its direction) and leaves on the east link. The links leave the junction 10 m from
// their start; the markers lie beyond.
struct Net {
    RoadHolder h;
    tRoad *road = h.get();
    int west = -1, east = -1;
    int routeIdx = -1;
    const tRoadRoute *route = nullptr;
    int sa, sf, s1, stop, wind, back, s2, pylonW, pylonE;

    Net()
    {
        const double knot[3] = {0, 0, 0};
        int juncId = addJunction(road, knot, {180.0, 0.0}, 10.0);
        west = addArmLink(road, juncId, 0, 50.0);
        east = addArmLink(road, juncId, 1, 50.0);
        auto add = [this](int link, int type, const void *p) {
            int id = RoadAddMarker(road, link, type, p);
            EXPECT_GE(id, 0);
            return id;
        };
        tRoadMarkerDrvSpeed m = speed(15, 25, -1);
        sa = add(west, ROAD_OBJ_MARKER_DRVSPEED, &m);
        m = speed(30, 40, 1);
        sf = add(west, ROAD_OBJ_MARKER_DRVSPEED, &m);
        tRoadMarkerDrvPoint p = point(30, -1);
        pylonW = add(west, ROAD_OBJ_MARKER_DRVPYLON, &p);
        m = speed(20, 30, 1);
        s1 = add(east, ROAD_OBJ_MARKER_DRVSPEED, &m);
        p = point(20, 1);
        stop = add(east, ROAD_OBJ_MARKER_DRVSTOP, &p);
        tRoadMarkerEnvWind w{};
        w.s0 = 20;
        w.s1 = 40;
        w.direction = 1;
        w.speed = 5;
        wind = add(east, ROAD_OBJ_MARKER_ENVWIND, &w);
        p = point(25, 1);
        pylonE = add(east, ROAD_OBJ_MARKER_DRVPYLON, &p);
        m = speed(35, 45, -1);
        back = add(east, ROAD_OBJ_MARKER_DRVSPEED, &m);
        m = speed(40, 45, 1);
        s2 = add(east, ROAD_OBJ_MARKER_DRVSPEED, &m);
        EXPECT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        int routeId = RoadAddRoute(road);
        EXPECT_EQ(RoadRouteAddLink(road, routeId, west, 1), 0);
        EXPECT_EQ(RoadRouteAddLink(road, routeId, east, 0), 0);
        EXPECT_EQ(RoadRouteFinish(road, routeId), 0);
        route = static_cast<const tRoadRoute *>(roadGetObject(road, routeId, nullptr));
        routeIdx = route->routeId;
    }

    const tRoadRouteSection *section(int i) const
    {
        return reinterpret_cast<const tRoadRouteSection *>(route->sections.elems[i]);
    }
    // Route s of a position on the west link (passed against) and on the east link.
    double onWest(double s) const { return section(0)->h.s + linkRec(road, west)->node1.jEntryDist - s; }
    double onEast(double s) const { return section(1)->h.s + s - linkRec(road, east)->node0.jEntryDist; }
    int linkIdx(int id) const { return linkRec(road, id)->idx; }
};

struct EvalHolder {
    tRoadMarkerEval *h;
    ~EvalHolder() { RoadRouteDeleteMarkerEval(h); }
};

constexpr unsigned speedBit = 1u << ROAD_MARKER_DRVSPEED;
constexpr unsigned stopBit = 1u << ROAD_MARKER_DRVSTOP;
constexpr unsigned pylonBit = 1u << ROAD_MARKER_DRVPYLON;
constexpr unsigned windBit = 1u << ROAD_MARKER_ENVWIND;

} // namespace

TEST(RoadMarkerSearch, AheadOnARouteAndTheOneAfter)
{
    Net net;
    EvalHolder e{RoadRouteGetMarkerEval(net.road, net.routeIdx, speedBit)};
    ASSERT_NE(e.h, nullptr);
    tRoadMarkerInfo info{};
    // On the west link the route runs against the link: the marker valid backwards is met first,
    // its end at 15 before its start at 5; the one valid along the link is never met.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, 0.0, 1e9), 1);
    EXPECT_EQ(info.objId, net.sa);
    EXPECT_NEAR(info.sStart, net.onWest(25), 1e-9);
    EXPECT_NEAR(info.sEnd, net.onWest(15), 1e-9);
    EXPECT_EQ(info.typeIndex, ROAD_MARKER_DRVSPEED);
    EXPECT_EQ(info.notFlagged, 1);
    EXPECT_NEAR(*static_cast<double *>(info.params), 10.0, 1e-12);
    ASSERT_EQ(RoadRouteNextMarker(e.h, &info), 1);
    EXPECT_EQ(info.objId, net.s1);
    EXPECT_NEAR(info.sStart, net.onEast(20), 1e-9);
    EXPECT_NEAR(info.sEnd, net.onEast(30), 1e-9);
    ASSERT_EQ(RoadRouteNextMarker(e.h, &info), 1);
    EXPECT_EQ(info.objId, net.s2);
    EXPECT_EQ(RoadRouteNextMarker(e.h, &info), 0);

    // The maneuver control's window: from just beyond the last start to far ahead.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onWest(25) + 0.001, 1e9), 1);
    EXPECT_EQ(info.objId, net.sa);
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(20) + 0.001, 1e9), 1);
    EXPECT_EQ(info.objId, net.s1); // still ahead of its far end
    // A window of one point inside a marker finds it.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(25), net.onEast(25)), 1);
    EXPECT_EQ(info.objId, net.s1);
    // A window that ends on the west link before the marker's near end finds nothing there.
    EXPECT_EQ(RoadRouteFindMarker(e.h, &info, 0.0, net.onWest(30)), 0);
    EXPECT_EQ(RoadRouteFindMarker(e.h, &info, 0.0, net.onWest(26)), 0);
    EXPECT_EQ(RoadRouteFindMarker(e.h, &info, 0.0, net.onWest(24)), 1);
    // A window beyond the route is clamped to its length.
    EXPECT_EQ(RoadRouteFindMarker(e.h, &info, 1e9, 2e9), 0);
    EXPECT_NEAR(e.h->sFrom, net.route->length, 1e-12);
}

TEST(RoadMarkerSearch, SameToothMasksAndWind)
{
    Net net;
    EvalHolder e{RoadRouteGetMarkerEval(net.road, net.routeIdx, speedBit | stopBit)};
    tRoadMarkerInfo info{};
    // Speed and stop begin together: find gives the first, next the second.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(10), 1e9), 1);
    EXPECT_EQ(info.objId, net.s1);
    ASSERT_EQ(RoadRouteNextMarker(e.h, &info), 1);
    EXPECT_EQ(info.objId, net.stop);
    ASSERT_EQ(RoadRouteNextMarker(e.h, &info), 1);
    EXPECT_EQ(info.objId, net.s2);

    // A wind marker (valid both ways) is found by find but not by next.
    EvalHolder w{RoadRouteGetMarkerEval(net.road, net.routeIdx, speedBit | windBit)};
    ASSERT_EQ(RoadRouteFindMarker(w.h, &info, net.onEast(25), 1e9), 1);
    EXPECT_EQ(info.objId, net.s1);
    ASSERT_EQ(RoadRouteNextMarker(w.h, &info), 1);
    EXPECT_EQ(info.objId, net.s2);
    EvalHolder windOnly{RoadRouteGetMarkerEval(net.road, net.routeIdx, windBit)};
    ASSERT_EQ(RoadRouteFindMarker(windOnly.h, &info, net.onEast(25), net.onEast(25)), 1);
    EXPECT_EQ(info.objId, net.wind);
    EXPECT_NEAR(info.t, -4.0, 1e-9); // half a metre outside the right border

    // A mask of 0 finds nothing.
    EvalHolder none{RoadRouteGetMarkerEval(net.road, net.routeIdx, 0)};
    EXPECT_EQ(RoadRouteFindMarker(none.h, &info, 0.0, 1e9), 0);
}

TEST(RoadMarkerSearch, BackwardsOnTheRoute)
{
    Net net;
    EvalHolder e{RoadRouteGetMarkerEval(net.road, net.routeIdx, speedBit)};
    tRoadMarkerInfo info{};
    // Travelling from the route's end to its start: on the east link only markers valid against
    // the link count, met at their far link end first; on the west link those valid along it.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, 1e9, 0.0), 1);
    EXPECT_EQ(info.objId, net.back);
    EXPECT_NEAR(info.sStart, net.onEast(45), 1e-9);
    EXPECT_NEAR(info.sEnd, net.onEast(35), 1e-9);
    ASSERT_EQ(RoadRouteNextMarker(e.h, &info), 1);
    EXPECT_EQ(info.objId, net.sf);
    EXPECT_NEAR(info.sStart, net.onWest(30), 1e-9);
    EXPECT_NEAR(info.sEnd, net.onWest(40), 1e-9);
    EXPECT_EQ(RoadRouteNextMarker(e.h, &info), 0);
    // The road sensor's window between its current and its last position when reversing.
    EXPECT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(34), net.onEast(10)), 0);
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(34), 0.0), 1);
    EXPECT_EQ(info.objId, net.sf);
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(41), net.onEast(39)), 1);
    EXPECT_EQ(info.objId, net.back);
    // Next stays in the window.
    ASSERT_EQ(RoadRouteFindMarker(e.h, &info, net.onEast(41), net.onEast(10)), 1);
    EXPECT_EQ(RoadRouteNextMarker(e.h, &info), 0);
}

TEST(RoadMarkerSearch, OnLinks)
{
    Net net;
    tRoadMarkerEval *h = RoadLinkGetMarkerEval(net.road, speedBit);
    ASSERT_NE(h, nullptr);
    tRoadMarkerInfo info{};
    int east = net.linkIdx(net.east);
    ASSERT_EQ(RoadLinkFindMarker(h, east, &info, 0.0, 50.0), 1);
    EXPECT_EQ(info.objId, net.s1);
    EXPECT_EQ(info.sStart, 20.0);
    EXPECT_EQ(info.sEnd, 30.0);
    ASSERT_EQ(RoadLinkNextMarker(h, &info), 1);
    EXPECT_EQ(info.objId, net.s2);
    EXPECT_EQ(RoadLinkNextMarker(h, &info), 0);
    // The environment asks at one point.
    ASSERT_EQ(RoadLinkFindMarker(h, east, &info, 25.0, 25.0), 1);
    EXPECT_EQ(info.objId, net.s1);
    EXPECT_EQ(RoadLinkFindMarker(h, east, &info, 31.0, 39.0), 0);
    // Backwards along the link: markers valid against it, met at their end first.
    ASSERT_EQ(RoadLinkFindMarker(h, east, &info, 50.0, 0.0), 1);
    EXPECT_EQ(info.objId, net.back);
    EXPECT_EQ(info.sStart, 45.0);
    EXPECT_EQ(info.sEnd, 35.0);
    EXPECT_EQ(RoadLinkNextMarker(h, &info), 0);
    ASSERT_EQ(RoadLinkFindMarker(h, net.linkIdx(net.west), &info, 50.0, 0.0), 1);
    EXPECT_EQ(info.objId, net.sa);

    EXPECT_EQ(RoadLinkFindMarker(h, 99, &info, 0.0, 1.0), -1);
    EXPECT_EQ(RoadLinkFindMarker(h, east, nullptr, 0.0, 1.0), -1);
    EXPECT_EQ(RoadLinkFindMarker(nullptr, east, &info, 0.0, 1.0), -1);
    RoadLinkDeleteMarkerEval(h);

    EXPECT_EQ(RoadRouteGetMarkerEval(net.road, 7, speedBit), nullptr);
    EXPECT_EQ(RoadRouteFindMarker(nullptr, &info, 0, 1), -18);
    EXPECT_EQ(RoadRouteNextMarker(nullptr, &info), 0);
}

TEST(RoadMarkerSearch, Collections)
{
    Net net;
    tRoadMarkerInfo *list = nullptr;
    // Pylons of the whole network, link by link.
    ASSERT_EQ(RoadGetAllMarker(net.road, -1, pylonBit, &list), 2);
    EXPECT_EQ(list[0].objId, net.pylonW);
    EXPECT_EQ(list[1].objId, net.pylonE);
    free(list);
    // Along the route both pylons are met in their valid direction.
    ASSERT_EQ(RoadGetAllMarker(net.road, net.routeIdx, pylonBit, &list), 2);
    EXPECT_EQ(list[0].objId, net.pylonW);
    EXPECT_NEAR(list[0].sStart, net.onWest(30), 1e-9);
    EXPECT_EQ(list[0].direction, -1);
    EXPECT_NEAR(list[1].sStart, net.onEast(25), 1e-9);
    free(list);
    // Speed markers along the route in travel order, without those met against their validity.
    ASSERT_EQ(RoadGetAllMarker(net.road, net.routeIdx, speedBit, &list), 3);
    EXPECT_EQ(list[0].objId, net.sa);
    EXPECT_EQ(list[1].objId, net.s1);
    EXPECT_EQ(list[2].objId, net.s2);
    free(list);
    // All valid markers of one link in s order, with their direction validity.
    ASSERT_EQ(RoadLinkGetAllMarker(net.road, net.linkIdx(net.east), 0xffff, &list), 6);
    EXPECT_EQ(list[0].objId, net.s1);
    EXPECT_EQ(list[2].objId, net.wind);
    EXPECT_EQ(list[2].direction, 0);
    EXPECT_EQ(list[5].objId, net.s2);
    free(list);
    EXPECT_EQ(RoadLinkGetAllMarker(net.road, 99, 0xffff, &list), -18);
    EXPECT_EQ(RoadGetAllMarker(net.road, 5, 0xffff, &list), -18);
    EXPECT_EQ(RoadGetAllMarker(nullptr, -1, 0xffff, &list), -18);
}

TEST(RoadMarkerSearch, DeletedMarkersLeaveNothingBehind)
{
    Net net;
    tRoadMarkerEval *h = RoadLinkGetMarkerEval(net.road, speedBit);
    tRoadMarkerInfo info{};
    int east = net.linkIdx(net.east);
    // Until the builder runs again the link has no comb to point into the deleted marker.
    RoadDeleteMarker(net.road, net.s1);
    EXPECT_EQ(RoadLinkFindMarker(h, east, &info, 0.0, 50.0), 0);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    ASSERT_EQ(RoadLinkFindMarker(h, east, &info, 0.0, 50.0), 1);
    EXPECT_EQ(info.objId, net.s2);
    RoadLinkDeleteMarkerEval(h);
}
