// A conventional car in the real program: mapped engine, friction clutch, five-speed manual gearbox
// (3.5, 2.1, 1.4, 1.0, 0.8), front drive with final drive 3.9, hydraulic brake and Magic Formula
// tires on a long straight road. The maneuver list drives away in first gear, holds 100 km/h with
// the speed controller that shifts up at 4500 rpm, and brakes to a stop; the result file shows the
// gears, the ratio changes, the clutch torque, the speed and the wheels.
#include "conv_car.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kRpm = M_PI / 30; // rad/s per rpm
constexpr double kGears[] = {0, 3.5, 2.1, 1.4, 1.0, 0.8};
constexpr double kFinalDrive = 3.9;
constexpr double kClutchTrqMax = 250;    // Nm
constexpr double kUpShift = 4500 * kRpm; // the speed controller's default up-shift speed
constexpr double kTarget = 100 / 3.6;    // m/s

// Effective rolling radius of the tire under the front wheel's static load of about 3525 N:
// R0 - Fz0 / cz * (FREFF Fz / Fz0 + DREFF atan(BREFF Fz / Fz0)) with R0 0.31 m, Fz0 5000 N,
// cz 250 kN/m, FREFF 0.08, DREFF 0.23, BREFF 9.
constexpr double kRe = 0.3024;

const char *const kWheels[] = {"FL", "FR", "RL", "RR"};

// The run and its result-file quantities by name, once per test process (CTest runs each case as
// a process of its own, so the project is named after the first case).
class ConvCarRun : public testing::Test {
protected:
    static void run()
    {
        project_ = apptest::copyExample("convcar");
        convcar::addToProject(project_);
        std::string quants = "Time DM.ManNo DM.Shifting VC.Clutch VC.Gas VC.Brake PT.GearBox.GearNo PT.GearBox.i "
                             "PT.Clutch.Trq_out PT.Clutch.rotv_in PT.Clutch.rotv_out PT.Engine.rotv Vhcl.v "
                             "Brake.Trq_WB_FL Brake.Trq_WB_RL";
        for (const char *w : kWheels)
            quants += std::string(" Vhcl.") + w + ".rotv";
        apptest::writeFile(project_ / "Data/Config/SimParameters",
                           "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                           "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.001\nDStore.OutQuants = " +
                               quants + "\n");
        apptest::addTestRun(project_, "ConvCar", convcar::testRun(100, 16));
        AppProcess app(project_, {"-dstore", "ConvCar"});
        exitCode_ = app.wait(120000);
        output_ = app.output() + apptest::sessionLog(project_);
        const std::vector<fs::path> ergs = apptest::resultFiles(project_, ".erg");
        if (ergs.size() == 1)
            erg_ = ergs[0];
        std::istringstream names(quants);
        for (std::string q; names >> q;)
            columns_[q] = erg_.empty() ? std::vector<double>{} : apptest::ergColumn(erg_, q);
    }

    void SetUp() override
    {
        if (exitCode_ == -1)
            run();
        ASSERT_EQ(exitCode_, 0) << output_;
        ASSERT_EQ(output_.find("ERROR"), std::string::npos) << output_;
        ASSERT_GT(col("Time").size(), 20000u) << output_;
    }

    static const std::vector<double> &col(const std::string &q) { return columns_.at(q); }

    // The samples of maneuver n: [first, end).
    static std::pair<size_t, size_t> maneuver(int n)
    {
        const std::vector<double> &man = col("DM.ManNo");
        const size_t first = std::find(man.begin(), man.end(), n) - man.begin();
        size_t end = first;
        while (end < man.size() && man[end] == n)
            end++;
        return {first, end};
    }

    static inline fs::path project_, erg_;
    static inline int exitCode_ = -1;
    static inline std::string output_;
    static inline std::map<std::string, std::vector<double>> columns_;
};

TEST_F(ConvCarRun, EveryQuantityIsFiniteThroughTheRun)
{
    for (const auto &[name, values] : columns_) {
        ASSERT_EQ(values.size(), col("Time").size()) << name;
        for (size_t k = 0; k < values.size(); k++)
            ASSERT_TRUE(std::isfinite(values[k])) << name << " at " << col("Time")[k];
    }
}

// Gears 1, 2, 3, 4 in this order; each change runs the ratio linearly from the old gear's to the new
// one's over 50 ms while the old gear is reported; every up-shift of the speed controller starts
// once the engine passed 4500 rpm in the cycle before.
TEST_F(ConvCarRun, ShiftsUpThroughFourGearsWithLinearRatioChanges)
{
    const std::vector<double> &gear = col("PT.GearBox.GearNo"), &ratio = col("PT.GearBox.i");
    std::vector<int> gears;
    for (double g : gear)
        if (g != 0 && (gears.empty() || gears.back() != (int)g))
            gears.push_back((int)g);
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3, 4})) << testing::PrintToString(gears);

    int changes = 0;
    for (size_t k = 1; k < gear.size(); k++) {
        const int from = (int)gear[k - 1];
        if (from < 1 || from > 3 || std::fabs(ratio[k - 1] - kGears[from]) > 1e-6 ||
            std::fabs(ratio[k] - kGears[from]) < 1e-6)
            continue;
        SCOPED_TRACE(testing::Message() << "from gear " << from << " at " << col("Time")[k]);
        changes++;
        const double step = (kGears[from + 1] - kGears[from]) / 50;
        size_t n = 1;
        for (; k + n - 1 < gear.size() && gear[k + n - 1] == from; n++)
            ASSERT_NEAR(ratio[k + n - 1], kGears[from] + step * (double)n, 1e-5) << n;
        // The new gear with its exact ratio in the cycle in which the sum of the steps reaches it
        // (the 50th or, by rounding, the 51st).
        EXPECT_GE(n - 1, 49u);
        EXPECT_LE(n - 1, 50u);
        ASSERT_EQ(gear[k + n - 1], from + 1);
        EXPECT_NEAR(ratio[k + n - 1], kGears[from + 1], 1e-6);
    }
    EXPECT_EQ(changes, 3);

    const auto [first, end] = maneuver(1);
    const std::vector<double> &shifting = col("DM.Shifting"), &engine = col("PT.Engine.rotv");
    int upShifts = 0;
    for (size_t k = first + 1; k < end; k++) {
        if (shifting[k] == 0 || shifting[k - 1] != 0)
            continue;
        upShifts++;
        SCOPED_TRACE(col("Time")[k]);
        EXPECT_GE(engine[k - 1], kUpShift);
        EXPECT_LT(engine[k - 1], 4550 * kRpm);
    }
    EXPECT_EQ(upShifts, 3);
}

// While the clutch slips by more than 20 rad/s its friction torque is saturated: it transmits
// Trq_max (1 - lambda), lambda = (pedal - 0.3) / 0.4 between the pedal's connect and disconnect
// positions; above 0.7 nothing. This holds on the drive-away ramp and on every shift's ramps.
TEST_F(ConvCarRun, ClutchTorqueFollowsThePedalRamps)
{
    const std::vector<double> &pedal = col("VC.Clutch"), &trq = col("PT.Clutch.Trq_out"),
                              &in = col("PT.Clutch.rotv_in"), &out = col("PT.Clutch.rotv_out"), &man = col("DM.ManNo"),
                              &t = col("Time");
    int slipping[2] = {0, 0}, open = 0;
    for (size_t k = 0; k < trq.size(); k++) {
        if (man[k] == 2)
            break;
        SCOPED_TRACE(testing::Message() << "t = " << t[k] << ", pedal " << pedal[k]);
        if (pedal[k] >= 0.7) {
            EXPECT_EQ(trq[k], 0);
            open++;
        } else if (pedal[k] > 0.3 && in[k] - out[k] > 20) {
            const double lambda = (pedal[k] - 0.3) / 0.4;
            EXPECT_NEAR(trq[k], kClutchTrqMax * (1 - lambda), 0.01);
            slipping[(int)man[k]]++;
        }
    }
    EXPECT_GT(slipping[0], 300); // the drive-away ramp passes 0.7 .. 0.3 in 400 ms
    EXPECT_GT(slipping[1], 100); // the shifts' engagements
    EXPECT_GT(open, 500);
    // Ramp 1 .. 0 over the first second: the pedal and the torque at 0.5 s.
    EXPECT_NEAR(pedal[500], 0.5, 1e-3);
    EXPECT_NEAR(trq[500], 0.5 * kClutchTrqMax, 0.01);
}

// The speed rises to 100 km/h and holds it in fourth gear, where the engine turns at
// v / Re * 3.9 * 1.0 (about 3420 rpm, between the shift speeds); the brake then stops the car.
TEST_F(ConvCarRun, SpeedRisesToTheTargetHoldsItAndFallsToZero)
{
    const std::vector<double> &v = col("Vhcl.v"), &engine = col("PT.Engine.rotv"), &gear = col("PT.GearBox.GearNo");
    const auto [first1, end1] = maneuver(1);
    const auto [first2, end2] = maneuver(2);
    ASSERT_EQ(end1, first2);
    ASSERT_EQ(end2, v.size());
    EXPECT_GT(v[first1], 2.0); // moving off in first gear
    const double top = *std::max_element(v.begin(), v.end());
    EXPECT_NEAR(top, kTarget, 0.5);
    for (size_t k = end1 - 2000; k < end1; k++) {
        ASSERT_NEAR(v[k], kTarget, 1 / 3.6) << k;
        ASSERT_EQ(gear[k], 4);
    }
    EXPECT_NEAR(engine[end1 - 1], v[end1 - 1] / kRe * kFinalDrive * kGears[4], 0.015 * engine[end1 - 1]);
    EXPECT_LT(v.back(), 0.01);
}

// Pedal 0.4 gives 40 bar and 600 / 400 Nm at a front / rear wheel. With the clutch pressed the car
// slows at sum(T) / (Re (m + sum(Iyy) / Re^2)) = 2000 / (0.3024 (1160 + 4 / 0.3024^2)) = 5.5 m/s^2
// plus the tires' rolling resistance; no wheel turns backwards, down to standstill and after it.
TEST_F(ConvCarRun, BrakeStopsTheCarWithoutAWheelTurningBackwards)
{
    const auto [first, end] = maneuver(2);
    const std::vector<double> &v = col("Vhcl.v"), &t = col("Time");
    EXPECT_NEAR(col("Brake.Trq_WB_FL")[first + 1000], 600, 1);
    EXPECT_NEAR(col("Brake.Trq_WB_RL")[first + 1000], 400, 1);
    size_t at25 = first, at5 = first;
    while (at25 < end && v[at25] > 25)
        at25++;
    at5 = at25;
    while (at5 < end && v[at5] > 5)
        at5++;
    ASSERT_LT(at5, end);
    const double decel = (v[at25] - v[at5]) / (t[at5] - t[at25]);
    EXPECT_GT(decel, 5.4);
    EXPECT_LT(decel, 5.8);
    for (const char *w : kWheels) {
        const std::vector<double> &rotv = col(std::string("Vhcl.") + w + ".rotv");
        EXPECT_GT(rotv[first], 80);
        EXPECT_GT(*std::min_element(rotv.begin() + (long)first, rotv.begin() + (long)end), -1e-9) << w;
        EXPECT_LT(std::fabs(rotv[end - 1]), 1e-6) << w;
    }
}

} // namespace
