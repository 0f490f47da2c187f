// Links: their records with free and junction ends, height profiles and their automatic end
// values, the surface borders and lateral references read from the lane-section pieces, the
// generic object dispatch and the element geometry queries.
#include "RoadTestNet.h"
#include "VqTestScratch.h"

#include <cmath>

// Builds small road networks through the public calls and checks both the records those calls
// return and the internal structures reached through linkRec, armRec and roadGetObject. The usual
// path is to add a link, attach segments or profiles, run RoadBuilderFinish and then query
// heights, borders or positions; the finish completes the profiles with their automatic nodes.
// Each test opens its own RoadHolder, so ids and counts start afresh. Much of the geometry is a
// straight line along x, where expected values can be worked out by hand.
TEST(RoadLink, EndsAtJunctionArmsAndFreeEnds)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {5, 6, 2};
    int juncId = addJunction(road, knot, {0.0, 180.0});
    tJArm *arm1 = armRec(road, juncId, 1);

    tRoadLink p{};
    // The start goes to arm 1, the one at 180 degrees. The -2 leaves the far end open, so its
    // position follows from the segments.
    p.junction0 = 0;
    p.arm0 = 1;
    p.junction1 = -2;
    p.arm1 = -1;
    p.friction = 0.8;
    p.material = const_cast<char *>("asphalt.jpg");
    int linkId = RoadAddLink(road, &p);
    ASSERT_GE(linkId, 0) << lastError(road);
    EXPECT_EQ(arm1->linkIdx, linkRec(road, linkId)->idx);
    EXPECT_EQ(arm1->linkId, linkId);
    // The arm is taken: a second link at it is refused and nothing changes.
    int count = RoadGetLinkCount(road);
    EXPECT_EQ(RoadAddLink(road, &p), -1);
    EXPECT_EQ(lastError(road), "adding link: unable to connect link node0 to junction 0 at arm 1");
    EXPECT_EQ(RoadGetLinkCount(road), count);
    // So is a link with both ends on one free arm.
    tRoadLink loop = p;
    // Arm 0 is still free, so node0 can take it and node1 is the end that fails. The arm must read
    // -1 again afterwards, otherwise a refused link would keep it blocked.
    loop.arm0 = loop.arm1 = 0;
    loop.junction1 = 0;
    EXPECT_EQ(RoadAddLink(road, &loop), -1);
    EXPECT_EQ(lastError(road), "adding link: unable to connect link node1 to junction 0 at arm 0");
    EXPECT_EQ(RoadGetLinkCount(road), count);
    EXPECT_EQ(armRec(road, juncId, 0)->linkIdx, -1);

    tRoadSegment seg = straightSeg(20.0);
    RoadAddSegment(road, linkId, &seg, -1);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tRoadLink out{};
    ASSERT_EQ(RoadGetLink(road, linkId, &out), 0);
    EXPECT_EQ(out.junction0, 0);
    EXPECT_EQ(out.arm0, 1);
    EXPECT_EQ(out.junction1, -2);
    EXPECT_EQ(out.node0[0], 5.0);
    // From the knot at x = 5 the link runs 20 m at 180 degrees: 5 - 20 = -15.
    EXPECT_NEAR(out.node1[0], -15.0, 1e-9);
    EXPECT_NEAR(out.heading0, 180.0, 1e-9);
    EXPECT_STREQ(out.material, "asphalt.jpg");
    // The material string belongs to the caller, and out is filled again below, so it is released
    // first.
    free(out.material);
    // Without elevation nodes the link lies level at the height of its junction.
    double xyz[3];
    ASSERT_EQ(roadLinkCalcXYZ(road, linkRec(road, linkId)->idx, xyz, nullptr, 10.0, 0.0), 0);
    EXPECT_NEAR(xyz[2], 2.0, 1e-12);

    // Arm 0 is free, so the refusal comes from the change of connection itself and not from an
    // occupied arm.
    p.junction0 = 0;
    p.arm0 = 0;
    EXPECT_EQ(RoadSetLink(road, linkId, &p), -12);
    EXPECT_EQ(lastError(road), "setting link: it is not allowed to change the link end connections");

    tRoadLink freeEnds{};
    freeEnds.junction0 = -1;
    freeEnds.junction1 = -1;
    freeEnds.heading0 = -90.0;
    freeEnds.node1[1] = -10.0;
    freeEnds.heading1 = -90.0;
    int other = RoadAddLink(road, &freeEnds);
    tRoadSegment down = straightSeg(10.0);
    RoadAddSegment(road, other, &down, -1);
    RoadBuilderFinish(road);
    ASSERT_EQ(RoadGetLink(road, other, &out), 0);
    EXPECT_EQ(out.junction0, -1);
    EXPECT_EQ(out.junction1, -1);
    free(out.material);
    EXPECT_NEAR(RoadGetLinkHeading(road, other, RoadGetLinkLength(road, other)), 270.0, 1e-9);

    // Deleting the link has to release its arm, which would otherwise keep the index of a link
    // that is gone.
    RoadDeleteLink(road, linkId);
    EXPECT_EQ(arm1->linkIdx, -1);
    EXPECT_EQ(RoadGetLinkCount(road), 1);
    EXPECT_EQ(RoadIsValid(road), 0);
}

TEST(RoadLink, JunctionReferenceLines)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {100, 200, 3};
    int juncId = addJunction(road, knot, {0.0, 90.0});
    tJunc &junc = *juncRec(road, juncId);
    // Start (-5, 0) and end (0, 5) are offsets from the knot at (100, 200). The record therefore
    // holds a start x of 100 - 5 = 95, and the finished line ends at (100, 205).
    tRoadRefLine p{-5, 0, 0, 0, 5, 0, -90.0, 90.0, 1.5, 2.5};
    int lineId = RoadAddRefLine(road, juncId, &p);
    ASSERT_GE(lineId, 0) << lastError(road);
    tRoadRefLine out{};
    ASSERT_EQ(RoadGetRefLine(road, lineId, &out), 0);
    EXPECT_EQ(out.startX, -5.0);
    EXPECT_EQ(out.endY, 5.0);
    EXPECT_EQ(out.startHeading, 270.0);
    EXPECT_EQ(out.endValue, 2.5);
    auto *line = static_cast<tRefLine *>(roadGetObject(road, lineId, nullptr));
    EXPECT_EQ(line->start[0], 95.0);
    EXPECT_EQ(line->endFixed, 1);
    // A quarter turn from (-5, 0) south-bound... drawn towards the fixed end by a connect piece.
    tRoadSegment seg{};
    seg.kind = 8;
    ASSERT_GE(RoadAddSegment(road, lineId, &seg, -1), 0);
    ASSERT_EQ(roadUpdateObject(road, lineId), 0);
    double xy[2];
    ASSERT_EQ(roadRefLineS2XY(line, xy, line->length), 0);
    EXPECT_NEAR(xy[0], 100.0, 1e-9);
    EXPECT_NEAR(xy[1], 205.0, 1e-9);
    EXPECT_EQ(roadUpdateObject(road, junc.id), -1);
    // Heights on a junction line come from the junction's patch: here a plane rising along y.
    junc.bpm.valid = 1;
    // The matrices hold polynomial coefficients with the constant in the last place: x = 90 + 20u,
    // y = 190 + 20v, z = 2v. At the line's end y = 205 gives v = 0.75 and z = 1.5. A rise of 2
    // over 20 m is a slope of 0.1, hence the y part of the normal, -0.1 / sqrt(1.01).
    junc.bpm.mx[4 * 2 + 3] = 20.0;
    junc.bpm.mx[4 * 3 + 3] = 90.0;
    junc.bpm.my[4 * 3 + 2] = 20.0;
    junc.bpm.my[4 * 3 + 3] = 190.0;
    junc.bpm.mz[4 * 3 + 2] = 2.0;
    double pst[2] = {line->length, 0.0}, pxyz[3], pn[3];
    ASSERT_EQ(roadRefLineObjectCalc3D(road, roadGetObjEntry(road, lineId), pst, pxyz, nullptr, nullptr, pn), 0);
    EXPECT_NEAR(pxyz[2], 2.0 * (205.0 - 190.0) / 20.0, 1e-9);
    EXPECT_NEAR(pn[1], -0.1 / std::sqrt(1.01), 1e-9);
    junc.bpm.valid = 0;
    EXPECT_EQ(roadRefLineObjectCalc3D(road, roadGetObjEntry(road, lineId), pst, pxyz, nullptr, nullptr, pn), -1);
    // Points on a junction line are found without lateral limit.
    double st[2] = {0, 0};
    const double mid[3] = {xy[0], xy[1] - 0.0, 0};
    EXPECT_EQ(roadRefLineObjectEvalXY(road, roadGetObjEntry(road, lineId), mid, st, nullptr, nullptr, nullptr), 0);
    EXPECT_NEAR(st[0], line->length, 1e-6);
    EXPECT_EQ(RoadDeleteRefLine(road, lineId), 0);
    EXPECT_EQ(junc.nRefLines, 0);
}

// The profile keeps the caller's nodes in its input list and evaluates a separate nodes list,
// which the builder completes; the checks below look at both.
TEST(RoadZProfile, NodesAndAutomaticEndValues)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 10.0, 0.0);
    tRoadSegment seg = straightSeg(100.0);
    RoadAddSegment(road, linkId, &seg, -1);
    // Relative heights are raised by the start height; automatic end nodes never come back.
    tRoadNode1D rel[] = {{40, 2, ROAD_NOVALUE, 0, 0, 0, 0}};
    tRoadZProfile zp{1, rel, 0, 0.0};
    int elevId = RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_ELEV, &zp);
    ASSERT_GE(elevId, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    tRoadZProfile out{};
    // The return value is the node count, 1 here although the evaluated list holds 3. The height
    // reads 10 + 2 = 12 even though the profile is still marked as relative.
    ASSERT_EQ(RoadGetZProfile(road, elevId, &out), 1);
    EXPECT_EQ(out.nodes[0].value, 12.0);
    EXPECT_EQ(out.nodes[0].c2, ROAD_NOVALUE);
    EXPECT_EQ(out.absolute, 0);
    free(out.nodes);
    // Automatic nodes at 0 and at the end take the first and last node values; the link's start
    // height follows its profile.
    tLink *link = linkRec(road, linkId);
    EXPECT_EQ(link->zp[0].nodes.count, 3);
    double z, dz, dt;
    for (double s : {0.0, 40.0, 100.0}) {
        ASSERT_EQ(roadLinkCalcZ(link, &z, &dz, &dt, s, 0.0), 0);
        EXPECT_NEAR(z, 12.0, 1e-12) << s;
    }
    EXPECT_NEAR(link->refLine->start[2], 12.0, 1e-12);
    EXPECT_NEAR(link->refLine->end[2], 12.0, 1e-12);

    // A node added from the end lies at length - s; a last node just short of the end is moved
    // onto it, and the piece before it still reaches its value. Relative values add the start
    // height (now 12).
    tRoadNode1D fromEnd{10, 20, ROAD_NOVALUE, 0, 0, 1, 1};
    // On a length of 100 the node lands at 100 - 10 = 90, with the height 20 + 12 = 32.
    int nodeId = RoadAddNode1D(road, elevId, &fromEnd);
    ASSERT_GE(nodeId, 0);
    EXPECT_EQ(static_cast<tNode1D *>(roadGetObject(road, nodeId, nullptr))->h.s, 90.0);
    // This node moves from 99.9995 to 100 and gets 30 + 12 = 42. Halfway between the two, at 95,
    // the linear piece gives (32 + 42) / 2 = 37.
    tRoadNode1D nearEnd{99.9995, 30, ROAD_NOVALUE, 0, 0, 0, 1};
    ASSERT_GE(RoadAddNode1D(road, elevId, &nearEnd), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    const tRoadList &nodes = link->zp[0].nodes;
    EXPECT_EQ(reinterpret_cast<tNode1D *>(nodes.elems[nodes.count - 1])->h.s, 100.0);
    ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, 100.0, 0.0), 0);
    EXPECT_NEAR(z, 42.0, 1e-9);
    ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, 95.0, 0.0), 0);
    EXPECT_NEAR(z, 37.0, 1e-9);

    // Errors name the operation and the type.
    EXPECT_EQ(RoadAddZProfile(road, linkId, 83, &zp), -1);
    EXPECT_EQ(lastError(road), "adding z profile: invalid profile type '83'");
    EXPECT_EQ(RoadGetZProfile(road, linkId, &out), -16);
    EXPECT_EQ(lastError(road), "getting z profile: invalid or unknown parent object");
    EXPECT_EQ(RoadAddNode1D(road, elevId, nullptr), -1);
    EXPECT_EQ(lastError(road), "adding node: invalid node pointer");
    // Deletion empties the profile's input but leaves the object registered, so elevId still has
    // its type.
    EXPECT_EQ(RoadDeleteZProfile(road, elevId), 0);
    EXPECT_EQ(link->zp[0].input.count, 0);
    EXPECT_EQ(RoadGetObjectType(road, elevId), ROAD_OBJ_ZP_ELEV);
}

TEST(RoadZProfile, FileElevationIsMergedRelativeToTheProfile)
{
    RoadHolder h;
    tRoad *road = h.get();
    std::string path = (vqtest::ScratchDir() / "ramp.txt").string();
    FILE *fp = fopen(path.c_str(), "w");
    // The rows cover 40 m in steps of 2 m and climb 0.1 per row from 50. The 50 does not appear in
    // the expected heights, which start at 3, and the constant q of 0.02 would reveal a cross
    // slope taken from the file.
    fprintf(fp, ":x y z q\n");
    for (int i = 0; i <= 20; ++i)
        fprintf(fp, "%d 0 %g 0.02\n", 2 * i, 50.0 + 0.1 * i);
    fclose(fp);
    int linkId = addLink(road, 0, 0, 3.0, 0.0);
    // Both ends free, so that the reversed link has no fixed end height either.
    tRoadLink ends{};
    // The whole record is read, one field changed and the record written back, so the other
    // settings survive. The material string is freed after the set call has used it.
    ASSERT_EQ(RoadGetLink(road, linkId, &ends), 0);
    ends.junction0 = -2;
    ASSERT_EQ(RoadSetLink(road, linkId, &ends), 0);
    free(ends.material);
    tRoadSegment straight = straightSeg(10.0), file = fileSeg(path.c_str());
    file.useElevation = 1;
    RoadAddSegment(road, linkId, &straight, -1);
    ASSERT_GE(RoadAddSegment(road, linkId, &file, -1), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    // The file climbs 0.05 per metre from where its segment starts; before it the link is level
    // at its start height; the file's slope series is not used.
    tLink *link = linkRec(road, linkId);
    double z;
    // The samples cover the level part, the seam at 10 and the ramp: s = 20 gives 3 + 0.05 * 10 =
    // 3.5 and s = 50 gives 5.
    for (double s : {0.0, 5.0, 10.0, 20.0, 35.0, 50.0}) {
        ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, s, 0.0), 0) << s;
        EXPECT_NEAR(z, 3.0 + 0.05 * std::fmax(0.0, s - 10.0), 1e-5) << s;
    }
    double zSide;
    ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, 20.0, 0.0), 0);
    ASSERT_EQ(roadLinkCalcZ(link, &zSide, nullptr, nullptr, 20.0, 1.0), 0);
    EXPECT_EQ(zSide, z);

    // Reversed, the file is read from its end and the heights mirror.
    ASSERT_EQ(RoadLinkReverse(road, linkId), 0) << lastError(road);
    double L = RoadGetLinkLength(road, linkId);
    for (double s : {0.0, 5.0, 10.0, 20.0, 35.0, 50.0}) {
        ASSERT_EQ(roadLinkCalcZ(link, &z, nullptr, nullptr, L - s, 0.0), 0) << s;
        EXPECT_NEAR(z, 3.0 + 0.05 * std::fmax(0.0, s - 10.0), 1e-5) << s;
    }

    // Aligning to a junction knot 1 m higher at the end tilts the profile towards that end.
    tRoadList &nodes = link->zp[0].nodes;
    std::vector<double> before;
    for (int i = 0; i < nodes.count; ++i)
        before.push_back(reinterpret_cast<tNode1D *>(nodes.elems[i])->a[0]);
    roadAlignElevationProfile(road, link, 1, 1.0);
    double first = reinterpret_cast<tNode1D *>(nodes.elems[0])->a[0];
    double last = reinterpret_cast<tNode1D *>(nodes.elems[nodes.count - 1])->a[0];
    EXPECT_EQ(first, before.front());
    EXPECT_EQ(last, before.back());
    // An inner node takes a share of the 1 m in proportion to its distance from the start; at 10 m
    // on a 50 m link that would be 0.2 m. The first node's sEnd is the position of the second.
    auto *second = reinterpret_cast<tNode1D *>(nodes.elems[1]);
    EXPECT_NEAR(second->a[0], before[1] + (reinterpret_cast<tNode1D *>(nodes.elems[0])->h.sEnd) / L, 1e-12);
}

// The sections [0, 40] and [40, 150] mirror to [110, 150] and [0, 110], so the last one begins at
// 150 - 40 = 110. The outdated length would put it at 100 - 40 = 60. A RoadBuilderFinish before
// the reversal would refresh the length and remove the case under test.
TEST(RoadLink, ReversalMirrorsTheLineAsItIsNow)
{
    // A segment added since the last update makes the line 150 m long: the lane sections are
    // mirrored over that length, not over the 100 m the last update saw.
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0.0);
    tRoadSegment first = straightSeg(100.0), more = straightSeg(50.0);
    RoadAddSegment(road, linkId, &first, -1);
    tRoadLaneSection at{40.0};
    ASSERT_GE(RoadAddLaneSection(road, linkId, &at), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_GE(RoadAddSegment(road, linkId, &more, -1), 0);
    ASSERT_EQ(RoadLinkReverse(road, linkId), 0) << lastError(road);
    const tLink *link = linkRec(road, linkId);
    ASSERT_EQ(link->nLS, 2);
    EXPECT_NEAR(link->firstLS->start, 0.0, 1e-9);
    EXPECT_NEAR(link->lastLS->start, 110.0, 1e-9);
    EXPECT_NEAR(link->lastLS->length, 40.0, 1e-9);
    expectIntact(road);
}

// The cross-section has a 3.5 m lane on either side and a 1 m roadside lane on the left, which
// puts the left border at 4.5 and the right one at -3.5. The queries below read it in different
// ways and must agree.
TEST(RoadLinkSurface, BordersLanesAndLateralReferences)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    const tLink *link = linkRec(road, linkId);
    ASSERT_EQ(link->firstLS->pieces.count, 2);
    EXPECT_NEAR(RoadGetLinkWidth(road, linkId, 0, 50.0), 3.5, 1e-12);
    EXPECT_NEAR(RoadGetLinkWidth(road, linkId, 1, 50.0), 3.5, 1e-12);
    EXPECT_NEAR(RoadGetLinkRoadsideWidth(road, linkId, 0, 50.0), 1.0, 1e-12);
    EXPECT_NEAR(RoadGetLinkRoadsideWidth(road, linkId, 1, 200.0), 0.0, 1e-12);
    double t, w;
    ASSERT_EQ(roadLinkGetBorderTM(link, 0, &t, nullptr, 100.0), 0);
    EXPECT_NEAR(t, 4.5, 1e-12);
    struct Ref {
        int code;
        int rv;
        double w, t;
    };
    // The sign of the code picks the side. Codes 1 and -1 give the edge of the road without a
    // width; from 2 outwards a code picks a lane and gives its width and centre. Code 3 is the
    // roadside lane, centred at 3.5 + 0.5 = 4.0, while -3 fails because the right side has no such
    // lane.
    const Ref refs[] = {{100, 0, 0, 0},   {0, 0, 0, 0},        {1, 0, 0, 3.5}, {-1, 0, 0, -3.5}, {2, 0, 3.5, 1.75},
                        {3, 0, 1.0, 4.0}, {-2, 0, 3.5, -1.75}, {-3, -1, 0, 0}, {12, -1, 0, 0}};
    for (const Ref &r : refs) {
        // Preset to a value that none of the references has, so a call that succeeds without
        // writing its outputs is caught.
        w = t = -7.0;
        EXPECT_EQ(roadLinkObjectGetLatRefWT(road, linkId, r.code, &w, &t, 30.0), r.rv) << r.code;
        if (r.rv == 0) {
            EXPECT_NEAR(w, r.w, 1e-12) << r.code;
            EXPECT_NEAR(t, r.t, 1e-12) << r.code;
        }
    }
    // An offset of 0.5 from the centre of lane 2 becomes 1.75 + 0.5 = 2.25 from the reference
    // line; the result replaces the input.
    double tc = 0.5;
    ASSERT_EQ(RoadObjectConvertT(road, linkId, 2, 0, &tc, 30.0), 0);
    EXPECT_NEAR(tc, 2.25, 1e-12);

    // Clamped points stay on the road; the projection with a lateral margin keeps to the border.
    const tRefLine *line = link->refLine;
    const double st[2] = {20.0, 10.0};
    double xy[2], dir[2];
    ASSERT_EQ(roadRefLineST2XY(road, line, st, xy, dir, 1), 0);
    EXPECT_NEAR(xy[1], 4.5, 1e-12);
    // The second point is 1 m past the border at 4.5: too far with a margin of 0, within reach
    // with 1.5.
    const double inside[2] = {20.0, 4.0}, beside[2] = {20.0, 5.5};
    double got[2] = {0, 0};
    EXPECT_EQ(roadRefLineXY2ST(line, inside, got, nullptr, 0.0), 0);
    EXPECT_EQ(roadRefLineXY2ST(line, beside, got, nullptr, 0.0), -1);
    EXPECT_EQ(roadRefLineXY2ST(line, beside, got, nullptr, 1.5), 0);
    // The lateral limits are the borders: the left roadside lane lies beyond them.
    double left, right;
    ASSERT_EQ(roadRefLineGetLatLimits(road, line, &left, &right, 20.0), 0);
    EXPECT_NEAR(left, 3.5, 1e-12);
    EXPECT_NEAR(right, -3.5, 1e-12);

    // A line through (40, 0) at 60 degrees to the road meets the left border 3.5 m away.
    const double p[2] = {40.0, 0.0};
    // The angle passed is measured from the cross direction, so pi / 6 means 60 degrees to the
    // road. Reaching t = 3.5 moves s back by 3.5 * tan(pi / 6), about 2.02, to 37.98. The call
    // overwrites where with s and t.
    double where[2] = {40.0, 0.0}, tol = 0.0;
    ASSERT_EQ(roadLinkGetSTAtLineBorderIntersection(road, link, 0, p, where, &tol, M_PI / 6.0), 0);
    EXPECT_NEAR(where[1], 3.5, 1e-9);
    EXPECT_NEAR(where[0], 40.0 - 3.5 * std::tan(M_PI / 6.0), 1e-4);

    tLinkPoint lp{};
    ASSERT_EQ(roadLinkGetEdgeProperty(road, link, 1, &lp, 60.0), 0);
    EXPECT_NEAR(lp.xyz[1], -3.5, 1e-12);
    EXPECT_NEAR(lp.normal[2], 1.0, 1e-12);
    // A row holds a point followed by a direction, so index 1 is the point's y and index 3 the
    // direction's x. The rows are left edge, middle and right edge.
    double edges[3][6];
    ASSERT_EQ(roadLinkGetStraightLines(link, edges[0], edges[1], edges[2], 60.0), 0);
    EXPECT_NEAR(edges[0][1], 3.5, 1e-12);
    EXPECT_NEAR(edges[2][1], -3.5, 1e-12);
    EXPECT_NEAR(edges[1][3], 1.0, 1e-12);
    EXPECT_NEAR(roadLinkGetMaxJEntryDist(road, linkRec(road, linkId), 1), 95.0, 1e-9);
}

TEST(RoadLinkSurface, HeightAndNormalFromSlopes)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100.0);
    RoadAddSegment(road, linkId, &seg, -1);
    // Before any update the height is the start height.
    double z = -1.0;
    ASSERT_EQ(roadLinkCalcZ(linkRec(road, linkId), &z, nullptr, nullptr, 5.0, 1.0), 0);
    EXPECT_EQ(z, 0.0);
    // Both nodes give a height and a slope, and 10 m over 100 m matches the slope of 0.1. The
    // climb is therefore constant, and s = 50 lies at height 5.
    tRoadNode1D elev[] = {{0, 0, 0.1, 0, 0, 0, 1}, {100, 10, 0.1, 0, 0, 0, 1}};
    tRoadZProfile zp{2, elev, 1, 0.0};
    RoadAddZProfile(road, linkId, ROAD_OBJ_ZP_ELEV, &zp);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    double st[2] = {50.0, 0.0}, xyz[3], tangent[3], lateral[3], normal[3];
    ASSERT_EQ(roadRefLineObjectCalc3D(road, lineObjOf(road, linkId), st, xyz, tangent, lateral, normal), 0);
    // The vector (1, 0, 0.1) has the length sqrt(1.01), which scales the tangent and the normal
    // (-0.1, 0, 1) to unit length.
    double n = std::sqrt(1.01);
    EXPECT_NEAR(tangent[0], 1.0 / n, 1e-12);
    EXPECT_NEAR(tangent[2], 0.1 / n, 1e-12);
    EXPECT_NEAR(normal[0], -0.1 / n, 1e-12);
    EXPECT_NEAR(normal[2], 1.0 / n, 1e-12);
    EXPECT_NEAR(lateral[1], 1.0, 1e-12);
    double simple[3], heading[3];
    ASSERT_EQ(roadLinkGetSimpleXYZ(road, linkRec(road, linkId), simple, normal, heading, 50.0, 2.0), 0);
    EXPECT_NEAR(simple[1], 2.0, 1e-12);
    EXPECT_NEAR(simple[2], 5.0, 1e-12);
    EXPECT_NEAR(normal[0], -0.1 / n, 1e-12);
}

TEST(RoadObject, DispatchAndElementGeometry)
{
    RoadHolder h;
    tRoad *road = h.get();
    tRoadLink lp{};
    lp.junction0 = -1;
    lp.junction1 = -2;
    lp.node0[1] = 5.0;
    int linkId = RoadAddObject(road, -1, 0, ROAD_OBJ_LINK, &lp, -1);
    ASSERT_GE(linkId, 0);
    // Segments hang on the link's reference line and not on the link, so the line's own object id
    // is needed as their parent.
    int lineId = RoadGetLinkRefLineObjId(road, linkId);
    tRoadSegment seg = straightSeg(40.0);
    int segId = RoadAddObject(road, lineId, 0, ROAD_OBJ_SEGMENT, &seg, -1);
    ASSERT_GE(segId, 0);
    tRoadSegment first = straightSeg(10.0);
    // The last argument names the element to insert before. The 10 m segment becomes the first,
    // and the 40 m one then starts at s = 10.
    int firstId = RoadAddObject(road, lineId, 0, ROAD_OBJ_SEGMENT, &first, segId);
    ASSERT_GE(firstId, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLinkLength(road, linkId), 50.0, 1e-12);

    double xy[2];
    // The position is a fraction of the element's length and is held at 1, so 1.5 gives the end:
    // -10 + 50 = 40.
    ASSERT_EQ(RoadGetObjectXY(road, linkId, xy, 1.5), 0);
    EXPECT_NEAR(xy[0], 40.0, 1e-12); // the inserted first segment moved the start back
    ASSERT_EQ(RoadGetObjectXY(road, segId, xy, 0.5), 0);
    EXPECT_NEAR(xy[0], 20.0, 1e-12);
    EXPECT_NEAR(xy[1], 5.0, 1e-12);
    // The lane section spans the whole 50 m, so 0.2 is 10 m from the start at -10 and gives x = 0.
    ASSERT_EQ(RoadGetObjectXY(road, linkRec(road, linkId)->firstLS->id, xy, 0.2), 0);
    EXPECT_NEAR(xy[0], 0.0, 1e-12);
    EXPECT_EQ(RoadGetObjectXY(road, 999, xy, 0.0), -1);

    tRoadObjInfo info{};
    ASSERT_EQ(RoadObjectGetInfo(road, segId, &info), 0);
    EXPECT_EQ(info.type, ROAD_OBJ_SEGMENT);
    EXPECT_EQ(info.parentId, lineId);
    EXPECT_NEAR(info.s, 10.0, 1e-12);
    EXPECT_NEAR(info.length, 40.0, 1e-12);
    EXPECT_NEAR(info.pos[0], 0.0, 1e-12);
    EXPECT_NEAR(info.dir[0], 1.0, 1e-12);
    ASSERT_EQ(RoadObjectGetInfo(road, linkId, &info), 0);
    EXPECT_NEAR(info.pos[0], -10.0, 1e-12);
    EXPECT_NEAR(info.length, 50.0, 1e-12);
    EXPECT_EQ(RoadObjectGetInfo(road, linkId, nullptr), -1);
    EXPECT_EQ(lastError(road), "getting object info: received NULL pointer for output handle");

    tRoadSegment got{};
    EXPECT_EQ(RoadGetObject(road, segId, ROAD_OBJ_SEGMENT, &got), 0);
    EXPECT_EQ(got.param[0], 40.0);
    EXPECT_EQ(RoadSetObject(road, segId, ROAD_OBJ_LINK, &lp), -7);
    EXPECT_EQ(lastError(road), "setting object: type missmatch object has type '60' but got '40'");
    tRoadZProfile zp{};
    // No slope profile was added, yet the link has an object for it that can be read while empty.
    int zpId = RoadGetZProfileObjId(road, linkId, ROAD_OBJ_ZP_SLOPE);
    EXPECT_EQ(RoadGetObject(road, zpId, ROAD_OBJ_ZP_SLOPE, &zp), 0);
    EXPECT_EQ(RoadDeleteObject(road, firstId), 0);
    EXPECT_EQ(RoadGetObjectType(road, firstId), -1);
    // The link takes its line, the remaining segment, its lane section and its profiles with it,
    // so no object is left.
    EXPECT_EQ(RoadDeleteObject(road, linkId), 0);
    EXPECT_EQ(RoadGetLinkCount(road), 0);
    EXPECT_EQ(RoadGetObjectCount(road), 0);
}

TEST(RoadLink, NodesMovieAndIds)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(100.0);
    RoadAddSegment(road, linkId, &seg, -1);
    RoadBuilderFinish(road);
    int node = -1;
    double dist = -1;
    const double nearEnd[2] = {92.0, 1.0};
    // The distance is taken along the link, 100 - 92 = 8; straight to the end at (100, 0) it would
    // be sqrt(65), about 8.06.
    ASSERT_EQ(RoadGetLinkNode(road, linkId, nearEnd, &node, &dist), 0);
    EXPECT_EQ(node, 1);
    EXPECT_NEAR(dist, 8.0, 1e-6);
    double st[2];
    ASSERT_EQ(RoadGetLinkST(road, linkId, nearEnd, st, 50.0), 0);
    EXPECT_NEAR(st[1], 1.0, 1e-9);

    tRoadMovie movie{};
    EXPECT_EQ(RoadGetLinkMovie(road, linkId, &movie), -2);
    movie.value[0] = 0.7;
    EXPECT_EQ(RoadSetLinkMovie(road, linkId, movie), 0);
    tRoadMovie back{};
    EXPECT_EQ(RoadGetLinkMovie(road, linkId, &back), 0);
    EXPECT_EQ(back.value[0], 0.7);

    tRoadLinkInfo info{};
    // The second argument is the link's index and not its id, unlike in the calls around it.
    ASSERT_EQ(RoadGetLinkInfo(road, 0, &info), 0);
    EXPECT_EQ(info.id, linkId);
    EXPECT_NEAR(info.length, 100.0, 1e-12);
    EXPECT_EQ(RoadGetLinkInfo(road, 5, &info), -1);
    EXPECT_EQ(RoadGetLinkLength(road, 999), -1.0);
    EXPECT_EQ(RoadSplitLink(road, linkId), 0);
    // On this link without junctions the entry at end 1 lies at the full length. Ends are numbered
    // 0 and 1, so 2 gives -1.
    EXPECT_EQ(RoadGetLinkJEntryDist(road, linkId, 1), 100.0);
    EXPECT_EQ(RoadGetLinkJEntryDist(road, linkId, 2), -1.0);
}
