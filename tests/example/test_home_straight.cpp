// test_home_straight.cpp — the example's default run through the real program: the Compact on its
// Magic Formula 6.1 tires pulls away on the circuit's home straight, shifts up to third, holds
// 70 km/h and brakes to a stop in its lane, against hand models of the drive and the brake; and the
// Compact standing at its design position on its springs.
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

// Pedal 0.4 gives 40 bar and 722 / 158 Nm at a front / rear wheel (82 % at the front); with the clutch pressed the car
// slows at sum(T) / (Re (m + sum(Iyy) / Re^2)) = 1760 / (0.3028 (1160 + 4 / 0.3028^2)) = 4.83 m/s^2
// (plus rolling resistance), no wheel locking, and stands still before the maneuver ends.
TEST_F(HomeStraight, BrakesToAStop)
{
    const auto [first, end] = maneuver(2);
    const std::vector<double> &v = col("Vhcl.v"), &t = col("Time");
    ASSERT_EQ(end, v.size());
    EXPECT_NEAR(col("Brake.Trq_WB_FL")[first + 100], 721.6, 1);
    EXPECT_NEAR(col("Brake.Trq_WB_RL")[first + 100], 158.4, 1);
    size_t at15 = first, at5;
    while (at15 < end && v[at15] > 15)
        at15++;
    for (at5 = at15; at5 < end && v[at5] > 5; at5++) {
    }
    ASSERT_LT(at5, end);
    const double re = rollingRadius(col("Car.FzFL")[first]);
    const double handModel = 1760 / (re * (1160 + 4 / (re * re)));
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
    EXPECT_LT(x.back() + 2.7, kFirstTurnX - 10);
    EXPECT_GT(x.back() - x.front(), 100);
}

// The example's cars stand on their springs at the design position, no stop touching: the springs
// carry the body's share of each wheel (its wheel load less the 40 kg of wheel and carrier), on the
// electric car with its battery too. With the unloaded length it had before (0.1 m, a spring in
// tension at the design position) the Compact's front wheels sink onto their bump stops, and the
// start says so in one warning naming the stop's keys, both wheels and the vehicle's file.
TEST(ExampleCarsAtRest, StandAtTheirDesignPositionOnTheirSprings)
{
    const struct {
        const char *tag, *vehicle, *frontL0;
        bool onStops;
    } cases[] = {{"design", "Compact", nullptr, false},
                 {"electric", "CompactEV", nullptr, false},
                 {"first", "DemoCar", nullptr, false},
                 {"short", "Compact", "0.1", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path project = apptest::copyExample(c.tag);
        if (c.frontL0 != nullptr)
            apptest::writeFile(project / "Data/Vehicle/Compact",
                               apptest::withKeys(apptest::slurpFile(project / "Data/Vehicle/Compact"),
                                                 {std::string("SuspF.Spring.l0 = ") + c.frontL0}));
        apptest::addTestRun(project, "Stand",
                            std::string("Vehicle = ") + c.vehicle +
                                "\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                                "Road.VhclStartPos = 10 -1.75 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                                "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\nDStore.dtFile = 0.1\n"
                                "DStore.OutQuants = Time Car.CFL.q0 Car.CFR.q0 Car.CRL.q0 Car.CRR.q0 Car.FzFL Car.FzRL "
                                "Car.SpringFL.Frc Car.SpringRL.Frc\n");
        apptest::AppProcess app(project, {"-dstore", "Stand"});
        ASSERT_EQ(app.wait(60000), 0) << app.output();
        const std::string log = apptest::sessionLog(project);
        const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
        ASSERT_EQ(ergs.size(), 1u);
        auto last = [&](const std::string &q) { return apptest::ergColumn(ergs[0], q).back(); };
        const size_t warn = log.find("Suspension: at rest the car stands on stops: ");
        if (!c.onStops) {
            EXPECT_EQ(warn, std::string::npos) << log;
            EXPECT_EQ(log.find("WARNING"), std::string::npos) << log;
            for (const char *w : {"FL", "FR", "RL", "RR"})
                EXPECT_LT(std::fabs(last(std::string("Car.C") + w + ".q0")), 0.001) << w << ": m from design";
            for (const char *w : {"FL", "RL"})
                EXPECT_NEAR(last(std::string("Car.Spring") + w + ".Frc"), last(std::string("Car.Fz") + w) - 40 * 9.806,
                            0.01 * last(std::string("Car.Fz") + w))
                    << w;
            continue;
        }
        ASSERT_NE(warn, std::string::npos) << log;
        const std::string line = log.substr(warn, log.find('\n', warn) - warn);
        EXPECT_NE(line.find("the front left and front right wheels on their bump stops ('SuspF.Buf_Push', touching "
                            "at 'SuspF.Buf_Push.tz0')"),
                  std::string::npos)
            << line;
        EXPECT_EQ(line.find("SuspR"), std::string::npos) << line;
        EXPECT_NE(line.find("(vehicle data set './Data/Vehicle/Compact')"), std::string::npos) << line;
        EXPECT_EQ(log.find("stands on stops", warn + line.size()), std::string::npos) << "one warning";
        EXPECT_GT(last("Car.CFL.q0"), 0.07) << "m: beyond the stop's touching point";
    }
}
