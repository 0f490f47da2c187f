// The collision sensor among traffic objects placed by the test: contact events of the body (box
// and contour outlines, roofs, heights, two objects at once, hidden objects), of the wheels, the
// start without traffic, and the outline message as animation clients read it.
#include "CollisionSensor.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "TrafficPriv.h"
#include "Vehicle.h"
#include "ZafTestEnv.h"
#include "common/LogCapture.h"
#include "traffic_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class Collision : public testing::Test {
protected:
    void SetUp() override
    {
        // Wheel travel, frame positions and the vehicle class as no earlier test left them: the
        // sensor reads them all.
        Vehicle = tVehicle{};
        Env = tEnvironment{};
        SimCore = tSimCore{};
        trftest::coreSetUp();
        DDictDisableSending();
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        ObjId_Offset.Traffic = 30; // the objects' ids are not their indices
        ASSERT_EQ(Traffic_Init(), 0);
        CollisionSensor_Init();
        // The outer skin: 4 m from x = -1, 1.8 m wide, 1.5 m high from the ground plane of Fr1.
        const double skin[6] = {-1, -0.9, 0, 3, 0.9, 1.5};
        memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
        for (int i = 0; i < 3; i++)
            Vehicle.Fr1.Tr2Fr0[i][i] = 1;
        Vehicle.Cfg.nWheels = 4;
        const double wheels[4][2] = {{2.5, 0.75}, {2.5, -0.75}, {0, 0.75}, {0, -0.75}};
        tVhclWheel *records[8] = {&Vehicle.FL,  &Vehicle.FR,  &Vehicle.RL,  &Vehicle.RR,
                                  &Vehicle.RL2, &Vehicle.RR2, &Vehicle.FL2, &Vehicle.FR2};
        memcpy(Vehicle.Wheel, records, sizeof records);
        for (int i = 0; i < 4; i++) {
            tVhclCfgWheel &w = Vehicle.Cfg.Wheel[i];
            w.pos[0] = wheels[i][0], w.pos[1] = wheels[i][1], w.pos[2] = 0.3;
            w.NomRadius = 0.3;
            w.NomWidth = 0.2;
            w.OffsetOuter = i % 2 == 0 ? 0.02 : -0.02;
        }
        SimCore.VhclClass = VhclClass_Car;
    }
    void TearDown() override
    {
        CollisionSensor_Delete();
        Traffic_Cleanup();
        ObjId_Offset = tObjIdOffset{};
        InfoDelete(vehicle);
        InfoDelete(testRun);
        Vehicle = tVehicle{};
        Env = tEnvironment{};
        SimCore = tSimCore{};
        DDictUninit();
    }
    void objects(const std::vector<std::string> &dims)
    {
        std::string keys = "Traffic.N = " + std::to_string(dims.size()) + "\n";
        for (size_t i = 0; i < dims.size(); i++)
            keys += "Traffic." + std::to_string(i) + ".Name = T" + std::to_string(i) + "\nTraffic." +
                    std::to_string(i) + ".Basics.Dimension = " + dims[i] + "\n";
        testRun = trftest::keys(keys);
        ASSERT_EQ(Traffic_New(testRun, road.road()), 0);
    }
    // Object k with the middle of its rear end at (x, y, z), its height centred there.
    int place(int k, double x, double y, double z)
    {
        tTrafficObj &o = traffic.Objs[k];
        const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(o.Mat, M, sizeof M);
        o.t[0] = x, o.t[1] = y, o.t[2] = z;
        Envelope_Calc(&o.Envelope, o.EnvelopeGlobal, o.Mat, o.t);
        return o.ObjId;
    }
    int start(const std::string &keys)
    {
        InfoDelete(vehicle);
        vehicle = trftest::keys(keys);
        return CollisionSensor_New(vehicle);
    }
    void cycle()
    {
        SimCore.State = SCState_Simulate;
        ASSERT_EQ(CollisionSensor_Calc(0.001), 0);
    }
    const tCollisionSensor &s = CollisionSensor;
    trftest::DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    tInfos *vehicle = nullptr, *testRun = nullptr;
    vqtest::LogCapture log{"ZafsDef", true};
};

TEST_F(Collision, WithoutTrafficInactive)
{
    ASSERT_EQ(start("Sensor.Collision.Active = 1\n"), 0);
    EXPECT_EQ(s.Active, 0);
    EXPECT_EQ(DDictGetEntry("Sensor.Collision.Vhcl.Fr1.Count"), nullptr);
}

// A car reaching 0.5 m into the front: one event while it stays, another after it has left.
TEST_F(Collision, ContactEventsOfTheBody)
{
    objects({"4 2 1.5"});
    ASSERT_EQ(start("Sensor.Collision.Active = 1\n"), 0);
    EXPECT_EQ(s.Fr1.ObjId, -1);
    EXPECT_EQ(s.Fr1.Count, 0);
    EXPECT_NEAR(s.Outline.Radius, std::sqrt(1.5 * 1.5 / 4 + 16 + 1.8 * 1.8 / 4), 1e-12);
    EXPECT_NE(DDictGetEntry("Sensor.Collision.Vhcl.WRR.ObjId"), nullptr); // declared without wheels too
    const struct {
        double x;
        int touching, count;
    } steps[] = {{5, 0, 0}, {2.5, 1, 1}, {2.6, 1, 1}, {-3, 1, 1}, {-5.5, 0, 1}, {2.9, 1, 2}, {3.01, 0, 2}};
    for (const auto &st : steps) {
        const int id = place(0, st.x, 0, 0.75);
        cycle();
        EXPECT_EQ(s.Fr1.ObjId, st.touching ? id : -1) << st.x;
        EXPECT_EQ(s.Fr1.Count, st.count) << st.x;
    }
}

// Heights: below or above the outline never; into the roof only with the top and bottom faces on.
TEST_F(Collision, HeightsAndRoofs)
{
    objects({"1 1 1"});
    const struct {
        const char *what, *keys;
        double z;
        int touching;
    } cases[] = {
        {"below the floor", "", -0.6, 0},
        {"above the roof", "", 2.1, 0},
        {"through the roof", "", 1.7, 0},
        {"through the roof, top face on", "Sensor.Collision.Fr1.AboveBelowOn = 1\n", 1.7, 1},
        {"through the floor, bottom face on", "Sensor.Collision.Fr1.AboveBelowOn = 1\n", -0.2, 1},
        {"above a lower outline, top face on",
         "Sensor.Collision.Fr1.AboveBelowOn = 1\n"
         "Sensor.Collision.Fr1.Contour.height = 1\n",
         1.7, 0},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(start(std::string("Sensor.Collision.Active = 1\n") + c.keys), 0) << c.what;
        const int id = place(0, 0.5, 0, c.z);
        cycle();
        EXPECT_EQ(s.Fr1.ObjId, c.touching ? id : -1) << c.what;
    }
}

// Two objects at once: the one found first is kept while it lasts; hidden objects touch nothing.
TEST_F(Collision, TwoAtOnceAndHiddenObjects)
{
    objects({"4 2 1.5", "4 2 1.5"});
    ASSERT_EQ(start("Sensor.Collision.Active = 1\n"), 0);
    place(0, 20, 0, 0.75);
    const int second = place(1, 2.5, 0, 0.75);
    cycle();
    ASSERT_EQ(s.Fr1.ObjId, second);
    place(0, -4.5, 0, 0.75); // the first comes in at the rear as well
    for (int k = 0; k < 3; k++) {
        cycle();
        EXPECT_EQ(s.Fr1.ObjId, second);
    }
    EXPECT_EQ(s.Fr1.Count, 1);
    traffic.Objs[1].State = 0;
    cycle();
    EXPECT_EQ(s.Fr1.ObjId, traffic.Objs[0].ObjId); // a change of object counts again
    EXPECT_EQ(s.Fr1.Count, 2);
    traffic.Objs[0].State = 0;
    cycle();
    EXPECT_EQ(s.Fr1.ObjId, -1);
}

// The front left wheel against a low box just in front of it, 5 cm inside its radius.
TEST_F(Collision, Wheels)
{
    objects({"1 0.4 0.5"});
    ASSERT_EQ(start("Sensor.Collision.Active = 1\nSensor.Collision.WithWheels = 1\n"
                    "Sensor.Collision.Fr1.Contour.xOff = -1\n"),
              0);
    EXPECT_NEAR(s.Wheel[0].HalfWidth, 0.12, 1e-12);
    const struct {
        double x, y;
        int wheel;
    } cases[] = {{2.75, 0.75, 0}, {2.85, 0.75, -1}, {2.75, -0.75, 1}, {2.75, 1.2, -1}};
    for (const auto &c : cases) {
        const int id = place(0, c.x, c.y, 0.25);
        cycle();
        for (int w = 0; w < 4; w++)
            EXPECT_EQ(s.Wheel[w].ObjId, w == c.wheel ? id : -1) << c.x << " " << c.y << " wheel " << w;
    }
    EXPECT_EQ(s.Wheel[0].Count, 1);
    EXPECT_EQ(s.Wheel[1].Count, 1);

    // A motorcycle's second wheel is the slot 2, named R.
    SimCore.VhclClass = VhclClass_MCycle;
    Vehicle.Cfg.Wheel[2].NomRadius = 0.35;
    ASSERT_EQ(start("Sensor.Collision.Active = 1\nSensor.Collision.WithWheels = 1\n"), 0);
    EXPECT_EQ(s.Wheel[1].Radius, 0.35);
    EXPECT_NE(DDictGetEntry("Sensor.Collision.Vhcl.WR.Count"), nullptr);
}

// A contour outline ignores the top and bottom faces; its points go to the animation clients.
TEST_F(Collision, ContourOutlineAndItsMessage)
{
    zaftest::ServerFixture server;
    ASSERT_EQ(server.initResult, 0);
    double any = 0;
    ASSERT_EQ(ZafsDefDouble("Any", "", 0, &any), 0);
    ASSERT_EQ(ZafsReady(), 0);
    zaftest::Client client(server.idle());
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port()));
    objects({"1 1 1"});
    ASSERT_EQ(start("Sensor.Collision.Active = 1\nSensor.Collision.Fr1.AboveBelowOn = 1\n"
                    "Sensor.Collision.Fr1.Contour:\n\t0 0\n\t0 0.8\n\t4 0.8\n\t4 0\n"),
              0)
        << ::testing::PrintToString(log.problems());
    EXPECT_EQ(s.Outline.Kind, 1);
    EXPECT_EQ(s.AboveBelowOn, 0);
    EXPECT_EQ(s.Length, 4);
    EXPECT_EQ(s.Width, 1.6);
    zaftest::AppMsg m;
    do
        ASSERT_TRUE(client.receiveAppMsg(&m));
    while (m.channel != 1 || m.data.size() < 2 || m.data[1] != 30);
    ASSERT_EQ(m.data.size(), 1620u);
    // A field a line, as the message lays them out.
    // clang-format off
    const std::vector<uint8_t> head = {0, 30, 0, 6, 1, 0, 0, 0,
                                       0xBF, 0x80, 0, 0,          // xOff -1
                                       0, 0, 0, 0,                // zOff 0
                                       0x3F, 0xC0, 0, 0,          // height 1.5
                                       0, 0, 0, 0, 0, 0, 0, 0,    // (0, 0)
                                       0, 0, 0, 0, 0x3F, 0x4C, 0xCC, 0xCD};   // (0, 0.8)
    // clang-format on
    EXPECT_EQ(std::vector<uint8_t>(m.data.begin(), m.data.begin() + (long)head.size()), head);
    // The mirrored points follow: (4, -0.8) is the fifth.
    EXPECT_EQ(std::vector<uint8_t>(m.data.begin() + 52, m.data.begin() + 60),
              (std::vector<uint8_t>{0x40, 0x80, 0, 0, 0xBF, 0x4C, 0xCC, 0xCD}));
    EXPECT_EQ(m.data.back(), 0);

    place(0, 0.5, 0, 1.7); // through the roof: a contour has none
    cycle();
    EXPECT_EQ(s.Fr1.ObjId, -1);
    const int id = place(0, 2.5, 0, 0.75);
    cycle();
    EXPECT_EQ(s.Fr1.ObjId, id);
}

} // namespace
