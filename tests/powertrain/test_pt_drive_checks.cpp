// test_pt_drive_checks.cpp — the example's Compact through the real program where its powertrain
// data or its start put the engine, the clutch and the wheels to the test: an engine map that
// begins at the idle speed, a torque put on the engine shaft from outside, a dual-mass flywheel on
// too long a sub-step, a clutch closing on a free gearbox input, a continuously variable gearbox
// in steady drive.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

struct Drive {
    int exitCode = -1;
    std::string log;
    fs::path erg;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

// Replaces every text `from` of s by `to`; at least one must be there.
std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    for (; at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

constexpr const char *kCircuit = "Road.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\nRoad.VhclStartPos = 10 -1.75 0\n";

// The Compact with its data changed by `edit` and keys added, driven on the example's circuit (or
// the road keys given; none: flat ground) by a test run of the given maneuver keys; results every
// cycle.
template <class Edit>
Drive drive(const std::string &tag, Edit edit, const std::string &carKeys, const std::string &maneuvers,
            const std::string &quantities, const std::string &road = kCircuit)
{
    Drive d;
    const fs::path project = apptest::copyExample(tag);
    const fs::path car = project / "Data/Vehicle/Compact";
    apptest::writeFile(car, edit(apptest::slurpFile(car)) + carKeys);
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.001\nDStore.OutQuants = Time " +
                           quantities + "\n");
    apptest::addTestRun(project, "Run", "Vehicle = Compact\n" + road + maneuvers);
    apptest::AppProcess app(project, {"-dstore", "Run"});
    d.exitCode = app.wait(180000);
    d.log = app.output() + apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        d.erg = ergs[0];
    return d;
}

} // namespace

// Power curves that begin at the idle speed (800 rpm) and no stall speed of their own: the
// default stall speed, the lowest map speed, equals the idle speed and the start is refused
// naming both keys. (Passed as a float 1.4e-6 rad/s below idle, it switched the engine off at the
// first dip below idle.)
TEST(DriveChecks, EngineMapFromIdleWithoutAStallSpeedIsRefused)
{
    const auto fromIdle = [](const std::string &s) {
        return replaced(replaced(s, "\t500 -15\n", "\t800 -15\n"), "\t500 100\n", "\t800 100\n");
    };
    const std::string coast = "DrivMan.Init.Velocity = 50\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                              "DrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\n";
    const Drive d = drive("stall", fromIdle, "", coast, "Vhcl.v");
    EXPECT_NE(d.exitCode, 0);
    EXPECT_NE(d.log.find("Engine stalling velocity must be smaller than the idle velocity "
                         "('PowerTrain.Engine.rotvOff' not given: the lowest speed of "
                         "'PowerTrain.Engine.DragPower', 800 rpm; 'PowerTrain.Engine.nIdle' = 800 rpm)"),
              std::string::npos)
        << d.log;
    // Given a stall speed below idle, the same car starts and rolls on.
    const Drive ok = drive("stallOk", fromIdle, "PowerTrain.Engine.rotvOff = 600\n", coast, "Vhcl.v");
    ASSERT_EQ(ok.exitCode, 0) << ok.log;
    EXPECT_GT(ok.column("Vhcl.v").back(), 40 / 3.6);
}


// 20 Nm written onto the engine shaft from outside shift the engine unit's limits by 20 Nm, in
// every cycle of five sub-steps alike; the Compact's engine without its fuel map has no
// optimal-torque curve, so its optimal torque is the 20 Nm alone (it grew by 20 Nm every sub-step).
TEST(DriveChecks, OutsideEngineTorqueShiftsTheLimitsOnce)
{
    const auto noFuelMap = [](const std::string &s) {
        return replaced(s, "PowerTrain.Engine.FuelConsume = 1", "PowerTrain.Engine.FuelConsume = 0");
    };
    const Drive d = drive("ext2e", noFuelMap, "",
                          "DrivMan.Init.Velocity = 50\nDrivMan.Init.GearNo = 3\nDrivMan.nDMan = 1\n"
                          "DrivMan.0.TimeLimit = 1\nDrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\n"
                          "DrivMan.0.Cmds:\n\tDVAwr PT.Engine.Trq_Ext2E Abs 2000 20\n",
                          "PT.ECU.TrqOpt PT.ECU.TrqFull PT.Engine.rotv");
    ASSERT_EQ(d.exitCode, 0) << d.log;
    const std::vector<double> opt = d.column("PT.ECU.TrqOpt"), full = d.column("PT.ECU.TrqFull");
    ASSERT_GT(opt.size(), 900u);
    for (size_t k = 100; k < opt.size(); k += 100) {
        EXPECT_EQ(opt[k], 20) << k;
        EXPECT_GT(full[k], 20) << k;
        EXPECT_LT(full[k], 260) << k << ": the largest full load of the curve plus 20 Nm";
    }
}

// A dual-mass flywheel in place of the clutch: its arc spring's light elements run away on sub-steps
// of 0.5 ms, so two sub-steps a cycle are refused at the start naming the key; the default five
// drive on.
TEST(DriveChecks, DualMassFlywheelRefusesTooLongASubStep)
{
    const auto dmf = [](const std::string &s) {
        return replaced(s, "PowerTrain.Clutch.Kind = Manual 0", "PowerTrain.Clutch.Kind = DMF 0");
    };
    const std::string roll = "DrivMan.Init.Velocity = 50\nDrivMan.Init.GearNo = 3\nDrivMan.nDMan = 1\n"
                             "DrivMan.0.TimeLimit = 1\nDrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\n"
                             "DrivMan.0.Gas = 0.3\n";
    const Drive refused = drive("dmf2", dmf, "PowerTrain.OSRate = 2\n", roll, "Vhcl.v");
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.log.find("'PowerTrain.OSRate' = 2 must be at least 4"), std::string::npos) << refused.log;
    const Drive ok = drive("dmf5", dmf, "", roll, "Vhcl.v PT.Engine.rotv");
    ASSERT_EQ(ok.exitCode, 0) << ok.log;
    for (double w : ok.column("PT.Engine.rotv"))
        ASSERT_TRUE(std::isfinite(w) && w > 100 && w < 700);
}

// A rolling start at 100 km/h in neutral with the clutch closed (300 Nm): the gearbox input, free in
// neutral, is brought to the idling engine's speed and stays there; it never flies past it (it
// went from +166 to -68 rad/s in the first step and on, back and forth, every step).
TEST(DriveChecks, ClutchBringsAFreeGearboxInputToTheEngineNeverPast)
{
    const auto strong = [](const std::string &s) {
        return replaced(s, "PowerTrain.Clutch.Trq_max = 250", "PowerTrain.Clutch.Trq_max = 300");
    };
    const Drive d = drive("clutchsync", strong, "",
                          "DrivMan.Init.Velocity = 100\nDrivMan.Init.GearNo = 0\nDrivMan.nDMan = 1\n"
                          "DrivMan.0.TimeLimit = 0.5\nDrivMan.0.LongDyn = Manual\nDrivMan.0.LatDyn = Step 0\n",
                          "PT.Clutch.rotv_in PT.Clutch.rotv_out PT.GearBox.GearNo");
    ASSERT_EQ(d.exitCode, 0) << d.log;
    const std::vector<double> t = d.column("Time"), engine = d.column("PT.Clutch.rotv_in"),
                              input = d.column("PT.Clutch.rotv_out"), gear = d.column("PT.GearBox.GearNo");
    ASSERT_GT(t.size(), 400u);
    for (size_t k = 0; k < t.size(); k++) {
        ASSERT_EQ(gear[k], 0);
        EXPECT_GT(engine[k], 70) << "rad/s: idling at t = " << t[k];
        EXPECT_NEAR(input[k], engine[k], 0.1) << "rad/s at t = " << t[k];
    }
}

// The Compact with a continuously variable gearbox (tests/data/automatic/CompactCVT) held at
// 32.5 km/h on flat ground, a little above the 9 m/s where the speed envelope takes over from the launch ratio:
// the ratio stays on the envelope within 1 % and the engine turns at the ratio times the gearbox
// output (the ratio jumped to the launch ratio and back whenever the speed wavered below 9 m/s,
// the engine with it between 1560 and 2750 rpm).
TEST(DriveChecks, ContinuouslyVariableGearboxHoldsItsRatioInSteadyDrive)
{
    const auto cvt = [](const std::string &) {
        return apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "automatic/CompactCVT");
    };
    const Drive d = drive("cvt", cvt, "",
                          "DrivMan.Init.Velocity = 0\nDrivMan.Init.OperatorState = drive\nDrivMan.Init.GearNo = 1\n"
                          "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 45\nDrivMan.0.LatDyn = Step 0\n"
                          "DrivMan.0.LongDyn = VelControl 32.5 0 1 0 1 0\nCtrl.LongDyn.LimitHigh = 0.5\n",
                          "Vhcl.v PT.Engine.rotv PT.GearBox.i PT.GearBox.rotv_out", "");
    ASSERT_EQ(d.exitCode, 0) << d.log;
    const std::vector<double> t = d.column("Time"), v = d.column("Vhcl.v"), engine = d.column("PT.Engine.rotv"),
                              i = d.column("PT.GearBox.i"), out = d.column("PT.GearBox.rotv_out");
    ASSERT_GT(t.size(), 44000u);
    const size_t settled = 30000; // 30 s
    const auto [lo, hi] = std::minmax_element(i.begin() + settled, i.end());
    EXPECT_LT(*hi - *lo, 0.01 * *lo) << "ratio " << *lo << " .. " << *hi;
    EXPECT_LT(*hi, 2) << "on the envelope, not at the launch ratio";
    for (size_t k = settled; k < t.size(); k += 10)
        EXPECT_NEAR(engine[k], i[k] * out[k], 0.01 * engine[k]) << "rad/s at t = " << t[k];
    EXPECT_NEAR(v.back(), 32.5 / 3.6, 0.1);
}
