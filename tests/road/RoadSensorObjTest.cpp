// Sensor objects: adding every kind under the parents it accepts, the checks and defaults of the
// records, the sign type table and light names, deleting, and the builder's placement with the
// messages of refused definitions.
#include "RoadSensorTestNet.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

using EveryKind = SensorNet;

// The records take file names as plain char pointers, so these are writable arrays that convert
// without a cast. Several records may point at the same array.
char paint[] = "Arrow.png";
char objFile[] = "Tree.obj";

} // namespace

// Every add goes through one lambda that notes the type, the id and the expected outcome; the
// builder then runs once and a loop judges all cases. The closing checks pick cases by position (0
// the post, 2 the sign, 4 the rail, 12 the bridge, 20 the single geometry), so an add inserted in
// the middle shifts those numbers.
TEST(RoadSensorObj, BuilderPlacesEveryKindAndNamesTheRefusedOnes)
{
    EveryKind net;
    struct Case {
        int type;
        const char *message; // null: placed without a message
        bool valid;
        int id = -1;
    };
    std::vector<Case> cases;
    // The record is passed untyped, so the compiler cannot notice a type constant that does not
    // fit it. Adding has to succeed for the faulty definitions too: a bad range or lateral
    // reference is only found when the builder runs. A failed ASSERT leaves just the lambda and
    // records no case.
    auto add = [&](int type, const void *rec, const char *message, bool valid, int parent = -1) {
        int id = net.add(type, rec, parent);
        ASSERT_GE(id, 0) << type << ": " << lastError(net.road);
        cases.push_back({type, message, valid, id});
    };
    tRoadMount post = postRecord(20.0, -5.0, 100);
    add(ROAD_OBJ_MOUNT, &post, nullptr, true);
    // Station 500 lies beyond the end of the line. The mount is accepted here and ends up
    // inactive; with a null message the loop checks its state but looks for no text.
    tRoadMount beyond = postRecord(500.0, -5.0, 100);
    add(ROAD_OBJ_MOUNT, &beyond, nullptr, false);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    // Sign and light hang on the post through the id stored as case 0, so the post has to be added
    // first.
    add(ROAD_OBJ_TRFSIGN, &sign, nullptr, true, cases[0].id);
    tRoadTrafficLight light = lightRecord("Main");
    add(ROAD_OBJ_TRFLIGHT, &light, nullptr, true, cases[0].id);

    // noRail starts and ends at 30: an empty range is refused for a barrier, as it is for a
    // marking.
    tRoadTrafficBarrier rail = barrierRecord(10.0, 40.0, -6.0), noRail = barrierRecord(30.0, 30.0, -6.0);
    add(ROAD_OBJ_TRFBARRIER, &rail, nullptr, true);
    add(ROAD_OBJ_TRFBARRIER, &noRail, "traffic barrier", false);
    tRoadRoadMarking line = markingRecord(0.0, 100.0, 0.0), noLine = markingRecord(50.0, 50.0, 0.0);
    add(ROAD_OBJ_ROADMARKING, &line, nullptr, true);
    add(ROAD_OBJ_ROADMARKING, &noLine, "roadmarking", false);
    tRoadRoadPainting arrow{50.0, -1.75, 0.0, 4.0, 1.0, 0, 100, paint, nullptr};
    tRoadRoadPainting lost = arrow;
    lost.tRef = 50; // no such lateral reference
    add(ROAD_OBJ_ROADPAINTING, &arrow, nullptr, true);
    add(ROAD_OBJ_ROADPAINTING, &lost, "road painting", false);
    tRoadGuidePost posts{0.0, 100.0, -6.0, 25.0, 0, 0, 100, nullptr};
    // This row runs backwards, from 60 to 50.
    tRoadGuidePost noPosts{60.0, 50.0, -6.0, 25.0, 0, 0, 100, nullptr};
    add(ROAD_OBJ_GUIDEPOST, &posts, nullptr, true);
    add(ROAD_OBJ_GUIDEPOST, &noPosts, "guide post(s)", false);
    // The two margins of 0.5 widen the 7 m road to 0.5 + 7 + 0.5 = 8, the width checked at the
    // end.
    tRoadBridge bridge{40.0, 60.0, 0.5, 0.5, 1.0, 0.0, 0.0, 0, 0, 1, 1, 1, nullptr};
    // The refused variants are copies of a valid record with only the range or the lateral
    // reference changed, so nothing else can be the cause of the refusal.
    tRoadBridge noBridge = bridge;
    noBridge.s0 = 60.0;
    noBridge.s1 = 40.0;
    add(ROAD_OBJ_BRIDGE, &bridge, nullptr, true);
    add(ROAD_OBJ_BRIDGE, &noBridge, "bridge", false);
    tRoadTunnel tunnel{70.0, 90.0, 0, 0, 0.0, 0.0, 0, 1.0, 1.0, 0.5, nullptr};
    tRoadTunnel noTunnel = tunnel;
    noTunnel.s1 = 70.0;
    add(ROAD_OBJ_TUNNEL, &tunnel, nullptr, true);
    add(ROAD_OBJ_TUNNEL, &noTunnel, "tunnel", false);
    tRoadTreeStrip trees{10.0, 90.0, -8.0, 5.0, 4.0, 3.0, 8.0, 0.2, 0.2, 0, 0, -1, nullptr};
    tRoadTreeStrip noTrees = trees;
    noTrees.s1 = noTrees.s0;
    add(ROAD_OBJ_TREESTRIP, &trees, nullptr, true);
    add(ROAD_OBJ_TREESTRIP, &noTrees, "tree strip", false);
    tRoadSignPlate plate{30.0, -5.0, 0.0, 1, 1, 1, 1, 0, 100, paint, nullptr};
    tRoadSignPlate noPlate = plate;
    noPlate.tRef = 50;
    add(ROAD_OBJ_SIGNPLATE, &plate, nullptr, true);
    add(ROAD_OBJ_SIGNPLATE, &noPlate, "sign plate", false);
    tRoadGeometry single{};
    // Equal stations mean one single object for a geometry, so this record is valid although an
    // empty range refuses a barrier or a tunnel. Its refused twin has to run backwards, from 60 to
    // 50.
    single.s0 = single.s1 = 20.0;
    single.t = -7.0;
    single.tRef = 100;
    // The braces zeroed the whole record, so the scales have to be set to 1 by hand.
    single.scale[0] = single.scale[1] = single.scale[2] = 1.0;
    single.fileName = objFile;
    tRoadGeometry backwards = single;
    backwards.s0 = 60.0;
    backwards.s1 = 50.0;
    add(ROAD_OBJ_GEOMETRY, &single, nullptr, true);
    add(ROAD_OBJ_GEOMETRY, &backwards, "geometry object(s)", false);

    // Refused definitions do not fail the build: it still returns 0, and they are only marked
    // inactive.
    ASSERT_EQ(RoadBuilderFinish(net.road), 0) << lastError(net.road);
    for (const Case &c : cases) {
        SCOPED_TRACE(RoadObjectType2Str(c.type));
        const tRoadSensorObj *obj = sensorObj(net.road, c.id);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(obj->h.active != 0, c.valid);
        if (c.message) {
            // For a barrier with id 12 the text is "traffic barrier 12 ignored: invalid
            // definition". It has to appear exactly once, so a builder that reported the same
            // object twice would fail here.
            std::string text = std::string(c.message) + " " + std::to_string(c.id) + " ignored: invalid definition";
            EXPECT_EQ(messageCount(net.road, 0, text), 1) << text;
        }
    }
    // Placed objects stand where their definitions say.
    const tRoadSensorObj *signObj = sensorObj(net.road, cases[2].id);
    // The light made the post a light post (radius 0.08); the sign faces back along the road.
    EXPECT_EQ(sensorObj(net.road, cases[0].id)->p.mount.type, 5);
    // The road runs along the x axis, so a station reads as x and a lateral offset as y. The sign
    // sits on the surface of the post, at 20 - 0.08 = 19.92.
    EXPECT_NEAR(signObj->h.pos[0], 20.0 - 0.08, 1e-6);
    EXPECT_NEAR(signObj->h.pos[1], -5.0, 1e-6);
    EXPECT_NEAR(signObj->h.pos[2], 2.0, 1e-6);
    const tRoadSensorObj *railObj = sensorObj(net.road, cases[4].id);
    EXPECT_DOUBLE_EQ(railObj->h.sMin, 10.0);
    EXPECT_DOUBLE_EQ(railObj->h.sMax, 40.0);
    EXPECT_NEAR(railObj->h.pos[1], -6.0, 1e-9);
    EXPECT_NEAR(sensorObj(net.road, cases[20].id)->h.sMin, 20.0, 1e-9);
    // The bridge spans the road (7 m) and its margins.
    EXPECT_NEAR(sensorObj(net.road, cases[12].id)->e.edge.width, 8.0, 1e-9);
}

// Compares what RoadObjectGetInfo reports with expected values and with the object's own record.
// The poses exist only after the builder has run, so the table is filled first and queried
// afterwards.
TEST(RoadSensorObj, ObjectInfoGivesThePlacedPose)
{
    EveryKind net;
    tRoadMount post = postRecord(20.0, -5.0, 100);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    tRoadTrafficBarrier rail = barrierRecord(10.0, 40.0, -6.0);
    // The third value turns the painting by 90 degrees against the road, so its direction becomes
    // (0, 1) instead of (1, 0).
    tRoadRoadPainting arrow{50.0, -1.75, 90.0, 4.0, 1.0, 0, 100, paint, nullptr};
    tRoadBridge bridge{40.0, 60.0, 0.5, 0.5, 1.0, 0.0, 0.0, 0, 0, 1, 1, 1, nullptr};
    struct Case {
        int id;
        // NAN marks a value the table does not fix: for s the object's own sMin is expected
        // instead, while t and the direction are simply not checked. A NAN dirX switches off dirY
        // as well.
        double s, t, length, dirX, dirY, height;
    };
    // The objects are added while the table is initialised. Braced lists are evaluated from left
    // to right, so they are created in the order written. Lengths are the ranges: 40 - 10 = 30 for
    // the rail and 60 - 40 = 20 for the bridge; point objects report 0.
    const Case cases[] = {
        {mountId, 20.0, -5.0, 0.0, 1.0, 0.0, 0.0},
        {net.add(ROAD_OBJ_TRFSIGN, &sign, mountId), NAN, NAN, 0.0, -1.0, 0.0, 2.0},
        {net.add(ROAD_OBJ_TRFBARRIER, &rail), 10.0, NAN, 30.0, NAN, NAN, 0.0},
        {net.add(ROAD_OBJ_ROADPAINTING, &arrow), 50.0, -1.75, 0.0, 0.0, 1.0, 0.0}, // turned by its own angle
        {net.add(ROAD_OBJ_BRIDGE, &bridge), 40.0, 0.0, 20.0, 1.0, 0.0, 0.0},
    };
    ASSERT_EQ(RoadBuilderFinish(net.road), 0) << lastError(net.road);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        // The adds inside the table were not checked there, so a refused one shows up here.
        ASSERT_GE(c.id, 0);
        tRoadObjInfo info{};
        ASSERT_EQ(RoadObjectGetInfo(net.road, c.id, &info), 0);
        const tRoadSensorObj *obj = sensorObj(net.road, c.id);
        EXPECT_EQ(info.type, obj->type);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(info.pos[k], obj->h.pos[k]);
        // A sign's station is its own, in front of the post.
        EXPECT_NEAR(info.s, std::isnan(c.s) ? obj->h.sMin : c.s, 1e-9);
        if (!std::isnan(c.t)) {
            EXPECT_NEAR(info.t, c.t, 1e-9);
        }
        EXPECT_NEAR(info.length, c.length, 1e-9);
        if (!std::isnan(c.dirX)) {
            EXPECT_NEAR(info.dir[0], c.dirX, 1e-9);
            EXPECT_NEAR(info.dir[1], c.dirY, 1e-9);
        }
        EXPECT_NEAR(info.height, c.height, 1e-9);
    }
}

// Walks through refusals at adding time, where the result is -1, and tells apart those that log a
// message from those that stay silent. It also pins down which parents a kind accepts.
TEST(RoadSensorObj, ParentsAndKindsAreChecked)
{
    EveryKind net;
    tRoadTrafficSign sign = signRecord("Stop", 2.0);
    // A sign needs a mount as its parent and none is given here, so there is no line to fall back
    // on as there is for a mount.
    EXPECT_EQ(net.add(ROAD_OBJ_TRFSIGN, &sign), -1);
    EXPECT_TRUE(anyError(net.road, "Adding sensor object: failed to get parent"));
    EXPECT_EQ(net.add(599, &sign), -1);
    EXPECT_TRUE(anyError(net.road, "Adding sensor object: invalid object type (599)"));
    // The list is emptied so that the empty last error below can only come from the add of type
    // 650.
    RoadClearErrorList(net.road);
    EXPECT_EQ(net.add(650, &sign), -1); // inside the range but no kind: silent
    EXPECT_EQ(lastError(net.road), "");
    EXPECT_EQ(net.add(ROAD_OBJ_TRFSIGN, &sign, 99999), -1);
    EXPECT_TRUE(anyError(net.road, "Adding sensor object: invalid object id '99999'"));

    // A lane section carries barriers and markings but nothing else.
    int lsId = linkRec(net.road, net.linkId)->firstLS->id;
    tRoadRoadMarking line = markingRecord(0.0, 0.0, 0.0);
    // With this reference s1 counts from the far end of the line, so the 0 given for it means the
    // end and not an empty range.
    line.s1Ref = 1;
    EXPECT_GE(net.add(ROAD_OBJ_ROADMARKING, &line, lsId), 0);
    tRoadRoadPainting arrow{50.0, 0.0, 0.0, 4.0, 1.0, 0, 100, paint, nullptr};
    EXPECT_EQ(net.add(ROAD_OBJ_ROADPAINTING, &arrow, lsId), -1);
    // A mount stands on a line, not on another mount.
    tRoadMount post = postRecord(10.0, -5.0, 100);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    ASSERT_GE(mountId, 0);
    tRoadMount other = postRecord(30.0, -5.0, 100);
    // The parent exists and the record is like the accepted one above; only the kind of parent
    // makes this fail.
    EXPECT_EQ(net.add(ROAD_OBJ_MOUNT, &other, mountId), -1);
    // A painting may name a mount as its parent, but it is not owned by it the way signs and
    // lights are.
    int onMount = net.add(ROAD_OBJ_ROADPAINTING, &arrow, mountId);
    ASSERT_GE(onMount, 0);
    // The painting stays on the line when its mount goes before it.
    EXPECT_EQ(RoadDeleteSensorObject(net.road, mountId), 0);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    // The builder ran after the mount was gone, so the painting was evaluated without it.
    EXPECT_EQ(sensorObj(net.road, onMount)->h.active, 1);
    // A null record is refused.
    EXPECT_EQ(net.add(ROAD_OBJ_MOUNT, nullptr), -1);
}

// Type ids are handed out per name in the order the names first appear. The test checks sharing,
// then moves the counter to its limit to see the refusal without filling the table.
TEST(RoadSensorObj, SignTypesShareIdsAndTheTableRefusesWhenFull)
{
    EveryKind net;
    tRoadMount post = postRecord(20.0, -5.0, 100);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    // Three signs with two names: "Speed" takes id 0, "Yield" takes 1, and the second "Speed"
    // reuses 0.
    tRoadTrafficSign a = signRecord("Speed", 2.0), b = signRecord("Yield", 1.2), c = signRecord("Speed", 0.5);
    for (tRoadTrafficSign *s : {&a, &b, &c})
        ASSERT_GE(net.add(ROAD_OBJ_TRFSIGN, s, mountId), 0);
    EXPECT_EQ(RoadGetTrfSignTypeId(net.road, "Speed"), 0);
    EXPECT_EQ(RoadGetTrfSignTypeId(net.road, "Yield"), 1);
    EXPECT_EQ(RoadGetTrfSignTypeId(net.road, "Unknown"), -1);
    // The 16-bit counter does not wrap: the last id is given, the next new name is refused.
    net.road->trfSignNextId = INT16_MAX - 1;
    // The counter now stands at 32766. "Last" takes that value, which leaves 32767 as the next
    // one, and "Over" is turned away there.
    tRoadTrafficSign last = signRecord("Last", 1.0), over = signRecord("Over", 1.0);
    ASSERT_GE(net.add(ROAD_OBJ_TRFSIGN, &last, mountId), 0);
    EXPECT_EQ(RoadGetTrfSignTypeId(net.road, "Last"), INT16_MAX - 1);
    EXPECT_EQ(net.add(ROAD_OBJ_TRFSIGN, &over, mountId), -1);
    EXPECT_TRUE(anyError(net.road, "traffic sign type table full"));
    // The refused name must not stay behind in the table.
    EXPECT_EQ(RoadGetTrfSignTypeId(net.road, "Over"), -1);
    EXPECT_GE(net.add(ROAD_OBJ_TRFSIGN, &a, mountId), 0); // known names still go
    int *ids = nullptr;
    // Five signs hang on the mount: the three first ones, "Last" and the repeated "Speed". The
    // refused "Over" is not among them.
    EXPECT_EQ(RoadGetTrfSignObjIds(net.road, mountId, &ids), 5);
    // The id array is allocated by the call and belongs to the caller.
    free(ids);
}

// Reads lights and signs back through RoadGetSensorObject to see what storing does to names,
// orientations and numbers. The strings in a record read back belong to the caller, hence the
// calls to free.
TEST(RoadSensorObj, LightsWithoutNameAreCountedAndSignsKeepTheirTexts)
{
    EveryKind net;
    tRoadMount post = postRecord(20.0, -5.0, 100, 2);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    tRoadTrafficLight unnamed = lightRecord(nullptr), empty = lightRecord(""), named = lightRecord("North");
    unnamed.orientation = 0;
    // The adds run in the order written, and the generated names depend on it. The counter moves
    // only for lights that need a name, so "North" between the other two does not use up TL001.
    int ids[3] = {net.add(ROAD_OBJ_TRFLIGHT, &unnamed, mountId), net.add(ROAD_OBJ_TRFLIGHT, &named, mountId),
                  net.add(ROAD_OBJ_TRFLIGHT, &empty, mountId)};
    const char *names[3] = {"TL000", "North", "TL001"};
    for (int k = 0; k < 3; ++k) {
        tRoadTrafficLight out{};
        ASSERT_EQ(RoadGetSensorObject(net.road, ids[k], &out), 0);
        EXPECT_STREQ(out.name, names[k]);
        // Orientation is stored as a mere direction: the 0 given to the first light comes back as
        // -1, just as the sign's -4 does further down.
        EXPECT_EQ(out.orientation, k == 0 ? -1 : 1);
        free(out.name);
        free(out.startCond);
    }
    // A changed light keeps its name when the new record has none.
    ASSERT_EQ(RoadSetSensorObject(net.road, ids[1], &unnamed), 0);
    tRoadTrafficLight out{};
    ASSERT_EQ(RoadGetSensorObject(net.road, ids[1], &out), 0);
    EXPECT_STREQ(out.name, "North");
    free(out.name);
    free(out.startCond);

    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    // 300 does not fit 8 bits and wraps to 300 - 256 = 44.
    sign.code = 300;       // kept as a signed 8-bit value
    sign.val0 = 1.0 / 3.0; // kept in single precision
    sign.orientation = -4;
    sign.Suppl0.type = const_cast<char *>("Trucks");
    sign.Suppl0.val1 = 2.0 / 3.0; // in single precision too
    sign.Suppl1.type = const_cast<char *>("");
    int signId = net.add(ROAD_OBJ_TRFSIGN, &sign, mountId);
    ASSERT_GE(signId, 0);
    tRoadTrafficSign got{};
    ASSERT_EQ(RoadGetSensorObject(net.road, signId, &got), 0);
    // This test sets no variant, neither on the sign nor on its first supplementary board; both
    // read back as "Default".
    EXPECT_STREQ(got.variant, "Default");
    EXPECT_EQ(got.code, static_cast<int8_t>(300));
    // The comparison is exact because both sides went through float. Against the plain double 1.0
    // / 3.0 it would fail by about 1e-8.
    EXPECT_EQ(got.val0, static_cast<double>(static_cast<float>(1.0 / 3.0)));
    EXPECT_EQ(got.orientation, -1);
    EXPECT_STREQ(got.Suppl0.type, "Trucks");
    EXPECT_STREQ(got.Suppl0.variant, "Default");
    EXPECT_EQ(got.Suppl0.val1, static_cast<double>(static_cast<float>(2.0 / 3.0)));
    EXPECT_EQ(got.Suppl1.type, nullptr);
    EXPECT_DOUBLE_EQ(got.mountZ, 2.0);
    EXPECT_DOUBLE_EQ(got.width, 0.6); // no display list: the record's size
    for (char *p : {got.type, got.Attr, got.variant, got.options, got.Suppl0.type, got.Suppl0.Attr, got.Suppl0.variant})
        free(p);
}

// First the sizes filled in by barrier type, then point lists that are refused, then the texture
// scales of a default material. All of it happens while adding, so the builder is never run.
TEST(RoadSensorObj, BarrierDefaultsByTypeAndRefusedInterpolations)
{
    EveryKind net;
    struct Case {
        int type;
        double width, height;
        double wantWidth, wantHeight;
    };
    // A width of zero or less is replaced by the default of the type, which for type 6 is itself
    // 0. A height of 0 is replaced too, but a negative one can be meant: type 9 keeps its -2. Type
    // 7 shows that given sizes stay as they are.
    const Case cases[] = {{1, 0.0, 0.0, 0.205, 0.75}, {3, -1.0, 0.0, 0.205, 1.05}, {4, 0.0, 0.0, 0.82, 1.07},
                          {6, -1.0, 0.0, 0.0, 5.0},   {7, 0.4, 2.0, 0.4, 2.0},     {9, 0.0, -2.0, 0.0, -2.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        tRoadTrafficBarrier b = barrierRecord(10.0, 20.0, -6.0, c.type);
        b.width = c.width;
        b.height = c.height;
        // Too short a segment is replaced, here 0.1 by 3.0; the 4.0 used further down is kept.
        b.segLength = 0.1;
        int id = net.add(ROAD_OBJ_TRFBARRIER, &b);
        ASSERT_GE(id, 0);
        tRoadTrafficBarrier out{};
        ASSERT_EQ(RoadGetSensorObject(net.road, id, &out), 0);
        EXPECT_DOUBLE_EQ(out.width, c.wantWidth);
        EXPECT_DOUBLE_EQ(out.height, c.wantHeight);
        EXPECT_DOUBLE_EQ(out.segLength, 3.0);
    }
    double pts[2][2] = {{0, 0}, {5, 0}};
    tRoadTrafficBarrier spline2 = barrierRecord(10.0, 20.0, -6.0);
    // Two points are too few for a spline on a barrier, and this is refused when adding. A marking
    // with the same points is accepted and only dropped by the builder.
    spline2.interpolation = 2;
    spline2.nPoints = 2;
    spline2.points = pts;
    EXPECT_EQ(net.add(ROAD_OBJ_TRFBARRIER, &spline2), -1);
    tRoadTrafficBarrier straight = spline2;
    // The same two points are refused with interpolation 1 as well.
    straight.interpolation = 1;
    EXPECT_EQ(net.add(ROAD_OBJ_TRFBARRIER, &straight), -1);
    // A count of points without the points behind it is refused too.
    tRoadTrafficBarrier hollow = barrierRecord(10.0, 20.0, -6.0);
    hollow.nPoints = 3;
    EXPECT_EQ(net.add(ROAD_OBJ_TRFBARRIER, &hollow), -1);

    // Default materials take their scales from the record's own length and height.
    tRoadTrafficBarrier jersey = barrierRecord(10.0, 20.0, -6.0, 4);
    // Both values differ from the defaults of type 4 seen above (3.0 and 1.07), so the scales
    // below show which source was used.
    jersey.segLength = 4.0;
    jersey.height = 0.9;
    jersey.GMaterial = const_cast<char *>("DefaultJB0");
    int id = net.add(ROAD_OBJ_TRFBARRIER, &jersey);
    tRoadTrafficBarrier out{};
    ASSERT_EQ(RoadGetSensorObject(net.road, id, &out), 0);
    EXPECT_DOUBLE_EQ(out.GTexScale[0], 4.0);
    EXPECT_DOUBLE_EQ(out.GTexScale[1], 0.9);
    EXPECT_STREQ(sensorObj(net.road, id)->mat.textureFile, "Textures/Infrastructure/Concrete_1.jpg");
    free(out.GMaterial);
    free(out.PMaterial);
}

// Covers refused line types, the fixed pattern of a dotted line, and a spline that passes the add
// but not the builder.
TEST(RoadSensorObj, MarkingLineTypesAndDottedPatterns)
{
    EveryKind net;
    for (int lineType : {0, 13}) {
        tRoadRoadMarking m = markingRecord(0.0, 100.0, 0.0, lineType);
        EXPECT_EQ(net.add(ROAD_OBJ_ROADMARKING, &m), -1);
    }
    EXPECT_EQ(lastError(net.road), ""); // logged only in mode 1
    RoadSetMode(net.road, 1);
    tRoadRoadMarking bad = markingRecord(0.0, 100.0, 0.0, 13);
    EXPECT_EQ(net.add(ROAD_OBJ_ROADMARKING, &bad), -1);
    EXPECT_TRUE(anyError(net.road, "adding/setting roadmarking: invalid linetype '13'"));
    // Back to mode 0, so the rest of the test runs under the mode it started with.
    RoadSetMode(net.road, 0);
    tRoadRoadMarking dotted = markingRecord(0.0, 100.0, 0.0, 3);
    // Type 3 has its own pattern: the 3 and 6 given here are dropped and both lengths become 0.12.
    dotted.patternLen1 = 3.0;
    dotted.patternLen2 = 6.0;
    int id = net.add(ROAD_OBJ_ROADMARKING, &dotted);
    ASSERT_GE(id, 0);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, id)->p.marking.patternLen1, 0.12);
    EXPECT_DOUBLE_EQ(sensorObj(net.road, id)->p.marking.patternLen2, 0.12);
    // A spline through two points is taken but never placed, and not handed out.
    double two[2][2] = {{0.0, 0.0}, {5.0, 0.0}};
    tRoadRoadMarking spline = markingRecord(10.0, 0.0, 0.0);
    spline.interpolation = 2;
    spline.nPoints = 2;
    spline.points = two;
    int splineId = net.add(ROAD_OBJ_ROADMARKING, &spline);
    ASSERT_GE(splineId, 0);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    EXPECT_EQ(sensorObj(net.road, splineId)->h.active, 0);
    tRoadRoadMarking out{};
    EXPECT_EQ(RoadGetSensorObject(net.road, splineId, &out), -1);
}

namespace {
// A display list for every sign type: "Wide" boards are 0.8 by 0.3, others 0.7 by 0.5.
int boards(const char *name, const char *, float, float, float *w, float *h)
{
    // Matches the exact name only, so the "Speed" board gets the other size.
    bool wide = strcmp(name, "Wide") == 0;
    *w = wide ? 0.8f : 0.7f;
    *h = wide ? 0.3f : 0.5f;
    return 1;
}
} // namespace

// The size of a sign is worked out while it is added and lands in the evaluated part list of its
// mount, so the replaced function is needed for that one call and the builder is not run.
TEST(RoadSensorObj, BoardsOfADisplayListSizeTheSign)
{
    EveryKind net;
    tRoadMount post = postRecord(20.0, -5.0, 100);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    sign.Suppl0.type = const_cast<char *>("Wide");
    // The function pointer is global and shared by all tests. It is put back before the ASSERT,
    // because a failed ASSERT leaves the test at once and would keep the replacement in place.
    auto saved = RoadGetTrfSignDspList;
    RoadGetTrfSignDspList = boards;
    int id = net.add(ROAD_OBJ_TRFSIGN, &sign, mountId);
    RoadGetTrfSignDspList = saved;
    ASSERT_GE(id, 0);
    const tRoadMountPart &part = sensorObj(net.road, mountId)->e.mount.parts[0];
    // The main board is 0.7 wide and the supplementary one 0.8, so the larger of the two counts.
    EXPECT_NEAR(part.width, 0.8, 1e-6);               // the widest board
    EXPECT_NEAR(part.height, 0.5 + 0.3 + 0.02, 1e-6); // stacked, 2 cm apart
}

namespace {
int failingBB(const char *, double[3], double[3], int *)
{
    // Reports failure without writing to the box, so whatever the object ends up with has to come
    // from the caller.
    return -1;
}
} // namespace

// Follows a geometry from refusal without a file name to its bounding box, once with the normal
// lookup and once with a failing one.
TEST(RoadSensorObj, GeometryNeedsAFileAndTakesItsScaledBox)
{
    EveryKind net;
    tRoadGeometry g{};
    g.s0 = g.s1 = 10.0;
    // Different factors per axis show that each side is scaled on its own: 5 * 2 = 10 in x, -2.5 *
    // 1 in y and 5 * 0.5 = 2.5 in z.
    g.scale[0] = 2.0;
    g.scale[1] = 1.0;
    g.scale[2] = 0.5;
    EXPECT_EQ(net.add(ROAD_OBJ_GEOMETRY, &g), -1);
    // A null file name is refused without this message.
    EXPECT_EQ(messageCount(net.road, 0, "no geometry object file defined"), 0);
    char none[] = "";
    g.fileName = none;
    EXPECT_EQ(net.add(ROAD_OBJ_GEOMETRY, &g), -1);
    EXPECT_EQ(messageCount(net.road, 0, "add/set geometry object - no geometry object file defined"), 1);
    g.fileName = objFile;
    int id = net.add(ROAD_OBJ_GEOMETRY, &g);
    ASSERT_GE(id, 0);
    const tRoadSensorObj *obj = sensorObj(net.road, id);
    EXPECT_DOUBLE_EQ(obj->bbMax[0], 10.0); // default box (0, -2.5, 0) .. (5, 2.5, 5) scaled
    EXPECT_DOUBLE_EQ(obj->bbMin[1], -2.5);
    EXPECT_DOUBLE_EQ(obj->bbMax[2], 2.5);
    // Swapped for a single add and restored before the ASSERT, which could otherwise leave the
    // test with the failing function still installed.
    auto saved = RoadGetObjectBB;
    RoadGetObjectBB = failingBB;
    int unit = net.add(ROAD_OBJ_GEOMETRY, &g);
    RoadGetObjectBB = saved;
    ASSERT_GE(unit, 0);
    obj = sensorObj(net.road, unit);
    // When the lookup fails the box is a plain unit box. With the x factor of 2 applied it would
    // reach from -2 to 2.
    EXPECT_DOUBLE_EQ(obj->bbMin[0], -1.0);
    EXPECT_DOUBLE_EQ(obj->bbMax[0], 1.0); // unscaled
    EXPECT_DOUBLE_EQ(obj->bbMax[2], 1.0);
}

// The return value of RoadDeleteSensorObject tells the two outcomes apart: 0 when only the object
// went, 1 when its line went with it.
TEST(RoadSensorObj, DeletingTheLastMarkingOfAJunctionLineDeletesTheLine)
{
    RoadHolder h;
    tRoad *road = h.get();
    const double knot[3] = {0, 0, 0};
    int juncId = addJunction(road, knot, {0.0, 180.0, 90.0}, 10.0);
    // One link per arm, 60 m long, so each of the three angles above gets its road.
    for (int slot = 0; slot < 3; ++slot)
        addArmLink(road, juncId, slot, 60.0);
    juncRec(road, juncId)->speedType = 0;
    ASSERT_EQ(RoadBuilderFinish(road), 0) << lastError(road);
    ASSERT_EQ(RoadObjectAutoRoadMarking(road, juncId), 0) << lastError(road);
    const tJunc *junc = juncRec(road, juncId);
    ASSERT_EQ(junc->nRefLines, 1);
    const tRefLine *line = nullptr;
    // The array has gaps: nRefLines counts the lines in use, while the slots run up to
    // refLineCapacity and free ones are null. So the whole capacity is searched.
    for (int k = 0; k < junc->refLineCapacity; ++k)
        if (junc->refLines[k])
            line = junc->refLines[k];
    // The id is kept because the line is freed further down and can no longer be asked for it.
    int lineId = line->id;
    // A second object on the line keeps it alive through the first deletion.
    tRoadRoadMarking extra = markingRecord(0.0, 5.0, 1.0);
    int extraId = RoadAddSensorObject(road, lineId, ROAD_OBJ_ROADMARKING, &extra);
    ASSERT_GE(extraId, 0);
    EXPECT_EQ(RoadDeleteSensorObject(road, extraId), 0);
    // With the extra marking gone, the one made automatically is the first item. Its id has to be
    // read now, as this is the last use of the line pointer before the line is deleted.
    int markId = line->items[ROAD_ITEMS_ROADMARKING].items[0]->objId;
    EXPECT_EQ(RoadDeleteSensorObject(road, markId), 1);
    EXPECT_EQ(juncRec(road, juncId)->nRefLines, 0);
    EXPECT_EQ(RoadGetObjectType(road, lineId), -1);
}

// Builds a small tree of objects, with sign and light below the mount, and deletes the link above
// them all in one call.
TEST(RoadSensorObj, DeletingALineDeletesItsObjectsInOrder)
{
    EveryKind net;
    tRoadMount post = postRecord(20.0, -5.0, 100);
    int mountId = net.add(ROAD_OBJ_MOUNT, &post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    tRoadTrafficLight light = lightRecord("A");
    net.add(ROAD_OBJ_TRFSIGN, &sign, mountId);
    net.add(ROAD_OBJ_TRFLIGHT, &light, mountId);
    tRoadRoadMarking line = markingRecord(0.0, 100.0, 0.0);
    net.add(ROAD_OBJ_ROADMARKING, &line);
    int before = RoadGetObjectCount(net.road);
    // The road's deletion frees signs before their mount (the sanitizer sees the rest).
    RoadDeleteLink(net.road, net.linkId);
    // Mount, sign, light and marking make four, and the link itself goes as well, so at least five
    // objects have to disappear.
    EXPECT_LT(RoadGetObjectCount(net.road), before - 4);
}
