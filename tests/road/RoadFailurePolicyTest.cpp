// Building a road network with every allocation of the road library failing once in turn: each
// failure gives a negative result and a message in the error list, or the network comes out
// whole; never a crash or a leak.
#include "RoadRouteNet.h"

#include "common/FaultSim.h"

#include <string>
#include <vector>

namespace {

struct Built {
    tRoad *road = nullptr;
    std::vector<int> results; // of every call, in order; negative: failed
    double length = 0;
    int objects = 0, boxes = 0;
};

// The link on a junction's arm, or -1 where a failed call left none.
int linkOnArmIfAny(tRoad *road, int juncId, int slot)
{
    const tJunc *j = juncId >= 0 ? juncRec(road, juncId) : nullptr;
    if (!j || !j->arms || slot >= j->armCapacity || !j->arms[slot])
        return -1;
    return j->arms[slot]->linkId;
}

// A circuit of four corner junctions, a three-arm junction with its links, a free curved link with
// an elevation profile, a second lane section with a lane more and a lateral offset, and a route
// over two links; then finished.
Built build()
{
    Built b;
    b.road = RoadNew();
    if (!b.road)
        return b;
    tRoad *road = b.road;
    auto note = [&](int rc) {
        b.results.push_back(rc);
        return rc;
    };
    const double knots[4][3] = {{0, 0, 0}, {200, 0, 0}, {200, 120, 0}, {0, 120, 0}};
    const double out[4] = {0.0, 90.0, 180.0, 270.0};
    int corners[4];
    for (int i = 0; i < 4; ++i) {
        tRoadJunc j{knots[i][0], knots[i][1], knots[i][2], 1.0, 7, nullptr};
        corners[i] = note(RoadAddJunction(road, &j));
        for (double a : {out[i], std::fmod(out[(i + 3) % 4] + 180.0, 360.0)}) {
            tRoadJArm arm{0, 10.0, a, 0, -1, nullptr};
            note(RoadAddJunctionArm(road, corners[i], &arm));
        }
    }
    for (int i = 0; i < 4; ++i)
        note(RoadConnect(road, corners[i], 0, corners[(i + 1) % 4], 1));

    const double knot[3] = {500, 0, 0};
    tRoadJunc star{knot[0], knot[1], knot[2], 1.0, 7, nullptr};
    int starId = note(RoadAddJunction(road, &star));
    for (double a : {0.0, 120.0, 240.0}) {
        tRoadJArm arm{0, 10.0, a, 0, -1, nullptr};
        note(RoadAddJunctionArm(road, starId, &arm));
    }
    for (int slot = 0; slot < 3; ++slot) {
        tRoadLink p{};
        p.junction0 = starId >= 0 ? juncRec(road, starId)->idx : -1;
        p.arm0 = slot;
        p.junction1 = -2;
        p.friction = 1.0;
        p.speedType = 7;
        int linkId = note(RoadAddLink(road, &p));
        tRoadSegment seg = straightSeg(40.0);
        note(RoadAddSegment(road, linkId, &seg, -1));
    }

    int free = note(addLink(road, 0, 300, 0, 0));
    tRoadSegment segs[] = {straightSeg(30.0), turnSeg(1, 50.0, 90.0), straightSeg(20.0)};
    for (tRoadSegment &seg : segs)
        note(RoadAddSegment(road, free, &seg, -1));
    tRoadNode1D elev[] = {{0.0, 0.0, 0.1, 0, 0, 0, ROAD_NODE1D_LINEAR}, {60.0, 3.0, 0.1, 0, 0, 0, ROAD_NODE1D_LINEAR}};
    tRoadZProfile zp{2, elev, 1, 0.0};
    note(RoadAddZProfile(road, free, ROAD_OBJ_ZP_ELEV, &zp));
    tRoadLaneSection ls{};
    ls.start = 40.0;
    int lsId = note(RoadAddLaneSection(road, free, &ls));
    tRoadNode1D widths[] = {{0.0, 3.0, 0.0, 0, 0, 0, ROAD_NODE1D_LINEAR},
                            {20.0, 3.5, 0.0, 0, 0, 0, ROAD_NODE1D_LINEAR}};
    tRoadLane lane{3.0, 3.5, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 2, widths};
    note(RoadAddLane(road, lsId, 1, &lane, -1));
    tRoadNode1D offsets[] = {{0.0, 0.0, 0.0, 0, 0, 0, ROAD_NODE1D_LINEAR},
                             {30.0, 1.0, 0.0, 0, 0, 0, ROAD_NODE1D_LINEAR}};
    tRoadLatOffset offset{2, offsets};
    note(RoadAddLateralOffset(road, free, &offset));

    note(RoadBuilderFinish(road));
    int route = note(RoadAddRoute(road));
    note(RoadRouteAddLink(road, route, linkOnArmIfAny(road, corners[0], 0), 0));
    note(RoadRouteAddLink(road, route, linkOnArmIfAny(road, corners[1], 0), 0));
    note(RoadRouteFinish(road, route));
    b.length = RoadGetNetworkLength(road);
    b.objects = road->nObjs;
    b.boxes = RoadGetBBCount(road);
    return b;
}

std::string dump(const Built &b)
{
    std::string o = "\nresults:";
    for (int rc : b.results)
        o += " " + std::to_string(rc);
    tRoadErrEntry *list = nullptr;
    int n = RoadGetErrorList(b.road, &list);
    for (int i = 0; i < n; ++i)
        o += std::string("\n  ") + list[i].text;
    return o;
}

// The first error names the failed allocation (an object entry that could not be made is one).
bool firstErrorIsMemory(const tRoad *road)
{
    tRoadErrEntry *list = nullptr;
    if (RoadGetErrorList(road, &list) < 1)
        return false;
    const std::string text = list[0].text;
    return text.find("memory allocation failed") != std::string::npos ||
           text.find("creating object failed") != std::string::npos ||
           text.find("failed to add object") != std::string::npos;
}

} // namespace

TEST(RoadFailurePolicy, EveryAllocationFailureBuildingANetworkIsReported)
{
    const Built whole = build();
    ASSERT_NE(whole.road, nullptr);
    for (size_t i = 0; i < whole.results.size(); ++i)
        ASSERT_GE(whole.results[i], 0) << "call " << i << ": " << lastError(whole.road);
    RoadDelete(whole.road);

    auto check = [&](const Built &b, bool injected) {
        if (!b.road) {
            EXPECT_TRUE(injected); // RoadNew gives no handle
            return;
        }
        bool failed = false;
        for (int rc : b.results)
            failed |= rc < 0;
        if (failed) {
            EXPECT_TRUE(injected);
            EXPECT_TRUE(firstErrorIsMemory(b.road)) << dump(b);
        } else {
            EXPECT_EQ(RoadGetErrorList(b.road, nullptr), 0) << dump(b);
            EXPECT_NEAR(b.length, whole.length, 1e-9) << dump(b);
            EXPECT_EQ(b.objects, whole.objects) << dump(b);
            EXPECT_EQ(b.boxes, whole.boxes) << dump(b);
        }
        RoadDelete(b.road);
    };
    EXPECT_GT(vqtest::forEachFailure(build, check), 100);
}
