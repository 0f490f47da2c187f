// Lane sections, lanes and lateral offsets: default lanes, the roadside rules, width tables
// turned into pieces, borders and lane centres read back at sample s, lateral offsets, the
// conversions between link s and lane s, and aligned reference points.
#include "RoadTestNet.h"

#include <array>
#include <cmath>
#include <string>

namespace {

// A free straight link along x of the given length, built.
int straightLink(tRoad *road, double length)
{
    int linkId = addLink(road, 0, 0, 0, 0);
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    RoadBuilderUpdate(road);
    return linkId;
}

int laneId(tRoad *road, int lsId, int side, int index)
{
    int *ids = nullptr;
    int n = RoadGetLaneObjIds(road, lsId, side, &ids);
    int id = index < n ? ids[index] : -1;
    free(ids);
    return id;
}

} // namespace

TEST(RoadLane, TwoSectionsFollowTheirWidthTables)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straightLink(road, 200.0);
    tLink *link = linkRec(road, linkId);
    int ls0 = link->firstLS->id;
    // The first section came with one default lane of 3.5 m on each side.
    EXPECT_EQ(RoadGetLSLanesCount(road, ls0, 0), 1);
    EXPECT_EQ(RoadGetLSLanesCount(road, ls0, 1), 1);

    // Section 2 from s 80: two left lanes, the outer one widening linearly from 3 m to 4 m by a
    // node at lane s 60, then constant; one right lane of 3.25 m.
    tRoadLaneSection p{80.0};
    int ls1 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_GE(ls1, 0) << lastError(road);
    int inner = laneId(road, ls1, 0, 0);
    tRoadLane l0{3.0, 3.0, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(RoadSetLane(road, inner, &l0), -1); // the only lane is the outermost one
    tRoadNode1D nodes[] = {{60.0, 4.0, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_CONST}};
    tRoadLane l1{3.0, 4.0, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 1, nodes};
    int outer = RoadAddLane(road, ls1, 0, &l1, -1);
    ASSERT_GE(outer, 0) << lastError(road);
    ASSERT_EQ(RoadSetLane(road, inner, &l0), 0);
    tRoadLane r0{3.25, 3.25, 0, 0, 0, 0, 0, 0, nullptr};
    ASSERT_EQ(RoadSetLane(road, laneId(road, ls1, 1, 0), &r0), -1);
    int rs = roadEnsureOuterLaneIsRoadSide(road, ls1, 1);
    ASSERT_GE(rs, 0);
    ASSERT_EQ(RoadSetLane(road, laneId(road, ls1, 1, 0), &r0), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_EQ(RoadIsValid(road), 1);

    EXPECT_NEAR(RoadGetLSLength(road, ls0), 80.0, 1e-12);
    EXPECT_NEAR(RoadGetLSLength(road, ls1), 120.0, 1e-12);
    struct Sample {
        double s;
        double wInner, wOuter, wRight;
    };
    // The outer lane: linear 3 -> 4 over lane s 0..60, then constant 4 (the end width 4).
    const Sample samples[] = {{100.0, 3.0, 3.0 + 20.0 / 60.0, 3.25},
                              {140.0, 3.0, 4.0, 3.25},
                              {170.0, 3.0, 4.0, 3.25},
                              {200.0, 3.0, 4.0, 3.25}};
    for (const Sample &c : samples) {
        double w = 0, t = 0;
        ASSERT_EQ(roadLinkGetWT(link, 0, 0, &w, &t, c.s), 0) << c.s;
        EXPECT_NEAR(w, c.wInner, 1e-9) << c.s;
        EXPECT_NEAR(t, 0.5 * c.wInner, 1e-9) << c.s;
        ASSERT_EQ(roadLinkGetWT(link, 0, 1, &w, &t, c.s), 0) << c.s;
        EXPECT_NEAR(w, c.wOuter, 1e-9) << c.s;
        EXPECT_NEAR(t, c.wInner + 0.5 * c.wOuter, 1e-9) << c.s;
        double left = 0, right = 0;
        ASSERT_EQ(roadLinkGetLRBorderT(link, &left, nullptr, &right, nullptr, c.s), 0) << c.s;
        EXPECT_NEAR(left, c.wInner + c.wOuter, 1e-9) << c.s;
        EXPECT_NEAR(right, -c.wRight, 1e-9) << c.s;
        // The 1 m roadside lane lies outside the right carriageway edge.
        ASSERT_EQ(roadLinkGetLRBorderTM(link, &left, nullptr, &right, nullptr, c.s), 0);
        EXPECT_NEAR(right, -c.wRight - 1.0, 1e-9) << c.s;
    }
    // In the first section the default lanes, 3.5 m each.
    EXPECT_NEAR(RoadGetLinkWidth(road, linkId, 0, 40.0), 3.5, 1e-12);
    EXPECT_NEAR(RoadGetLinkWidth(road, linkId, 1, 40.0), 3.5, 1e-12);
    // A section boundary belongs to the earlier section for lookups, to the later one by id.
    double lsS = -1;
    EXPECT_EQ(roadLinkGetLS(link, &lsS, 80.0)->id, ls0);
    EXPECT_EQ(RoadGetLaneSectionObjId(road, linkId, 80.0), ls1);
    // A piece boundary lies at the width node and at the section end.
    auto *sec = static_cast<tLaneSection *>(roadGetObject(road, ls1, nullptr));
    ASSERT_EQ(sec->pieces.count, 3);
    EXPECT_NEAR(sec->pieces.elems[1]->s, 60.0, 1e-12);
    EXPECT_NEAR(sec->pieces.elems[2]->s, 120.0, 1e-12);

    // Lane positions in the public form: the lane centre and width at lane s.
    double t = 0, w = 0;
    ASSERT_EQ(RoadGetLaneTW(road, outer, &t, &w, 30.0), 0);
    EXPECT_NEAR(w, 3.5, 1e-9);
    EXPECT_EQ(RoadGetLaneTW(road, outer, &t, &w, 121.0), -1);
    const double onEdge[2] = {150.0, 7.0}, onCentre[2] = {150.0, 5.0};
    EXPECT_NEAR(RoadLaneGetRelLatPosOfXY(road, outer, onEdge), 1.0, 1e-6);
    EXPECT_NEAR(RoadLaneGetRelLatPosOfXY(road, outer, onCentre), 0.0, 1e-6);
    EXPECT_EQ(RoadLaneGetRelLatPosOfXY(road, outer, std::array<double, 2>{50.0, 1.0}.data()), -999.0);
}

TEST(RoadLane, LaneAndRoadsideRules)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straightLink(road, 100.0);
    int ls = linkRec(road, linkId)->firstLS->id;
    tRoadLane drive{3.0, 3.0, 0, 0, 0, 0, 0, 0, nullptr};
    for (int i = 1; i < ROAD_MAX_LANES; ++i)
        ASSERT_GE(RoadAddLane(road, ls, 0, &drive, -1), 0);
    EXPECT_EQ(RoadAddLane(road, ls, 0, &drive, -1), -1);
    EXPECT_EQ(lastError(road), "adding lane failed (" + std::to_string(ls) + "): max number of 10 lanes reached");
    EXPECT_EQ(RoadAddLane(road, ls, 2, &drive, -1), -1);

    // The right side gets its roadside lane once; a second one gives the first one's id.
    int rs = roadEnsureOuterLaneIsRoadSide(road, ls, 1);
    ASSERT_GE(rs, 0);
    EXPECT_EQ(roadEnsureOuterLaneIsRoadSide(road, ls, 1), rs);
    tRoadLane side{1.0, 1.0, 0, ROAD_LANE_ROADSIDE, 0, 0, 0, 0, nullptr};
    EXPECT_EQ(RoadAddLane(road, ls, 1, &side, -1), rs);
    EXPECT_TRUE(anyMessage(road, 0, "lane with type 'roadside' already exists"));
    // A roadside lane goes only to the outer border; other lanes go in front of it.
    int inner = laneId(road, ls, 1, 0);
    side.type = ROAD_LANE_ROADSIDE;
    EXPECT_EQ(RoadAddLane(road, ls, 1, &side, inner), rs); // the side already ends with one
    int inserted = RoadAddLane(road, ls, 1, &drive, rs);
    ASSERT_GE(inserted, 0);
    EXPECT_EQ(laneId(road, ls, 1, 1), inserted);
    EXPECT_EQ(laneId(road, ls, 1, 2), rs);
    EXPECT_EQ(RoadLaneGetSibling(road, inserted, 1), rs);
    EXPECT_EQ(RoadLaneGetSibling(road, inserted, -1), inner);
    EXPECT_EQ(RoadLaneGetSibling(road, rs, 1), -1);
    // Only the outermost lane may be a roadside lane, and it cannot be deleted.
    EXPECT_EQ(RoadSetLane(road, inner, &side), -1);
    EXPECT_EQ(RoadDeleteLane(road, rs), -2);
    EXPECT_TRUE(anyMessage(road, 0, "roadside lane can not be deleted"));
    ASSERT_EQ(RoadDeleteLane(road, inserted), 0);
    EXPECT_EQ(laneId(road, ls, 1, 1), rs);
    EXPECT_EQ(static_cast<tLane *>(roadGetObject(road, rs, nullptr))->index, 1);

    // Negative widths are refused where they come in.
    tRoadNode1D neg[] = {{5.0, -0.1, ROAD_NOVALUE, 0, 0, 0, 0}};
    tRoadLane bad{3.0, 3.0, 0, 0, 0, 0, 0, 1, neg};
    EXPECT_EQ(RoadAddLane(road, ls, 1, &bad, -1), -1);
    EXPECT_EQ(lastError(road), "adding lane - negativ width definition is not allowed");
    struct WidthCase {
        double value;
        int sRef;
        double s;
        bool ok;
    };
    const WidthCase cases[] = {{-1e-8, 0, 10.0, true},
                               {-1.1e-8, 0, 10.0, false},
                               {2.0, 1, 100.0, true},
                               {2.0, 0, 100.5, false},
                               {2.0, 3, 10.0, false}};
    for (const WidthCase &c : cases) {
        tRoadNode1D n{c.s, c.value, ROAD_NOVALUE, 0, 0, c.sRef, 0};
        int id = RoadAddNode1D(road, inner, &n);
        EXPECT_EQ(id >= 0, c.ok) << c.value << " " << c.sRef << " " << c.s;
        if (id >= 0 && c.sRef == 1) {
            EXPECT_EQ(static_cast<tNode1D *>(roadGetObject(road, id, nullptr))->h.s, 0.0);
        }
    }
    tRoadLane back{};
    int sideOut = -1;
    ASSERT_EQ(RoadGetLane(road, inner, &back, &sideOut), 0);
    EXPECT_EQ(sideOut, 1);
    EXPECT_EQ(back.nNodes, 2);
    free(back.nodes);
}

TEST(RoadLane, RoadsideLaneMovesOnlyTheOuterEdge)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    const tLink *link = linkRec(road, linkId);
    double t = 0, w = 0;
    ASSERT_EQ(roadLinkGetWT(link, 0, 0, &w, &t, 50.0), 0);
    EXPECT_NEAR(t, 1.75, 1e-12);
    EXPECT_EQ(roadLinkGetBorderT(link, 0, &t, nullptr, 50.0), 0);
    EXPECT_NEAR(t, 3.5, 1e-12);
    EXPECT_EQ(roadLinkGetBorderTM(link, 0, &t, nullptr, 50.0), 0);
    EXPECT_NEAR(t, 4.5, 1e-12);
    struct Code {
        int code;
        int rv;
        double w, t;
    };
    const Code codes[] = {{100, 0, 0, 0},   {0, 0, 0, 0},   {1, 0, 0, 3.5},  {-1, 0, 0, -3.5}, {2, 0, 3.5, 1.75},
                          {3, 0, 1.0, 4.0}, {12, -1, 0, 0}, {-12, -1, 0, 0}, {-3, -1, 0, 0}};
    for (const Code &c : codes) {
        double cw = -1, ct = -1, dt = -1;
        EXPECT_EQ(roadLinkGetLatRefWT(link, c.code, &cw, &ct, &dt, 20.0), c.rv) << c.code;
        if (c.rv == 0) {
            EXPECT_NEAR(cw, c.w, 1e-12) << c.code;
            EXPECT_NEAR(ct, c.t, 1e-12) << c.code;
        }
    }
}

TEST(RoadLane, SectionsKeepTheirOrderAndRefuseBadMoves)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straightLink(road, 100.0);
    tLink *link = linkRec(road, linkId);
    int ls0 = link->firstLS->id;
    EXPECT_EQ(RoadDeleteLaneSection(road, ls0), -2);
    EXPECT_TRUE(anyMessage(road, 0, "at least one lanesection must exist"));
    tRoadLaneSection p{40.0};
    int ls1 = RoadAddLaneSection(road, linkId, &p);
    p.start = 70.0;
    int ls2 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_GE(ls2, 0);
    EXPECT_EQ(RoadLaneSectionGetSibling(road, ls1, 1), ls2);
    EXPECT_EQ(RoadLaneSectionGetSibling(road, ls1, -1), ls0);
    EXPECT_EQ(RoadLaneSectionGetSibling(road, ls1, 0), -1);
    // A requested id at the start of another section is refused; without one it is accepted.
    p.start = 40.0;
    EXPECT_EQ(roadAddLaneSection(road, linkId, &p, 999), -1);
    EXPECT_EQ(lastError(road), "adding lanesection: invalid operation");
    p.start = 120.0;
    EXPECT_EQ(RoadAddLaneSection(road, linkId, &p), -1);

    struct Move {
        int id;
        double s;
        int rv;
    };
    const Move moves[] = {{ls1, -1.0, -25}, {ls1, 75.0, -25}, {ls2, 100.0, -25},
                          {ls0, 10.0, -25}, {ls1, 30.0, 0},   {ls2, 60.0, 0}};
    for (const Move &m : moves)
        EXPECT_EQ(RoadSetLaneSection(road, m.id, &m.s), m.rv) << m.id << " " << m.s;
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    EXPECT_NEAR(RoadGetLSLength(road, ls0), 30.0, 1e-12);
    EXPECT_NEAR(RoadGetLSLength(road, ls1), 30.0, 1e-12);
    EXPECT_NEAR(RoadGetLSLength(road, ls2), 40.0, 1e-12);
    // Link s and lane s both ways, from the start (0) and from the end (1).
    EXPECT_NEAR(RoadLinkS2LaneS(road, ls1, 0, 35.0), 5.0, 1e-12);
    EXPECT_NEAR(RoadLinkS2LaneS(road, ls1, 0, 20.0), -10.0, 1e-12);
    EXPECT_EQ(RoadLinkS2LaneS(road, ls1, 1, 60.0), -1.0);
    EXPECT_NEAR(RoadLinkS2LaneS(road, ls1, 1, 50.0), 10.0, 1e-12);
    EXPECT_NEAR(RoadLaneS2LinkS(road, ls2, 1, 10.0), 90.0, 1e-12);
    EXPECT_EQ(RoadLaneS2LinkS(road, ls2, 0, 41.0), -1.0);
    // Deleting the first section makes the next one start at 0.
    EXPECT_EQ(RoadDeleteLaneSection(road, ls0), 0);
    EXPECT_EQ(RoadGetLSStart(road, ls1), 0.0);
    EXPECT_NEAR(RoadGetLSLength(road, ls1), 60.0, 1e-12);
    EXPECT_EQ(RoadGetLSStart(road, ls0), -15.0);
}

TEST(RoadLane, LateralOffsetsMoveTheLaneReference)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straightLink(road, 100.0);
    tLink *link = linkRec(road, linkId);
    // A link offset from 0 to 2 m and a section offset of 0.5 m add up.
    tRoadNode1D linkNodes[] = {{0.0, 0.0, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_LINEAR},
                               {0.0, 2.0, ROAD_NOVALUE, 0, 0, 3, ROAD_NODE1D_LINEAR}};
    tRoadLatOffset lo{2, linkNodes};
    int offId = RoadAddLateralOffset(road, linkId, &lo);
    ASSERT_GE(offId, 0);
    // The from-junction reference 3 is taken as "from the end", also in the caller's record.
    EXPECT_EQ(linkNodes[1].sRef, 1);
    EXPECT_TRUE(anyMessage(road, 0, "invalid longitudinal reference for node[1] '3' changed to '1'"));
    EXPECT_EQ(RoadGetLateralOffsetObjId(road, linkId), offId);
    tRoadNode1D lsNodes[] = {{0.0, 0.5, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_CONST}};
    tRoadLatOffset lso{1, lsNodes};
    ASSERT_GE(RoadAddLateralOffset(road, link->firstLS->id, &lso), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    for (double s : {0.0, 25.0, 99.0}) {
        double t = 0, v = 0;
        ASSERT_EQ(roadLinkGetLatRefWT(link, 0, nullptr, &t, nullptr, s), 0);
        EXPECT_NEAR(t, 0.02 * s + 0.5, 1e-9) << s;
        ASSERT_EQ(roadLinkGetLateralOffset(link, &v, s), 0);
        EXPECT_NEAR(v, 0.02 * s + 0.5, 1e-9) << s;
        ASSERT_EQ(roadLinkGetBorderT(link, 0, &t, nullptr, s), 0);
        EXPECT_NEAR(t, 0.02 * s + 4.0, 1e-9) << s;
    }
    tRoadLatOffset out{};
    ASSERT_EQ(RoadGetLateralOffset(road, offId, &out), 0);
    EXPECT_EQ(out.nNodes, 2);
    EXPECT_EQ(out.nodes[1].sRef, 1);
    free(out.nodes);
    tRoadNode1D more{50.0, 1.0, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_LINEAR};
    ASSERT_GE(RoadAddNode1D(road, offId, &more), 0);
    EXPECT_EQ(RoadSetLateralOffset(road, offId, nullptr), -1);
    EXPECT_EQ(RoadDeleteLateralOffset(road, offId), 0);
    EXPECT_EQ(RoadGetLateralOffsetObjId(road, linkId), -1);
    EXPECT_EQ(link->latOffset, nullptr);
    // An id that is taken leaves the link without offset and says so.
    EXPECT_EQ(roadAddLateralOffset(road, linkId, nullptr, link->firstLS->id), -1);
    tRoadErrEntry *errs = nullptr;
    int nErr = RoadGetErrorList(road, &errs);
    ASSERT_GT(nErr, 0);
    EXPECT_EQ(errs[nErr - 1].code, -4);
    EXPECT_STREQ(errs[nErr - 1].text, "adding lateral offset: failed to add object");
    EXPECT_EQ(link->latOffset, nullptr);
}

TEST(RoadLane, AlignedReferencePointsLieOnTheLaneEdges)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = addLanedLink(road, 100.0);
    tLink *link = linkRec(road, linkId);
    tLaneSection *ls = link->firstLS;
    // One section: points at its end only, one row per lane that is not a roadside lane.
    EXPECT_EQ(ls->arpStart[0].nRows, 0);
    ASSERT_EQ(ls->arpEnd[0].nRows, 1);
    ASSERT_EQ(ls->arpEnd[1].nRows, 1);
    const tARPRow &left = ls->arpEnd[0].rows[0];
    ASSERT_NE(left.slot[0], nullptr);
    EXPECT_EQ(left.slot[1], nullptr);
    EXPECT_NEAR(left.slot[0]->x, 100.0, 1e-9);
    EXPECT_NEAR(left.slot[0]->y, 0.0, 1e-9);
    EXPECT_NEAR(left.slot[2]->y, 3.5, 1e-9);
    EXPECT_EQ(left.slot[0]->kind, 0x10 | 0x02);
    EXPECT_EQ(left.slot[2]->kind, 0x10 | 0x08);
    const tARPRow &right = ls->arpEnd[1].rows[0];
    EXPECT_NEAR(right.slot[2]->y, -3.5, 1e-9);
    EXPECT_EQ(right.slot[2]->kind, 0x40 | 0x08);
    double xy[2], heading = -1;
    ASSERT_EQ(RoadGetARP(road, right.slot[2]->id, xy, &heading), 0);
    EXPECT_NEAR(heading, 0.0, 1e-9);
    // A second section gives the first one's end and its own start points.
    tRoadLaneSection p{60.0};
    int ls1 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    auto *second = static_cast<tLaneSection *>(roadGetObject(road, ls1, nullptr));
    EXPECT_EQ(second->arpStart[0].nRows, 1);
    EXPECT_NEAR(second->arpStart[0].rows[0].slot[2]->x, 60.0, 1e-9);
    EXPECT_NEAR(ls->arpEnd[0].rows[0].slot[2]->x, 60.0, 1e-9);
}

TEST(RoadLane, SharedModeSectionsContinueTheLanesBefore)
{
    RoadHolder h;
    tRoad *road = h.get();
    RoadSetMode(road, 1);
    int linkId = straightLink(road, 100.0);
    int ls0 = linkRec(road, linkId)->firstLS->id;
    // Left: a lane narrowing from 3 m to 2.5 m and one closing to nothing; the first carries a
    // marking that follows it.
    tRoadLane narrowing{3.0, 2.5, ROAD_NODE1D_LINEAR, 0, 1, 2, 3, 0, nullptr};
    ASSERT_EQ(RoadSetLane(road, laneId(road, ls0, 0, 0), &narrowing), -1);
    int rs = roadEnsureOuterLaneIsRoadSide(road, ls0, 0);
    ASSERT_GE(rs, 0);
    int first = laneId(road, ls0, 0, 0);
    ASSERT_EQ(RoadSetLane(road, first, &narrowing), 0);
    tRoadLane closing{2.0, 0.0, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 0, nullptr};
    ASSERT_GE(RoadAddLane(road, ls0, 0, &closing, rs), 0);
    tRoadRoadMarking mark{};
    mark.s1Ref = 1;
    mark.lineType = 1;
    mark.width = 0.12;
    ASSERT_GE(RoadAddSensorObject(road, first, ROAD_OBJ_ROADMARKING, &mark), 0) << lastError(road);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    tRoadLaneSection p{60.0};
    int ls1 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_GE(ls1, 0);
    ASSERT_EQ(RoadGetLSLanesCount(road, ls1, 0), 2);
    int copied = laneId(road, ls1, 0, 0);
    tRoadLane out{};
    ASSERT_EQ(RoadGetLane(road, copied, &out, nullptr), 0);
    EXPECT_EQ(out.widthStart, 2.5);
    EXPECT_EQ(out.widthEnd, 2.5);
    EXPECT_EQ(out.attr3, 3);
    auto *outer = static_cast<tLane *>(roadGetObject(road, laneId(road, ls1, 0, 1), nullptr));
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->type, ROAD_LANE_ROADSIDE);
    // The marking went along with its lane.
    const tRefLine *line = linkRec(road, linkId)->refLine;
    const tRoadItemList &marks = line->items[ROAD_ITEMS_ROADMARKING];
    ASSERT_EQ(marks.count, 2);
    EXPECT_TRUE(marks.items[0]->refId == copied || marks.items[1]->refId == copied);
    // Deleting the section's lanes takes their markings.
    ASSERT_EQ(RoadDeleteAllLSLanes(road, ls1), 0);
    EXPECT_EQ(line->items[ROAD_ITEMS_ROADMARKING].count, 1);
}

// A point's lookup that starts from the section and piece found last gives what the plain lookup
// gives: moving forward and backward over section and piece boundaries, through a section of
// length 0, with a hint from another place, and after the hinted section was deleted.
TEST(RoadLane, HintedSectionLookupMatchesThePlainOne)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straightLink(road, 200.0);
    tLink *link = linkRec(road, linkId);
    tRoadLaneSection p{80.0};
    int ls1 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_GE(ls1, 0) << lastError(road);
    tRoadNode1D nodes[] = {{60.0, 4.0, ROAD_NOVALUE, 0, 0, 0, ROAD_NODE1D_CONST}};
    tRoadLane l1{3.0, 4.0, ROAD_NODE1D_LINEAR, 0, 0, 0, 0, 1, nodes};
    ASSERT_GE(RoadAddLane(road, ls1, 0, &l1, -1), 0) << lastError(road);
    p.start = 150.0;
    int ls2 = RoadAddLaneSection(road, linkId, &p);
    ASSERT_GE(RoadAddLaneSection(road, linkId, &p), 0) << lastError(road); // length 0 at 150
    ASSERT_GE(ls2, 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);

    auto check = [&](int &slot, int &piece, double s) {
        double lsS0 = -7, u0 = -7, lsS1 = -7, u1 = -7;
        tLaneSection *sec0 = nullptr, *sec1 = nullptr;
        tLSPiece *pc0 = nullptr, *pc1 = nullptr;
        int rv0 = roadLinkGetLSAndSub(link, &lsS0, &u0, &sec0, &pc0, s);
        int rv1 = roadLinkGetLSAndSubHint(link, &slot, &piece, &lsS1, &u1, &sec1, &pc1, s);
        ASSERT_EQ(rv1, rv0) << s;
        EXPECT_EQ(sec1, sec0) << s;
        EXPECT_EQ(pc1, pc0) << s;
        EXPECT_EQ(lsS1, lsS0) << s;
        EXPECT_EQ(u1, u0) << s;
        if (rv0 == 0) {
            EXPECT_EQ(link->ls[slot], sec0) << s;
            EXPECT_EQ(reinterpret_cast<tLSPiece *>(sec0->pieces.elems[piece]), pc0) << s;
        }
    };
    std::vector<double> path;
    for (double s = 0.0; s <= 200.0; s += 0.37)
        path.push_back(s);
    for (double s : {0.0, 1e-10, 80.0, 80.0 + 1e-10, 140.0, 150.0, 150.0 - 1e-10, 199.9999999999, 200.0})
        path.push_back(s);
    int slot = -1, piece = -1;
    for (double s : path)
        check(slot, piece, s);
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        check(slot, piece, *it);
    // A hint from far away, one out of range, one of a deleted section.
    for (double s : {10.0, 100.0, 145.0, 175.0}) {
        int farSlot = 0, farPiece = 1;
        check(farSlot, farPiece, s);
        int badSlot = 999, badPiece = 999;
        check(badSlot, badPiece, s);
    }
    slot = piece = -1;
    check(slot, piece, 100.0);
    ASSERT_EQ(RoadDeleteLaneSection(road, ls1), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    check(slot, piece, 100.0);
    check(slot, piece, 170.0);
}

TEST(RoadLane, TheLinkEndContinuesTheLastPiece)
{
    // Reads at the exact link end (junction surfaces, ramp offsets) take the end of the last
    // piece: a linear widening keeps its slope there, a constant width keeps its value.
    struct Case {
        int kind;
        double wEnd, slope; // border value and slope just before the end
    };
    const Case cases[] = {
        {ROAD_NODE1D_LINEAR, 5.0, 0.02}, {ROAD_NODE1D_CONST, 3.0, 0.0}, {ROAD_NODE1D_CUBIC, 5.0, 0.0}};
    for (const Case &c : cases) {
        RoadHolder h;
        tRoad *road = h.get();
        int linkId = straightLink(road, 100.0);
        const tLink *link = linkRec(road, linkId);
        int ls = link->firstLS->id;
        ASSERT_GE(roadEnsureOuterLaneIsRoadSide(road, ls, 0), 0);
        tRoadLane p{3.0, 5.0, c.kind, 0, 0, 0, 0, 0, nullptr};
        ASSERT_EQ(RoadSetLane(road, laneId(road, ls, 0, 0), &p), 0) << lastError(road);
        ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
        double before = 0, slopeBefore = 0, atEnd = 0, slopeAtEnd = 0, w = 0;
        ASSERT_EQ(roadLinkGetBorderT(link, 0, &before, &slopeBefore, 100.0 - 1e-6), 0);
        ASSERT_EQ(roadLinkGetBorderT(link, 0, &atEnd, &slopeAtEnd, 100.0), 0);
        EXPECT_NEAR(before, c.wEnd, 1e-6) << c.kind;
        EXPECT_NEAR(atEnd, c.wEnd, 1e-9) << c.kind;
        EXPECT_NEAR(slopeBefore, c.slope, 1e-6) << c.kind;
        EXPECT_NEAR(slopeAtEnd, c.slope, 1e-9) << c.kind;
        ASSERT_EQ(roadLinkGetWT(link, 0, 0, &w, nullptr, 100.0), 0);
        EXPECT_NEAR(w, c.wEnd, 1e-9) << c.kind;
    }
}
