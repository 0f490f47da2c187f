// The TwistBeam axle in the real program: the Compact with the multibody McPherson front axle and
// the multibody TwistBeam rear axle of tests/data (vehicle FourLinkCar with its rear kinematics file
// the TwistBeam's), with either integrator, against the same car whose rear axle answers from the
// TwistBeam's own maps. It is made at the start (the "-c" print tells the solver's evaluations and
// the rate), stands on its wheels with the static shares of its weight, drives straight without
// yawing, takes a steady turn as the map-based axle does and alike with both integrators, and runs
// in the map and the dynamic mode with its quantities in the result file; the same for the
// TwistBeamExtend axle.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <utility>

namespace {

using namespace linkcar;

// The car with axle keys added to the file of its rear axle kind (TwistBeam or TwistBeamExtend), on
// flat ground, with a test run's keys. The rear spring (113 kN/m, 0.261 m long at the twist-beam
// axles' design position) is made 0.277 m long unloaded, so that at the design position it carries
// the rear wheels' static load less what the axle carries itself.
// Without rear dampers their 2500 N s/m become zero.
AppRun runTwistBeam(const std::string &kind, const std::string &tag, const std::string &axleKeys,
                    const std::string &testRunKeys, std::vector<std::string> options = {}, bool rearDampers = true,
                    const std::string &frontKeys = "")
{
    std::string v = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle/FourLinkCar");
    if (!rearDampers)
        for (const char *d :
             {"SuspR.Damp_Pull:\n\t0.0\t0.0\n\t1.0\t2500.0", "SuspR.Damp_Push:\n\t0.0\t0.0\n\t1.0\t2500.0"}) {
            const size_t at = v.find(d);
            EXPECT_NE(at, std::string::npos) << d;
            if (at != std::string::npos)
                v.replace(at + strlen(d) - 6, 6, "0.0");
        }
    const std::string key = "SuspR.Kin.0.FName = FourLink\n";
    v.replace(v.find(key), key.size(), "SuspR.Kin.0.FName = " + kind + "\n");
    const std::string l0 = "SuspR.Spring.l0 = 0.29\n";
    v.replace(v.find(l0), l0.size(), "SuspR.Spring.l0 = 0.277\n");
    return runCar(kind + tag, v, {{"McPherson", axleFile("McPherson") + frontKeys}, {kind, axleFile(kind) + axleKeys}},
                  testRunKeys, options);
}

const char *const kKinds[2] = {"TwistBeam", "TwistBeamExtend"};

class TwistBeamCar : public ::testing::TestWithParam<std::tuple<const char *, const char *>> {};

TEST_P(TwistBeamCar, StartsInEquilibriumOnItsWheels)
{
    const std::string kind = std::get<0>(GetParam()), integ = std::get<1>(GetParam());
    const AppRun r =
        runTwistBeam(kind, "rest" + integ, "Integrator = " + integ + "\n",
                     "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    expectClean(r);
    // The rear axle's print, after the front axle's.
    const size_t own = r.log.find(kind + " Axle Model Parameters");
    ASSERT_NE(own, std::string::npos) << r.log;
    const size_t calls = r.log.find("Bench: RegulaFalsi-Calls: ", own);
    ASSERT_NE(calls, std::string::npos) << r.log;
    EXPECT_GT(std::stoi(r.log.substr(calls + 26)), 1000) << "the rest solution and the maps";
    const size_t rate = r.log.find("OSRate: ", calls);
    ASSERT_NE(rate, std::string::npos) << r.log;
    const int osRate = std::stoi(r.log.substr(rate + 8));
    if (integ == "LEIF")
        EXPECT_EQ(osRate, 1);
    else
        EXPECT_GT(osRate, 1) << "the explicit set needs substeps at 1 kHz";
    std::printf("%s %s: %d solver evaluations, OSRate %d\n", kind.c_str(), integ.c_str(),
                std::stoi(r.log.substr(calls + 26)), osRate);
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    expectStaticShares(r, 0);
    expectStaticShares(r, gx.size() - 1);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
}

INSTANTIATE_TEST_SUITE_P(KindsAndIntegrators, TwistBeamCar,
                         ::testing::Combine(::testing::ValuesIn(kKinds), ::testing::Values("LEIF", "Explicit")),
                         [](const auto &p) { return std::string(std::get<0>(p.param)) + std::get<1>(p.param); });

// TwistBeamExtend with the beam bushings on the arms' pitch axis (in line with the vehicle bushings,
// the data's bushings moved there): the rest search once drifted along the arms' free squeeze of
// the beam to 1.7e8 N of bushing preload and the car failed at its start. It stands on its wheels.
TEST(TwistBeamExtendCar, StartsAtRestWithTheBeamBushingsOnThePitchAxis)
{
    std::string axle = axleFile("TwistBeamExtend");
    for (const char *sd : {"L", "R"}) {
        const bool left = sd[0] == 'L';
        const std::string j = std::string("TrailArm") + sd + ".Bush2TorsBeam.", y = left ? " 0.6 " : " -0.6 ";
        for (const auto &[key, value] : {std::pair<std::string, std::string>{"pos", "0.55" + y + "0.33"},
                                         {"pntaxis", "0.65" + y + "0.33"},
                                         {"pntplane", std::string("0.55") + (left ? " 0.7 " : " -0.5 ") + "0.33"}}) {
            const size_t at = axle.find("\n" + j + key + " = ");
            ASSERT_NE(at, std::string::npos) << j << key;
            axle.replace(at + 1, axle.find('\n', at + 1) - at - 1, j + key + " = " + value);
        }
    }
    for (const char *integ : {"LEIF", "Explicit"}) {
        SCOPED_TRACE(integ);
        std::string v = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle/FourLinkCar");
        const std::string key = "SuspR.Kin.0.FName = FourLink\n", l0 = "SuspR.Spring.l0 = 0.29\n";
        v.replace(v.find(key), key.size(), "SuspR.Kin.0.FName = TwistBeamExtend\n");
        v.replace(v.find(l0), l0.size(), "SuspR.Spring.l0 = 0.277\n");
        const AppRun r =
            runCar(std::string("onAxis") + integ, v,
                   {{"McPherson", axleFile("McPherson")}, {"TwistBeamExtend", axle + "Integrator = " + integ + "\n"}},
                   "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n");
        expectClean(r);
        const std::vector<double> z = r.column("Car.Fr1.tz");
        ASSERT_GT(z.size(), 90u);
        expectStaticShares(r, 0);
        expectStaticShares(r, z.size() - 1);
        const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
        EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
    }
}

// Straight at 60 km/h, then a steering step to 45 degrees, with either integrator and with the axle
// answering from its maps alone: the same drive and the same steady turn.
class TwistBeamCarDrive : public ::testing::TestWithParam<const char *> {};

TEST_P(TwistBeamCarDrive, DrivesAndTurnsAsTheMapBasedAxle)
{
    const std::string kind = GetParam();
    const std::string drive = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n";
    const AppRun leif = runTwistBeam(kind, "driveLEIF", "Integrator = LEIF\n", drive);
    const AppRun mv = runTwistBeam(kind, "driveMV", "Integrator = Explicit\n", drive);
    const AppRun map = runTwistBeam(kind, "driveMap", "CalcMode = Map\n", drive);
    for (const AppRun *r : {&leif, &mv, &map})
        expectClean(*r);
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawMap = map.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    ASSERT_EQ(yawMap.size(), time.size());
    // Straight ahead for 1.5 s: no yaw, the same speed and rear wheel loads.
    const std::vector<double> v = leif.column("Car.v"), vMV = mv.column("Car.v"), vMap = map.column("Car.v");
    for (const char *w : {"RL", "RR"}) {
        const std::string q = std::string("Car.Fz") + w;
        const std::vector<double> fz = leif.column(q), fzMV = mv.column(q), fzMap = map.column(q);
        for (size_t k = 10; k < 150; k += 20) {
            SCOPED_TRACE("t = " + std::to_string(time[k]) + " " + w);
            EXPECT_LT(std::fabs(yaw[k]), 1e-3) << "rad/s";
            EXPECT_NEAR(v[k], vMap[k], 0.01 * vMap[k]);
            EXPECT_NEAR(vMV[k], v[k], 0.01 * v[k]);
            EXPECT_NEAR(fz[k], fzMap[k], 0.02 * fzMap[k]);
            EXPECT_NEAR(fzMV[k], fz[k], 0.01 * fz[k]);
        }
    }
    // The steady turn, two seconds after the step.
    const size_t steady = 350;
    EXPECT_GT(yaw[steady], 0.2) << "rad/s";
    EXPECT_NEAR(yaw[steady + 30], yaw[steady], 0.03 * yaw[steady]) << "steady";
    for (size_t k = steady - 20; k < time.size(); k += 10) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yaw[k], yawMap[k], 0.1 * yawMap[k]) << "the map-based rear axle";
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * yaw[k]) << "explicit and LEIF";
    }
    // In the turn's roll the beam twists: the outer (right) arm turns against the inner one.
    const std::vector<double> twL = leif.column("TwistBeam.SuspR.TrlArmL.r_zyx.y"),
                              twR = leif.column("TwistBeam.SuspR.TrlArmR.r_zyx.y");
    ASSERT_EQ(twL.size(), time.size());
    EXPECT_GT(std::fabs(twR[steady] - twL[steady]), 1e-3) << "rad";
    // With the maps alone the beam never moves.
    const std::vector<double> beam = map.column("TwistBeam.SuspR.TorsBeam.tz");
    ASSERT_EQ(beam.size(), time.size());
    for (double x : beam)
        EXPECT_EQ(x, 0);
    // The roll steer the beam adds: the rear toe change in the turn.
    const std::vector<double> rzL = leif.column("Car.CRL.rz"), rzR = leif.column("Car.CRR.rz");
    RecordProperty("RearToeChangeL", std::to_string(rzL[steady] - rzL[100]));
    RecordProperty("RearToeChangeR", std::to_string(rzR[steady] - rzR[100]));
    std::printf("%s: rear toe change in the turn: left %g rad, right %g rad; yaw rate %g (map %g) rad/s\n",
                kind.c_str(), rzL[steady] - rzL[100], rzR[steady] - rzR[100], yaw[steady], yawMap[steady]);
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwistBeamCarDrive, ::testing::ValuesIn(kKinds),
                         [](const auto &p) { return std::string(p.param); });

// The map and the dynamic mode on a straight road; the axle's quantities reach the result file. In
// the map mode its bodies stay where they are.
class TwistBeamCarModes : public ::testing::TestWithParam<const char *> {};

TEST_P(TwistBeamCarModes, EachModeRunsWithItsQuantitiesInTheResults)
{
    const std::string kind = GetParam();
    const std::string straight = "DrivMan.Init.Velocity = 40\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n";
    for (const char *mode : {"Map", "Dyn"}) {
        SCOPED_TRACE(mode);
        const AppRun r =
            runTwistBeam(kind, std::string("mode") + mode, std::string("CalcMode = ") + mode + "\n", straight);
        expectClean(r);
        const std::vector<double> v = r.column("Car.v");
        ASSERT_GT(v.size(), 90u);
        EXPECT_NEAR(v.back(), v.front(), 0.05 * v.front()) << "it rolls on";
        for (const char *q :
             {"TwistBeam.SuspR.OSRate", "TwistBeam.SuspR.TorsBeam.tz", "TwistBeam.SuspR.TorsBeam.r_zxy.x",
              "TwistBeam.SuspR.TrlArmL.Bush2Vhcl.Frc.z", "TwistBeam.SuspR.TrlArmR.r_zyx.y", "TwistBeam.SuspR.WCR.r_z",
              "TwistBeam.SuspR.WCL.Trq2TrailArm.z", "TwistBeam.SuspR.PlungL.Frc2Wheel"})
            EXPECT_EQ(r.column(q).size(), v.size()) << q;
        const std::vector<double> plunger = r.column("TwistBeam.SuspR.PlungL.Frc2Wheel"),
                                  beam = r.column("TwistBeam.SuspR.TorsBeam.tz");
        if (mode[0] == 'M') {
            for (double x : beam)
                EXPECT_EQ(x, 0);
        } else {
            EXPECT_GT(plunger.back(), 1000) << "N: the tire carries the rear of the car";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TwistBeamCarModes, ::testing::ValuesIn(kKinds),
                         [](const auto &p) { return std::string(p.param); });

// The static mode in the car with the stiff rear spring and the stiff dampers (2500 N s/m, against
// the tire's some 200 kN/m times the cycle's 1 ms): the axle's static solution takes the spring's
// force along its own travel and the dampers' at the rate that travel makes over the cycle, so the
// car settles where the dynamic axle rests; the same without the rear dampers. With the dampers the
// McPherson front axle is static as well.
TEST_P(TwistBeamCarModes, TheStaticAxleRestsWhereTheDynamicOneDoes)
{
    const std::string kind = GetParam();
    const std::string rest = "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n";
    const AppRun dyn = runTwistBeam(kind, "restDyn", "CalcMode = Dyn\n", rest);
    expectClean(dyn);
    for (const bool dampers : {true, false}) {
        SCOPED_TRACE(dampers ? "with dampers" : "without the rear dampers");
        const AppRun stat = runTwistBeam(kind, dampers ? "restStatDamp" : "restStat", "CalcMode = Stat\n", rest, {},
                                         dampers, dampers ? "CalcMode = Stat\n" : "");
        expectClean(stat);
        const std::vector<double> z = stat.column("Car.Fr1.tz");
        ASSERT_GT(z.size(), 90u);
        ASSERT_EQ(dyn.column("Time").size(), z.size());
        for (const char *w : kWheel) {
            const std::string q = std::string("Car.Fz") + w;
            const std::vector<double> fz = stat.column(q), fzDyn = dyn.column(q);
            for (size_t k : {z.size() / 2, z.size() - 1})
                EXPECT_NEAR(fz[k], fzDyn[k], 0.01 * fzDyn[k]) << w << " at row " << k;
        }
        const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
        EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
    }
}

} // namespace
