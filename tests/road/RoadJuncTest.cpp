// Junctions: the ring of arms with its main arms, kinds, changes and deletion; the surface of
// Bezier patches built by the builder between the links at the arms, its heights, its fold test
// and the entry distances it sets on the links.
#include "RoadTestNet.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

struct ArmRoad {
    double angle;
    double farHeight; // elevation at the far end of the arm's 100 m link
};

// A junction at the origin with arms of extension type 0 and distance 10, each with a straight
// 100 m link leaving it, rising or falling to the given height at its far end.
int buildJunction(tRoad *road, const std::vector<ArmRoad> &arms, std::vector<int> *links)
{
    const double knot[3] = {0, 0, 0};
    std::vector<double> angles;
    for (const ArmRoad &a : arms)
        angles.push_back(a.angle);
    int juncId = addJunction(road, knot, angles, 10.0);
    for (size_t i = 0; i < arms.size(); ++i) {
        int linkId = addArmLink(road, juncId, static_cast<int>(i), 100.0);
        tRoadNode1D far{0.0, arms[i].farHeight, 0.0, 0, 0, 1, 0};
        tRoadZProfile zp{1, &far, 1, 0.0};
        RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_ELEV, &zp);
        links->push_back(linkId);
    }
    return juncId;
}

std::vector<const tBPM *> patchesOf(const tJunc *junc)
{
    std::vector<const tBPM *> out;
    if (junc->bpm.valid >= 0)
        out.push_back(&junc->bpm);
    const tJArm *a = junc->firstArm;
    for (int k = 0; k < junc->nArms; ++k, a = a->next)
        if (a->bpm && a != junc->mainArm1 && a != junc->mainArm2)
            out.push_back(a->bpm);
    return out;
}

// The arms of a junction in ring order from its first arm.
std::vector<const tJArm *> ringArms(const tJunc *junc)
{
    std::vector<const tJArm *> ring;
    const tJArm *a = junc->firstArm;
    for (int k = 0; k < junc->nArms; ++k, a = a->next)
        ring.push_back(a);
    return ring;
}

} // namespace

TEST(RoadJunction, TAndCrossingSurfacesLieBetweenTheirArms)
{
    const std::vector<std::vector<ArmRoad>> layouts = {
        {{0.0, 4.0}, {180.0, -2.0}, {90.0, 1.0}},
        {{0.0, 4.0}, {180.0, -2.0}, {90.0, 1.0}, {270.0, 3.0}},
    };
    for (const auto &arms : layouts) {
        SCOPED_TRACE(arms.size());
        RoadHolder h;
        tRoad *road = h.get();
        std::vector<int> links;
        int juncId = buildJunction(road, arms, &links);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        EXPECT_EQ(RoadIsValid(road), 1);
        const tJunc *junc = juncRec(road, juncId);
        EXPECT_EQ(junc->kind, 0);
        EXPECT_EQ(RoadGetBPMCount(road), static_cast<int>(arms.size()) - 1);
        EXPECT_EQ(RoadGetInvalidBPMCount(road), 0);
        EXPECT_GT(RoadGetBBCount(road), static_cast<int>(arms.size()) * 2);
        // Each link begins 10 m from the knot; its border points there are patch corners.
        double zMin = 1e9, zMax = -1e9;
        for (int linkId : links) {
            const tLink *link = linkRec(road, linkId);
            EXPECT_NEAR(link->node0.jEntryDist, 10.0, 1e-12);
            for (double t : {3.5, -3.5}) {
                double z = 0;
                ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, 10.0, t), 0);
                zMin = std::min(zMin, z);
                zMax = std::max(zMax, z);
            }
        }
        const tLink *east = linkRec(road, links[0]);
        double corner[3], edge[3];
        const double st[2] = {10.0, -3.5};
        ASSERT_EQ(roadLinkEvalST(east, st, edge, nullptr, nullptr), 0);
        ASSERT_EQ(roadCalcBPM(&junc->bpm, corner, nullptr, 0.0, 0.0), 0);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(corner[k], edge[k], 1e-9) << k;
        // Points of the junction area lie on a patch, at heights between those of the arms.
        int hits = 0;
        for (double x = -9.0; x <= 9.0; x += 1.5)
            for (double y = -3.0; y <= 9.0; y += 1.5) {
                double xyz[3] = {x, y, 0}, n[3];
                if (roadJuncXYGetZNUV(road, juncId, xyz, n, nullptr) != 0)
                    continue;
                ++hits;
                EXPECT_GE(xyz[2], zMin - 1e-6) << x << " " << y;
                EXPECT_LE(xyz[2], zMax + 1e-6) << x << " " << y;
                EXPECT_GT(n[2], 0.9);
            }
        EXPECT_GT(hits, 60);
        double knotXYZ[3] = {0, 0, 0};
        EXPECT_EQ(roadJuncXYGetZNUV(road, juncId, knotXYZ, nullptr, nullptr), 0);
        // The patches are folded nowhere.
        for (const tBPM *bpm : patchesOf(junc))
            EXPECT_EQ(isValidBPM(bpm), 1);
    }
}

TEST(RoadJunction, ArmRingMainArmsAndChanges)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {1, 2, 3};
    int juncId = addJunction(road, knot, {90.0, 0.0, 270.0, 0.0});
    tJunc *junc = juncRec(road, juncId);
    std::vector<double> ring;
    const tJArm *a = junc->firstArm;
    for (int k = 0; k < junc->nArms; ++k, a = a->next)
        ring.push_back(a->angle);
    EXPECT_EQ(ring, (std::vector<double>{0.0, 0.0, 90.0, 270.0}));
    EXPECT_EQ(junc->firstArm, junc->arms[1]);
    EXPECT_EQ(junc->firstArm->next, junc->arms[3]);
    EXPECT_EQ(junc->lastArm, junc->arms[2]);
    int m1 = -1, m2 = -1;
    ASSERT_EQ(RoadJunctionGetMainArms(road, juncId, &m1, &m2), 0);
    EXPECT_EQ(m1, junc->arms[0]->id);
    EXPECT_EQ(m2, junc->arms[1]->id);
    EXPECT_EQ(RoadJunctionGetType(road, juncId), 99);
    // One arm cannot be both main arms.
    EXPECT_EQ(RoadJunctionSetMainArms(road, juncId, m2, m2), -13);
    EXPECT_TRUE(anyMessage(road, 0, "setting junction main arms: failed"));
    EXPECT_EQ(junc->mainArm1, junc->arms[0]);

    // Angles are kept in [0, 360).
    for (auto [given, kept] : {std::pair{-30.0, 330.0}, {725.0, 5.0}}) {
        ASSERT_EQ(RoadSetJunctionArmAngle(road, junc->arms[3]->id, given), 0);
        EXPECT_NEAR(RoadGetJunctionArmAngle(road, junc->arms[3]->id), kept, 1e-12);
    }
    // Eight arms at most; a deleted arm's slot is reused.
    tRoadJArm arm{0, 0.0, 45.0, 0, -1, nullptr};
    for (int i = 4; i < ROAD_MAX_JARMS; ++i)
        ASSERT_GE(RoadAddJunctionArm(road, juncId, &arm), 0);
    EXPECT_EQ(RoadAddJunctionArm(road, juncId, &arm), -1);
    EXPECT_EQ(lastError(road), "adding junction arm - failed, maximum number of junction arms reached");
    int gone = junc->arms[5]->id;
    RoadDeleteJunctionArm(road, gone);
    EXPECT_EQ(junc->nArms, 7);
    int again = RoadAddJunctionArm(road, juncId, &arm);
    EXPECT_EQ(static_cast<tJArm *>(roadGetObject(road, again, nullptr))->slot, 5);

    tRoadJuncInfo info{};
    ASSERT_EQ(RoadGetJuncInfo(road, junc->idx, &info), 0);
    EXPECT_EQ(info.nArms, 8);
    EXPECT_EQ(info.angle[0], 0.0);
    EXPECT_EQ(info.linkIdx[0], -1);
    EXPECT_EQ(RoadGetJuncInfo(road, 5, &info), -1);
    EXPECT_EQ(RoadFindJunction(road, 1.05, 2.05, 3.0, 0.1, 0.1), juncId);
    EXPECT_EQ(RoadFindJunction(road, 1.2, 2.0, 3.0, 0.1, 0.1), -1);
}

TEST(RoadJunction, UnconnectedArmIsResortedAndTwoArmsStay)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {0.0, 90.0, 180.0, 270.0});
    tJunc *junc = juncRec(road, juncId);
    tJArm *moved = junc->arms[1];
    tRoadJArm p{0, 0.0, 200.0, 7, -1, nullptr};
    ASSERT_EQ(RoadSetJunctionArm(road, moved->id, &p), 0);
    EXPECT_EQ(moved->prev, junc->arms[2]);
    EXPECT_EQ(moved->next, junc->arms[3]);
    tRoadJArm out{};
    ASSERT_EQ(RoadGetJunctionArm(road, moved->id, &out), 0);
    EXPECT_EQ(out.userValue, 7);
    EXPECT_EQ(out.angle, 200.0);

    int pair = addJunction(road, knot, {0.0, 180.0});
    int armId = juncRec(road, pair)->arms[0]->id;
    RoadDeleteJunctionArm(road, armId);
    EXPECT_EQ(juncRec(road, pair)->nArms, 2);
    EXPECT_TRUE(anyMessage(road, 0, "a junction needs at least two junction arms"));
    EXPECT_EQ(RoadDeleteJunction(road, pair), 0);
    EXPECT_EQ(RoadGetJunctionCount(road), 1);
    EXPECT_EQ(RoadGetObjectType(road, armId), -1);
}

TEST(RoadJunction, TurnedArmsKeepTheRingSorted)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    // A turn by the angle setter puts the arm in its place: a later arm lands where it belongs.
    int four = addJunction(road, knot, {0.0, 90.0, 180.0, 270.0});
    ASSERT_EQ(RoadSetJunctionArmAngle(road, armRec(road, four, 1)->id, 300.0), 0);
    tRoadJArm arm{0, 0.0, 280.0, 0, -1, nullptr};
    ASSERT_GE(RoadAddJunctionArm(road, four, &arm), 0);
    std::vector<double> angles;
    for (const tJArm *a : ringArms(juncRec(road, four)))
        angles.push_back(a->angle);
    EXPECT_EQ(angles, (std::vector<double>{0.0, 180.0, 270.0, 280.0, 300.0}));
    expectIntact(road);

    // Of two arms, the one turned beyond the other stops being the first.
    int two = addJunction(road, knot, {10.0, 100.0});
    tRoadJArm turned{0, 0.0, 200.0, 0, -1, nullptr};
    ASSERT_EQ(RoadSetJunctionArm(road, armRec(road, two, 0)->id, &turned), 0);
    EXPECT_EQ(juncRec(road, two)->firstArm, armRec(road, two, 1));
    EXPECT_EQ(juncRec(road, two)->lastArm, armRec(road, two, 0));

    // Arms of one angle keep their order when the first of them is set without a turn.
    int ramp = addJunction(road, knot, {0.0, 180.0, 0.0});
    tRoadJArm same{0, 2.0, 0.0, 5, -1, nullptr};
    ASSERT_EQ(RoadSetJunctionArm(road, armRec(road, ramp, 0)->id, &same), 0);
    std::vector<const tJArm *> ring = ringArms(juncRec(road, ramp));
    EXPECT_EQ(ring, (std::vector<const tJArm *>{armRec(road, ramp, 0), armRec(road, ramp, 2), armRec(road, ramp, 1)}));
    expectIntact(road);
}

TEST(RoadJunction, KindsDecideTheSurface)
{
    struct Case {
        std::vector<double> angles;
        double dist;
        int kind;
        int patches;
    };
    // Y junction (both main arms one way, the third opposite), two arms at right angles without
    // distance, two opposite arms, a general three-arm junction.
    const Case cases[] = {{{0.0, 0.0, 180.0}, 10.0, 20, 0},
                          {{0.0, 90.0}, 0.0, 30, 0},
                          {{0.0, 180.0}, 0.0, 10, 0},
                          {{0.0, 180.0}, 8.0, 31, 1},
                          {{0.0, 120.0, 240.0}, 8.0, 0, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        RoadHolder h;
        tRoad *road = h.get();
        std::vector<ArmRoad> arms;
        for (double a : c.angles)
            arms.push_back({a, 0.0});
        std::vector<int> links;
        int juncId = buildJunction(road, arms, &links);
        for (tJArm *arm = juncRec(road, juncId)->firstArm; arm; arm = arm->next) {
            arm->dist = c.dist;
            if (arm == juncRec(road, juncId)->lastArm)
                break;
        }
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        const tJunc *junc = juncRec(road, juncId);
        EXPECT_EQ(junc->kind, c.kind);
        EXPECT_EQ(RoadGetBPMCount(road), c.patches);
        if (c.kind == 20 || c.kind == 10) {
            for (int linkId : links)
                EXPECT_EQ(linkRec(road, linkId)->node0.jEntryDist, 0.0);
            for (const tJArm *a = junc->firstArm; a; a = a->next) {
                EXPECT_EQ(a->dist, 0.0);
                if (a == junc->lastArm)
                    break;
            }
        }
    }
}

TEST(RoadJunction, ArmWithoutLinkGetsAStraightVirtualRoad)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 2};
    // Main arms east (with a link) and north without one; first-segment arms.
    int juncId = addJunction(road, knot, {0.0, 90.0}, 0.0, 2);
    int linkId = addArmLink(road, juncId, 0, 12.0);
    tRoadSegment s2 = straightSeg(100.0);
    RoadAddSegment(road, linkId, &s2, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    const tJunc *junc = juncRec(road, juncId);
    ASSERT_EQ(junc->kind, 30);
    ASSERT_GE(junc->bpm.valid, 0);
    EXPECT_NEAR(linkRec(road, linkId)->node0.jEntryDist, 12.0, 1e-12);
    // The north arm's corners lie 15 m out and 3.5 m to either side, at the knot's height.
    double p01[3], p11[3];
    roadCalcBPM(&junc->bpm, p01, nullptr, 0.0, 1.0);
    roadCalcBPM(&junc->bpm, p11, nullptr, 1.0, 1.0);
    EXPECT_NEAR(p01[0], -3.5, 1e-9);
    EXPECT_NEAR(p01[1], 15.0, 1e-9);
    EXPECT_NEAR(p11[0], 3.5, 1e-9);
    EXPECT_NEAR(p01[2], 2.0, 1e-9);
    tRoadJArmPOI poi{};
    ASSERT_EQ(RoadGetJunctionArmPOI(road, junc->arms[1]->id, &poi), 0);
    EXPECT_EQ(poi.linkId, -1);
    EXPECT_NEAR(poi.pos[0], 0.0, 1e-9);
    EXPECT_NEAR(poi.pos[1], 15.0, 1e-9);
    ASSERT_EQ(RoadGetJunctionArmPOI(road, junc->arms[0]->id, &poi), 0);
    EXPECT_EQ(poi.linkId, linkId);
    EXPECT_NEAR(poi.pos[0], 12.0, 1e-9);
    EXPECT_EQ(poi.nLanes[0], 1);
    EXPECT_NEAR(poi.lanePoints[0][0][1], 1.75, 1e-9);
}

TEST(RoadJunction, FirstSegmentLongerThanAllowedFollowsTheFeatureWord)
{
    for (int features : {0, 7}) {
        SCOPED_TRACE(features);
        RoadHolder h;
        tRoad *road = h.get();
        road->features = features;
        const double knot[3] = {0, 0, 0};
        int juncId = addJunction(road, knot, {0.0, 120.0, 240.0}, 0.0, 2);
        std::vector<int> links;
        for (int slot = 0; slot < 3; ++slot)
            links.push_back(addArmLink(road, juncId, slot, 100.0));
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        // A free far end allows 0.95 of the length; the one segment is longer than that.
        const tJArm *arm = juncRec(road, juncId)->arms[0];
        double entry = linkRec(road, links[0])->node0.jEntryDist;
        if (features == 0) {
            EXPECT_NEAR(entry, 100.0, 1e-9);
            EXPECT_EQ(arm->extType, 2);
            EXPECT_TRUE(anyMessage(road, 0, "invalid extentension type"));
        } else {
            EXPECT_NEAR(entry, 95.0, 1e-9);
            EXPECT_EQ(arm->extType, 0);
            EXPECT_TRUE(anyMessage(road, 0, "changed from 'First segment' to 'Fixed distance'"));
        }
    }
}

TEST(RoadJunction, FoldTestSeesAMirroredPatch)
{
    // A link leaving eastwards from x = 10: P(0,0) on its right border, P(1,0) on its left one,
    // the far edge 20 m west.
    tBPM bpm{};
    auto put = [](double *group, int idx, double x, double y) {
        group[idx] = x;
        group[4 + idx] = y;
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double x = 10.0 - 20.0 * j / 3.0, y = -3.5 + 7.0 * i / 3.0;
            if (i == 0)
                put(bpm.edgeU0, j, x, y);
            if (i == 3)
                put(bpm.edgeU1, j, x, y);
            if (j == 0)
                put(bpm.edgeV0, i, x, y);
            if (j == 3)
                put(bpm.edgeV1, i, x, y);
            if (i > 0 && i < 3 && j > 0 && j < 3)
                put(bpm.inner, (i - 1) + 2 * (j - 1), x, y);
        }
    for (int k = 0; k < 3; ++k)
        setBPMInterpolationMatrix(&bpm, k);
    EXPECT_EQ(isValidBPM(&bpm), 1);
    double p[3];
    roadCalcBPM(&bpm, p, nullptr, 0.5, 0.5);
    EXPECT_NEAR(p[0], 0.0, 1e-9);
    EXPECT_NEAR(p[1], 0.0, 1e-9);
    for (double *g : {bpm.edgeU0, bpm.edgeU1, bpm.edgeV0, bpm.edgeV1, bpm.inner})
        for (int i = 0; i < 4; ++i)
            g[4 + i] = -g[4 + i];
    EXPECT_EQ(isValidBPM(&bpm), 0);
    // A Bezier edge cut to [0.25, 0.75] keeps the points of the middle half.
    double edge[12] = {0, 1, 2, 3, 0, 0, 3, 3, 1, 1, 1, 1};
    double mid[3];
    double before[12];
    std::copy(edge, edge + 12, before);
    cutBezier3D(edge, 0.25, 0.75);
    for (int k = 0; k < 3; ++k)
        mid[k] = roadCalc1DBezier(&before[4 * k], 0.5);
    EXPECT_NEAR(roadCalc1DBezier(&edge[0], 0.5), mid[0], 1e-12);
    EXPECT_NEAR(roadCalc1DBezier(&edge[4], 0.0), roadCalc1DBezier(&before[4], 0.25), 1e-12);
    EXPECT_NEAR(roadCalc1DBezier(&edge[8], 1.0), 1.0, 1e-12);
}
