// Sensor objects after the builder: evaluated points and ranges, mirroring on link reversal,
// and the expansion of guide post rows, geometry rows and tree strips into instances.
#include "RoadSensorTestNet.h"

#include <cmath>
#include <cstdlib>

namespace {

using UpdateNet = SensorNet;

// Writable arrays again, because the records hold plain char pointers.
char objFile[] = "Pole.obj";
char paint[] = "Arrow.png";

// Expands an object into its instances and owns the result: the strings inside each entry are
// freed first, then the array. The list pointer has to be null before the call, since a filled one
// is refused. With n at 0 or -1 the loop does nothing. Each value owns its list alone, so it must
// not be copied.
struct Instances {
    tRoadSensorObjInst *list = nullptr;
    int n = 0;
    Instances(tRoad *road, int id) { n = RoadGetSensorObjectList(road, id, 0, &list); }
    ~Instances()
    {
        for (int i = 0; i < n; ++i) {
            free(list[i].fileName);
            free(list[i].options);
        }
        free(list);
    }
};

} // namespace

// Points are offsets from the record's s0 and t, and the range of the object comes from them
// instead of from s1, which is 0 here.
TEST(RoadSensorObjUpdate, PointsGiveRangesSplinesAndPolylines)
{
    UpdateNet net;
    // For the marking at s0 30 and t -1 these become (30, -1), (40, 0) and (50, -1), which gives
    // the range 30 to 50 and a tMax of 0.
    double pts[3][2] = {{0.0, 0.0}, {10.0, 1.0}, {20.0, 0.0}};
    tRoadRoadMarking m = markingRecord(30.0, 0.0, -1.0);
    m.nPoints = 3;
    m.points = pts;
    int polyId = net.add(ROAD_OBJ_ROADMARKING, &m);
    tRoadTrafficBarrier b = barrierRecord(30.0, 0.0, -6.0);
    b.interpolation = 2;
    b.nPoints = 3;
    b.points = pts;
    int splineId = net.add(ROAD_OBJ_TRFBARRIER, &b);
    tRoadTrafficBarrier over = b;
    over.s0 = 85.0; // the last point lands at 105 on a 100 m line
    int overId = net.add(ROAD_OBJ_TRFBARRIER, &over);
    // The painting is 4 m long and centred on station 1, so it would reach from -1 to 3. The range
    // is cut off at the start of the line and becomes 0 to 3.
    tRoadRoadPainting arrow{1.0, 0.0, 0.0, 4.0, 1.0, 0, 100, paint, nullptr};
    int arrowId = net.add(ROAD_OBJ_ROADPAINTING, &arrow);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);

    const tRoadSensorObj *poly = sensorObj(net.road, polyId);
    // The test asked for no interpolation; points without one are joined by straight pieces.
    EXPECT_EQ(poly->p.marking.interpolation, 1);
    ASSERT_EQ(poly->e.line.nPoly, 3);
    EXPECT_NEAR(poly->e.line.poly[1][0], 40.0, 1e-9);
    EXPECT_NEAR(poly->e.line.poly[1][1], 0.0, 1e-9);
    EXPECT_DOUBLE_EQ(poly->h.sMin, 30.0);
    EXPECT_DOUBLE_EQ(poly->h.sMax, 50.0);
    EXPECT_DOUBLE_EQ(poly->e.line.tMax, 0.0);
    const tRoadSensorObj *spline = sensorObj(net.road, splineId);
    EXPECT_EQ(spline->h.active, 1);
    ASSERT_NE(spline->e.line.spline, nullptr);
    EXPECT_DOUBLE_EQ(spline->e.line.tMin, -6.0);
    EXPECT_EQ(sensorObj(net.road, overId)->h.active, 0);
    // The object is dropped silently, unlike a barrier with an empty range, which gets a message.
    EXPECT_EQ(messageCount(net.road, 0, "traffic barrier " + std::to_string(overId)), 0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, arrowId)->h.sMin, 0.0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, arrowId)->h.sMax, 3.0);
}

// Points (ds, dt) hang off the lateral reference their tRef names: a lane code is the lane's
// centre (offset-defined lines take its edge); a line on a lane hangs off that lane's edge or
// centre as its sign-reduced tRef says.
TEST(RoadSensorObjUpdate, PointsHangOffTheirLateralReference)
{
    UpdateNet net;
    const tLaneSection *ls = linkRec(net.road, net.linkId)->firstLS;
    struct Case {
        int tRef;
        bool onRightLane;
        double t; // of every evaluated point; lanes of 3.5 m, borders at +-3.5
    };
    // The right lane lies between -3.5 and 0, with its centre at -1.75. On the link, -2 means that
    // centre and -1 the right border; on the lane itself, -1, 0 and 1 mean its outer edge, centre
    // and inner edge.
    const Case cases[] = {{-2, false, -1.75 + 0.5}, {2, false, 1.75 + 0.5}, {-1, false, -3.5 + 0.5}, {100, false, 0.5},
                          {-1, true, -3.5 + 0.5},   {0, true, -1.75 + 0.5}, {1, true, 0.5}};
    // All points share the offset 0.5, so one expected value serves the whole line.
    double pts[3][2] = {{0.0, 0.5}, {10.0, 0.5}, {20.0, 0.5}};
    std::vector<int> ids;
    for (const Case &c : cases) {
        tRoadRoadMarking m = markingRecord(30.0, 0.0, 0.0);
        m.tRef = c.tRef;
        m.nPoints = 3;
        m.points = pts;
        // The parent decides how tRef is read: the first right lane for some cases, the default
        // line for the others.
        ids.push_back(net.add(ROAD_OBJ_ROADMARKING, &m, c.onRightLane ? ls->right[0]->id : -1));
        ASSERT_GE(ids.back(), 0);
    }
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        const tRoadSensorObj *obj = sensorObj(net.road, ids[k]);
        ASSERT_EQ(obj->h.active, 1);
        ASSERT_EQ(obj->e.line.nEval, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(obj->e.line.eval[i][1], cases[k].t, 1e-9);
    }
}

// Reversing the link swaps its ends and sides, so definitions have to change for the objects to
// stay where they are. The positions are noted before, compared after one reversal, and after a
// second one the definitions must be the first ones again.
TEST(RoadSensorObjUpdate, MirroringTurnsDefinitionsAndTwiceGivesTheOriginal)
{
    UpdateNet net;
    tRoadRoadMarking line = markingRecord(10.0, 40.0, -2.0, 7);
    int lineMark = net.add(ROAD_OBJ_ROADMARKING, &line);
    tRoadGeometry g{};
    g.s0 = g.s1 = 20.0;
    g.t = -7.0;
    g.tRef = 100;
    g.rot[2] = 90.0;
    g.scale[0] = g.scale[1] = g.scale[2] = 1.0;
    g.fileName = objFile;
    int geoA = net.add(ROAD_OBJ_GEOMETRY, &g);
    g.rot[2] = 200.0;
    int geoB = net.add(ROAD_OBJ_GEOMETRY, &g);
    tRoadBridge bridge{40.0, 60.0, 0.5, 1.5, 1.0, 10.0, 20.0, 0, 0, 1, 1, 1, nullptr};
    int bridgeId = net.add(ROAD_OBJ_BRIDGE, &bridge);
    tRoadMount post = postRecord(30.0, -5.0, 100);
    int postId = net.add(ROAD_OBJ_MOUNT, &post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    int signId = RoadAddSensorObject(net.road, postId, ROAD_OBJ_TRFSIGN, &sign);
    // The 1 before the lateral reference makes s1 count from the end of the 100 m line, so the
    // strip runs from 10 to 100 - 60 = 40.
    tRoadTreeStrip trees{10.0, 60.0, -8.0, 5.0, 0.0, 3.0, 8.0, 0.0, 0.0, 0, 1, 100, nullptr};
    int treeId = net.add(ROAD_OBJ_TREESTRIP, &trees);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    double markStart[3], postAt[3], signAt[3];
    // The positions are copied, not pointed at, because the reversal evaluates the objects again
    // and overwrites them.
    memcpy(markStart, sensorObj(net.road, lineMark)->h.pos, sizeof(markStart));
    memcpy(postAt, sensorObj(net.road, postId)->h.pos, sizeof(postAt));
    memcpy(signAt, sensorObj(net.road, signId)->h.pos, sizeof(signAt));
    double treeStart = sensorObj(net.road, treeId)->h.sMin;

    // The results are read right after this call, with no second run of the builder.
    ASSERT_EQ(RoadLinkReverse(net.road, net.linkId), 0);
    const tRoadSensorObj *mark = sensorObj(net.road, lineMark);
    // Type 7 turns into its mirror image 8, and the offset changes sign with the direction of the
    // line.
    EXPECT_EQ(mark->p.marking.lineType, 8);
    EXPECT_DOUBLE_EQ(mark->p.marking.t, 2.0);
    // The marking lies where it lay; its old start is now its end.
    EXPECT_NEAR(mark->h.sMin, 60.0, 1e-9);
    EXPECT_NEAR(mark->h.sMax, 90.0, 1e-9);
    EXPECT_NEAR(mark->e.line.pos1[0], markStart[0], 1e-6);
    EXPECT_NEAR(mark->e.line.pos1[1], markStart[1], 1e-6);
    // Half a turn is added and the result kept below 360: 90 gives 270, and 200 gives 380 - 360 =
    // 20.
    EXPECT_DOUBLE_EQ(sensorObj(net.road, geoA)->p.geometry.rot[2], 270.0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, geoB)->p.geometry.rot[2], 20.0);
    const tRoadBridge &br = sensorObj(net.road, bridgeId)->p.bridge;
    // The two angles trade places, while margin1 keeps its value.
    EXPECT_DOUBLE_EQ(br.angle0, 20.0);
    EXPECT_DOUBLE_EQ(br.margin1, 1.5);
    const tRoadSensorObj *p = sensorObj(net.road, postId);
    EXPECT_DOUBLE_EQ(p->p.mount.t, 5.0);
    EXPECT_NEAR(p->h.pos[0], postAt[0], 1e-9);
    EXPECT_NEAR(p->h.pos[1], postAt[1], 1e-9);
    EXPECT_EQ(sensorObj(net.road, signId)->p.sign.orientation, -1);
    EXPECT_NEAR(sensorObj(net.road, signId)->h.pos[0], signAt[0], 1e-9);  // still facing the same way
    EXPECT_NEAR(sensorObj(net.road, treeId)->h.sMin, 100.0 - 40.0, 1e-9); // [10, 40] became [60, 90]

    ASSERT_EQ(RoadLinkReverse(net.road, net.linkId), 0);
    mark = sensorObj(net.road, lineMark);
    EXPECT_EQ(mark->p.marking.lineType, 7);
    EXPECT_DOUBLE_EQ(mark->p.marking.s0, 10.0);
    EXPECT_EQ(mark->p.marking.s0Ref, 0);
    EXPECT_NEAR(mark->h.pos[0], markStart[0], 1e-6);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, geoA)->p.geometry.rot[2], 90.0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, bridgeId)->p.bridge.angle0, 10.0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, postId)->p.mount.t, -5.0);
    EXPECT_EQ(sensorObj(net.road, postId)->p.mount.sRef, 0);
    EXPECT_EQ(sensorObj(net.road, signId)->p.sign.orientation, 1);
    EXPECT_NEAR(sensorObj(net.road, signId)->h.pos[0], signAt[0], 1e-9);
    EXPECT_NEAR(sensorObj(net.road, treeId)->h.sMin, treeStart, 1e-9);
}

// Expands rows after the builder has run and checks count, place and heading, then the cases in
// which no list is given.
TEST(RoadSensorObjUpdate, GuidePostsAndGeometryRowsExpand)
{
    UpdateNet net;
    struct Case {
        double distance;
        int tRef;
        int count;
        double heading;
    };
    // 100 m at a spacing of 25 gives posts at 0, 25, 50, 75 and 100, so five. A spacing of 0 or
    // one as tiny as 0.001 gives a single post at the start. Along the right border the posts are
    // turned by 180 degrees.
    const Case cases[] = {{0.0, 100, 1, 0.0}, {25.0, 100, 5, 0.0}, {25.0, -1, 5, 180.0}, {0.001, 1, 1, 0.0}};
    std::vector<int> ids;
    for (const Case &c : cases) {
        tRoadGuidePost g{0.0, 100.0, c.tRef == 100 ? -6.0 : -1.0, c.distance, 0, 0, c.tRef, nullptr};
        ids.push_back(net.add(ROAD_OBJ_GUIDEPOST, &g));
    }
    tRoadGeometry single{};
    single.s0 = single.s1 = 35.0;
    // A step alone makes no row: with s0 equal to s1 there is one instance.
    single.step = 5.0;
    single.t = -7.0;
    single.tRef = 100;
    single.zOffset = 0.25;
    single.rot[2] = 30.0;
    single.scale[0] = single.scale[1] = single.scale[2] = 2.0;
    single.fileName = objFile;
    int geoId = net.add(ROAD_OBJ_GEOMETRY, &single);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    for (size_t k = 0; k < ids.size(); ++k) {
        SCOPED_TRACE(k);
        Instances inst(net.road, ids[k]);
        ASSERT_EQ(inst.n, cases[k].count);
        EXPECT_NEAR(inst.list[0].angle[2], cases[k].heading, 1e-9);
        EXPECT_EQ(inst.list[0].objId, ids[k]);
        EXPECT_NEAR(inst.list[inst.n - 1].x, cases[k].count == 1 ? 0.0 : 100.0, 1e-9);
    }
    // A second expansion gives the same instances.
    Instances again(net.road, ids[1]), before(net.road, ids[1]);
    ASSERT_EQ(again.n, before.n);
    // Compares raw bytes, string pointers included. Both lists are alive at once, so this holds
    // only while guide posts carry no strings of their own.
    EXPECT_EQ(memcmp(again.list, before.list, sizeof(tRoadSensorObjInst) * again.n), 0);
    Instances tail(net.road, ids[2]);
    EXPECT_NEAR(tail.list[0].y, -3.5 - 1.0, 1e-9); // the right border and the offset
    Instances geo(net.road, geoId);
    ASSERT_EQ(geo.n, 1);
    EXPECT_NEAR(geo.list[0].x, 35.0, 1e-9);
    EXPECT_NEAR(geo.list[0].z, 0.25, 1e-9);
    EXPECT_NEAR(geo.list[0].angle[2], 30.0, 1e-9);
    EXPECT_DOUBLE_EQ(geo.list[0].size[1], 2.0);
    EXPECT_STREQ(geo.list[0].fileName, objFile);

    // The list pointer must be empty; other kinds give no list.
    tRoadSensorObjInst dummy{};
    // Plain pointers are used here because Instances would try to free the dummy, which lives on
    // the stack.
    tRoadSensorObjInst *taken = &dummy;
    EXPECT_EQ(RoadGetSensorObjectList(net.road, geoId, 0, &taken), -1);
    EXPECT_TRUE(anyError(net.road, "getting sensor object list: invalid parameter 'list'"));
    tRoadRoadMarking line = markingRecord(0.0, 100.0, 0.0);
    int markId = net.add(ROAD_OBJ_ROADMARKING, &line);
    tRoadSensorObjInst *none = nullptr;
    EXPECT_EQ(RoadGetSensorObjectList(net.road, markId, 0, &none), 0);
    EXPECT_EQ(none, nullptr);
}

// Trees are scattered at random, yet the same strip has to look the same on each expansion, and
// callers of rand() must not notice that it happened.
TEST(RoadSensorObjUpdate, TreeStripsAreRepeatableAndLeaveTheProcessGeneratorAlone)
{
    UpdateNet net;
    tRoadTreeStrip trees{0.0, 100.0, -2.0, 20.0, 4.0, 3.0, 8.0, 0.2, 0.3, 0, 0, -1, nullptr};
    int id = net.add(ROAD_OBJ_TREESTRIP, &trees);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);

    // Notes the first number after seeding with 77, seeds again and expands in between. Had the
    // expansion drawn from or reseeded the shared generator, the next number would differ.
    srand(77);
    int expectedNext = rand();
    srand(77);
    Instances first(net.road, id);
    EXPECT_EQ(rand(), expectedNext);
    Instances second(net.road, id);
    // One tree every 20 m from 0 to 100: 100 / 20 + 1 = 6.
    ASSERT_EQ(first.n, 6);
    ASSERT_EQ(second.n, first.n);
    EXPECT_EQ(memcmp(first.list, second.list, sizeof(tRoadSensorObjInst) * first.n), 0);

    // The trees are those the C library's generator gives after seeding with 1.
    srand(1);
    // The order of the draws matters: the first gives the sideways shift of up to 4 m, the second
    // the angle between 10 and 170 degrees. The division is done in float, as a double would give
    // slightly different digits than the tolerance allows.
    double j = static_cast<double>(static_cast<float>(rand()) / 2147483648.0f) * 4.0;
    double angle = 10.0 + 160.0 * (rand() / 2147483647.0);
    EXPECT_NEAR(first.list[0].x, 0.0, 1e-9);
    // The shift goes away from the road: right border at -3.5, offset -2, then the random part.
    EXPECT_NEAR(first.list[0].y, -3.5 - 2.0 - j, 1e-9);
    EXPECT_NEAR(first.list[0].angle[2], angle, 1e-9);
    for (int i = 0; i < first.n; ++i) {
        // A variation of 0.2 divides or multiplies by up to 1.2, so the size of 3 stays between
        // 2.5 and 3.6. The height of 8 varies by 0.3 and cannot fall below 8 / 1.3, about 6.15.
        EXPECT_GE(first.list[i].size[0], 3.0 / 1.2 - 1e-9);
        EXPECT_LE(first.list[i].size[0], 3.0 * 1.2 + 1e-9);
        EXPECT_GE(first.list[i].size[2], 8.0 / 1.3 - 1e-9);
    }
}
