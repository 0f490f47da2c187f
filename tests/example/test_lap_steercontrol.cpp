// test_lap_steercontrol.cpp — the example's laps without the driver model, through the real
// program: the course controller SteerControl keeps the Compact on the route's line at 60 km/h,
// and after each arc the car is back on it within 0.3 m.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const char *const kQuantities[] = {"Time", "DM.Lap.No", "Car.Road.sRoad", "Car.Road.Route.DevDist"};

TEST(LapSteerControl, BackOnTheLineRightAfterEachArc)
{
    const auto project = apptest::copyExample("lap_steercontrol");
    apptest::ProgramRun run;
    run.run(project, "LapSteerControl", 600000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 1000));
    const auto &s = run.columns.at("Car.Road.sRoad"), &dev = run.columns.at("Car.Road.Route.DevDist");
    // The circuit: 100 m straight, a half circle of 40 m radius, 200 m straight, another half
    // circle, 100 m straight. The straights after the arcs, without the last 25 m before the next
    // arc (where the controller's preview turns in).
    const double arc = 3.14159265358979 * 40, end1 = 100 + arc, end2 = 300 + 2 * arc;
    double after = 0, inArc = 0;
    for (size_t i = 0; i < s.size(); i++) {
        const double x = s[i];
        if ((x >= end1 && x < end1 + 175) || x >= end2 || x < 75)
            after = std::max(after, std::fabs(dev[i]));
        if ((x >= 100 && x < end1) || (x >= 300 + arc && x < end2))
            inArc = std::max(inArc, std::fabs(dev[i]));
    }
    EXPECT_GE(run.columns.at("DM.Lap.No").back(), 2.0);
    EXPECT_LT(after, 0.3);
    EXPECT_LT(inArc, 0.5);
}

} // namespace
