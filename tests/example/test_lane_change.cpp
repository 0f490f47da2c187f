// test_lane_change.cpp — the example's obstacle-avoidance double lane change through the real
// program: the Compact enters the cones at its entry speed, coasts through them while the driver
// steers and hits none (the pylon detection logs no hit and its deepest intrusion stays 0), and
// leaves the exit lane straight and settled. Faster, with the driver's own defaults, it may touch
// cones but keeps the car under control.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace {

const char *const kQuantities[] = {"Time",   "DM.ManNo",          "Car.Road.sRoad",        "Vhcl.v",
                                   "Car.ay", "Car.SideSlipAngle", "PylonDetect.MaxJutOut", "Driver.Lat.dy"};

// The example's run at another entry speed, its test driver or the driver without the test
// driver's knowledge.
std::string atSpeed(const std::string &exampleRun, int kmh, bool defaultDriver)
{
    std::istringstream in(exampleRun);
    std::string out, line;
    const std::string speed = std::to_string(kmh);
    while (std::getline(in, line)) {
        if (line.rfind("#INFOFILE", 0) == 0 || line.rfind("FileIdent", 0) == 0)
            continue;
        if (defaultDriver && (line.rfind("Driver.Knowl.", 0) == 0 || line.rfind("Driver.Long.ayMax", 0) == 0 ||
                              line.rfind("Driver.Learn.", 0) == 0))
            continue;
        for (const std::string key : {"VelControl ", "Init.Velocity = ", "CruisingSpeed = "}) {
            const size_t at = line.find(key + "40");
            if (at != std::string::npos)
                line.replace(at + key.size(), 2, speed);
        }
        out += line + "\n";
    }
    return out;
}

// The example's run and faster up to 60 km/h, where the car's lateral acceleration peaks at some
// 6.6 m/s^2, eight tenths of its grip: the driver keeps within the 6 cm its course leaves.
TEST(LaneChange, TheCompactPassesWithoutACone)
{
    for (const int kmh : {40, 45, 50, 55, 60}) {
        SCOPED_TRACE(kmh);
        const auto project = apptest::copyExample("lane_change_clean_" + std::to_string(kmh));
        apptest::addTestRun(project, "AtSpeed",
                            atSpeed(apptest::slurpFile(project / "Data/TestRun/LaneChange"), kmh, false));
        apptest::ProgramRun run;
        run.run(project, "AtSpeed", 600000, kQuantities);
        ASSERT_TRUE(run.ok(kQuantities, 1000));
        EXPECT_EQ(run.output.find(" hit, t="), std::string::npos) << run.output;

        const auto &s = run.columns.at("Car.Road.sRoad"), &v = run.columns.at("Vhcl.v"),
                   &jut = run.columns.at("PylonDetect.MaxJutOut"), &beta = run.columns.at("Car.SideSlipAngle"),
                   &dy = run.columns.at("Driver.Lat.dy"), &ay = run.columns.at("Car.ay");
        EXPECT_EQ(*std::max_element(jut.begin(), jut.end()), 0.0);
        double entry = 0, ayMax = 0, after = 0, slipAfter = 0;
        for (size_t i = 0; i < s.size(); i++) {
            if (entry == 0 && s[i] >= 299.12) // the front at the first pair of cones
                entry = v[i];
            if (s[i] > 300 && s[i] < 362)
                ayMax = std::max(ayMax, std::fabs(ay[i]));
            if (s[i] > 380) { // beyond the exit lane and the course's way back to the lane's centre
                after = std::max(after, std::fabs(dy[i]));
                slipAfter = std::max(slipAfter, std::fabs(beta[i]));
            }
        }
        EXPECT_NEAR(entry * 3.6, kmh, 0.5);
        EXPECT_GT(ayMax, 2.5); // the lane change was driven
        EXPECT_LT(after, 0.05);
        EXPECT_LT(slipAfter, 0.01);
        EXPECT_GT(s.back(), 400.0);
    }
}

// At a walking-pace lane change the car coasts, in 3rd gear, from above the speed where the driver
// steers by the car's predicted path to below it while in the lanes: the handover between the two
// steering rules keeps the course.
TEST(LaneChange, CoastingThroughTheSpeedWhereThePredictionTakesOverKeepsTheCourse)
{
    const auto project = apptest::copyExample("lane_change_slow");
    apptest::addTestRun(project, "Slow", atSpeed(apptest::slurpFile(project / "Data/TestRun/LaneChange"), 24, false));
    apptest::ProgramRun run;
    run.run(project, "Slow", 600000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 1000));
    EXPECT_EQ(run.output.find(" hit, t="), std::string::npos) << run.output;
    const auto &s = run.columns.at("Car.Road.sRoad"), &v = run.columns.at("Vhcl.v"),
               &jut = run.columns.at("PylonDetect.MaxJutOut"), &dy = run.columns.at("Driver.Lat.dy");
    EXPECT_EQ(*std::max_element(jut.begin(), jut.end()), 0.0);
    double inLanes = 0, first = 0, last = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] > 300 && s[i] < 362) {
            inLanes = std::max(inLanes, std::fabs(dy[i]));
            first = first == 0 ? v[i] : first;
            last = v[i];
        }
    }
    EXPECT_GT(first, 6.2); // 6 m/s: where the prediction steers
    EXPECT_LT(last, 5.0);
    EXPECT_LT(inLanes, 0.03);
}

// After the lanes the driver takes over the pedals of the car that coasted through them in 3rd
// gear at some 28 km/h: it drives on in that gear and comes back to its 40 km/h by the run's end.
TEST(LaneChange, AfterTheLanesTheDriverDrivesOnInGear)
{
    const auto project = apptest::copyExample("lane_change_exit");
    std::string run = atSpeed(apptest::slurpFile(project / "Data/TestRun/LaneChange"), 40, false);
    const size_t quantities = run.find("DStore.OutQuants =");
    ASSERT_NE(quantities, std::string::npos);
    run.insert(run.find('\n', quantities), " DM.GearNo");
    apptest::addTestRun(project, "Exit", run);
    const char *const quants[] = {"Time", "DM.ManNo", "Vhcl.v", "DM.GearNo"};
    apptest::ProgramRun r;
    r.run(project, "Exit", 600000, quants);
    ASSERT_TRUE(r.ok(quants, 1000));
    const auto &man = r.columns.at("DM.ManNo"), &v = r.columns.at("Vhcl.v"), &gear = r.columns.at("DM.GearNo");
    double least = 1e9;
    int neutral = 0, samples = 0;
    for (size_t i = 0; i < man.size(); i++) {
        if (man[i] == 2) {
            samples++;
            neutral += gear[i] == 0;
            least = std::min(least, v[i]);
        }
    }
    ASSERT_GT(samples, 100);
    EXPECT_EQ(neutral, 0);
    EXPECT_GT(least * 3.6, 27.0); // it took over at some 28 km/h and lost nothing more
    EXPECT_NEAR(v.back() * 3.6, 40, 2.0);
}

// From 50 to 60 km/h the car stays in control: no spin in the lanes, back on its course and
// straight within 60 m of the exit lane, driving on.
TEST(LaneChange, FasterTheDriverKeepsTheCarUnderControl)
{
    for (const int kmh : {50, 55, 60}) {
        SCOPED_TRACE(kmh);
        const auto project = apptest::copyExample("lane_change_" + std::to_string(kmh));
        apptest::addTestRun(project, "Faster",
                            atSpeed(apptest::slurpFile(project / "Data/TestRun/LaneChange"), kmh, true));
        apptest::ProgramRun run;
        run.run(project, "Faster", 600000, kQuantities);
        ASSERT_TRUE(run.ok(kQuantities, 1000));
        const auto &s = run.columns.at("Car.Road.sRoad"), &v = run.columns.at("Vhcl.v"),
                   &beta = run.columns.at("Car.SideSlipAngle"), &dy = run.columns.at("Driver.Lat.dy");
        double entry = 0, slip = 0, after = 0, slipAfter = 0;
        for (size_t i = 0; i < s.size(); i++) {
            if (entry == 0 && s[i] >= 299.12)
                entry = v[i];
            slip = std::max(slip, std::fabs(beta[i]));
            if (s[i] > 420) {
                after = std::max(after, std::fabs(dy[i]));
                slipAfter = std::max(slipAfter, std::fabs(beta[i]));
            }
        }
        EXPECT_NEAR(entry * 3.6, kmh, 0.5);
        EXPECT_LT(slip, 0.1); // a spin begins well beyond
        EXPECT_LT(after, 0.15);
        EXPECT_LT(slipAfter, 0.01);
        EXPECT_GT(s.back(), 420.0);
    }
}

} // namespace
