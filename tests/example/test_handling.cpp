// test_handling.cpp — the example's handling test runs through the real program, for the Compact
// and CompactEV: full braking from 100 km/h stops without tipping, the front wheels lock first as
// the pedal rises, braking in a turn tightens the line without a spin, the understeer gradient and
// the driver on the ring are those of a compact car, the sine with dwell settles, and a rolling
// start under the speed controller holds the speed. The bounds are a plausible compact car's, not
// the figures of one data set. The runs of a test go at once.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979, kG = 9.81, kWheelbase = 2.6, kSteerRatio = 16;
const char *const kCars[] = {"Compact", "CompactEV"};

const char *const kBraking[] = {"Time",           "DM.ManNo",       "Vhcl.v",         "Car.Distance",
                                "Car.Pitch",      "VC.Brake",       "Car.FzRL",       "Car.FzRR",
                                "Car.LongSlipFL", "Car.LongSlipFR", "Car.LongSlipRL", "Car.LongSlipRR"};
const char *const kTurn[] = {"Time", "DM.ManNo", "Vhcl.v", "Car.ay", "Car.YawRate", "Car.SideSlipAngle"};
const char *const kSteer[] = {"Time", "DM.ManNo", "Vhcl.v", "Car.ay", "Car.YawRate"};
const char *const kRing[] = {"Time", "Car.ay", "Steer.WhlAng", "Driver.Lat.dy"};
const char *const kRolling[] = {"Time", "Vhcl.v"};

struct HandlingRun {
    std::string name, car;
    std::vector<std::string> keys; // in place of the shipped run's own
    apptest::ProgramRun result;
};

// The shipped test runs with the car and the keys of each run, each in a project of its own, at once.
template <size_t N> void runAll(std::vector<HandlingRun> &runs, const char *const (&quantities)[N])
{
    std::vector<std::thread> threads;
    for (HandlingRun &r : runs) {
        const fs::path project = apptest::copyExample(r.name + "_" + r.car + "_" + std::to_string(&r - &runs[0]));
        std::vector<std::string> keys = r.keys;
        keys.push_back("Vehicle = " + r.car);
        const fs::path file = project / "Data/TestRun" / r.name;
        const std::string shipped = fs::exists(file) ? apptest::slurpFile(file) : "";
        apptest::writeFile(project / "Data/TestRun/Run",
                           shipped.empty()
                               ? "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-TestRun 6\n" +
                                     apptest::withKeys("", keys)
                               : apptest::withKeys(shipped, keys));
        threads.emplace_back([&r, project, &quantities] { r.result.run(project, "Run", 900000, quantities); });
    }
    for (std::thread &t : threads)
        t.join();
    for (const HandlingRun &r : runs)
        ASSERT_TRUE(r.result.ok(quantities, 100)) << r.name << " " << r.car;
}

// The shipped run once for each example car, with the keys given in place of its own.
std::vector<HandlingRun> forBothCars(const std::string &name, const std::vector<std::string> &keys = {})
{
    std::vector<HandlingRun> runs;
    for (const char *car : kCars)
        runs.push_back({name, car, keys, {}});
    return runs;
}

// The mean of a quantity over the last `seconds` of maneuver n.
double settled(const apptest::ProgramRun &r, const char *q, int n, double seconds)
{
    const std::vector<size_t> m = r.rowsOf(n);
    const std::vector<double> &t = r.columns.at("Time"), &x = r.columns.at(q);
    double sum = 0;
    int count = 0;
    for (size_t i : m)
        if (t[i] >= t[m.back()] - seconds)
            sum += x[i], count++;
    return count > 0 ? sum / count : NAN;
}

// The slope of the least-squares line through the points.
double slope(const std::vector<double> &x, const std::vector<double> &y)
{
    const double n = (double)x.size(), mx = std::accumulate(x.begin(), x.end(), 0.0) / n,
                 my = std::accumulate(y.begin(), y.end(), 0.0) / n;
    double sxx = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); i++)
        sxx += (x[i] - mx) * (x[i] - mx), sxy += (x[i] - mx) * (y[i] - my);
    return sxy / sxx;
}

} // namespace

// Full pedal within 0.1 s from 100 km/h: the car stops within the tire's locked-wheel distance
// (60 m), pitches a few degrees and keeps both rear wheels on the ground. With the pedal ramped
// over 3 s both front wheels pass 20 % slip before either rear one does.
TEST(Handling, FullBrakingStopsWithoutTippingAndTheFrontWheelsLockFirst)
{
    std::vector<HandlingRun> runs = forBothCars("Braking"), ramps = forBothCars("BrakingRamp");
    runs.insert(runs.end(), ramps.begin(), ramps.end());
    runAll(runs, kBraking);
    for (const HandlingRun &r : runs) {
        SCOPED_TRACE(r.name + " " + r.car);
        const auto &c = r.result.columns;
        const std::vector<size_t> b = r.result.rowsOf(1);
        ASSERT_FALSE(b.empty());
        const size_t pedal = *std::find_if(b.begin(), b.end(), [&](size_t i) { return c.at("VC.Brake")[i] > 0; });
        EXPECT_LT(c.at("Vhcl.v").back(), 0.05);
        double pitch = 0, rearLoad = 1e9;
        for (size_t i : b) {
            pitch = std::max(pitch, c.at("Car.Pitch")[i]);
            rearLoad = std::min({rearLoad, c.at("Car.FzRL")[i], c.at("Car.FzRR")[i]});
        }
        EXPECT_GT(rearLoad, 200);
        EXPECT_GT(pitch * 180 / kPi, 1.5);
        EXPECT_LT(pitch * 180 / kPi, 6);
        if (r.name == "Braking") {
            EXPECT_LT(c.at("Car.Distance").back() - c.at("Car.Distance")[pedal], 60);
            continue;
        }
        auto lockAt = [&](const char *q) {
            for (size_t i : b)
                if (c.at(q)[i] < -0.2)
                    return c.at("Time")[i];
            return 1e9;
        };
        const double front = std::max(lockAt("Car.LongSlipFL"), lockAt("Car.LongSlipFR"));
        EXPECT_LT(front, 1e8);
        EXPECT_LT(front, std::min(lockAt("Car.LongSlipRL"), lockAt("Car.LongSlipRR")));
    }
}

// Braking at some 3 m/s^2 out of a 4 m/s^2 circle at 80 km/h with the steering held: the yaw rate
// a second after the pedal is at most twice its value before (the car tightens its line, the
// front-driven car's lift-off tuck-in), the side slip stays small, and the car comes to rest.
TEST(Handling, BrakingInATurnTightensTheLineWithoutASpin)
{
    std::vector<HandlingRun> runs = forBothCars("BrakeInTurn");
    runAll(runs, kTurn);
    for (const HandlingRun &r : runs) {
        SCOPED_TRACE(r.car);
        const auto &c = r.result.columns;
        const std::vector<size_t> b = r.result.rowsOf(1);
        ASSERT_FALSE(b.empty());
        const double before = c.at("Car.YawRate")[b[0] - 1], ay = c.at("Car.ay")[b[0] - 1];
        EXPECT_GT(ay, 3.5);
        EXPECT_LT(ay, 4.8);
        const size_t after =
            *std::find_if(b.begin(), b.end(), [&](size_t i) { return c.at("Time")[i] >= c.at("Time")[b[0]] + 1; });
        EXPECT_GT(c.at("Car.YawRate")[after] / before, 0.8);
        EXPECT_LT(c.at("Car.YawRate")[after] / before, 2);
        double slip = 0;
        for (size_t i : b)
            if (c.at("Vhcl.v")[i] > 2)
                slip = std::max(slip, std::fabs(c.at("Car.SideSlipAngle")[i]));
        EXPECT_LT(slip * 180 / kPi, 5);
        EXPECT_LT(c.at("Vhcl.v").back(), 0.05);
    }
}

// The understeer gradient at the road wheels from the constant steering-wheel angle at 20, 32 and
// 45 km/h (the path's curvature falls by K/L per g) lies in a compact car's 1 to 4 deg/g; on the
// 42 m ring at 55 km/h (5.5 m/s^2) the driver, once it has steered the car in from its straight
// start (8 s), holds it on its course without weaving: the steering wheel within 1 deg.
TEST(Handling, UndersteerGradientOfACompactCarAndTheDriverHoldsTheRing)
{
    const std::vector<std::string> steer = {"DrivMan.nDMan = 3",       "DrivMan.0.TimeLimit = 6",
                                            "DrivMan.1.TimeLimit = 5", "DrivMan.1.LongDyn = VelControl 32",
                                            "DrivMan.2.TimeLimit = 5", "DrivMan.2.LongDyn = VelControl 45"};
    const std::vector<std::string> ring = {"DrivMan.Init.Velocity = 55", "DrivMan.nDMan = 1",
                                           "DrivMan.0.TimeLimit = 12", "DrivMan.0.LongDyn = VelControl 55"};
    std::vector<HandlingRun> steers = forBothCars("ConstantSteer", steer),
                             rings = forBothCars("SteadyStateCircle", ring);
    std::thread ringRuns([&rings] { runAll(rings, kRing); });
    runAll(steers, kSteer);
    ringRuns.join();
    for (const HandlingRun &r : steers) {
        SCOPED_TRACE(r.name + " " + r.car);
        std::vector<double> ay, curvature;
        for (int n = 0; n < 3; n++) {
            ay.push_back(settled(r.result, "Car.ay", n, 1.5) / kG);
            curvature.push_back(settled(r.result, "Car.YawRate", n, 1.5) / settled(r.result, "Vhcl.v", n, 1.5));
        }
        const double gradient = -kWheelbase * slope(ay, curvature) * 180 / kPi;
        EXPECT_GT(gradient, 1) << testing::PrintToString(ay);
        EXPECT_LT(gradient, 4);
    }
    for (const HandlingRun &r : rings) {
        SCOPED_TRACE(r.name + " " + r.car);
        ASSERT_TRUE(r.result.ok(kRing, 100));
        const auto &c = r.result.columns;
        const std::vector<double> &t = c.at("Time"), &wheel = c.at("Steer.WhlAng"), &dy = c.at("Driver.Lat.dy");
        double lo = 1e9, hi = -1e9, off = 0;
        for (size_t i = 0; i < t.size(); i++) {
            if (t[i] < 8)
                continue;
            lo = std::min(lo, wheel[i]), hi = std::max(hi, wheel[i]);
            off = std::max(off, std::fabs(dy[i]));
        }
        EXPECT_GT(c.at("Car.ay").back(), 5.2);
        EXPECT_LT((hi - lo) * 180 / kPi, 1) << lo * 180 / kPi << " to " << hi * 180 / kPi << " deg";
        EXPECT_LT(off, 0.05);
        // The steering-wheel angle the ring asks: the kinematic one, L / R, and the understeer
        EXPECT_GT(hi / kSteerRatio, kWheelbase / 42);
    }
}

// The sine with dwell of 100 deg at 80 km/h: the car follows the steering and, with the wheel back
// straight, settles: 1.75 s after the steering ends the yaw rate is below a fifth of its peak.
TEST(Handling, TheSineWithDwellSettles)
{
    std::vector<HandlingRun> runs = forBothCars("SineWithDwell");
    runAll(runs, kTurn);
    for (const HandlingRun &r : runs) {
        SCOPED_TRACE(r.car);
        const auto &c = r.result.columns;
        const std::vector<double> &t = c.at("Time"), &yaw = c.at("Car.YawRate");
        double peak = 0;
        for (double y : yaw)
            peak = std::max(peak, std::fabs(y));
        EXPECT_GT(peak * 180 / kPi, 20);
        const double end = t[r.result.rowsOf(1).front()] + 1.9286;
        const size_t late = (size_t)(std::lower_bound(t.begin(), t.end(), end + 1.75) - t.begin());
        ASSERT_LT(late, t.size());
        EXPECT_LT(std::fabs(yaw[late]), 0.2 * peak);
    }
}

// Taken over at 100 km/h by the speed controller, the electric car holds its speed as the Compact
// does: the controller starts from the pedal that holds it, not at 0, which cost it 0.5 m/s.
TEST(Handling, ARollingStartUnderTheSpeedControllerHoldsTheSpeed)
{
    std::vector<HandlingRun> runs =
        forBothCars("Rolling", {"DrivMan.Init.Velocity = 100", "DrivMan.nDMan = 1", "DrivMan.0.TimeLimit = 3",
                                "DrivMan.0.LatDyn = Step 0", "DrivMan.0.LongDyn = VelControl 100",
                                "DStore.dtFile = 0.01", "DStore.OutQuants = Time Vhcl.v"});
    runAll(runs, kRolling);
    for (const HandlingRun &r : runs) {
        SCOPED_TRACE(r.car);
        double least = 1e9;
        for (double v : r.result.columns.at("Vhcl.v"))
            least = std::min(least, v);
        EXPECT_GT(least, 100 / 3.6 - 0.05);
    }
}
