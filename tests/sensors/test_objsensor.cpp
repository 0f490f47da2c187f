// The object sensors among traffic objects placed by the test: reference and nearest points against
// values worked out by hand, lane tracking and the closest object, the detection levels, the limits
// of the observation radius and the field of view, image values and incidence angles, the vertical
// filter of the driver's forward sensor, timing, the parameter rules and the configuration message.
#include "ObjectSensor.h"
#include "ObjectSensorPriv.h"
#include "Sensors.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "Traffic.h"
#include "TrafficPriv.h"
#include "Vehicle.h"
#include "common/LogCapture.h"
#include "sensor_keys.h"
#include "traffic_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 0.017453292;

class ObjSensRun : public testing::Test {
protected:
    void SetUp() override
    {
        trftest::coreSetUp();
        DDictDisableSending();
        BdyFrame_Init();
        BdyFrame_Register("Vehicle_Fr1A", &frame);
        for (int i = 0; i < 3; i++)
            frame.Tr2Fr0[i][i] = Vehicle.Fr1.Tr2Fr0[i][i] = 1;
        SimCore.CycleNo = 1;
        ASSERT_TRUE(road.ok());
        Env.Road = road.road();
        ASSERT_EQ(Traffic_Init(), 0);
        ASSERT_EQ(ObjectSensor_Init(), 0);
        const double skin[6] = {-1, -0.9, 0.1, 3, 0.9, 1.5};
        memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
    }
    void TearDown() override
    {
        ObjectSensor_Cleanup();
        Traffic_Cleanup();
        BdyFrame_CleanUp();
        InfoDelete(vehicle);
        InfoDelete(testRun);
        Env = tEnvironment{};
        SimCore = tSimCore{};
        Vehicle = tVehicle{};
        DDictUninit();
    }
    // Objects of these dimensions (length, width, height) with the default vertical offset 0.2 m.
    void objects(const std::vector<std::string> &dims, const std::string &more = "")
    {
        std::string keys = "Traffic.N = " + std::to_string(dims.size()) + "\n" + more;
        for (size_t i = 0; i < dims.size(); i++)
            keys += "Traffic." + std::to_string(i) + ".Name = T" + std::to_string(i) + "\nTraffic." +
                    std::to_string(i) + ".Basics.Dimension = " + dims[i] + "\n";
        InfoDelete(testRun);
        testRun = trftest::keys(keys);
        ASSERT_EQ(Traffic_New(testRun, road.road()), 0);
    }
    // Object k with its rear end's middle at (x, y, z), turned by yaw, moving at v in Fr0.
    tTrafficObj &place(int k, double x, double y, double z, double yaw = 0, const double v[3] = nullptr)
    {
        tTrafficObj &o = traffic.Objs[k];
        const double c = std::cos(yaw), s = std::sin(yaw);
        const double M[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        memcpy(o.Mat, M, sizeof M);
        o.t[0] = x, o.t[1] = y, o.t[2] = z;
        for (int i = 0; i < 3; i++)
            o.v_0[i] = v != nullptr ? v[i] : 0;
        o.State = 1;
        Envelope_Calc(&o.Envelope, o.EnvelopeGlobal, o.Mat, o.t);
        return o;
    }
    // The vehicle file: n sensors, each "<keys of sensor 0>" with its index put in.
    void vehicleKeys(const std::string &text)
    {
        InfoDelete(vehicle);
        vehicle = trftest::keys(text);
        SimCore.VehicleInf = vehicle;
    }
    // Sensor i: 100 m range, 40 by 20 degrees, updated every cycle, lane tracking, at 1 m height;
    // lines of `over` replace the keys they name.
    static std::string sensor(int i, const std::string &over = "")
    {
        const std::string p = "Sensor.Object." + std::to_string(i) + ".";
        std::string base = p + "name = OS0" + std::to_string(i) + "\n" + p + "pos = 0 0 1\n" + p + "rot = 0 0 0\n" + p +
                           "range = 100\n" + p + "alpha = 40\n" + p + "theta = 20\n" + p + "UpdRate = 1000\n" + p +
                           "tracking = LaneTracking\n";
        return merge(base, over);
    }
    static std::string merge(const std::string &base, const std::string &over) { return sensortest::merge(base, over); }
    void start(const std::string &text)
    {
        vehicleKeys(text);
        ASSERT_EQ(ObjectSensor_New(), 0) << testing::PrintToString(log.problems());
    }
    void cycle()
    {
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        SimCore.Time += 0.001;
        frame.CycleNo = -1;
        ASSERT_EQ(ObjectSensor_Calc(0.001), 0);
    }
    static const tObjectSensorObj &obj(int sensor, int trf) { return *ObjectSensor_GetObject(sensor, trf); }

    trftest::DefRoad road{{"FileIdent KVTRoad 4.5", "Straight 1000"}};
    tBdyFrame frame{};
    tInfos *vehicle = nullptr, *testRun = nullptr;
    vqtest::LogCapture log{"ZafsDef", true};
};

// A car 20 m ahead closing at 5 m/s in the lane, one beside the lane, one behind: the first is the
// target, the levels show who saw what; switched off, the sensor reports nothing and levels drop.
TEST_F(ObjSensRun, CarAheadInLaneIsTheTarget)
{
    objects({"4 2 1.5", "4 2 1.5", "4 2 1.5"});
    start("Sensor.Object.N = 1\n" + sensor(0));
    const double closing[3] = {-5, 0, 0};
    const int ahead = place(0, 20, 0, 0.5, 0, closing).ObjId;
    place(1, 30, 8, 0.5);
    place(2, -20, 0, 0.5);
    cycle();
    const tObjectSensor &s = ObjectSensor[0];
    EXPECT_EQ(s.dtct, 1);
    EXPECT_EQ(s.relvTgtObjId, ahead);
    EXPECT_EQ(s.relvTgt.ObjId, ahead);
    // The nearest point: the sensor's foot on the rear face; the reference point lies 0.5 m lower.
    EXPECT_NEAR(s.relvTgt.NearPnt.ds_p, 20, 1e-9);
    EXPECT_NEAR(s.relvTgt.NearPnt.ds[2], 0, 1e-9);
    EXPECT_NEAR(s.relvTgt.NearPnt.dv_p, -5, 1e-9);
    EXPECT_NEAR(s.relvTgt.RefPnt.ds_p, std::hypot(20, 0.5), 1e-9);
    EXPECT_NEAR(s.relvTgt.RefPnt.theta_p, std::atan2(-0.5, 20), 1e-9);
    EXPECT_NEAR(s.DrvLaneCurv, 1e-10, 1e-20); // standing: a straight lane
    EXPECT_EQ(s.nObsv, 3);
    EXPECT_EQ(obj(0, 1).dtct, 1);
    EXPECT_EQ(obj(0, 1).InLane, 0);
    EXPECT_EQ(obj(0, 2).obsv, 1);
    EXPECT_EQ(obj(0, 2).dtct, 0);
    EXPECT_EQ(traffic.Objs[0].DetectLevel, 2);
    EXPECT_EQ(traffic.Objs[1].DetectLevel, 1);
    EXPECT_EQ(traffic.Objs[2].DetectLevel, 0);
    // The driver's own sensors see the same objects but leave the levels alone.
    const int frwd = ObjectSensor_FindIndexForName("Driver_FRWD");
    ASSERT_EQ(frwd, 1);
    EXPECT_EQ(ObjectSensor_FindIndexForName("Driver_OTR"), 2);
    EXPECT_EQ(ObjectSensorCountTot, 3);
    cycle();
    EXPECT_EQ(ObjectSensor[frwd].relvTgtObjId, ahead);

    ASSERT_EQ(ObjectSensor_Disable(0), 0);
    cycle();
    EXPECT_EQ(s.dtct, 0);
    EXPECT_EQ(s.relvTgt.ObjId, -1);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(traffic.Objs[k].DetectLevel, 0) << k;
    EXPECT_EQ(ObjectSensor_Disable(3), -1);
    ASSERT_EQ(ObjectSensor_Enable(0), 0);
    cycle();
    EXPECT_EQ(traffic.Objs[0].DetectLevel, 2);
    EXPECT_EQ(ObjectSensor_GetObjectForName("OS00", "T1")->ObjId, traffic.Objs[1].ObjId);
    EXPECT_EQ(ObjectSensor_GetObjectForName("OS00", "nobody"), nullptr);
    EXPECT_EQ(ObjectSensor_GetObject(0, 3), nullptr);
}

// The limits are inclusive; a hidden object keeps only its name; the nearer of two equally near
// objects is the one with the lower index; an object around the sensor gives no NaN.
TEST_F(ObjSensRun, LimitsTiesHiddenObjectsAndDegenerateGeometry)
{
    objects({"4 2 1.5", "4 2 1.5", "4 2 1.5"});
    start("Sensor.Object.N = 2\n" +
          sensor(0, "Sensor.Object.0.tracking = ClosestObject\nSensor.Object.0.range = 50\n") +
          sensor(1, "Sensor.Object.1.tracking = ClosestObject\nSensor.Object.1.range = 50\n"
                    "Sensor.Object.1.CalcClass = ReferencePoint\n"));
    EXPECT_EQ(ObsvRadius, 50);
    place(0, 50, 0, 1);
    place(1, 50.01, 0, 1);
    traffic.Objs[2].State = 0;
    cycle();
    EXPECT_EQ(obj(0, 0).obsv, 1);
    EXPECT_EQ(obj(0, 0).dtct, 1);
    EXPECT_EQ(obj(0, 1).obsv, 0);
    const tObjectSensorObj &hidden = obj(0, 2);
    EXPECT_EQ(hidden.obsv + hidden.dtct, 0);
    EXPECT_EQ(hidden.ObjId, traffic.Objs[2].ObjId);
    EXPECT_STREQ(hidden.name, "T2");
    EXPECT_EQ(hidden.length, 4);
    EXPECT_EQ(hidden.NearPnt.ds_p, 0);

    place(0, 20, 3, 1);
    place(1, 20, -3, 1);
    cycle();
    EXPECT_EQ(ObjectSensor[1].relvTgtObjId, traffic.Objs[0].ObjId);
    EXPECT_EQ(obj(1, 0).RefPnt.ds_p, obj(1, 1).RefPnt.ds_p);

    // The sensor on the rear face of a box: no face turns to it, the point is the box's origin, at
    // the sensor itself.
    place(0, 0, 0, 1);
    place(1, 200, 0, 1);
    cycle();
    const tObjectSensorObj &inside = obj(0, 0);
    EXPECT_EQ(inside.NearPnt.ds_p, 0);
    EXPECT_EQ(inside.NearPnt.dv_p, 0);
    EXPECT_EQ(inside.RefPnt.dv_p, 0);
    for (double v :
         {inside.NearPnt.alpha_p, inside.NearPnt.theta_p, inside.RefPnt.alpha_p, ObjectSensor[0].DrvLaneCurv})
        EXPECT_TRUE(std::isfinite(v));
}

// "ImageArea": image coordinates of the rear face and incidence angles inside a face and at a corner
// worked out by hand; a box seen from above through its top face has none.
TEST_F(ObjSensRun, ImageAreaAndIncidenceAngles)
{
    objects({"4 2 1.5"});
    start("Sensor.Object.N = 1\n" + sensor(0, "Sensor.Object.0.CalcClass = ImageArea\n"));
    const double t20 = std::tan(20 * 0.008726646 * 2);
    place(0, 20, 0, 1);
    cycle();
    const tObjectSensorObj &o = obj(0, 0);
    EXPECT_NEAR(o.ImgArea_NearP, 0, 1e-9);
    EXPECT_NEAR(o.ImgArea_LeftP, -(1.0 / 20) / t20, 1e-9);
    EXPECT_NEAR(o.ImgArea_RightP, (1.0 / 20) / t20, 1e-9);
    EXPECT_NEAR(o.IncAngle_alpha, M_PI / 2, 1e-9);
    EXPECT_NEAR(o.IncAngle_beta, M_PI / 2, 1e-9);

    // Right of the axis: the nearest point is the rear face's left end, where the left side begins.
    place(0, 20, -3, 1);
    cycle();
    EXPECT_NEAR(o.NearPnt.ds[1], -2, 1e-6);
    EXPECT_NEAR(o.IncAngle_beta, M_PI - std::atan2(2, 20), 1e-6);
    EXPECT_NEAR(o.IncAngle_alpha, std::atan2(20, -2), 1e-6);
    EXPECT_NEAR(o.ImgArea_NearP, (2.0 / 20) / t20, 1e-6);

    start("Sensor.Object.N = 1\n" + sensor(0, "Sensor.Object.0.CalcClass = ImageArea\nSensor.Object.0.alpha = 90\n"
                                              "Sensor.Object.0.theta = 90\nSensor.Object.0.tracking = None\n"
                                              "Sensor.Object.0.rot = 0 90 0\nSensor.Object.0.pos = 5 0 10\n"));
    place(0, 3, 0, 0.5);
    cycle();
    const tObjectSensorObj &top = obj(0, 0);
    EXPECT_EQ(top.dtct, 1);
    EXPECT_NEAR(top.NearPnt.ds_p, 10 - 1.25, 1e-6);
    EXPECT_EQ(top.ImgArea_NearP, -2);
    EXPECT_EQ(top.ImgArea_LeftP, -2);
    EXPECT_EQ(top.IncAngle_alpha, 0);
}

// The driver's forward sensor drops objects above or below the vehicle's height band.
TEST_F(ObjSensRun, VerticalFilterOfTheForwardSensor)
{
    objects({"4 2 1"});
    start("Sensor.Object.N = 1\n" + sensor(0, "Sensor.Object.0.theta = 120\nSensor.Object.0.name = Driver_FRWD\n"));
    ASSERT_EQ(ObjectSensor_FindIndexForName("Driver_FRWD"), 0);
    EXPECT_EQ(DrvObjectSensorCount, 1); // only "Driver_OTR" was made
    EXPECT_EQ(objectSensor[0].FilterVert, 1);
    EXPECT_EQ(objectSensor[0].z_max, 2.3);
    EXPECT_EQ(objectSensor[0].z_min, -0.4);
    // Lower end corner less the offset 0.2 m at 2.5 m and 2.2 m; upper end corner at -0.5 m.
    const struct {
        double z;
        int target;
    } cases[] = {{2.5 + 0.2 + 0.5, 0}, {2.2 + 0.2 + 0.5, 1}, {-0.5 - 0.5, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.z);
        place(0, 20, 0, c.z);
        cycle();
        EXPECT_EQ(obj(0, 0).InLane, 1);
        EXPECT_EQ(ObjectSensor[0].dtct, c.target);
    }
}

TEST_F(ObjSensRun, UpdateRateAndOffset)
{
    const struct {
        const char *keys;
        int firstCycle, period;
    } cases[] = {
        {"Sensor.Object.0.UpdRate = 60\n", 1, 16},
        {"Sensor.Object.0.UpdRate = 0.5\n", 1, 1000},
        {"Sensor.Object.0.UpdRate = 3000\n", 1, 1},
        {"Sensor.Object.0.UpdRate = 1000\nSensor.Object.0.nCycleOffset = 5\n", 6, 1},
    };
    objects({"4 2 1.5"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        SimCore.Time = 0;
        start("Sensor.Object.N = 1\n" + sensor(0, c.keys));
        place(0, 20, 0, 1);
        std::vector<int> updates;
        for (int k = 1; k <= 2100 && updates.size() < 3; k++) {
            const double before = ObjectSensor[0].TimeStamp;
            cycle();
            if (ObjectSensor[0].TimeStamp != before)
                updates.push_back(k);
        }
        ASSERT_GE(updates.size(), 2u);
        EXPECT_EQ(updates[0], c.firstCycle);
        EXPECT_EQ(updates[1] - updates[0], c.period);
    }
}

// What the keys may hold: corrected values warn, impossible ones fail the start with their message.
TEST_F(ObjSensRun, ParameterRules)
{
    objects({"4 2 1.5"});
    const struct {
        const char *keys;
        bool ok;
        const char *message;
    } cases[] = {
        {"Sensor.Object.0.alpha = 200\n", true, "Vehicle ObjectSensor 0: max. horizontal aperture is 180deg"},
        {"Sensor.Object.0.alpha = 0\n", false, "Vehicle ObjectSensor 0: horizontal aperture must have a positive"},
        {"Sensor.Object.0.theta = -1\n", false, "vertical aperture must have a positive non-zero value"},
        {"Sensor.Object.0.range = 0\n", false, "sensor range must have a positive non-zero value"},
        {"Sensor.Object.0.tracking = Sideways\n", true, "Unknown target detection mode. Detection mode is disabled"},
        {"Sensor.Object.0.CalcClass = Somehow\n", true, "For the Vehicle ObjectSensor 0 is not a calculation class"},
        {"Sensor.Object.0.rot:\n\t0\n\t0\n\t0\n\t0\n", false, nullptr},
        {"Sensor.Object.0.alpha_sgm = 0\n", false, "the segment angle"},
        {"Sensor.Object.ObservRadius = 50\n", true,
         "observation radius is smaller than the maximum sensor range; observation radius=100m is used instead"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        log.lines().clear();
        vehicleKeys(merge("Sensor.Object.N = 1\n" + sensor(0), c.keys));
        EXPECT_EQ(ObjectSensor_New() == 0, c.ok) << testing::PrintToString(log.problems());
        if (c.message != nullptr) {
            EXPECT_TRUE(log.has(c.message)) << testing::PrintToString(log.problems());
        }
        if (!c.ok) {
            EXPECT_EQ(ObjectSensorCountTot, 0);
        }
    }
    vehicleKeys("Sensor.Object.N = 1\n" + sensor(0, "Sensor.Object.0.alpha = 200\n"));
    ASSERT_EQ(ObjectSensor_New(), 0);
    EXPECT_NEAR(ObjectSensor[0].alpha, 1.57079628, 1e-12);
    EXPECT_EQ(ObsvRadius, 100);
    EXPECT_EQ(ObsvRadiusDrv_2, 700 * 700);

    // Four user sensors and the driver's two outgrow the five records.
    std::string four = "Sensor.Object.N = 4\n";
    for (int i = 0; i < 4; i++)
        four += sensor(i);
    start(four);
    EXPECT_EQ(ObjectSensorCountMax, 10);
    EXPECT_EQ(ObjectSensorCountTot, 6);
    // The configuration message counts the sensors in one byte.
    vehicleKeys("Sensor.Object.N = 256\n");
    EXPECT_EQ(ObjectSensor_New(), -1);
    EXPECT_TRUE(log.has("ObjectSensor: 256 sensors given, at most 255 are supported"));
}

void putFloat(std::vector<uint8_t> &out, float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(u >> shift));
}

// Only sensors with a colour are announced: here the second of two, in "Red".
TEST_F(ObjSensRun, ConfigurationMessageListsColouredSensors)
{
    objects({"4 2 1.5"});
    // No user sensor: an empty message, no count quantity.
    start("Sensor.Object.N = 0\n");
    EXPECT_EQ(objsens::configMsg(), (std::vector<uint8_t>{0, 17, 0, 0}));
    int type = 0;
    tDDictGetFunc get = nullptr;
    tDDictSetFunc set = nullptr;
    EXPECT_EQ(DDictGetVar("Sensor.Object.nSensors", &type, &get, &set), nullptr);

    start("Sensor.Object.N = 2\n" + sensor(0) +
          sensor(1, "Sensor.Object.1.movietheme = Red\nSensor.Object.1.ExtMotion = 1\nSensor.Object.1.range = 80\n"
                    "Sensor.Object.1.alpha = 30\nSensor.Object.1.theta = 10\nSensor.Object.1.rot = 5 0 -90\n"
                    "Sensor.Object.1.pos = 1 2 3\n"));
    std::vector<uint8_t> expected = {0, 17, 0, 1};
    for (double v : {80.0, 30 * 0.017453292, 10 * 0.017453292, 1.0, 2.0, 3.0, 0.0, 0.0, -90 * kDeg})
        putFloat(expected, (float)v);
    for (int b : {4, 0, 1, 0, (int)'O', (int)'S', (int)'0', (int)'1', 0})
        expected.push_back((uint8_t)b);
    const std::vector<uint8_t> msg = objsens::configMsg();
    ASSERT_EQ(msg.size(), expected.size());
    for (size_t i = 0; i < msg.size(); i++)
        EXPECT_EQ(msg[i], expected[i]) << i;
    EXPECT_NE(DDictGetVar("Sensor.Object.OS01.relvTgt.NearPnt.ds", &type, &get, &set), nullptr);
    EXPECT_NE(DDictGetVar("Sensor.Object.OS01.rz_ext", &type, &get, &set), nullptr);
    EXPECT_EQ(DDictGetVar("Sensor.Object.OS00.rz_ext", &type, &get, &set), nullptr);
}

} // namespace
