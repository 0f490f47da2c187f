// test_adas.cpp — the driver assistance through the real program on the example's motorway: the
// adaptive cruise control follows a car, takes one that cuts in and stops and goes behind one that
// stops; the emergency brake stays quiet behind a car that stops gently and brakes for a stopped
// one; the cruise control's set speed, its default and its unit.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

constexpr double kKmh = 1 / 3.6;

const char *const kQuantities[] = {"Time",
                                   "Vhcl.v",
                                   "Car.ax",
                                   "AccelCtrl.ACC.IsActive",
                                   "AccelCtrl.ACC.DesiredDist",
                                   "LongCtrl.AEB.IsActive",
                                   "LongCtrl.AEB.dDist",
                                   "LongCtrl.AEB.Decel_trg",
                                   "LongCtrl.FCW.WarnLevel",
                                   "Sensor.Object.RadarL.relvTgt.NearPnt.ds",
                                   "Sensor.Object.RadarL.relvTgt.dtct",
                                   "Sensor.Collision.Vhcl.Fr1.Count",
                                   "Vhcl.OperationState"};

struct AssistRun {
    apptest::ProgramRun program;
    const std::vector<double> &operator[](const char *q) const { return program.columns.at(q); }
    size_t size() const { return program.columns.at("Time").size(); }
    double max(const char *q) const
    {
        const auto &c = program.columns.at(q);
        return c.empty() ? NAN : *std::max_element(c.begin(), c.end());
    }
    double min(const char *q) const
    {
        const auto &c = program.columns.at(q);
        return c.empty() ? NAN : *std::min_element(c.begin(), c.end());
    }
    // The first row from which the condition holds, or size().
    template <class F> size_t first(F holds) const
    {
        size_t i = 0;
        while (i < size() && !holds(i))
            i++;
        return i;
    }
};

using Edits = std::vector<std::pair<std::string, std::string>>;

// The copied example's test run with each text of the edits replaced, and the engine's operation
// state stored with its quantities.
void editRun(const fs::path &project, const char *testRun, Edits edits)
{
    const fs::path file = project / "Data/TestRun" / testRun;
    std::string run = apptest::slurpFile(file);
    edits.emplace_back("DStore.OutQuants = ", "DStore.OutQuants = Vhcl.OperationState ");
    for (const auto &[text, by] : edits) {
        const size_t at = run.find(text);
        ASSERT_NE(at, std::string::npos) << testRun << ": " << text;
        run.replace(at, text.size(), by);
    }
    apptest::writeFile(file, run);
}

AssistRun simulate(const fs::path &project, const char *testRun)
{
    AssistRun r;
    r.program.run(project, testRun, 600000, kQuantities);
    return r;
}

AssistRun example(const std::string &tag, const char *testRun)
{
    const fs::path project = apptest::copyExample(tag);
    editRun(project, testRun, {});
    return simulate(project, testRun);
}

// The example's CompactRadar (or another car) on the motorway in the right lane at 80 km/h, with
// the maneuver, the vehicle control and the traffic of the keys.
AssistRun motorway(const std::string &tag, const std::string &keys, const char *car = "CompactRadar")
{
    const fs::path project = apptest::copyExample(tag);
    std::string run = std::string("Vehicle = ") + car +
                      "\nRoad.FName = Motorway.rd6\nRoad.VhclRoute = Motorway\nRoad.VhclStartPos = 100 -5.625 0\n"
                      "DrivMan.Init.Velocity = 80\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDStore.dtFile = 0.01\n"
                      "DStore.OutQuants =";
    for (const char *q : kQuantities)
        run += std::string(" ") + q;
    apptest::addTestRun(project, "Run", run + "\n" + keys);
    return simulate(project, "Run");
}

// One car of the traffic in the right lane, `gap` m ahead of the Compact's front (x 3.58 m), at
// `kmh`, with its maneuvers.
std::string lead(double gap, double kmh, const std::string &maneuvers)
{
    return "Traffic.N = 1\nTraffic.SpeedUnit = kmh\nTraffic.0.Name = Lead\nTraffic.0.ObjectClass = Car\n"
           "Traffic.0.Basics.Dimension = 4.2 1.8 1.5\nTraffic.0.Init.Road = " +
           std::to_string(103.58 + gap) + " -5.625\nTraffic.0.Init.v = " + std::to_string(kmh) + "\n" + maneuvers;
}

// From 10 s the car ahead brakes at 3 m/s^2 from 80 km/h to a stop and stands; then, when asked,
// drives off again to 80 km/h.
std::string stopsAt3(bool drivesOff)
{
    return std::string("Traffic.0.Man.N = ") + (drivesOff ? "4" : "3") +
           "\nTraffic.0.Man.TreatAtEnd = FreezeVel\nTraffic.0.Man.0.Limit = t_abs 10\n"
           "Traffic.0.Man.1.Limit = t 7.407\nTraffic.0.Man.1.LongDyn = a -3\nTraffic.0.Man.2.Limit = t 15\n"
           "Traffic.0.Man.2.LongDyn = v 0\nTraffic.0.Man.3.Limit = t 10\nTraffic.0.Man.3.LongDyn = v 80\n";
}

const char *const kBoth = "VehicleControl.0.Kind = AccelCtrl 1\nVehicleControl.1.Kind = GenLongCtrl 1\n";

// ---- the example's runs -----------------------------------------------------------------------

// AccFollow: closing in from 80 m at 100 km/h on a car at 80 km/h, then behind it as it slows to
// 60 km/h and speeds up again: at the end of each steady stretch the gap is the time gap of 1.8 s
// at the car's speed (40 m, 30 m, 40 m) within a tenth. AccCutIn: a car at 70 km/h moves in 21 m
// ahead; the cruise control brakes no harder than its 2.5 m/s^2, keeps more than 5 m and is back at
// its set speed of 80 km/h once the car has sped away. Neither run wakes the emergency brake.
TEST(CruiseControl, FollowsACarAndTakesOneThatCutsIn)
{
    const AssistRun follow = example("accfollow", "AccFollow");
    ASSERT_TRUE(follow.program.ok(kQuantities, 1000));
    struct Stretch {
        double t, desired;
    } stretches[] = {{39.5, 40.0}, {69.5, 30.0}, {89.5, 40.0}};
    for (const Stretch &s : stretches) {
        SCOPED_TRACE(s.t);
        const size_t i = follow.first([&](size_t k) { return follow["Time"][k] >= s.t; });
        ASSERT_LT(i, follow.size());
        EXPECT_EQ(follow["Sensor.Object.RadarL.relvTgt.dtct"][i], 1);
        EXPECT_NEAR(follow["AccelCtrl.ACC.DesiredDist"][i], s.desired, 0.5);
        EXPECT_NEAR(follow["Sensor.Object.RadarL.relvTgt.NearPnt.ds"][i], s.desired, 0.1 * s.desired);
    }

    const AssistRun cutIn = example("acccutin", "AccCutIn");
    ASSERT_TRUE(cutIn.program.ok(kQuantities, 1000));
    const size_t seen = cutIn.first([&](size_t k) { return cutIn["Sensor.Object.RadarL.relvTgt.dtct"][k] == 1; });
    ASSERT_LT(seen, cutIn.size());
    EXPECT_LT(cutIn["Sensor.Object.RadarL.relvTgt.NearPnt.ds"][seen], 21);
    double gapMin = 1e9, axMin = 0, vMin = 1e9;
    for (size_t i = seen; i < cutIn.size(); i++) {
        gapMin = std::min(gapMin, cutIn["Sensor.Object.RadarL.relvTgt.NearPnt.ds"][i]);
        axMin = std::min(axMin, cutIn["Car.ax"][i]);
        vMin = std::min(vMin, cutIn["Vhcl.v"][i]);
    }
    EXPECT_GT(gapMin, 5);
    EXPECT_GT(axMin, -3.0);
    EXPECT_LT(vMin, 75 * kKmh); // it did brake
    EXPECT_NEAR(cutIn["Vhcl.v"].back(), 80 * kKmh, 1.0);

    for (const AssistRun *r : {&follow, &cutIn}) {
        EXPECT_EQ(r->max("LongCtrl.AEB.IsActive"), 0);
        EXPECT_EQ(r->max("Sensor.Collision.Vhcl.Fr1.Count"), 0);
        EXPECT_EQ(r->program.output.find("switched off"), std::string::npos) << r->program.output;
    }
}

// Stop and go behind a car that stops, stands and drives off (AccStopGo): the cruise control stops
// the car behind it, holds it there with the brake and drives off after it, on all along, the
// engine running. The example's electric car stands in gear. On the Compact with its manual gearbox
// and the cruise control alone the speed controller below presses the clutch as the car is braked
// below the engine's idle speed in gear, and pulls away when the brake lets go; its engine stalled
// at the stop, the vehicle operator's brake that started it again switched the cruise control off,
// and the speed controller drove on into the car ahead.
TEST(CruiseControl, StopAndGoEndsStandingBehindTheCarAndDrivesOffAfterIt)
{
    struct Case {
        const char *tag;
        Edits edits;
    } cases[] = {{"accstopgo", {}},
                 {"accstopgomanual",
                  {{"Vehicle = CompactEVRadar\n", "Vehicle = CompactRadar\n"},
                   {"VehicleControl.1.Kind = GenLongCtrl 1\n", ""}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path project = apptest::copyExample(c.tag);
        editRun(project, "AccStopGo", c.edits);
        const AssistRun r = simulate(project, "AccStopGo");
        const char *const stored[] = {"Time",
                                      "Vhcl.v",
                                      "AccelCtrl.ACC.IsActive",
                                      "Sensor.Object.RadarL.relvTgt.NearPnt.ds",
                                      "Sensor.Object.RadarL.relvTgt.dtct",
                                      "Sensor.Collision.Vhcl.Fr1.Count",
                                      "Vhcl.OperationState"};
        ASSERT_TRUE(r.program.ok(stored, 1000));
        const auto &t = r["Time"], &v = r["Vhcl.v"], &gap = r["Sensor.Object.RadarL.relvTgt.NearPnt.ds"];
        size_t standing = 0;
        double gapMin = 1e9;
        for (size_t i = 0; i < r.size(); i++) {
            if (t[i] > 40 && t[i] < 51) { // the car ahead stands from 31.1 s to 51.1 s
                EXPECT_LT(v[i], 0.05) << t[i];
                standing++;
            }
            if (r["Sensor.Object.RadarL.relvTgt.dtct"][i] == 1)
                gapMin = std::min(gapMin, gap[i]);
        }
        EXPECT_GT(standing, 1000u);
        EXPECT_GT(gapMin, 3);
        EXPECT_GT(v.back(), 50 * kKmh); // off again after it
        if (c.edits.empty()) {          // the emergency brake of the example's run
            EXPECT_EQ(r.max("LongCtrl.AEB.IsActive"), 0);
        }
        EXPECT_EQ(r.min("AccelCtrl.ACC.IsActive"), 1);
        EXPECT_EQ(r.min("Vhcl.OperationState"), 4); // the engine ran all along
        EXPECT_EQ(r.max("Sensor.Collision.Vhcl.Fr1.Count"), 0);
        EXPECT_EQ(r.program.output.find("switched off"), std::string::npos) << r.program.output;
    }
}

// Without the key the set speed is the start speed, 80 km/h, whatever the speed controller below
// asks (100 km/h); the key is in m/s: 25 takes the car to 90 km/h.
TEST(CruiseControl, TheSetSpeedIsTheStartSpeedOrTheKeyInMetresPerSecond)
{
    struct Case {
        const char *tag, *key;
        double speed;
    } cases[] = {{"startspeed", "", 80 * kKmh}, {"setspeed", "AccelCtrl.ACC.DesrSpd = 25\n", 25}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path project = apptest::copyExample(c.tag);
        apptest::addTestRun(project, "Run",
                            std::string("Vehicle = CompactRadar\nRoad.FName = Motorway.rd6\nRoad.VhclRoute = Motorway\n"
                                        "Road.VhclStartPos = 100 -5.625 0\nDrivMan.Init.Velocity = 80\n"
                                        "DrivMan.Init.GearNo = 5\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 70\n"
                                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl 100 0 1 0 1 0\n"
                                        "VehicleControl.0.Kind = AccelCtrl 1\n") +
                                c.key + "DStore.OutQuants = Time Vhcl.v AccelCtrl.ACC.DesiredSpd\n");
        const char *const quantities[] = {"Time", "Vhcl.v", "AccelCtrl.ACC.DesiredSpd"};
        apptest::ProgramRun run;
        run.run(project, "Run", 600000, quantities);
        ASSERT_TRUE(run.ok(quantities, 100));
        EXPECT_NEAR(run.columns.at("AccelCtrl.ACC.DesiredSpd").back(), c.speed, 1e-3);
        EXPECT_NEAR(run.columns.at("Vhcl.v").back(), c.speed, 0.3);
    }
}

// ---- the emergency brake -----------------------------------------------------------------------

// The car ahead, 80 m ahead at 80 km/h, brakes gently (3 m/s^2) to a stop; the cruise control
// brakes the Compact to a stop behind it. The emergency brake stays quiet all the way down: the
// closing rate it takes from the sensor's updates (60 Hz) is some 3 m/s^2, not the spikes of the
// change of one cycle that set it off at once with 80 m of room.
TEST(EmergencyBrake, QuietBehindACarThatStopsGently)
{
    for (const char *car : {"CompactRadar", "CompactEVRadar"}) {
        SCOPED_TRACE(car);
        const AssistRun r = motorway(std::string("gentle") + car,
                                     std::string("DrivMan.Init.GearNo = 5\nDrivMan.0.TimeLimit = 25\n"
                                                 "DrivMan.0.LongDyn = VelControl 100 0 1 0 1 0\n") +
                                         kBoth + lead(80, 80, stopsAt3(false)),
                                     car);
        ASSERT_TRUE(r.program.ok(kQuantities, 1000));
        const size_t stopped = r.first([&](size_t k) { return r["Time"][k] > 10 && r["Vhcl.v"][k] < 1; });
        ASSERT_LT(stopped, r.size());
        for (size_t i = 0; i < stopped; i++) {
            ASSERT_EQ(r["LongCtrl.AEB.IsActive"][i], 0) << r["Time"][i];
            ASSERT_EQ(r["LongCtrl.AEB.Decel_trg"][i], -1) << r["Time"][i];
        }
        EXPECT_GT(r["Sensor.Object.RadarL.relvTgt.NearPnt.ds"][stopped], 5);
        EXPECT_EQ(r.max("Sensor.Collision.Vhcl.Fr1.Count"), 0);
    }
}

// At 80 km/h towards a car that stands. 150 m ahead: the brake goes on where the time to the
// collision falls below the time braking needs, 0.2 s + 22.2 m/s / (2 * 6 m/s^2), that is
// 0.2 s * 22.2 m/s + 22.2^2 / 12 = 45.6 m ahead, and the car stops short of it, its engine running:
// the speed controller presses the clutch (it stalled at the stop, and again each time the vehicle
// operator had started it). 30 m ahead: at once, with the second warning level, at 6 m/s^2.
TEST(EmergencyBrake, BrakesForAStoppedCar)
{
    struct Case {
        double gap;
        bool stopsShort;
    } cases[] = {{150, true}, {30, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.gap);
        const AssistRun r =
            motorway("stopped" + std::to_string((int)c.gap),
                     "DrivMan.Init.GearNo = 5\nDrivMan.0.TimeLimit = 12\n"
                     "DrivMan.0.LongDyn = VelControl 80 0 1 0 1 0\nVehicleControl.0.Kind = GenLongCtrl 1\n" +
                         lead(c.gap, 0, "Traffic.0.Man.TreatAtEnd = FreezePos\n"));
        ASSERT_EQ(r.program.exitCode, 0) << r.program.output;
        const size_t on = r.first([&](size_t k) { return r["LongCtrl.AEB.IsActive"][k] == 1; });
        ASSERT_LT(on, r.size());
        const double v = r["Vhcl.v"][on], dist = r["LongCtrl.AEB.dDist"][on];
        EXPECT_EQ(r["LongCtrl.AEB.Decel_trg"][on], 6);
        EXPECT_EQ(r["LongCtrl.FCW.WarnLevel"][on], 2);
        EXPECT_NEAR(v, 80 * kKmh, 0.1);
        if (c.stopsShort) {
            EXPECT_NEAR(dist, 0.2 * v + v * v / 12, 1.0);
            EXPECT_EQ(r.max("Sensor.Collision.Vhcl.Fr1.Count"), 0);
            EXPECT_LT(r["Vhcl.v"].back(), 0.1);
            EXPECT_EQ(r.min("Vhcl.OperationState"), 4);
        } else {
            EXPECT_LT(r["Time"][on], 0.05);
            const size_t hard = r.first([&](size_t k) { return r["Car.ax"][k] < -5; });
            ASSERT_LT(hard, r.size());
            EXPECT_LT(r["Time"][hard] - r["Time"][on], 0.3);
        }
    }
}

} // namespace
