// Wheels and engine at low speed in the real program: the conventional car
// (tests/data/vehicle/ConvCar) brakes to rest from 50 km/h on steady-state Magic Formula tires
// (USE_MODE 4) at steps of 1 ms and 0.5 ms and holds there; the same car without "PowerTrain.Kind"
// (the reduced powertrain) coasts and brakes on them; parked with the parking brake on a 10 % slope
// it stays where it stands. Rolling starts: the declutched engine runs down to idle and stays
// there, and VelControl holds 8 km/h from a rolling start and after slowing down, and keeps the
// speed of a flying start at 100 km/h.
#include "conv_car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

const char *const kWheels[] = {"FL", "FR", "RL", "RR"};

// The road climbs 10 % along its 500 m.
constexpr const char *kSlope =
    "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\n"
    "Link.0.Seg.0.Param = 500\nLink.0.LaneSection.0.Start = 0\n"
    "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
    "Link.0.ElevationProfile.Params = 1 0\nLink.0.ElevationProfile:\n\t0 0 0.1\n\t500 50 0.1\n"
    "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

// The car's keys without "PowerTrain.Kind": the reduced powertrain, which reads the mean final
// drive under its own key.
std::string carWithoutPowerTrain()
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "vehicle/ConvCar"));
    std::string out, line;
    while (std::getline(in, line))
        if (line.rfind("PowerTrain.Kind", 0) != 0)
            out += line + "\n";
    return out + "PowerTrain.DL.iDiff = 3.9\n";
}

// One maneuver: its length and its longitudinal keys below "DrivMan.<n>." ("LongDyn = Manual",
// "Brake = 0.4 0 0.5", ...); steering straight ahead.
struct Maneuver {
    double seconds;
    std::vector<std::string> keys;
};

// A test run of the vehicle on the road from a start speed (km/h), with further start keys, its
// maneuvers in order, on the steady-state tire.
std::string testRun(const std::string &vehicle, const std::string &road, int kmh, const std::string &start,
                    const std::vector<Maneuver> &maneuvers)
{
    std::ostringstream keys;
    keys << "Vehicle = " << vehicle << "\nRoad.FName = " << road << "\nRoad.VhclRoute = Straight\n";
    for (int i = 0; i < 4; i++)
        keys << "Tire." << i << " = ConvCar_MF52_USE4\n";
    keys << "DrivMan.Init.Velocity = " << kmh << "\n" << start << "DrivMan.nDMan = " << maneuvers.size() << "\n";
    for (size_t n = 0; n < maneuvers.size(); n++) {
        keys << "DrivMan." << n << ".TimeLimit = " << maneuvers[n].seconds << "\nDrivMan." << n << ".LatDyn = Step 0\n";
        for (const std::string &k : maneuvers[n].keys)
            keys << "DrivMan." << n << "." << k << "\n";
    }
    return keys.str();
}

// From 50 km/h, clutch pressed, the pedal at 0.4 within 0.5 s and held.
std::string brakeFrom50(double seconds)
{
    return testRun("ConvCar", "Straight.rd6", 50, "",
                   {{seconds, {"LongDyn = Manual", "Clutch = 1 0 0", "Brake = 0.4 0 0.5"}}});
}

// VelControl to kmh, from a start speed in a start gear (0: none named).
std::string velControl(int from, int gear, int kmh, double seconds)
{
    return testRun("ConvCar", "Straight.rd6", from,
                   gear != 0 ? "DrivMan.Init.GearNo = " + std::to_string(gear) + "\n" : "",
                   {{seconds, {"LongDyn = VelControl " + std::to_string(kmh) + " 0 1 0 1 0"}}});
}

// One run of a test run with its results at every step.
struct RunResult {
    int exitCode = -1;
    std::string output;
    std::map<std::string, std::vector<double>> columns;
    const std::vector<double> &col(const std::string &q) const { return columns.at(q); }
    // The first sample at or after 'from' whose quantity is below the limit; the size when none.
    size_t firstBelow(const std::string &q, double limit, size_t from = 0) const
    {
        const std::vector<double> &v = col(q);
        while (from < v.size() && !(v[from] < limit))
            from++;
        return from;
    }
    // How far the body's reference point spreads over the samples [first, first + n).
    double travel(size_t first, size_t n) const
    {
        const std::vector<double> &x = col("Car.Fr1.tx");
        const auto begin = x.begin() + (long)first, end = x.begin() + (long)std::min(x.size(), first + n);
        const auto [lo, hi] = std::minmax_element(begin, end);
        return *hi - *lo;
    }
};

RunResult runApp(const std::string &tag, const std::string &keys, double dt)
{
    const fs::path project = apptest::copyExample(tag);
    convcar::addToProject(project);
    apptest::writeFile(project / "Data/Tire/ConvCar_MF52_USE4", convcar::tire(4));
    apptest::writeFile(project / "Data/Vehicle/ConvCarNoPT", carWithoutPowerTrain());
    apptest::writeFile(project / "Data/Road/Slope.rd6", kSlope);
    std::string quants = "Time Vhcl.v Car.Fr1.tx VC.Gas VC.Brake PT.Engine.rotv Vhcl.OperationState";
    for (const char *w : kWheels)
        for (const char *q : {"Vhcl.%s.rotv", "Vhcl.%s.Trq_Brake", "Car.Fx%s", "Car.LongSlip%s", "Car.W%s.Radius"}) {
            char name[40];
            snprintf(name, sizeof name, q, w);
            quants += std::string(" ") + name;
        }
    char step[32];
    snprintf(step, sizeof step, "%g", dt);
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = " +
                           std::string(step) + "\nDStore.dtFile = " + step + "\nDStore.OutQuants = " + quants + "\n");
    apptest::addTestRun(project, "LowSpeed", keys);
    AppProcess app(project, {"-dstore", "LowSpeed"});
    RunResult run;
    run.exitCode = app.wait(180000);
    run.output = app.output() + apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    std::istringstream names(quants);
    for (std::string q; names >> q;)
        run.columns[q] = ergs.size() == 1 ? apptest::ergColumn(ergs[0], q) : std::vector<double>{};
    return run;
}

void expectCleanRun(const RunResult &run, double seconds, double dt)
{
    ASSERT_EQ(run.exitCode, 0) << run.output;
    ASSERT_EQ(run.output.find("ERROR"), std::string::npos) << run.output;
    ASSERT_GE(run.col("Time").size(), (size_t)(seconds / dt));
}

// No wheel turns backwards, and while the pedal is held down to rest and a second after it no
// tire's longitudinal force swings back and forth (a reversal between two steps) by more than 5 %
// of its wheel's brake force.
void expectSmoothStop(const RunResult &run, size_t braked, size_t rest, size_t stepsPerSecond)
{
    for (const char *w : kWheels) {
        SCOPED_TRACE(w);
        const std::vector<double> &rotv = run.col(std::string("Vhcl.") + w + ".rotv");
        EXPECT_GT(*std::min_element(rotv.begin(), rotv.end()), -1e-9);
        const std::vector<double> &fx = run.col(std::string("Car.Fx") + w);
        const std::vector<double> &brake = run.col(std::string("Vhcl.") + w + ".Trq_Brake");
        const std::vector<double> &radius = run.col(std::string("Car.W") + w + ".Radius");
        double worst = 0, at = 0;
        for (size_t k = braked + 1; k + 1 < std::min(fx.size(), rest + stepsPerSecond); k++) {
            const double before = fx[k] - fx[k - 1], after = fx[k + 1] - fx[k];
            const double swing = before * after < 0 ? std::min(std::fabs(before), std::fabs(after)) : 0;
            if (swing / (brake[k] / radius[k]) > worst) {
                worst = swing / (brake[k] / radius[k]);
                at = run.col("Time")[k];
            }
        }
        EXPECT_LT(worst, 0.05) << "at " << at;
    }
    // Over the last 3 m to rest the pedal's torque holds the car's deceleration, and each tire's
    // force stays within 5 % of its mean (with the wheels' inertia raised near rest they took
    // brake torque from the tires: the force sank by a quarter).
    const std::vector<double> &v = run.col("Vhcl.v"), &t = run.col("Time");
    size_t from = rest;
    double dist = 0;
    while (from > braked + 1 && dist < 3) {
        dist += 0.5 * (v[from] + v[from - 1]) * (t[from] - t[from - 1]);
        from--;
    }
    ASSERT_GE(dist, 3) << "m braked";
    size_t to = from;
    while (to < rest && v[to] >= 0.02) // the stop itself ends the window
        to++;
    for (const char *w : kWheels) {
        SCOPED_TRACE(w);
        const std::vector<double> &fx = run.col(std::string("Car.Fx") + w);
        const auto [lo, hi] = std::minmax_element(fx.begin() + (long)from, fx.begin() + (long)to);
        double mean = 0;
        for (size_t k = from; k < to; k++)
            mean += fx[k] / (double)(to - from);
        EXPECT_LT((*hi - *lo) / std::fabs(mean), 0.05) << "of " << mean << " N over the last 3 m";
    }
    const size_t span = stepsPerSecond / 20; // the deceleration over 0.1 s
    const double a0 = (v[from] - v[from + 2 * span]) / (t[from + 2 * span] - t[from]);
    for (size_t k = from + span; k + span < to; k += span) {
        const double a = (v[k - span] - v[k + span]) / (t[k + span] - t[k - span]);
        EXPECT_NEAR(a, a0, 0.05 * a0) << "m/s^2 at t = " << t[k];
    }
}

// From 50 km/h the pedal at 0.4 gives 600 / 400 Nm at a front / rear wheel. Ten seconds of the
// held stop count from a second after the car came below 1 cm/s (the body settles back from its
// dive in that second): it travels less than 1 mm.
TEST(LowSpeedE2E, SteadyStateTiresBrakeToRestAndHoldAt1ms)
{
    const RunResult run = runApp("lowspeed_1ms", brakeFrom50(15), 0.001);
    expectCleanRun(run, 15, 0.001);
    const size_t braked = 500; // the pedal is down
    const size_t rest = run.firstBelow("Vhcl.v", 0.01, braked);
    ASSERT_LT(rest + 11000, run.col("Time").size());
    EXPECT_NEAR(run.col("Vhcl.FL.Trq_Brake")[1000], 600, 1);
    EXPECT_NEAR(run.col("Vhcl.RL.Trq_Brake")[1000], 400, 1);
    expectSmoothStop(run, braked, rest, 1000);
    EXPECT_LT(run.travel(rest + 1000, 10000), 1e-3);
}

TEST(LowSpeedE2E, SteadyStateTiresBrakeToRestAt05ms)
{
    const RunResult run = runApp("lowspeed_05ms", brakeFrom50(4.5), 0.0005);
    expectCleanRun(run, 4.5, 0.0005);
    const size_t rest = run.firstBelow("Vhcl.v", 0.01, 1000);
    ASSERT_LT(rest + 2000, run.col("Time").size());
    expectSmoothStop(run, 1000, rest, 2000);
}

// Without powertrain keys the wheels roll free: the car coasts on rolling tires, losing only what
// their rolling resistance takes, then brakes as the car with its powertrain and the clutch
// pressed does, at sum(T) / (Re (m + sum(Iyy) / Re^2)) = 5.5 m/s^2 plus the rolling resistance.
TEST(LowSpeedE2E, CarWithoutPowerTrainKeysCoastsAndBrakesOnMagicFormulaTires)
{
    const RunResult run = runApp("lowspeed_nopt",
                                 testRun("ConvCarNoPT", "Straight.rd6", 50, "",
                                         {{3, {"LongDyn = Manual"}}, {5, {"LongDyn = Manual", "Brake = 0.4 0 0.5"}}}),
                                 0.001);
    expectCleanRun(run, 8, 0.001);
    const std::vector<double> &v = run.col("Vhcl.v"), &t = run.col("Time");
    EXPECT_NEAR(v[2999], 50 / 3.6, 0.5);
    for (const char *w : kWheels) {
        SCOPED_TRACE(w);
        const std::vector<double> &slip = run.col(std::string("Car.LongSlip") + w);
        for (size_t k = 100; k < 3000; k += 100)
            ASSERT_LT(std::fabs(slip[k]), 0.005) << t[k];
        EXPECT_GT(run.col(std::string("Vhcl.") + w + ".rotv")[2999], 40);
    }
    const size_t at12 = run.firstBelow("Vhcl.v", 12, 3000), at4 = run.firstBelow("Vhcl.v", 4, at12);
    ASSERT_LT(at4, v.size());
    const double decel = (v[at12] - v[at4]) / (t[at4] - t[at12]);
    EXPECT_GT(decel, 5.4);
    EXPECT_LT(decel, 5.8);
    const size_t rest = run.firstBelow("Vhcl.v", 0.01, at4);
    ASSERT_LT(rest, v.size());
    expectSmoothStop(run, 3500, rest, 1000);
}

// Parked on a 10 % slope (parking brake 800 Nm at each rear wheel, clutch pressed, no gear) the car
// settles on its tires and then stays: less than 1 mm in the ten seconds after the first.
TEST(LowSpeedE2E, ParkingBrakeHoldsTheCarOnATenPercentSlope)
{
    const RunResult run = runApp("lowspeed_slope",
                                 testRun("ConvCar", "Slope.rd6", 0, "Road.VhclStartPos = 100 0 0\n",
                                         {{11, {"LongDyn = Manual", "Clutch = 1 0 0", "BrakePark = 1 0 0"}}}),
                                 0.001);
    expectCleanRun(run, 11, 0.001);
    EXPECT_LT(run.travel(1000, 10000), 1e-3);
    EXPECT_LT(run.travel(0, 11000), 5e-3);
}

constexpr double kIdle = 800 * M_PI / 30; // rad/s, the engine's idle speed

// The engine keeps running in drive (at least 95 % of its idle speed) through the whole run.
void expectEngineRunning(const RunResult &run)
{
    const std::vector<double> &engine = run.col("PT.Engine.rotv"), &state = run.col("Vhcl.OperationState");
    EXPECT_GT(*std::min_element(engine.begin(), engine.end()), 0.95 * kIdle);
    EXPECT_EQ(*std::min_element(state.begin(), state.end()), 4);
}

// The speed (km/h) from sample 'first' on lies within [lo, hi].
void expectSpeedWithin(const RunResult &run, size_t first, double lo, double hi)
{
    const std::vector<double> &v = run.col("Vhcl.v");
    ASSERT_LT(first, v.size());
    const auto [min, max] = std::minmax_element(v.begin() + (long)first, v.end());
    EXPECT_GE(*min * 3.6, lo) << "at " << run.col("Time")[(size_t)(min - v.begin())];
    EXPECT_LE(*max * 3.6, hi) << "at " << run.col("Time")[(size_t)(max - v.begin())];
}

// At 100 km/h in fourth gear the clutch is pressed at once, no gas: the engine starts with the
// wheels' speed through the gear, v / Re * 3.9 * 1.0, runs down to idle and stays there under the
// idle control, in drive, without a pedal pressed for a restart.
TEST(LowSpeedE2E, DeclutchedEngineAtARollingStartRunsDownToIdleAndStays)
{
    const RunResult run = runApp("lowspeed_declutch",
                                 testRun("ConvCar", "Straight.rd6", 100, "DrivMan.Init.GearNo = 4\n",
                                         {{5, {"LongDyn = Manual", "Clutch = 1 0 0"}}}),
                                 0.001);
    expectCleanRun(run, 5, 0.001);
    const std::vector<double> &engine = run.col("PT.Engine.rotv"), &brake = run.col("VC.Brake");
    EXPECT_NEAR(engine[0], 100 / 3.6 / 0.3024 * 3.9, 0.02 * engine[0]);
    for (size_t k = 3000; k < engine.size(); k++)
        ASSERT_NEAR(engine[k], kIdle, 0.02 * kIdle) << run.col("Time")[k];
    expectEngineRunning(run);
    EXPECT_EQ(*std::max_element(brake.begin(), brake.end()), 0);
}

// VelControl from a rolling start at 8 km/h that names no gear: below 15 km/h the clutch is pressed
// at the start, so the engine starts at idle (through no gear it stalled at the wheels' 274 rpm);
// the control takes first gear, lets the clutch in without a full-gas start-off and holds the
// speed within 2 km/h from the first step on.
TEST(LowSpeedE2E, VelControlHoldsARollingStartAt8kmh)
{
    const RunResult run = runApp("lowspeed_roll8", velControl(8, 0, 8, 12), 0.001);
    expectCleanRun(run, 12, 0.001);
    EXPECT_NEAR(run.col("PT.Engine.rotv")[0], kIdle, 0.02 * kIdle);
    expectEngineRunning(run);
    expectSpeedWithin(run, 0, 6, 10);
}

// Slowing from 25 km/h in second gear to 8 km/h: once the speed is down to 9 km/h it stays within
// 1 km/h of the target, with the engine running: on reaching the target the control takes up the
// gas that holds it (from a fifth of the gas at that moment, 0 after braking, the car sagged to
// the engine's idle speed in first gear, 6.6 km/h, for seconds).
TEST(LowSpeedE2E, VelControlSlowsDownTo8kmhAndHoldsIt)
{
    const RunResult run = runApp("lowspeed_slow8", velControl(25, 2, 8, 15), 0.001);
    expectCleanRun(run, 15, 0.001);
    expectEngineRunning(run);
    const size_t down = run.firstBelow("Vhcl.v", 9 / 3.6);
    ASSERT_LT(down, 5000u);
    expectSpeedWithin(run, down, 7, 9);
}

// A flying start at 100 km/h in fourth gear: VelControl begins with the gas that holds the speed, so
// the car does not lose speed while the controller winds up (it lost 2 km/h from gas 0).
TEST(LowSpeedE2E, VelControlFlyingStartKeepsItsSpeed)
{
    const RunResult run = runApp("lowspeed_flying", velControl(100, 4, 100, 5), 0.001);
    expectCleanRun(run, 5, 0.001);
    EXPECT_GT(run.col("VC.Gas")[1], 0.05);
    expectSpeedWithin(run, 0, 99.7, 100.3);
}

} // namespace
