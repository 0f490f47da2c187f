// test_dman_markers.cpp — what the route does to the maneuver list: road markers passed by the
// vehicle front (command, jump, trigger points, stops with their standing time), the speed limit,
// a red traffic light ahead (also behind a green one), laps of a closed route and the end of an
// open one. The vehicle is moved along the route by the test.
#include "dm_fixture.h"

#include "Driver.h"
#include "Traffic.h"

#include <cmath>
#include <cstdio>

namespace {

using dmtest::DMRun;

// A straight route of 500 m with markers: a log command at 20 m, a command that is none at 30 m,
// trigger points at 60 m (reset, id 7) and 100 m (take and reset, id 8), a jump to the maneuver
// labelled "Late" at 120 m, stops of 3 s at 260 m and of 1 s at 300 m, and a 30 km/h limit from 320
// to 400 m.
const std::string kRoad =
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 500\n"
    "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.Marker.0.Type = DrivManCmd\nLink.0.Marker.0.Param = 20 0 1 \"Log \\\\\"passed the gate\\\\\"\"\n"
    "Link.0.Marker.1.Type = DrivManCmd\nLink.0.Marker.1.Param = 30 0 1 \"Bogus thing\"\n"
    "Link.0.Marker.2.Type = DrivManTrigger\nLink.0.Marker.2.Param = 60 0 1 1 7\n"
    "Link.0.Marker.3.Type = DrivManTrigger\nLink.0.Marker.3.Param = 100 0 1 3 8\n"
    "Link.0.Marker.4.Type = DrivManJump\nLink.0.Marker.4.Param = 120 0 1 Late\n"
    "Link.0.Marker.5.Type = DrvStop\nLink.0.Marker.5.Param = 260 0 0 0 0 1 3\n"
    "Link.0.Marker.6.Type = DrvStop\nLink.0.Marker.6.Param = 300 0 0 0 0 1 1\n"
    "Link.0.Marker.7.Type = DrvSpeed\nLink.0.Marker.7.Param = 320 0 400 0 0 0 1 1 30 kmh\n"
    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

class Markers : public DMRun {
protected:
    double front0 = 0; // the front's distance ahead of the route position

    void SetUp() override
    {
        DMRun::SetUp();
        pt.moves = false;
    }
    void startOn(const std::string &roadKeys, const char *route, const std::string &more = "")
    {
        if (roadKeys.find('/') == 0)
            roadFile(roadKeys, route);
        else
            road(roadKeys, route);
        ASSERT_EQ(start("DrivMan.Init.OperatorActive = 0\nDrivMan.nDMan = 2\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DrivMan.0.Cmds:\n\tDebug RoadMarker\n"
                        "DrivMan.1.Label = Late\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n" +
                        more),
                  0)
            << errors();
        front0 = std::max(0.3, Vehicle.Cfg.OverhangFront);
        startSim();
    }
    // Drives at v until the front reaches s on the route (or for the time when v is 0).
    void driveTo(double s, double v)
    {
        Vehicle.v = Vehicle.PoI_v_1[0] = v;
        while (Vehicle.sRoad + front0 < s) {
            Vehicle.Distance += v * dt;
            cycle();
        }
    }
    void stand(double seconds)
    {
        Vehicle.v = Vehicle.PoI_v_1[0] = 0;
        runFor(seconds);
    }
};

TEST_F(Markers, CommandJumpAndTriggerPoints)
{
    startOn(kRoad, "Straight");
    driveTo(19.9, 10);
    EXPECT_FALSE(log.has("passed the gate"));
    driveTo(20.01, 10);
    EXPECT_EQ(log.count("passed the gate\n"), 1);
    driveTo(30.01, 10);
    EXPECT_TRUE(log.has("Bad road marker: Cmd 'Bogus thing'", LogKind_Err));
    driveTo(100.01, 10);
    const auto &tp = drivMan.TriggerPoint;
    EXPECT_EQ(tp.Id, 8);
    EXPECT_NEAR(tp.Time, 4.0, 2e-3); // 40 m from the resetting point at 10 m/s
    EXPECT_NEAR(tp.Dist, 40.0, 0.02);
    EXPECT_EQ(DrivMan.ManNo, 0);
    driveTo(120.01, 10);
    cycle();
    EXPECT_EQ(DrivMan.ManNo, 1); // the jump is taken in the next cycle
    EXPECT_EQ(log.count("passed the gate\n"), 1);
}

// The stop 3 s at 260 m: reported once within 200 m, the vehicle standing within 2 m of it waits
// its time; the next stop, passed at speed, is given up 2 m behind it.
TEST_F(Markers, StopWithStandingTimeAndStopPassedAtSpeed)
{
    startOn(kRoad, "Straight");
    cycle();
    EXPECT_EQ(DrivMan.StopDist, -1); // 260 m ahead: too far to report
    driveTo(110, 10);
    EXPECT_NEAR(DrivMan.StopDist, 150, 0.02);
    driveTo(259, 10);
    stand(0.1);
    EXPECT_NEAR(DrivMan.StopTime, 3 - 0.1, 2e-3);
    EXPECT_NEAR(DrivMan.StopDist, 1, 0.02);
    EXPECT_TRUE(log.has("Stopped at StopMarker"));
    stand(2.85);
    EXPECT_NEAR(DrivMan.StopTime, 0.05, 2e-3);
    stand(0.1); // the time is over: the next stop becomes current
    EXPECT_NEAR(DrivMan.StopDist, 300 - 259, 0.02);
    driveTo(302.5, 10);
    EXPECT_TRUE(log.has("StopMarker ignored, look for next"));
    EXPECT_EQ(DrivMan.StopDist, -1);
    EXPECT_EQ(DrivMan.StopTime, -1);
}

// The speed limit of the route at the front; a red light 50 m ahead gives the stop 1 m before its
// stop point, also when a green light stands before it; its remaining time counts only when the
// vehicle stands at it.
TEST_F(Markers, SpeedLimitAndRedTrafficLight)
{
    startOn(kRoad, "Straight", "DrivMan.0.TimeLimit = 1000\n");
    TrfLight.nLights = 2;
    TrfLight.Objs[0].State = 1; // green at 420 m
    TrfLight.Objs[1].State = 3; // red at 450 m, 7 s to go
    TrfLight.Objs[1].tRemain = 7;
    trfLight.nRoutes = 1;
    trfLight.Routes[0].Length = 500;
    trfLight.Routes[0].nFwd = 2;
    trfLight.Routes[0].Fwd[0] = {0, 420};
    trfLight.Routes[0].Fwd[1] = {1, 450};
    driveTo(310, 10);
    EXPECT_EQ(DrivMan.SpeedLimit, -1);
    driveTo(330, 10);
    EXPECT_NEAR(DrivMan.SpeedLimit, 30 / 3.6, 1e-9);
    driveTo(400, 10);
    EXPECT_NEAR(DrivMan.StopDist, 49, 0.02);
    EXPECT_EQ(DrivMan.StopTime, -1);
    TrfLight.Objs[0].State = 3; // the nearer light turns red too
    cycle();
    EXPECT_NEAR(DrivMan.StopDist, 19, 0.02);
    TrfLight.Objs[0].State = 1;
    driveTo(449.5, 2);
    stand(0.01);
    EXPECT_NEAR(DrivMan.StopDist, -0.5, 0.02);
    EXPECT_EQ(DrivMan.StopTime, 7);
    TrfLight_Delete();
}

// A closed route counts its laps with their times; an open route ends the list where it ends.
TEST_F(Markers, LapsOfAClosedRouteAndTheEndOfAnOpenOne)
{
    startOn(std::string(VQ_TEST_DATA_DIR) + "/maneuvers/Lap/Data/Road/Circuit.rd6", "Circuit");
    ASSERT_EQ(drivMan.Lap.Closed, 1);
    const double L = drivMan.Lap.Length;
    EXPECT_NEAR(L, Env.RouteLength, 1e-6);
    int result = 0;
    driver.DrivMaxSpeed = 1; // as with the driver model at its limit: each lap also logged with its distance
    Vehicle.v = Vehicle.PoI_v_1[0] = 50;
    for (int i = 0; i < (int)(2.5 * L / 50 / dt) && result == 0; i++) {
        Vehicle.Distance += 50 * dt;
        result = cycle();
    }
    driver.DrivMaxSpeed = 0;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(drivMan.Lap.No, 2);
    EXPECT_NEAR(drivMan.Lap.Time, L / 50, 2e-3);
    EXPECT_EQ(log.count("Lap   1: t="), 1);
    char lap2[96];
    snprintf(lap2, sizeof lap2, "Lap   2: t=%8.3fs\tDist=%.4fm", drivMan.Lap.Time, drivMan.Lap.Dist);
    EXPECT_EQ(log.count(lap2), 1) << log.infoText();

    DrivMan_Delete();
    RoadDelete(Env.Road);
    Env.Road = nullptr;
    Vehicle.Distance = 0;
    startOn(kRoad, "Straight");
    driveTo(499.9, 20);
    EXPECT_EQ(cycle(), 0);
    driveTo(500.1, 20);
    EXPECT_EQ(cycle(), 1);
}

} // namespace
