// 1D node lists: the pieces built from node values, kinds and slopes, checked against closed-form
// curves; spline runs; reversal; re-sorting; the public node operations.
#include "RoadTestNet.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// One row of a test list. A slope of NS means that none is given, and sRef 0 measures s from the
// start, 1 from the end.
struct NodeDef {
    double s, value, slope;
    int kind;
    int sRef = 0;
};

constexpr double NS = ROAD_NOVALUE;

// A node list owned by a registered parent of the given type (profile, lane, lateral offset).
struct NodeList {
    tRoad *road;
    int parentType;
    // Only the record that matches parentType is registered and used; the other two stay zeroed.
    tRoadZP zp{};
    tLatOffset off{};
    tLane lane{};
    int parentId = -1;
    // Points into one of the records above. A copied NodeList would still point into its source,
    // and both destructors would delete the same nodes, so these objects must stay where they are
    // built.
    tRoadList *list = nullptr;

    NodeList(tRoad *r, int type, const std::vector<NodeDef> &defs) : road(r), parentType(type)
    {
        // The casts give the branches of the conditional one common type. Any type other than lane
        // or lateral offset is taken as a profile, and the choice of list below has to follow the
        // same cases.
        void *rec = type == ROAD_OBJ_LANE        ? static_cast<void *>(&lane)
                    : type == ROAD_OBJ_LATOFFSET ? static_cast<void *>(&off)
                                                 : static_cast<void *>(&zp);
        parentId = roadAddObject(road, -1, type, rec, -1);
        list = type == ROAD_OBJ_LANE ? &lane.widths : type == ROAD_OBJ_LATOFFSET ? &off.nodes : &zp.input;
        // The parent is registered first because the list is set up with its id.
        roadListInit(list, ROAD_LIST_NODE1D, parentId, 0);
        for (const NodeDef &d : defs)
            add(d);
    }
    ~NodeList()
    {
        // The nodes go while their parent is still registered. Both calls use the road, so each
        // test declares its RoadHolder before the list and it is destroyed after it.
        roadListDeleteElementList(road, list);
        roadDeleteObject(road, parentId);
    }
    int add(const NodeDef &d)
    {
        tNode1D n;
        // Zeroing gives the coefficients and header fields that are not set below a defined value.
        memset(&n, 0, sizeof(n));
        n.h.id = -1;
        n.h.sRef = d.sRef;
        n.sIn = d.s;
        n.value = d.value;
        n.slope = d.slope;
        n.kind = d.kind;
        // A given piece brings its own polynomial. Value and slope supply the first two terms;
        // tests that need the higher ones write a[2] and a[3] through at() before they update.
        if (d.kind == ROAD_NODE1D_GIVEN) {
            n.a[0] = d.value;
            n.a[1] = d.slope;
        }
        // The list orders nodes by s and not by the order of adding, so an index for at() refers
        // to the sorted position.
        return roadListAddElement(road, list, &n, -1, d.s);
    }
    tNode1D *at(int i) const { return static_cast<tNode1D *>(roadListGetElement(list, i)); }
    // The two pairs -1, 0 fill the places where the end-node test passes the station and value of
    // automatic nodes.
    void update(double smoothing = 0.0) { roadUpdateNode1DList(road, list, 0, smoothing, -1, 0, -1, 0); }
    double value(double s) const
    {
        // NaN fails every comparison, so a call that reports success without writing a result
        // cannot pass unnoticed.
        double v = NAN;
        EXPECT_GE(roadCalcNode1DList(list, &v, nullptr, s), 0) << "s " << s;
        return v;
    }
    double deriv(double s) const
    {
        double d = NAN;
        // Value and derivative are separate outputs, and either pointer may be null.
        EXPECT_GE(roadCalcNode1DList(list, nullptr, &d, s), 0) << "s " << s;
        return d;
    }
};

// The cubic from 0 to 1 with zero slope at both ends, which is what two cubic nodes with slope 0
// have to produce over a unit interval.
double smoothstep(double u)
{
    return u * u * (3.0 - 2.0 * u);
}

TEST(RoadNode1D, KindsEvaluateToTheirClosedForms)
{
    RoadHolder h;
    // A node's kind governs the piece that starts at it: cubic on 0 to 10, linear to 20, constant
    // to 30, and so on.
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV,
               {{0, 0, 0, ROAD_NODE1D_CUBIC},
                {10, 1, 0, ROAD_NODE1D_LINEAR},
                {20, 6, NS, ROAD_NODE1D_CONST},
                {30, 8, NS, ROAD_NODE1D_CONSTNEXT},
                {40, 2, NS, ROAD_NODE1D_LINEAR},
                {50, 4, NS, ROAD_NODE1D_LINEAR}});
    l.update();
    // The last station stays just short of 10, where the linear piece takes over. The derivative
    // is divided by the piece length 10 because smoothstep is a function of s / 10.
    for (double s : {0.0, 2.5, 5.0, 7.5, 9.999}) {
        EXPECT_NEAR(l.value(s), smoothstep(s / 10.0), 1e-12) << s;
        EXPECT_NEAR(l.deriv(s), 6.0 * (s / 10.0) * (1.0 - s / 10.0) / 10.0, 1e-12) << s;
    }
    // 1 + 4 * (6 - 1) / 10 = 3.
    EXPECT_DOUBLE_EQ(l.value(14.0), 3.0);
    EXPECT_DOUBLE_EQ(l.deriv(14.0), 0.5);
    EXPECT_EQ(l.value(25.0), 6.0);
    // A constant-next piece holds the value of the node at its end, here 2 from s 40, and not its
    // own 8.
    EXPECT_EQ(l.value(35.0), 2.0);
    EXPECT_DOUBLE_EQ(l.value(45.0), 3.0);
    EXPECT_DOUBLE_EQ(l.value(50.0), 4.0); // the end closes the last piece
    double v = 0;
    EXPECT_EQ(roadCalcNode1DList(l.list, &v, nullptr, 50.5), -1);

    double lo = 0, hi = 0;
    // The maximum is 6 and not 8: the 8 at s 30 belongs to a constant-next piece, so the curve
    // never reaches it.
    roadGetNode1DExtrema(h.get(), l.list, &lo, &hi);
    EXPECT_EQ(lo, 0.0);
    EXPECT_EQ(hi, 6.0);
}

TEST(RoadNode1D, HintedSearchGivesTheSameValuesAlongTheList)
{
    RoadHolder h;
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV,
               {{0, 0, NS, ROAD_NODE1D_LINEAR}, {10, 5, NS, ROAD_NODE1D_LINEAR}, {20, 0, NS, ROAD_NODE1D_LINEAR}});
    l.update();
    // The search starts without a known piece; each call leaves the index it found for the next
    // one.
    int hint = -1;
    // Steps of 0.5 are exact in binary, so the loop does reach 20.0 and tests the closing end too.
    for (double s = 0.0; s <= 20.0; s += 0.5) {
        double hinted = 0, plain = 0;
        ASSERT_GE(roadCalcNode1DListHint(l.list, &hint, &hinted, nullptr, s), 0);
        roadCalcNode1DList(l.list, &plain, nullptr, s);
        EXPECT_EQ(hinted, plain) << s;
        EXPECT_DOUBLE_EQ(hinted, s <= 10.0 ? 0.5 * s : 10.0 - 0.5 * s);
    }
    // The end s 20 still belongs to piece 1, which starts at 10; the last node starts no piece.
    EXPECT_EQ(hint, 1);
}

TEST(RoadNode1D, RunOfMissingSlopesIsFittedByOneSpline)
{
    RoadHolder h;
    // y = s^2 with the true end slopes: the clamped spline holds the parabola exactly.
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV,
               {{0, 0, 0, ROAD_NODE1D_CUBIC},
                {1, 1, NS, ROAD_NODE1D_CUBIC},
                {2, 4, NS, ROAD_NODE1D_CUBIC},
                {3, 9, 6, ROAD_NODE1D_CUBIC}});
    l.update();
    // The stations lie inside all three pieces, so a wrong slope at either inner node would show.
    for (double s : {0.25, 0.5, 1.5, 2.5, 2.9}) {
        EXPECT_NEAR(l.value(s), s * s, 1e-12) << s;
        EXPECT_NEAR(l.deriv(s), 2.0 * s, 1e-12) << s;
    }
}

TEST(RoadNode1D, RunOfTwoNodesKeepsTheHermitePiece)
{
    RoadHolder h;
    // A linear piece leads into a cubic node without slope: the run spans nodes 1 and 2 only.
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV,
               {{0, 0, NS, ROAD_NODE1D_LINEAR}, {10, 10, NS, ROAD_NODE1D_CUBIC}, {20, 10, 0, ROAD_NODE1D_CUBIC}});
    l.update();
    // Start slope 1 from the linear piece, end slope 0 given.
    tRoadCubicCoeff expected;
    // The piece is first built over a unit interval, so the slope per metre is multiplied by the
    // length 10. The coefficients are 10, 10, -20, 10.
    roadGet1DCPCoeff(expected, 10.0, 10.0, 1.0 * 10.0, 0.0);
    // Back to metres, term k is divided by 10 to the power k, giving 10, 1, -0.2, 0.01.
    RoadScalePolynom(3, expected, expected, 10.0, 1.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(l.at(1)->a[k], expected[k], 1e-12);
    EXPECT_NEAR(l.deriv(10.0), 1.0, 1e-12);
}

TEST(RoadNode1D, CubicAfterAGivenPieceStartsWithItsEndSlope)
{
    RoadHolder h;
    // Given piece 0 + 1 d + 0.5 d^2 over 2 m: ends at 4 with slope 3 per metre.
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV,
               {{0, 0, 1, ROAD_NODE1D_GIVEN},
                {2, 4, NS, ROAD_NODE1D_CUBIC},
                {6, 10, NS, ROAD_NODE1D_LINEAR},
                {8, 12, NS, ROAD_NODE1D_LINEAR}});
    // Set after adding and before the update, since add() fills only a[0] and a[1].
    l.at(0)->a[2] = 0.5;
    l.update();
    // Just before the join the given piece still applies: 0 + 2 + 0.5 * 4 = 4, with slope 1 + 2 *
    // 0.5 * 2 = 3.
    EXPECT_NEAR(l.value(2.0 - 1e-7), 4.0, 1e-6);
    EXPECT_NEAR(l.deriv(2.0 - 1e-7), 3.0, 1e-6);
    EXPECT_NEAR(l.deriv(2.0), 3.0, 1e-12); // no kink at the join
    EXPECT_NEAR(l.value(6.0 - 1e-9), 10.0, 1e-6);
}

TEST(RoadNode1D, SmoothingRunReproducesAStraightLineExactly)
{
    RoadHolder h;
    std::vector<NodeDef> defs;
    // Nine nodes on 2s + 1, with the slope given only at both ends, so the inner seven belong to
    // one run. A straight line has no curvature to smooth away, so the amount of smoothing must
    // not matter.
    for (int i = 0; i <= 8; ++i)
        defs.push_back({i * 5.0, 2.0 * i * 5.0 + 1.0, i == 0 || i == 8 ? 2.0 : NS, ROAD_NODE1D_CUBIC});
    for (double smoothing : {0.0, 0.5, 1.0}) {
        // A new list for each amount, so that no coefficients from the previous pass remain.
        NodeList l(h.get(), ROAD_OBJ_ZP_ELEV, defs);
        l.update(smoothing);
        for (double s = 0.0; s <= 40.0; s += 1.25)
            EXPECT_NEAR(l.value(s), 2.0 * s + 1.0, 1e-9) << "smoothing " << smoothing << " s " << s;
    }
}

TEST(RoadNode1D, AutomaticEndNodesCloseTheProfile)
{
    RoadHolder h;
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV, {{5, 2, NS, ROAD_NODE1D_LINEAR}});
    // The last four arguments are the start station 0 with value 1 and the end station 10 with
    // value 4.
    roadUpdateNode1DList(h.get(), l.list, ROAD_NODE1D_LINEAR, 0.0, 0.0, 1.0, 10.0, 4.0);
    ASSERT_EQ(l.list->count, 3);
    // An automatic node has no input station, which distinguishes it from an entered node such as
    // the one at 5.
    EXPECT_EQ(l.at(0)->sIn, NS);
    EXPECT_EQ(l.at(2)->sIn, NS);
    // Halfway from 1 at s 0 to 2 at s 5; the next check lies halfway from 2 to 4.
    EXPECT_DOUBLE_EQ(l.value(2.5), 1.5);
    EXPECT_DOUBLE_EQ(l.value(7.5), 3.0);
    // The automatic nodes are kept on the next update; nothing is added twice.
    roadUpdateNode1DList(h.get(), l.list, ROAD_NODE1D_LINEAR, 0.0, 0.0, 1.0, 10.0, 4.0);
    EXPECT_EQ(l.list->count, 3);
    // A node given at the start is never replaced by an automatic one.
    NodeList m(h.get(), ROAD_OBJ_ZP_ELEV, {{0, 7, NS, ROAD_NODE1D_CONST}});
    roadUpdateNode1DList(h.get(), m.list, ROAD_NODE1D_LINEAR, 0.0, 0.0, 1.0, 10.0, 4.0);
    // The value 1 offered for the start is ignored because a node already sits at 0.
    EXPECT_EQ(m.at(0)->value, 7.0);
    EXPECT_EQ(m.value(5.0), 7.0);
}

TEST(RoadNode1D, ReversedLateralOffsetSwapsConstantKindsAndSigns)
{
    RoadHolder h;
    NodeList l(h.get(), ROAD_OBJ_LATOFFSET,
               {{0, 1, NS, ROAD_NODE1D_CONST}, {4, 2, 0.5, ROAD_NODE1D_CONSTNEXT}, {10, 3, NS, ROAD_NODE1D_LINEAR}});
    // Stations become 10 - s. Since a piece takes its kind from its start node, and start and end
    // trade places, each kind moves to the other node and the two constant kinds swap.
    ASSERT_EQ(roadReverseNode1DList(h.get(), l.list, 10.0), 0);
    ASSERT_EQ(l.list->count, 3);
    EXPECT_EQ(l.at(0)->kind, ROAD_NODE1D_CONST);     // was the constant-next piece
    EXPECT_EQ(l.at(1)->kind, ROAD_NODE1D_CONSTNEXT); // was the constant piece
    EXPECT_EQ(l.at(2)->kind, ROAD_NODE1D_LINEAR);
    // Left and right change places when the direction turns, so lateral values are negated.
    EXPECT_EQ(l.at(0)->value, -3.0);
    EXPECT_EQ(l.at(1)->slope, -0.5);
    // A missing slope stays the marker; negating it would turn it into a number.
    EXPECT_EQ(l.at(2)->slope, NS);
    // The node keeps its input distance 4 but now measures it from the end: 10 - 4 = 6.
    EXPECT_EQ(l.at(1)->h.s, 6.0);
    EXPECT_EQ(l.at(1)->h.sRef, 1);
    EXPECT_EQ(l.at(1)->sIn, 4.0);
    l.update();
    // The reversed offset at s is minus the original at 10 - s.
    EXPECT_EQ(l.value(2.0), -3.0);
    // The second piece is constant-next and takes -1 from its end node, just as the original held
    // 1 at s 2.
    EXPECT_EQ(l.value(8.0), -1.0);
}

TEST(RoadNode1D, ReversedProfileEvaluatesMirrored)
{
    RoadHolder h;
    NodeList l(h.get(), ROAD_OBJ_ZP_ELEV, {{0, 0, 0, ROAD_NODE1D_CUBIC}, {10, 1, 0, ROAD_NODE1D_CUBIC}});
    roadReverseNode1DList(h.get(), l.list, 10.0);
    // Unlike the lateral offset, a profile node gets a new input station and goes on measuring
    // from the start. Heights keep their sign.
    EXPECT_EQ(l.at(0)->h.sRef, 0);
    EXPECT_EQ(l.at(1)->sIn, 10.0);
    l.update();
    for (double s : {0.0, 3.0, 5.0, 8.0})
        EXPECT_NEAR(l.value(s), smoothstep((10.0 - s) / 10.0), 1e-12) << s;

    // A given piece of a slope profile is mirrored and, like the node values, changes sign.
    NodeList slope(h.get(), ROAD_OBJ_ZP_SLOPE, {{0, 0.1, 0.01, ROAD_NODE1D_GIVEN}, {10, 0.2, NS, ROAD_NODE1D_CONST}});
    slope.update();
    double before = slope.value(3.0);
    roadReverseNode1DList(h.get(), slope.list, 10.0);
    slope.update();
    // The piece gave 0.1 + 0.01 * 3 = 0.13 at s 3, so the mirrored one must give -0.13 at s 7.
    EXPECT_NEAR(slope.value(7.0), -before, 1e-12);
    EXPECT_EQ(slope.at(0)->kind, ROAD_NODE1D_GIVEN);
    // The last node starts no piece, yet its constant kind is converted as well.
    EXPECT_EQ(slope.at(1)->kind, ROAD_NODE1D_CONSTNEXT);
}

TEST(RoadNode1D, ResortPlacesNodesMeasuredFromTheEnd)
{
    RoadHolder h;
    NodeList l(
        h.get(), ROAD_OBJ_LANE,
        {{0, 3.5, NS, ROAD_NODE1D_LINEAR}, {2, 3.0, NS, ROAD_NODE1D_LINEAR, 1}, {1, 9.9, NS, ROAD_NODE1D_LINEAR, 7}});
    int dropped = l.at(1)->h.id; // s reference 7 sits at s 1
    ASSERT_EQ(l.at(1)->h.sRef, 7);
    ASSERT_EQ(roadResortNode1DList(h.get(), l.list, 50.0), 0);
    ASSERT_EQ(l.list->count, 2);
    // Measured from the end of a 50 m road: 50 - 2 = 48.
    EXPECT_EQ(l.at(1)->h.s, 48.0);
    // Dropping a node with an unknown reference also frees its object id.
    EXPECT_EQ(RoadGetObjectType(h.get(), dropped), -1);
    // The registry has to point at the node where it lies after sorting, or later access by id
    // would reach the wrong memory.
    EXPECT_EQ(roadGetObject(h.get(), l.at(1)->h.id, nullptr), l.at(1));
}

TEST(RoadNode1D, PublicOperationsReadChangeAndDeleteNodes)
{
    RoadHolder h;
    tRoad *road = h.get();
    NodeList l(road, ROAD_OBJ_ZP_ELEV, {{0, 3.5, NS, ROAD_NODE1D_CUBIC}, {20, 3.0, 0.1, ROAD_NODE1D_GIVEN}});
    l.at(1)->a[2] = 0.25;
    l.at(1)->a[3] = 0.125;
    int id0 = l.at(0)->h.id, id1 = l.at(1)->h.id;
    tRoadNode1D out;
    ASSERT_EQ(RoadGetNode1D(road, id0, &out), 0);
    EXPECT_EQ(out.value, 3.5);
    // Only a given node reports its higher coefficients; for other kinds they read as not set.
    EXPECT_EQ(out.c2, NS);
    EXPECT_EQ(out.c3, NS);
    ASSERT_EQ(RoadGetNode1D(road, id1, &out), 0);
    EXPECT_EQ(out.c2, 0.25);
    EXPECT_EQ(out.kind, ROAD_NODE1D_GIVEN);
    EXPECT_EQ(RoadGetNode1D(road, l.parentId, &out), -1);
    EXPECT_EQ(lastError(road), "getting node: invalid object type (got '80' expected '90')");

    tRoadNode1D in = {0.0, 4.0, 0.2, 0.0, 0.0, 0, ROAD_NODE1D_GIVEN};
    // Cleared so that the mark checked below can only come from the set call.
    roadGetObjEntry(road, l.parentId)->flags = 0;
    ASSERT_EQ(RoadSetNode1D(road, id0, &in), 0);
    // For a given node, value and slope also have to reach the polynomial, because that is what is
    // evaluated.
    EXPECT_EQ(l.at(0)->a[0], 4.0);
    EXPECT_EQ(l.at(0)->a[1], 0.2);
    EXPECT_TRUE(roadObjectNeedsUpdate(roadGetObjEntry(road, l.parentId)));
    EXPECT_EQ(RoadObjIdGetInternalId(road, id1), 1);

    ASSERT_EQ(RoadDeleteNode1D(road, id0), 0);
    EXPECT_EQ(l.list->count, 1);
    EXPECT_EQ(RoadGetObjectType(road, id0), -1);
    // The id of the remaining node is unchanged, but its index moves from 1 to 0, so an index must
    // not be kept across a deletion.
    EXPECT_EQ(RoadObjIdGetInternalId(road, id1), 0);
    EXPECT_EQ(RoadDeleteNode1D(road, id0), -1);
}

TEST(RoadNode1D, PathNodesAreAllTreatedAsCubic)
{
    RoadHolder h;
    tRoadList list;
    roadListInit(&list, ROAD_LIST_PATHNODE, -1, 0);
    for (double s : {0.0, 10.0, 20.0}) {
        tPathNode n;
        memset(&n, 0, sizeof(n));
        n.h.id = -1;
        n.sIn = s;
        n.t = 0.2 * s;
        // Only the middle node lacks a slope, so it has to be found by the spline; the points lie
        // on a line with slope 0.2.
        n.slope = s == 10.0 ? NS : 0.2;
        n.refId = 7; // a reference object id, not an interpolation kind
        roadListAddElement(h.get(), &list, &n, -1, s);
    }
    ASSERT_EQ(roadUpdatePathNodeList(h.get(), &list, 0.0), 0);
    auto *mid = static_cast<tPathNode *>(roadListGetElement(&list, 1));
    EXPECT_EQ(mid->refId, 7);
    for (double s : {2.5, 10.0, 17.5}) {
        int idx = roadGetListId(&list, -1, nullptr, s);
        auto *n = static_cast<tPathNode *>(roadListGetElement(&list, idx));
        // Coefficients count from the start of the piece, so the node's station is subtracted
        // first.
        double d = s - n->h.s;
        EXPECT_NEAR(((n->a[3] * d + n->a[2]) * d + n->a[1]) * d + n->a[0], 0.2 * s, 1e-12);
    }
    // This list has no registered parent and no NodeList around it, so the test has to free the
    // nodes itself.
    roadListDeleteElementList(h.get(), &list);
}

TEST(RoadNode1D, PointDefinitionsReverseAboutTheGivenEnd)
{
    RoadHolder h;
    tRoadList list;
    roadListInit(&list, ROAD_LIST_POINTDEF, -1, 0);
    const double pts[3][2] = {{1, 0}, {2, 1}, {3, 3}};
    for (int i = 0; i < 3; ++i) {
        tNode2DDef p;
        memset(&p, 0, sizeof(p));
        p.h.id = -1;
        p.x = pts[i][0];
        p.y = pts[i][1];
        roadListAddElement(h.get(), &list, &p, -1, i);
    }
    const double end[2] = {0, 0};
    // The given end is appended as the last point, so three points become four, and the stations
    // are numbered anew from 0.
    ASSERT_EQ(roadReverseNode2DDefList(h.get(), &list, end), 0);
    ASSERT_EQ(list.count, 4);
    const double expected[4][2] = {{3, 3}, {2, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        auto *p = static_cast<tNode2DDef *>(roadListGetElement(&list, i));
        EXPECT_EQ(p->h.s, i);
        EXPECT_EQ(p->x, expected[i][0]);
        EXPECT_EQ(p->y, expected[i][1]);
    }
    roadListDeleteElementList(h.get(), &list);
}

} // namespace
