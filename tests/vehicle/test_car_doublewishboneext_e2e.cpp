// The DoubleWishboneExtend axle in the real program: the Compact of tests/data (vehicle McPhersonCar)
// with the DoubleWishboneExtend front axle of the chassis test data (the DoubleWishbone axle's
// geometry, its lower wishbones and stabilizer bearings on a subframe, its rack in a steering box),
// with either integrator. It is made at the start, stands on its wheels with the loads a hand model
// of its weight gives and its subframe in balance, and steers through its steering box and rack as
// the DoubleWishbone car does, alike with both integrators.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace {

using namespace linkcar;

// The car with the front axle file named (and its contents) and a test run's keys; the result file
// holds the double-wishbone axles' quantities.
AppRun runFront(const std::string &tag, const std::string &axle, const std::string &contents,
                const std::string &testRunKeys, std::vector<std::string> options = {})
{
    const fs::path project = apptest::copyExample(tag);
    // The spring sits on the lower wishbone, two thirds of the way out: preloaded for the
    // double-wishbone axles.
    std::string vehicle = vehicleWith(axle);
    const std::string l0 = "SuspF.Spring.l0 = 0.3734\n";
    vehicle.replace(vehicle.find(l0), l0.size(), "SuspF.Spring.l0 = 0.525\n");
    apptest::writeFile(project / "Data/Vehicle/StrutCar", vehicle);
    fs::create_directories(project / "Data/Chassis");
    apptest::writeFile(project / "Data/Chassis" / axle, contents);
    addRun(project, "StrutCar", "DoubleWishbone.*", testRunKeys);
    // A refused axle leaves no result file.
    return runProject(project, options, false);
}

AppRun runExtend(const std::string &tag, const std::string &axleKeys, const std::string &testRunKeys,
                 std::vector<std::string> options = {})
{
    return runFront(tag, "DoubleWishboneExtend", axleFile("DoubleWishboneExtend") + axleKeys, testRunKeys, options);
}

class DoubleWishboneExtendCar : public ::testing::TestWithParam<const char *> {};

// Made with its rest solution, it stands on its wheels with the static shares, and its subframe is
// in balance: the forces of its four vehicle mounts hold the loads of the lower wishbones',
// steering-box and stabilizer-link bushings its tree carries and the tree's weight (the springs'
// upper ends sit on the vehicle).
TEST_P(DoubleWishboneExtendCar, StartsInEquilibriumWithItsSubframeInBalance)
{
    const std::string integ = GetParam();
    const AppRun r =
        runExtend("rest" + integ, "Integrator = " + integ + "\n",
                  "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("DoubleWishboneExtend Axle Model Parameters"), std::string::npos);
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    expectStaticShares(r, 0);
    expectStaticShares(r, gx.size() - 1);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";

    // The file's keys name the lower wishbones' bushings F2Sub and R2Sub; the quantities keep
    // DoubleWishbone's names.
    expectSubframeInBalance(r, gx.size() - 1, axleFile("DoubleWishboneExtend"), "DoubleWishbone.SuspF.",
                            {"WishLow", {{{"F2Sub", "F2Vhcl"}, {"R2Sub", "R2Vhcl"}}}, "Bush"});
}

INSTANTIATE_TEST_SUITE_P(Integrators, DoubleWishboneExtendCar, ::testing::Values("LEIF", "Explicit"),
                         [](const ::testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// A steering step to 45 degrees at 60 km/h: the front wheels turn with the rack through the
// steering box; the yaw rate is the DoubleWishbone car's within 10 % and the same with both
// integrators; the rack's travel in the box follows the steering input.
TEST(DoubleWishboneExtendCarTurn, SteersThroughItsBoxAndRackAsTheDoubleWishboneCar)
{
    const std::string steer = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 0.5 1 abs 1\n";
    const AppRun leif = runExtend("turnLEIF", "Integrator = LEIF\n", steer);
    const AppRun mv = runExtend("turnMV", "Integrator = Explicit\n", steer);
    const AppRun base = runFront("turnBase", "DoubleWishbone", axleFile("DoubleWishbone"), steer);
    for (const AppRun *r : {&leif, &mv, &base}) {
        ASSERT_EQ(r->exitCode, 0) << r->log;
        EXPECT_EQ(r->log.find("ERROR"), std::string::npos) << r->log;
    }
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawBase = base.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    ASSERT_EQ(yawBase.size(), time.size());
    const size_t steady = 300; // 3 s, two seconds after the step
    EXPECT_GT(yaw[steady], 0.3) << "rad/s";
    for (size_t k = 100; k < time.size(); k += 25) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * std::max(std::fabs(yaw[k]), 0.05)) << "explicit and LEIF";
        EXPECT_NEAR(yaw[k], yawBase[k], 0.1 * std::max(std::fabs(yawBase[k]), 0.05)) << "the DoubleWishbone car";
    }
    expectToeFollowsRack(leif, steady, 0.8);
    const std::vector<double> rack = leif.column("DoubleWishbone.SuspF.StrRack.t_y"), q2 = leif.column("Car.CFL.q2");
    ASSERT_EQ(rack.size(), time.size());
    for (size_t k : {size_t(0), size_t(60), steady})
        EXPECT_NEAR(rack[k], q2[k], 1e-9 + 1e-6 * std::fabs(q2[k])) << "m: the rack follows the steering";
    const std::vector<double> boxY = leif.column("DoubleWishbone.SuspF.StrBox.ty");
    EXPECT_GT(std::fabs(boxY[steady] - boxY[0]), 1e-7) << "m: the box gives way to the rack's load";
}

// Without steering the kind is not made, and the start fails saying why.
TEST(DoubleWishboneExtendCarRefusal, WithoutSteeringTheStartFails)
{
    const AppRun r = runExtend("refuse", "WithSteering = 0\n",
                               "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n");
    EXPECT_NE(r.exitCode, 0) << r.log;
    EXPECT_NE(r.log.find("Double Wishbone Extended without Steering System not possible!"), std::string::npos) << r.log;
}

} // namespace
