// Projection of plane points onto reference-line pieces, whole reference lines and junction
// patches; plane curvature of pieces.
#include "RoadTestNet.h"

#include <cmath>

namespace {

// A straight piece from (x0, y0) along the unit direction d over length L.
tRefLineNode straightPiece(double x0, double y0, double dx, double dy, double L)
{
    tRefLineNode n{};
    n.h.id = -1;
    n.h.len = L;
    n.h.sEnd = L;
    n.x[0] = x0;
    n.x[1] = dx;
    n.y[0] = y0;
    n.y[1] = dy;
    n.nx[0] = -dy;
    n.ny[0] = dx;
    n.tMin = -2.0;
    n.tMax = 2.0;
    return n;
}

// A link whose line is a straight, a left arc and a right arc.
struct WindingLink {
    RoadHolder holder;
    tRoad *road = holder.get();
    int linkId;
    double joints[4];

    WindingLink()
    {
        linkId = addLink(road, 0, 0, 0, 10.0);
        tRoadSegment segs[] = {straightSeg(20.0), turnSeg(1, 30.0, 60.0), turnSeg(2, 15.0, 120.0)};
        for (tRoadSegment &seg : segs)
            RoadAddSegment(road, linkId, &seg, -1);
        EXPECT_EQ(RoadBuilderFinish(road), 0);
        joints[0] = 0.0;
        joints[1] = 20.0;
        joints[2] = 20.0 + 30.0 * M_PI / 3.0;
        joints[3] = RoadGetLinkLength(road, linkId);
    }
};

} // namespace

TEST(RoadProject, PieceProjectionDirectCasesAndLateralRange)
{
    tRefLineNode n = straightPiece(1.0, 2.0, 0.6, 0.8, 10.0);
    double st[2];
    // Beside the piece: t is the signed distance, positive on the left.
    const double left[2] = {1.0 + 0.6 * 4.0 - 0.8 * 1.5, 2.0 + 0.8 * 4.0 + 0.6 * 1.5};
    int count = roadNode2Dxy2st(&n, 15, nullptr, left, st, 1e-9, 5.0);
    ASSERT_GE(count, 1);
    EXPECT_LE(count, 2);
    EXPECT_NEAR(st[0], 4.0, 1e-9);
    EXPECT_NEAR(st[1], 1.5, 1e-9);
    // On the lateral line through the start: no Newton step at all.
    const double onStart[2] = {1.0 + 0.8 * 3.0, 2.0 - 0.6 * 3.0};
    EXPECT_EQ(roadNode2Dxy2st(&n, 15, nullptr, onStart, st, 1e-9, 5.0), 1);
    EXPECT_EQ(st[0], 0.0);
    EXPECT_NEAR(st[1], -3.0, 1e-12);
    const double onEnd[2] = {1.0 + 6.0, 2.0 + 8.0};
    EXPECT_EQ(roadNode2Dxy2st(&n, 15, nullptr, onEnd, st, 1e-9, 0.0), 1);
    EXPECT_EQ(st[0], 10.0);
    // Beyond the widened lateral range the answer is -2 and nothing is written.
    const double margins[2] = {0.5, 0.5};
    EXPECT_GE(roadNode2Dxy2st(&n, 15, margins, left, st, 1e-9, 5.0), 1);
    const double far[2] = {1.0 + 0.6 * 4.0 - 0.8 * 3.0, 2.0 + 0.8 * 4.0 + 0.6 * 3.0};
    st[0] = st[1] = -7.0;
    EXPECT_EQ(roadNode2Dxy2st(&n, 15, margins, far, st, 1e-9, 5.0), -2);
    EXPECT_EQ(st[0], -7.0);
    // Level with the piece but past its end: Newton leaves the piece and the search fails.
    const double beyond[2] = {1.0 + 0.6 * 12.0, 2.0 + 0.8 * 12.0};
    EXPECT_EQ(roadNode2Dxy2st(&n, 15, nullptr, beyond, st, 1e-9, 5.0), -1);
}

TEST(RoadProject, PointsOnTheLineComeBackWithTheirSAndT)
{
    WindingLink w;
    tRoad *road = w.road;
    int lineId = RoadGetLinkRefLineObjId(road, w.linkId);
    const tRefLine *line = lineOf(road, w.linkId);
    std::vector<double> stations;
    for (double j : w.joints)
        for (double d : {-1e-6, -1e-3, 0.0, 1e-3, 1e-6})
            if (j + d >= 0.0 && j + d <= w.joints[3])
                stations.push_back(j + d);
    for (double s = 0.7; s < w.joints[3]; s += 3.1)
        stations.push_back(s);
    for (double s : stations) {
        for (double t : {-4.0, -0.5, 0.0, 2.0}) {
            const double st0[2] = {s, t};
            double xy[2];
            ASSERT_EQ(roadRefLineST2XY(road, line, st0, xy, nullptr, 0), 0);
            double st[2] = {0.0, 0.0};
            ASSERT_EQ(RoadGetReflineST(road, lineId, xy, st, -1.0), 0) << s << " " << t;
            EXPECT_NEAR(st[0], s, 1e-5) << s << " " << t;
            EXPECT_NEAR(st[1], t, 1e-6) << s << " " << t;
            // With the s of the last answer as hint, the same point is found from there.
            st[0] = s > 1.0 ? s - 0.5 : 0.0;
            ASSERT_EQ(RoadGetReflineST(road, lineId, xy, st, -1.0), 0);
            EXPECT_NEAR(st[0], s, 1e-5);
        }
    }
}

TEST(RoadProject, LateralLimitOfALineWithoutLink)
{
    // A junction-less bare line: registered directly, as the junction module would own it.
    RoadHolder h;
    tRoad *road = h.get();
    tRefLine line{};
    line.startDir[0] = 1.0;
    line.id = roadAddObject(road, -1, ROAD_OBJ_REFLINE, &line, -1);
    ASSERT_EQ(roadInitRefLineNodes(road, &line, 0), 0);
    tRefLineNode end = straightPiece(10.0, 0.0, 1.0, 0.0, 0.0);
    roadListAddElement(road, &line.nodes, &end, -1, 10.0);
    line.length = 10.0;
    const double xy[2] = {4.0, 3.0};
    double st[2];
    EXPECT_EQ(roadRefLineXY2ST(&line, xy, st, nullptr, -1.0), 0);
    EXPECT_NEAR(st[0], 4.0, 1e-9);
    EXPECT_NEAR(st[1], 3.0, 1e-9);
    EXPECT_EQ(roadRefLineXY2ST(&line, xy, st, nullptr, 1.0), -1);
    EXPECT_EQ(roadRefLineXY2ST(&line, xy, st, nullptr, 3.0), 0);
    roadListDeleteElementList(road, &line.nodes);
    roadDeleteObject(road, line.id);
}

TEST(RoadProject, PatchInversionAndNormal)
{
    // x = 10 u, y = 20 v, z = 2 u + v; entry (a, b) multiplies u^(3-a) v^(3-b).
    tBPM bpm{};
    bpm.valid = 1;
    bpm.mx[4 * 2 + 3] = 10.0;
    bpm.my[4 * 3 + 2] = 20.0;
    bpm.mz[4 * 2 + 3] = 2.0;
    bpm.mz[4 * 3 + 2] = 1.0;
    const double start[2] = {0.5, 0.5}, xy[2] = {3.0, 5.0};
    double uv[2];
    ASSERT_EQ(roadBPMxy2uv(&bpm, 100, start, xy, uv, 1e-9), 0);
    EXPECT_NEAR(uv[0], 0.3, 1e-12);
    EXPECT_NEAR(uv[1], 0.25, 1e-12);
    double p[3], n[3];
    ASSERT_EQ(roadCalcBPM(&bpm, p, n, uv[0], uv[1]), 0);
    EXPECT_NEAR(p[2], 0.85, 1e-12);
    double want[3] = {-40, -10, 200}, len = std::sqrt(40.0 * 40 + 100 + 40000);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(n[k], want[k] / len, 1e-12);
    double du[3];
    ASSERT_EQ(roadCalcdBPMdu(&bpm, du, 0.2, 0.2), 0);
    EXPECT_NEAR(du[0], 10.0 / std::sqrt(104.0), 1e-12);

    // Outside the patch the iterations run out; an invalid patch is never inverted.
    const double outside[2] = {30.0, 5.0};
    EXPECT_EQ(roadBPMxy2uv(&bpm, 100, start, outside, uv, 1e-9), -1);
    EXPECT_EQ(roadBPMxy2uv(&bpm, 99, start, outside, uv, 1e-9), -1);
    bpm.valid = 0;
    EXPECT_EQ(roadBPMxy2uv(&bpm, 100, start, xy, uv, 1e-9), -1);
    EXPECT_EQ(roadCalcBPM(nullptr, p, n, 0, 0), -1);
}

TEST(RoadProject, CurvatureOfPieces)
{
    tRefLineNode straight = straightPiece(0, 0, 1, 0, 5);
    EXPECT_EQ(roadCalcCurveXY(&straight, -2.0), 0.0);
    WindingLink w;
    const tRefLine *line = lineOf(w.road, w.linkId);
    double k = 0.0;
    ASSERT_EQ(roadRefLineGetCurvature(nullptr, line, &k, 30.0), 0);
    EXPECT_NEAR(k, 1.0 / 30.0, 2e-4);
    ASSERT_EQ(roadRefLineGetCurvature(nullptr, line, &k, w.joints[3] - 5.0), 0);
    EXPECT_NEAR(k, -1.0 / 15.0, 5e-4);
    EXPECT_EQ(roadRefLineGetCurvature(nullptr, line, &k, w.joints[3] + 1.0), -1);

    // Arcs that start along +y or -y: x' is 0 and y'' is 0 there, yet they are curved.
    const double kappa = 0.05;
    for (double dir : {1.0, -1.0}) {
        tRefLineNode arc{};
        arc.h.len = 5.0;
        arc.x[2] = -0.5 * kappa * dir;
        arc.y[1] = dir;
        arc.y[3] = -kappa * kappa * dir / 6.0;
        EXPECT_NEAR(roadCalcCurveXY(&arc, 0.0), kappa, 1e-12) << dir;
    }
    RoadHolder hy;
    int north = addLink(hy.road, 0, 0, 0, 90.0);
    tRoadSegment arcSeg = turnSeg(1, 25.0, 90.0);
    RoadAddSegment(hy.road, north, &arcSeg, -1);
    ASSERT_EQ(RoadBuilderFinish(hy.road), 0);
    ASSERT_EQ(roadRefLineGetCurvature(nullptr, lineOf(hy.road, north), &k, 0.0), 0);
    EXPECT_NEAR(k, 1.0 / 25.0, 5e-4);
}
