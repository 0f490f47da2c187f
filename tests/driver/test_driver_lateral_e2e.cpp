// test_driver_lateral_e2e.cpp — the driver model's lateral control over its speed range in the real
// program, with the example's Compact on the roads of tests/data/driver/Lateral: a minute on a
// straight at walking pace and town speeds (the driver's own speed) and at motorway speeds (the
// speed controller), a stop from town speed, and the example's laps on a circuit twice the
// example's size at a cruising speed of 120 km/h. Each group's runs go at once.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kDeg = 0.017453292519943295;
constexpr double kLane = -1.75; // the right lane's centre

const char *const kQuantities[] = {"Time", "Vhcl.v", "DM.Steer.Ang", "Car.Road.Route.DevDist", "Driver.Lat.dy"};

// The example project with the fixture's roads, and a test run.
fs::path project(const std::string &tag, const std::string &keys)
{
    const fs::path dir = apptest::copyExample("driver_lateral_" + tag);
    for (const char *road : {"Straight.rd6", "Oval.rd6"})
        fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "driver/Lateral" / road, dir / "Data/Road" / road);
    std::string all = keys + "DStore.dtFile = 0.02\nDStore.OutQuants =";
    for (const char *q : kQuantities)
        all += std::string(" ") + q;
    apptest::addTestRun(dir, "Run", all + "\n");
    return dir;
}

// The test runs at once, each in its own project.
std::vector<apptest::ProgramRun> runAll(const std::vector<fs::path> &projects)
{
    std::vector<apptest::ProgramRun> runs(projects.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < projects.size(); i++)
        threads.emplace_back([&, i] { runs[i].run(projects[i], "Run", 900000, kQuantities); });
    for (std::thread &t : threads)
        t.join();
    return runs;
}

// A minute on the straight at kmh, `offset` m beside the lane's centre at the start; the driver's
// own speed, or the speed controller's.
std::string straight(double kmh, bool ownSpeed, double offset)
{
    const int gear = kmh < 15 ? 1 : kmh < 60 ? 3 : 5;
    return "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
           "Road.VhclStartPos = 10 " +
           std::to_string(kLane + offset) +
           " 0\n"
           "DrivMan.Init.Velocity = " +
           std::to_string(kmh) + "\nDrivMan.Init.GearNo = " + std::to_string(gear) +
           "\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 60\nDrivMan.0.LatDyn = Driver\n"
           "DrivMan.0.LongDyn = " +
           (ownSpeed ? std::string("Driver") : "VelControl " + std::to_string(kmh)) +
           "\nDriver.ParamIdent = KVTDriver 5\nDriver.LapDriving = 0\nDriver.Long.CruisingSpeed = " +
           std::to_string(kmh) + "\n";
}

struct Span {
    double steer = 0, offset = 0, settled = 0, speed = 0; // largest |angle| and |offset|; late
};

// The largest steering angle and lane offset of a run, the largest offset from `late` s on and
// the mean speed there.
Span span(const apptest::ProgramRun &run, double late)
{
    const auto &t = run.columns.at("Time"), &st = run.columns.at("DM.Steer.Ang"),
               &dev = run.columns.at("Car.Road.Route.DevDist"), &v = run.columns.at("Vhcl.v");
    Span s;
    int n = 0;
    for (size_t i = 0; i < t.size(); i++) {
        s.steer = std::max(s.steer, std::fabs(st[i]));
        s.offset = std::max(s.offset, std::fabs(dev[i] - kLane));
        if (t[i] >= late) {
            s.settled = std::max(s.settled, std::fabs(dev[i] - kLane));
            s.speed += v[i];
            n++;
        }
    }
    s.speed = n > 0 ? 3.6 * s.speed / n : 0;
    return s;
}

// A minute on the straight at each speed, all at once, from `offset` beside the lane's centre:
// the steering wheel within steerLimit and the car within 20 cm of the lane's centre, within 2 cm
// over the last half minute, driven at its speed.
void straightRuns(const std::string &tag, const std::vector<double> &speeds, bool ownSpeed, double offset,
                  double steerLimit)
{
    std::vector<fs::path> projects;
    for (const double kmh : speeds)
        projects.push_back(project(tag + std::to_string((int)kmh), straight(kmh, ownSpeed, offset)));
    const std::vector<apptest::ProgramRun> runs = runAll(projects);
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(speeds[i]);
        ASSERT_TRUE(runs[i].ok(kQuantities, 2000));
        const Span s = span(runs[i], 30.0);
        EXPECT_LT(s.steer, steerLimit);
        EXPECT_LT(s.offset, 0.2);
        EXPECT_LT(s.settled, 0.02);
        EXPECT_NEAR(s.speed, speeds[i], 1.0); // driven at that speed, not standing
    }
}

// At walking pace the driver's gain is ten and more: the car keeps its lane and the steering wheel
// stays near the middle, from 10 cm beside the lane's centre, at every speed up to the one from
// which the gain's rule changes (5 m/s), at the driver's own speed.
TEST(DriverLateralE2E, AtWalkingPaceAndTownSpeedsTheCarKeepsItsLane)
{
    straightRuns("slow_", {3, 5, 8, 11, 14}, true, 0.1, 30 * kDeg);
}

// Braking hard from 30 km/h, the car stops in its lane with the steering wheel near the middle:
// the driver's prognosis ends where the car stops and keeps a point ahead to steer for.
TEST(DriverLateralE2E, AStopFromTownSpeedEndsStraightInItsLane)
{
    const std::string start = "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                              "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.Velocity = 30\nDrivMan.Init.GearNo = 2\n"
                              "Driver.ParamIdent = KVTDriver 5\nDriver.LapDriving = 0\n";
    const std::string brakes[] = {
        // the pedal down within half a second, the clutch pressed
        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 8\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Manual\n"
        "DrivMan.0.Gas = 0 0 0\nDrivMan.0.Clutch = 1 0 0.2\nDrivMan.0.Brake = 1 0 0.5\n",
        // the stop maneuver: 3 m/s^2 to a point 30 m on
        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Stop 3 30\n"};
    std::vector<fs::path> projects;
    for (size_t i = 0; i < 2; i++)
        projects.push_back(project("stop_" + std::to_string(i), start + brakes[i]));
    const std::vector<apptest::ProgramRun> runs = runAll(projects);
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(runs[i].ok(kQuantities, 200));
        const auto &v = runs[i].columns.at("Vhcl.v");
        ASSERT_LT(v.back(), 0.05); // stopped
        const Span s = span(runs[i], 0.0);
        EXPECT_LT(s.steer, 30 * kDeg);
        EXPECT_LT(s.offset, 0.2);
        EXPECT_LT(std::fabs(runs[i].columns.at("DM.Steer.Ang").back()), 5 * kDeg);
    }
}

// At motorway speeds, from 15 cm beside the lane's centre, with the speed controller: the steering
// wheel stays within 5 degrees up to the Compact's top speed.
TEST(DriverLateralE2E, AtMotorwaySpeedsTheSteeringStaysCalm)
{
    straightRuns("fast_", {100, 120, 150}, false, 0.15, 5 * kDeg);
}

// The example's Lap on the circuit twice its size with a cruising speed of 120 km/h and nothing
// else changed but the end after the two laps: the driver brakes from 100 km/h into the 80 m arcs
// and drives both laps in its lane, within 0.5 m of its course (the 3.5 m lane leaves the 1.78 m
// wide car 0.86 m each side).
TEST(DriverLateralE2E, TheExampleLapsOnABiggerCircuitAtTheDriversDefaults)
{
    std::string keys = apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/TestRun/Lap");
    keys = keys.substr(keys.find('\n', keys.find("FileIdent")) + 1);
    for (const auto &[from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Road.FName = Circuit.rd6", "Road.FName = Oval.rd6"},
             {"Driver.Long.CruisingSpeed = 90", "Driver.Long.CruisingSpeed = 120"},
             {"DrivMan.nDMan = 2", "DrivMan.nDMan = 1"}}) {
        const size_t at = keys.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        keys.replace(at, from.size(), to);
    }
    keys = keys.substr(0, keys.find("DStore.OutQuants"));
    const std::vector<apptest::ProgramRun> runs = runAll({project("oval", keys)});
    const apptest::ProgramRun &run = runs[0];
    ASSERT_TRUE(run.ok(kQuantities, 2000));
    const auto &dy = run.columns.at("Driver.Lat.dy"), &v = run.columns.at("Vhcl.v");
    EXPECT_NE(run.output.find("Lap 2: "), std::string::npos) << run.output; // both laps ended
    EXPECT_GT(*std::max_element(v.begin(), v.end()) * 3.6, 95.0);           // the fast straights were driven
    double worst = 0;
    for (const double d : dy)
        worst = std::max(worst, std::fabs(d));
    EXPECT_LT(worst, 0.5);
    EXPECT_LT(span(run, 0.0).offset, 0.5);
}

} // namespace
