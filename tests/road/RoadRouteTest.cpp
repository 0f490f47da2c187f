// Routes: sections and the direction rules of appending links, junction transits, closed loops
// (a driven circuit wraps s without a jump), path nodes completed and curved by finishing,
// tangent factors, reversal, invalidation by network changes and the route life cycle.
#include "RoadRouteNet.h"

#include <functional>

namespace {

constexpr double tol = 1e-9;

void expectNear2(const double *a, double x, double y, double eps = 1e-9)
{
    EXPECT_NEAR(a[0], x, eps);
    EXPECT_NEAR(a[1], y, eps);
}

// A T junction at the origin: arm 0 west, arm 1 east, arm 2 north; 40 m link parts.
struct TNet {
    RoadHolder h;
    tRoad *road = h.get();
    StarNet star = buildStar(road, {180.0, 0.0, 90.0});
    int link(int slot) const { return star.links[slot]; }
};

TEST(RoadRoute, JunctionPassagesJoinTheLinks)
{
    TNet t;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    // A four-arm crossing: west, east, north, south.
    RoadHolder h;
    StarNet cross = buildStar(h.road, {180.0, 0.0, 90.0, 270.0});
    ASSERT_EQ(RoadBuilderFinish(h.road), 0) << lastError(h.road);
    struct Case {
        tRoad *road;
        const StarNet *net;
        int toSlot;
        double transit;
        double endDir[2];
    } cases[] = {
        {t.road, &t.star, 1, 20.0, {1.0, 0.0}},
        {t.road, &t.star, 2, std::sqrt(200.0), {0.0, 1.0}},
        {h.road, &cross, 1, 20.0, {1.0, 0.0}},
        {h.road, &cross, 3, std::sqrt(200.0), {0.0, -1.0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.toSlot);
        int id = buildRoute(c.road, {{c.net->links[0], 1}, {c.net->links[c.toSlot], 0}});
        const tRoadRoute *route = routeRec(c.road, id);
        ASSERT_EQ(route->sections.count, 3);
        const tRoadRouteSection *a = sectionRec(route, 0), *b = sectionRec(route, 1);
        EXPECT_EQ(a->forward, 0);
        EXPECT_EQ(b->forward, 1);
        EXPECT_EQ(a->junc, juncRec(c.road, c.net->junc));
        EXPECT_EQ(a->inArm, 0);
        EXPECT_EQ(a->outArm, c.toSlot);
        EXPECT_NEAR(a->transitNode.h.s, 40.0, tol);
        EXPECT_NEAR(a->transitNode.h.len, c.transit, tol);
        EXPECT_NEAR(b->h.s, 40.0 + c.transit, tol);
        EXPECT_NEAR(route->length, 80.0 + c.transit, tol);
        EXPECT_NEAR(sectionRec(route, 2)->h.s, route->length, tol);
        EXPECT_EQ(route->loopSection, -1);
        // The transit runs from the west link's end at the arm to the next link's start, leaving
        // and arriving in the links' directions of travel.
        const tRefLineNode &n = a->transitNode;
        double L = n.h.len;
        double start[2] = {n.x[0], n.y[0]};
        expectNear2(start, -10.0, 0.0);
        double end[2] = {horner3(n.x, L), horner3(n.y, L)};
        expectNear2(end, 10.0 * c.endDir[0], 10.0 * c.endDir[1]);
        double d0[2] = {n.x[1], n.y[1]};
        double d1[2] = {(3 * n.x[3] * L + 2 * n.x[2]) * L + n.x[1], (3 * n.y[3] * L + 2 * n.y[2]) * L + n.y[1]};
        expectNear2(d0, 1.0, 0.0);
        expectNear2(d1, c.endDir[0], c.endDir[1]);
        // Borders within 0.95 of the links' borders, limits from the borders themselves.
        EXPECT_NEAR(horner3(a->leftBorder, 0.0), 0.95 * 3.5, tol);
        EXPECT_NEAR(horner3(a->rightBorder, L), -0.95 * 3.5, tol);
        EXPECT_NEAR(n.tMin, -3.5, tol);
        EXPECT_NEAR(n.tMax, 3.5, tol);
        EXPECT_EQ(b->junc, nullptr);
    }
}

// Two links between the same two junctions, an upper and a lower one, both from J0 to J1.
struct ParallelNet {
    RoadHolder h;
    tRoad *road = h.get();
    int j0 = -1, j1 = -1, upper = -1, lower = -1;
    ParallelNet()
    {
        const double k0[3] = {0, 0, 0}, k1[3] = {100, 0, 0};
        j0 = addJunction(road, k0, {30.0, 330.0}, 10.0);
        j1 = addJunction(road, k1, {150.0, 210.0}, 10.0);
        RoadConnect(road, j0, 0, j1, 0);
        RoadConnect(road, j0, 1, j1, 1);
        upper = linkOnArm(road, j0, 0);
        lower = linkOnArm(road, j0, 1);
    }
};

TEST(RoadRoute, AppendedLinksTakeTheirDirectionFromTheJunctionsTheyShare)
{
    TNet t;
    Circuit c = buildCircuit(t.road, 200.0, 120.0);
    ParallelNet p;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    ASSERT_EQ(RoadBuilderFinish(p.road), 0) << lastError(p.road);
    struct Case {
        const char *what;
        tRoad *road;
        std::vector<std::pair<int, int>> links;
        std::vector<int> forward;
    } cases[] = {
        // A first link's reverse flag gives way to the junction it shares with the second.
        {"T, no flags", t.road, {{t.link(0), 0}, {t.link(1), 0}}, {0, 1}},
        {"T, flags", t.road, {{t.link(1), 1}, {t.link(2), 1}}, {0, 1}},
        {"circuit along", t.road, {{c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}}, {1, 1, 1}},
        {"circuit against", t.road, {{c.links[2], 1}, {c.links[1], 1}, {c.links[0], 1}}, {0, 0, 0}},
        // Between the same two junctions the flag alone decides, and the link before turns
        // toward the new link's entry.
        {"parallel, lower against", p.road, {{p.upper, 0}, {p.lower, 1}}, {1, 0}},
        {"parallel, lower along", p.road, {{p.upper, 0}, {p.lower, 0}}, {0, 1}},
        // Behind an earlier section the link before keeps its direction, and the flag gives way.
        {"parallel, there and back and there", p.road, {{p.upper, 0}, {p.lower, 1}, {p.upper, 1}}, {1, 0, 1}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        int id = buildRoute(k.road, k.links);
        const tRoadRoute *route = routeRec(k.road, id);
        ASSERT_EQ(route->sections.count, static_cast<int>(k.links.size()) + 1);
        for (size_t i = 0; i < k.forward.size(); ++i)
            EXPECT_EQ(sectionRec(route, static_cast<int>(i))->forward, k.forward[i]) << "section " << i;
        expectIntact(k.road);
        // A deleted route leaves the network to be prepared again.
        RoadDeleteRoute(k.road, id);
        EXPECT_EQ(RoadIsValid(k.road), 0);
        ASSERT_EQ(RoadBuilderFinish(k.road), 0);
    }
    // Out and back between the two junctions closes the loop at the first link.
    int id = buildRoute(p.road, {{p.upper, 0}, {p.lower, 1}});
    EXPECT_EQ(routeRec(p.road, id)->loopSection, 0);
}

TEST(RoadRoute, LinksThatCannotBeAppendedAreRefused)
{
    TNet t;
    int free = addLink(t.road, 500, 500, 0, 0);
    tRoadSegment seg = straightSeg(30.0);
    RoadAddSegment(t.road, free, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    int id = RoadAddRoute(t.road);
    RoadSetValid(t.road, 0);
    EXPECT_EQ(RoadRouteAddLink(t.road, id, t.link(0), 0), -6); // network not prepared
    RoadSetValid(t.road, 1);
    ASSERT_EQ(RoadRouteAddLink(t.road, id, t.link(0), 0), 0);
    EXPECT_EQ(RoadRouteAddLink(t.road, id, free, 0), -21);
    EXPECT_EQ(RoadRouteAddLink(t.road, id, t.star.junc, 0), -12);
    EXPECT_TRUE(anyMessage(
        t.road, 0, "adding link (" + std::to_string(t.star.junc) + ") to route (" + std::to_string(id) + ") failed"));
    EXPECT_EQ(RoadRouteAddLink(t.road, t.link(1), t.link(1), 0), -21); // not a route
    EXPECT_EQ(routeRec(t.road, id)->sections.count, 1);
    EXPECT_NEAR(routeRec(t.road, id)->length, 40.0, tol);
}

// A circuit whose closing junction is the straight two-arm junction between its first and last
// links (arms 0 and 180 degrees at distance 0: links meet without a gap, kind 10).
struct StraightJoinCircuit {
    int links[5];
};

StraightJoinCircuit buildStraightJoinCircuit(tRoad *road)
{
    const double k[5][3] = {{100, 0, 0}, {200, 0, 0}, {200, 120, 0}, {0, 120, 0}, {0, 0, 0}};
    int j[5];
    j[0] = addJunction(road, k[0], {0.0, 180.0}, 0.0);
    j[1] = addJunction(road, k[1], {180.0, 90.0}, 10.0);
    j[2] = addJunction(road, k[2], {270.0, 180.0}, 10.0);
    j[3] = addJunction(road, k[3], {0.0, 270.0}, 10.0);
    j[4] = addJunction(road, k[4], {90.0, 0.0}, 10.0);
    RoadConnect(road, j[0], 0, j[1], 0);
    RoadConnect(road, j[1], 1, j[2], 0);
    RoadConnect(road, j[2], 1, j[3], 0);
    RoadConnect(road, j[3], 1, j[4], 0);
    RoadConnect(road, j[4], 1, j[0], 1);
    StraightJoinCircuit c;
    c.links[0] = linkOnArm(road, j[0], 0);
    for (int i = 1; i < 5; ++i)
        c.links[i] = linkOnArm(road, j[i], 1);
    return c;
}

// A stem into a T junction and a loop of four links that comes back into the junction: the loop
// closes at the second section.
std::vector<std::pair<int, int>> buildLollipop(tRoad *road)
{
    const double k[4][3] = {{0, 0, 0}, {200, 0, 0}, {200, 120, 0}, {0, 120, 0}};
    int j = addJunction(road, k[0], {180.0, 0.0, 90.0}, 10.0);
    int k1 = addJunction(road, k[1], {180.0, 90.0}, 10.0);
    int k2 = addJunction(road, k[2], {270.0, 180.0}, 10.0);
    int k3 = addJunction(road, k[3], {0.0, 270.0}, 10.0);
    int stem = addArmLink(road, j, 0, 50.0);
    RoadConnect(road, j, 1, k1, 0);
    RoadConnect(road, k1, 1, k2, 0);
    RoadConnect(road, k2, 1, k3, 0);
    RoadConnect(road, k3, 1, j, 2);
    return {{stem, 1},
            {linkOnArm(road, j, 1), 0},
            {linkOnArm(road, k1, 1), 0},
            {linkOnArm(road, k2, 1), 0},
            {linkOnArm(road, k3, 1), 0}};
}

TEST(RoadRoute, ClosedRouteWrapsByItsLoopWithoutAJump)
{
    struct Case {
        const char *what;
        std::function<std::vector<std::pair<int, int>>(tRoad *)> build;
        int loopSection;
        bool closingTransit;
    } cases[] = {
        {"four corners",
         [](tRoad *r) {
             Circuit c = buildCircuit(r);
             return std::vector<std::pair<int, int>>{
                 {c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}, {c.links[3], 0}};
         },
         0, true},
        {"straight closing junction",
         [](tRoad *r) {
             StraightJoinCircuit c = buildStraightJoinCircuit(r);
             std::vector<std::pair<int, int>> links;
             for (int l : c.links)
                 links.emplace_back(l, 0);
             return links;
         },
         0, false},
        {"stem and loop", buildLollipop, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RoadHolder h;
        tRoad *road = h.get();
        auto links = c.build(road);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        int id = buildRoute(road, links);
        ASSERT_EQ(RoadRouteAutoPath(road, id, -1), 0);
        ASSERT_EQ(RoadRouteFinish(road, id), 0);
        const tRoadRoute *route = routeRec(road, id);
        int n = route->sections.count - 1;
        ASSERT_EQ(route->loopSection, c.loopSection);
        const tRoadRouteSection *last = sectionRec(route, n - 1), *loop = sectionRec(route, c.loopSection);
        EXPECT_EQ(last->transitNode.h.len > 0.0, c.closingTransit);
        EXPECT_NEAR(route->length, last->h.s + last->transitNode.h.sEnd, tol);
        // The closing transit leads into the loop section: the loop starts where that begins.
        EXPECT_NEAR(route->loopStart, loop->h.s, tol);
        EXPECT_NEAR(route->loopLength, route->length - loop->h.s, tol);
        double start[2], end[2];
        ASSERT_TRUE(routePoint(road, route, route->loopStart, start));
        ASSERT_TRUE(routePoint(road, route, route->length, end));
        EXPECT_NEAR(std::hypot(end[0] - start[0], end[1] - start[1]), 0.0, 1e-6);
        EXPECT_NEAR(routePathT(route, route->length), routePathT(route, route->loopStart), 1e-6);
        // Drive two and a half laps: s wrapped by the loop moves the point by at most the step.
        const double ds = 0.5;
        double prev[2];
        ASSERT_TRUE(routePoint(road, route, 0.0, prev));
        double prevT = routePathT(route, 0.0), worst = 0.0, worstT = 0.0;
        for (double s = ds; s < route->loopStart + 2.5 * route->loopLength; s += ds) {
            double xy[2], w = wrapS(route, s);
            ASSERT_TRUE(routePoint(road, route, w, xy));
            worst = std::fmax(worst, std::hypot(xy[0] - prev[0], xy[1] - prev[1]));
            double t = routePathT(route, w);
            worstT = std::fmax(worstT, std::fabs(t - prevT));
            prev[0] = xy[0];
            prev[1] = xy[1];
            prevT = t;
        }
        // Transit curves are parametrised by their chord, not their arc: a little faster there.
        EXPECT_LE(worst, 1.25 * ds);
        EXPECT_LE(worstT, 0.05);
    }
}

TEST(RoadRoute, FinishingCompletesThePathNodesAndCurvesThem)
{
    TNet t;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    // West link driven backward, then north: the right lane in route terms on both.
    int id = buildRoute(t.road, {{t.link(0), 1}, {t.link(2), 0}}, false);
    ASSERT_EQ(RoadRouteAddPathNode(t.road, id, 0, -2, 5.0, 0.5), 0);
    ASSERT_EQ(RoadRouteAddPathNode(t.road, id, 1, -2, 20.0, 0.0), 0);
    EXPECT_EQ(RoadRouteAddPathNode(t.road, id, 2, -2, 1.0, 0.0), -21);
    EXPECT_EQ(RoadRouteAddPathNode(t.road, id, 0, -2, -1.0, 0.0), -21);
    ASSERT_EQ(RoadRouteFinish(t.road, id), 0);
    const tRoadRoute *route = routeRec(t.road, id);
    const tRoadRouteSection *a = sectionRec(route, 0), *b = sectionRec(route, 1);
    // Stored in link terms: the west link runs against the route, its left lane is route right.
    EXPECT_EQ(nodeRec(a, 1)->lane, 2);
    double aLen = a->transitNode.h.sEnd;
    struct Want {
        const tRoadRouteSection *sec;
        double s, userS, t;
        int lane;
    } want[] = {
        {a, 0.0, -1.0, -1.75, 2},  // section start: the first node's lane, no offset
        {a, 5.0, 5.0, -1.25, 2},   // the caller's node
        {a, aLen, -1.0, -1.75, 0}, // end of the transit: where the next section's path starts
        {b, 0.0, -1.0, -1.75, -2}, {b, 20.0, 20.0, -1.75, -2}, {b, 40.0, -1.0, -1.75, -2},
    };
    ASSERT_EQ(a->pathNodes.count, 3);
    ASSERT_EQ(b->pathNodes.count, 3);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const Want &w = want[i];
        const tRoadRoutePathNode *node = nodeRec(w.sec, i % 3);
        EXPECT_NEAR(node->h.s, w.s, tol);
        EXPECT_EQ(node->userS, w.userS);
        EXPECT_EQ(node->lane, w.lane);
        EXPECT_NEAR(node->tCurve[0], w.t, 1e-9);
        // Each curve ends where the next node's begins.
        if (i % 3 < 2) {
            EXPECT_NEAR(horner3(node->tCurve, want[i + 1].s - w.s), want[i + 1].t, 1e-9);
        }
    }
    // A node at an occupied s replaces it; any node added to a finished route drops the
    // generated ones and leaves the route unfinished until it is finished again.
    ASSERT_EQ(RoadRouteAddPathNode(t.road, id, 0, -2, 5.0, -0.5), 0);
    EXPECT_EQ(route->finished, 0);
    ASSERT_EQ(a->pathNodes.count, 1);
    EXPECT_EQ(nodeRec(a, 0)->tOffset, -0.5);
    EXPECT_EQ(b->pathNodes.count, 1);
}

TEST(RoadRoute, PathNodesAreCompletedUpToTheFirstSectionWithoutNodes)
{
    RoadHolder h;
    tRoad *road = h.get();
    Circuit c = buildCircuit(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int id = buildRoute(road, {{c.links[0], 0}, {c.links[1], 0}, {c.links[2], 0}, {c.links[3], 0}}, false);
    for (int sec : {0, 1, 3})
        ASSERT_EQ(RoadRouteAddPathNode(road, id, sec, -2, 50.0, 0.0), 0);
    ASSERT_EQ(RoadRouteFinish(road, id), 0);
    const tRoadRoute *route = routeRec(road, id);
    int counts[4];
    for (int i = 0; i < 4; ++i)
        counts[i] = sectionRec(route, i)->pathNodes.count;
    EXPECT_EQ(counts[0], 3); // completed at both ends
    EXPECT_EQ(counts[1], 2); // at its start; its end would follow from the next section
    EXPECT_EQ(counts[2], 0); // the completion stops here
    EXPECT_EQ(counts[3], 1); // a single node keeps its curve as it is
    EXPECT_EQ(nodeRec(sectionRec(route, 3), 0)->tCurve[0], 0.0);
    EXPECT_NE(nodeRec(sectionRec(route, 1), 1)->tCurve[0], 0.0);
}

TEST(RoadRoute, TangentFactorsShapeTheTransitOnly)
{
    TNet t;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    int id = buildRoute(t.road, {{t.link(0), 1}, {t.link(2), 0}});
    const tRoadRouteSection *a = sectionRec(routeRec(t.road, id), 0);
    const tRefLineNode &n = a->transitNode;
    double L = n.h.len, left0 = horner3(a->leftBorder, 0.0);
    ASSERT_EQ(RoadRouteSectionSetSVFac(t.road, id, 0, 2.0, 0.5), 0);
    EXPECT_NEAR(std::hypot(n.x[1], n.y[1]), 2.0, 1e-9);
    double d1[2] = {(3 * n.x[3] * L + 2 * n.x[2]) * L + n.x[1], (3 * n.y[3] * L + 2 * n.y[2]) * L + n.y[1]};
    expectNear2(d1, 0.0, 0.5);
    EXPECT_NEAR(std::hypot(a->transit[0][1], a->transit[1][1]), 2.0 * L, 1e-9);
    // A factor of 0 or less keeps the stored one; setting 1 again gives the plain tangent.
    ASSERT_EQ(RoadRouteSectionSetSVFac(t.road, id, 0, -1.0, 1.0), 0);
    EXPECT_EQ(a->tangentFac0, 2.0);
    EXPECT_NEAR(std::hypot(n.x[1], n.y[1]), 2.0, 1e-9);
    d1[0] = (3 * n.x[3] * L + 2 * n.x[2]) * L + n.x[1];
    d1[1] = (3 * n.y[3] * L + 2 * n.y[2]) * L + n.y[1];
    expectNear2(d1, 0.0, 1.0);
    EXPECT_EQ(n.h.len, L);
    EXPECT_EQ(horner3(a->leftBorder, 0.0), left0);
    EXPECT_EQ(RoadRouteSectionSetSVFac(t.road, id, 2, 1.0, 1.0), -21); // the closing element
    EXPECT_EQ(RoadRouteSectionSetSVFac(t.road, id, -1, 1.0, 1.0), -21);
}

TEST(RoadRoute, ReversingMirrorsTheRoute)
{
    TNet t;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    int id = buildRoute(t.road, {{t.link(0), 1}, {t.link(2), 0}}, false);
    ASSERT_EQ(RoadRouteAddPathNode(t.road, id, 0, -2, 5.0, 0.0), 0);
    ASSERT_EQ(RoadRouteSectionSetSVFac(t.road, id, 0, 2.0, 2.0), 0);
    ASSERT_EQ(RoadRouteFinish(t.road, id), 0);
    const tRoadRoute *route = routeRec(t.road, id);
    double length = route->length;
    double first[2], last[2];
    routePoint(t.road, route, 0.0, first);
    routePoint(t.road, route, length, last);
    ASSERT_EQ(RoadRouteReverse(t.road, id), 0);
    ASSERT_EQ(route->finished, 1);
    ASSERT_EQ(route->sections.count, 3);
    const tRoadRouteSection *a = sectionRec(route, 0), *b = sectionRec(route, 1);
    EXPECT_EQ(a->link, linkRec(t.road, t.link(2)));
    EXPECT_EQ(a->forward, 0);
    EXPECT_EQ(b->link, linkRec(t.road, t.link(0)));
    EXPECT_EQ(b->forward, 1);
    EXPECT_EQ(a->outArm, 0);
    EXPECT_NEAR(route->length, length, 1e-9);
    double rFirst[2], rLast[2];
    routePoint(t.road, route, 0.0, rFirst);
    routePoint(t.road, route, length, rLast);
    expectNear2(rFirst, last[0], last[1]);
    expectNear2(rLast, first[0], first[1]);
    // Rebuilt sections carry neither the path nodes nor the factors of the old ones.
    EXPECT_EQ(a->pathNodes.count + b->pathNodes.count, 0);
    EXPECT_EQ(a->tangentFac0, -1.0);

    // A route of one link only turns around and keeps what it has.
    int one = buildRoute(t.road, {{t.link(1), 0}}, false);
    ASSERT_EQ(RoadRouteAddPathNode(t.road, one, 0, -2, 5.0, 0.0), 0);
    ASSERT_EQ(RoadRouteReverse(t.road, one), 0);
    const tRoadRouteSection *only = sectionRec(routeRec(t.road, one), 0);
    EXPECT_EQ(only->forward, 0);
    EXPECT_EQ(only->pathNodes.count, 1);
}

TEST(RoadRoute, NetworkChangesRemoveOrRefinishTheRoutes)
{
    TNet t;
    // A roadside lane outside the north link's driving lane, so that lane's width can be set.
    roadEnsureOuterLaneIsRoadSide(t.road, linkRec(t.road, t.link(2))->firstLS->id, 1);
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    int through = buildRoute(t.road, {{t.link(0), 1}, {t.link(1), 0}});
    int back = buildRoute(t.road, {{t.link(1), 1}, {t.link(0), 0}});
    int north = buildRoute(t.road, {{t.link(2), 0}}, false);
    ASSERT_EQ(RoadRouteAddPathNode(t.road, north, 0, -2, 10.0, 0.0), 0);
    ASSERT_EQ(RoadRouteFinish(t.road, north), 0);
    // Leaving the junction through arm 1 removes the route; the one entering through it stays.
    roadRouteDeleteInvalidRoutes(t.road, nullptr, juncRec(t.road, t.star.junc), 1);
    EXPECT_EQ(RoadRouteIsValid(t.road, through), 0);
    EXPECT_EQ(RoadRouteIsValid(t.road, back), 1);
    // A changed link removes the routes over it ...
    tRoadSegment seg = straightSeg(60.0);
    int segId = lineOf(t.road, t.link(1))->firstSeg->id;
    ASSERT_EQ(RoadSetSegment(t.road, segId, &seg), 0);
    EXPECT_EQ(RoadRouteIsValid(t.road, back), 0);
    // ... and a wider lane on another link shows in the path of the route over it once the
    // network is built again.
    const tRoadRoutePathNode *node = nodeRec(sectionRec(routeRec(t.road, north), 0), 1);
    EXPECT_NEAR(node->tCurve[0], -1.75, tol);
    tLane *lane = linkRec(t.road, t.link(2))->firstLS->right[0];
    tRoadLane wide{5.0, 5.0, 0, 0, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(RoadSetLane(t.road, lane->id, &wide), 0);
    t.road->state &= ~static_cast<unsigned>(ROAD_STATE_ROUTES);
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    EXPECT_TRUE(t.road->state & ROAD_STATE_ROUTES);
    ASSERT_EQ(RoadRouteIsValid(t.road, north), 1);
    node = nodeRec(sectionRec(routeRec(t.road, north), 0), 1);
    EXPECT_NEAR(node->tCurve[0], -2.5, tol);
    EXPECT_EQ(RoadGetNumOfRoutes(t.road), 1);
}

TEST(RoadRoute, LifeCycle)
{
    TNet t;
    ASSERT_EQ(RoadBuilderFinish(t.road), 0) << lastError(t.road);
    int first = RoadAddRoute(t.road);
    int second = buildRoute(t.road, {{t.link(0), 1}, {t.link(1), 0}});
    EXPECT_EQ(t.road->mainRoute, first);
    EXPECT_EQ(RoadRouteIdGetRouteObjId(t.road, 1), second);
    EXPECT_EQ(RoadRouteObjSetName(t.road, second, "Route_1"), 0);
    EXPECT_STREQ(routeRec(t.road, second)->name, "Route_1");
    EXPECT_EQ(RoadRouteObjSetName(t.road, second, nullptr), -1);
    // A route without links is deleted by finishing, which leaves the network to be prepared
    // again; updating reports it.
    EXPECT_EQ(RoadRouteUpdate(t.road), -21);
    EXPECT_EQ(RoadRouteIsValid(t.road, first), 0);
    EXPECT_EQ(RoadIsValid(t.road), 0);
    ASSERT_EQ(RoadBuilderFinish(t.road), 0);
    EXPECT_EQ(routeRec(t.road, second)->finished, 1);
    // The freed slot is taken by the next route.
    int third = roadAddRoute(t.road, -1);
    EXPECT_EQ(routeRec(t.road, third)->routeId, 0);
    // Removing the last link of a finished route finishes it again over what is left.
    EXPECT_EQ(RoadRouteRemoveLastLink(t.road, second), 1);
    EXPECT_EQ(routeRec(t.road, second)->finished, 1);
    EXPECT_NEAR(routeRec(t.road, second)->length, 40.0, tol);
    EXPECT_EQ(routeRec(t.road, second)->sections.count, 2);
    EXPECT_EQ(RoadRouteSetPathMode(t.road, second, 2), -21);
    EXPECT_EQ(RoadRouteSetPathMode(t.road, second, 1), 0);
    EXPECT_EQ(routeRec(t.road, second)->finished, 0);

    // A route made of a driving path takes its length from it and has no sections of its own.
    int drv = roadRouteAddDrvPath(t.road, third, -1);
    ASSERT_GE(drv, 0);
    EXPECT_EQ(RoadGetObjectType(t.road, drv), ROAD_OBJ_DRVPATH);
    EXPECT_EQ(roadRouteAddDrvPath(t.road, third, -1), -1);
    EXPECT_EQ(lastError(t.road), "route add drive path: drive path already exists");
    EXPECT_EQ(roadRouteAddDrvPath(t.road, t.link(0), -1), -1);
    EXPECT_EQ(RoadIsValid(t.road), 0); // a new driving path asks for the network to be prepared
    ASSERT_EQ(RoadBuilderFinish(t.road), 0);
    EXPECT_EQ(routeRec(t.road, third)->finished, 1);
    EXPECT_EQ(routeRec(t.road, third)->length, 0.0);
    EXPECT_EQ(routeRec(t.road, third)->sections.count, 1);
    // Deleting a route takes its driving path along.
    EXPECT_EQ(RoadDeleteObject(t.road, third), 0);
    EXPECT_EQ(RoadRouteIsValid(t.road, third), 0);
    EXPECT_EQ(RoadGetObjectType(t.road, drv), -1);
    EXPECT_EQ(RoadGetNumOfRoutes(t.road), 1);
    // Reading with paths: routes without a driving path lose their links.
    roadRouteCombat(t.road);
    EXPECT_EQ(routeRec(t.road, second)->sections.count, 0);
}

} // namespace
