// The DoubleWishbone axle in the real program: the Compact with the multibody DoubleWishbone front
// axle and the multibody FourLink rear axle of tests/data (vehicle DoubleWishboneCar), with either
// integrator, against the same car whose front axle has the DoubleWishbone's kinematics as linear
// maps over the wheel's and the rack's travel (vehicle DoubleWishboneMapCar). It stands on its
// wheels with the loads a hand model of its weight gives, steers through its rack as the maps'
// slope says, takes a steering step as the map-based car does and alike with both integrators; a
// car on DoubleWishbone axles front and rear (vehicle DoubleWishbone2Car, the rear rack held) turns,
// its rear camber gain, from the maps and over the run, the wishbones' front view's.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <tuple>

namespace {

using namespace linkcar;

const fs::path kData = fs::path(VQ_TEST_DATA_DIR);

// The project: the car with keys added to the front DoubleWishbone file, on flat ground, with a
// test run's keys.
fs::path makeProject(const std::string &tag, const std::string &vehicle, const std::string &axleKeys,
                     const std::string &testRunKeys)
{
    const fs::path project = apptest::copyExample(tag);
    apptest::writeFile(project / "Data/Vehicle" / vehicle, apptest::slurpFile(kData / "vehicle" / vehicle));
    fs::create_directories(project / "Data/Chassis");
    for (const char *axle : {"FourLink", "DoubleWishboneRear"})
        apptest::writeFile(project / "Data/Chassis" / axle, apptest::slurpFile(kData / "chassis/Data/Chassis" / axle));
    // A key given here takes the place of the file's own (a key twice is an error).
    std::istringstream file(apptest::slurpFile(kData / "chassis/Data/Chassis/DoubleWishbone"));
    std::string kept;
    for (std::string line; std::getline(file, line);) {
        const size_t eq = line.find(" = ");
        if (eq == std::string::npos || axleKeys.find(line.substr(0, eq + 3)) == std::string::npos)
            kept += line + "\n";
    }
    apptest::writeFile(project / "Data/Chassis/DoubleWishbone", kept + axleKeys);
    addRun(project, vehicle, "Steer.* DoubleWishbone.*", testRunKeys);
    return project;
}

AppRun runCar(const std::string &tag, const std::string &vehicle, const std::string &axleKeys,
              const std::string &testRunKeys, std::vector<std::string> options = {})
{
    return runProject(makeProject(tag, vehicle, axleKeys, testRunKeys), options);
}

// The numbers of a key's value in an infofile of the test data ("key = a b c").
std::vector<double> keyValues(const fs::path &file, const std::string &key)
{
    std::istringstream in(apptest::slurpFile(file));
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + " = ", 0) == 0) {
            std::istringstream v(line.substr(key.size() + 3));
            std::vector<double> out;
            for (double x; v >> x;)
                out.push_back(x);
            return out;
        }
    ADD_FAILURE() << key << " not in " << file;
    return {0, 0, 0};
}

// With either integrator, the stabilizer links on the lower wishbones (as the file has them) or on
// the carriers.
class DoubleWishboneCar : public ::testing::TestWithParam<std::tuple<const char *, int>> {};

TEST_P(DoubleWishboneCar, StartsInEquilibriumOnItsWheels)
{
    const std::string integ = std::get<0>(GetParam());
    const std::string onWC = std::to_string(std::get<1>(GetParam()));
    const AppRun r = runCar("rest" + integ + onWC, "DoubleWishboneCar",
                            "Integrator = " + integ + "\nStabiLink.BushFrcOnWC = " + onWC + "\n",
                            "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    expectClean(r);
    EXPECT_NE(r.log.find("DoubleWishbone Axle Model Parameters"), std::string::npos);
    EXPECT_NE(r.log.find(integ == "LEIF" ? "OSRate: 1" : "OSRate: "), std::string::npos);
    // The static share of each wheel: the weight split by where the centre of mass lies between
    // the axles' contact points, half to each side.
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    for (size_t row : {(size_t)0, gx.size() - 1})
        expectStaticShares(r, row);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
}

INSTANTIATE_TEST_SUITE_P(Integrators, DoubleWishboneCar,
                         ::testing::Combine(::testing::Values("LEIF", "Explicit"), ::testing::Values(0, 1)),
                         [](const ::testing::TestParamInfo<std::tuple<const char *, int>> &p) {
                             return std::string(std::get<0>(p.param)) + (std::get<1>(p.param) ? "_LinkOnCarrier" : "");
                         });

// Straight at 60 km/h, then a steering step to 45 degrees, with either integrator and with the
// map-based front axle: the rack follows the steering, the toe follows the rack as the maps'
// derivatives say, and the car turns as the map-based one does.
TEST(DoubleWishboneCarDrive, SteersThroughItsRackAsTheMapBasedAxle)
{
    const std::string drive = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n";
    const AppRun leif = runCar("driveLEIF", "DoubleWishboneCar", "Integrator = LEIF\n", drive);
    const AppRun mv = runCar("driveMV", "DoubleWishboneCar", "Integrator = Explicit\n", drive);
    const AppRun map = runCar("driveMap", "DoubleWishboneMapCar", "", drive);
    for (const AppRun *r : {&leif, &mv, &map})
        expectClean(*r);
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawMap = map.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    ASSERT_EQ(yawMap.size(), time.size());
    // The rack is the steering's, and the toe moves with the travel and the rack as the maps'
    // derivatives say (summed over the run); where the wheel stands straight the rack's is the
    // map-based axle's slope.
    const std::vector<double> rackAxle = leif.column("DoubleWishbone.SuspF.StrRack.t_y"),
                              rack = leif.column("Steer.L.q");
    const std::vector<double> q0 = leif.column("Car.CFL.q0"), q2 = leif.column("Car.CFL.q2"),
                              toe = leif.column("Car.CFL.rz_kin"), dq0 = leif.column("Car.CFL.rz_dq0"),
                              dq2 = leif.column("Car.CFL.rz_dq2");
    const std::vector<double> slope = keyValues(kData / "vehicle/DoubleWishboneMapCar", "SuspF.Kin.0.L.rz");
    ASSERT_EQ(slope.size(), 3u);
    for (const std::vector<double> *c : {&rackAxle, &q0, &q2, &toe, &dq0, &dq2})
        ASSERT_EQ(c->size(), time.size());
    EXPECT_NEAR(dq2[0], slope[2], 0.02 * std::fabs(slope[2])) << "rad/m";
    const size_t steady = 350;
    EXPECT_GT(std::fabs(rack[steady]), 5e-3) << "m";
    EXPECT_GT(std::fabs(toe[steady]), 0.03) << "rad";
    double summed = toe[0];
    for (size_t k = 1; k < time.size(); k++) {
        summed += 0.5 * (dq0[k] + dq0[k - 1]) * (q0[k] - q0[k - 1]) + 0.5 * (dq2[k] + dq2[k - 1]) * (q2[k] - q2[k - 1]);
        if (k % 10 != 0)
            continue;
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(rackAxle[k], rack[k], 1e-4 + 0.02 * std::fabs(rack[k])) << "one cycle behind at most";
        EXPECT_NEAR(q2[k], rack[k], 1e-9);
        EXPECT_NEAR(toe[k], summed, 1e-4 + 0.01 * std::fabs(toe[k])) << "rad";
    }
    // Straight ahead for 1.5 s: no yaw, the same speed and front wheel loads.
    expectStraightAlike(leif, mv, map, {"FL", "FR"});
    // The steady turn, two seconds after the step.
    EXPECT_GT(yaw[steady], 0.2) << "rad/s";
    EXPECT_NEAR(yaw[steady + 30], yaw[steady], 0.03 * yaw[steady]) << "steady";
    for (size_t k = 160; k < time.size(); k += 10) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yaw[k], yawMap[k], 0.1 * std::max(std::fabs(yawMap[k]), 0.1 * yaw[steady]))
            << "the map-based front axle";
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * std::max(std::fabs(yaw[k]), 0.1 * yaw[steady])) << "explicit and LEIF";
    }
}

// The camber gain of the wishbones' front view by hand: the lower and upper wishbone turning about
// the lines through their bushings, the carrier between their ball joints; the carrier's rate
// about x per unit rise of the wheel centre.
double handCamberGain(const fs::path &axle, double wheelY)
{
    auto yz = [&](const char *key) {
        const std::vector<double> p = keyValues(axle, key);
        return std::pair<double, double>{p[1], p[2]};
    };
    auto mid = [](std::pair<double, double> a, std::pair<double, double> b) {
        return std::pair<double, double>{0.5 * (a.first + b.first), 0.5 * (a.second + b.second)};
    };
    const auto Pl = mid(yz("WishLowL.BushF2Vhcl.pos"), yz("WishLowL.BushR2Vhcl.pos"));
    const auto Pu = mid(yz("WishUppL.BushF2Vhcl.pos"), yz("WishUppL.BushR2Vhcl.pos"));
    const auto Jl = yz("CarrierL.Joint2WishLow.pos"), Ju = yz("CarrierL.Joint2WishUpp.pos");
    // The lower wishbone at unit rate: vL = ex x (Jl - Pl) = (-(z), y) of the lever.
    const double vLy = -(Jl.second - Pl.second), vLz = Jl.first - Pl.first;
    // wu ex x (Ju - Pu) = vL + wc ex x (Ju - Jl): two equations in wu and wc.
    const double a11 = -(Ju.second - Pu.second), a12 = Ju.second - Jl.second;
    const double a21 = Ju.first - Pu.first, a22 = -(Ju.first - Jl.first);
    const double wc = (a11 * vLz - a21 * vLy) / (a11 * a22 - a12 * a21);
    return wc / (vLz + wc * (wheelY - Jl.first));
}

// Double wishbones front and rear, the rear rack held: it drives a steering step, the rear toe
// does not follow the steering, and the rear camber follows the wheel's travel as the pivot points
// say.
TEST(DoubleWishboneCarFrontAndRear, TurnsWithTheRearRackHeld)
{
    const AppRun r = runCar("frontRear", "DoubleWishbone2Car", "",
                            "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                            "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n");
    expectClean(r);
    const std::vector<double> yaw = r.column("Car.YawRate"), rearRack = r.column("DoubleWishbone.SuspR.StrRack.t_y");
    ASSERT_GT(yaw.size(), 390u);
    ASSERT_EQ(rearRack.size(), yaw.size());
    EXPECT_GT(yaw[350], 0.2) << "rad/s";
    for (double x : rearRack)
        EXPECT_EQ(x, 0);
    EXPECT_GT(std::fabs(r.column("DoubleWishbone.SuspF.StrRack.t_y")[350]), 2e-3) << "the front rack steers";
    // The rear camber gain: the maps' slopes where the car stands, near the design position, and
    // the camber over the travel of both rear wheels in the run (the right one mirrored), whose
    // curve bends, fitted by a parabola about the design position.
    const double hand = handCamberGain(kData / "chassis/Data/Chassis/DoubleWishboneRear", 1.0);
    EXPECT_LT(hand, -0.2) << "rad/m";
    std::vector<double> tz, rx;
    for (const char *w : {"RL", "RR"}) {
        SCOPED_TRACE(w);
        const double mirror = w[1] == 'L' ? 1 : -1;
        const std::string c = std::string("Car.C") + w;
        const std::vector<double> t = r.column(c + ".tz_kin"), x = r.column(c + ".rx_kin");
        ASSERT_EQ(t.size(), yaw.size());
        ASSERT_EQ(x.size(), yaw.size());
        EXPECT_NEAR(mirror * r.column(c + ".rx_dq0")[0] / r.column(c + ".tz_dq0")[0], hand, 0.05 * std::fabs(hand))
            << "rad/m";
        const auto [lo, hi] = std::minmax_element(t.begin(), t.end());
        EXPECT_GT(*hi - *lo, 0.02) << "m: the turn moves the rear wheels";
        for (size_t k = 0; k < t.size(); k++) {
            tz.push_back(t[k]);
            rx.push_back(mirror * x[k]);
        }
    }
    // Least squares of rx = c0 + c1 tz + c2 tz^2.
    double S[5] = {}, B[3] = {};
    for (size_t k = 0; k < tz.size(); k++)
        for (int i = 0; i < 5; i++) {
            S[i] += std::pow(tz[k], i);
            if (i < 3)
                B[i] += rx[k] * std::pow(tz[k], i);
        }
    double M[3][4] = {{S[0], S[1], S[2], B[0]}, {S[1], S[2], S[3], B[1]}, {S[2], S[3], S[4], B[2]}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++)
            if (k != i) {
                const double f = M[k][i] / M[i][i];
                for (int j = 0; j < 4; j++)
                    M[k][j] -= f * M[i][j];
            }
    EXPECT_NEAR(M[1][3] / M[1][1], hand, 0.05 * std::fabs(hand)) << "rad/m over the run";
}

} // namespace
