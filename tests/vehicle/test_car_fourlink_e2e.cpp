// The FourLink axle in the real program: the Compact with the multibody McPherson front axle and the
// multibody FourLink rear axle of tests/data (vehicle FourLinkCar, axle files
// chassis/Data/Chassis/McPherson and FourLink), with either integrator, against the same car whose
// rear axle has the FourLink's kinematics as linear maps (vehicle FourLinkMapCar). It is made at
// the start (the "-c" print tells the solver's evaluations and the carrier mass the vehicle should
// have), stands on its wheels with the loads a hand model of its weight gives, drives straight and
// takes a steady turn as the map-based car does and alike with both integrators, runs in each
// calculation mode with its quantities in the result file, and sends its animation message to a
// front end.
#include "link_car_e2e.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

namespace {

using namespace linkcar;

// The project: the car (FourLinkCar or FourLinkMapCar) with keys added to the FourLink file, on flat
// ground, with a test run's keys.
fs::path makeProject(const std::string &tag, const std::string &vehicle, const std::string &axleKeys,
                     const std::string &testRunKeys)
{
    const fs::path project = apptest::copyExample(tag);
    const fs::path data = fs::path(VQ_TEST_DATA_DIR);
    apptest::writeFile(project / "Data/Vehicle" / vehicle, apptest::slurpFile(data / "vehicle" / vehicle));
    fs::create_directories(project / "Data/Chassis");
    apptest::writeFile(project / "Data/Chassis/McPherson", apptest::slurpFile(data / "chassis/Data/Chassis/McPherson"));
    apptest::writeFile(project / "Data/Chassis/FourLink",
                       apptest::slurpFile(data / "chassis/Data/Chassis/FourLink") + axleKeys);
    addRun(project, vehicle, "FourLink.*", testRunKeys);
    return project;
}

AppRun runCar(const std::string &tag, const std::string &vehicle, const std::string &axleKeys,
              const std::string &testRunKeys, std::vector<std::string> options = {})
{
    return runProject(makeProject(tag, vehicle, axleKeys, testRunKeys), options);
}

AppRun runFourLink(const std::string &tag, const std::string &axleKeys, const std::string &testRunKeys,
                   std::vector<std::string> options = {})
{
    return runCar(tag, "FourLinkCar", axleKeys, testRunKeys, options);
}

class FourLinkCar : public ::testing::TestWithParam<const char *> {};

TEST_P(FourLinkCar, StartsInEquilibriumOnItsWheels)
{
    const std::string integ = GetParam();
    const AppRun r =
        runFourLink("rest" + integ, "Integrator = " + integ + "\n",
                    "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", {"-c"});
    expectClean(r);
    const size_t calls = r.log.find("Bench: RegulaFalsi-Calls: ");
    ASSERT_NE(calls, std::string::npos) << r.log;
    EXPECT_GT(std::stoi(r.log.substr(calls + 26)), 1000) << "the rest solution and the maps";
    EXPECT_NE(r.log.find("FourLink Axle Model Parameters"), std::string::npos);
    EXPECT_NE(r.log.find(integ == "LEIF" ? "OSRate: 3" : "OSRate: 4"), std::string::npos);
    // The vehicle's rear carriers weigh 20 kg; the axle's own carrier with its share of the links
    // does not: the print says what the vehicle should have.
    EXPECT_NE(r.log.find("FourLink MBS Model: Please adapt the mass/inertia of the rear left wheel carrier in the "
                         "vehicle to: mass="),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("Carrier R GenMass: "), std::string::npos);
    // The static share of each wheel: the weight split by where the centre of mass lies between
    // the axles' contact points, half to each side.
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    for (size_t row : {(size_t)0, gx.size() - 1})
        expectStaticShares(r, row);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m: it stays settled";
}

INSTANTIATE_TEST_SUITE_P(Integrators, FourLinkCar, ::testing::Values("LEIF", "Explicit"),
                         [](const ::testing::TestParamInfo<const char *> &p) { return std::string(p.param); });

// Straight at 60 km/h, then a steering step to 45 degrees, with either integrator and with the
// map-based rear axle: the same drive and the same steady turn.
TEST(FourLinkCarDrive, DrivesAndTurnsAsTheMapBasedAxle)
{
    const std::string drive = "DrivMan.Init.Velocity = 60\nDrivMan.0.TimeLimit = 4\n"
                              "DrivMan.0.LatDyn = Step 45 1.5 1 abs 1\n";
    const AppRun leif = runFourLink("driveLEIF", "Integrator = LEIF\n", drive);
    const AppRun mv = runFourLink("driveMV", "Integrator = Explicit\n", drive);
    const AppRun map = runCar("driveMap", "FourLinkMapCar", "", drive);
    for (const AppRun *r : {&leif, &mv, &map})
        expectClean(*r);
    const std::vector<double> time = leif.column("Time"), yaw = leif.column("Car.YawRate");
    const std::vector<double> yawMV = mv.column("Car.YawRate"), yawMap = map.column("Car.YawRate");
    ASSERT_GT(time.size(), 390u);
    ASSERT_EQ(yawMV.size(), time.size());
    ASSERT_EQ(yawMap.size(), time.size());
    // Straight ahead for 1.5 s: no yaw, the same speed and rear wheel loads.
    expectStraightAlike(leif, mv, map, {"RL", "RR"});
    // The steady turn, two seconds after the step.
    expectSteadyTurnAlike(leif, mv, map, "the map-based rear axle");
    const size_t steady = 350;
    // The rear carriers move with the turn's roll: the outer one rises.
    const std::vector<double> wcL = leif.column("FourLink.SuspR.WCL.tz"), wcR = leif.column("FourLink.SuspR.WCR.tz");
    ASSERT_FALSE(wcL.empty());
    EXPECT_GT(wcR[steady] - wcL[steady], 1e-3) << "m";
}

// Each calculation mode on a straight road; the axle's quantities reach the result file. In the
// map mode its bodies stay where they are. The static axle keeps its stiff rear dampers: its
// solution takes their force at the rate its own travel makes over the cycle.
TEST(FourLinkCarModes, EachModeRunsWithItsQuantitiesInTheResults)
{
    const std::string straight = "DrivMan.Init.Velocity = 40\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n";
    for (const char *mode : {"Map", "Stat", "Dyn"}) {
        SCOPED_TRACE(mode);
        const AppRun r = runFourLink(std::string("mode") + mode, std::string("CalcMode = ") + mode + "\n", straight);
        expectClean(r);
        const std::vector<double> v = r.column("Car.v");
        ASSERT_GT(v.size(), 90u);
        EXPECT_NEAR(v.back(), v.front(), 0.05 * v.front()) << "it rolls on";
        for (const char *q : {"FourLink.SuspR.OSRate", "FourLink.SuspR.WCL.tz", "FourLink.SuspR.WCR.ra_zxy.y",
                              "FourLink.SuspR.WishLowL.Bush2Vhcl.Frc.z", "FourLink.SuspR.StrRodR.r_zxy.z",
                              "FourLink.SuspR.TrlArmL.Trq2WC_z", "FourLink.SuspR.StabiBar.Trq_y",
                              "FourLink.SuspR.StbLinkR.Bush.tz", "FourLink.SuspR.PlungL.Frc2Wheel"})
            EXPECT_EQ(r.column(q).size(), v.size()) << q;
        const std::vector<double> plunger = r.column("FourLink.SuspR.PlungL.Frc2Wheel"),
                                  wc = r.column("FourLink.SuspR.WCL.tz");
        if (mode[0] == 'M') {
            for (double x : wc)
                EXPECT_EQ(x, 0);
        } else {
            EXPECT_GT(plunger.back(), 1000) << "N: the tire carries the rear of the car";
        }
    }
}

// The axle's geometry (message 41, 468 bytes) reaches a Zaf client that started the run.
TEST(FourLinkCarAnim, AZafClientReceivesTheAxlesAnimationMessage)
{
    zaftest::brokerPort();
    zaftest::ThreadBroker broker;
    ASSERT_TRUE(broker.running());
    const fs::path project = makeProject(
        "anim", "FourLinkCar", "", "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\n");
    apptest::AppProcess app(project, {});
    zaftest::ServerEntry server;
    ASSERT_TRUE(apptest::findServer(app.pid(), &server, 30000)) << app.output();
    ASSERT_TRUE(
        apptest::eventually([&] { return apptest::sessionLog(project).find("IDLE\t") != std::string::npos; }, 10000));
    zaftest::Client client;
    ASSERT_TRUE(client.connect(zaftest::loopback(), server.port)) << app.output();
    const std::vector<uint8_t> start = apptest::simstartMsg("Run");
    ASSERT_TRUE(client.sendAppMsg(2, start.data(), start.size()));
    std::vector<uint8_t> axle;
    ASSERT_TRUE(apptest::eventually(
        [&] {
            zaftest::AppMsg m;
            if (client.receiveAppMsg(&m, 200) && m.channel == 1 && m.data.size() >= 2 &&
                (m.data[0] << 8 | m.data[1]) == 41)
                axle = m.data;
            return !axle.empty();
        },
        120000))
        << app.output();
    ASSERT_EQ(axle.size(), 468u);
    EXPECT_EQ(axle[3], 2); // the rear axle's left module
    EXPECT_EQ(axle[4], 0); // spring on the lower link
    EXPECT_EQ(axle[5], 1); // damper on the carrier
    EXPECT_EQ(axle[6], 0); // stabilizer links on the lower links
    auto beFloat = [](const uint8_t *p) {
        const uint32_t u = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
        float f;
        memcpy(&f, &u, sizeof f);
        return (double)f;
    };
    EXPECT_FLOAT_EQ(beFloat(&axle[8]), (float)(0.55 - 0.1)); // the trailing arm's bushing from the wheel
    ASSERT_TRUE(apptest::waitCoreMsg(client, "stop", nullptr, 120000)) << app.output();
    app.signal(SIGTERM);
    EXPECT_EQ(app.wait(20000), 0) << app.output();
}

} // namespace
