// The McPhersonExtend axle in the real program: the Compact of tests/data (vehicle McPhersonCar) with
// the McPhersonExtend front axle of the chassis test data (the McPherson axle's geometry, its
// wishbones and stabilizer bearings on a subframe, its rack in a steering box), with either
// integrator. It is made at the start (the "-c" print tells the solver's evaluations), stands on its
// wheels with the loads a hand model of its weight gives and its subframe in balance, steers through
// the steering box as the McPherson axle does, and under a braking step the subframe and the box
// move as their bushings' stiffness says; two such axles in one car run side by side, and missing
// subframe keys fail the start.
#include "strut_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using namespace strutcar;

// The file's line "key = ..." with a new value.
void setKey(std::string &file, const std::string &key, const std::string &value)
{
    const size_t at = file.find("\n" + key + " = ");
    ASSERT_NE(at, std::string::npos) << key;
    const size_t end = file.find('\n', at + 1);
    file.replace(at + 1, end - at - 1, key + " = " + value);
}

AppRun runExtend(const std::string &tag, const std::string &axleKeys, const std::string &testRunKeys,
                 std::vector<std::string> options = {})
{
    return runCar(tag, vehicleWith("McPhersonExtend"), {{"McPhersonExtend", axleFile("McPhersonExtend") + axleKeys}},
                  testRunKeys, options);
}

class McPhersonExtendCar : public ::testing::TestWithParam<const char *> {};

// Made with its rest solution of 39 unknowns, it stands on its wheels with the static shares, and
// its subframe is in balance: the forces of its four vehicle mounts hold the loads of the wishbone,
// steering-box and stabilizer-link bushings its tree carries and the tree's weight.
TEST_P(McPhersonExtendCar, StartsInEquilibriumWithItsSubframeInBalance)
{
    const std::string integ = GetParam();
    const AppRun r =
        runExtend("rest" + integ, "Integrator = " + integ + "\n",
                  "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("McPhersonExtend Axle Model Parameters"), std::string::npos);
    const size_t calls = r.log.find("Bench: RegulaFalsi-Calls: ");
    ASSERT_NE(calls, std::string::npos) << r.log;
    EXPECT_GT(std::stoi(r.log.substr(calls + 26)), 1000) << "the rest solution and the maps";
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    expectStaticShares(r, 0);
    expectStaticShares(r, gx.size() - 1);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";

    expectSubframeInBalance(r, gx.size() - 1, axleFile("McPhersonExtend"), "McPherson.SuspF.",
                            {"Wshb", {{{"F2Sub", "F2Sub"}, {"R2Sub", "R2Sub"}}}, "Bush2WC"});
}

INSTANTIATE_TEST_SUITE_P(Integrators, McPhersonExtendCar, ::testing::Values("LEIF", "Explicit"),
                         [](const ::testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// A steering step to 45 degrees at 60 km/h: the front wheels turn with the rack through the
// steering box; the yaw rate is the McPherson car's within 10 % and the same with both integrators.
TEST(McPhersonExtendCarTurn, SteersThroughItsSteeringBoxAsTheMcPhersonAxle)
{
    const std::string steer = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 0.5 1 abs 1\n";
    const AppRun leif = runExtend("turnLEIF", "Integrator = LEIF\n", steer);
    const AppRun mv = runExtend("turnMV", "Integrator = Explicit\n", steer);
    const AppRun base = runCar("turnBase", vehicleWith("McPherson"), {{"McPherson", axleFile("McPherson")}}, steer);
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
        EXPECT_NEAR(yaw[k], yawBase[k], 0.1 * std::max(std::fabs(yawBase[k]), 0.05)) << "the McPherson car";
    }
    // The toe follows the rack; the bushings' compliance, the steering box's among them, takes back
    // a little of it.
    expectToeFollowsRack(leif, steady, 0.8);
    const std::vector<double> boxY = leif.column("McPherson.SuspF.StrBox.ty");
    EXPECT_GT(std::fabs(boxY[steady] - boxY[0]), 1e-6) << "m: the box gives way to the rack's load";
}

// Braking from 60 km/h at 1 s: the wheels' brake forces push the wishbones and with them the
// subframe back, the tie rods the box; each moves by its bushings' force change over their
// stiffness (mounts 4e6 N/m along x each, box bushings 5e6 N/m).
TEST(McPhersonExtendCarBrake, SubframeAndBoxMoveWithTheirBushingsStiffness)
{
    const AppRun r = runExtend("brake", "",
                               "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 2.5\n"
                               "DrivMan.0.LatDyn = Step 0\nDrivMan.0.Cmds:\n"
                               "\tTime=1 DVAwr DM.Brake Abs 10000 0.4\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::string Q = "McPherson.SuspF.";
    const std::vector<double> time = r.column("Time");
    ASSERT_GT(time.size(), 240u);
    const size_t before = 90, during = 200; // 0.9 s and 2 s
    auto delta = [&](const std::string &q) {
        const std::vector<double> v = r.column(Q + q);
        return v[during] - v[before];
    };
    auto sumDelta = [&](std::initializer_list<const char *> names, const char *axis) {
        double s = 0;
        for (const char *n : names)
            s += delta(std::string("Subfrm.Bush") + n + ".Frc." + axis);
        return s;
    };
    EXPECT_LT(r.column("Car.v")[during], r.column("Car.v")[before] - 3) << "m/s: it brakes";
    // The mounts' force on the vehicle is the opposite of that on the subframe: -4 c dt.
    const double dxSub = delta("Subfrm.tx");
    EXPECT_LT(dxSub, -5e-5) << "m: the subframe goes back";
    EXPECT_NEAR(sumDelta({"FL2Vhcl", "RL2Vhcl", "FR2Vhcl", "RR2Vhcl"}, "x"), 4 * 4e6 * dxSub,
                0.05 * 4e6 * std::fabs(dxSub));
    // The box bushings' force on the box against the box's motion on the subframe under it.
    const double rx = 2.02 - 1.925, rz = 0.26 - 0.2; // the box's centre from the subframe's
    const double dxBox = delta("StrBox.tx") - dxSub - delta("Subfrm.r_zyx.y") * rz;
    const double dzBox = delta("StrBox.tz") - delta("Subfrm.tz") + delta("Subfrm.r_zyx.y") * rx;
    EXPECT_GT(std::fabs(dxBox) + std::fabs(dzBox), 1e-6) << "m: the box moves on the subframe";
    EXPECT_NEAR(sumDelta({"L2StrBox", "R2StrBox"}, "x"), -2 * 5e6 * dxBox, 0.1 * 2 * 5e6 * std::fabs(dxBox) + 5);
    EXPECT_NEAR(sumDelta({"L2StrBox", "R2StrBox"}, "z"), -2 * 5e6 * dzBox, 0.1 * 2 * 5e6 * std::fabs(dzBox) + 5);
}

// Two McPhersonExtend axles, front and rear, the rear's mounts twice as stiff: both are made, each
// with its own Jacobian, and the car stands on its wheels with either integrator.
TEST(McPhersonExtendCarTwoAxles, FrontAndRearRunSideBySide)
{
    std::string rear = axleFile("McPhersonExtend") + "RefPointInputSystem = 1.8 0 0\n";
    for (const char *mnt : {"FL", "RL", "FR", "RR"})
        for (const char *axis : {"c_x", "c_y"})
            setKey(rear, std::string("Subframe.Bush") + mnt + "2Vhcl." + axis, "8e+06");
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        const std::string key = std::string("Integrator = ") + integ + "\n";
        const AppRun r =
            runCar(std::string("two") + integ, vehicleWith("McPhersonExtend", "McPhersonExtend_Rear"),
                   {{"McPhersonExtend", axleFile("McPhersonExtend") + key}, {"McPhersonExtend_Rear", rear + key}},
                   "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
        ASSERT_EQ(r.exitCode, 0) << r.log;
        EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
        const size_t first = r.log.find("McPhersonExtend Axle Model Parameters");
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(r.log.find("McPhersonExtend Axle Model Parameters", first + 10), std::string::npos) << "two axles";
        const std::vector<double> front = r.column("McPherson.SuspF.Subfrm.tz"),
                                  back = r.column("McPherson.SuspR.Subfrm.tz");
        ASSERT_FALSE(front.empty());
        ASSERT_EQ(back.size(), front.size());
        expectStaticShares(r, front.size() - 1);
    }
}

// Missing subframe keys fail the start: the messages name them, after the wishbones' keys.
TEST(McPhersonExtendCarRefusal, MissingSubframeKeysFailTheStart)
{
    std::string file = axleFile("McPhersonExtend");
    for (const char *key : {"Subframe.mass = ", "WishLowR.mass = "}) {
        const size_t at = file.find(std::string("\n") + key);
        ASSERT_NE(at, std::string::npos) << key;
        file.erase(at + 1, file.find('\n', at + 1) - at);
    }
    const AppRun r = runCar("refuse", vehicleWith("McPhersonExtend"), {{"McPhersonExtend", file}},
                            "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n");
    EXPECT_NE(r.exitCode, 0) << r.log;
    const size_t wish = r.log.find("WishLowR.mass"), sub = r.log.find("Subframe.mass");
    ASSERT_NE(wish, std::string::npos) << r.log;
    ASSERT_NE(sub, std::string::npos) << r.log;
    EXPECT_LT(wish, sub) << "the wishbones' keys are read first";
}

} // namespace
