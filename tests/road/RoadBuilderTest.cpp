// The builder: update and finish with their results, the boxes along links and around junction
// patches, the lookup tree over them, the network bounding box and length, progress with
// cancellation, and the road height at a plane point.
#include "RoadTestNet.h"

#include <cmath>

namespace {

int straight(tRoad *road, double x, double y, double heading, double length)
{
    int linkId = addLink(road, x, y, 0, heading);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    return linkId;
}

int cancelAlways(const char *, int, double, double)
{
    return 1;
}

} // namespace

TEST(RoadBuilder, FinishResults)
{
    RoadHolder h;
    tRoad *road = h.get();
    EXPECT_EQ(RoadBuilderFinish(road), -9);
    EXPECT_EQ(RoadIsValid(road), 1);
    double mn[3], mx[3];
    RoadGetBoundingBox(road, mn, mx);
    EXPECT_EQ(mn[0], -100.0);
    EXPECT_EQ(mn[2], -1.0);
    EXPECT_EQ(mx[1], 100.0);
    EXPECT_EQ(mx[2], 1.0);
    const int links[2] = {straight(road, 0, 0, 0.0, 40.0), straight(road, 0, 50, 90.0, 60.0)};
    EXPECT_EQ(RoadIsValid(road), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_EQ(RoadBuilderFinish(road), 2);
    EXPECT_NEAR(RoadGetNetworkLength(road), 100.0, 1e-9);
    RoadGetBoundingBox(road, mn, mx);
    EXPECT_NEAR(mn[1], -3.5, 1e-9);
    EXPECT_NEAR(mx[1], 110.0, 1e-9);
    EXPECT_GE(mn[2], -9990.0);
    EXPECT_LE(mx[2], 9990.0);
    // A forced rebuild gives the same boxes.
    int boxes = RoadGetBBCount(road);
    RoadSetAllUpdateFlags(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(RoadGetBBCount(road), boxes);
    // Emptied again, the network keeps no boxes and no lookup tree into those of its old links.
    for (int linkId : links)
        RoadDeleteLink(road, linkId);
    ASSERT_EQ(RoadGetLinkCount(road), 0);
    EXPECT_EQ(RoadBuilderFinish(road), -9);
    EXPECT_EQ(RoadGetBBCount(road), 0);
    EXPECT_EQ(road->lookupTree, nullptr);
    expectIntact(road);
}

TEST(RoadBuilder, BoxesFollowTheLinkInStretches)
{
    RoadHolder h;
    tRoad *road = h.get();
    int flat = straight(road, 0, 0, 0.0, 120.0);
    int climb = straight(road, 0, 100, 0.0, 30.0);
    tRoadNode1D elev[] = {{0.0, 0.0, 0.1, 0, 0, 0, ROAD_NODE1D_LINEAR}, {30.0, 3.0, 0.1, 0, 0, 0, ROAD_NODE1D_LINEAR}};
    tRoadZProfile zp{2, elev, 1, 0.0};
    RoadAddZProfile(road, climb, ROAD_OBJ_ZP_ELEV, &zp);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tLink *link = linkRec(road, flat);
    ASSERT_EQ(link->nBoxes, 3);
    const double ranges[3][2] = {{0.0, 52.0}, {52.0, 103.999}, {103.999, 120.0}};
    for (int i = 0; i < 3; ++i) {
        const tRoadBox &b = link->boxes[i];
        EXPECT_EQ(b.kind, 2);
        EXPECT_NEAR(b.u.l.s0, ranges[i][0], 1e-9) << i;
        EXPECT_NEAR(b.u.l.s1, ranges[i][1], 1e-9) << i;
        EXPECT_NEAR(b.max[2] - b.min[2], 0.5, 1e-12) << i;
        EXPECT_NEAR(b.min[1], -3.5, 1e-9) << i;
        EXPECT_NEAR(b.max[1], 3.5, 1e-9) << i;
    }
    EXPECT_NEAR(link->boxes[1].min[0], 51.999, 1e-9);
    const tLink *up = linkRec(road, climb);
    ASSERT_GE(up->nBoxes, 2);
    EXPECT_NEAR(up->boxes[0].u.l.s1, 22.0, 1e-9);
    EXPECT_NEAR(up->boxes[0].max[2], 2.2 + 0.25, 1e-9);
    EXPECT_EQ(RoadGetBBCount(road), link->nBoxes + up->nBoxes);
    // The height at a point comes from the link under it.
    const double xy[2] = {15.0, 101.0};
    EXPECT_NEAR(RoadGetZForXY(road, xy), 1.5, 1e-6);
    const double onStart[2] = {0.0, 100.0};
    EXPECT_NEAR(RoadGetZForXY(road, onStart), 0.0, 1e-12);
}

TEST(RoadBuilder, GeometryObjectsRaiseTheirLinksBox)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straight(road, 0, 0, 0.0, 40.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    double mn[3], mx[3];
    RoadGetBoundingBox(road, mn, mx);
    EXPECT_NEAR(mx[2], 0.25, 1e-12);
    // A 5 m high object beside the flat road (the default box of an object file, 0 to 5 m).
    char file[] = "House.obj";
    tRoadGeometry g{};
    g.s0 = g.s1 = 20.0;
    g.t = -7.0;
    g.tRef = 100;
    g.scale[0] = g.scale[1] = g.scale[2] = 1.0;
    g.fileName = file;
    ASSERT_GE(RoadAddSensorObject(road, linkRec(road, linkId)->refLine->id, ROAD_OBJ_GEOMETRY, &g), 0)
        << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tLink *link = linkRec(road, linkId);
    EXPECT_NEAR(link->bbox[5], 5.0, 1e-9);
    EXPECT_NEAR(link->bbox[2], -0.25, 1e-9);
    RoadGetBoundingBox(road, mn, mx);
    EXPECT_NEAR(mx[2], 5.0, 1e-9);
    // The boxes the position search uses keep to the road surface.
    for (int i = 0; i < link->nBoxes; ++i)
        EXPECT_NEAR(link->boxes[i].max[2], 0.25, 1e-12) << i;
}

TEST(RoadBuilder, LookupTreeSplitsSeparateClusters)
{
    for (int n : {10, 11}) {
        SCOPED_TRACE(n);
        RoadHolder h;
        tRoad *road = h.get();
        // Short links, one box each: half of them near the origin, half 1 km east.
        for (int i = 0; i < n; ++i)
            straight(road, (i % 2) * 1000.0, 20.0 * (i / 2), 0.0, 20.0);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        ASSERT_EQ(RoadGetBBCount(road), n);
        ASSERT_NE(road->lookupTree, nullptr);
        if (n == 10) {
            EXPECT_EQ(road->lookupTree->kind, 2);
            int count = 0;
            while (road->lookupTree->u.leaf[count])
                ++count;
            EXPECT_EQ(count, 10);
        } else {
            ASSERT_EQ(road->lookupTree->kind, 1);
            EXPECT_GT(road->lookupTree->u.split.x, 20.0);
            EXPECT_LT(road->lookupTree->u.split.x, 1000.0);
            EXPECT_NE(road->lookupTree->u.split.child[0], nullptr);
            EXPECT_NE(road->lookupTree->u.split.child[1], nullptr);
        }
    }
}

TEST(RoadBuilder, ProgressHookCanCancelTheBoxes)
{
    RoadHolder h;
    tRoad *road = h.get();
    straight(road, 0, 0, 0.0, 40.0);
    auto saved = RoadProgress;
    RoadProgress = cancelAlways;
    road->progress = 1;
    EXPECT_EQ(RoadBuilderFinish(road), 1);
    EXPECT_EQ(lastError(road), "road builder finish: failed to create bounding boxes");
    EXPECT_EQ(RoadIsValid(road), 0);
    road->progress = 0;
    EXPECT_EQ(RoadBuilderFinish(road), 0);
    RoadProgress = saved;
}

TEST(RoadBuilder, RoutesAreFinishedAndGoWithWhatTheyPass)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {180.0, 0.0, 90.0}, 10.0);
    int links[3];
    for (int slot = 0; slot < 3; ++slot)
        links[slot] = addArmLink(road, juncId, slot, 50.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    // West to east through the junction, and a route on the north link alone.
    int through = RoadAddRoute(road);
    int north = RoadAddRoute(road);
    ASSERT_EQ(RoadRouteAddLink(road, through, links[0], 1), 0);
    ASSERT_EQ(RoadRouteAddLink(road, through, links[1], 0), 0);
    ASSERT_EQ(RoadRouteAddLink(road, north, links[2], 0), 0);
    EXPECT_EQ(RoadGetNumOfRoutes(road), 2);
    ASSERT_EQ(RoadRouteFinish(road, through), 0);
    const auto *route = static_cast<const tRoadRoute *>(roadGetObject(road, through, nullptr));
    EXPECT_EQ(route->sections.count, 3);
    EXPECT_NEAR(route->length, 100.0, 1e-9);
    EXPECT_EQ(RoadRouteObjClosed(road, through, nullptr, nullptr), 0);
    // Deleting the east arm removes the route that crosses the junction through it; the north
    // route only begins at the junction and stays.
    RoadDeleteJunctionArm(road, armRec(road, juncId, 1)->id);
    EXPECT_EQ(RoadRouteIsValid(road, through), 0);
    EXPECT_EQ(RoadRouteIsValid(road, north), 1);
    // Moving a lane section of a link the route runs on invalidates it.
    tRoadLaneSection p{20.0};
    int ls = RoadAddLaneSection(road, links[2], &p);
    ASSERT_GE(ls, 0);
    const double s = 25.0;
    ASSERT_EQ(RoadSetLaneSection(road, ls, &s), 0);
    EXPECT_EQ(RoadRouteIsValid(road, north), 0);
    EXPECT_EQ(RoadGetNumOfRoutes(road), 0);
    // So does reversing a link it runs on: its sections would drive the link the wrong way.
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int west = RoadAddRoute(road);
    ASSERT_EQ(RoadRouteAddLink(road, west, links[0], 0), 0);
    ASSERT_EQ(RoadLinkReverse(road, links[0]), 0);
    EXPECT_EQ(RoadRouteIsValid(road, west), 0);
}
