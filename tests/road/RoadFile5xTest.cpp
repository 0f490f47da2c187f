// A road file of version 5.1 and the current-format file describing the same network: junction
// arms given by angle with lengths or radii, a link of a straight, a clothoid and a straight, and
// a sign of an old name read into the same network after the conversion.
#include "RoadFileTestUtil.h"

#include <cmath>
#include <string>

using namespace roadfiletest;

namespace {

const char *linkKeys = "Link.0.Junctions = 0 0 -2 -1\n"
                       "Link.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 20\n"
                       "Link.0.Seg.1.Type = ClothLeft\nLink.0.Seg.1.Param = 1000 200 5\n"
                       "Link.0.Seg.2.Type = Straight\nLink.0.Seg.2.Param = 30\n"
                       "Link.0.LaneSection.0.Start = 0\n"
                       "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                       "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                       "Link.1.Junctions = 1 0 -2 -1\n"
                       "Link.1.Seg.0.Type = Straight\nLink.1.Seg.0.Param = 40\n";

// A mount at s 10 carrying one sign 2.5 m up; a 5.x sign gives three placement numbers (across,
// up, yaw), a current one six (up, across, along, yaw, two tilts).
std::string mount(const char *placement, const char *signName)
{
    return std::string("Link.0.Mount.0 = 10 0 -5 0 2 1 0 0 0\nLink.0.Mount.0.0 = 0 ") + placement + " -1 1 1 " +
           signName + " \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\nLink.0.Mount.0.0.Size = 0.6 0.6\n";
}

} // namespace

TEST(RoadFile5x, ConvertsToTheNetworkOfTheCurrentFormat)
{
    std::string v51 = roadHead("5.1") +
                      "Junction.0.Knot = 0 0 0\nJunction.0.ArmAlpha = 0 90 180 270\n"
                      "Junction.0.ArmLength = 8 8\nJunction.0.MainArms = 0 2\n"
                      "Junction.1.Knot = 0 300 0\nJunction.1.ArmAlpha = 0 180\n"
                      "Junction.1.ArmRadius = 12\nJunction.1.MainArms = 0 1\n" +
                      linkKeys + mount("0 2.5 0", "LivingStreetStart");
    std::string v60 = roadHead("6.0") +
                      "Junction.0.Knot = 0 0 0\nJunction.0.Arm.0 = 0 0 8\nJunction.0.Arm.1 = 90 0 8\n"
                      "Junction.0.Arm.2 = 180 2 0\nJunction.0.Arm.3 = 270 2 0\nJunction.0.MainArms = 0 2\n"
                      "Junction.1.Knot = 0 300 0\nJunction.1.Arm.0 = 0 1 12\nJunction.1.Arm.1 = 180 2 0\n"
                      "Junction.1.MainArms = 0 1\n" +
                      linkKeys + mount("2.5 0 0 0 0 0", "LivingStreet");
    RoadHolder old, cur;
    ASSERT_EQ(readText(old.road, v51), 0) << lastError(old.road);
    ASSERT_EQ(readText(cur.road, v60), 0) << lastError(cur.road);
    EXPECT_TRUE(anyMessage(old.road, 0, "Updating File: from version 5.1 to version 6.0"));
    EXPECT_EQ(RoadIsDirty(old.road), 2);
    EXPECT_EQ(RoadIsValid(old.road), 1);

    for (int j = 0; j < 2; ++j) {
        const tJunc *a = juncRec(old.road, RoadJuncIdGetJuncObjId(old.road, j));
        const tJunc *b = juncRec(cur.road, RoadJuncIdGetJuncObjId(cur.road, j));
        ASSERT_EQ(a->nArms, b->nArms) << j;
        for (int k = 0; k < a->nArms; ++k) {
            EXPECT_EQ(a->arms[k]->extType, b->arms[k]->extType) << j << " " << k;
            EXPECT_EQ(a->arms[k]->dist, b->arms[k]->dist) << j << " " << k;
            EXPECT_NEAR(a->arms[k]->angle, b->arms[k]->angle, 1e-9) << j << " " << k;
        }
    }
    int linkOld = RoadLinkIdGetLinkObjId(old.road, 0), linkCur = RoadLinkIdGetLinkObjId(cur.road, 0);
    double L = RoadGetLinkLength(cur.road, linkCur);
    EXPECT_NEAR(RoadGetLinkLength(old.road, linkOld), L, 1e-6);
    for (double s : {5.0, 30.0, 0.5 * L, L - 1.0})
        for (double t : {-2.0, 0.0, 2.0}) {
            double p[3], q[3];
            ASSERT_EQ(roadLinkCalcXYZ(old.road, 0, p, nullptr, s, t), 0);
            ASSERT_EQ(roadLinkCalcXYZ(cur.road, 0, q, nullptr, s, t), 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(p[k], q[k], 1e-6) << s << " " << t;
        }
    int mounts[2] = {linkRec(old.road, linkOld)->refLine->items[ROAD_ITEMS_MOUNT].items[0]->objId,
                     linkRec(cur.road, linkCur)->refLine->items[ROAD_ITEMS_MOUNT].items[0]->objId};
    tRoad *roads[2] = {old.road, cur.road};
    tRoadMountObj m[2];
    tRoadTrafficSign sign[2] = {};
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(RoadGetMountObj(roads[k], mounts[k], &m[k]), 0);
        int *signs = nullptr;
        ASSERT_EQ(RoadGetTrfSignObjIds(roads[k], mounts[k], &signs), 1);
        ASSERT_EQ(RoadGetSensorObject(roads[k], signs[0], &sign[k]), 0);
        free(signs);
    }
    EXPECT_NEAR(m[0].x, m[1].x, 1e-6);
    EXPECT_NEAR(m[0].y, m[1].y, 1e-6);
    EXPECT_STREQ(sign[0].type, "LivingStreet");
    EXPECT_STREQ(sign[1].type, "LivingStreet");
    EXPECT_EQ(sign[0].mountZ, sign[1].mountZ);
    freeSign(sign[0]);
    freeSign(sign[1]);
}

// A point-list link of a 5.1 file in each form the file may give it: the same polyline drawn from
// the link's start, absolute or relative to the start, and two lists whose first point lies off
// the start (in both coordinates, in x only). Each converts its marker; the first two alike.
TEST(RoadFile5x, PointListLinksConvertTheirPositionsInEveryForm)
{
    const std::string marker = "Link.0.Marker.0.Type = DrvStop\nLink.0.Marker.0.Param = 30 0 0 0 0 1 1\n";
    const struct {
        const char *name, *param, *points;
    } cases[] = {
        {"AbsoluteFromTheStart", "1 0 1", "\t100 50\n\t110 50\n\t120 55\n\t130 65\n\t140 80\n"},
        {"RelativeFromTheStart", "1 0 0", "\t0 0\n\t10 0\n\t20 5\n\t30 15\n\t40 30\n"},
        {"FirstPointOffInXAndY", "1 0 1", "\t103 53\n\t110 50\n\t120 55\n\t130 65\n\t140 80\n"},
        {"FirstPointOffInX", "1 0 1", "\t103 50\n\t110 50\n\t120 55\n\t130 65\n\t140 80\n"},
    };
    double first = 0.0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RoadHolder h;
        ASSERT_EQ(readText(h.road, roadHead("5.1") + "Link.0.Node0 = 100 50 0 0\nLink.0.Seg.0.Type = PointList\n" +
                                       "Link.0.Seg.0.Param = " + c.param + "\nLink.0.Seg.0.PointList:\n" + c.points +
                                       marker),
                  0)
            << lastError(h.road);
        EXPECT_FALSE(anyMessage(h.road, 0, "failed to convert positions"));
        const tRoadItemList &markers =
            linkRec(h.road, RoadLinkIdGetLinkObjId(h.road, 0))->refLine->items[ROAD_ITEMS_MARKER];
        ASSERT_EQ(markers.count, 1);
        const double s = reinterpret_cast<const tRoadMarker *>(markers.items[0])->s0;
        // The 5.x measure along the points differs a little from the line through them.
        EXPECT_NEAR(s, 30.0, 0.05);
        EXPECT_NE(s, 30.0);
        if (&c == cases) {
            first = s;
        } else if (&c == cases + 1) {
            EXPECT_NEAR(s, first, 1e-9);
        }
    }
}
