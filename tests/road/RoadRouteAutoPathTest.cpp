// Automatic route paths: the lane on the side traffic keeps to, nodes at the lane-section pieces
// and the link ends, sections rebuilt on the way, the lane kept after a main junction, the older
// text format's exact node places, and a route that can no longer be rebuilt.
#include "RoadRouteNet.h"

namespace {

constexpr double tol = 1e-9;

// Lanes and positions of a section's path nodes.
std::vector<std::pair<int, double>> nodesOf(const tRoadRouteSection *sec)
{
    std::vector<std::pair<int, double>> out;
    for (int i = 0; i < sec->pathNodes.count; ++i)
        out.emplace_back(nodeRec(sec, i)->lane, nodeRec(sec, i)->h.s);
    return out;
}

using Nodes = std::vector<std::pair<int, double>>;

TEST(RoadRouteAutoPath, DrivingLaneOnTheSideTrafficKeepsTo)
{
    RoadHolder h;
    tRoad *road = h.get();
    StarNet t = buildStar(road, {180.0, 0.0, 90.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    struct Case {
        int mode;
        double t;
        Nodes west, north; // lanes in link terms: the west link runs against the route
    } cases[] = {
        {-1, -1.75, {{2, 0.0}, {2, 39.99}}, {{-2, 0.0}, {-2, 39.99}}},
        {1, 1.75, {{-2, 0.0}, {-2, 39.99}}, {{2, 0.0}, {2, 39.99}}},
        {0, 0.0, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        int id = buildRoute(road, {{t.links[0], 1}, {t.links[2], 0}}, false);
        ASSERT_EQ(RoadRouteSectionSetSVFac(road, id, 0, 2.0, 2.0), 0);
        ASSERT_EQ(RoadRouteAddPathNode(road, id, 1, 2, 7.0, 0.0), 0);
        ASSERT_EQ(RoadRouteAutoPath(road, id, c.mode), 0);
        const tRoadRoute *route = routeRec(road, id);
        EXPECT_EQ(route->pathMode, c.mode);
        // Rebuilt sections: the caller's node and the tangent factors are gone.
        EXPECT_EQ(sectionRec(route, 0)->tangentFac0, -1.0);
        EXPECT_EQ(nodesOf(sectionRec(route, 0)), c.west);
        EXPECT_EQ(nodesOf(sectionRec(route, 1)), c.north);
        ASSERT_EQ(RoadRouteFinish(road, id), 0);
        if (c.mode != 0) {
            EXPECT_NEAR(routePathT(route, 20.0), c.t, tol);
            EXPECT_NEAR(routePathT(route, 47.0), c.t, tol); // in the transit
            EXPECT_NEAR(routePathT(route, route->length), c.t, tol);
        }
        RoadDeleteRoute(road, id);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
    }
}

TEST(RoadRouteAutoPath, WithoutADrivingLaneOnItsSideThePathTakesTheOtherSidesInnermost)
{
    RoadHolder h;
    tRoad *road = h.get();
    StarNet t = buildStar(road, {180.0, 0.0});
    tLaneSection *ls = linkRec(road, t.links[1])->firstLS;
    roadEnsureOuterLaneIsRoadSide(road, ls->id, 1);
    tRoadLane shoulder{3.5, 3.5, 0, 2, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(RoadSetLane(road, ls->right[0]->id, &shoulder), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int id = buildRoute(road, {{t.links[1], 0}}, false);
    ASSERT_EQ(RoadRouteAutoPath(road, id, -1), 0);
    EXPECT_EQ(nodesOf(sectionRec(routeRec(road, id), 0)), (Nodes{{2, 0.0}, {2, 39.99}}));
}

TEST(RoadRouteAutoPath, OlderTextFormatPlacesNodesAtTheLinkEnds)
{
    RoadHolder h;
    tRoad *road = h.get();
    StarNet t = buildStar(road, {180.0, 0.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    RoadSetDefIs45(road, 1);
    int id = buildRoute(road, {{t.links[1], 0}}, false);
    ASSERT_EQ(RoadRouteAutoPath(road, id, -1), 0);
    EXPECT_EQ(nodesOf(sectionRec(routeRec(road, id), 0)), (Nodes{{-2, 0.0}, {-2, 40.0}}));
}

// A link into a straight two-arm junction (kind 10) with one right lane, and a 400 m link out of
// it with two right lanes, split into lane sections at 100 m: after the junction the path keeps
// the lane it arrived in for min(0.45 x 400, 250) m, then takes the outer lane.
TEST(RoadRouteAutoPath, AfterAMainJunctionThePathKeepsItsLaneForAWhile)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int junc = addJunction(road, knot, {0.0, 180.0}, 0.0);
    int out = addArmLink(road, junc, 0, 400.0);
    int in = addArmLink(road, junc, 1, 100.0);
    tRoadLaneSection split{100.0};
    ASSERT_GE(RoadAddLaneSection(road, out, &split), 0);
    tRoadLane lane{3.5, 3.5, 0, 0, 0, 0, 0, 0, nullptr};
    for (tLaneSection *ls = linkRec(road, out)->firstLS; ls; ls = ls->next)
        ASSERT_GE(RoadAddLane(road, ls->id, 1, &lane, -1), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_EQ(juncRec(road, junc)->kind, 10);
    int id = buildRoute(road, {{in, 1}, {out, 0}}, false);
    ASSERT_EQ(RoadRouteAutoPath(road, id, -1), 0);
    const tRoadRoute *route = routeRec(road, id);
    EXPECT_EQ(nodesOf(sectionRec(route, 0)), (Nodes{{2, 0.0}, {2, 99.99}}));
    EXPECT_EQ(nodesOf(sectionRec(route, 1)), (Nodes{{-2, 0.0}, {-2, 100.01}, {-3, 399.99}}));
}

TEST(RoadRouteAutoPath, ARouteThatCanNoLongerBeRebuiltIsDeletedAndReported)
{
    RoadHolder h;
    tRoad *road = h.get();
    StarNet t = buildStar(road, {180.0, 0.0});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int id = buildRoute(road, {{t.links[0], 1}, {t.links[1], 0}});
    ASSERT_EQ(RoadJunctionArmDisconnectLink(road, armRec(road, t.junc, 1)->id), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_EQ(RoadRouteIsValid(road, id), 1);
    EXPECT_EQ(RoadRouteAutoPath(road, id, -1), -21);
    EXPECT_EQ(RoadRouteIsValid(road, id), 0);
    EXPECT_EQ(RoadRouteAutoPath(road, id, -1), -21);
}

} // namespace
