// Auto-completion: free link ends joined into junctions, straightened arms, edge strips, centred
// lane layouts, bridges where roads cross at different heights, and road markings.
#include "RoadTestNet.h"

#include <cmath>
#include <vector>

namespace {

// Appends one straight segment to a fresh link, so the link runs length metres from x, y at height
// z along heading in degrees. The geometry isn't built here: callers add all links first and then
// run RoadBuilderFinish before any completion step. speedType goes straight into the link record,
// because the marking and edge strip tests choose their road type with it.
int straight(tRoad *road, double x, double y, double z, double heading, double length, int speedType = 7)
{
    int linkId = addLink(road, x, y, z, heading);
    linkRec(road, linkId)->speedType = speedType;
    tRoadSegment seg = straightSeg(length);
    RoadAddSegment(road, linkId, &seg, -1);
    return linkId;
}

// Collects the objects of one kind from the link's reference line. The pointers lead to the road's
// own records, not to copies, so they must not be read after a call that may change those objects.
// A line without an item table yields an empty list, which lets callers test for "no bridge"
// without a special case.
std::vector<tRoadSensorObj *> itemsOf(tRoad *road, int linkId, int kind)
{
    std::vector<tRoadSensorObj *> out;
    const tRefLine *line = linkRec(road, linkId)->refLine;
    if (!line->items)
        return out;
    for (int i = 0; i < line->items[kind].count; ++i)
        out.push_back(reinterpret_cast<tRoadSensorObj *>(line->items[kind].items[i]));
    return out;
}

// Lanes of a link's only section, innermost first per side.
void setLanes(tRoad *road, int linkId, const std::vector<int> &left, const std::vector<int> &right)
{
    int ls = linkRec(road, linkId)->firstLS->id;
    // The old lanes go first, so the two lists describe the whole layout and the lane counts in
    // the tests can be worked out from them alone.
    RoadDeleteAllLSLanes(road, ls);
    for (int side = 0; side < 2; ++side)
        for (int type : side == 0 ? left : right) {
            // Start and end width are equal: 3.5 m for a lane and 1 m for a roadside. The borders
            // expected in the tests rest on these widths, for example 7 m for two lanes on one
            // side.
            tRoadLane p{type == ROAD_LANE_ROADSIDE ? 1.0 : 3.5,
                        type == ROAD_LANE_ROADSIDE ? 1.0 : 3.5,
                        0,
                        type,
                        0,
                        0,
                        0,
                        0,
                        nullptr};
            // A failed ASSERT leaves this helper but not the calling test, which then goes on with
            // an incomplete layout; the first failure reported is the one to look at.
            ASSERT_GE(RoadAddLane(road, ls, side, &p, -1), 0) << lastError(road);
        }
}

} // namespace

TEST(RoadAutoComplete, NothingForAnEmptyMask)
{
    RoadHolder h;
    tRoad *road = h.get();
    straight(road, 0, 0, 0, 0.0, 50.0);
    // The gap is 0.1 m in x and in y, less than the 0.2 m that the joining step accepts in the
    // next test. Finding no junction therefore shows that the mask did nothing, not that the ends
    // were too far apart.
    straight(road, 50.1, 0.1, 0, 0.0, 50.0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    RoadBuilderAutoCompletion(road, 0);
    // As a bit pattern -1 contains the joining bit 0x100 as well, yet it has to leave the road as
    // it is.
    RoadBuilderAutoCompletion(road, -1);
    EXPECT_EQ(RoadGetJunctionCount(road), 0);
    EXPECT_EQ(RoadIsValid(road), 1);
    // The bridge step alone joins nothing.
    RoadBuilderAutoCompletion(road, 0x40);
    EXPECT_EQ(RoadGetJunctionCount(road), 0);
    EXPECT_EQ(RoadIsValid(road), 1);
}

// The two cases pin down how nearness is judged. Offsets of 0.2 and 0.2 are 0.283 m apart and are
// joined, while 0.25 and 0 are not, so each axis is compared by itself and 0.25 is already too
// far. The height difference of 10 m does not prevent the joint.
TEST(RoadAutoComplete, NearbyFreeEndsAreJoinedIntoAJunctionWithFriction)
{
    struct Case {
        double dx, dy, dz;
        bool joined;
    };
    const Case cases[] = {{0.2, 0.2, 10.0, true}, {0.25, 0.0, 0.0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dx);
        RoadHolder h;
        tRoad *road = h.get();
        int a = straight(road, 0, 0, 0, 0.0, 100.0);
        int b = straight(road, 100.0 + c.dx, c.dy, c.dz, 0.0, 100.0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        RoadBuilderAutoCompletion(road, 0x100);
        EXPECT_EQ(RoadIsValid(road), 1) << lastError(road);
        ASSERT_EQ(RoadGetJunctionCount(road), c.joined ? 1 : 0);
        if (!c.joined)
            continue;
        // Both links run along heading 0, so the ends that meet are the last node of a and the
        // first node of b.
        const tLink *la = linkRec(road, a), *lb = linkRec(road, b);
        ASSERT_GE(la->node1.juncIdx, 0);
        EXPECT_EQ(lb->node0.juncIdx, la->node1.juncIdx);
        // Nodes hold the junction's index, whereas RoadGetJunction and juncRec take its object id,
        // hence the conversion.
        int juncId = RoadJuncIdGetJuncObjId(road, la->node1.juncIdx);
        tRoadJunc j{};
        ASSERT_EQ(RoadGetJunction(road, juncId, &j), 0);
        // The material string in the filled struct belongs to the caller; the plain numbers in j
        // stay readable after it is freed.
        free(j.material);
        // The junction sits at the first end by heading and has a surface: it has to grip.
        EXPECT_NEAR(j.x, 100.2, 1e-12);
        // Link a ends at height 0 and b starts at 10, so a mean of the two would give 5 here.
        EXPECT_NEAR(j.z, 10.0, 1e-12);
        EXPECT_EQ(j.friction, ROAD_DEFAULT_FRICTION);
        EXPECT_EQ(juncRec(road, juncId)->kind, 31);
        EXPECT_EQ(RoadGetBPMCount(road), 1);
        // Link a reaches the knot at the knot's height.
        double end[3];
        // The length is read after the completion, because link a was drawn 100 m long and level
        // and now has to end 0.2 m further on and 10 m higher.
        const double st[2] = {RoadGetLinkLength(road, a), 0.0};
        ASSERT_EQ(roadLinkEvalST(la, st, end, nullptr, nullptr), 0);
        EXPECT_NEAR(end[0], 100.2, 1e-6);
        EXPECT_NEAR(end[2], 10.0, 1e-6);
    }
}

// A height difference of 0.5 m is the smallest that gets a bridge here; 0.49 m gets none. The
// upper road runs along y at x = 50 and starts at y = -50, so the crossing lies at s = 50 on both
// links.
TEST(RoadAutoComplete, BridgeWhereRoadsCrossAtDifferentHeights)
{
    struct Case {
        double dz;
        bool bridge;
    };
    const Case cases[] = {{5.0, true}, {0.5, true}, {0.49, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dz);
        RoadHolder h;
        tRoad *road = h.get();
        int low = straight(road, 0, 0, 0, 0.0, 100.0);
        int high = straight(road, 50, -50, c.dz, 90.0, 100.0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        RoadBuilderAutoCompletion(road, 0x40);
        EXPECT_TRUE(itemsOf(road, low, ROAD_ITEMS_BRIDGE).empty());
        std::vector<tRoadSensorObj *> bridges = itemsOf(road, high, ROAD_ITEMS_BRIDGE);
        // This has to be an ASSERT, since bridges[0] is read below.
        ASSERT_EQ(bridges.size(), c.bridge ? 1u : 0u);
        if (!c.bridge)
            continue;
        tRoadBridge br{};
        ASSERT_EQ(RoadGetSensorObject(road, bridges[0]->h.objId, &br), 0);
        // The lower road's 7 m at right angles, twice the height and 2 m more.
        EXPECT_NEAR(br.s1 - br.s0, 7.0 + 2.0 * c.dz + 2.0, 1e-6);
        // For 5 m of height the bridge is 19 m long and reaches from s = 40.5 to 59.5; for 0.5 m
        // it is 10 m long, from 45 to 55.
        EXPECT_NEAR(0.5 * (br.s0 + br.s1), 50.0, 1e-6);
        EXPECT_NEAR(br.thickness, c.dz, 1e-9);
        EXPECT_NEAR(br.angle0, 90.0, 1e-9);
        EXPECT_EQ(br.margin1, 0.25);
        EXPECT_STREQ(br.material, "Textures/Concrete_1.jpg");
        free(br.material);
        EXPECT_EQ(bridges[0]->h.active, 1);
        // The start kept in the object's header must agree with the one in the bridge data.
        EXPECT_NEAR(bridges[0]->h.sMin, br.s0, 1e-9);
    }
}

TEST(RoadAutoComplete, BridgeIsWidenedByRoadSideProfiles)
{
    RoadHolder h;
    tRoad *road = h.get();
    straight(road, 0, 0, 0, 0.0, 100.0);
    int high = straight(road, 50, -50, 5.0, 90.0, 100.0);
    // A kerb profile 2.5 m wide beyond the left border along the crossing; one on the right far away.
    double z[2] = {0.2, 0.2}, dt[2] = {0.5, 2.0};
    // The two strips of 0.5 m and 2 m add up to the 2.5 m expected as margin. The range 30 to 70
    // covers the whole bridge, which lies between 40.5 and 59.5.
    tRoadBumpLatProfile kerb{};
    kerb.s0 = 30;
    kerb.s1 = 70;
    kerb.tRef = 1;
    kerb.n = 2;
    kerb.z = z;
    kerb.dt = dt;
    ASSERT_GE(RoadAddBump(road, high, ROAD_OBJ_BUMP_LATPROFILE, &kerb), 0);
    // The same struct serves for the right side. Its range 80 to 90 misses the bridge, so this
    // profile must not widen it.
    kerb.tRef = -1;
    kerb.s0 = 80;
    kerb.s1 = 90;
    ASSERT_GE(RoadAddBump(road, high, ROAD_OBJ_BUMP_LATPROFILE, &kerb), 0);
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    RoadBuilderAutoCompletion(road, 0x40);
    std::vector<tRoadSensorObj *> bridges = itemsOf(road, high, ROAD_ITEMS_BRIDGE);
    ASSERT_EQ(bridges.size(), 1u);
    tRoadBridge br{};
    ASSERT_EQ(RoadGetSensorObject(road, bridges[0]->h.objId, &br), 0);
    free(br.material);
    // The profile's width takes the place of the usual 0.25 m; added to it, the margin would be
    // 2.75 m.
    EXPECT_NEAR(br.margin1, 2.5, 1e-12);
    EXPECT_EQ(br.margin2, 0.25);
}

// Arms at 0 and 170 degrees lack 10 degrees to a straight line, so each turns by 5: 0 becomes -5,
// stored as 355, and 170 becomes 175. The third arm at 20 degrees is laid onto the first at 355.
// With the third arm at 95 the same pair stays bent, so its angle matters as well.
TEST(RoadAutoComplete, ArmsNearlyInLineAreStraightened)
{
    struct Case {
        std::vector<double> angles;
        std::vector<double> after;
    };
    const Case cases[] = {{{0.0, 170.0, 20.0}, {355.0, 175.0, 355.0}}, {{0.0, 170.0, 95.0}, {0.0, 170.0, 95.0}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.angles[2]);
        RoadHolder h;
        tRoad *road = h.get();
        const double knot[3] = {0, 0, 0};
        int juncId = addJunction(road, knot, c.angles, 5.0);
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        RoadBuilderAutoCompletion(road, 0x008);
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_NEAR(armRec(road, juncId, static_cast<int>(i))->angle, c.after[i], 1e-9) << i;
    }
}

TEST(RoadAutoComplete, EdgeStripsAreAddedOnce)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straight(road, 0, 0, 0, 0.0, 100.0, 2);
    setLanes(road, linkId, {0, ROAD_LANE_ROADSIDE}, {0});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    // The second pass meets the strips of the first and must add none, so the same counts are
    // expected both times.
    for (int run = 0; run < 2; ++run) {
        RoadBuilderAutoCompletion(road, 0x004);
        // The section is fetched anew in each pass, so no pointer is held across the completion.
        const tLaneSection *ls = linkRec(road, linkId)->firstLS;
        // On the left the strip goes between the lane and the roadside, which moves out to index
        // 2. On the right, without a roadside, it becomes the outermost lane.
        ASSERT_EQ(ls->nLeft, 3) << run;
        EXPECT_EQ(ls->left[1]->type, ROAD_LANE_BORDER);
        EXPECT_EQ(ls->left[1]->widthStart, 0.5);
        EXPECT_EQ(ls->left[2]->type, ROAD_LANE_ROADSIDE);
        ASSERT_EQ(ls->nRight, 2) << run;
        EXPECT_EQ(ls->right[1]->type, ROAD_LANE_BORDER);
    }
}

TEST(RoadAutoComplete, LaneLayoutIsCentred)
{
    RoadHolder h;
    tRoad *road = h.get();
    int linkId = straight(road, 0, 0, 0, 0.0, 100.0);
    setLanes(road, linkId, {0, 0, ROAD_LANE_ROADSIDE}, {0, ROAD_LANE_ROADSIDE});
    ASSERT_EQ(RoadBuilderFinish(road), 0);
    RoadBuilderAutoCompletion(road, 0x002);
    const tLink *link = linkRec(road, linkId);
    for (double s : {0.0, 50.0, 100.0}) {
        double v = 0;
        ASSERT_EQ(roadLinkGetLateralOffset(link, &v, s), 0);
        // The lanes take 7 m on the left and 3.5 m on the right, so the layout moves by (3.5 - 7)
        // / 2 = -1.75 m, to the right, by the same amount along the whole link.
        EXPECT_NEAR(v, -1.75, 1e-9) << s;
    }
    double left = 0, right = 0;
    ASSERT_EQ(roadLinkGetLRBorderT(link, &left, nullptr, &right, nullptr, 50.0), 0);
    // With the offset the borders are 7 - 1.75 = 5.25 and -3.5 - 1.75 = -5.25. The roadsides lie
    // outside them.
    EXPECT_NEAR(left, 5.25, 1e-9);
    EXPECT_NEAR(right, -5.25, 1e-9);
}

TEST(RoadAutoComplete, MarkingsFollowTheRoadType)
{
    struct Case {
        int speedType;
        double broken, solid;
        double dash;
        int count; // centre line, broken lane line, solid edge line
    };
    const Case cases[] = {{0, 0.12, 0.0, 2.0, 2}, {2, 0.15, 0.3, 3.0, 3}, {5, 0.0, 0.0, 0.0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speedType);
        RoadHolder h;
        tRoad *road = h.get();
        int linkId = straight(road, 0, 0, 0, 0.0, 100.0, c.speedType);
        // Two lanes on the left give one line between them and one at the outer edge, next to the
        // border strip. The right side has a single lane and no strip, and gets neither.
        setLanes(road, linkId, {0, 0, ROAD_LANE_BORDER, ROAD_LANE_ROADSIDE}, {0, ROAD_LANE_ROADSIDE});
        ASSERT_EQ(RoadBuilderFinish(road), 0);
        RoadBuilderAutoCompletion(road, 0x080);
        std::vector<tRoadSensorObj *> marks = itemsOf(road, linkId, ROAD_ITEMS_ROADMARKING);
        ASSERT_EQ(static_cast<int>(marks.size()), c.count);
        const tLaneSection *ls = linkRec(road, linkId)->firstLS;
        int brokenOnLane = 0, solidOnLane = 0, centre = 0;
        for (const tRoadSensorObj *m : marks) {
            const tRoadRoadMarking &r = m->p.marking;
            EXPECT_EQ(r.patternLen2, c.dash);
            EXPECT_EQ(r.s0Ref, 0);
            EXPECT_EQ(r.s1Ref, 1);
            // The reference tells the lines apart: the centre line refers to the lane section, the
            // others to the lane they belong to.
            if (m->h.refId == ls->id) {
                ++centre;
                EXPECT_EQ(r.lineType, 2);
                EXPECT_EQ(r.width, c.broken);
            } else if (r.lineType == 2) {
                ++brokenOnLane;
                EXPECT_EQ(m->h.refId, ls->left[0]->id);
                EXPECT_EQ(r.tRef, 1);
            } else {
                ++solidOnLane;
                EXPECT_EQ(m->h.refId, ls->left[1]->id);
                EXPECT_EQ(r.width, c.solid);
            }
        }
        EXPECT_EQ(centre, c.count > 0 ? 1 : 0);
        EXPECT_EQ(brokenOnLane, c.count > 0 ? 1 : 0);
        EXPECT_EQ(solidOnLane, c.solid > 0.0 ? 1 : 0);
        // A second run adds no lane markings to a line that has some.
        RoadBuilderAutoCompletion(road, 0x080);
        // marks was filled before the second run; its size alone is used here, not its pointers.
        EXPECT_EQ(itemsOf(road, linkId, ROAD_ITEMS_ROADMARKING).size(), marks.size());
    }
}

TEST(RoadAutoComplete, JunctionMarkingsAreReplaced)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {0.0, 180.0, 90.0}, 10.0);
    for (int slot = 0; slot < 3; ++slot)
        addArmLink(road, juncId, slot, 60.0);
    juncRec(road, juncId)->speedType = 0;
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    // The centre line runs from main arm 1 to main arm 2 through the junction.
    ASSERT_EQ(RoadObjectAutoRoadMarking(road, juncId), 0) << lastError(road);
    const tJunc *junc = juncRec(road, juncId);
    ASSERT_EQ(junc->nRefLines, 1);
    const tRefLine *line = nullptr;
    // The table of reference lines can have empty slots, so it is searched over its full capacity;
    // the count checked above makes the line found the one there is.
    for (int k = 0; k < junc->refLineCapacity; ++k)
        if (junc->refLines[k])
            line = junc->refLines[k];
    ASSERT_NE(line, nullptr);
    EXPECT_NEAR(line->length, 20.0, 1e-6);
    ASSERT_EQ(line->items[ROAD_ITEMS_ROADMARKING].count, 1);
    const auto *m = reinterpret_cast<const tRoadSensorObj *>(line->items[ROAD_ITEMS_ROADMARKING].items[0]);
    EXPECT_EQ(m->p.marking.lineType, 2);
    // The remainder of 18 by 6 is 0, so the marking starts at 3 m. Dashes of 2 m repeated every 6
    // m then lie at 3, 9 and 15 m and end at 17, with 3 m free at both ends of the 20 m line.
    EXPECT_NEAR(m->p.marking.s0, std::remainder(20.0 - 2.0, 6.0) / 2.0 + 3.0, 1e-6);
    // Doing it again replaces the marking rather than adding one.
    ASSERT_EQ(RoadObjectAutoRoadMarking(road, juncId), 0);
    EXPECT_EQ(juncRec(road, juncId)->nRefLines, 1);
    // A link's object id is accepted too, while an id that names no object gives -7.
    EXPECT_EQ(RoadObjectAutoRoadMarking(road, RoadLinkIdGetLinkObjId(road, 0)), 0);
    EXPECT_EQ(RoadObjectAutoRoadMarking(road, 99999), -7);
}

TEST(RoadAutoComplete, RampLanesContinueOnTheMainRoad)
{
    RoadHolder h;
    tRoad *road = h.get();
    // A ramp junction: the main road comes in from the west (main arm 1 at 180 degrees) and goes
    // on east (main arm 2 at 0 degrees, its link drawn towards the junction); a two-lane ramp
    // joins it from the west as well.
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {180.0, 0.0, 180.0});
    int juncIdx = juncRec(road, juncId)->idx;
    // Adds a 100 m link that starts free and ends at the given arm of the junction. Start and
    // heading must fit together: from x = -100 along 0 degrees or from x = 100 along 180, both
    // ending at the knot.
    auto arriving = [&](double x, double heading, int slot) {
        tRoadLink p{};
        p.node0[0] = x;
        p.heading0 = heading;
        p.junction0 = -1;
        p.junction1 = juncIdx;
        p.arm1 = slot;
        p.friction = 1.0;
        int id = RoadAddLink(road, &p);
        tRoadSegment seg = straightSeg(100.0);
        RoadAddSegment(road, id, &seg, -1);
        return id;
    };
    int in = arriving(-100.0, 0.0, 0);
    int out = arriving(100.0, 180.0, 1);
    int ramp = arriving(-100.0, 0.0, 2);
    setLanes(road, ramp, {0}, {0, 0});
    // This link is drawn westwards, against the direction in which traffic leaves the ramp. The
    // ramp's right-hand lanes therefore continue on its left side.
    setLanes(road, out, {0, ROAD_LANE_ROADSIDE}, {0});
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_EQ(juncRec(road, juncId)->kind, 10);
    ASSERT_EQ(roadIsRamp(road, juncIdx, linkRec(road, ramp)->idx), 1);
    EXPECT_EQ(roadIsRamp(road, juncIdx, linkRec(road, in)->idx), 0);

    RoadBuilderAutoCompletion(road, 0x020);
    ASSERT_EQ(RoadIsValid(road), 1) << lastError(road);
    // The main road gets the two ramp lanes on the ramp's side over the last 7.5 m per metre of
    // their width, opening from nothing at the split to full width at the junction.
    const tLink *outLink = linkRec(road, out);
    ASSERT_EQ(outLink->nLS, 2);
    const tLaneSection *near = outLink->lastLS;
    // Two lanes of 3.5 m make 7 m, so the widening takes 52.5 m and the new section starts at s =
    // 47.5.
    EXPECT_NEAR(near->start, 100.0 - 7.5 * 7.0, 1e-9);
    // The new lanes are put in at index 1 and 2, between the old lane and the roadside, which
    // moves from index 1 to 3.
    ASSERT_EQ(near->nLeft, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(near->left[i]->type, ROAD_LANE_DRIVING) << i;
        EXPECT_NEAR(near->left[i]->widthEnd, 3.5, 1e-12) << i;
    }
    EXPECT_EQ(near->left[1]->widthStart, 0.0);
    EXPECT_EQ(near->left[2]->widthStart, 0.0);
    EXPECT_EQ(near->left[3]->type, ROAD_LANE_ROADSIDE);
    double w = 0;
    ASSERT_EQ(roadLinkGetBorderT(outLink, 0, &w, nullptr, 100.0), 0);
    EXPECT_NEAR(w, 3.5 * 3.0, 1e-9);
    // The part before the split keeps its lane and roadside.
    EXPECT_EQ(outLink->firstLS->nLeft, 2);
}
