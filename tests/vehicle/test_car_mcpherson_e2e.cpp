// The McPherson axle in the real program: the Compact with the multibody McPherson front axle of
// tests/data (vehicle McPhersonCar, axle file chassis/Data/Chassis/McPherson), with either
// integrator. It is made at the start (the "-c" print tells the solver's evaluations), stands on its
// wheels with the loads a hand model of its weight gives, and steers: the front wheels turn with
// the rack as the axle's kinematics says and the car's yaw rate follows a steering step; both
// integrators give the same turn, and in the map mode the axle's bodies stay where they are.
#include "strut_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace strutcar;

// The car with axle keys added to its McPherson file (the test data's axle file of that name), on
// flat ground, with a test run's keys.
AppRun runCar(const std::string &tag, const std::string &axleKeys, const std::string &testRunKeys,
              std::vector<std::string> options = {}, const std::string &file = "McPherson")
{
    return strutcar::runCar(tag, vehicleWith("McPherson"), {{"McPherson", axleFile(file) + axleKeys}}, testRunKeys,
                            options);
}

class McPhersonCar : public ::testing::TestWithParam<const char *> {};

TEST_P(McPhersonCar, StartsInEquilibriumOnItsWheels)
{
    const std::string integ = GetParam();
    const AppRun r = runCar("rest" + integ, "Integrator = " + integ + "\n",
                            "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const size_t calls = r.log.find("Bench: RegulaFalsi-Calls: ");
    ASSERT_NE(calls, std::string::npos) << r.log;
    EXPECT_GT(std::stoi(r.log.substr(calls + 26)), 1000) << "the rest solution and the maps";
    EXPECT_NE(r.log.find(integ == "LEIF" ? "OSRate: 2" : "OSRate: 4"), std::string::npos);
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    expectStaticShares(r, 0);
    expectStaticShares(r, gx.size() - 1);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
}

INSTANTIATE_TEST_SUITE_P(Integrators, McPhersonCar, ::testing::Values("LEIF", "Explicit"),
                         [](const ::testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// A steering step to 45 degrees at 60 km/h with either integrator, and with the maps alone.
TEST(McPhersonCarTurn, BothIntegratorsSteerAlike)
{
    const std::string steer = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 0.5 1 abs 1\n";
    const AppRun leif = runCar("turnLEIF", "Integrator = LEIF\n", steer);
    const AppRun mv = runCar("turnMV", "Integrator = Explicit\n", steer);
    const AppRun map = runCar("turnMap", "CalcMode = Map\n", steer);
    for (const AppRun *r : {&leif, &mv, &map}) {
        ASSERT_EQ(r->exitCode, 0) << r->log;
        EXPECT_EQ(r->log.find("ERROR"), std::string::npos) << r->log;
    }
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawMap = map.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    // The yaw rate follows the step: nothing before it, a steady turn after it.
    EXPECT_LT(std::fabs(yaw[40]), 1e-4) << "rad/s at 0.4 s";
    const size_t steady = 300; // 3 s, two seconds after the step
    EXPECT_GT(yaw[steady], 0.3) << "rad/s";
    EXPECT_NEAR(yaw[steady + 50], yaw[steady], 0.03 * yaw[steady]) << "steady";
    for (size_t k = 100; k < time.size(); k += 25) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * std::max(std::fabs(yaw[k]), 0.05)) << "explicit and LEIF";
        EXPECT_NEAR(yawMap[k], yaw[k], 0.05 * std::max(std::fabs(yaw[k]), 0.05)) << "the maps alone";
    }
    expectToeFollowsRack(leif, steady, 0.85);
    // With the maps alone the axle's bodies never move.
    const std::vector<double> wc = map.column("McPherson.SuspF.WCL.tz"), damp = map.column("McPherson.SuspF.DampL.t");
    ASSERT_FALSE(wc.empty());
    for (size_t k = 0; k < wc.size(); k++) {
        EXPECT_EQ(wc[k], 0) << k;
        EXPECT_EQ(damp[k], 0) << k;
    }
    const std::vector<double> wcLeif = leif.column("McPherson.SuspF.WCL.tz");
    EXPECT_GT(*std::max_element(wcLeif.begin(), wcLeif.end()) - *std::min_element(wcLeif.begin(), wcLeif.end()), 1e-3)
        << "m: the dynamic axle's carrier moves in the turn";
}

// Solid top mounts, lightly damped: the strut rings at about 290 Hz on them. Tied to the car at 1
// kHz with the damper's force of the cycle before, the explicit integrator fed that mode at any
// number of substeps (it ran on into a roll angle of 1e44 degrees); with the damper's force from
// the strut's own motion within the step both integrators stand still, the explicit one at the
// rate its start found.
TEST(McPhersonCarSolidMount, BothIntegratorsStandOnSolidMounts)
{
    const std::string rest = "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n";
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        const AppRun r = runCar(std::string("solid") + integ, std::string("Integrator = ") + integ + "\n", rest, {},
                                "McPhersonSolidMount");
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
        const std::vector<double> z = r.column("Car.Fr1.tz"), roll = r.column("Car.Roll"),
                                  damp = r.column("McPherson.SuspF.DampL.t"), rate = r.column("McPherson.SuspF.OSRate");
        ASSERT_GT(z.size(), 190u);
        const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
        EXPECT_LT(*hi - *lo, 1e-3) << "m";
        for (size_t k = 0; k < z.size(); k++) {
            EXPECT_LT(std::fabs(roll[k]), 1e-5) << "rad at row " << k;
            EXPECT_NEAR(damp[k], damp[0], 1e-3) << "m of strut travel at row " << k;
        }
        EXPECT_EQ(rate.back(), rate.front());
    }
}

} // namespace
