// Conversion of older networks: positions along clothoid links re-expressed in current lengths,
// lane sections without length, objects of the link and of its lane sections, and the lists that
// map old traffic sign names to current ones.
#include "RoadTestNet.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A link of a straight and a clothoid, as a 5.1 file would hold it.
int clothoidLink(tRoad *road)
{
    road->fileVersion[0] = 5;
    road->fileVersion[1] = 1;
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment straight = straightSeg(40.0), cloth = clothSeg(3, 1e9, 30.0, 40.0);
    RoadAddSegment(road, linkId, &straight, -1);
    RoadAddSegment(road, linkId, &cloth, -1);
    EXPECT_EQ(RoadBuilderUpdate(road), 0) << lastError(road);
    return linkId;
}

tRoadTrafficSign sign(const char *type, const char *suppl0 = nullptr)
{
    tRoadTrafficSign s{};
    s.type = const_cast<char *>(type);
    s.Suppl0.type = const_cast<char *>(suppl0);
    return s;
}

} // namespace

TEST(RoadLegacyConvert, PositionsAlongAClothoidFollowTheNodes)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = clothoidLink(road);
    double L = RoadGetLinkLength(road, linkId);
    // A second lane section from s 60 and a third at the same place: the middle one has no
    // length in either measure.
    int *ids = nullptr;
    tRoadLaneSection at60{60.0};
    int ls1 = RoadAddLaneSection(road, linkId, &at60);
    int ls2 = RoadAddLaneSection(road, linkId, &at60);
    ASSERT_GE(ls1, 0) << lastError(road);
    ASSERT_GE(ls2, 0) << lastError(road);
    ASSERT_EQ(RoadBuilderUpdate(road), 0) << lastError(road);
    // Width nodes and a marking that follow each section.
    int nLs = RoadGetLaneSectionObjIds(road, linkId, &ids);
    ASSERT_EQ(nLs, 3);
    for (int i = 0; i < nLs; ++i) {
        int *lanes = nullptr;
        ASSERT_GE(RoadGetLaneObjIds(road, ids[i], 0, &lanes), 1);
        tRoadNode1D w{0.5, 3.0, ROAD_NOVALUE, ROAD_NOVALUE, ROAD_NOVALUE, 0, 0};
        RoadAddNode1D(road, lanes[0], &w);
        free(lanes);
        tRoadRoadMarking rm{};
        rm.s0 = 0.0;
        rm.s1 = 0.5;
        rm.width = 0.1;
        rm.lineType = 1;
        ASSERT_GE(RoadAddSensorObject(road, ids[i], ROAD_OBJ_ROADMARKING, &rm), 0) << lastError(road);
    }
    free(ids);
    tRoadMarkerDrvPoint onStraight{25.0, 0.0, 0, 0, 0, 1, 1.0, nullptr};
    tRoadMarkerDrvPoint beyond{1000.0, 0.0, 0, 0, 0, 1, 1.0, nullptr};
    int m1 = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSTOP, &onStraight);
    int m2 = RoadAddMarker(road, linkId, ROAD_OBJ_MARKER_DRVSTOP, &beyond);
    tRoadBumpBeam beam{};
    beam.s = 70.0;
    beam.width = beam.rampUp = beam.plateau = beam.rampDown = 1.0;
    beam.height = 0.1;
    int b = RoadAddBump(road, RoadGetLinkRefLineObjId(road, linkId), ROAD_OBJ_BUMP_BEAM, &beam);
    ASSERT_GE(b, 0) << lastError(road);
    road50Combat(road);
    EXPECT_TRUE(anyMessage(road, 0, "Updating File: from version 5.1 to version 6.0"));
    EXPECT_TRUE(RoadIsValid(road)) << lastError(road);
    auto markerS = [&](int id) { return static_cast<tRoadMarker *>(roadGetObject(road, id, nullptr))->s0; };
    EXPECT_NEAR(markerS(m1), 25.0, 1e-9); // straight chords are exact
    EXPECT_NEAR(markerS(m2), L, 1e-9);    // beyond the 5.x length: the end
    auto *bump = static_cast<tRoadBump *>(roadGetObject(road, b, nullptr));
    EXPECT_EQ(bump->tRef, 100); // measured from the reference line
    EXPECT_TRUE(std::isfinite(bump->s0));
    EXPECT_GT(bump->s0, 69.0);
    EXPECT_LT(bump->s0, 71.0);
    // Every lane section keeps finite positions and widths.
    nLs = RoadGetLaneSectionObjIds(road, linkId, &ids);
    for (int i = 0; i < nLs; ++i) {
        EXPECT_TRUE(std::isfinite(RoadGetLSStart(road, ids[i])));
        int *lanes = nullptr;
        int nl = RoadGetLaneObjIds(road, ids[i], 0, &lanes);
        for (int k = 0; k < nl; ++k) {
            tRoadLane lane{};
            ASSERT_EQ(RoadGetLane(road, lanes[k], &lane, nullptr), 0);
            for (int j = 0; j < lane.nNodes; ++j)
                EXPECT_TRUE(std::isfinite(lane.nodes[j].s));
            free(lane.nodes);
        }
        free(lanes);
    }
    free(ids);
    for (tRoadItemHead *m :
         std::vector<tRoadItemHead *>(lineOf(road, linkId)->items[ROAD_ITEMS_ROADMARKING].items,
                                      lineOf(road, linkId)->items[ROAD_ITEMS_ROADMARKING].items +
                                          lineOf(road, linkId)->items[ROAD_ITEMS_ROADMARKING].count)) {
        auto *o = reinterpret_cast<tRoadSensorObj *>(m);
        EXPECT_TRUE(std::isfinite(o->p.marking.s0) && std::isfinite(o->p.marking.s1));
    }
}

TEST(RoadLegacyConvert, SignNamesAreMappedByTheLists)
{
    RoadHolder h;
    tRoad *road = h.get();
    struct Case {
        const char *type;
        const char *suppl;
        const char *mapped;
        const char *mappedSuppl;
    };
    // One replacement per name and list: "LivingStreet" does not go on to "LivingStreet2S".
    const Case cases[] = {{"LivingStreet", "LivingStreetStart", "LivingStreet2S", "LivingStreet"},
                          {"MotorCycle", nullptr, "Motorcycle", nullptr},
                          {"Unknown", "PedXing", "Unknown", "PedestrianCrossing"}};
    for (const Case &k : cases) {
        tRoadTrafficSign s = sign(k.type, k.suppl);
        ASSERT_EQ(roadTrfSignCombat(road, &s), 0);
        EXPECT_STREQ(s.type, k.mapped);
        if (k.mappedSuppl)
            EXPECT_STREQ(s.Suppl0.type, k.mappedSuppl);
        else
            EXPECT_EQ(s.Suppl0.type, nullptr);
        EXPECT_EQ(s.Suppl1.type, nullptr);
        // The copies put in place are the caller's.
        if (s.type != k.type)
            free(s.type);
        if (s.Suppl0.type != k.suppl)
            free(s.Suppl0.type);
    }
    EXPECT_EQ(road->nMappingLists, 1);
    // Later renames apply to current files too; the default list then finds nothing.
    tRoadTrafficSign later = sign("EnvironmentZone2");
    roadTrfSignCombat2(road, &later);
    EXPECT_STREQ(later.type, "EnvironmentZone+1");
    free(later.type);
    tRoadTrafficSign current = sign("Motorcycle");
    roadTrfSignCombat(road, &current);
    roadTrfSignCombat2(road, &current);
    EXPECT_STREQ(current.type, "Motorcycle");

    // A list of another kind added first keeps the default list away; lists of kind 601 chain.
    RoadHolder h2;
    tRoad *other = h2.get();
    const char *oldA[] = {"A", nullptr}, *newA[] = {"B", nullptr}, *oldB[] = {"B", nullptr}, *newB[] = {"C", nullptr};
    const char *none[] = {nullptr};
    EXPECT_EQ(RoadAddMappingList(other, 700, none, none), 0);
    EXPECT_EQ(RoadAddMappingList(other, ROAD_OBJ_TRFSIGN, oldA, newA), 0);
    EXPECT_EQ(RoadAddMappingList(other, ROAD_OBJ_TRFSIGN, oldB, newB), 0);
    EXPECT_EQ(RoadAddMappingList(other, ROAD_OBJ_TRFSIGN, nullptr, newB), -1);
    tRoadTrafficSign living = sign("LivingStreet"), a = sign("A");
    roadTrfSignCombat(other, &living);
    roadTrfSignCombat(other, &a);
    EXPECT_STREQ(living.type, "LivingStreet");
    EXPECT_STREQ(a.type, "C");
    free(a.type);
    RoadDeleteMappingLists(other);
    EXPECT_EQ(other->nMappingLists, 0);
}

// Path nodes of a route move with the positions of their converted link and stay a sorted list;
// the nodes of a route of one link stay where they are.
TEST(RoadLegacyConvert, RoutePathNodesMoveWithTheirLinkAndStaySorted)
{
    RoadHolder h;
    tRoad *road = h.get();
    road->fileVersion[0] = 5;
    road->fileVersion[1] = 1;
    const double knot[3] = {0, 0, 0};
    int junc = addJunction(road, knot, {0.0, 180.0});
    tRoadLink p{};
    p.junction0 = juncRec(road, junc)->idx;
    p.arm0 = 0;
    p.junction1 = -2;
    p.arm1 = -1;
    p.friction = 1.0;
    int curved = RoadAddLink(road, &p);
    tRoadSegment straight = straightSeg(40.0), cloth = clothSeg(3, 1e9, 30.0, 40.0);
    RoadAddSegment(road, curved, &straight, -1);
    RoadAddSegment(road, curved, &cloth, -1);
    int west = addArmLink(road, junc, 1, 50.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    int through = RoadAddRoute(road), single = RoadAddRoute(road);
    ASSERT_EQ(RoadRouteAddLink(road, through, curved, 1), 0);
    ASSERT_EQ(RoadRouteAddLink(road, through, west, 0), 0);
    ASSERT_EQ(RoadRouteAddLink(road, single, curved, 0), 0);
    for (int id : {through, single}) {
        for (double s : {5.0, 30.0, 60.0})
            ASSERT_EQ(RoadRouteAddPathNode(road, id, 0, 0, s, 0.5), 0);
        ASSERT_EQ(RoadRouteFinish(road, id), 0);
    }
    road50Combat(road);
    expectIntact(road);
    auto userS = [&](int id) {
        std::vector<double> s;
        const tRoadRouteSection *sec = reinterpret_cast<const tRoadRouteSection *>(
            static_cast<tRoadRoute *>(roadGetObject(road, id, nullptr))->sections.elems[0]);
        for (int i = 0; i < sec->pathNodes.count; ++i)
            if (const auto *n = reinterpret_cast<const tRoadRoutePathNode *>(sec->pathNodes.elems[i]); n->userS >= 0.0)
                s.push_back(n->h.s);
        return s;
    };
    std::vector<double> moved = userS(through);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_NE(moved[2], 60.0);
    EXPECT_EQ(userS(single), (std::vector<double>{5.0, 30.0, 60.0}));
}
