// test_pt_auto_drive.cpp — an automatic car through the real program: the example's Compact with a
// torque converter and a five-speed automatic gearbox pulls away in drive, shifts up through all
// its gears on the way to 120 km/h and down again while braking to a stop, against hand values of
// the converter and of the gear train; it rolls back down a climb in drive, and it starts rolling
// against its gear (backwards in drive, forwards in reverse).
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace fs = std::filesystem;

namespace {

constexpr double kRpm = 0.104719755;

const char *const kQuantities[] = {
    "Time",          "DM.ManNo",           "PT.GearBox.GearNo", "PT.TCU.GB.GearNoTrg",   "PT.Engine.rotv",
    "PT.Engine.Trq", "PT.Clutch.rotv_out", "PT.Clutch.Trq_out", "PT.Clutch.i_TrqIn2Out", "PT.TCU.LockUp",
    "Vhcl.v"};
constexpr double kStallCapacity = 0.0045; // Nms^2, the converter's k_E at speed ratio 0

class AutoDrive : public testing::Test {
protected:
    static void run()
    {
        // The example project with the automatic car of the test data (in place of the example's
        // car of that name) and its test run added.
        const fs::path project = apptest::copyExample("auto");
        const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "automatic";
        fs::copy_file(data / "CompactAuto", project / "Data/Vehicle/CompactAuto", fs::copy_options::overwrite_existing);
        fs::copy_file(data / "AutoDrive", project / "Data/TestRun/AutoDrive");
        run_.run(project, "AutoDrive", 300000, kQuantities);
    }

    void SetUp() override
    {
        if (!run_.started())
            run();
        ASSERT_TRUE(run_.ok(kQuantities, 4000));
    }

    static const std::vector<double> &col(const std::string &q) { return run_.columns.at(q); }

    static inline apptest::ProgramRun run_;
};

} // namespace

// Up through every gear to fifth, then down through every gear again while braking.
TEST_F(AutoDrive, UsesEveryGearUpAndDown)
{
    std::vector<int> gears;
    for (double g : col("PT.GearBox.GearNo"))
        if (gears.empty() || gears.back() != (int)g)
            gears.push_back((int)g);
    EXPECT_EQ(gears, (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2, 1})) << testing::PrintToString(gears);
    const std::vector<double> &v = col("Vhcl.v");
    EXPECT_NEAR(*std::max_element(v.begin(), v.end()), 120 / 3.6, 2 / 3.6);
    EXPECT_LT(v.back(), 0.05);
}

// Standing in drive on the brake, the turbine stands: the pump absorbs the idling engine's
// torque, k_E(0) x pump speed^2, and the turbine passes twice that (the stall torque ratio).
TEST_F(AutoDrive, StandsAtTheStallTorqueRatio)
{
    const std::vector<double> &man = col("DM.ManNo");
    const size_t end = (size_t)(std::find(man.begin(), man.end(), 1) - man.begin());
    ASSERT_GT(end, 60u);
    for (size_t k = end - 50; k < end; k++) {
        SCOPED_TRACE(col("Time")[k]);
        const double pump = col("PT.Engine.rotv")[k], pumpTrq = kStallCapacity * pump * pump;
        ASSERT_LT(std::fabs(col("PT.Clutch.rotv_out")[k]), 0.5);
        EXPECT_NEAR(col("PT.Engine.Trq")[k], pumpTrq, 0.01 * pumpTrq);
        EXPECT_NEAR(col("PT.Clutch.Trq_out")[k], 2 * pumpTrq, 0.01 * pumpTrq);
    }
}

// Open, the converter multiplies the torque below its coupling point (speed ratio 0.85) and passes
// it unchanged above.
TEST_F(AutoDrive, MultipliesTheTorqueBelowTheCouplingPointOnly)
{
    const std::vector<double> &pump = col("PT.Engine.rotv"), &turbine = col("PT.Clutch.rotv_out"),
                              &ratio = col("PT.Clutch.i_TrqIn2Out"), &lockUp = col("PT.TCU.LockUp");
    int below = 0, above = 0;
    for (size_t k = 0; k < pump.size(); k++) {
        if (lockUp[k] != 0 || pump[k] < 50 || turbine[k] < 0)
            continue;
        const double nu = turbine[k] / pump[k];
        if (nu > 0.87 && nu <= 1) {
            EXPECT_NEAR(ratio[k], 1, 1e-3) << col("Time")[k];
            above++;
        } else if (nu < 0.3) {
            EXPECT_GT(ratio[k], 1.5) << col("Time")[k];
            below++;
        }
    }
    EXPECT_GT(below, 5);
    EXPECT_GT(above, 50);
}

// Each up-shift is requested when the turbine passes the table's speed (3000 rpm in first gear,
// 3200 rpm in the others); the converter locks within 0.2 s once the lock speed is passed after the
// delay, and locked the engine turns with the turbine.
TEST_F(AutoDrive, ShiftsAtTheTableSpeedsAndLocksUp)
{
    const std::vector<double> &target = col("PT.TCU.GB.GearNoTrg"), &turbine = col("PT.Clutch.rotv_out"),
                              &lockUp = col("PT.TCU.LockUp"), &engine = col("PT.Engine.rotv"), &man = col("DM.ManNo"),
                              &gear = col("PT.GearBox.GearNo");
    int upShifts = 0;
    for (size_t k = 1; k < target.size(); k++) {
        if (man[k] != 1 || target[k] != target[k - 1] + 1)
            continue;
        SCOPED_TRACE(col("Time")[k]);
        const double up = (target[k - 1] == 1 ? 3000 : 3200) * kRpm;
        // The last sample before the request (10 ms apart) is just short of the speed; within the
        // request's cycle the ratio change has begun already.
        EXPECT_GT(turbine[k - 1], up * 0.97);
        EXPECT_LT(turbine[k - 1], up * 1.001);
        upShifts++;
    }
    EXPECT_EQ(upShifts, 4);
    int closings = 0;
    for (size_t k = 1; k < lockUp.size(); k++) {
        if (lockUp[k] != 1 || lockUp[k - 1] == 1)
            continue;
        size_t first = k;
        while (first > 0 && lockUp[first - 1] > 0)
            first--;
        EXPECT_NEAR((double)(k - first), 20, 1.01) << col("Time")[k];
        closings++;
    }
    EXPECT_GE(closings, 5);
    // Locked in fifth at the top speed: the engine turns with the turbine.
    const auto last = (size_t)(std::find(man.begin(), man.end(), 2) - man.begin()) - 1;
    EXPECT_EQ(gear[last], 5);
    EXPECT_EQ(lockUp[last], 1);
    EXPECT_NEAR(engine[last], turbine[last], 0.002 * engine[last]);
}

// Standing in drive half-way up a 40 % climb with the brake off, the idling engine's stall torque
// cannot hold the car: it rolls back, its turbine turning backwards ever faster, soon faster than
// the engine turns forwards. The engine stays the driving side: it keeps idling, and the turbine
// passes the stall torque, twice k_E(0) x engine speed^2, whatever the backward speed. Past the
// lock speed (2500 rpm) backwards, the lock-up stays open.
TEST(AutoRollBack, RollingBackInDriveLeavesTheEngineIdling)
{
    const char *const quantities[] = {
        "Time",         "Car.vx", "PT.GearBox.GearNo", "PT.Engine.rotv", "PT.Clutch.rotv_out", "PT.Clutch.Trq_out",
        "PT.TCU.LockUp"};
    const fs::path project = apptest::copyExample("rollback");
    const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "automatic";
    fs::copy_file(data / "CompactAuto", project / "Data/Vehicle/CompactAuto", fs::copy_options::overwrite_existing);
    fs::copy_file(data / "Climb40.rd6", project / "Data/Road/Climb40.rd6");
    fs::copy_file(data / "RollBackInDrive", project / "Data/TestRun/RollBackInDrive");
    apptest::ProgramRun run;
    run.run(project, "RollBackInDrive", 300000, quantities);
    ASSERT_TRUE(run.ok(quantities, 500));
    const auto &time = run.columns.at("Time"), &engine = run.columns.at("PT.Engine.rotv"),
               &turbine = run.columns.at("PT.Clutch.rotv_out"), &turbineTrq = run.columns.at("PT.Clutch.Trq_out"),
               &gear = run.columns.at("PT.GearBox.GearNo");
    const double idle = engine[10];
    ASSERT_GT(idle, 700 * kRpm);
    EXPECT_LT(run.columns.at("Car.vx").back(), -4);
    EXPECT_LT(turbine.back(), -2500 * kRpm - 10); // well past the lock speed, backwards
    for (size_t k = 10; k < engine.size(); k++) {
        SCOPED_TRACE(time[k]);
        ASSERT_EQ(gear[k], 1);
        ASSERT_EQ(run.columns.at("PT.TCU.LockUp")[k], 0);
        ASSERT_NEAR(engine[k], idle, 0.01 * idle);
        ASSERT_NEAR(turbineTrq[k], 2 * kStallCapacity * engine[k] * engine[k], 0.02 * turbineTrq[k]);
    }
}

// A start rolling against the start gear at 25 km/h, backwards in drive or forwards in reverse: the
// engine cannot turn with the backward-turning gearbox input, so it starts idling, and the
// converter's idle torque only slows the car. Started at the input's speed forwards (+308 rad/s)
// the converter turned the front wheels against the car's motion within 10 ms.
TEST(AutoRollBack, StartRollingAgainstTheGearKeepsTheWheelsRollingWithTheCar)
{
    const struct {
        const char *name;
        double kmh;
        int gear;
    } cases[] = {{"backwards in drive", -25, 1}, {"forwards in reverse", 25, -1}};
    const char *const quantities[] = {"Time", "Car.vx", "Car.WheelSpd_FL", "Car.WheelSpd_FR", "PT.Engine.rotv"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(c.gear > 0 ? "backwards" : "forwards");
        fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "automatic/CompactAuto", project / "Data/Vehicle/CompactAuto",
                      fs::copy_options::overwrite_existing);
        // On open flat ground, gas and brake off.
        apptest::addTestRun(
            project, "Against",
            "Vehicle = CompactAuto\nDrivMan.Init.Velocity = " + std::to_string(c.kmh) +
                "\nDrivMan.Init.OperatorState = drive\nDrivMan.Init.GearNo = " + std::to_string(c.gear) +
                "\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.3\nDrivMan.0.LatDyn = Step 0\n"
                "DrivMan.0.LongDyn = Manual\nDrivMan.0.Gas = 0 0 0\nDrivMan.0.Brake = 0 0 0\n"
                "DStore.dtFile = 0.005\nDStore.OutQuants = Time Car.vx Car.WheelSpd_FL "
                "Car.WheelSpd_FR PT.Engine.rotv\n");
        apptest::ProgramRun run;
        run.run(project, "Against", 300000, quantities);
        ASSERT_TRUE(run.ok(quantities, 50));
        const auto &time = run.columns.at("Time"), &vx = run.columns.at("Car.vx"),
                   &engine = run.columns.at("PT.Engine.rotv");
        ASSERT_NEAR(vx[0], c.kmh / 3.6, 0.01);
        for (const char *w : {"Car.WheelSpd_FL", "Car.WheelSpd_FR"}) {
            const auto &spd = run.columns.at(w);
            const double radius = vx[0] / spd[0]; // the start rolls without slip
            ASSERT_NEAR(radius, 0.3, 0.01) << w;
            for (size_t k = 0; k < spd.size(); k++) {
                SCOPED_TRACE(testing::Message() << w << " at " << time[k]);
                ASSERT_NEAR(spd[k] * radius, vx[k], 0.1 * std::fabs(vx[k]));
            }
        }
        for (size_t k = 0; k < engine.size(); k++) {
            SCOPED_TRACE(time[k]);
            ASSERT_NEAR(engine[k], 800 * kRpm, 0.05 * 800 * kRpm);
        }
        EXPECT_LT(std::fabs(vx.back()), std::fabs(vx[0])); // slowing down, still rolling
        EXPECT_GT(std::fabs(vx.back()), 5.5);
    }
}
