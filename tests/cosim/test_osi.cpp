// The OSI output in the core: the codes of lanes, markings, colours and barriers; one sensor-data
// message assembled from the records of the vehicle, the environment and a road read from a
// file (lanes along the route window, signs, lights, paintings, tunnels); the set-up's faults.
#include "common/LogCapture.h"
#include "OSIPriv.h"
#include "VqTestScratch.h"

#include "DataDict.h"
#include "DrivManRecord.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Road.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"

#include "vqosi_sensordata.pb.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

vqosi::SensorData sensorData()
{
    void *buf = nullptr;
    int size = -1;
    CreateSensorData(&buf, &size);
    vqosi::SensorData sd;
    EXPECT_NE(buf, nullptr);
    EXPECT_TRUE(sd.ParseFromArray(buf, size));
    ReleaseSensorData(buf);
    return sd;
}

const vqosi::GroundTruth &truth(const vqosi::SensorData &sd)
{
    return sd.ground_truth().global_ground_truth();
}

TEST(OsiCodes, LaneTypesLineTypesAndColours)
{
    const std::pair<int, int> laneTypes[] = {{0, 2}, {13, 7}, {15, 6}, {16, 3}, {14, 1}, {-1, 1}, {17, 1}};
    for (auto [road, osi] : laneTypes) {
        vqosi::Lane lane;
        SetLaneType(&lane, road);
        EXPECT_EQ(lane.type(), osi) << road;
    }
    const std::pair<int, int> lineTypes[] = {{0, 2}, {1, 3}, {4, 3}, {8, 3}, {10, 3}, {2, 4}, {5, 4},
                                             {7, 4}, {3, 5}, {6, 5}, {9, 5}, {11, 1}, {-3, 1}};
    for (auto [road, osi] : lineTypes) {
        vqosi::LaneBoundary b;
        SetRMarkingType(&b, road);
        EXPECT_TRUE(b.has_type());
        EXPECT_EQ(b.type(), osi) << road;
    }
    const std::pair<const char *, int> colours[] = {
        {"1,1,0", 4}, {"1.0,1.0,1.0", 3}, {"0.5,0.5,0.5", 1}, {"", 3},       {nullptr, 3}, {"White", 1},
        {"white", 3}, {"yellow", 4},      {"red", 5},         {"0,0,1", 6},  {"0,1,0", 7}, {"1,0,0", 5},
        {"green", 7}, {"blue", 6},        {"1,1", 1},         {"1,1,1,1", 1}};
    for (auto [text, code] : colours) {
        tIF_Lane lane{};
        SetRMarkingColor(&lane, 1, text);
        EXPECT_EQ(lane.Color[1], code) << (text != nullptr ? text : "(null)");
        EXPECT_EQ(lane.Color[0], 0);
    }
}

// A marking is entered on the two lanes it separates, each with the half of a double line that
// faces it; one off the lane border, of no line type or at the outermost lane writes less.
TEST(OsiCodes, MarkingsAndBarriersOnTheLaneRecords)
{
    tRoadRoadMarking m{};
    m.lineType = 7; // "BrokenDblLineL"
    m.width = 0.2;
    m.material = const_cast<char *>("yellow");
    tIF_Lane lanes[4] = {};
    SetRMarking(lanes, 4, 2, 1, 1, m);
    EXPECT_EQ(lanes[2].LineType[1], 2);
    EXPECT_EQ(lanes[3].LineType[0], 1);
    for (const tIF_Lane *l : {&lanes[2], &lanes[3]}) {
        EXPECT_DOUBLE_EQ(l->DblOffset[l == &lanes[2] ? 1 : 0], 0.15);
        EXPECT_EQ(l->Color[l == &lanes[2] ? 1 : 0], 4);
    }
    EXPECT_EQ(lanes[2].LineType[0], 0);

    // Selectors that differ: the left of lane i and the right of lane i+1.
    tIF_Lane other[2] = {};
    m.lineType = 8; // "BrokenDblLineR"
    SetRMarking(other, 2, 0, 0, 1, m);
    EXPECT_EQ(other[0].LineType[0], 2);
    EXPECT_EQ(other[1].LineType[1], 1);

    tIF_Lane last[2] = {};
    m.lineType = 2;
    SetRMarking(last, 2, 1, 0, 0, m);
    EXPECT_EQ(last[1].LineType[1], 2);
    EXPECT_DOUBLE_EQ(last[1].DblOffset[1], 0);
    EXPECT_EQ(last[0].LineType[0] + last[0].LineType[1], 0);

    tIF_Lane none[2] = {};
    m.t = 0.1;
    SetRMarking(none, 2, 0, 1, 1, m);
    m.t = 0;
    m.lineType = 0;
    SetRMarking(none, 2, 0, 1, 1, m);
    m.lineType = 1;
    SetRMarking(none, 2, 0, 2, 1, m);
    for (const tIF_Lane &l : none)
        EXPECT_EQ(l.LineType[0] + l.LineType[1] + l.Color[0] + l.Color[1], 0);

    tRoadTrafficBarrier b{};
    b.t = 0.5;
    b.width = 0.3;
    b.height = 0.8;
    const struct {
        int sel, flag, side;
    } cases[] = {{1, 1, 0}, {0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {-2, 1, 1}};
    for (const auto &c : cases) {
        tIF_Lane l[1] = {};
        b.tRef = c.flag;
        SetTBarrier(l, 0, c.sel, b);
        EXPECT_EQ(l[0].Barrier[c.side], 1) << c.sel << " " << c.flag;
        EXPECT_EQ(l[0].Barrier[1 - c.side], 0);
        EXPECT_DOUBLE_EQ(l[0].BarrierA[c.side], 0.5);
        EXPECT_DOUBLE_EQ(l[0].BarrierB[c.side], 0.3);
        EXPECT_DOUBLE_EQ(l[0].BarrierC[c.side], 0.8);
    }
}

TEST(OsiCodes, RangeAndSuffix)
{
    radius = 300;
    height = 20;
    const double ego[3] = {0, 0, 0};
    const double edge[3] = {180, 240, 20}, beyond[3] = {180, 240.001, 0}, above[3] = {0, 0, -20.001};
    EXPECT_EQ(IsInRange(ego, edge), 1);
    EXPECT_EQ(IsInRange(ego, beyond), 0);
    EXPECT_EQ(IsInRange(ego, above), 0);
    // A range below zero holds nothing, not even the ego's own place.
    const double near[3] = {1, 1, 0};
    radius = -300;
    EXPECT_EQ(IsInRange(ego, near), 0);
    EXPECT_EQ(IsInRange(ego, ego), 0);
    radius = 300;
    height = -20;
    EXPECT_EQ(IsInRange(ego, ego), 0);
    height = 20;
    const char *name = "OSMPSensorDataIn.base.lo";
    EXPECT_EQ(find_suffix(name, ".base.lo"), name + 16);
    EXPECT_EQ(find_suffix(name, ".size"), nullptr);
    EXPECT_EQ(find_suffix(".lo", ".base.lo"), nullptr);
    EXPECT_EQ(find_suffix(name, ""), name + strlen(name));
}

// A kilometre of straight road with one lane each way in three lane sections (the second one
// 16 m long) and a broken double centre line, two speed-limit zones and a traffic light on
// mounts, a painting and a tunnel.
std::string roadText(const std::string &extra = "")
{
    std::string t = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                    "Link.0.RoadTunnel.0 = 700 0 750 0 0 0 0 0 0 Standard \"\"\n";
    for (int k = 0; k < 3; k++) {
        const std::string L = "Link.0.LaneSection." + std::to_string(k);
        t += L + ".Start = " + std::to_string(k == 0 ? 0 : k == 1 ? 500 : 516) + "\n";
        t += L + ".LaneL.0 = 0 3.5 3.5 0 0 0 0\n" + L + ".LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
        t += L + ".RoadMarking.0 = 0 0 0 1 0 0 0.2 0 7 0 0 0 0 1 0 0 white\n";
    }
    auto mount = [&](int i, double s, const std::string &part) {
        const std::string m = "Link.0.Mount." + std::to_string(i);
        t += m + " = " + std::to_string(s) + " 0 -5 0 1 1 0 0 0\n" + m + ".0 = " + part + "\n";
        if (part[0] == '0')
            t += m + ".0.Size = 0.6 0.6\n";
    };
    mount(0, 100, "0 2 0 0 0 0 0 -1 1 1 SpeedLimitZone \"\" \"\" 50 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0");
    mount(1, 120, "0 2 0 0 0 0 0 -1 1 1 SpeedLimitZone \"\" \"\" 30 0 0 ForNext \"\" \"\" 200 0 0 - \"\" \"\" 0 0 0");
    mount(2, 140, "1 4 0 0 0 0 0 TL1 -1 1 0 \"\" 3 0 10 2 10 2 0");
    t += "Link.0.RoadPainting.0 = 60 0 -1.75 100 5 1 0 Zone30_Text1\n";
    return t + extra + "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
}

class OsiRun : public testing::Test {
protected:
    void SetUp() override
    {
        vehicle = InfoNew();
        testRun = InfoNew();
        SimCore.VehicleInf = vehicle;
        SimCore.TestRun = testRun;
        SimCore.State = SCState_StartWait;
        // A car 4 m long from x = 0.5 to 4.5, 1.8 m wide, its body from 0.2 above the road up to 1.7 m:
        // its box reaches down to the road, where its wheels stand, 1.7 m high.
        const double skin[6] = {0.5, 0.9, 0.2, 4.5, -0.9, 1.7};
        memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
        Vehicle.Cfg.Wheel[0].pos[0] = Vehicle.Cfg.Wheel[1].pos[0] = 3.7;
        Vehicle.Cfg.Wheel[0].pos[1] = 0.8;
        Vehicle.Cfg.Wheel[1].pos[1] = -0.8;
        Vehicle.Cfg.Wheel[2].pos[0] = Vehicle.Cfg.Wheel[3].pos[0] = 1.0;
    }
    void TearDown() override
    {
        Delete_OSI();
        if (Env.Road != nullptr)
            RoadDelete(Env.Road);
        Env = tEnvironment{};
        Vehicle = tVehicle{};
        DrivMan = tDrivMan{};
        SimCore = tSimCore{};
        TrfLight = tTrfLight{};
        InfoDelete(vehicle);
        InfoDelete(testRun);
    }
    void road(const std::string &text, const char *route = "Straight")
    {
        const auto path = vqtest::ScratchDir() / "osi.rd6";
        std::ofstream(path) << text;
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfoFile(Env.Road, path.c_str()), 0);
        Env.RouteId = RoadRouteGetIdByName(Env.Road, route);
        Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
    }
    void keys(tInfos *inf, const std::string &text)
    {
        ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0);
    }
    // The ego's bounding-box centre at route s (no "OSI" sensor: the vehicle frame is the origin).
    void egoAt(double s)
    {
        Vehicle.sRoad = s + Vehicle.Cfg.Wheel[0].pos[0];
        Vehicle.Fr1.t_0[0] = s;
        Vehicle.Fr1.t_0[1] = -1.75;
    }
    tInfos *vehicle = nullptr, *testRun = nullptr;
    vqtest::LogCapture log{"", true};
};

// The frame of one message: both timestamps, the ego first with its flag, lights and dimensions
// (length and height between the skin's ends), the environment's codes.
TEST_F(OsiRun, TimestampsEgoLightsAndEnvironment)
{
    road(roadText());
    ASSERT_EQ(Init_OSI(), 0);
    EXPECT_TRUE(log.has("Inertial Sensor for OSI not found", LogKind_Err));
    SimCore.Time = 12.25;
    Env.StartTimeOfDay = 23 * 3600 + 59 * 60 + 50;
    Env.AirPressure = 1.013;
    Env.Temperature = 290;
    DrivMan.Indicator = 1;
    DrivMan.Hazard = 1;
    DrivMan.MainLight = 2;
    egoAt(100);
    vqosi::SensorData sd = sensorData();
    const vqosi::GroundTruth &gt = truth(sd);
    for (const vqosi::Timestamp &ts : {sd.timestamp(), gt.timestamp()}) {
        EXPECT_EQ(ts.seconds(), 12);
        EXPECT_EQ(ts.nanos(), 250000000);
    }
    EXPECT_EQ(gt.version().major() * 10000 + gt.version().minor() * 100 + gt.version().patch(), 20200u);
    ASSERT_GE(gt.vehicle_size(), 1);
    const vqosi::Vehicle &ego = gt.vehicle(0);
    EXPECT_TRUE(ego.ego_vehicle());
    EXPECT_EQ(ego.type(), vqosi::Vehicle::TYPE_CAR);
    EXPECT_EQ(sd.id().value(), ego.id().value());
    EXPECT_DOUBLE_EQ(ego.base().dimension().length(), 4.0);
    EXPECT_DOUBLE_EQ(ego.base().dimension().width(), 1.8);
    EXPECT_DOUBLE_EQ(ego.base().dimension().height(), 1.7);
    EXPECT_DOUBLE_EQ(ego.base().position().x(), 100);
    EXPECT_EQ(ego.light_state().indicator_state(), 5);
    EXPECT_EQ(ego.light_state().head_light(), 3);
    EXPECT_EQ(ego.light_state().high_beam(), 2);
    EXPECT_EQ(ego.light_state().brake_light_state(), 2);
    EXPECT_EQ(ego.light_state().license_plate_illumination_rear(), 2);
    EXPECT_FALSE(ego.has_trailer());
    EXPECT_FALSE(ego.has_trailer_id());
    EXPECT_EQ(ego.driver().value(), 1u);
    // Without the sensor the axle vectors start at the vehicle frame's origin.
    EXPECT_DOUBLE_EQ(ego.bbcenter_to_front().x(), 3.7);
    EXPECT_DOUBLE_EQ(ego.bbcenter_to_rear().x(), 1.0);
    ASSERT_GE(ego.assigned_lane_size(), 1);
    EXPECT_GT(ego.assigned_lane(0).value(), 0u);
    EXPECT_DOUBLE_EQ(gt.environmental_conditions().atmospheric_pressure(), 101300);
    EXPECT_EQ(gt.environmental_conditions().time_of_day().seconds_from_midnight(), 86402u);
    SimCore.Time = 20;
    EXPECT_EQ(truth(sensorData()).environmental_conditions().time_of_day().seconds_from_midnight(), 86410u);

    const struct {
        double rain, vis;
        int precipitation, fog;
    } weather[] = {
        {0, 1e5, 2, 2},    {0.1, 50, 3, 8},  {0.5, 40000, 4, 2}, {1.9, 39999, 5, 3},
        {8.1, 4000, 6, 4}, {34, 2000, 7, 5}, {134, 1000, 8, 6},  {0.09, 200, 2, 7},
        {NAN, 49.9, 1, 9}, {1, -1, 4, 1},    {1, NAN, 4, 1},
    };
    for (const auto &w : weather) {
        Env.RainRate = w.rain;
        Env.VisRangeInFog = w.vis;
        const vqosi::EnvironmentalConditions e = truth(sensorData()).environmental_conditions();
        EXPECT_EQ(e.precipitation(), w.precipitation) << w.rain;
        EXPECT_EQ(e.fog(), w.fog) << w.vis;
    }
}

// Both stamps and the time of day carry the cycle's time, although the core's time, a sum of 1 ms
// steps, lies a hair beside it (49.99999999997 s at 50 s).
TEST_F(OsiRun, StampsOnTheCyclesTime)
{
    road(roadText());
    ASSERT_EQ(Init_OSI(), 0);
    Env.StartTimeOfDay = 23 * 3600 + 59 * 60 + 50;
    egoAt(100);
    const struct {
        long cycles;
        int64_t seconds;
        int32_t nanos;
    } cases[] = {{12250, 12, 250000000}, {50000, 50, 0}};
    double t = 0;
    long cycles = 0;
    for (const auto &c : cases) {
        for (; cycles < c.cycles; cycles++)
            t += 0.001;
        SCOPED_TRACE(c.cycles);
        ASSERT_NE(t, (double)c.seconds + c.nanos * 1e-9); // the sum is off the cycle's time
        SimCore.Time = t;
        const vqosi::SensorData sd = sensorData();
        for (const vqosi::Timestamp &ts : {sd.timestamp(), truth(sd).timestamp()}) {
            EXPECT_EQ(ts.seconds(), c.seconds);
            EXPECT_EQ(ts.nanos(), c.nanos);
        }
        EXPECT_EQ(truth(sd).environmental_conditions().time_of_day().seconds_from_midnight(), 86390 + c.seconds);
    }
}

// Lanes along the window of the route around the ego: [0, 400] for the ego at 100 with the range
// 300; the 16 m section sampled in 4 points; the broken double centre line seen from both lanes.
TEST_F(OsiRun, LanesAlongTheRouteWindow)
{
    road(roadText());
    ASSERT_EQ(Init_OSI(), 0);
    ASSERT_EQ(initData.PathMode == 1 || initData.PathMode == -1, true);
    egoAt(100);
    vqosi::GroundTruth gt = truth(sensorData());
    // Each side holds its driving lane and, outside it, the road's roadside strip.
    ASSERT_EQ(gt.lane_size(), 4);
    double sMin = 1e9, sMax = -1e9;
    for (const vqosi::Lane &lane : gt.lane()) {
        ASSERT_GE(lane.center_line_size(), 2);
        for (const vqosi::Vector3d &p : lane.center_line()) {
            sMin = std::fmin(sMin, p.x());
            sMax = std::fmax(sMax, p.x());
        }
        const bool driving = &lane == &gt.lane(0) || &lane == &gt.lane(2);
        EXPECT_EQ(lane.type(), driving ? vqosi::Lane::TYPE_NORMAL : vqosi::Lane::TYPE_OTHER);
        EXPECT_EQ(lane.lane_framing(), vqosi::Lane::LANE_FRAMING_OPEN);
        EXPECT_EQ(lane.center_line_size(), 55); // 400 m every 7.5 m and the end
        ASSERT_EQ(lane.lane_boundary_size(), 2);
        EXPECT_EQ(lane.lane_boundary(0).location(), vqosi::LaneBoundary::BOUNDARY_LOCATION_LEFT);
        EXPECT_EQ(lane.lane_boundary(1).location(), vqosi::LaneBoundary::BOUNDARY_LOCATION_RIGHT);
        EXPECT_EQ(lane.lane_boundary(0).boundary_line_size(), lane.center_line_size());
        EXPECT_EQ(lane.left_adjacent_lane_id_size() + lane.right_adjacent_lane_id_size(), driving ? 2 : 1);
    }
    EXPECT_NEAR(sMin, 0, 1e-6);
    EXPECT_NEAR(sMax, 400, 1e-6);
    // Left lane 0 sees the broken half on its right, right lane 0 the solid half on its left; the
    // line's side of each lane depends on its direction of travel.
    const vqosi::Lane &left = gt.lane(0), &right = gt.lane(2);
    const bool leftForward = initData.PathMode == 1;
    const vqosi::LaneBoundary &leftLine = left.lane_boundary(leftForward ? 1 : 0);
    const vqosi::LaneBoundary &rightLine = right.lane_boundary(leftForward ? 1 : 0);
    EXPECT_EQ(leftLine.type(), vqosi::LaneBoundary::TYPE_DASHED_LINE);
    EXPECT_EQ(rightLine.type(), vqosi::LaneBoundary::TYPE_SOLID_LINE);
    EXPECT_EQ(leftLine.color(), vqosi::LaneBoundary::COLOR_WHITE);
    EXPECT_EQ(left.lane_boundary(leftForward ? 0 : 1).type(), vqosi::LaneBoundary::TYPE_NO_LINE);
    // The line's point at the section start carries its width; the double line moves both
    // boundaries 0.75 widths off the middle of the line, towards each lane.
    const vqosi::BoundaryPoint &p0 =
        leftForward ? leftLine.boundary_line(0) : leftLine.boundary_line(leftLine.boundary_line_size() - 1);
    EXPECT_DOUBLE_EQ(p0.boundary_width(), 0.2);
    EXPECT_NEAR(p0.position().y(), 0.15, 1e-9);
    // Its neighbours: the right lane towards the reference line, the roadside strip outside.
    const auto &inner = initData.PathMode == 1 ? left.right_adjacent_lane_id() : left.left_adjacent_lane_id();
    const auto &outer = initData.PathMode == 1 ? left.left_adjacent_lane_id() : left.right_adjacent_lane_id();
    ASSERT_EQ(inner.size(), 1);
    ASSERT_EQ(outer.size(), 1);
    EXPECT_EQ(inner[0].value(), right.id().value());
    EXPECT_EQ(outer[0].value(), gt.lane(1).id().value());

    // The ego at 600: the window [300, 900] holds the 16 m section [500, 516] and the tunnel.
    egoAt(600);
    gt = truth(sensorData());
    ASSERT_EQ(gt.lane_size(), 12);
    EXPECT_EQ(gt.lane(4).center_line_size(), 4);
    EXPECT_NEAR(gt.lane(4).center_line(leftForward ? 3 : 0).x() - gt.lane(4).center_line(leftForward ? 2 : 1).x(), 1,
                1e-6);
    EXPECT_EQ(gt.lane(8).lane_framing(), vqosi::Lane::LANE_FRAMING_TUNNEL);
    EXPECT_EQ(gt.lane(0).lane_framing(), vqosi::Lane::LANE_FRAMING_OPEN);
}

// The bytes handed out are exactly those protobuf writes for the message they hold (the lanes,
// kept serialised between cycles and written without building messages, included): checked on
// a window of three sections with a tunnel and a barrier, and again after the ego moved.
TEST_F(OsiRun, TheBytesAreProtobufsOwnSerialisation)
{
    road(roadText("Link.0.LaneSection.0.LaneR.0.TrafficBarrier.0 = 0 0 500 0 0.4 1 0.3 0.8 0 0 0 0 0 0 0 0 0\n"));
    ASSERT_EQ(Init_OSI(), 0);
    for (double s : {100.0, 600.0, 600.0, 612.5}) {
        SCOPED_TRACE(s);
        egoAt(s);
        void *buf = nullptr;
        int size = 0;
        CreateSensorData(&buf, &size);
        ASSERT_NE(buf, nullptr);
        const std::string bytes(static_cast<const char *>(buf), (size_t)size);
        ReleaseSensorData(buf);
        vqosi::SensorData sd;
        ASSERT_TRUE(sd.ParseFromString(bytes));
        EXPECT_TRUE(bytes == sd.SerializeAsString());
        EXPECT_GT(truth(sd).lane_size(), 0);
    }
    egoAt(100);
    const vqosi::GroundTruth gt = truth(sensorData());
    // The barrier bounds the right lane (its flag 1: the lane's left side) as a third boundary;
    // its point at the section start carries the barrier's width and height.
    const vqosi::Lane &lane = gt.lane(2);
    ASSERT_EQ(lane.lane_boundary_size(), 3);
    const vqosi::LaneBoundary &b = lane.lane_boundary(2);
    EXPECT_EQ(b.location(), vqosi::LaneBoundary::BOUNDARY_LOCATION_OTHER);
    EXPECT_EQ(b.type(), vqosi::LaneBoundary::TYPE_GUARD_RAIL);
    const bool forward = initData.PathMode != 1; // a right lane
    const vqosi::BoundaryPoint &first = b.boundary_line(forward ? 0 : b.boundary_line_size() - 1);
    EXPECT_DOUBLE_EQ(first.boundary_width(), 0.3);
    EXPECT_DOUBLE_EQ(first.boundary_height(), 0.8);
    EXPECT_FALSE(b.boundary_line(forward ? 1 : 0).has_boundary_width());
}

std::string circuitText()
{
    std::ifstream in(VQ_EXAMPLES_DIR "/QuickStart/Data/Road/Circuit.rd6");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double distance(const vqosi::Vector3d &p, const vqosi::Vector3d &q)
{
    return std::hypot(p.x() - q.x(), p.y() - q.y(), p.z() - q.z());
}

// The road's own point of the route at (s, t).
std::array<double, 3> routeXyz(double s, double t)
{
    tRoadEval *h = RoadNewRoadEval(Env.Road, 0, 6, "test");
    RoadEvalSetRoute(h, Env.RouteId, 0);
    tRoadRouteEvalIn in{};
    in.s = s;
    in.t = t;
    tRoadRouteEvalResult r{};
    EXPECT_EQ(RoadRouteEval(h, nullptr, 0, &in, &r), 0);
    RoadDeleteRoadEval(h);
    return {r.xyz[0], r.xyz[1], r.xyz[2]};
}

void expectAt(const vqosi::Vector3d &p, const std::array<double, 3> &xyz)
{
    EXPECT_NEAR(p.x(), xyz[0], 1e-6);
    EXPECT_NEAR(p.y(), xyz[1], 1e-6);
    EXPECT_NEAR(p.z(), xyz[2], 1e-6);
}

// The example's circuit, a closed route of one link that leaves the junction at its start and comes
// back into it: in every position, on the junction's boundary and across the line alike, its four
// lanes over the whole window, behind the line the circuit's end and ahead of it its start; the
// junction between them the one long step of a centre line.
TEST_F(OsiRun, LanesAllRoundAClosedRouteThroughAJunction)
{
    road(circuitText(), "Circuit");
    ASSERT_EQ(Init_OSI(), 0);
    const double loop = route_length; // the link's 635.3 m and 16 m across the junction
    ASSERT_NEAR(loop, 651.327, 1e-3);
    for (double sc = -2; sc < loop + 2; sc += 0.7) {
        SCOPED_TRACE(sc);
        egoAt(sc);
        const vqosi::GroundTruth gt = truth(sensorData());
        ASSERT_EQ(gt.lane_size(), 4);
        std::set<uint64_t> ids;
        for (const vqosi::Lane &lane : gt.lane()) {
            ids.insert(lane.id().value());
            // 600 m of window (16 m of it on the junction when it holds the line), a point every
            // 7.5 m and at the window's edges.
            EXPECT_GE(lane.center_line_size(), 78);
            EXPECT_LE(lane.center_line_size(), 83);
            int jumps = 0;
            for (int k = 1; k < lane.center_line_size(); k++) {
                const double d = distance(lane.center_line(k - 1), lane.center_line(k));
                EXPECT_GT(d, 0.0009) << k;
                if (d > 9) {
                    jumps++;
                    EXPECT_NEAR(d, 16, 0.05) << k;
                }
            }
            EXPECT_LE(jumps, 1);
        }
        EXPECT_EQ(ids.size(), 4u);
    }

    // 2 m past the line the window begins 298 m before the circuit's end; 11 m before the end it
    // runs on to 289 m past the start. A lane in the route's direction begins at the window's start.
    const bool leftForward = initData.PathMode == 1;
    const int lane = leftForward ? 0 : 2;
    const double t = leftForward ? 1.75 : -1.75;
    const struct {
        double sc, first, last;
    } windows[] = {{2, loop + 2 - 300, 302}, {640, 340, 640 + 300 - loop}};
    for (const auto &w : windows) {
        SCOPED_TRACE(w.sc);
        egoAt(w.sc);
        const vqosi::GroundTruth gt = truth(sensorData());
        const auto &c = gt.lane(lane).center_line();
        expectAt(c[0], routeXyz(w.first, t));
        expectAt(c[c.size() - 1], routeXyz(w.last, t));
    }
}

// An open route that starts at a junction: the circuit's stub driven away from the junction has
// its lanes from the junction's boundary on.
TEST_F(OsiRun, LanesOfAnOpenRouteFromAJunction)
{
    road(circuitText() + "Route.1.Name = Stub\nRoute.1.LinkList:\n\t1 0\n", "Stub");
    ASSERT_EQ(Init_OSI(), 0);
    const bool leftForward = initData.PathMode == 1;
    for (double sc : {0.0, 1.9, 30.0}) {
        SCOPED_TRACE(sc);
        egoAt(sc);
        const vqosi::GroundTruth gt = truth(sensorData());
        ASSERT_GE(gt.lane_size(), 2);
        const vqosi::Lane &lane = gt.lane(leftForward ? 0 : gt.lane_size() / 2);
        expectAt(lane.center_line(0), routeXyz(0, leftForward ? 1.5 : -1.5));
        expectAt(lane.center_line(lane.center_line_size() - 1), routeXyz(route_length, leftForward ? 1.5 : -1.5));
    }
}

// The lanes kept from cycle to cycle while the ego drives on, over section boundaries, with the
// window's edge on one, into a tunnel and back, are those looked up afresh at each position.
TEST_F(OsiRun, KeptLanesAreThoseLookedUpAfresh)
{
    road(roadText("Link.0.LaneSection.0.LaneR.0.TrafficBarrier.0 = 0 0 500 0 0.4 1 0.3 0.8 0 0 0 0 0 0 0 0 0\n"));
    ASSERT_EQ(Init_OSI(), 0);
    std::vector<double> positions = {100, 100, 200, 216};
    for (double s = 150; s < 560; s += 3.7)
        positions.push_back(s);
    for (double s = 560; s > 480; s -= 1.3)
        positions.push_back(s);
    auto lanes = [this](double s) {
        egoAt(s);
        const vqosi::SensorData sd = sensorData();
        std::string bytes;
        for (const vqosi::Lane &lane : truth(sd).lane())
            bytes += lane.SerializeAsString();
        return bytes;
    };
    std::vector<std::string> kept;
    for (double s : positions)
        kept.push_back(lanes(s));
    for (size_t k = 0; k < positions.size(); k++) {
        SCOPED_TRACE(positions[k]);
        osiout::clearLaneCache();
        EXPECT_TRUE(lanes(positions[k]) == kept[k]);
    }
}

// Signs, lights and paintings of the route: the zone of 50 is a sign of no known type without a
// value, that of 30 has both and its supplementary sign; the light takes its controller's phase.
TEST_F(OsiRun, SignsLightsAndPaintings)
{
    road(roadText());
    ASSERT_EQ(Init_OSI(), 0);
    ASSERT_EQ(initData.nTrfSign, 2);
    ASSERT_EQ(initData.nTrfLight, 1);
    ASSERT_EQ(initData.nRoadPainting, 1);
    tTrfLightObj light{};
    light.ObjId = initData.TrfLights[0].Id;
    light.State = 1;
    TrfLight.nLights = 1;
    TrfLight.Objs = &light;
    egoAt(100);
    const vqosi::GroundTruth gt = truth(sensorData());
    ASSERT_EQ(gt.traffic_sign_size(), 2);
    EXPECT_EQ(gt.traffic_sign(0).type(), 1);
    EXPECT_DOUBLE_EQ(gt.traffic_sign(0).value(), -1);
    EXPECT_EQ(gt.traffic_sign(0).supplementary_sign_size(), 0);
    EXPECT_EQ(gt.traffic_sign(1).type(), vqosi::TrafficSign::TYPE_ZONE_30_BEGIN);
    EXPECT_DOUBLE_EQ(gt.traffic_sign(1).value(), 30);
    EXPECT_EQ(gt.traffic_sign(1).variability(), vqosi::TrafficSign::VARIABILITY_FIXED);
    ASSERT_EQ(gt.traffic_sign(1).supplementary_sign_size(), 1);
    EXPECT_EQ(gt.traffic_sign(1).supplementary_sign(0).type(), vqosi::SupplementarySign::TYPE_VALID_FOR_DISTANCE);
    EXPECT_DOUBLE_EQ(gt.traffic_sign(1).supplementary_sign(0).value_1(), 200);
    EXPECT_FALSE(gt.traffic_sign(1).supplementary_sign(0).has_value_2());
    EXPECT_DOUBLE_EQ(gt.traffic_sign(1).base().dimension().length(), 1e-9);
    EXPECT_EQ(gt.traffic_sign(1).base().base_polygon_size(), 4);
    EXPECT_EQ(gt.traffic_sign(1).assigned_lane_size(), 2); // its side: driving lane and roadside

    ASSERT_EQ(gt.traffic_light_size(), 1);
    const vqosi::TrafficLight &l = gt.traffic_light(0);
    EXPECT_EQ(l.light_state().color(), 6);
    EXPECT_EQ(l.light_state().mode(), 3);
    EXPECT_EQ(l.type(), 2);
    EXPECT_EQ(l.shape(), 2);
    EXPECT_EQ(l.green_arrow(), 2);
    EXPECT_DOUBLE_EQ(l.base().dimension().width(), 0.266);
    EXPECT_DOUBLE_EQ(l.base().dimension().length(), 0.3);

    ASSERT_EQ(gt.road_marking_size(), 1);
    EXPECT_EQ(gt.road_marking(0).type(), vqosi::RoadMarking::TYPE_SPEED_LIMIT);
    EXPECT_DOUBLE_EQ(gt.road_marking(0).value(), 30);
    EXPECT_NEAR(gt.road_marking(0).base().position().x(), 60, 1e-6);
    EXPECT_NEAR(gt.road_marking(0).base().position().y(), -1.75, 1e-6);
    EXPECT_EQ(gt.road_marking(0).assigned_lane_size(), 1);

    // A light that its controller does not know keeps its fields but has no phase; a move of the
    // ego past the range leaves signs, lights and paintings out.
    light.ObjId = -5;
    EXPECT_FALSE(truth(sensorData()).traffic_light(0).has_light_state());
    egoAt(700);
    const vqosi::GroundTruth far = truth(sensorData());
    EXPECT_EQ(far.traffic_sign_size() + far.traffic_light_size() + far.road_marking_size(), 0);
}

// A set-up that ends early (no route) warns once, naming the step, and the sensor data carry the
// ego alone; a sample distance of zero is replaced with a warning.
TEST_F(OsiRun, FailedSetUpGivesTheEgoAlone)
{
    road(roadText());
    keys(vehicle, "OSI_Param.SampleDist = 0\n");
    Env.RouteId = -1;
    EXPECT_EQ(Init_OSI(), -1);
    EXPECT_EQ(log.count("OSI: set-up failed in RoadRouteGetLength"), 1);
    EXPECT_TRUE(log.has("OSI_Param.SampleDist = 0 in file 'memory block' must be a positive number; 7.5 m is used",
                        LogKind_Warn));
    EXPECT_DOUBLE_EQ(s_dist, 7.5);
    egoAt(100);
    const vqosi::GroundTruth gt = truth(sensorData());
    EXPECT_EQ(gt.vehicle_size(), 1);
    EXPECT_EQ(gt.lane_size() + gt.traffic_sign_size() + gt.traffic_light_size() + gt.road_marking_size(), 0);
    EXPECT_TRUE(gt.has_environmental_conditions());

    // Rebuilt with the route, the run's data are whole again.
    Env.RouteId = RoadRouteGetIdByName(Env.Road, "Straight");
    ASSERT_EQ(Init_OSI(), 0);
    EXPECT_GT(truth(sensorData()).lane_size(), 0);
}

// OSI parameters out of bounds, named with their file: a range that is not a positive number is
// taken as it is, with a warning (no object is in the view); lane points closer than half a metre
// are spread to it with a warning (not a message of megabytes); an outer skin the car derives is
// warned of, one that is not finite is an error.
TEST_F(OsiRun, ParametersOutOfBoundsNameKeyAndFile)
{
    road(roadText());
    const auto file = vqtest::ScratchDir() / "OsiCar";
    const struct {
        const char *keys, *message;
        int kind;
        double radius, height, sDist;
    } cases[] = {
        {"OSI_Param.Radius = -100\n",
         "OSI_Param.Radius = -100 in file '%s' is not a positive number of metres: no object is in the OSI view",
         LogKind_Warn, -100, 20, 7.5},
        {"OSI_Param.Height = -5\n",
         "OSI_Param.Height = -5 in file '%s' is not a positive number of metres: no object is in the OSI view",
         LogKind_Warn, 300, -5, 7.5},
        {"OSI_Param.Radius = 0\n", "OSI_Param.Radius = 0 in file '%s' is not a positive", LogKind_Warn, 0, 20, 7.5},
        {"OSI_Param.SampleDist = 0.01\n",
         "OSI_Param.SampleDist = 0.01 in file '%s' is below the least distance of the lane points, 0.5 m, which is "
         "used",
         LogKind_Warn, 300, 20, 0.5},
        {"OSI_Param.SampleDist = 1e-09\n", "OSI_Param.SampleDist = 1e-09 in file '%s' is below", LogKind_Warn, 300, 20,
         0.5},
        {"OSI_Param.SampleDist = -2\n", "OSI_Param.SampleDist = -2 in file '%s' must be a positive number",
         LogKind_Warn, 300, 20, 7.5},
        // An outer skin of five numbers: the car derives a box of its own, which the OSI output takes.
        {"Vehicle.OuterSkin = 0.5 0.9 0.2 4.5 -0.9\n",
         "Vehicle.OuterSkin = 0.5 0.9 0.2 4.5 -0.9 in file '%s' is not six numbers, the rear lower and the front "
         "upper corner (x y z each): the OSI output's box of the ego is the one the car derives from its wheels",
         LogKind_Warn, 300, 20, 7.5},
        {"OSI_Param.Radius = 100\nOSI_Param.Height = 5\nOSI_Param.SampleDist = 0.5\n", nullptr, 0, 100, 5, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keys);
        std::ofstream(file) << "#INFOFILE1.1 - Do not remove this line!\n" << c.keys;
        InfoDelete(vehicle);
        vehicle = InfoNew();
        SimCore.VehicleInf = vehicle;
        ASSERT_EQ(InfoRead(nullptr, vehicle, file.c_str()), 0);
        log.clear();
        ASSERT_EQ(Init_OSI(), 0);
        if (c.message != nullptr) {
            char text[512];
            snprintf(text, sizeof text, c.message, file.c_str());
            EXPECT_TRUE(log.has(text, c.kind)) << text;
        } else {
            EXPECT_FALSE(log.has("OSI_Param", -1));
        }
        EXPECT_EQ(radius, c.radius);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(s_dist, c.sDist);
        EXPECT_EQ(ego_vhcl.Length, Vehicle.Cfg.OuterSkin[3] - Vehicle.Cfg.OuterSkin[0]); // the car's box
    }
    // Half a metre apart: the window of 200 m, [0, 200], in 401 points.
    egoAt(100);
    EXPECT_EQ(truth(sensorData()).lane(0).center_line_size(), 401);

    log.clear();
    Vehicle.Cfg.OuterSkin[3] = INFINITY;
    ASSERT_EQ(Init_OSI(), 0);
    EXPECT_TRUE(log.has("Vehicle.OuterSkin in file '" + file.string() + "' holds a value that is not a finite number",
                        LogKind_Err));
    EXPECT_TRUE(std::isfinite(truth(sensorData()).vehicle(0).base().dimension().length()));

    // A skin without length: its corners the wrong way round along x.
    log.clear();
    Vehicle.Cfg.OuterSkin[3] = 0.5;
    ASSERT_EQ(Init_OSI(), 0);
    EXPECT_TRUE(log.has("Vehicle.OuterSkin = 0.5 0.9 0.2 0.5 -0.9 1.7 in file '" + file.string() +
                            "' spans no box (length 0, width 1.8, height 1.7 m",
                        LogKind_Err));
}

// The traffic records of the set-up and the messages they become: a closed contour and a half one
// mirrored as base polygons around the box centre, a four-wheeled object's axle vectors from its
// overhangs, the class from the geometry where the class name is none of the table's; the object
// kind and motion kind, not the class, decide the message. A traffic object of id 0 moves the ego's
// id past the traffic's. A tunnel on a link run against its direction lies at the mirrored route s.
TEST_F(OsiRun, TrafficRecordsAndTheMessagesTheyBecome)
{
    road(roadText("Route.1.Name = Back\nRoute.1.LinkList:\n\t0 1\n"), "Back");
    InfoParam_Init();
    DDictInit();
    ObjId_Offset = tObjIdOffset{};
    ASSERT_EQ(Traffic_Init(), 0);
    keys(testRun, "Traffic.N = 4\n"
                  "Traffic.0.Name = Walker\nTraffic.0.ObjectKind = Movable\nTraffic.0.ObjectClass = "
                  "Car\nTraffic.0.Motion.Kind = Pedestrian\n"
                  "Traffic.0.Basics.Contour.Mirror = 0\nTraffic.0.Basics.Contour:\n\t0 0\n\t4 1\n\t4 -1\n\t0 0\n"
                  "Traffic.0.Init.Road = 600 1.75\n"
                  "Traffic.1.Name = Crowd\nTraffic.1.ObjectKind = Movable\nTraffic.1.ObjectClass = People\n"
                  "Traffic.1.Basics.Contour:\n\t0 0\n\t2 1\n\t4 0\nTraffic.1.Init.Road = 650 1.75\n"
                  "Traffic.2.Name = Lorry\nTraffic.2.ObjectKind = Movable\nTraffic.2.ObjectClass = "
                  "Truck\nTraffic.2.Motion.Kind = 4Wheel\n"
                  "Traffic.2.Basics.Dimension = 10 2.5 3.5\nTraffic.2.Basics.Offset = 0.3\n"
                  "Traffic.2.Motion.Overhang = 1.2 2.8\nTraffic.2.Init.Road = 700 -1.75\n"
                  "Traffic.3.Name = Post\nTraffic.3.ObjectKind = StatWithName\nTraffic.3.ObjectClass = Unknown\n"
                  "Traffic.3.Movie.Geometry = Misc/GuidePost.obj\nTraffic.3.Init.Road = 620 -4\n");
    ASSERT_EQ(Traffic_New(testRun, Env.Road), 0) << (log.problems().empty() ? "" : log.problems()[0]);
    ASSERT_EQ(Init_OSI(), 0);
    ASSERT_EQ(cFrame, 1);
    EXPECT_NEAR(rFrames[0].sBegin, 250, 1e-9);
    EXPECT_NEAR(rFrames[0].sEnd, 300, 1e-9);
    EXPECT_EQ(rFrames[0].Kind, 1);

    ASSERT_EQ(initData.nTrfObj, 4);
    const int classes[4] = {2, 7, 3, 12};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(trf_obj[i].Class, classes[i]) << i;
    const std::vector<std::vector<tIF_Point2d>> polygons = {
        {{-2, 0}, {2, -1}, {2, 1}},          // rows 3 .. 1 of the closed contour, 4 m long
        {{2, 0}, {0, 1}, {-2, 0}, {0, -1}}}; // rows 2 .. 1, then 0 .. 1 mirrored
    for (int i = 0; i < 2; i++) {
        ASSERT_EQ(trf_obj[i].nPoints, (int)polygons[i].size()) << i;
        for (size_t k = 0; k < polygons[i].size(); k++) {
            EXPECT_DOUBLE_EQ(trf_obj[i].Polygon[k].x, polygons[i][k].x) << i << " " << k;
            EXPECT_DOUBLE_EQ(trf_obj[i].Polygon[k].y, polygons[i][k].y) << i << " " << k;
        }
    }
    // Its box from the road to its top, 3.5 m above its underside at 0.3 m; its axles 0.4 m above
    // the road: zA = z offset - (height + z offset) / 2 + 0.1 = 0.3 - 1.9 + 0.1
    const tIF_Vhcl &lorry = trf_obj[2];
    EXPECT_DOUBLE_EQ(lorry.Height, 3.8);
    EXPECT_DOUBLE_EQ(lorry.BBCenter2Front[2] + lorry.Height / 2, 0.4);
    EXPECT_DOUBLE_EQ(lorry.BBCenter2Front[0], 5 - 1.2);
    EXPECT_DOUBLE_EQ(lorry.BBCenter2Rear[0], 2.8 - 5);
    EXPECT_DOUBLE_EQ(lorry.BBCenter2Front[2], -1.5);
    EXPECT_DOUBLE_EQ(lorry.BBCenter2Rear[2], -1.5);
    EXPECT_EQ(trf_obj[0].Id, 0);
    EXPECT_EQ(ego_vhcl.Id, 4);

    egoAt(640);
    const vqosi::SensorData sd = sensorData();
    const vqosi::GroundTruth &gt = truth(sd);
    EXPECT_EQ(sd.id().value(), 4u);
    ASSERT_EQ(gt.moving_object_size(), 1);
    EXPECT_EQ(gt.moving_object(0).type(), vqosi::MovingObject::TYPE_OTHER); // a car that walks
    EXPECT_EQ(gt.moving_object(0).base().base_polygon_size(), 3);
    ASSERT_EQ(gt.vehicle_size(), 3);
    EXPECT_EQ(gt.vehicle(1).type(), vqosi::Vehicle::TYPE_OTHER); // people on a course
    EXPECT_EQ(gt.vehicle(1).base().base_polygon_size(), 4);
    EXPECT_EQ(gt.vehicle(2).type(), vqosi::Vehicle::TYPE_TRUCK);
    EXPECT_DOUBLE_EQ(gt.vehicle(2).bbcenter_to_front().x(), 3.8);
    ASSERT_EQ(gt.stationary_object_size(), 1);
    EXPECT_EQ(gt.stationary_object(0).type(), vqosi::StationaryObject::TYPE_REFLECTOR_POST);

    Delete_OSI();
    Traffic_Cleanup();
    DDictUninit();
}

// Sign files are looked up by names from the road: one that could leave the sign directory is
// refused and the sign keeps no size.
TEST_F(OsiRun, SignFileNamesFromTheRoadStayInTheSignDirectory)
{
    road(roadText(
        "Link.0.Mount.3 = 200 0 -5 0 1 1 0 0 0\nLink.0.Mount.3.0 = 0 2 0 0 0 0 0 -1 1 1 ..Stop \"\" \"\" 0 0 0 - "
        "\"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\nLink.0.Mount.3.0.Size = 0.6 0.6\n"));
    ASSERT_EQ(Init_OSI(), 0);
    ASSERT_EQ(initData.nTrfSign, 3);
    EXPECT_TRUE(
        log.has("Can't read TrfSign Infofile TrafficSigns/DEU/..Stop.trfsign: the name must not hold", LogKind_Warn));
    EXPECT_DOUBLE_EQ(initData.TrfSigns[2].Width, 0);
}

} // namespace
