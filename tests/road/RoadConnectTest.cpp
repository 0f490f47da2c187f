// Connecting links: link ends attached to and detached from junction arms with their position
// and height checks, two links joined into one, a link closed into a loop, and the general
// entry point for any pair of links and junctions.
#include "RoadSensorTestNet.h"

#include <cmath>
#include <string>

namespace {

// A free straight link from (x, y, z) with the given heading and length.
int straight(tRoad *road, double x, double y, double z, double heading, double length)
{
    int linkId = addLink(road, x, y, z, heading);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    return linkId;
}

void expectNear3(const double a[3], const double b[3], double tol)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(a[k], b[k], tol) << k;
}

// Position, height and heading just before and just after s on a link agree.
void expectContinuousAt(const tLink *link, double s)
{
    const double before[2] = {s - 1e-6, 0.5}, after[2] = {s + 1e-6, 0.5};
    double p0[3], p1[3], d0[2], d1[2];
    ASSERT_EQ(roadLinkEvalST(link, before, p0, d0, nullptr), 0);
    ASSERT_EQ(roadLinkEvalST(link, after, p1, d1, nullptr), 0);
    expectNear3(p0, p1, 1e-4);
    EXPECT_NEAR(d0[0], d1[0], 1e-4);
    EXPECT_NEAR(d0[1], d1[1], 1e-4);
}

} // namespace

TEST(RoadConnect, LinkEndsMeetTheKnotInPositionAndHeight)
{
    struct Case {
        double dx, dz;
        int flags;
        int rv;
    };
    // On the knot; 5 mm off (moved, line redrawn); 0.8 m low (accepted as it is); 1.2 m low
    // (refused); 1.2 m low with adaptation (the profile is aligned).
    const Case cases[] = {
        {0.0, 0.0, 0, 0}, {0.005, 0.0, 0, 0}, {0.0, -0.8, 0, 0}, {0.0, -1.2, 0, -92}, {0.0, -1.2, 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + " " + std::to_string(c.dz));
        RoadHolder h;
        tRoad *road = h.get();
        const double knot[3] = {100, 0, 5};
        int juncId = addJunction(road, knot, {180.0, 0.0});
        int linkId = straight(road, 0, 0, 5.0 + c.dz, 0.0, 100.0 - c.dx);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        int armId = armRec(road, juncId, 0)->id;
        EXPECT_EQ(RoadJunctionArmConnectLink(road, armId, linkId, 1, c.flags), c.rv) << lastError(road);
        tLink *link = linkRec(road, linkId);
        if (c.rv < 0) {
            EXPECT_EQ(lastError(road), "connect link   0 to junction   0 failed: link node1 elevation (3.800) "
                                       "does not match junction elevation (5.000)");
            EXPECT_LT(link->node1.juncIdx, 0);
            EXPECT_EQ(armRec(road, juncId, 0)->linkIdx, -1);
            continue;
        }
        EXPECT_EQ(link->node1.juncIdx, juncRec(road, juncId)->idx);
        EXPECT_EQ(armRec(road, juncId, 0)->linkId, linkId);
        // Connecting the same end to the same arm again changes nothing.
        EXPECT_EQ(RoadJunctionArmConnectLink(road, armId, linkId, 1, c.flags), 0);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        double end[3];
        const double st[2] = {RoadGetLinkLength(road, linkId), 0.0};
        ASSERT_EQ(roadLinkEvalST(link, st, end, nullptr, nullptr), 0);
        EXPECT_NEAR(end[0], 100.0, 1e-9);
        // The elevation profile ends at the knot when its end was adapted or had none to keep.
        if (c.flags || c.dz == 0.0) {
            EXPECT_NEAR(end[2], 5.0, 1e-9);
        }
    }
}

TEST(RoadConnect, OneArmTakesOneLinkEnd)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {0.0, 180.0});
    int a = straight(road, 0, 0, 0, 0.0, 50.0);
    int b = straight(road, 0, 0, 0, 0.0, 60.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    ASSERT_EQ(RoadJunctionConnectLink(road, juncId, 0, a, 0, 0), 0);
    EXPECT_EQ(RoadJunctionConnectLink(road, juncId, 0, b, 0, 0), -90);
    EXPECT_EQ(armRec(road, juncId, 0)->linkId, a);
    EXPECT_EQ(RoadJunctionConnectLink(road, juncId, 0, a, 1, 0), -90);
    EXPECT_EQ(RoadJunctionConnectLink(road, juncId, 5, a, 1, 0), -1);
    EXPECT_EQ(RoadJunctionArmConnectLink(road, armRec(road, juncId, 1)->id, a, 2, 0), -13);
    EXPECT_EQ(RoadJunctionGetConnectedLink(road, juncId, 0), a);
    EXPECT_EQ(RoadJunctionGetConnectedLink(road, juncId, 3), -1);
    EXPECT_EQ(lastError(road), "getting connected link for junction failed: invalid jArmId 3");
    EXPECT_EQ(roadJunctionAllArmsConnected(road, juncId), 0);
}

TEST(RoadConnect, DisconnectingAnEndDropsItsConnectSegment)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {60, 10, 0};
    int juncId = addJunction(road, knot, {180.0, 0.0});
    int linkId = straight(road, 0, 0, 0, 0.0, 50.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // The general entry moves the end onto the knot and bridges the gap with a connect segment.
    int segId = RoadConnect(road, linkId, 1, juncId, 0);
    ASSERT_GE(segId, 0) << lastError(road);
    tLink *link = linkRec(road, linkId);
    EXPECT_EQ(link->refLine->nSegs, 2);
    EXPECT_EQ(link->node1.fixed, 1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(link->refLine->end[0], 60.0, 1e-9);
    EXPECT_NEAR(link->refLine->end[1], 10.0, 1e-9);
    expectContinuousAt(link, 50.0);
    // An end already on the knot is connected without segment: the result is -1 all the same.
    int other = straight(road, 60, 10, 0, 0.0, 30.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    EXPECT_EQ(RoadConnect(road, other, 0, juncId, 1), -1);
    EXPECT_EQ(armRec(road, juncId, 1)->linkId, other);
    EXPECT_EQ(roadJunctionAllArmsConnected(road, juncId), 1);
    EXPECT_EQ(RoadConnect(road, other, 0, juncId, 1), -100);

    ASSERT_EQ(RoadJunctionDisconnectLink(road, juncId, 0), 0);
    EXPECT_EQ(link->refLine->nSegs, 1);
    EXPECT_EQ(link->node1.juncIdx, -2);
    EXPECT_EQ(link->node1.jEntryDist, link->refLine->length);
    EXPECT_EQ(armRec(road, juncId, 0)->linkIdx, -1);
    EXPECT_EQ(RoadJunctionDisconnectLink(road, juncId, 0), -13);
    EXPECT_EQ(lastError(road), "disconnect failed");
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 50.0, 1e-9);
}

TEST(RoadConnect, JoinedLinksEvaluateContinuouslyAcrossTheJoint)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Both links point away from the joint at (50, 0): each is reversed before the join.
    int a = straight(road, 50, 0, 0, 180.0, 50.0);
    int b = straight(road, 100, 0, 0, 180.0, 50.0);
    tRoadNode1D aElev[] = {{0.0, 1.0, ROAD_NOVALUE, 0, 0, 0, 0}, {0.0, 0.0, ROAD_NOVALUE, 0, 0, 1, 0}};
    tRoadNode1D bElev[] = {{0.0, 3.0, ROAD_NOVALUE, 0, 0, 0, 0}, {0.0, 1.0, ROAD_NOVALUE, 0, 0, 1, 0}};
    tRoadZProfile za{2, aElev, 1, 0.0}, zb{2, bElev, 1, 0.0};
    RoadAddZProfile(road, a, ROAD_OBJ_ZP_ELEV, &za);
    RoadAddZProfile(road, b, ROAD_OBJ_ZP_ELEV, &zb);
    // B's lanes are wider on the left.
    int lsB = linkRec(road, b)->firstLS->id;
    int rs = roadEnsureOuterLaneIsRoadSide(road, lsB, 1);
    int *ids = nullptr;
    ASSERT_EQ(RoadGetLaneObjIds(road, lsB, 1, &ids), 2);
    tRoadLane wide{4.5, 4.5, 0, 0, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(RoadSetLane(road, ids[0], &wide), 0);
    free(ids);
    ASSERT_GE(rs, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    int joined = RoadConnect(road, a, 0, b, 1);
    ASSERT_EQ(joined, a) << lastError(road);
    EXPECT_EQ(RoadGetObjectType(road, b), -1);
    EXPECT_EQ(RoadGetLinkCount(road), 1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tLink *link = linkRec(road, a);
    EXPECT_NEAR(RoadGetLinkLength(road, a), 100.0, 1e-9);
    EXPECT_NEAR(link->refLine->start[0], 0.0, 1e-9);
    EXPECT_NEAR(std::cos(RoadGetLinkHeading(road, a, 75.0) * M_PI / 180.0), 1.0, 1e-12);
    EXPECT_EQ(link->nLS, 2);
    // After the joint the lanes are B's: reversed, its wide lane is on the left.
    EXPECT_NEAR(RoadGetLinkWidth(road, a, 0, 75.0), 4.5, 1e-9);
    EXPECT_NEAR(RoadGetLinkWidth(road, a, 0, 25.0), 3.5, 1e-9);
    double z = 0;
    for (auto [s, want] : {std::pair{0.0, 0.0}, {50.0, 1.0}, {100.0, 3.0}}) {
        ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, s, 0.0), 0);
        EXPECT_NEAR(z, want, 1e-9) << s;
    }
    expectContinuousAt(link, 50.0);

    // A link cannot be joined with itself while an end is at a junction.
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {0.0, 180.0});
    ASSERT_EQ(RoadJunctionConnectLink(road, juncId, 0, a, 0, 0), 0);
    EXPECT_EQ(RoadConnect(road, a, 1, a, 0), -1);
    EXPECT_EQ(lastError(road), "road connect: failed to connet link " + std::to_string(a) + " with itself");
    EXPECT_EQ(RoadConnect(road, a, 2, juncId, 1), -100);
}

TEST(RoadConnect, ClosedLoopEvaluatesContinuouslyAndHasFriction)
{
    RoadHolder h;
    tRoad *road = h.get();
    // Three quarters of a circle and a straight leave a gap to the start that the join closes.
    int linkId = addLink(road, 0, 0, 0, 0.0);
    tRoadSegment arc = turnSeg(1, 30.0, 270.0), line = straightSeg(10.0);
    RoadAddSegment(road, linkId, &arc, -1);
    RoadAddSegment(road, linkId, &line, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    ASSERT_EQ(RoadConnect(road, linkId, 1, linkId, 0), linkId) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tLink *link = linkRec(road, linkId);
    int juncIdx = link->node0.juncIdx;
    ASSERT_GE(juncIdx, 0);
    EXPECT_EQ(link->node1.juncIdx, juncIdx);
    int juncId = RoadJuncIdGetJuncObjId(road, juncIdx);
    EXPECT_EQ(juncRec(road, juncId)->kind, 10);
    tRoadJunc j{};
    ASSERT_EQ(RoadGetJunction(road, juncId, &j), 0);
    EXPECT_EQ(j.friction, ROAD_DEFAULT_FRICTION);
    double L = RoadGetLinkLength(road, linkId);
    double p0[3], p1[3], d0[2], d1[2];
    const double st0[2] = {0.0, 1.0}, st1[2] = {L, 1.0};
    ASSERT_EQ(roadLinkEvalST(link, st0, p0, d0, nullptr), 0);
    ASSERT_EQ(roadLinkEvalST(link, st1, p1, d1, nullptr), 0);
    expectNear3(p0, p1, 1e-6);
    EXPECT_NEAR(d0[0], d1[0], 1e-6);
    EXPECT_NEAR(d0[1], d1[1], 1e-6);
    // The bridging piece joins the straight without a kink.
    expectContinuousAt(link, 30.0 * 1.5 * M_PI + 10.0);
    EXPECT_EQ(link->node0.jEntryDist, 0.0);
    EXPECT_NEAR(link->node1.jEntryDist, L, 1e-12);
}

TEST(RoadConnect, TwoArmsGetANewLink)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double k1[3] = {0, 0, 0}, k2[3] = {80, 0, 0};
    int j1 = addJunction(road, k1, {0.0, 90.0, 180.0});
    int j2 = addJunction(road, k2, {180.0, 0.0, 90.0});
    juncRec(road, j1)->speedType = 2;
    int segId = RoadConnect(road, j1, 0, j2, 0);
    ASSERT_GE(segId, 0) << lastError(road);
    int linkId = RoadJunctionGetConnectedLink(road, j1, 0);
    ASSERT_GE(linkId, 0);
    EXPECT_EQ(RoadJunctionGetConnectedLink(road, j2, 0), linkId);
    EXPECT_EQ(linkRec(road, linkId)->speedType, 2);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 80.0, 1e-6);
    EXPECT_EQ(RoadConnect(road, j1, 0, j2, 2), -1);
    EXPECT_EQ(RoadConnect(road, j1, 1, segId, 0), -1);
    EXPECT_TRUE(anyError(road, "road connect - invalid object types"));
}

TEST(RoadConnect, JoinedLinkKeepsTheSecondLinksMarkingsAndBarriers)
{
    RoadHolder h;
    tRoad *road = h.get();
    int a = straight(road, 0, 0, 0, 0.0, 50.0);
    int b = straight(road, 50, 0, 0, 0.0, 50.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int lineB = RoadGetLinkRefLineObjId(road, b), lsB = linkRec(road, b)->firstLS->id;
    // On B's line and on B's lane section one of each; on the line also a barrier through points
    // (relative to its start) and a marking counted back from the end.
    tRoadRoadMarking onLine = markingRecord(10.0, 40.0, 0.0), onSection = markingRecord(0.0, 50.0, 1.0);
    tRoadRoadMarking fromEnd = markingRecord(5.0, 0.0, -1.0);
    fromEnd.s0Ref = fromEnd.s1Ref = 1;
    tRoadTrafficBarrier rail = barrierRecord(5.0, 45.0, -6.0), sectionRail = barrierRecord(0.0, 50.0, 6.0);
    tRoadTrafficBarrier curved = barrierRecord(10.0, 10.0, -8.0);
    double pts[3][2] = {{0.0, 0.0}, {10.0, -0.5}, {20.0, 0.0}};
    curved.nPoints = 3;
    curved.points = pts;
    curved.interpolation = 2;
    ASSERT_GE(RoadAddSensorObject(road, lineB, ROAD_OBJ_ROADMARKING, &onLine), 0) << lastError(road);
    ASSERT_GE(RoadAddSensorObject(road, lineB, ROAD_OBJ_ROADMARKING, &fromEnd), 0) << lastError(road);
    ASSERT_GE(RoadAddSensorObject(road, lsB, ROAD_OBJ_ROADMARKING, &onSection), 0) << lastError(road);
    ASSERT_GE(RoadAddSensorObject(road, lineB, ROAD_OBJ_TRFBARRIER, &rail), 0) << lastError(road);
    ASSERT_GE(RoadAddSensorObject(road, lineB, ROAD_OBJ_TRFBARRIER, &curved), 0) << lastError(road);
    ASSERT_GE(RoadAddSensorObject(road, lsB, ROAD_OBJ_TRFBARRIER, &sectionRail), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    ASSERT_EQ(RoadConnect(road, a, 1, b, 0), a) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tRefLine *line = lineOf(road, a);
    ASSERT_NE(line->items, nullptr);
    const int secondLS = linkRec(road, a)->lastLS->id;
    struct Want {
        int items;
        double sMin, sMax;
        bool onSection;
    };
    // Each object where it was on B, 50 m further on; the section's ones follow A's second section.
    const Want wants[] = {{ROAD_ITEMS_ROADMARKING, 60.0, 90.0, false}, {ROAD_ITEMS_ROADMARKING, 95.0, 100.0, false},
                          {ROAD_ITEMS_ROADMARKING, 50.0, 100.0, true}, {ROAD_ITEMS_TRFBARRIER, 55.0, 95.0, false},
                          {ROAD_ITEMS_TRFBARRIER, 60.0, 80.0, false},  {ROAD_ITEMS_TRFBARRIER, 50.0, 100.0, true}};
    for (int items : {ROAD_ITEMS_ROADMARKING, ROAD_ITEMS_TRFBARRIER}) {
        const tRoadItemList &list = line->items[items];
        EXPECT_EQ(list.count, 3) << items;
        for (const Want &w : wants) {
            if (w.items != items)
                continue;
            SCOPED_TRACE(std::to_string(items) + " " + std::to_string(w.sMin));
            bool found = false;
            for (int i = 0; i < list.count; ++i) {
                const tRoadItemHead *it = list.items[i];
                found = found || (it->active && std::fabs(it->sMin - w.sMin) < 1e-6 &&
                                  std::fabs(it->sMax - w.sMax) < 1e-6 && (it->refId == secondLS) == w.onSection);
            }
            EXPECT_TRUE(found);
        }
    }
    expectIntact(road, "join");
}

TEST(RoadConnect, DeletingTheConnectSegmentLetsTheEndGo)
{
    struct Case {
        const char *what;
        bool general; // RoadConnect's point-list segment, else the update's end connect piece
    };
    for (const Case &c : {Case{"point list", true}, Case{"end connect", false}}) {
        SCOPED_TRACE(c.what);
        RoadHolder h;
        tRoad *road = h.get();
        const double knot[3] = {100, 0, 0};
        int juncId = addJunction(road, knot, {180.0, 0.0});
        int linkId = straight(road, 0, 0, 0, 0.0, 97.0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        if (c.general)
            ASSERT_GE(RoadConnect(road, linkId, 1, juncId, 0), 0) << lastError(road);
        else
            ASSERT_EQ(RoadJunctionConnectLink(road, juncId, 0, linkId, 1, 0), 0) << lastError(road);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        tLink *link = linkRec(road, linkId);
        ASSERT_EQ(link->refLine->nSegs, 2);
        EXPECT_NEAR(RoadGetLinkLength(road, linkId), 100.0, 1e-6);
        RoadDeleteSegment(road, link->refLine->lastSeg->id);
        EXPECT_EQ(link->refLine->nSegs, 1);
        EXPECT_EQ(link->node1.juncIdx, -2);
        EXPECT_EQ(RoadJunctionGetConnectedLink(road, juncId, 0), -1);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        EXPECT_EQ(link->refLine->nSegs, 1);
        EXPECT_NEAR(RoadGetLinkLength(road, linkId), 97.0, 1e-9);
    }
}
