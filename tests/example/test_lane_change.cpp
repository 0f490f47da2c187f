// test_lane_change.cpp — the example's obstacle-avoidance double lane change through the real
// program: the Compact enters the cones at its entry speed, coasts through them while the driver
// steers and hits none (the pylon detection logs no hit and its deepest intrusion stays 0), and
// leaves the exit lane straight and settled.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

const char *const kQuantities[] = {"Time",   "DM.ManNo",         "Car.Road.sRoad",        "Vhcl.v",
                                   "Car.ay", "Car.SideSlipAngle", "PylonDetect.MaxJutOut", "Driver.Lat.dy"};

TEST(LaneChange, TheCompactPassesWithoutACone)
{
    const auto project = apptest::copyExample("lane_change");
    apptest::ProgramRun run;
    run.run(project, "LaneChange", 600000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 1000));
    EXPECT_EQ(run.output.find(" hit, t="), std::string::npos) << run.output;

    const auto &s = run.columns.at("Car.Road.sRoad"), &v = run.columns.at("Vhcl.v"),
               &jut = run.columns.at("PylonDetect.MaxJutOut"), &beta = run.columns.at("Car.SideSlipAngle"),
               &dy = run.columns.at("Driver.Lat.dy"), &ay = run.columns.at("Car.ay");
    EXPECT_EQ(*std::max_element(jut.begin(), jut.end()), 0.0);
    double entry = 0, ayMax = 0, after = 0, slipAfter = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if (entry == 0 && s[i] >= 298.8)   // the front at the first pair of cones
            entry = v[i];
        if (s[i] > 300 && s[i] < 362)
            ayMax = std::max(ayMax, std::fabs(ay[i]));
        if (s[i] > 368) {   // beyond the exit lane
            after = std::max(after, std::fabs(dy[i]));
            slipAfter = std::max(slipAfter, std::fabs(beta[i]));
        }
    }
    EXPECT_NEAR(entry * 3.6, 40.0, 0.5);
    EXPECT_GT(ayMax, 3.0);   // the lane change was driven
    EXPECT_LT(after, 0.05);
    EXPECT_LT(slipAfter, 0.01);
    EXPECT_GT(s.back(), 400.0);
}

} // namespace
