// The McPherson axle in the real program: the Compact with the multibody McPherson front axle of
// tests/data (vehicle McPhersonCar, axle file chassis/Data/Chassis/McPherson), with either
// integrator. It is made at the start (the "-c" print tells the solver's evaluations), stands on its
// wheels with the loads a hand model of its weight gives, and steers: the front wheels turn with
// the rack as the axle's kinematics says and the car's yaw rate follows a steering step; both
// integrators give the same turn, and in the map mode the axle's bodies stay where they are.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

constexpr double kG = 9.806;
constexpr double kMass = 1160;   // body, carriers and wheels of the Compact

struct AppRun {
    fs::path erg;
    std::string log;
    int exitCode = -1;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

// The car with axle keys added to its McPherson file (the test data's axle file of that name), on
// flat ground, with a test run's keys.
AppRun runCar(const std::string &tag, const std::string &axleKeys, const std::string &testRunKeys,
              std::vector<std::string> options = {}, const std::string &axleFile = "McPherson")
{
    AppRun r;
    const fs::path project = apptest::copyExample(tag);
    const fs::path data = fs::path(VQ_TEST_DATA_DIR);
    apptest::writeFile(project / "Data/Vehicle/McPhersonCar", apptest::slurpFile(data / "vehicle/McPhersonCar"));
    fs::create_directories(project / "Data/Chassis");
    apptest::writeFile(project / "Data/Chassis/McPherson",
                       apptest::slurpFile(data / "chassis/Data/Chassis" / axleFile) + axleKeys);
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* McPherson.*\n");
    apptest::addTestRun(project, "Run", "Vehicle = McPhersonCar\nDrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n" +
                                            testRunKeys);
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(project, options);
    r.exitCode = app.wait(120000);
    r.log = apptest::sessionLog(project) + app.output();
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

const char *const kWheel[4] = {"FL", "FR", "RL", "RR"};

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
    // The static share of each wheel: the weight split by where the centre of mass lies between
    // the axles' contact points, half to each side.
    const std::vector<double> gx = r.column("Car.Gen.tx"), z = r.column("Car.Fr1.tz");
    ASSERT_GT(gx.size(), 190u);
    for (size_t row : {(size_t)0, gx.size() - 1}) {
        SCOPED_TRACE(row);
        const double xF = r.column("Car.CFL.P.t_0.x")[row], xR = r.column("Car.CRL.P.t_0.x")[row];
        const double front = 0.5 * kMass * kG * (gx[row] - xR) / (xF - xR);
        const double rear = 0.5 * kMass * kG - front;
        for (int w = 0; w < 4; w++) {
            const double share = w < 2 ? front : rear;
            EXPECT_NEAR(r.column(std::string("Car.Fz") + kWheel[w])[row], share, 0.01 * share) << kWheel[w];
        }
    }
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
    const size_t steady = 300;   // 3 s, two seconds after the step
    EXPECT_GT(yaw[steady], 0.3) << "rad/s";
    EXPECT_NEAR(yaw[steady + 50], yaw[steady], 0.03 * yaw[steady]) << "steady";
    for (size_t k = 100; k < time.size(); k += 25) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yawMV[k], yaw[k], 0.01 * std::max(std::fabs(yaw[k]), 0.05)) << "explicit and LEIF";
        EXPECT_NEAR(yawMap[k], yaw[k], 0.05 * std::max(std::fabs(yaw[k]), 0.05)) << "the maps alone";
    }
    // The front wheels turn with the rack as the axle's kinematics says: the toe's change is the
    // rack travel times its derivative; the bushings' compliance under the turn's side forces takes
    // back a little of it.
    for (const char *w : {"FL", "FR"}) {
        SCOPED_TRACE(w);
        const std::string c = std::string("Car.C") + w;
        const std::vector<double> rz = leif.column(c + ".rz"), q2 = leif.column(c + ".q2"),
                                  d = leif.column(c + ".rz_dq2"), rzKin = leif.column(c + ".rz_kin");
        EXPECT_GT(q2[steady], 0.005) << "m of rack travel";
        EXPECT_GT(d[steady], 5) << "rad per m of rack";
        EXPECT_NEAR(rzKin[steady] - rzKin[0], d[steady] * q2[steady], 0.1 * d[steady] * q2[steady]);
        EXPECT_LT(rz[steady] - rz[0], rzKin[steady] - rzKin[0]);
        EXPECT_GT(rz[steady] - rz[0], 0.85 * (rzKin[steady] - rzKin[0]));
    }
    // With the maps alone the axle's bodies never move.
    const std::vector<double> wc = map.column("McPherson.SuspF.WCL.tz"), damp = map.column("McPherson.SuspF.DampL.t");
    ASSERT_FALSE(wc.empty());
    for (size_t k = 0; k < wc.size(); k++) {
        EXPECT_EQ(wc[k], 0) << k;
        EXPECT_EQ(damp[k], 0) << k;
    }
    const std::vector<double> wcLeif = leif.column("McPherson.SuspF.WCL.tz");
    EXPECT_GT(*std::max_element(wcLeif.begin(), wcLeif.end()) - *std::min_element(wcLeif.begin(), wcLeif.end()),
              1e-3)
        << "m: the dynamic axle's carrier moves in the turn";
}

// Solid top mounts, lightly damped: the strut rings at about 290 Hz on them, and tied to the car at
// 1 kHz the explicit integrator feeds that mode at any number of substeps, while the implicit one
// carries it. The explicit run raises its rate as the accelerations grow and, when that does not
// stop them, ends while the car still stands where it stood (it ran on into a roll angle of 1e44
// degrees); the implicit run stands still.
TEST(McPhersonCarSolidMount, ExplicitRunEndsBeforeNonsenseWhereTheImplicitOneStands)
{
    const std::string rest = "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n";
    const AppRun leif = runCar("solidLEIF", "", rest, {}, "McPhersonSolidMount");
    ASSERT_EQ(leif.exitCode, 0) << leif.log;
    EXPECT_EQ(leif.log.find("ERROR"), std::string::npos) << leif.log;
    const std::vector<double> z = leif.column("Car.Fr1.tz");
    ASSERT_GT(z.size(), 190u);
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m";

    const AppRun mv = runCar("solidMV", "Integrator = Explicit\n", rest, {}, "McPhersonSolidMount");
    EXPECT_NE(mv.exitCode, 0);
    EXPECT_NE(mv.log.find("Model instability detected at T="), std::string::npos) << mv.log;
    EXPECT_NE(mv.log.find("accelerations grew a hundredfold while its rate rose to OSRate="), std::string::npos)
        << mv.log;
    EXPECT_EQ(mv.log.find("angle too high"), std::string::npos) << mv.log;
    const std::vector<double> time = mv.column("Time"), roll = mv.column("Car.Roll"),
                              damp = mv.column("McPherson.SuspF.DampL.t"), rate = mv.column("McPherson.SuspF.OSRate");
    ASSERT_FALSE(time.empty());
    EXPECT_LT(time.back(), 0.5) << "s: it ends soon";
    EXPECT_GT(*std::max_element(rate.begin(), rate.end()), rate.front()) << "the rate went up first";
    for (size_t k = 0; k < time.size(); k++) {
        EXPECT_LT(std::fabs(roll[k]), 1e-5) << "rad at t = " << time[k];
        EXPECT_NEAR(damp[k], damp[0], 1e-3) << "m of strut travel at t = " << time[k];
    }
}

} // namespace
