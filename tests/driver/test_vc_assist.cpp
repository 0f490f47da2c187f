// test_vc_assist.cpp — the assistance kinds of the vehicle-control chain against sensor and traffic
// records filled by the test: lane keeping with its departure warning, emergency braking with its
// warning, and the acceleration control of the adaptive cruise control.
#include "dm_fixture.h"

#include "GenLongCtrl.h"
#include "LineSensor.h"
#include "ObjectSensor.h"
#include "RoadSensor.h"
#include "Sensors.h"
#include "Steering.h"
#include "Traffic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// An object sensor ahead that picks no target of its own: the tests hand it one.
constexpr const char *kSensorGeometry =
    "Sensor.Object.0.pos = 3.5 0 0.5\nSensor.Object.0.rot = 0 0 0\nSensor.Object.0.range = 150\n"
    "Sensor.Object.0.alpha = 20\nSensor.Object.0.theta = 10\nSensor.Object.0.tracking = None\n";

using dmtest::DMRun;

constexpr double kKmh = 1 / 3.6;

class Assist : public DMRun {
protected:
    void SetUp() override
    {
        DMRun::SetUp();
        pt.moves = false;
        // A car 1.6 m wide: its outer skin's left y first, then its right y.
        std::copy(std::begin(Vehicle.Cfg.OuterSkin), std::end(Vehicle.Cfg.OuterSkin), skin0);
        Vehicle.Cfg.OuterSkin[1] = 0.8;
        Vehicle.Cfg.OuterSkin[4] = -0.8;
        Steering = tSteering_IF{};
        BdyFrame_Init();
        BdyFrame_Register("Vehicle_Fr1A", &bodyFrame);
        LineSensor_Init();
        RoadSensor_Init();
        ObjectSensor_Init();
    }
    void TearDown() override
    {
        Traffic.nObjs = 0;
        ObjId_Offset = tObjIdOffset{}; // the next test's traffic numbers from 0 again
        LineSensor_Cleanup();
        RoadSensor_Cleanup();
        ObjectSensor_Cleanup();
        BdyFrame_CleanUp();
        std::copy(std::begin(skin0), std::end(skin0), Vehicle.Cfg.OuterSkin);
        DMRun::TearDown();
    }
    tBdyFrame bodyFrame{};
    double skin0[6];
    // The sensors of the vehicle keys on a straight road, then a test run whose vehicle control has these keys.
    int startWith(const std::string &vehicleKeys, const std::string &controlKeys)
    {
        read(SimCore.VehicleInf, vehicleKeys);
        LineSensor_Delete();
        RoadSensor_Delete();
        if (Env.Road == nullptr)
            road("Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                 "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n",
                 "Straight");
        if (ObjectSensor_New() < 0 || LineSensor_New(SimCore.VehicleInf) < 0 || RoadSensor_New(SimCore.VehicleInf) < 0)
            return -1;
        int rc = start("DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\n"
                       "DrivMan.0.LongDyn = Manual\n" +
                       controlKeys);
        if (rc == 0)
            startSim();
        return rc;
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
    static void setQuant(const char *name, double v)
    {
        int type = 0;
        tDDictGetFunc get = nullptr;
        tDDictSetFunc set = nullptr;
        void *var = DDictGetVar(name, &type, &get, &set);
        ASSERT_NE(var, nullptr) << name;
        set(var, v);
    }
};

// ---- lane keeping ------------------------------------------------------------------------------

const char *const kLaneSensors = "Sensor.Line.N = 1\nSensor.Line.0.name = LN00\nSensor.Line.0.pos = 2 0 1\n"
                                 "Sensor.Line.0.rot = 0 0 0\nSensor.Line.0.range = 40\nSensor.Line.0.alpha = 60\n"
                                 "Sensor.Line.0.theta = 40\nSensor.Road.N = 1\nSensor.Road.0.name = RP00\n"
                                 "Sensor.Road.0.pos = 0 0 0\n";

// One line of a line sensor: id, type, colour, width, lateral offset (left positive).
tLineSensorLine line(int id, int type, int colour, double width, double offset)
{
    tLineSensorLine l{};
    l.Id = id;
    l.Type = type;
    l.ColorCode = colour;
    l.Width = width;
    l.LatOffset = offset;
    return l;
}

class LaneKeeping : public Assist {
protected:
    void SetUp() override
    {
        Assist::SetUp();
        ASSERT_EQ(startWith(kLaneSensors, "VehicleControl.0.Kind = GenLatCtrl\n"), 0) << errors();
        speed(100);
    }
    void speed(double kmh) { Vehicle.v = kmh * kKmh; }
    // Lines at these lateral distances (left positive), standard colour unless given.
    void lines(double left, double right, int colour = 0)
    {
        tLineSensor &s = LineSensor[0];
        s.nLine_Left = s.nLine_Right = 1;
        s.LLines[0] = line(1, 1, colour, 0.12, left);
        s.RLines[0] = line(2, 1, colour, 0.12, right);
    }
    void noLines() { LineSensor[0].nLine_Left = LineSensor[0].nLine_Right = 0; }
};

// A lane of 3.5 m, the vehicle 0.3 m left of its centre at 100 km/h: the torque steers to the right
// and builds up through its 3 ms filter; it fades out through the same filter once the lines are
// lost or the assistant is switched off, and is gone at once below the lowest speed.
TEST_F(LaneKeeping, AssistTorqueTowardsTheCentreAndItsRelease)
{
    lines(1.45, -2.05);
    cycle();
    EXPECT_NEAR(quant("LatCtrl.DevDist"), 0.3, 1e-6);
    EXPECT_EQ(quant("LatCtrl.LKAS.IsActive"), 1);
    const double raw = quant("LatCtrl.LKAS.AssistTrq_raw");
    EXPECT_LT(raw, -0.1);
    EXPECT_NEAR(Steering.AssistTrqCol_Ext, raw * 0.001 / 0.004, 1e-6); // one filter step
    runFor(0.05);
    EXPECT_NEAR(Steering.AssistTrqCol_Ext, quant("LatCtrl.LKAS.AssistTrq_raw"), 1e-3);

    struct Release {
        const char *what;
        std::function<void()> cause;
    } releases[] = {
        {"lines lost", [&] { noLines(); }},
        {"switched off", [&] { setQuant("LatCtrl.LKAS.SwitchedOn", 0); }},
    };
    for (const Release &r : releases) {
        SCOPED_TRACE(r.what);
        setQuant("LatCtrl.LKAS.SwitchedOn", 1);
        lines(1.45, -2.05);
        runFor(0.05);
        const double before = Steering.AssistTrqCol_Ext;
        ASSERT_LT(before, -0.1);
        r.cause();
        cycle();
        EXPECT_EQ(quant("LatCtrl.LKAS.IsActive"), 0);
        EXPECT_NEAR(Steering.AssistTrqCol_Ext, before * 0.75, 1e-9);
        runFor(0.1);
        EXPECT_EQ(Steering.AssistTrqCol_Ext, 0);
    }
    setQuant("LatCtrl.LKAS.SwitchedOn", 1);
    lines(1.45, -2.05);
    runFor(0.05);
    speed(50);
    cycle();
    EXPECT_EQ(Steering.AssistTrqCol_Ext, 0);
    EXPECT_EQ(quant("LatCtrl.LKAS.AssistTrq"), 0);
}

// Which line pair gives the lane: standard lines unless the priority ones are asked for, and only
// a pair whose lane width lies between the narrowest (vehicle width + 0.1 m, at least 1.8 m) and
// the widest accepted.
TEST_F(LaneKeeping, LinePairsAndLaneWidths)
{
    tLineSensor &s = LineSensor[0];
    s.nLine_Left = s.nLine_Right = 2;
    s.LLines[0] = line(1, 1, 10, 0.12, 1.0); // priority (temporary) lines, 2 m apart
    s.RLines[0] = line(2, 1, 10, 0.12, -1.0);
    s.LLines[1] = line(3, 1, 0, 0.12, 1.6); // standard lines, 3.2 m apart
    s.RLines[1] = line(4, 1, 0, 0.12, -1.6);
    cycle();
    EXPECT_EQ(quant("LatCtrl.Lines.ValidPairExists"), 1);
    EXPECT_NEAR(quant("LatCtrl.DistToLeft"), 1.6, 1e-6);
    EXPECT_EQ(quant("LDSwitches.LineIdxL"), 1);
    EXPECT_EQ(quant("LDSwitches.LDSensorId"), 0);
    setQuant("LatCtrl.LKAS.UsePrioLines", 1);
    cycle();
    EXPECT_NEAR(quant("LatCtrl.DistToLeft"), 1.0, 1e-6);
    EXPECT_EQ(quant("LDSwitches.LineIdxL"), 0);
    // A priority pair 8 m wide: no pair at all, the standard one is not tried.
    s.LLines[0].LatOffset = 4;
    s.RLines[0].LatOffset = -4;
    cycle();
    EXPECT_EQ(quant("LatCtrl.Lines.ValidPairExists"), 0);
    EXPECT_EQ(quant("LDSwitches.LDSensorId"), -1);
    EXPECT_EQ(quant("LatCtrl.LKAS.IsActive"), 0);
    // A lane of 1.7 m is narrower than the 1.8 m the vehicle needs.
    setQuant("LatCtrl.LKAS.UsePrioLines", 0);
    s.LLines[1].LatOffset = 0.85;
    s.RLines[1].LatOffset = -0.85;
    cycle();
    EXPECT_EQ(quant("LatCtrl.Lines.ValidPairExists"), 0);
}

// The warning when a front wheel comes within the warning distance of a line; in road-sensor mode
// there is none.
TEST_F(LaneKeeping, DepartureWarning)
{
    lines(1.45, -2.05);
    cycle();
    EXPECT_EQ(quant("LatCtrl.LDW.IsReady"), 1);
    EXPECT_EQ(quant("LatCtrl.LDW.IsActive"), 0);
    lines(0.9, -2.6); // the left wheel (vehicle 1.6 m wide) 0.1 m from the line
    cycle();
    EXPECT_EQ(quant("LatCtrl.LDW.IsActive"), 1);
    setQuant("LatCtrl.LineDetectMode", 0);
    RoadSensor[0].LaneAct = {5, 1, 3.5, -1.75, 0};
    RoadSensor[0].Path.DevDist = -1.0;
    cycle();
    EXPECT_EQ(quant("LatCtrl.LDW.IsReady"), 0);
    EXPECT_EQ(quant("LatCtrl.LDW.IsActive"), 0);
    EXPECT_NEAR(quant("LatCtrl.DevDist"), -1.0, 1e-6);
}

TEST_F(Assist, LaneKeepingRefusesWhatItCannotWorkWith)
{
    struct Case {
        std::string vehicle, control, message;
    } cases[] = {
        {kLaneSensors, "LatCtrl.RefLineSensorName = LN07", "no LineSensor found with the name 'LN07'"},
        {kLaneSensors, "LatCtrl.RefRoadSensorName = RP07", "no RoadSensor found with the name 'RP07'"},
        {std::string(kLaneSensors) + "Sensor.Road.0.PreviewMode = AlongVhcl\n", "",
         "Preview mode of RoadSensor 'RP00' must be 'Along Route Centerline'"},
        {kLaneSensors, "", "vehicle width must be 0...2.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        log.clear();
        if (c.message.find("width") != std::string::npos)
            Vehicle.Cfg.OuterSkin[1] = 3;
        EXPECT_NE(startWith(c.vehicle, "VehicleControl.0.Kind = GenLatCtrl\n" + c.control + "\n"), 0);
        EXPECT_TRUE(log.has("VehicleControl GenLatCtrl: " + c.message, LogKind_Err)) << errors();
        DrivMan_Delete();
        VehicleControl_Delete();
    }
}

// Sensor records provided by other code, without the line sensor's selection quantities: the kind
// could not tell the sensor its lines.
TEST_F(Assist, LaneKeepingNeedsTheLineSelection)
{
    road("Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 100\n"
         "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n",
         "Straight");
    read(SimCore.VehicleInf, "Sensor.Road.N = 1\nSensor.Road.0.name = RP00\n");
    RoadSensor_New(SimCore.VehicleInf);
    LineSensorCount = 1;
    snprintf(LineSensor[0].bs.Name, sizeof LineSensor[0].bs.Name, "LN00");
    EXPECT_NE(start("DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\n"
                    "DrivMan.0.LongDyn = Manual\nVehicleControl.0.Kind = GenLatCtrl\n"),
              0);
    EXPECT_TRUE(log.has("VehicleControl GenLatCtrl: no quantity 'LDSwitches.LineIdxL'", LogKind_Err)) << errors();
}

// ---- emergency braking -------------------------------------------------------------------------

class Braking : public Assist {
protected:
    tTrafficObj *target = nullptr;

    void SetUp() override
    {
        Assist::SetUp();
        ObjId_Offset.Traffic = 1000;
        ASSERT_EQ(startWith("Sensor.Object.N = 1\nSensor.Object.0.name = FrontRadar\n" + std::string(kSensorGeometry),
                            "VehicleControl.0.Kind = GenLongCtrl\n"),
                  0)
            << errors();
        Traffic.nObjs = 1;
        target = Traffic_GetByTrfId(0);
        target->ObjId = 1000;
    }
    // An update of the sensor: the target seen at distance ds from the vehicle front, closing at
    // dv, braking with at.
    void see(double ds, double closing, double at = 0)
    {
        tObjectSensor &s = ObjectSensor[0];
        s.relvTgt.ObjId = s.relvTgtObjId = 1000;
        s.dtct = 1;
        s.relvTgt.NearPnt.ds_p = ds + Vehicle.Cfg.OuterSkin[3] - s.bs.pos[0];
        s.relvTgt.NearPnt.dv_p = -closing;
        s.TimeStamp = SimCore.Time;
        target->LongAcc = at;
    }
    void lose()
    {
        tObjectSensor &s = ObjectSensor[0];
        s.relvTgt = tObjectSensorObj{};
        s.relvTgt.ObjId = s.relvTgtObjId = -1;
        s.dtct = 0;
        s.TimeStamp = SimCore.Time;
    }
};

// A stationary target 40 m ahead at 20 m/s: 2 s to the collision, 1.87 s needed to brake: no
// braking yet but the second warning level; below about 37.3 m the brakes go on.
TEST_F(Braking, BrakesWhenTheCollisionComesSoonerThanBrakingCanWait)
{
    Vehicle.v = 20;
    see(40, 20);
    cycle();
    EXPECT_NEAR(quant("LongCtrl.AEB.Time2Collision"), 2, 1e-6);
    EXPECT_NEAR(quant("LongCtrl.AEB.Time2Brake"), 0.2 + 20.0 / 12, 1e-6);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 0);
    EXPECT_EQ(quant("LongCtrl.FCW.WarnLevel"), 2);
    EXPECT_EQ(VehicleControl.Brake, 0);
    see(37.2, 20);
    cycle();
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
    EXPECT_EQ(quant("LongCtrl.AEB.Decel_trg"), 6);
    runFor(0.1);
    EXPECT_GT(VehicleControl.Brake, 0.1);
    EXPECT_EQ(VehicleControl.Gas, 0);
}

// A target that brakes exactly as hard as the vehicle can, or harder, is braked for at once (no
// division by zero, no negative time that never fires); a closing speed that dies out before the
// gap gives no collision (no NaN).
TEST_F(Braking, HardBrakingTargetsAndVanishingClosingSpeed)
{
    Vehicle.v = 20;
    for (double at : {-6.0, -5.95, -8.0}) {
        SCOPED_TRACE(at);
        VehicleControl_Delete();
        ASSERT_EQ(VehicleControl_New(SimCore.TestRun), 0);
        see(60, 5, at);
        cycle();
        cycle();
        EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
        EXPECT_EQ(quant("LongCtrl.AEB.Time2Brake"), 0);
        EXPECT_TRUE(std::isfinite(quant("LongCtrl.AEB.Time2Collision")));
        EXPECT_EQ(quant("LongCtrl.FCW.WarnLevel"), 2);
    }
    VehicleControl_Delete();
    ASSERT_EQ(VehicleControl_New(SimCore.TestRun), 0);
    see(30, 5, -1);
    cycle();
    see(30, 4.9, -1); // 0.1 m/s less closing within a step: the gap is never closed
    cycle();
    EXPECT_EQ(quant("LongCtrl.AEB.Time2Collision"), -1);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 0);
    EXPECT_EQ(quant("LongCtrl.FCW.WarnLevel"), 0);
}

// A sensor that measures every 16 cycles (60 Hz) holds its values in between. A target 80 m ahead
// brakes gently at 3 m/s^2, the vehicle keeps 22.2 m/s: the closing speed grows by 0.048 m/s from
// one update to the next, and its rate reads 3 m/s^2 in every cycle, not 48 m/s^2 in one cycle and 0
// in the fifteen others. Some 7 s to the collision against 0.3 s needed to brake: no braking.
TEST_F(Braking, TheClosingRateIsTakenBetweenTheSensorsUpdates)
{
    Vehicle.v = 22.22;
    double closing = 0, gap = 80;
    for (int k = 0; k < 16 * 40; k++) {
        if (k % 16 == 0)
            see(gap, closing, -3);
        cycle();
        if (k >= 16) {
            ASSERT_NEAR(quant("LongCtrl.AEB.dDecel"), 3, 1e-6) << "cycle " << k;
        }
        closing += 3 * dt;
        gap -= closing * dt;
    }
    EXPECT_GT(quant("LongCtrl.AEB.Time2Collision"), 5);
    EXPECT_NEAR(quant("LongCtrl.AEB.Time2Brake"), 0.2 + (3 * 0.2 + 3 * 0.016 * 39) / (2 * 3), 1e-6);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 0);
    EXPECT_EQ(quant("LongCtrl.FCW.WarnLevel"), 0);
    EXPECT_EQ(VehicleControl.Brake, 0);
}

// Braking for a stopped target, the sensor loses it (the body pitched it out of view): the braking
// goes on for the hold's 0.25 s, as when the danger has passed, and only then do the driver's
// pedals pass again.
TEST_F(Braking, ATargetLostWhileBrakingEndsTheBrakingOnlyAfterTheHold)
{
    Vehicle.v = 15;
    DrivMan.Gas = 1; // a speed controller far below its target
    see(20, 15);
    runFor(0.1);
    ASSERT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
    lose();
    for (int k = 0; k < 245; k++) {
        cycle();
        ASSERT_EQ(quant("LongCtrl.AEB.IsActive"), 1) << "cycle " << k;
        ASSERT_EQ(VehicleControl.Gas, 0) << "cycle " << k;
        ASSERT_GT(VehicleControl.Brake, 0.5) << "cycle " << k;
    }
    runFor(0.01);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 0);
    EXPECT_EQ(quant("LongCtrl.AEB.Decel_trg"), -1);
    EXPECT_EQ(VehicleControl.Gas, 1);
}

// Nearer than 5 m: immediate braking; stopped farther away the brake is released once the vehicle
// has stood for 5 s, stopped nearer it is held.
TEST_F(Braking, NearTargetsAndTheHoldAtStandstill)
{
    Vehicle.v = 10;
    see(6, 10); // 0.6 s to the collision, 1.03 s needed
    cycle();
    ASSERT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
    Vehicle.v = 0;
    see(6, 0);
    runFor(4.9);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
    runFor(0.2);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 0);
    EXPECT_EQ(quant("LongCtrl.AEB.Decel_trg"), -1);

    Vehicle.v = 5;
    see(4, 5);
    cycle();
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
    EXPECT_EQ(quant("LongCtrl.AEB.Time2Brake"), 0);
    EXPECT_EQ(quant("LongCtrl.FCW.WarnLevel"), 2);
    Vehicle.v = 0;
    see(4, 0);
    runFor(6);
    EXPECT_EQ(quant("LongCtrl.AEB.IsActive"), 1);
}

// ---- acceleration control ----------------------------------------------------------------------

class Cruise : public Assist {
protected:
    void SetUp() override
    {
        Assist::SetUp();
        ASSERT_EQ(startWith("Sensor.Object.N = 1\nSensor.Object.0.name = RadarL\n" + std::string(kSensorGeometry),
                            "VehicleControl.0.Kind = AccelCtrl\nAccelCtrl.ACC.DesrSpd = 30\n"),
                  0)
            << errors();
    }
};

TEST_F(Cruise, SpeedAndDistanceControl)
{
    Vehicle.v = 20;
    cycle();
    EXPECT_NEAR(AccelCtrl.DesiredAx, 10.0 / 13, 1e-9); // no target: towards 30 m/s
    runFor(0.1);
    EXPECT_GT(VehicleControl.Gas, 0);
    // A target 30 m ahead closing at 2 m/s: the distance wanted is 18 m/s * 1.8 s = 32.4 m.
    ObjectSensor[0].dtct = 1;
    ObjectSensor[0].relvTgt.NearPnt.ds_p = 30;
    ObjectSensor[0].relvTgt.NearPnt.dv_p = -2;
    cycle();
    EXPECT_NEAR(AccelCtrl.DesiredDist, 32.4, 1e-9);
    EXPECT_NEAR(AccelCtrl.DesiredAx, -2.0 / 2 + (30 - 32.4) / 36, 1e-9);
    EXPECT_NEAR(AccelCtrl.Time2Collision, 15, 1e-9);
    // The driver's brake switches the control off, once, and says so; the wanted speed follows the
    // vehicle's.
    DrivMan.Brake = 0.3;
    runFor(0.1);
    EXPECT_EQ(AccelCtrl.ACC_IsActive, 0);
    EXPECT_EQ(AccelCtrl.DesiredAx, 0);
    EXPECT_EQ(AccelCtrl.DesiredSpd, 20);
    EXPECT_NEAR(VehicleControl.Brake, 0.3, 1e-12);
    EXPECT_EQ(VehicleControl.Gas, 0);
    const std::string handOver = "AccelCtrl.ACC: switched off at 72.0 km/h by the brake pedal (0.30 above "
                                 "AccelCtrl.ACC.BrakeThreshold 0.2), the target 30.0 m ahead; the pedals are the "
                                 "driver's from here";
    EXPECT_TRUE(log.has(handOver, LogKind_Warn)) << errors();
    EXPECT_EQ(log.count(handOver), 1);
}

// A model after the control in the chain (the emergency brake) brakes hard while the control asks
// for a little acceleration: the law follows the pedals the vehicle got, so that once the braking
// ends it goes on from that brake, not from the full throttle it would have wound up to.
TEST_F(Cruise, TheLawFollowsThePedalsALaterModelGave)
{
    Vehicle.v = 27;
    Vehicle.PoI_a_1[0] = -8;
    for (int k = 0; k < 1000; k++) {
        cycle();
        ASSERT_NEAR(AccelCtrl.DesiredAx, 3.0 / 13, 1e-9);
        VehicleControl.Gas = 0;
        VehicleControl.Brake = 0.9;
    }
    cycle();
    EXPECT_EQ(VehicleControl.Gas, 0);
    EXPECT_GT(VehicleControl.Brake, 0.85);
    Vehicle.PoI_a_1[0] = 0;
}

TEST_F(Assist, AccelerationFromOutsideAndUnknownFunctions)
{
    ASSERT_EQ(startWith("Sensor.Object.N = 1\nSensor.Object.0.name = RadarL\n" + std::string(kSensorGeometry),
                        "VehicleControl.0.Kind = AccelCtrl\nAccelCtrl.DesrAccelFunc = DVA\n"),
              0)
        << errors();
    DrivMan.Gas = 0.25;
    runFor(0.1);
    EXPECT_NEAR(VehicleControl.Gas, 0.25, 1e-12); // nobody writes the acceleration: pedals pass
    // From outside: the law takes over from the driver's gas without a jump, then brakes.
    setQuant("AccelCtrl.DesiredAx", -1);
    cycle();
    EXPECT_NEAR(VehicleControl.Gas, 0.25 - 0.002, 1e-12);
    runFor(0.5);
    EXPECT_EQ(VehicleControl.Gas, 0);
    EXPECT_GT(VehicleControl.Brake, 0);
    DrivMan_Delete();
    VehicleControl_Delete();
    log.clear();
    EXPECT_NE(startWith("", "VehicleControl.0.Kind = AccelCtrl\nAccelCtrl.DesrAccelFunc = Magic\n"), 0);
    EXPECT_TRUE(log.has("AccelCtrl: no supported function 'Magic' for ax calculation", LogKind_Err));
    log.clear();
    EXPECT_NE(startWith("", "VehicleControl.0.Kind = AccelCtrl\n"), 0);
    EXPECT_TRUE(log.has("AccelCtrl.ACC: no ObjectSensor found with the name 'RadarL'", LogKind_Err));
}

} // namespace
