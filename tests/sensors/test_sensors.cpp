// The environment sensors through their public functions on a small road read from a file: the
// lanes around the active one and the deviation angle, the road sensor's preview point on open and
// closed routes, the slip-angle sensor's speed threshold, the order of inertial sensors of car
// and trailer, the line sensor's selection indexes, and the limit on sensors of a kind.
#include "InertialSensor.h"
#include "LineSensor.h"
#include "PylonDetect.h"
#include "RoadSensor.h"
#include "SensorCommon.h"
#include "Sensors.h"
#include "TSignSensor.h"

#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "Road.h"
#include "RoadEval.h"
#include "RoadFile.h"
#include "Scratchpad.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VqTestScratch.h"
#include "common/LogCapture.h"
#include "sensors_e2e_roads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// ---- lanes and deviation angle -----------------------------------------------------------------

tRoadLaneList lanes(int nLeft, int nRight, int iAct, int right)
{
    tRoadLaneList l{};
    l.nLeft = nLeft;
    l.nRight = nRight;
    l.iAct = iAct;
    l.actIsRight = right;
    for (int k = 0; k < RoadLaneList_Max; k++) {
        l.Left[k] = {3.0 + k, 1.5 + 3.5 * k, 0, 100 + k};
        l.Right[k] = {3.5, -1.75 - 3.5 * k, 0, 200 + k};
    }
    return l;
}

TEST(RoadSensorLanes, ActiveLaneAndNeighbours)
{
    const struct {
        const char *what;
        tRoadLaneList in;
        int act, actRight, left, leftRight, right, rightRight;
    } cases[] = {
        {"innermost right lane, two left lanes", lanes(2, 2, 0, 1), 200, 1, 100, 0, 201, 1},
        {"outermost right lane", lanes(2, 2, 1, 1), 201, 1, 200, 1, -1, 0},
        {"innermost left lane", lanes(2, 2, 0, 0), 100, 0, 101, 0, 200, 1},
        {"outer left lane, no right lanes", lanes(2, 0, 1, 0), 101, 0, -1, 0, 100, 0},
        {"innermost right lane, no left lanes", lanes(0, 1, 0, 1), 200, 1, -1, 0, -1, 0},
        {"on no lane", lanes(2, 2, -1, 1), -1, 0, -1, 0, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tLaneInfo act, left, right;
        GetLanesActOnLeftRight(&c.in, &act, &left, &right);
        EXPECT_EQ(act.LaneId, c.act);
        EXPECT_EQ(act.isRight, c.actRight);
        EXPECT_EQ(left.LaneId, c.left);
        EXPECT_EQ(left.isRight, c.leftRight);
        EXPECT_EQ(right.LaneId, c.right);
        EXPECT_EQ(right.isRight, c.rightRight);
        if (c.left < 0) {
            EXPECT_EQ(left.Width, 0);
        }
    }
    const tRoadLaneList l = lanes(2, 2, 0, 1);
    tLaneInfo act;
    GetLanesActOnLeftRight(&l, &act, nullptr, nullptr);
    EXPECT_EQ(act.Width, 3.5);
    EXPECT_EQ(act.tMidLane, -1.75);
}

// An evaluation's lane block is read in place: it must pick the same lanes, with every field, as
// the list made from it, also past the list's length and with a lane pointer missing.
TEST(RoadSensorLanes, EvaluationBlockAsList)
{
    const tRoadLaneList lists[] = {lanes(2, 2, 0, 1),  lanes(2, 2, 1, 1),  lanes(2, 2, 0, 0),
                                   lanes(2, 0, 1, 0),  lanes(0, 1, 0, 1),  lanes(2, 2, -1, 1),
                                   lanes(12, 3, 9, 0), lanes(1, 14, 9, 1), lanes(3, 3, 5, 1)};
    auto same = [](const tLaneInfo &a, const tLaneInfo &b) {
        EXPECT_EQ(a.LaneId, b.LaneId);
        EXPECT_EQ(a.isRight, b.isRight);
        EXPECT_EQ(a.Width, b.Width);
        EXPECT_EQ(a.tMidLane, b.tMidLane);
        EXPECT_EQ(a.Type, b.Type);
    };
    for (const tRoadLaneList &l : lists) {
        SCOPED_TRACE(testing::Message() << l.nLeft << " left, " << l.nRight << " right, active " << l.iAct
                                        << (l.actIsRight ? " right" : " left"));
        tRoadLaneEvalResult e{};
        e.nLeft = l.nLeft;
        e.nRight = l.nRight;
        e.laneIdx = l.iAct;
        e.rightSide = l.actIsRight;
        for (int k = 0; k < RoadLaneList_Max; k++) {
            e.left[k] = {l.Left[k].Width, l.Left[k].tMid, k % 3, l.Left[k].LaneId};
            e.right[k] = {l.Right[k].Width, l.Right[k].tMid, 3 + k % 2, l.Right[k].LaneId};
        }
        tRoadLaneList typed = l;
        for (int k = 0; k < RoadLaneList_Max; k++) {
            typed.Left[k].Type = k % 3;
            typed.Right[k].Type = 3 + k % 2;
        }
        tLaneInfo want[3], got[3];
        GetLanesActOnLeftRight(&typed, &want[0], &want[1], &want[2]);
        GetLanesActOnLeftRight2(&e, &got[0], &got[1], &got[2]);
        for (int k = 0; k < 3; k++)
            same(got[k], want[k]);
        GetLanesActOnLeftRight2(&e, nullptr, &got[1], nullptr);
        same(got[1], want[1]);
    }
}

TEST(RoadSensorLanes, DeviationAngle)
{
    const double back[2] = {-1, 0}, east[2] = {1, 0}, north[2] = {0, 2};
    EXPECT_NEAR(CalcDeviationAngle(back, 3.1), 3.1 - M_PI, 1e-12); // about -0.0416
    EXPECT_NEAR(CalcDeviationAngle(east, 7.0), 7.0 - 2 * M_PI, 1e-12);
    EXPECT_NEAR(CalcDeviationAngle(north, -3.0), -3.0 - M_PI / 2 + 2 * M_PI, 1e-12);
    // In two steps, to the last bit: the car's road frames rely on it.
    for (double yaw : {3.1, 7.0, -3.0, -40.25, 1e4})
        for (const double *d : {back, east, north})
            EXPECT_EQ(CalcDeviationAngleWrapped(d, WrapHeading(yaw)), CalcDeviationAngle(d, yaw));
}

// ---- sensors on a road ---------------------------------------------------------------------------

class SensorRun : public testing::Test {
protected:
    void SetUp() override
    {
        DDictInit();
        DDictDisableSending();
        BdyFrame_Init();
        fr1 = BdyFrame_Register("Vehicle_Fr1A", &frame);
        for (int i = 0; i < 3; i++)
            frame.Tr2Fr0[i][i] = 1;
        SimCore.CycleNo = 1;
        SimCore.VhclLoad = 1;
        InertialSensor_Init();
        SAngleSensor_Init();
        RoadSensor_Init();
        LineSensor_Init();
        vehicle = InfoNew();
    }
    void TearDown() override
    {
        RoadSensor_Cleanup();
        LineSensor_Cleanup();
        InertialSensor_Cleanup();
        SAngleSensor_Cleanup();
        BdyFrame_CleanUp();
        if (Env.Road != nullptr)
            RoadDelete(Env.Road);
        Env = tEnvironment{};
        Vehicle.sRoad = Vehicle.tRoad = Vehicle.Yaw = 0;
        SimCore = tSimCore{};
        InfoDelete(vehicle);
        if (trailer != nullptr)
            InfoDelete(trailer);
        DDictUninit();
    }
    void keys(tInfos *inf, const std::string &text)
    {
        ASSERT_EQ(InfoReadMem(nullptr, inf, text.c_str(), text.size()), 0) << text;
    }
    void road(const std::string &text, const char *route)
    {
        const auto path = vqtest::ScratchDir() / "road.rd6";
        std::ofstream(path) << text;
        Env.Road = RoadNew();
        ASSERT_EQ(RoadReadInfoFile(Env.Road, path.c_str()), 0);
        Env.RouteId = RoadRouteGetIdByName(Env.Road, route);
        Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
    }
    void simulate(double t = 0)
    {
        SimCore.State = SCState_Simulate;
        SimCore.Time = t;
        SimCore.CycleNo++;
        frame.CycleNo = -1;
    }
    tBdyFrame frame{};
    tBdyFrame *fr1 = nullptr;
    tInfos *vehicle = nullptr, *trailer = nullptr;
    vqtest::LogCapture log{"ZafsDefXXX", true}; // no Zaf server to publish to
};

// The preview point wraps round a closed route and stops at the end of an open one; a negative
// preview warns and looks ahead all the same.
TEST_F(SensorRun, RoadSensorPreviewOnOpenAndClosedRoutes)
{
    road(sensortest::kMarkedRoad, "Straight");
    ASSERT_NEAR(Env.RouteLength, 1000, 1e-9);
    keys(vehicle, "Sensor.Road.N = 1\nSensor.Road.0.name = RP00\nSensor.Road.0.PreviewDist = -20\n");
    ASSERT_EQ(RoadSensor_New(vehicle), 0);
    EXPECT_TRUE(log.has("RoadSensor 0: preview distance must be positive", LogKind_Warn));
    EXPECT_EQ(RoadSensor_FindIndexForName("RP00"), 0);
    const struct {
        int closed;
        double sRoad, sPreview;
    } cases[] = {{1, 990, 10}, {0, 990, 1000}, {0, 100, 120}, {1, 985, 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.sRoad);
        Env.RouteClosed = c.closed;
        Vehicle.sRoad = c.sRoad;
        Vehicle.tRoad = -1.5;
        simulate();
        ASSERT_EQ(RoadSensor_Calc(0.001), 0);
        EXPECT_NEAR(RoadSensor[0].sPreview, c.sPreview, 1e-9);
        EXPECT_NEAR(RoadSensor[0].Route.t[0], c.sPreview, 1e-6);
        EXPECT_EQ(RoadSensor[0].onRoad, 1);
        EXPECT_EQ(RoadSensor[0].Route.DevDist, -1.5);
    }
    EXPECT_NE(DDictGetEntry("Sensor.Road.RP00.Lane.Act.LaneId"), nullptr);
    RoadSensor_Delete();
    EXPECT_EQ(RoadSensorCount, 0);
    EXPECT_EQ(RoadSensor_FindIndexForName("RP00"), -1);
}

// Without a vehicle route a route sensor is skipped with a line of its own; the others work.
// A vehicle standing still keeps its preview point, yet the deviations follow its yaw and its
// lateral place; moving on moves the point.
TEST_F(SensorRun, RoadSensorStandingStillFollowsTheVehicle)
{
    road(sensortest::kMarkedRoad, "Straight");
    keys(vehicle, "Sensor.Road.N = 1\nSensor.Road.0.name = RP00\nSensor.Road.0.PreviewDist = 20\n");
    ASSERT_EQ(RoadSensor_New(vehicle), 0);
    const tRoadSensor &s = RoadSensor[0];
    Vehicle.sRoad = 100;
    double pathOffset = 0;
    for (double yaw : {0.0, 0.1, -0.2}) {
        SCOPED_TRACE(yaw);
        Vehicle.Yaw = yaw;
        Vehicle.tRoad = 10 * yaw;
        simulate();
        ASSERT_EQ(RoadSensor_Calc(0.001), 0);
        EXPECT_EQ(s.onRoad, 1);
        EXPECT_NEAR(s.Route.t[0], 120, 1e-6);
        EXPECT_NEAR(s.Route.DevAng, yaw, 1e-12);
        EXPECT_NEAR(s.Path.DevAng, yaw, 1e-12);
        EXPECT_EQ(s.Route.DevDist, 10 * yaw);
        if (yaw == 0)
            pathOffset = s.Path.DevDist - s.Route.DevDist;
        EXPECT_NEAR(s.Path.DevDist - s.Route.DevDist, pathOffset, 1e-12);
    }
    Vehicle.sRoad = 200;
    simulate();
    ASSERT_EQ(RoadSensor_Calc(0.001), 0);
    EXPECT_NEAR(s.Route.t[0], 220, 1e-6);
    EXPECT_NEAR(s.Path.t[0], 220, 1e-6);
}

TEST_F(SensorRun, RoadSensorWithoutRoute)
{
    road(sensortest::kMarkedRoad, "Straight");
    Env.RouteId = -1;
    keys(vehicle, "Sensor.Road.N = 2\nSensor.Road.0.name = RP00\nSensor.Road.1.name = RV00\n"
                  "Sensor.Road.1.PreviewMode = AlongVhcl\nSensor.Road.1.pos = 0 0 1\n");
    frame.t_0[0] = 50;
    frame.t_0[1] = 1;
    ASSERT_EQ(RoadSensor_New(vehicle), 0);
    EXPECT_TRUE(log.has("RoadSensor 0: evaluation of route/path disabled (works only on route)"));
    simulate();
    ASSERT_EQ(RoadSensor_Calc(0.001), 0);
    EXPECT_NEAR(RoadSensor[1].t[0], 50, 1e-9);
    EXPECT_NEAR(RoadSensor[1].Z_0[2], 1, 1e-9);
    EXPECT_EQ(RoadSensor[0].Route.t[0], 0);
}

TEST_F(SensorRun, MoreThan255SensorsOfAKindAreRefused)
{
    road(sensortest::kMarkedRoad, "Straight");
    keys(vehicle, "Sensor.Road.N = 256\nSensor.Line.N = 300\n");
    EXPECT_EQ(RoadSensor_New(vehicle), -1);
    EXPECT_EQ(LineSensor_New(vehicle), -1);
    EXPECT_TRUE(log.has("RoadSensor: 256 sensors given, at most 255 are supported", LogKind_Err));
    EXPECT_TRUE(log.has("LineSensor: 300 sensors given, at most 255 are supported", LogKind_Err));
}

// At or below 1 m/s along its x axis the slip angle is 0; above, atan2(vy, vx).
TEST_F(SensorRun, SlipAngleAboveWalkingPace)
{
    keys(vehicle, "Sensor.SAngle.N = 1\nSensor.SAngle.0.name = SA00\nSensor.SAngle.0.pos = 1 0 0\n");
    SimCore.VehicleInf = vehicle;
    ASSERT_EQ(SAngleSensor_New(), 0);
    ASSERT_EQ(SAngleSensorCount, 1);
    const struct {
        double vx, vy, ang;
    } cases[] = {{20, 1, std::atan2(1.0, 20.0)}, {1, 0.5, 0}, {0.5, 2, 0}, {-5, 1, 0}, {1.01, 1.01, M_PI / 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vx);
        frame.v_1[0] = frame.v_0[0] = c.vx;
        frame.v_1[1] = frame.v_0[1] = c.vy;
        simulate();
        SAngleSensor_Calc(0.001);
        EXPECT_NEAR(SAngleSensor_GetByIndex(0)->Ang, c.ang, 1e-12);
    }
    EXPECT_EQ(SAngleSensor_GetByIndex(1), nullptr);
}

// Sensors of the car first, then those of the trailer, each file numbering from 0; the look-up
// by name works during the start only; "Global" declares no body-frame signals.
TEST_F(SensorRun, InertialSensorsOfCarAndTrailer)
{
    static tBdyFrame trailerFrame;
    BdyFrame_Register("Trailer_Fr1A", &trailerFrame);
    trailer = InfoNew();
    keys(vehicle, "Sensor.Inertial.N = 1\nSensor.Inertial.0.name = CAR\nSensor.Inertial.0.pos = 1 0 0\n"
                  "Sensor.Inertial.0.CalcClass = Global\n");
    keys(trailer, "Sensor.Inertial.N = 2\nSensor.Inertial.0.name = TR0\nSensor.Inertial.0.pos = 0 0 0\n"
                  "Sensor.Inertial.1.name = TR1\nSensor.Inertial.1.pos = 0 0 0\n"
                  "Sensor.Inertial.1.CalcClass = global\n");
    SimCore.VehicleInf = vehicle;
    SimCore.TrailerInf = trailer;
    SimCore.nTrailer = 1;
    SimCore.State = SCState_Start;
    ASSERT_EQ(InertialSensor_New(), 0);
    ASSERT_EQ(InertialSensorCount, 3);
    EXPECT_EQ(InertialSensor_FindIndexForName("CAR"), 0);
    EXPECT_EQ(InertialSensor_FindIndexForName("TR1"), 2);
    EXPECT_EQ(InertialSensor_GetByIndex(1)->Frame, &trailerFrame);
    EXPECT_EQ(DDictGetEntry("Sensor.Inertial.CAR.Vel_B.x"), nullptr);
    EXPECT_NE(DDictGetEntry("Sensor.Inertial.CAR.Vel_0.x"), nullptr);
    EXPECT_NE(DDictGetEntry("Sensor.Inertial.TR1.Acc_B.x"), nullptr); // lower case: both sets
    simulate();
    EXPECT_EQ(InertialSensor_FindIndexForName("CAR"), -1);
    SimCore.nTrailer = 0;
    SimCore.TrailerInf = nullptr;
}

// ---- line sensor -------------------------------------------------------------------------------

class LineRun : public SensorRun {
protected:
    void SetUp() override
    {
        SensorRun::SetUp();
        road(sensortest::kMarkedRoad, "Straight");
        frame.t_0[0] = 100;
        frame.t_0[1] = -1.75;
        Vehicle.Fr1.t_0[0] = 100;
        Vehicle.Fr1.t_0[1] = -1.75;
    }
    void start(const std::string &more = "")
    {
        keys(vehicle, "Sensor.Line.N = 1\nSensor.Line.0.name = LN00\nSensor.Line.0.pos = 2 0 1\n"
                      "Sensor.Line.0.rot = 0 0 0\nSensor.Line.0.range = 40\nSensor.Line.0.alpha = 60\n"
                      "Sensor.Line.0.theta = 40\n" +
                          (more.empty() ? "Sensor.Line.0.UpdRate = 1000\n" : more));
        ASSERT_EQ(LineSensor_New(vehicle), 0) << log.infoText() << ::testing::PrintToString(log.problems());
    }
    static void setQuant(const char *name, double v)
    {
        int type = 0;
        tDDictGetFunc get = nullptr;
        tDDictSetFunc set = nullptr;
        void *var = DDictGetVar(name, &type, &get, &set);
        ASSERT_NE(var, nullptr) << name;
        set(var, v);
    }
    static double quant(const char *name)
    {
        int type = 0;
        tDDictGetFunc get = nullptr;
        tDDictSetFunc set = nullptr;
        void *var = DDictGetVar(name, &type, &get, &set);
        EXPECT_NE(var, nullptr) << name;
        return var != nullptr ? get(var) : NAN;
    }
};

// Lines nearest first on each side, their lateral offsets in sensor coordinates.
TEST_F(LineRun, MarkingsLeftAndRightNearestFirst)
{
    start();
    for (int k = 0; k < 5; k++) {
        simulate(0.5 + k * 0.001);
        ASSERT_EQ(LineSensor_Calc(0.001), 0);
    }
    const tLineSensor &s = LineSensor[0];
    ASSERT_EQ(s.nLine_Left, 2);
    ASSERT_EQ(s.nLine_Right, 1);
    EXPECT_NEAR(s.LLines[0].LatOffset, 1.75, 1e-6);
    EXPECT_NEAR(s.LLines[1].LatOffset, 5.25, 1e-6);
    EXPECT_NEAR(s.RLines[0].LatOffset, -1.75, 1e-6);
    EXPECT_NEAR(s.LLines[0].Width, 0.12, 1e-6);
    EXPECT_GT(s.LLines[0].nP, 2);
    EXPECT_EQ(s.LLines[2].Id, -1);
    EXPECT_EQ(s.TimeStamp, 0.504);           // updated every cycle
    for (int k = 0; k < s.LLines[0].nP; k++) // sensor coordinates: 1 m below, 1.75 m left
        EXPECT_NEAR(s.LLines[0].P_S[k][2], -1, 1e-6);
}

// The selection indexes are written from outside: one beyond the 25 lines is taken down to the
// last line with points; a negative one finds no line of type 11 on these roads.
TEST_F(LineRun, SelectionIndexesAreBounded)
{
    start();
    setQuant("LDSwitches.LDSensorId", 0);
    setQuant("LDSwitches.LineIdxL", 30);
    setQuant("LDSwitches.LineIdxR", -1);
    simulate();
    ASSERT_EQ(LineSensor_Calc(0.001), 0);
    EXPECT_EQ(quant("LDSwitches.LineIdxL"), 1);
    EXPECT_EQ(quant("LineDetect.nPtsL"), LineSensor[0].LLines[1].nP);
    EXPECT_EQ(quant("LineDetect.pL.0.y"), LineSensor[0].LLines[1].P_0[0][1]);
    EXPECT_EQ(quant("LDSwitches.LineIdxR"), -1);
    EXPECT_EQ(quant("LineDetect.nPtsR"), 0);
    // One lane to the left the sensor sees one line on its left: the second left line of the
    // update before is no line of this one, and the index comes down to the line it sees.
    frame.t_0[1] = Vehicle.Fr1.t_0[1] = 1.75;
    simulate();
    ASSERT_EQ(LineSensor_Calc(0.001), 0);
    ASSERT_EQ(LineSensor[0].nLine_Left, 1);
    EXPECT_EQ(quant("LDSwitches.LineIdxL"), 0);
    EXPECT_EQ(quant("LineDetect.nPtsL"), LineSensor[0].LLines[0].nP);
    EXPECT_NEAR(quant("LineDetect.pL.0.y"), 3.5, 1e-6);
    setQuant("LDSwitches.LDSensorId", 7);
    simulate();
    LineSensor_Calc(0.001);
    EXPECT_EQ(quant("LineDetect.nPtsL"), 0);
}

TEST_F(LineRun, UpdateRateAndOffset)
{
    const struct {
        double rate;
        int UpdRate, updatesIn100;
    } cases[] = {{30, 30, 4}, {0.5, 1, 1}, {3000, 1000, 100}, {100, 100, 10}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        LineSensor_Delete();
        InfoDelete(vehicle);
        vehicle = InfoNew();
        start("Sensor.Line.0.UpdRate = " + std::to_string(c.rate) + "\n");
        EXPECT_EQ(LineSensor[0].UpdRate, c.UpdRate);
        int updates = 0;
        double last = -1;
        for (int k = 0; k < 100; k++) {
            simulate(k * 0.001);
            LineSensor_Calc(0.001);
            updates += LineSensor[0].TimeStamp != last;
            last = LineSensor[0].TimeStamp;
        }
        EXPECT_EQ(updates, c.updatesIn100);
    }
}

// The end of a run leaves every record as at program start (zero, no lines), also when the next run
// has more sensors than the records allocated so far.
TEST_F(LineRun, RecordsAreClearAfterTheRunAndWhenReallocated)
{
    auto noLines = [](const tLineSensor &s) {
        if (s.nLine_Left != 0 || s.nLine_Right != 0 || s.TimeStamp != 0)
            return false;
        for (int k = 0; k < LineSensor_MaxLines; k++)
            if (s.LLines[k].Id != -1 || s.RLines[k].Id != -1 || s.LLines[k].nP != 0 || s.LLines[k].P_0[0][1] != 0 ||
                s.LLines[k].LatOffset != 0)
                return false;
        return true;
    };
    auto clear = [&](const tLineSensor &s) { return noLines(s) && s.bs.Name[0] == '\0' && s.range == 0; };
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(clear(LineSensor[i])) << i;
    start();
    simulate(0.5);
    ASSERT_EQ(LineSensor_Calc(0.001), 0);
    ASSERT_EQ(LineSensor[0].nLine_Left, 2);
    LineSensor_Delete();
    for (int i = 0; i < 5; i++)
        EXPECT_TRUE(clear(LineSensor[i])) << i;

    InfoSetInt(vehicle, "Sensor.Line.N", 7);
    for (int i = 1; i < 7; i++) {
        const std::string p = "Sensor.Line." + std::to_string(i) + ".";
        InfoSetStr(vehicle, (p + "name").c_str(), ("L" + std::to_string(i)).c_str());
        const char *const mount[][2] = {
            {"pos", "2 0 1"}, {"rot", "0 0 0"}, {"range", "40"}, {"alpha", "60"}, {"theta", "40"}};
        for (const auto &kv : mount)
            InfoSetStr(vehicle, (p + kv[0]).c_str(), kv[1]);
    }
    ASSERT_EQ(LineSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
    EXPECT_STREQ(LineSensor[6].bs.Name, "L6");
    for (int i = 0; i < 10; i++) {
        EXPECT_TRUE(noLines(LineSensor[i])) << i;
        if (i >= 7) {
            EXPECT_TRUE(clear(LineSensor[i])) << i;
        }
    }
    LineSensor_Delete();
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(clear(LineSensor[i])) << i;
}

// A sensor mounted below the road reports nothing.
TEST_F(LineRun, BelowTheRoadNoLines)
{
    start();
    frame.t_0[2] = -2;
    simulate();
    LineSensor_Calc(0.001);
    EXPECT_EQ(LineSensor[0].nLine_Left, 0);
    EXPECT_EQ(LineSensor[0].nLine_Right, 0);
}

} // namespace

namespace {

// ---- pylon detection -----------------------------------------------------------------------------

// A pylon 2.4 m wide across the road at s = 60: its points 1.2 m left and right of the line.
const std::string kPylonRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                               "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 200\n"
                               "Link.0.Marker.0.Type = Pylon\nLink.0.Marker.0.Param = 60 0 0 0 0 0 2.4\n"
                               "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

class PylonRun : public SensorRun {
protected:
    void SetUp() override
    {
        SensorRun::SetUp();
        SPad_Init(nullptr, 0, nullptr);
        SimCore.SimParam = sim = InfoNew();
        const double skin[6] = {-0.6, -0.9, 0.1, 2.6, 0.9, 1.4}; // 3.2 m long, 1.8 m wide
        memcpy(Vehicle.Cfg.OuterSkin, skin, sizeof skin);
        PylonDetect_Init();
    }
    void TearDown() override
    {
        PylonDetect_Delete();
        SPad_Cleanup();
        InfoDelete(sim);
        SensorRun::TearDown();
    }
    // The body frame's origin at (x, y), heading along the road; one model step.
    int at(double x, double y)
    {
        frame.t_0[0] = x;
        frame.t_0[1] = y;
        simulate();
        return PylonDetect_Calc(0.001);
    }
    int notes()
    {
        tSPadType *t = SPad_LookupType("PylonHit");
        return t != nullptr ? SPadType_GetNoteCount(t) : 0;
    }
    tInfos *sim = nullptr;
};

// Each point is tested on its own side: the left point against the vehicle's left edge, the right
// point against its right edge; the depth beyond that edge is the jut-out.
TEST_F(PylonRun, HitsAndJutOut)
{
    road(kPylonRoad, "Straight");
    keys(sim, "PylonDetect.Log = Pre Sim\n");
    ASSERT_EQ(PylonDetect_New(vehicle), 0);
    ASSERT_EQ(PylonDetect.nPoints, 2);
    EXPECT_NEAR(PylonDetect.Points[0].t_0[1], 1.2, 1e-9);
    EXPECT_NEAR(PylonDetect.Points[1].t_0[1], -1.2, 1e-9);
    EXPECT_TRUE(log.has("Pylons: 2, x=[60.000 .. 60.000] y=[-1.200 .. 1.200]"));
    const struct {
        const char *what;
        double y, jut;
        int leftHit, rightHit;
    } cases[] = {
        {"left point 0.2 m inside the left edge", 0.5, 0.2, 1, 0},
        {"left edge touching the left point", 0.3, 0, 1, 0},
        {"right point 0.5 m inside the right edge", -0.8, 0.5, 0, 1},
        {"beside the pylon", 2.5 + 0.9 + 0.2 - 3.4, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(at(59, c.y), 0);
        EXPECT_NEAR(PylonDetect.CurJutOut, c.jut, 1e-9);
        EXPECT_EQ(PylonDetect.Points[0].hit, c.leftHit);
        EXPECT_EQ(PylonDetect.Points[1].hit, c.rightHit);
    }
    EXPECT_NEAR(PylonDetect.MaxJutOut, 0.5, 1e-9);
    // Far from all pylons only the box is tested: the jut-out of the last test stays.
    at(59, -0.8);
    at(150, -0.8);
    EXPECT_NEAR(PylonDetect.CurJutOut, 0.5, 1e-9);
}

TEST_F(PylonRun, AHitIsLoggedAndNotedOnceWhileItLasts)
{
    road(kPylonRoad, "Straight");
    keys(sim, "PylonDetect.Log = Sim\n");
    ASSERT_EQ(PylonDetect_New(vehicle), 0);
    for (int k = 0; k < 20; k++)
        at(59 + 0.01 * k, 0.5);
    EXPECT_EQ(log.count("Pylon 0 L hit, t="), 1);
    EXPECT_EQ(notes(), 1);
    at(63, 0.5); // passed (near enough for the test), then met again: a new hit
    at(59, 0.5);
    EXPECT_EQ(log.count("Pylon 0 L hit, t="), 2);
    EXPECT_EQ(notes(), 2);
}

TEST_F(PylonRun, SwitchedOffWithoutPylonsOrOffTheGround)
{
    const struct {
        const char *what;
        std::string road;
    } cases[] = {
        {"no pylons", std::string(kPylonRoad).replace(kPylonRoad.find("Link.0.Marker"), 70, "")},
        {"raised road", std::string(kPylonRoad).replace(kPylonRoad.find("Node0 = 0 0 0"), 13, "Node0 = 0 0 1")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (Env.Road != nullptr)
            RoadDelete(Env.Road);
        road(c.road, "Straight");
        ASSERT_EQ(PylonDetect_New(vehicle), 0);
        EXPECT_EQ(PylonDetect.nPoints, 0);
        EXPECT_EQ(at(59, 0.5), 1);
        EXPECT_EQ(DDictGetEntry("PylonDetect.MaxJutOut"), nullptr);
    }
}

} // namespace

namespace {

// ---- traffic sign sensor -------------------------------------------------------------------------

class SignRun : public SensorRun {
protected:
    void SetUp() override
    {
        SensorRun::SetUp();
        TSignSensor_Init();
    }
    void TearDown() override
    {
        TSignSensor_Cleanup();
        SensorRun::TearDown();
    }
    static std::string sensor(const std::string &more)
    {
        return "Sensor.TSign.N = 1\nSensor.TSign.0.name = TS00\nSensor.TSign.0.pos = 2 0 1\n"
               "Sensor.TSign.0.rot = 0 0 0\nSensor.TSign.0.range = 100\nSensor.TSign.0.theta = 20\n"
               "Sensor.TSign.0.UpdRate = 1000\n" +
               more;
    }
};

// Five stop signs ahead: all five listed nearest first, the block of the selected type keeps the
// four nearest; behind the signs nothing is seen.
TEST_F(SignRun, FiveSignsOfASelectedType)
{
    road(sensortest::kMarkedRoad + sensortest::signs(), "Straight");
    keys(vehicle, sensor("Sensor.TSign.0.alpha = 40\nSensor.TSign.0.SignSelection:\n\tStop\n\tNoSuchSign\n"));
    frame.t_0[1] = -1.75;
    ASSERT_EQ(TSignSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
    simulate(0.25);
    ASSERT_EQ(TSignSensor_Calc(0.001), 0);
    const tTSignSensor &s = TSignSensor[0];
    ASSERT_EQ(s.nSign, 5);
    for (int k = 0; k < 5; k++) {
        // 30 m ahead of the origin less the mount's 2 m, the board a few centimetres off its post.
        EXPECT_NEAR(s.Sign[k].ds[0], 28 + 5 * k, 0.05);
        EXPECT_NEAR(s.Sign[k].ds[1], -3.25, 0.05);
        EXPECT_NEAR(s.Sign[k].ds_p,
                    std::sqrt(s.Sign[k].ds[0] * s.Sign[k].ds[0] + s.Sign[k].ds[1] * s.Sign[k].ds[1] + 1), 1e-9);
        EXPECT_EQ(s.Sign[k].facing, 1);
        EXPECT_STREQ(s.Sign[k].Main.Type, "Stop");
    }
    EXPECT_EQ(s.Sign[5].ObjId, -1);
    EXPECT_EQ(s.TimeStamp, 0.25);
    int type = 0;
    tDDictGetFunc get = nullptr;
    tDDictSetFunc set = nullptr;
    void *n = DDictGetVar("Sensor.TSign.TS00.Stop.nSign", &type, &get, &set);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(get(n), 4);
    EXPECT_EQ(DDictGetEntry("Sensor.TSign.TS00.NoSuchSign.nSign"), nullptr);
    frame.t_0[0] = 60;
    simulate();
    TSignSensor_Calc(0.001);
    EXPECT_EQ(TSignSensor[0].nSign, 0);
    EXPECT_EQ(get(n), 0);
}

TEST_F(SignRun, AperturesAndSelectionLimits)
{
    std::string road = sensortest::kMarkedRoad, selection = "Sensor.TSign.0.SignSelection:\n";
    for (int i = 0; i < 12; i++) { // twelve sign types on the road
        const std::string m = "Link.0.Mount." + std::to_string(i);
        road += m + " = " + std::to_string(30 + 5 * i) + " 0 -5 0 1 1 0 0 0\n" + m + ".0 = 0 2 0 0 0 0 0 -1 1 1 T" +
                std::to_string(i) + " \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0 - \"\" \"\" 0 0 0\n" + m +
                ".0.Size = 0.6 0.6\n";
        selection += "\tT" + std::to_string(i) + "\n";
    }
    this->road(road, "Straight");
    keys(vehicle, sensor("Sensor.TSign.0.alpha = 120\n" + selection));
    ASSERT_EQ(TSignSensor_New(vehicle), 0) << ::testing::PrintToString(log.problems());
    EXPECT_TRUE(log.has("TSignSensor 0: max. horizontal aperture is 90deg. Value is limited to 90deg", LogKind_Warn));
    EXPECT_NEAR(TSignSensor[0].alpha, 0.78539814, 1e-12);
    EXPECT_EQ(log.count("TSignSensor 0: maximum number for sign selection=10 exceeded"), 1);
    EXPECT_NE(DDictGetEntry("Sensor.TSign.TS00.T9.nSign"), nullptr);
    EXPECT_EQ(DDictGetEntry("Sensor.TSign.TS00.T10.nSign"), nullptr);
    TSignSensor_Delete();
    InfoDelete(vehicle);
    vehicle = InfoNew();
    keys(vehicle, sensor("Sensor.TSign.0.alpha = 0\n" + selection));
    EXPECT_EQ(TSignSensor_New(vehicle), -1);
    EXPECT_TRUE(log.has("TSignSensor 0: horizontal aperture must have a positive non-zero value", LogKind_Err));
    EXPECT_EQ(TSignSensorCount, 0);
    // A segment angle that would cut the view into more segments than a grid holds.
    InfoDelete(vehicle);
    vehicle = InfoNew();
    keys(vehicle, sensor("Sensor.TSign.0.alpha = 60\nSensor.TSign.0.alpha_sgm = 1e-6\n" + selection));
    EXPECT_EQ(TSignSensor_New(vehicle), -1);
    EXPECT_TRUE(log.has("TSignSensor 0: the segment angle 'Sensor.TSign.0.alpha_sgm' gives more than the 65536 "
                        "segments a sensor can have",
                        LogKind_Err));
    EXPECT_EQ(TSignSensorCount, 0);
}

} // namespace

// The configuration message of a road sensor as animation clients read it: big-endian numbers,
// the names after the records.
TEST(SensorConfigMsg, BigEndianRecordsThenNames)
{
    sensors::ConfigMsg msg(20, 2);
    msg.u8(0);
    msg.zeros(3);
    msg.f32(20.0);
    msg.u8(1);
    msg.zeros(3);
    msg.f32(-0.5);
    msg.name("RP00");
    msg.name("RV00");
    const std::vector<uint8_t> expected = {0x00, 0x14, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x41, 0xA0,
                                           0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00,
                                           'R',  'P',  '0',  '0',  0x00, 'R',  'V',  '0',  '0',  0x00};
    EXPECT_EQ(msg.bytes(), expected);
}
