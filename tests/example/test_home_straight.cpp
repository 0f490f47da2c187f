// test_home_straight.cpp — the example's default run through the real program: the Compact on its
// Magic Formula 6.1 tires pulls away on the circuit's home straight, shifts up to third, holds
// 70 km/h and brakes to a stop in its lane, against hand models of the drive and the brake.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr double kTarget = 70 / 3.6; // m/s, the speed controller's target
constexpr double kThirdGear = 1.4, kFinalDrive = 3.9;
// Compact_205_60R15.tir: unloaded radius, Q_RE0, nominal load, vertical stiffness, FREFF, DREFF, BREFF.
constexpr double kR0 = 0.3135, kQRe0 = 0.997, kFz0 = 4850, kCz = 210000, kFreff = 0.075, kDreff = 0.26, kBreff = 8.4;
constexpr double kFirstTurnX = 108; // m: the home straight ends where the first turn begins

// Effective rolling radius of the Magic Formula 6.1 at the wheel load fz.
double rollingRadius(double fz)
{
    return kQRe0 * kR0 - kFz0 / kCz * (kFreff * fz / kFz0 + kDreff * std::atan(kBreff * fz / kFz0));
}

const char *const kQuantities[] = {
    "Time",     "DM.ManNo",        "PT.GearBox.GearNo", "PT.Engine.rotv",         "Vhcl.v",
    "Car.FzFL", "Brake.Trq_WB_FL", "Brake.Trq_WB_RL",   "Car.Road.Route.DevDist", "Car.Fr1.tx",
    "Car.Yaw"};

// The example's HomeStraight as it stands, once per test process (CTest runs each case as a process
// of its own, in a scratch directory named after the case).
class HomeStraight : public testing::Test {
protected:
    static void run() { run_.run(apptest::copyExample("run"), "HomeStraight", 180000, kQuantities); }

    void SetUp() override
    {
        if (!run_.started())
            run();
        ASSERT_TRUE(run_.ok(kQuantities, 1000));
    }

    static const std::vector<double> &col(const std::string &q) { return run_.columns.at(q); }

    // The samples [first, end) of maneuver n.
    static std::pair<size_t, size_t> maneuver(int n)
    {
        const std::vector<double> &man = col("DM.ManNo");
        const size_t first = (size_t)(std::find(man.begin(), man.end(), n) - man.begin());
        size_t end = first;
        while (end < man.size() && man[end] == n)
            end++;
        return {first, end};
    }

    static inline apptest::ProgramRun run_;
};

} // namespace

// First, second and third gear in this order; at the end of the speed-control maneuver the car holds
// 70 km/h in third, where the engine turns at v / Re * 1.4 * 3.9 with the tire's rolling radius at
// the front wheel's load.
TEST_F(HomeStraight, PullsAwayShiftsUpAndHoldsTheSpeed)
{
    std::vector<int> gears;
    for (double g : col("PT.GearBox.GearNo"))
        if (g != 0 && (gears.empty() || gears.back() != (int)g))
            gears.push_back((int)g);
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3})) << testing::PrintToString(gears);

    const auto [first, end] = maneuver(1);
    ASSERT_GT(end - first, 700u);
    const std::vector<double> &v = col("Vhcl.v"), &engine = col("PT.Engine.rotv"), &fz = col("Car.FzFL");
    for (size_t k = end - 200; k < end; k++) {
        SCOPED_TRACE(col("Time")[k]);
        ASSERT_NEAR(v[k], kTarget, 1.5 / 3.6);
        ASSERT_EQ(col("PT.GearBox.GearNo")[k], 3);
        EXPECT_NEAR(engine[k], v[k] / rollingRadius(fz[k]) * kThirdGear * kFinalDrive, 0.005 * engine[k]);
    }
}

// Pedal 0.4 gives 40 bar and 600 / 400 Nm at a front / rear wheel; with the clutch pressed the car
// slows at sum(T) / (Re (m + sum(Iyy) / Re^2)) = 2000 / (0.3028 (1160 + 4 / 0.3028^2)) = 5.49 m/s^2
// (plus rolling resistance) and stands still before the maneuver ends.
TEST_F(HomeStraight, BrakesToAStop)
{
    const auto [first, end] = maneuver(2);
    const std::vector<double> &v = col("Vhcl.v"), &t = col("Time");
    ASSERT_EQ(end, v.size());
    EXPECT_NEAR(col("Brake.Trq_WB_FL")[first + 100], 600, 1);
    EXPECT_NEAR(col("Brake.Trq_WB_RL")[first + 100], 400, 1);
    size_t at15 = first, at5;
    while (at15 < end && v[at15] > 15)
        at15++;
    for (at5 = at15; at5 < end && v[at5] > 5; at5++) {
    }
    ASSERT_LT(at5, end);
    const double re = rollingRadius(col("Car.FzFL")[first]);
    const double handModel = 2000 / (re * (1160 + 4 / (re * re)));
    EXPECT_NEAR((v[at15] - v[at5]) / (t[at5] - t[at15]), handModel, 0.03 * handModel);
    EXPECT_LT(v.back(), 0.05);
}

// Nobody steers: the car keeps the middle of the right lane and its heading, and stops before the
// home straight ends.
TEST_F(HomeStraight, StaysInItsLaneOnTheStraight)
{
    const std::vector<double> &dev = col("Car.Road.Route.DevDist"), &yaw = col("Car.Yaw");
    for (size_t k = 0; k < dev.size(); k++) {
        ASSERT_NEAR(dev[k], -1.75, 0.05) << col("Time")[k];
        ASSERT_NEAR(yaw[k], 0, 1e-3) << col("Time")[k];
    }
    const std::vector<double> &x = col("Car.Fr1.tx");
    EXPECT_LT(x.back() + 1.9, kFirstTurnX - 10);
    EXPECT_GT(x.back() - x.front(), 100);
}
