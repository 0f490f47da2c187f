// Mounts: the placement of posts, gantries and cantilevers with their signs and lights, the type
// change a light brings, the overlap corrections of older road files, equal standing mounts,
// and reading placements and ids by object id.
#include "RoadSensorTestNet.h"

#include <cmath>

namespace {

// Adds short helpers to the sensor net for adding mounts and their parts and for reading results
// back.
struct MountNet : SensorNet {
    int mount(const tRoadMount &m) { return add(ROAD_OBJ_MOUNT, &m); }
    int part(int type, const void *rec, int mountId) { return add(type, rec, mountId); }
    // Gives the road's computed state of a mount, not the definition passed in. Heights and part
    // positions are read from it after RoadBuilderFinish has placed the objects.
    const tRoadMountState &state(int id) { return sensorObj(road, id)->e.mount; }
    double partZ(int id)
    {
        tRoadTrafficSign s{};
        EXPECT_EQ(RoadGetSensorObject(road, id, &s), 0);
        double z = s.mountZ;
        // Reading a sign allocates these four strings for the caller. Members that are null do no
        // harm, since free ignores them.
        for (char *p : {s.type, s.Attr, s.variant, s.options})
            free(p);
        return z;
    }
    double lightY(int id)
    {
        tRoadTrafficLight l{};
        EXPECT_EQ(RoadGetSensorObject(road, id, &l), 0);
        free(l.name);
        free(l.startCond);
        return l.mountY;
    }
};

} // namespace

TEST(RoadMount, PostHeightFollowsItsTopSign)
{
    MountNet net;
    // The first post carries nothing and shows the default height. The second takes its height
    // from its signs.
    tRoadMount bare = postRecord(10.0, -5.0, 100), post = postRecord(20.0, -5.0, 100);
    int bareId = net.mount(bare), postId = net.mount(post);
    tRoadTrafficSign low = signRecord("Speed", 1.2), top = signRecord("Yield", 2.0);
    net.part(ROAD_OBJ_TRFSIGN, &low, postId);
    net.part(ROAD_OBJ_TRFSIGN, &top, postId);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0) << lastError(net.road);
    EXPECT_DOUBLE_EQ(net.state(bareId).height, 2.5);
    // A sign reaches 0.3 above its centre and the post ends 0.1 below that edge, so the sign at
    // 2.0 gives 2.2. The sign at 1.2 has no influence.
    EXPECT_NEAR(net.state(postId).height, 2.0 + 0.3 - 0.1, 1e-12);
    EXPECT_NEAR(net.state(postId).radius, 0.04, 1e-12);
    // The parts are held highest first.
    EXPECT_DOUBLE_EQ(net.state(postId).parts[0].z, 2.0);
    // The higher sign was added second, so its place at index 0 comes from sorting and not from
    // the order of adding.
    tRoadMountObj m{};
    ASSERT_EQ(RoadGetMountObj(net.road, postId, &m), 0);
    EXPECT_EQ(m.valid, 1);
    EXPECT_NEAR(m.y, -5.0, 1e-9);
    EXPECT_NEAR(m.roadDir, 0.0, 1e-9);
}

TEST(RoadMount, ALightTurnsPostsAndCantileversIntoLightMounts)
{
    MountNet net;
    struct Case {
        int type, want;
    };
    // Types 1 and 2 both become 5, 6 becomes 8 and 7 becomes 9. Type 3 gets no light and shows
    // that a mount without one keeps its type.
    const Case cases[] = {{1, 5}, {2, 5}, {6, 8}, {7, 9}, {3, 3}};
    for (const Case &c : cases) {
        // Every case has a position of its own, from 20 to 80, because a mount equal to an
        // existing one would not be added again.
        tRoadMount m = postRecord(10.0 + 10.0 * c.type, -5.0, -1, c.type);
        int id = net.mount(m);
        ASSERT_GE(id, 0);
        tRoadTrafficLight l = lightRecord("L");
        if (c.type != 3)
            net.part(ROAD_OBJ_TRFLIGHT, &l, id);
        // The type changes as soon as the light is added, without waiting for RoadBuilderFinish.
        EXPECT_EQ(sensorObj(net.road, id)->p.mount.type, c.want) << c.type;
    }
}

TEST(RoadMount, GantryYawIsLimitedAndItSpansTheRoad)
{
    MountNet net;
    struct Case {
        int type;
        double yaw, stored;
    };
    // Yaw is first brought into the half-turn range, then limited to 45 degrees for types 6 and 7.
    // So 190 becomes -170 and then -45, where limiting first would give 45. Type 1 is only
    // wrapped: 400 becomes 40 and 60 stays.
    const Case yaws[] = {{6, 60.0, 45.0}, {6, -50.0, -45.0}, {1, 60.0, 60.0}, {1, 400.0, 40.0}, {7, 190.0, -45.0}};
    for (const Case &c : yaws) {
        tRoadMount m = postRecord(5.0, 0.0, 100, c.type);
        m.yaw = c.yaw;
        // The case's index, taken from its address, spaces the mounts 7 apart. This needs c to be
        // a reference into the array, not a copy.
        m.s = 5.0 + 7.0 * (&c - yaws);
        int id = net.mount(m);
        ASSERT_GE(id, 0);
        EXPECT_DOUBLE_EQ(sensorObj(net.road, id)->p.mount.yaw, c.stored) << c.yaw;
    }
    tRoadMount gantry = postRecord(80.0, 2.0, 100, 6);
    int id = net.mount(gantry);
    tRoadTrafficSign over = signRecord("Speed", 0.0, 0);
    int signId = net.part(ROAD_OBJ_TRFSIGN, &over, id);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    tRoadMountObj m{};
    ASSERT_EQ(RoadGetMountObj(net.road, id, &m), 0);
    // The gantry was defined at t = 2, but it stands at the right edge, y = -5, and reaches 10
    // across to the other side.
    EXPECT_NEAR(m.span, 10.0, 1e-9);
    EXPECT_NEAR(m.x, 80.0, 1e-9);
    EXPECT_NEAR(m.y, -5.0, 1e-9);
    EXPECT_NEAR(m.height, 5.0, 1e-12);
    // A sign in the middle hangs at the gantry's height over the reference line.
    tRoadTrfSignObj s{};
    ASSERT_EQ(RoadGetTrfSignObj(net.road, signId, &s), 0);
    EXPECT_NEAR(s.y, 0.0, 1e-9);
    EXPECT_NEAR(s.z, 5.0, 1e-9);
    // The road runs at heading 0, so a sign without yaw faces against it at 180.
    EXPECT_NEAR(s.heading, 180.0, 1e-9);
    free(s.type);
    free(s.variant);
}

TEST(RoadMount, OlderRoadFilesHaveOverlappingPartsMovedApart)
{
    MountNet net;
    // The version is set before anything is added, so the whole net counts as an older file when
    // it is finished.
    net.road->fileVersion[0] = 5;
    tRoadMount post = postRecord(20.0, -5.0, -1);
    int postId = net.mount(post);
    tRoadTrafficSign upper = signRecord("Speed", 2.0), lower = signRecord("Yield", 1.8);
    int upperId = net.part(ROAD_OBJ_TRFSIGN, &upper, postId);
    int lowerId = net.part(ROAD_OBJ_TRFSIGN, &lower, postId);
    tRoadMount pole = postRecord(40.0, -5.0, -1);
    int poleId = net.mount(pole);
    tRoadTrafficLight a = lightRecord("A"), b = lightRecord("B");
    int aId = net.part(ROAD_OBJ_TRFLIGHT, &a, poleId);
    int bId = net.part(ROAD_OBJ_TRFLIGHT, &b, poleId);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    // Gap (2.0 - 0.3 - 0.05) - (1.8 + 0.3) = -0.45, split between the two signs.
    EXPECT_NEAR(net.partZ(lowerId), 1.575, 1e-12);
    // Each sign moves by half of the 0.45 overlap: 1.8 - 0.225 = 1.575 and 2.0 + 0.225 = 2.225.
    EXPECT_NEAR(net.partZ(upperId), 2.225, 1e-12);
    // Lights of size 0 at one place split around the axis by (0 + 0.05) / 2.
    EXPECT_NEAR(net.lightY(aId), 0.025, 1e-12);
    // The light added first goes to the positive side and the second to the negative one.
    EXPECT_NEAR(net.lightY(bId), -0.025, 1e-12);
    EXPECT_EQ(net.state(postId).corrFlags & ROAD_MOUNT_CORR_VERT, 0);

    // A road of the current format places the parts as defined.
    MountNet now;
    int nowPost = now.mount(post);
    int nowUpper = now.part(ROAD_OBJ_TRFSIGN, &upper, nowPost);
    ASSERT_EQ(RoadBuilderFinish(now.road), 0);
    EXPECT_DOUBLE_EQ(now.partZ(nowUpper), 2.0);
}

TEST(RoadMount, EqualMountsAreFoundInsteadOfAdded)
{
    MountNet net;
    tRoadMount post = postRecord(30.0, -5.0, -1);
    int postId = net.mount(post);
    ASSERT_GE(postId, 0);
    // Adding an equal mount succeeds but returns the id of the existing one, so callers cannot
    // assume that every add creates an object.
    EXPECT_EQ(net.mount(post), postId);
    EXPECT_EQ(RoadMountExists(net.road, net.lineId, &post), postId);
    tRoadMount moved = post;
    moved.t = -6.0;
    int movedId = net.mount(moved);
    EXPECT_NE(movedId, postId);
    tRoadMount gantry = postRecord(60.0, 0.0, 100, 6);
    int gantryId = net.mount(gantry);
    tRoadMount underGantry = postRecord(60.0, 4.0, 1);
    // A post at the gantry's position along the road is matched to the gantry although its t and
    // type differ.
    EXPECT_EQ(net.mount(underGantry), gantryId);
    int *ids = nullptr;
    // Only three mounts exist after five adds: the post, the moved post and the gantry.
    ASSERT_EQ(RoadGetMountObjIds(net.road, net.linkId, &ids), 3);
    EXPECT_EQ(ids[0], postId);
    EXPECT_EQ(ids[2], gantryId);
    free(ids);
    // A mount is no valid parent for listing mounts, so the call fails instead of returning an
    // empty list.
    EXPECT_EQ(RoadGetMountObjIds(net.road, gantryId, &ids), -1);
    EXPECT_TRUE(anyError(net.road, "getting mount objIds - invalid parent type '600'"));
}

TEST(RoadMount, AMountWithPartsIsNotDeleted)
{
    MountNet net;
    tRoadMount post = postRecord(30.0, -5.0, -1);
    int postId = net.mount(post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    tRoadTrafficLight light = lightRecord("A");
    int signId = net.part(ROAD_OBJ_TRFSIGN, &sign, postId);
    int lightId = net.part(ROAD_OBJ_TRFLIGHT, &light, postId);
    // Deletion is refused while any sign or light hangs on the mount. It works once both are gone.
    EXPECT_EQ(RoadDeleteSensorObject(net.road, postId), -2);
    EXPECT_EQ(messageCount(net.road, 0, "delete mount failed: please delete traffic signs and traffic lights first"),
              1);
    int *ids = nullptr;
    ASSERT_EQ(RoadGetTrfLightObjIds(net.road, postId, &ids), 1);
    EXPECT_EQ(ids[0], lightId);
    free(ids);
    EXPECT_EQ(RoadDeleteSensorObject(net.road, signId), 0);
    EXPECT_EQ(RoadDeleteSensorObject(net.road, lightId), 0);
    EXPECT_EQ(RoadGetTrfSignObjIds(net.road, postId, &ids), 0);
    // The variable still held the freed array, so an empty result must set it to null and not
    // leave it alone.
    EXPECT_EQ(ids, nullptr);
    EXPECT_EQ(RoadDeleteSensorObject(net.road, postId), 0);
    // The id is released with the mount, so deleting it twice reports an unknown object.
    EXPECT_EQ(RoadDeleteSensorObject(net.road, postId), -7);
}

TEST(RoadMount, ChangedSignsMoveWithTheNextPlacement)
{
    MountNet net;
    tRoadMount post = postRecord(30.0, -5.0, -1);
    int postId = net.mount(post);
    tRoadTrafficSign sign = signRecord("Speed", 2.0);
    int signId = net.part(ROAD_OBJ_TRFSIGN, &sign, postId);
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    sign.mountZ = 3.0;
    sign.yaw = 90.0;
    ASSERT_EQ(RoadSetSensorObject(net.road, signId, &sign), 0);
    // Setting the sign changes its definition, and the world position follows when the road is
    // finished again.
    ASSERT_EQ(RoadBuilderFinish(net.road), 0);
    tRoadTrfSignObj s{};
    ASSERT_EQ(RoadGetTrfSignObj(net.road, signId, &s), 0);
    EXPECT_NEAR(s.z, 3.0, 1e-9);
    // Opposite to the road at 180, plus the yaw of 90, gives 270.
    EXPECT_NEAR(s.heading, 270.0, 1e-9); // facing turned with its yaw
    EXPECT_EQ(s.valid, 1);
    free(s.type);
    free(s.variant);
}
