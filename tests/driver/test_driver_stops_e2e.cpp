// test_driver_stops_e2e.cpp — the driver model stopping in the real program, with the example's
// Compact on the back straight of its circuit: a stop maneuver drives on to its stop point and
// stops there at the deceleration it asks; behind a standing car and behind a car that stops, the
// driver stops short of it and the car stays at rest.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {"Time",   "DM.ManNo", "DM.ManDist",   "Car.Road.sRoad",     "Vhcl.v",
                                   "Car.ax", "DM.Brake", "DM.BrakePark", "Traffic.Ahead.sRoad"};

// The Compact at 50 km/h in the right lane of the back straight, 100 m before a car of the traffic
// (a standing one, or one at the same speed that stops after `leadSeconds`), then the maneuvers.
apptest::ProgramRun drive(const std::string &tag, const std::string &maneuvers, double leadSeconds)
{
    const fs::path dir = apptest::copyExample(tag);
    std::string keys = "Vehicle = Compact\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                       "Road.VhclStartPos = 230 -1.75 0\nDrivMan.Init.Velocity = 50\nDrivMan.Init.GearNo = 3\n"
                       "Driver.ParamIdent = KVTDriver 5\nDriver.LapDriving = 1\nDriver.Long.CruisingSpeed = 50\n"
                       "Traffic.N = 1\nTraffic.SpeedUnit = kmh\nTraffic.0.Name = Ahead\n"
                       "Traffic.0.ObjectClass = Car\nTraffic.0.Basics.Dimension = 4.2 1.8 1.5\nDStore.OutQuants =";
    for (const char *q : kQuantities)
        keys += std::string(" ") + q;
    keys += "\n" + maneuvers;
    if (leadSeconds < 0) {
        // Far behind the start (no one to follow), or standing 100 m ahead.
        keys += "Traffic.0.Init.Road = 100 -1.75\nTraffic.0.Init.v = 0\n";
        if (leadSeconds < -1)
            keys.replace(keys.find("Init.Road = 100"), 15, "Init.Road = 330");
    } else {
        keys += "Traffic.0.Init.Road = 280 -1.75\nTraffic.0.Init.v = 50\nTraffic.0.Man.N = 2\n"
                "Traffic.0.Man.TreatAtEnd = FreezePos\nTraffic.0.Man.0.Limit = t " +
                std::to_string(leadSeconds) +
                "\nTraffic.0.Man.0.LongDyn = v 50\nTraffic.0.Man.1.Limit = t 5\nTraffic.0.Man.1.LongDyn = v 0\n";
    }
    apptest::addTestRun(dir, "Run", keys);
    apptest::ProgramRun run;
    run.run(dir, "Run", 600000, kQuantities);
    return run;
}

// "Stop 3 80": the car keeps its speed until braking must begin, brakes at about the asked
// deceleration and stands within a metre of the point 80 m from the maneuver's start.
TEST(DriverStopsE2E, AStopManeuverDrivesToItsStopPoint)
{
    const apptest::ProgramRun run =
        drive("stop_point",
              "DrivMan.nDMan = 2\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver 50\n"
              "DrivMan.1.TimeLimit = 20\nDrivMan.1.LatDyn = Driver\nDrivMan.1.LongDyn = Stop 3 80\n",
              -1);
    ASSERT_TRUE(run.ok(kQuantities, 1000));
    const auto &man = run.columns.at("DM.ManNo"), &dist = run.columns.at("DM.ManDist"), &v = run.columns.at("Vhcl.v"),
               &ax = run.columns.at("Car.ax"), &brake = run.columns.at("DM.Brake"),
               &s = run.columns.at("Car.Road.sRoad");
    double sStart = -1, firstBrake = -1, decelMax = 0, vAtBrake = 0;
    for (size_t i = 0; i < man.size(); i++) {
        if (man[i] != 1)
            continue;
        if (sStart < 0)
            sStart = s[i];
        if (firstBrake < 0 && brake[i] > 0.02)
            firstBrake = dist[i], vAtBrake = v[i];
        decelMax = std::max(decelMax, -ax[i]);
    }
    ASSERT_GE(sStart, 0);
    // Braking begins where 3 m/s^2 and the reaction margins need it, not at the maneuver's start.
    EXPECT_GT(firstBrake, 80 - vAtBrake * vAtBrake / (2 * 2.4));
    EXPECT_GT(vAtBrake, 45 / 3.6);
    EXPECT_GT(decelMax, 2.4);
    EXPECT_LT(decelMax, 3.6);
    EXPECT_LT(v.back(), 0.1);
    EXPECT_NEAR(s.back() - sStart, 80.0, 1.0);
}

// The car that stops ahead (standing from the start, or braking to a stop in front of the driver):
// the driver stops behind it with a gap and stays there, held by its brakes.
TEST(DriverStopsE2E, BehindACarThatStandsTheDriverStopsAndStaysAtRest)
{
    for (const double lead : {-2.0, 4.0}) {
        SCOPED_TRACE(lead < 0 ? "standing car" : "car stopping ahead");
        const apptest::ProgramRun run =
            drive(lead < 0 ? "stand_standing" : "stand_stopping",
                  "Driver.ConsiderTraffic = 1\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 30\n"
                  "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n",
                  lead);
        ASSERT_TRUE(run.ok(kQuantities, 1000));
        const auto &t = run.columns.at("Time"), &s = run.columns.at("Car.Road.sRoad"),
                   &ahead = run.columns.at("Traffic.Ahead.sRoad"), &brake = run.columns.at("DM.Brake"),
                   &park = run.columns.at("DM.BrakePark");
        double gapMin = 1e9, sRest = -1, moved = 0;
        bool held = true;
        for (size_t i = 0; i < t.size(); i++) {
            // Positions: the driver's front axle, 1.2 m behind its front; the middle of the 4.2 m car.
            gapMin = std::min(gapMin, (ahead[i] - 2.1) - (s[i] + 1.2));
            if (t[i] < 20)
                continue;
            if (sRest < 0)
                sRest = s[i];
            moved = std::max(moved, std::fabs(s[i] - sRest));
            held = held && (brake[i] > 0.05 || park[i] > 0.9);
        }
        EXPECT_GT(gapMin, 2.0);
        EXPECT_LT(moved, 0.01);
        EXPECT_TRUE(held);
    }
}

} // namespace
