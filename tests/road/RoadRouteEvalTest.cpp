// Route evaluation, route speed limits and route queries: a probe driven round a closed circuit
// gets a continuous route s through the junction transits that wraps by the loop length, with
// one search at most; points at (s, t), on sections against their link and relative to the
// route's path; the route and its path from one search; widths and lanes; the ring of speed
// limits; the accessors of routes.
#include "RoadRouteNet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Handle {
    tRoadEval *h;
    Handle(tRoad *road, int bumps, int mask) : h(RoadNewRoadEval(road, bumps, mask, "route")) {}
    ~Handle() { RoadDeleteRoadEval(h); }
    unsigned searches() const
    {
        unsigned st[2];
        RoadEvalGetStat(h, st);
        return st[1];
    }
};

int routeIdOf(tRoad *road, int routeObj)
{
    return RoadRouteObjIdGetRouteId(road, routeObj);
}

// A west-east route through a four-arm crossing: the west link driven towards the junction
// (against its s), then the east link along its s. Link parts of 40 m, a transit of 20 m.
struct Crossing {
    RoadHolder hold;
    tRoad *road = hold.get();
    StarNet star;
    int route = -1;
    Crossing()
    {
        star = buildStar(road, {180.0, 0.0, 90.0, 270.0});
        EXPECT_EQ(RoadBuilderFinish(road), 0);
        route = buildRoute(road, {{star.links[0], 1}, {star.links[1], 0}});
    }
    const tRoadRoute *rec() { return routeRec(road, route); }
    // A driving path 1.5 m left of the reference at the start, 0.5 m at 30 m on the first section.
    bool addNarrowingPath()
    {
        return RoadRouteAddPathNode(road, route, 0, 0, 0.0, 1.5) == 0 &&
               RoadRouteAddPathNode(road, route, 0, 0, 30.0, 0.5) == 0 && RoadRouteFinish(road, route) == 0;
    }
};

} // namespace

TEST(RoadRouteEval, AProbeRoundACircuitKeepsAContinuousRouteS)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    Circuit c = buildCircuit(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int routeObj = buildRoute(road, {{c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}, {c.links[3], 0}});
    const tRoadRoute *route = routeRec(road, routeObj);
    double loopStart = -1, loopLength = -1;
    ASSERT_EQ(RoadRouteClosed(road, route->routeId, &loopStart, &loopLength), 1);

    Handle p(road, 1, 0x7f);
    ASSERT_EQ(RoadEvalSetRoute(p.h, route->routeId, 0), 0);
    int transits = 0;
    double prev = -1.0;
    for (double s = 0.0; s < 2.2 * route->length; s += 0.7) {
        // The caller wraps its s on the closed route; the point follows the route's course.
        double ws = wrapS(route, s);
        double xy[2];
        ASSERT_TRUE(routePoint(road, route, ws, xy));
        tRoadRouteEvalIn in{ws, 0, xy[0] + 0.3 * std::cos(s), xy[1] + 0.3 * std::sin(s), 0};
        tRoadRouteEvalExtResult r;
        ASSERT_EQ(RoadRouteEvalExt(p.h, nullptr, 1, &in, &r), 0) << s;
        EXPECT_NEAR(r.st[0], ws, 0.31) << s;
        if (prev >= 0.0) {
            double step = r.st[0] - prev;
            if (step < 0.0)
                step += loopLength; // wraps by the loop length, without a jump
            EXPECT_NEAR(step, 0.7, 0.61) << s;
        }
        prev = r.st[0];
        if (r.inJunction) {
            ++transits;
            EXPECT_EQ(r.onRoad, 1);
            EXPECT_LT(r.distToLinkEnd, 0.0);
            EXPECT_EQ(r.sInSection, 0.0);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(r.normal[k]));
    }
    EXPECT_GT(transits, 40);
    EXPECT_LE(p.searches(), 1u);

    // At (s, t): in a transit, and at the very end (the end of the closing transit).
    tRoadRouteEvalIn in{route->length, 0, 0, 0, 0};
    tRoadRouteEvalExtResult r;
    ASSERT_EQ(RoadRouteEvalExt(p.h, nullptr, 0, &in, &r), 0);
    EXPECT_EQ(r.inJunction, 1);
    EXPECT_NEAR(r.xyz[0], linkRec(road, c.links[0])->refLine->start[0] + 10.0, 1e-6);
    in.s = route->length + 1e-3;
    EXPECT_EQ(RoadRouteEvalExt(p.h, nullptr, 0, &in, &r), ROAD_EVAL_ERR_NOTFOUND); // not wrapped
}

TEST(RoadRouteEval, PointsAtRouteSAndTOnBothDirectionsOfLinks)
{
    Crossing x;
    const tRoadRoute *route = x.rec();
    ASSERT_NEAR(route->length, 100.0, 1e-6);
    Handle p(x.road, 1, 0x3ff);
    tRoadRouteEvalIn in{10, 1, 0, 0, 0};
    tRoadRouteEvalResult r;
    EXPECT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), ROAD_EVAL_ERR_NOROUTE);
    ASSERT_EQ(RoadEvalSetRoute(p.h, route->routeId, 0), 0);
    EXPECT_EQ(RoadEvalGetRoute(p.h), route->routeId);
    // On the west link driven against its s: t = 1 lies left of travel (north), s runs east.
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
    EXPECT_NEAR(r.xyz[0], -40, 1e-9);
    EXPECT_NEAR(r.xyz[1], 1, 1e-9);
    EXPECT_NEAR(r.tangent[0], 1, 1e-9);
    EXPECT_NEAR(r.lateral[1], 1, 1e-9);
    EXPECT_NEAR(r.widthLeft, 3.5, 1e-9);
    EXPECT_EQ(r.laneCountLeft, 1);
    EXPECT_EQ(r.laneCountRight, 1);
    EXPECT_EQ(r.onRightSide, 0);
    EXPECT_NEAR(r.lanesLeft[0].tCentre, 1.75, 1e-9);
    EXPECT_EQ(r.lanesLeft[0].direction, -1); // right-hand traffic: the left lane runs against
    EXPECT_EQ(r.lanesRight[0].direction, 1);
    // In the transit and on the east link.
    struct Case {
        double s, t, x, y;
        int inJ;
    };
    for (const Case &c : {Case{50, 0, 0, 0, 1}, Case{75, -2, 25, -2, 0}, Case{100, 0, 50, 0, 0}}) {
        tRoadRouteEvalIn q{c.s, c.t, 0, 0, 0};
        tRoadRouteEvalExtResult e;
        ASSERT_EQ(RoadRouteEvalExt(p.h, nullptr, 0, &q, &e), 0) << c.s;
        EXPECT_NEAR(e.xyz[0], c.x, 1e-6) << c.s;
        EXPECT_NEAR(e.xyz[1], c.y, 1e-6) << c.s;
        EXPECT_EQ(e.inJunction, c.inJ) << c.s;
        EXPECT_NEAR(e.st[0], c.s, 1e-9);
        EXPECT_NEAR(e.st[1], c.t, 1e-9);
    }
    // Point mode near an estimate, on the west link: route s and t come back.
    tRoadRouteEvalIn q{20, 0, -25, -1.5, 0};
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 1, &q, &r), 0);
    EXPECT_NEAR(r.st[0], 25, 1e-6);
    EXPECT_NEAR(r.st[1], -1.5, 1e-6);
    // Mask 0: the point, s, t, friction and the road state only.
    Handle bare(x.road, 1, 0);
    ASSERT_EQ(RoadEvalSetRoute(bare.h, route->routeId, 0), 0);
    ASSERT_EQ(RoadRouteEval(bare.h, nullptr, 0, &in, &r), 0);
    EXPECT_NEAR(r.xyz[0], -40, 1e-9);
    EXPECT_EQ(r.friction, 1.0);
    EXPECT_EQ(r.onRoad, 1);
    EXPECT_EQ(r.normal[2], 0.0);
    EXPECT_EQ(r.laneCountLeft, 0);
}

TEST(RoadRouteEval, CurvatureAgainstTheLinkHasTheSignOfTheDrivingDirection)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    int arc = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = turnSeg(1, 50.0, 90.0); // turning left along its s
    RoadAddSegment(road, arc, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    int along = buildRoute(road, {{arc, 0}}), against = buildRoute(road, {{arc, 1}});
    const double len = RoadRouteObjGetLength(road, along);
    for (int routeObj : {along, against}) {
        // A path 2 m left of the driving direction all along.
        ASSERT_EQ(RoadRouteAddPathNode(road, routeObj, 0, 0, 0.0, 2.0), 0);
        ASSERT_EQ(RoadRouteAddPathNode(road, routeObj, 0, 0, len, 2.0), 0);
        ASSERT_EQ(RoadRouteFinish(road, routeObj), 0);
    }
    struct Case {
        int routeObj;
        double reference, path; // curvature of the reference and of the path
    };
    for (const Case &c : {Case{along, 1 / 50.0, 1 / 48.0}, Case{against, -1 / 50.0, -1 / 52.0}}) {
        Handle p(road, 1, ROAD_EVAL_CURVEXY);
        ASSERT_EQ(RoadEvalSetRoute(p.h, routeIdOf(road, c.routeObj), 0), 0);
        tRoadRouteEvalIn in{30, 0, 0, 0, 0};
        tRoadRouteEvalResult r;
        ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
        EXPECT_NEAR(r.curveXY, c.reference, 2e-4);
        ASSERT_EQ(RoadEvalSetRoute(p.h, routeIdOf(road, c.routeObj), 1), 0);
        EXPECT_TRUE(p.h->outMask & ROAD_EVAL_LATERAL);
        ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
        EXPECT_NEAR(r.st[1], 0.0, 1e-9);
        EXPECT_NEAR(r.curveXY, c.path, 2e-4);
    }
}

TEST(RoadRouteEval, TRelativeToTheRoutePath)
{
    Crossing x;
    // A path 1.5 m left of the reference on the first section, none on the second.
    ASSERT_EQ(RoadRouteAddPathNode(x.road, x.route, 0, 0, 0.0, 1.5), 0);
    ASSERT_EQ(RoadRouteAddPathNode(x.road, x.route, 0, 0, 30.0, 1.5), 0);
    ASSERT_EQ(RoadRouteFinish(x.road, x.route), 0);
    const tRoadRoute *route = x.rec();
    Handle p(x.road, 1, 0x3ff);
    ASSERT_EQ(RoadEvalSetRoute(p.h, route->routeId, 1), 0);
    tRoadRouteEvalIn in{20, 0, 0, 0, 0};
    tRoadRouteEvalResult r;
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
    EXPECT_NEAR(r.xyz[1], 1.5, 1e-9); // on the path
    EXPECT_NEAR(r.st[1], 0.0, 1e-9);
    EXPECT_NEAR(p.h->routeT, 1.5, 1e-9);
    EXPECT_NEAR(r.curveXY, 0.0, 1e-9);
    EXPECT_NEAR(r.widthLeft, 2.0, 1e-9); // to the edges of its lane, which spans 0 to 3.5
    EXPECT_NEAR(r.widthRight, 1.5, 1e-9);
    double w[2];
    ASSERT_EQ(RoadRouteGetWidth(p.h, w, 20.0), 0);
    EXPECT_NEAR(w[0], 2.0, 1e-9);

    // Where no path node holds s: RoadRouteEval keeps the last path t, the extended call fails.
    tRoadRouteEvalIn far{80, 0, 30, 1, 0};
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 1, &far, &r), 0);
    EXPECT_NEAR(r.st[1], 1.0 - 1.5, 1e-6);
    tRoadRouteEvalExtResult e;
    EXPECT_EQ(RoadRouteEvalExt(p.h, nullptr, 1, &far, &e), ROAD_EVAL_ERR_NOTFOUND);
    far.x = 0;
    EXPECT_EQ(RoadRouteEval(p.h, nullptr, 0, &far, &r), ROAD_EVAL_ERR_NOTFOUND); // st mode needs it

    // Binding checks.
    EXPECT_EQ(RoadEvalSetRoute(p.h, route->routeId + 5, 0), -21);
    EXPECT_EQ(RoadEvalSetRoute(nullptr, 0, 0), ROAD_EVAL_ERR_NOHANDLE);
    int drv = RoadAddRoute(x.road);
    ASSERT_GE(RoadRouteAddDrvPath(x.road, drv), 0);
    ASSERT_EQ(RoadBuilderFinish(x.road), 0);
    Handle q(x.road, 1, 0);
    EXPECT_EQ(RoadEvalSetRoute(q.h, routeIdOf(x.road, drv), 1), 1); // no sections: no path
    EXPECT_EQ(q.h->pathMode, 0);
}

// The route and its driving path evaluated at one point in one call: the path handle takes over
// the place the route handle found and gives what its own search would have given, along a link
// driven against its s, through the junction's transit and along the next link.
TEST(RoadRouteEval, RouteAndPathFromOneSearchMatchTwoSearches)
{
    Crossing x;
    ASSERT_TRUE(x.addNarrowingPath());
    const int routeId = x.rec()->routeId;
    const double length = x.rec()->length;
    Handle routeA(x.road, 0, 0x23f), pathA(x.road, 0, 0x3f), routeB(x.road, 0, 0x23f), pathB(x.road, 0, 0x3f);
    for (tRoadEval *h : {routeA.h, routeB.h})
        ASSERT_EQ(RoadEvalSetRoute(h, routeId, 0), 0);
    for (tRoadEval *h : {pathA.h, pathB.h})
        ASSERT_EQ(RoadEvalSetRoute(h, routeId, 1), 0);
    Handle placer(x.road, 0, ROAD_EVAL_TANGENT);
    ASSERT_EQ(RoadEvalSetRoute(placer.h, routeId, 0), 0);
    int transits = 0;
    double sA = 0.5;
    for (double s = 0.5; s < length - 0.5; s += 0.37) {
        tRoadRouteEvalIn at{s, 0.6 * std::sin(s / 7.0), 0, 0, 0};
        tRoadRouteEvalResult place;
        ASSERT_EQ(RoadRouteEval(placer.h, nullptr, 0, &at, &place), 0) << s;
        tRoadRouteEvalIn in{sA, 0, place.xyz[0], place.xyz[1], place.xyz[2]};
        tRoadRouteEvalExtResult eA, eB;
        tRoadRouteEvalResult pA;
        tRoadRoutePointResult pB;
        ASSERT_EQ(RoadRouteEvalExt(routeA.h, nullptr, 2, &in, &eA), 0) << s;
        tRoadRouteEvalIn inPath = in;
        inPath.s = eA.st[0];
        ASSERT_EQ(RoadRouteEval(pathA.h, nullptr, 2, &inPath, &pA), 0) << s;
        int pathRc = -1;
        ASSERT_EQ(RoadRouteEvalExtAndPath(routeB.h, pathB.h, nullptr, nullptr, 2, &in, &eB, &pB, &pathRc), 0) << s;
        ASSERT_EQ(pathRc, 0) << s;
        sA = eA.st[0];
        transits += eA.inJunction;
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(eB.xyz[k], eA.xyz[k]) << s;
            EXPECT_EQ(eB.normal[k], eA.normal[k]) << s;
            EXPECT_EQ(eB.tangent[k], eA.tangent[k]) << s;
            EXPECT_EQ(pB.xyz[k], pA.xyz[k]) << s;
            EXPECT_EQ(pB.normal[k], pA.normal[k]) << s;
            EXPECT_EQ(pB.tangent[k], pA.tangent[k]) << s;
            EXPECT_EQ(pB.lateral[k], pA.lateral[k]) << s;
        }
        EXPECT_EQ(eB.st[0], eA.st[0]) << s;
        EXPECT_EQ(eB.st[1], eA.st[1]) << s;
        EXPECT_EQ(eB.linkId, eA.linkId) << s;
        EXPECT_EQ(eB.inJunction, eA.inJunction) << s;
        EXPECT_EQ(pB.st[0], pA.st[0]) << s;
        EXPECT_EQ(pB.st[1], pA.st[1]) << s; // relative to the path
        EXPECT_EQ(pB.slope, pA.slope) << s;
        EXPECT_EQ(pB.camber, pA.camber) << s;
        EXPECT_EQ(pB.curveXY, pA.curveXY) << s;
        EXPECT_EQ(pB.onRoad, pA.onRoad) << s;
    }
    EXPECT_GT(transits, 10);
    unsigned st[2];
    RoadEvalGetStat(pathB.h, st);
    EXPECT_EQ(st[1], 0u); // the path handle never searched

    // A point the route does not reach: its failure, and no path evaluation.
    tRoadRouteEvalIn off{sA, 0, 500, 500, 0};
    tRoadRouteEvalExtResult e;
    tRoadRoutePointResult p;
    int pathRc = 0;
    EXPECT_EQ(RoadRouteEvalExtAndPath(routeB.h, pathB.h, nullptr, nullptr, 2, &off, &e, &p, &pathRc),
              ROAD_EVAL_ERR_NOTFOUND);
    EXPECT_EQ(pathRc, ROAD_EVAL_ERR_NOTFOUND);
}

// The lane-free evaluation gives the whole one's first fields for every kind of output, with and
// without the driving path, by position and by route coordinate, in the transit as well.
TEST(RoadRouteEval, PointResultIsTheWholeResultWithoutTheLanes)
{
    Crossing x;
    ASSERT_TRUE(x.addNarrowingPath());
    const int routeId = x.rec()->routeId;
    const double length = x.rec()->length;
    const int masks[] = {ROAD_EVAL_TANGENT, 0x3f, 0x7f | ROAD_EVAL_WIDTH, 0x3f | ROAD_EVAL_LANES,
                         0x7f | ROAD_EVAL_WIDTH | ROAD_EVAL_LANES};
    for (int pathFlag : {0, 1})
        for (int mask : masks)
            for (int mode : {0, 2}) {
                Handle whole(x.road, 0, mask), point(x.road, 0, mask);
                ASSERT_EQ(RoadEvalSetRoute(whole.h, routeId, pathFlag), 0);
                ASSERT_EQ(RoadEvalSetRoute(point.h, routeId, pathFlag), 0);
                int checked = 0;
                for (double s = 0.5; s < length - 0.5; s += 0.83) {
                    const double t = 0.6 * std::sin(s / 7.0);
                    double xy[2];
                    ASSERT_TRUE(routePoint(x.road, x.rec(), s, xy));
                    tRoadRouteEvalIn in{s, t, xy[0], xy[1] + t, 0};
                    tRoadRouteEvalResult w;
                    tRoadRoutePointResult p;
                    const int rw = RoadRouteEval(whole.h, nullptr, mode, &in, &w);
                    ASSERT_EQ(RoadRouteEvalPoint(point.h, nullptr, mode, &in, &p), rw) << s;
                    if (rw != 0)
                        continue;
                    ++checked;
                    EXPECT_EQ(memcmp(&p, &w, sizeof p), 0)
                        << "mask " << mask << " path " << pathFlag << " mode " << mode << " s " << s;
                }
                EXPECT_GT(checked, 30) << "mask " << mask << " path " << pathFlag << " mode " << mode;
            }
}

TEST(RoadRouteEval, WidthsBorderAndDistanceQueries)
{
    Crossing x;
    const tRoadRoute *route = x.rec();
    Handle p(x.road, 1, ROAD_EVAL_WIDTH);
    ASSERT_EQ(RoadEvalSetRoute(p.h, route->routeId, 0), 0);
    double w[2] = {9, 9};
    ASSERT_EQ(RoadRouteGetWidth(p.h, w, 75.0), 0);
    EXPECT_NEAR(w[0], 3.5, 1e-9);
    EXPECT_NEAR(w[1], 3.5, 1e-9);
    EXPECT_EQ(RoadRouteGetWidth(p.h, w, 101.0), -1);
    EXPECT_EQ(w[0], 0.0);
    ASSERT_EQ(RoadRouteGetBorderT(p.h, w, 10.0), 0);
    EXPECT_NEAR(w[0], 3.5, 1e-9); // in link terms
    EXPECT_NEAR(w[1], -3.5, 1e-9);
    tRoadRouteEvalIn in{30, 0, 0, 0, 0};
    tRoadRouteEvalResult r;
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
    EXPECT_NEAR(RoadRouteGetDistToNextJunction(p.h), 10.0, 1e-9);
    in.s = 50;
    ASSERT_EQ(RoadRouteEval(p.h, nullptr, 0, &in, &r), 0);
    EXPECT_EQ(RoadRouteGetDistToNextJunction(p.h), 0.0);
    EXPECT_GT(r.widthLeft, 0.0); // the transit's border curves
}

TEST(RoadRouteSpeed, LimitsFromRoadTypesAndMarkersAlongTheRoute)
{
    Crossing x;
    tRoad *road = x.road;
    for (int type = 0; type < ROAD_N_SPEEDTYPES; ++type)
        RoadSetSpeedByType(road, type, 10.0 + type);
    linkRec(road, x.star.links[0])->speedType = 1;
    linkRec(road, x.star.links[1])->speedType = 2;
    juncRec(road, x.star.junc)->speedType = 0;
    tRoadMarkerDrvSpeed m{};
    m.s0 = 20; // link s: route s 70 to 80
    m.s1 = 30;
    m.tRef = 100;
    m.direction = 1;
    m.speed = 5.0;
    ASSERT_GE(RoadAddMarker(road, x.star.links[1], ROAD_OBJ_MARKER_DRVSPEED, &m), 0);
    m.direction = -1; // for the other direction only
    m.speed = 1.0;
    m.s0 = 35;
    m.s1 = 40;
    ASSERT_GE(RoadAddMarker(road, x.star.links[1], ROAD_OBJ_MARKER_DRVSPEED, &m), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const tRoadRoute *route = x.rec();
    ASSERT_EQ(RoadRouteGetSpeedEval(road, route->routeId + 7, "driver", 15.0), nullptr);
    ASSERT_EQ(RoadRouteGetSpeedEval(road, route->routeId, nullptr, 15.0), nullptr);
    tRoadSpeedEval *h = RoadRouteGetSpeedEval(road, route->routeId, "driver", 15.0);
    ASSERT_NE(h, nullptr);
    auto limitAt = [](double s) { return s < 40 ? 11.0 : (s < 60 ? 10.0 : (s < 70 || s > 80 ? 12.0 : 5.0)); };
    const double changes[] = {40, 60, 70, 80};
    tRoadSpeedLimit out[3];
    for (double s = 0.25; s < 100; s += 0.5) {
        int n = RoadRouteGetSpeed(h, out, s);
        ASSERT_GE(n, 1) << s;
        EXPECT_EQ(out[0].speed, limitAt(s + 1e-9)) << s;
        EXPECT_LE(out[0].s, s + 1e-9) << s;
        // Every change inside the window comes as a further pair, at its route s.
        int k = 1;
        for (double c : changes)
            if (c > s + 1e-9 && c < s + 15.0 && k < 3) {
                ASSERT_GT(n, k) << s << " change " << c;
                EXPECT_NEAR(out[k].s, c, 1e-9) << s;
                EXPECT_EQ(out[k].speed, limitAt(c + 1e-9)) << s;
                ++k;
            }
        EXPECT_EQ(n, k) << s;
    }
    EXPECT_EQ(RoadRouteGetSpeed(h, out, 100.0), 0); // an open route ends there
    // Moving back recomputes the limit at s.
    ASSERT_GE(RoadRouteGetSpeed(h, out, 5.0), 1);
    EXPECT_EQ(out[0].speed, 11.0);
    EXPECT_EQ(RoadRouteResetSpeedEval(h, x.route, 100.0), 0);
    EXPECT_EQ(RoadRouteGetSpeed(h, out, 0.0), 3);
    EXPECT_EQ(RoadRouteResetSpeedEval(nullptr, x.route, 1.0), ROAD_EVAL_ERR_NOHANDLE);
    RoadRouteDeleteSpeedEval(h);
    RoadRouteDeleteSpeedEval(nullptr);
}

TEST(RoadRouteSpeed, ClosedRouteLimitsRepeatWithTheLoop)
{
    RoadHolder hold;
    tRoad *road = hold.get();
    Circuit c = buildCircuit(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    for (int i = 0; i < 4; ++i)
        linkRec(road, c.links[i])->speedType = i;
    for (int type = 0; type < ROAD_N_SPEEDTYPES; ++type)
        RoadSetSpeedByType(road, type, 20.0 + type);
    int routeObj = buildRoute(road, {{c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}, {c.links[3], 0}});
    const tRoadRoute *route = routeRec(road, routeObj);
    tRoadSpeedEval *h = RoadRouteObjGetSpeedEval(road, routeObj, "loop", 5.0);
    ASSERT_NE(h, nullptr);
    tRoadSpeedLimit out[3];
    std::vector<double> first;
    for (double s = 0.5; s < route->length; s += 3.0) {
        ASSERT_GE(RoadRouteGetSpeed(h, out, s), 1) << s;
        first.push_back(out[0].speed);
    }
    size_t i = 0;
    for (double s = route->length + 0.5; s < 2 * route->length && i < first.size(); s += 3.0, ++i) {
        ASSERT_GE(RoadRouteGetSpeed(h, out, s), 1) << s;
        EXPECT_EQ(out[0].speed, first[i]) << s;
        EXPECT_LE(out[0].s, route->length);
    }
    RoadRouteDeleteSpeedEval(h);
}

TEST(RoadRouteQuery, AccessorsOfRoutes)
{
    Crossing x;
    tRoad *road = x.road;
    const tRoadRoute *route = x.rec();
    const int rid = route->routeId;
    EXPECT_EQ(RoadGetRouteCount(road), 1);
    EXPECT_NEAR(RoadRouteGetLength(road, rid), 100.0, 1e-6);
    EXPECT_EQ(RoadRouteObjGetLength(road, x.route), RoadRouteGetLength(road, rid));
    EXPECT_EQ(RoadRouteGetLength(road, rid + 3), -21.0);
    double start = -7;
    EXPECT_EQ(RoadRouteClosed(road, rid, &start, nullptr), 0);
    EXPECT_EQ(start, -7);
    EXPECT_EQ(RoadRouteClosed(road, rid + 3, nullptr, nullptr), -21);
    EXPECT_EQ(RoadRouteGetLinkCount(road, rid), 2);
    EXPECT_EQ(RoadRouteGetNumOfLinks(road, rid), 2);
    EXPECT_EQ(RoadRouteGetJuncCount(road, rid), 1);
    EXPECT_EQ(RoadRouteObjGetJuncCount(road, x.route), 1);

    // Names: two routes of one name answer the lower id.
    int second = buildRoute(road, {{x.star.links[2], 0}});
    ASSERT_EQ(RoadRouteSetName(road, rid, "Main"), 0);
    ASSERT_EQ(RoadRouteObjSetName(road, second, "Main"), 0);
    EXPECT_EQ(RoadRouteGetIdByName(road, "Main"), rid);
    EXPECT_EQ(RoadRouteGetObjIdByName(road, "Main"), x.route);
    EXPECT_EQ(RoadRouteGetIdByName(road, "Other"), -1);
    EXPECT_EQ(RoadRouteGetIdByName(road, nullptr), -1);
    EXPECT_STREQ(RoadRouteGetNameById(road, rid), "Main");
    EXPECT_STREQ(RoadRouteGetNameByObjId(road, second), "Main");
    EXPECT_EQ(RoadRouteSetName(road, rid, nullptr), -1);
    EXPECT_EQ(RoadRouteObjIdGetRouteId(road, second), routeRec(road, second)->routeId);
    int *ids = nullptr;
    ASSERT_EQ(RoadRouteGetRouteObjIds(road, &ids), 2);
    EXPECT_EQ(ids[0], x.route);
    EXPECT_EQ(ids[1], second);
    free(ids);

    tRoadRouteLinkInfo *links = nullptr;
    ASSERT_EQ(RoadRouteGetLinkList(road, rid, &links), 2);
    const tLink *west = linkRec(road, x.star.links[0]);
    EXPECT_EQ(links[0].forward, 0);
    EXPECT_EQ(links[0].linkObjId, west->id);
    EXPECT_EQ(links[0].linkId, west->idx);
    EXPECT_NEAR(links[1].sStart, 60.0, 1e-6);
    EXPECT_NEAR(links[1].sEnd, 100.0, 1e-6);
    EXPECT_EQ(links[1].startJuncId, juncRec(road, x.star.junc)->idx);
    EXPECT_EQ(links[1].endJuncId, -1);
    free(links);
    tRoadRouteJuncInfo *juncs = nullptr;
    ASSERT_EQ(RoadRouteObjGetJuncList(road, x.route, &juncs), 1);
    EXPECT_EQ(juncs[0].juncObjId, x.star.junc);
    EXPECT_EQ(juncs[0].armCount, 4);
    EXPECT_EQ(juncs[0].linkId, west->idx);
    EXPECT_EQ(juncs[0].nextLinkId, linkRec(road, x.star.links[1])->idx);
    free(juncs);
    EXPECT_EQ(RoadRouteGetJuncList(road, routeRec(road, second)->routeId, &juncs), 0); // one link, open
    EXPECT_EQ(RoadRouteGetLinkList(road, rid + 9, &links), -1);

    // The main route: the first one; a drawing client is told about a change.
    EXPECT_EQ(RoadRouteGetMain(road), x.route);
    EXPECT_EQ(RoadRouteSetMain(road, x.star.links[0]), -1);
    int dummy = 0;
    road->drawCtx = &dummy;
    ASSERT_EQ(RoadRouteSetMain(road, second), 0);
    road->drawCtx = nullptr;
    EXPECT_EQ(RoadRouteGetMain(road), second);
    EXPECT_TRUE(roadGetObjEntry(road, x.route)->flags & 0x6000000u);

    // Links that could follow: at the east link's free end none; a one-link route on the north
    // arm can go on at the crossing to the three other arms.
    int *next = nullptr;
    EXPECT_EQ(RoadRouteGetPossibleLinks(road, x.route, &next), 0);
    ASSERT_EQ(RoadRouteGetPossibleLinks(road, second, &next), 3);
    EXPECT_EQ(next[0], x.star.links[0]);
    EXPECT_EQ(next[2], x.star.links[3]);
    free(next);

    // Path t at a route position.
    ASSERT_EQ(RoadRouteAddPathNode(road, x.route, 0, 0, 0.0, 0.5), 0);
    ASSERT_EQ(RoadRouteAddPathNode(road, x.route, 0, 0, 40.0, 0.5), 0);
    ASSERT_EQ(RoadRouteFinish(road, x.route), 0);
    double t = 0;
    ASSERT_EQ(RoadRouteGetPathT(road, x.route, &t, 20.0), 0);
    EXPECT_NEAR(t, 0.5, 1e-9);
    EXPECT_EQ(RoadRouteGetPathT(road, x.route, &t, 120.0), -21);
}

TEST(RoadRouteEval, AProbeOverEveryKindOfRoadAlongARoute)
{
    // West of a crossing a straight link; east of it a link of a straight, a left arc and a
    // clothoid with an elevation profile, bumps of every kind, a friction stripe and a speed
    // marker. The route runs west to east through the junction.
    RoadHolder hold;
    tRoad *road = hold.get();
    const double knot[3] = {0, 0, 0};
    int junc = addJunction(road, knot, {180.0, 0.0, 90.0, 270.0}, 10.0);
    int west = addArmLink(road, junc, 0, 60.0);
    tRoadLink p{};
    p.junction0 = juncRec(road, junc)->idx;
    p.arm0 = 1;
    p.junction1 = -2;
    p.friction = 1.0;
    p.speedType = 2;
    int east = RoadAddLink(road, &p);
    tRoadSegment segs[] = {straightSeg(40.0), turnSeg(1, 80.0, 40.0), clothSeg(4, 80.0, 400.0, 20.0)};
    for (tRoadSegment &seg : segs)
        RoadAddSegment(road, east, &seg, -1);
    addArmLink(road, junc, 2, 30.0);
    addArmLink(road, junc, 3, 30.0);
    tRoadNode1D elev[] = {
        {0, 0, ROAD_NOVALUE, 0, 0, 0, 0}, {60, 2, ROAD_NOVALUE, 0, 0, 0, 0}, {120, -1, ROAD_NOVALUE, 0, 0, 0, 0}};
    tRoadZProfile ze{3, elev, 1, 0.0};
    ASSERT_GE(RoadAddZProfile(road, east, ROAD_OBJ_ZP_ELEV, &ze), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const double eastEnd = RoadGetLinkLength(road, east);

    tRoadBumpBeam beam{};
    beam.s = 20;
    beam.tRef = 100;
    beam.height = 0.08;
    beam.width = 8;
    beam.rampUp = beam.plateau = beam.rampDown = 0.5;
    tRoadBumpCone cone{};
    cone.s = 30;
    cone.t = -1.75;
    cone.tRef = 100;
    cone.height = 0.05;
    cone.lenBase = cone.widBase = 1.5;
    cone.lenTop = cone.widTop = 0.5;
    tRoadBumpWave wave{};
    wave.s0 = 50;
    wave.s1 = 60;
    wave.tRef = 100;
    wave.amplitude = 0.02;
    wave.width = 8;
    wave.waveLength = 1.5;
    std::vector<double> row0 = {0.03, 0.03}, row1 = {0.03, 0.03};
    double *rows[2] = {row0.data(), row1.data()};
    std::vector<double> dU = {1, 1, 1}, dV = {1, 1, 1};
    tRoadBumpMesh mesh{};
    mesh.s = 70;
    mesh.t = -3;
    mesh.tRef = 100;
    mesh.nU = mesh.nV = 2;
    mesh.dU = dU.data();
    mesh.dV = dV.data();
    mesh.z = rows;
    std::vector<double> lz = {0.05}, ldt = {1.0};
    tRoadBumpLatProfile lat{};
    lat.s0 = 80;
    lat.s1 = 95;
    lat.tRef = 100;
    lat.t = -4;
    lat.mode = 1;
    lat.n = 1;
    lat.z = lz.data();
    lat.dt = ldt.data();
    tRoadBumpFriction wet{};
    wet.s0 = 100;
    wet.s1 = 110;
    wet.t = -4;
    wet.tRef = 100;
    wet.width = 8;
    wet.friction = 0.4;
    for (auto [type, params] : std::vector<std::pair<int, const void *>>{{ROAD_OBJ_BUMP_BEAM, &beam},
                                                                         {ROAD_OBJ_BUMP_CONE, &cone},
                                                                         {ROAD_OBJ_BUMP_WAVE, &wave},
                                                                         {ROAD_OBJ_BUMP_MESH, &mesh},
                                                                         {ROAD_OBJ_BUMP_LATPROFILE, &lat},
                                                                         {ROAD_OBJ_BUMP_FRICTION, &wet}})
        ASSERT_GE(RoadAddBump(road, east, type, params), 0) << type;
    tRoadMarkerDrvSpeed limit{};
    limit.s0 = 40;
    limit.s1 = 80;
    limit.tRef = 100;
    limit.direction = 1;
    limit.speed = 13.9;
    ASSERT_GE(RoadAddMarker(road, east, ROAD_OBJ_MARKER_DRVSPEED, &limit), 0);
    for (int type = 0; type < ROAD_N_SPEEDTYPES; ++type)
        RoadSetSpeedByType(road, type, 20.0 + type);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int routeObj = buildRoute(road, {{west, 1}, {east, 0}});
    const tRoadRoute *route = routeRec(road, routeObj);
    const tRoadRouteSection *second = sectionRec(route, 1);
    const double eastStart = second->h.s - linkRec(road, east)->node0.jEntryDist; // route s of link s 0
    ASSERT_NEAR(route->length, 50.0 + 20.0 + eastEnd - 10.0, 0.5);

    // The probe drives 2 cm per cycle, 1.75 m right of the route (in the right lane).
    Handle placer(road, 1, 0);
    Handle probe(road, 1, 0x3ff | ROAD_EVAL_FRICTION);
    ASSERT_EQ(RoadEvalSetRoute(placer.h, route->routeId, 0), 0);
    ASSERT_EQ(RoadEvalSetRoute(probe.h, route->routeId, 0), 0);
    tRoadSpeedEval *speed = RoadRouteGetSpeedEval(road, route->routeId, "probe", 50.0);
    ASSERT_NE(speed, nullptr);
    double prevS = -1, prevZ = 0, lowestFriction = 1.0, maxStepZ = 0;
    bool sawTransit = false, sawMarkerSpeed = false;
    int bumpsFelt = 0;
    for (double s = 0.01; s < route->length - 0.01; s += 0.02) {
        tRoadRouteEvalIn at{s, -1.75, 0, 0, 0};
        tRoadRouteEvalResult ref;
        ASSERT_EQ(RoadRouteEval(placer.h, nullptr, 0, &at, &ref), 0) << s;
        tRoadRouteEvalIn in{s - 0.02, 0, ref.xyz[0], ref.xyz[1], ref.xyz[2]};
        tRoadRouteEvalExtResult r;
        ASSERT_EQ(RoadRouteEvalExt(probe.h, nullptr, 1, &in, &r), 0) << s;
        EXPECT_NEAR(r.st[0], s, 1e-4) << s;
        EXPECT_NEAR(r.st[1], -1.75, 1e-4) << s;
        if (prevS >= 0) {
            EXPECT_NEAR(r.st[0] - prevS, 0.02, 1e-4) << s;
        }
        prevS = r.st[0];
        EXPECT_NEAR(r.normal[0] * r.normal[0] + r.normal[1] * r.normal[1] + r.normal[2] * r.normal[2], 1.0, 1e-9);
        sawTransit = sawTransit || r.inJunction;
        if (!r.inJunction) {
            EXPECT_EQ(r.lanes.laneIdx, 0) << s;
            EXPECT_EQ(r.lanes.rightSide, 1) << s;
        }
        double linkS = s - eastStart;
        if (!r.inJunction && r.linkId == linkRec(road, east)->idx) {
            double zProfile = 0;
            ASSERT_EQ(roadLinkCalcZ(linkRec(road, east), &zProfile, nullptr, nullptr, probe.h->s, probe.h->t), 0);
            double bump = r.xyz[2] - zProfile;
            bumpsFelt += bump > 1e-6;
            EXPECT_GE(bump, -1e-9) << s; // bumps only add
        }
        if (prevS > 0.02)
            maxStepZ = std::fmax(maxStepZ, std::fabs(r.xyz[2] - prevZ));
        prevZ = r.xyz[2];
        lowestFriction = std::fmin(lowestFriction, r.friction);
        if (linkS > 101 && linkS < 109) {
            EXPECT_EQ(r.friction, 0.4) << s;
        }
        tRoadSpeedLimit lim[3];
        ASSERT_GE(RoadRouteGetSpeed(speed, lim, s), 1) << s;
        if (linkS > 41 && linkS < 79) {
            EXPECT_EQ(lim[0].speed, 13.9) << s;
            sawMarkerSpeed = true;
        }
    }
    EXPECT_TRUE(sawTransit);
    EXPECT_TRUE(sawMarkerSpeed);
    EXPECT_EQ(lowestFriction, 0.4);
    EXPECT_GT(bumpsFelt, 500);
    EXPECT_LT(maxStepZ, 0.02); // no jumps in height along the way
    EXPECT_LE(probe.searches(), 1u);
    RoadRouteDeleteSpeedEval(speed);
}
