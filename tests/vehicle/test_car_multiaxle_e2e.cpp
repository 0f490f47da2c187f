// The three- and four-axle bodies in the real program: the light trucks of tests/data/vehicle
// (Truck3Axle, Truck4Axle), rigid and flexible, with and without a cab and a platform, start in
// equilibrium on their wheels and stay there; the rigid ones take a steady turn whose forces balance
// as a hand model of the turn says; the flexible ones twist over a bump under one rear wheel and come
// back to rest; a load that makes the body equations non-finite ends the run with one error; the
// start log at its highest detail prints the four-axle bodies' equations at every residual call.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double kG = 9.806;

struct Truck {
    const char *file;
    double mass; // body, carriers and wheels (the tires add none)
    double xCoG; // the centre of mass lies at the mean of the axles
    int wheels;
};
const Truck kTruck3 = {"Truck3Axle", 3000 + 6 * 65, 1.2, 6};
const Truck kTruck4 = {"Truck4Axle", 4000 + 8 * 65, 1.95, 8};

const char *const kWheel[8] = {"FL", "FR", "RL", "RR", "RL2", "RR2", "FL2", "FR2"};
const double kWheelX3[6] = {3.6, 3.6, 0.65, 0.65, -0.65, -0.65};
const double kWheelX4[8] = {4.6, 4.6, 0.65, 0.65, -0.65, -0.65, 3.2, 3.2};

const std::string kFlex =
    "VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 2.0 0 0.9\nFlex.JointFr1Fr1B.Kind = Coeff\n"
    "Flex.JointFr1Fr1B.k.x = 300\nFlex.JointFr1Fr1B.k.y = 100000\n"
    "Flex.JointFr1Fr1B.d.x = 20\nFlex.JointFr1Fr1B.d.y = 2000\n";

// A cab of 400 kg on part A and a platform of 300 kg on part B, each on its five joint elements.
std::string mounted(const char *name, const char *joint, double mass, const char *pos)
{
    std::ostringstream s;
    s << name << ".Active = 1\n"
      << name << ".Joint.pos = " << joint << "\n"
      << name << ".Bdy.mass = " << mass << "\n"
      << name << ".Bdy.pos = " << pos << "\n"
      << name << ".Bdy.I = 300 250 300\n";
    for (const char *e : {"Frc_X", "Frc_Y", "Frc_Z"})
        s << name << "." << e << ".Spring.c = 2e5\n" << name << "." << e << ".Damper.d = 5000\n";
    for (const char *e : {"Trq_X", "Trq_Y"})
        s << name << "." << e << ".Spring.c = 1e5\n" << name << "." << e << ".Damper.d = 3000\n";
    return s.str();
}
const std::string kCabAndPlatform =
    mounted("Cab", "3.3 0 1.3", 400, "3.4 0 1.8") + mounted("Plf", "0.0 0 1.1", 300, "0 0 1.3");

struct AppRun {
    fs::path erg;
    std::string log; // the session log and the program's output
    std::string sessionLog;
    int exitCode = -1;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

// The truck with extra keys, on flat ground (no road keys) or the straight road with road keys.
AppRun runTruck(const std::string &tag, const Truck &t, const std::string &vehicleKeys, const std::string &testRunKeys,
                const char *roadKeys, std::vector<std::string> options = {})
{
    AppRun r;
    const fs::path project = apptest::copyExample(tag);
    const std::string truck = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle" / t.file);
    apptest::writeFile(project / "Data/Vehicle/E2ETruck", truck + vehicleKeys);
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\nDStore.OutQuants = Time Car.* Vhcl.*\n");
    std::string road;
    if (roadKeys != nullptr) {
        apptest::writeFile(project / "Data/Road/Straight.rd6", std::string(vhcltest::kStraightRoad) + roadKeys);
        road = "Road.FName = Straight.rd6\nRoad.VhclRoute = Straight\n";
    }
    apptest::addTestRun(project, "Run",
                        "Vehicle = E2ETruck\n" + road + testRunKeys +
                            "DrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n");
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(project, options);
    r.exitCode = app.wait(120000);
    r.sessionLog = apptest::sessionLog(project);
    r.log = r.sessionLog + app.output();
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

// The rows of a system the equation log printed (the last, or the one whose heading begins at
// head): per row its n matrix values, the acceleration and B, as the log wrote them.
std::vector<std::vector<std::string>> printedSystem(const std::string &log, int n, size_t head)
{
    std::vector<std::vector<std::string>> rows;
    if (head == std::string::npos)
        return rows;
    std::istringstream in(log.substr(log.find('\n', head) + 1));
    std::string line;
    while ((int)rows.size() < n && std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;)
            if (w != "=")
                row.push_back(w);
        if (row.size() != (size_t)n + 3 || row[0] != std::to_string(rows.size()) + ":")
            break;
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<std::string>> lastPrintedSystem(const std::string &log, int n)
{
    return printedSystem(log, n, log.rfind("car: A * qpp = B:"));
}

double sumFz(const AppRun &r, int wheels, size_t row)
{
    double s = 0;
    for (int i = 0; i < wheels; i++)
        s += r.column(std::string("Car.Fz") + kWheel[i])[row];
    return s;
}

struct RestCase {
    const char *tag;
    const Truck *truck;
    bool flex, cab;
    int rows;
};

class TruckAtRest : public ::testing::TestWithParam<RestCase> {};

TEST_P(TruckAtRest, StartsInEquilibriumAndStaysSettled)
{
    const RestCase &c = GetParam();
    const AppRun r = runTruck(c.tag, *c.truck, std::string(c.flex ? kFlex : "") + (c.cab ? kCabAndPlatform : ""),
                              "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 5\n"
                              "DrivMan.0.LatDyn = Step 0\n",
                              "", {"-c"});
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> z = r.column("Car.Fr1.tz"), time = r.column("Time");
    ASSERT_GT(z.size(), 490u);
    EXPECT_NEAR(time.back(), 5, 0.02);
    const double weight = kG * (c.truck->mass + (c.cab ? 700 : 0));
    EXPECT_NEAR(sumFz(r, c.truck->wheels, 0), weight, 1e-3 * weight) << "at the start";
    EXPECT_NEAR(sumFz(r, c.truck->wheels, z.size() - 1), weight, 1e-3 * weight) << "after 5 s";
    const auto [lo, hi] = std::minmax_element(z.begin(), z.end());
    EXPECT_LT(*hi - *lo, 1e-3) << "m";
    // The printed system has the variant's rows; a cab or platform the truck does not have keeps
    // its placeholder of 1e-9 kg and kg m^2 on the diagonal, and every row stays finite.
    const std::vector<std::vector<std::string>> sys = lastPrintedSystem(r.log, c.rows);
    ASSERT_EQ((int)sys.size(), c.rows) << r.log;
    EXPECT_EQ(r.log.find(std::to_string(c.rows) + ":  "), std::string::npos);
    for (int i = 0; i < c.rows; i++)
        for (size_t k = 1; k < sys[i].size(); k++)
            EXPECT_TRUE(std::isfinite(std::stod(sys[i][k]))) << "row " << i << ": " << sys[i][k];
    for (int i = c.rows - 10; !c.cab && i < c.rows; i++)
        EXPECT_EQ(sys[i][1 + i], "1e-09") << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Trucks, TruckAtRest,
    ::testing::Values(RestCase{"rigid3", &kTruck3, false, false, 22}, RestCase{"flex3", &kTruck3, true, false, 24},
                      RestCase{"rigid4", &kTruck4, false, false, 24}, RestCase{"flex4", &kTruck4, true, false, 26},
                      RestCase{"cab3", &kTruck3, false, true, 22}, RestCase{"cabflex4", &kTruck4, true, true, 26}),
    [](const ::testing::TestParamInfo<RestCase> &p) { return std::string(p.param.tag); });

// At the highest detail of the start log (Log.Verbose 6) every residual call of the equilibrium
// search prints the car titled with the residual's name and then the equations A qpp = B under
// the same name, with the variant's rows.
class TruckStartLog : public ::testing::TestWithParam<RestCase> {};

TEST_P(TruckStartLog, TheHighestDetailPrintsTheEquationsAfterEachCarPrint)
{
    const RestCase &c = GetParam();
    const AppRun r = runTruck(c.tag, *c.truck, c.flex ? kFlex : "",
                              "Log.Verbose = 6\nDrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 0.1\n"
                              "DrivMan.0.LatDyn = Step 0\n",
                              nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::string &log = r.sessionLog;
    int prints = 0;
    for (size_t at = log.find("*** gls"); at != std::string::npos; at = log.find("*** gls", at + 1)) {
        const std::string name = log.substr(at + 4, log.find('\n', at) - at - 4);
        const size_t next = log.find("*** gls", at + 1);
        const size_t system = log.find("car: A * qpp = B:  " + name + "\n", at);
        ASSERT_LT(system, next) << "the car print of " << name << " at " << at << " has no equations";
        ASSERT_EQ((int)printedSystem(log, c.rows, system).size(), c.rows) << name;
        prints++;
    }
    EXPECT_GT(prints, 3);
}

INSTANTIATE_TEST_SUITE_P(Trucks, TruckStartLog,
                         ::testing::Values(RestCase{"log_rigid4", &kTruck4, false, false, 24},
                                           RestCase{"log_flex4", &kTruck4, true, false, 26}),
                         [](const ::testing::TestParamInfo<RestCase> &p) { return std::string(p.param.tag); });

// A steering step to 90 degrees at 30 km/h on flat ground, then coasting. In a steady turn the
// tires' lateral forces carry the centripetal force m v r, their moments about Fr1's origin balance
// it at the centre of mass, and the lateral acceleration is v r.
class TruckTurn : public ::testing::TestWithParam<const Truck *> {};

TEST_P(TruckTurn, TakesASteadyTurn)
{
    const Truck &t = *GetParam();
    const AppRun r = runTruck(std::string("turn") + t.file, t, "",
                              "DrivMan.Init.Velocity = 30\nDrivMan.0.TimeLimit = 8\n"
                              "DrivMan.0.LatDyn = Step 90 0.5 1 abs 1\n",
                              nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<double> time = r.column("Time"), v = r.column("Vhcl.v"), yaw = r.column("Car.YawRate"),
                              ay = r.column("Car.ay");
    ASSERT_GT(time.size(), 790u);
    const double *x = t.wheels == 6 ? kWheelX3 : kWheelX4;
    std::vector<std::vector<double>> fy, fx, mz, steer;
    for (int i = 0; i < t.wheels; i++) {
        const std::string w = kWheel[i];
        fy.push_back(r.column("Car.Fy" + w));
        fx.push_back(r.column("Car.Fx" + w));
        mz.push_back(r.column("Car.TrqAlign" + w));
        steer.push_back(r.column("Car.SteerAngle" + w));
    }
    const size_t from = 400, to = time.size() - 1; // from t = 4 s on
    const double curvature = yaw[from] / v[from];
    EXPECT_GT(yaw[from], 0.1) << "rad/s: it turns";
    for (size_t k = from; k <= to; k += 50) {
        SCOPED_TRACE("t = " + std::to_string(time[k]));
        EXPECT_NEAR(yaw[k] / v[k], curvature, 0.03 * curvature) << "a steady radius";
        double side = 0, moment = 0;
        for (int i = 0; i < t.wheels; i++) {
            const double lateral = fy[i][k] * std::cos(steer[i][k]) + fx[i][k] * std::sin(steer[i][k]);
            side += lateral;
            moment += x[i] * lateral + mz[i][k];
        }
        const double centripetal = t.mass * v[k] * yaw[k];
        EXPECT_NEAR(ay[k], v[k] * yaw[k], 0.01 * ay[k]);
        EXPECT_NEAR(side, centripetal, 0.01 * centripetal);
        EXPECT_NEAR(moment, centripetal * t.xCoG, 0.03 * centripetal * t.xCoG);
    }
}

INSTANTIATE_TEST_SUITE_P(Trucks, TruckTurn, ::testing::Values(&kTruck3, &kTruck4),
                         [](const ::testing::TestParamInfo<const Truck *> &p) { return std::string(p.param->file); });

// The truck starts with its reference point at s = 20 m: the left wheels of the rear tandem at 20.65
// and 19.35 m, the front ones at 23.2 m and beyond. A 4 cm beam under the left wheels from 21.2 to
// 22.0 m is met by the two rear left wheels one after the other and by no front wheel.
class FlexTruckBump : public ::testing::TestWithParam<const Truck *> {};

TEST_P(FlexTruckBump, TwistsOverAOneSidedRearBumpAndReturnsToRest)
{
    const Truck &t = *GetParam();
    const AppRun r =
        runTruck(std::string("bump") + t.file, t, kFlex,
                 "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 5\nDrivMan.0.TimeLimit = 8\n"
                 "DrivMan.0.LatDyn = Step 0\n",
                 "Link.0.Bump.0.Type = Beam\nLink.0.Bump.0.Param = 21.2 0 0.95 0 0 0 0 0.04 0.3 0.2 0.3 0.6\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> twist = r.column("Car.Fr1B.rx"), roll = r.column("Car.Roll");
    const std::vector<double> fzRL = r.column("Car.FzRL"), fzRL2 = r.column("Car.FzRL2"), fzFL = r.column("Car.FzFL");
    ASSERT_GT(twist.size(), 790u);
    double maxTwist = 0, rl = 0, rl2 = 0, fl = 0;
    for (size_t i = 0; i < twist.size(); i++) {
        maxTwist = std::max(maxTwist, std::fabs(twist[i]));
        rl = std::max(rl, fzRL[i] - fzRL[0]);
        rl2 = std::max(rl2, fzRL2[i] - fzRL2[0]);
        fl = std::max(fl, fzFL[i] - fzFL[0]);
    }
    EXPECT_LT(std::fabs(twist[0]), 1e-6);
    EXPECT_GT(rl, 500.0) << "N: the rear left wheel rode over the beam";
    EXPECT_GT(rl2, 500.0) << "N: and the second rear left wheel after it";
    EXPECT_LT(fl, 0.5 * rl) << "N: the front left one did not";
    EXPECT_GT(maxTwist, 0.005) << "rad";
    EXPECT_LT(std::fabs(twist.back()), 1e-4) << "rad";
    EXPECT_LT(std::fabs(roll.back()), 1e-3) << "rad";
}

INSTANTIATE_TEST_SUITE_P(Trucks, FlexTruckBump, ::testing::Values(&kTruck3, &kTruck4),
                         [](const ::testing::TestParamInfo<const Truck *> &p) { return std::string(p.param->file); });

// A virtual force that is not a number makes every acceleration of the body equations non-finite:
// the step is not integrated, one error names it, and the run ends with the results of the step
// before.
TEST(TruckFault, ANonFiniteStepEndsTheRunWithOneError)
{
    const AppRun r = runTruck("nan", kTruck4, kFlex,
                              "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 3\n"
                              "DrivMan.0.LatDyn = Step 0\n"
                              "DrivMan.0.Cmds:\n\tTime=1 DVAwr Car.Virtual.Frc_0.z Abs 10 nan\n",
                              "");
    EXPECT_EQ(r.exitCode, 1);
    const std::string what = "ERROR\t\tVehicle: the body equations of 'Car4AxleFlex' cannot be integrated at t = 1.0";
    const size_t at = r.sessionLog.find(what);
    ASSERT_NE(at, std::string::npos) << r.log;
    EXPECT_EQ(r.sessionLog.find("ERROR\t\tVehicle:", at + what.size()), std::string::npos) << r.log;
    const std::vector<double> time = r.column("Time"), z = r.column("Car.Fr1.tz"), a = r.column("Car.Fr1.az");
    ASSERT_FALSE(time.empty());
    EXPECT_NEAR(time.back(), 1.0, 0.02);
    EXPECT_TRUE(std::isfinite(z.back()));
    EXPECT_TRUE(std::isfinite(a.back()));
}

} // namespace
