// test_rolling_start_e2e.cpp — a car taken over while it rolls, in the real program with the
// example's Compact: the speed controller and the driver model from neutral and in a given gear at
// town to motorway speeds, the speed controller after the car coasted in neutral, the driver after
// the speed controller pulled away. None brakes the car against its engine; each drives on in a
// gear that fits its speed and holds it. The runs of a group go at once.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {"Time",      "DM.ManNo",          "Vhcl.v",         "Car.ax",
                                   "DM.Clutch", "PT.GearBox.GearNo", "Car.LongSlipFL", "Car.LongSlipFR"};

enum class Who { SpeedControl, Driver };

struct Case {
    const char *name;
    Who who;
    double kmh;
    int startGear;                   // DrivMan.Init.GearNo, 0 none
    bool circuit;                    // the example's circuit (from its home straight), else the straight
    double takeOver;                 // s: when the controller takes over (before: coasting in neutral, or
                                     // the speed controller pulling away from rest under the driver's steering)
    int gear;                        // the gear 3 s after the takeover
    bool holdsSpeed;                 // the speed stays near kmh (on the circuit the driver slows for the arcs)
    double seconds;                  // of the whole run
    const char *vehicle = "Compact"; // or one of tests/data/automatic
    bool slips = false;              // at walking pace: the clutch still slips 3 s after the takeover
};

// The test run of a case: the controller from the start, or after a first maneuver.
std::string testRun(const Case &c)
{
    const std::string v = std::to_string((int)c.kmh);
    const std::string lat = c.who == Who::Driver ? "Driver" : "Step 0";
    const std::string lon = c.who == Who::Driver ? "Driver" : "VelControl " + v + " 0 1 0 1 0";
    std::string keys = std::string("Vehicle = ") + c.vehicle + "\n";
    keys += c.circuit ? "Road.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\nRoad.VhclStartPos = 560 -1.75 0\n"
                      : "Road.FName = Straight.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 10 -1.75 0\n";
    const bool fromRest = c.takeOver > 0 && c.who == Who::Driver;
    keys += "DrivMan.Init.Velocity = " + std::string(fromRest ? "0" : v) + "\n";
    if (c.startGear != 0)
        keys += "DrivMan.Init.GearNo = " + std::to_string(c.startGear) + "\n";
    const std::string last = c.takeOver > 0 ? "1" : "0";
    if (c.takeOver > 0) {
        keys += "DrivMan.nDMan = 2\nDrivMan.0.TimeLimit = " + std::to_string(c.takeOver) + "\n";
        keys += fromRest ? "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelControl " + v + "\n"
                         : "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
    } else {
        keys += "DrivMan.nDMan = 1\n";
    }
    keys += "DrivMan." + last + ".TimeLimit = " + std::to_string(c.seconds - c.takeOver) + "\nDrivMan." + last +
            ".LatDyn = " + lat + "\nDrivMan." + last + ".LongDyn = " + lon + "\n";
    keys += "Driver.ParamIdent = KVTDriver 5\nDriver.Long.CruisingSpeed = " + v + "\n";
    keys += "DStore.OutQuants =";
    for (const char *q : kQuantities)
        keys += std::string(" ") + q;
    return keys + "\n";
}

// The cases' runs at once, each in its own project.
std::vector<apptest::ProgramRun> runAll(const std::vector<Case> &cases)
{
    std::vector<fs::path> projects;
    for (const Case &c : cases) {
        const fs::path dir = apptest::copyExample(std::string("rolling_") + c.name);
        apptest::writeFile(dir / "Data/Road/Straight.rd6", apptest::kStraight3km);
        if (std::string(c.vehicle) != "Compact")
            fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "automatic" / c.vehicle, dir / "Data/Vehicle" / c.vehicle);
        apptest::addTestRun(dir, "Run", testRun(c));
        projects.push_back(dir);
    }
    std::vector<apptest::ProgramRun> runs(cases.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < cases.size(); i++)
        threads.emplace_back([&, i] { runs[i].run(projects[i], "Run", 900000, kQuantities); });
    for (std::thread &t : threads)
        t.join();
    return runs;
}

// The least mean of Car.ax over 50 ms windows that end between t0 and t1.
double leastAx(const apptest::ProgramRun &r, double t0, double t1)
{
    const auto &t = r.columns.at("Time"), &ax = r.columns.at("Car.ax");
    double least = 1e9, sum = 0;
    size_t first = 0;
    for (size_t i = 0; i < t.size(); i++) {
        sum += ax[i];
        while (t[i] - t[first] > 0.05 - 1e-9)
            sum -= ax[first++];
        if (t[i] >= t0 + 0.05 - 1e-9 && t[i] <= t1)
            least = std::min(least, sum / double(i - first + 1));
    }
    return least;
}

// Every case: exit 0 with no warning, no jolt over the 2 s after the takeover (Car.ax's 50 ms mean
// at least -1.5 m/s^2), no wheel spinning or locking, the gear in 3 s after the takeover with the
// clutch let in (at walking pace still slipping), never in neutral after that, and the speed held:
// the speed controller within 3 km/h of its target all along, the driver within 5 km/h of its
// cruising speed from 3 s on. Below 15 km/h, where the driver stood a rolling car still for a start
// and the speed controller starts off, the speed never falls below the larger of 3 km/h under the
// target and half of it, and keeps within 2 km/h of the target from 5 s on.
void check(const Case &c, const apptest::ProgramRun &r)
{
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(r.ok(kQuantities, 300));
    EXPECT_EQ(r.output.find("WARNING"), std::string::npos) << r.output;
    const auto &t = r.columns.at("Time"), &v = r.columns.at("Vhcl.v"), &gear = r.columns.at("PT.GearBox.GearNo"),
               &clutch = r.columns.at("DM.Clutch"), &slipL = r.columns.at("Car.LongSlipFL"),
               &slipR = r.columns.at("Car.LongSlipFR");
    ASSERT_GE(t.back(), c.seconds - 0.02);
    EXPECT_GE(leastAx(r, c.takeOver, c.takeOver + 2), -1.5);
    const double settled = c.takeOver + 3;
    double slip = 0, off = 0, vLeast = 1e9, vLeastAll = 1e9, offLate = 0;
    int gearThen = -1, neutral = 0;
    double clutchThen = 1;
    for (size_t i = 0; i < t.size(); i++) {
        if (t[i] < c.takeOver)
            continue;
        slip = std::max({slip, std::fabs(slipL[i]), std::fabs(slipR[i])});
        if (gearThen < 0 && t[i] >= settled)
            gearThen = (int)gear[i], clutchThen = clutch[i];
        if (t[i] >= settled) {
            neutral += gear[i] == 0;
            vLeast = std::min(vLeast, v[i] * 3.6);
        }
        if (c.who == Who::SpeedControl || t[i] >= settled)
            off = std::max(off, std::fabs(v[i] * 3.6 - c.kmh));
        vLeastAll = std::min(vLeastAll, v[i] * 3.6);
        if (t[i] >= c.takeOver + 5)
            offLate = std::max(offLate, std::fabs(v[i] * 3.6 - c.kmh));
    }
    EXPECT_LT(slip, 0.1);
    EXPECT_EQ(gearThen, c.gear);
    if (c.slips)
        EXPECT_LT(clutchThen, 0.9);
    else
        EXPECT_LT(clutchThen, 0.01);
    EXPECT_EQ(neutral, 0);
    if (c.kmh < 15) {
        EXPECT_GE(vLeastAll, std::max(c.kmh - 3, 0.5 * c.kmh));
        ASSERT_GE(c.seconds, c.takeOver + 6);
        EXPECT_LT(offLate, 2.0);
    }
    if (c.holdsSpeed) {
        EXPECT_LT(off, c.who == Who::SpeedControl ? 3.0 : 5.0);
    } else {
        EXPECT_GT(vLeast, 40.0); // rolling on through the arcs with the engine pulling
    }
}

// The speed controller on the circuit's home straight from neutral takes the highest gear whose
// engine speed lies between its shift speeds (1500 and 4500 rpm), the engine turning with it from
// the start; a given gear stays; after coasting in neutral for 2 s (the drag takes some 2 km/h) it
// puts that gear in and lets the clutch in. Below its start-off speed (15 km/h) it keeps gear 1: at
// town pace it lets the clutch in with the engine brought up first (against the idling engine it
// braked the car at 3 m/s^2 at 14 km/h), at walking pace it carries the car on the slipping clutch (the start-off at full gas
// shot past 3 and 5 km/h, braked back and crept on at the idling engine's 6.6 km/h); the automatic
// and the CVT take over at these speeds too (the automatic from 5 km/h: at 3 km/h its creep carries
// it 3.3 km/h past the target before the controller's brake holds it).
TEST(RollingStartE2E, TheSpeedControllerTakesOverInTheGearThatFits)
{
    const std::vector<Case> cases = {
        {"vc3", Who::SpeedControl, 3, 0, false, 0, 1, true, 8, "Compact", true},
        {"vc5", Who::SpeedControl, 5, 0, false, 0, 1, true, 8, "Compact", true},
        {"vc8", Who::SpeedControl, 8, 0, false, 0, 1, true, 8},
        {"vc10", Who::SpeedControl, 10, 0, false, 0, 1, true, 8},
        {"vc14", Who::SpeedControl, 14, 0, false, 0, 1, true, 8},
        // At its start-off speed and just above it: the gear that fits at speed, gear 1 here.
        {"vc15", Who::SpeedControl, 15, 0, false, 0, 1, true, 8},
        {"vc16", Who::SpeedControl, 16, 0, false, 0, 1, true, 8},
        {"vc3_1", Who::SpeedControl, 3, 1, false, 0, 1, true, 8, "Compact", true},
        {"vc5_1", Who::SpeedControl, 5, 1, false, 0, 1, true, 8, "Compact", true},
        {"vc8_1", Who::SpeedControl, 8, 1, false, 0, 1, true, 8},
        {"vc10_1", Who::SpeedControl, 10, 1, false, 0, 1, true, 8},
        {"vc14_1", Who::SpeedControl, 14, 1, false, 0, 1, true, 8},
        {"vc5_automatic", Who::SpeedControl, 5, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"vc8_automatic", Who::SpeedControl, 8, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"vc10_automatic", Who::SpeedControl, 10, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"vc14_automatic", Who::SpeedControl, 14, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"vc3_cvt", Who::SpeedControl, 3, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"vc5_cvt", Who::SpeedControl, 5, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"vc8_cvt", Who::SpeedControl, 8, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"vc10_cvt", Who::SpeedControl, 10, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"vc14_cvt", Who::SpeedControl, 14, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"vc30", Who::SpeedControl, 30, 0, true, 0, 2, true, 4},
        {"vc50", Who::SpeedControl, 50, 0, true, 0, 4, true, 4},
        {"vc80", Who::SpeedControl, 80, 0, true, 0, 5, true, 4},
        {"vc100", Who::SpeedControl, 100, 0, true, 0, 5, true, 4},
        {"vc30_2", Who::SpeedControl, 30, 2, true, 0, 2, true, 4},
        {"vc80_4", Who::SpeedControl, 80, 4, true, 0, 4, true, 4},
        {"vc80_coasted", Who::SpeedControl, 80, 0, false, 2, 5, true, 8},
    };
    const std::vector<apptest::ProgramRun> runs = runAll(cases);
    for (size_t i = 0; i < cases.size(); i++)
        check(cases[i], runs[i]);
}

// The driver model on the straight from neutral puts in the gear its own upshifts would have
// brought it to (1 at 20, 3 at 60, 4 at 100 km/h) and keeps a given one; on the circuit it drives
// on in gear through the arcs; after the speed controller pulled away it drives on from the gear
// and the pedal the car has, with the manual gearbox and with the automatic (in D from rest). At
// walking and town pace (the clutch pressed at the start below 15 km/h) it took the rolling car for
// one about to start and braked it nearly to a stop at up to 5.8 m/s^2, with every gearbox: now it
// puts gear 1 in with the engine brought up, at walking pace launches at once on the slipping
// clutch, and the automatic and the CVT drive on.
TEST(RollingStartE2E, TheDriverTakesOverInTheGearThatFitsOrTheGivenOne)
{
    const std::vector<Case> cases = {
        {"drv3", Who::Driver, 3, 0, false, 0, 1, true, 8, "Compact", true},
        {"drv5", Who::Driver, 5, 0, false, 0, 1, true, 8, "Compact", true},
        {"drv8", Who::Driver, 8, 0, false, 0, 1, true, 8},
        {"drv10", Who::Driver, 10, 0, false, 0, 1, true, 8},
        {"drv14", Who::Driver, 14, 0, false, 0, 1, true, 8},
        {"drv15", Who::Driver, 15, 0, false, 0, 1, true, 8},
        {"drv16", Who::Driver, 16, 0, false, 0, 1, true, 8},
        {"drv3_1", Who::Driver, 3, 1, false, 0, 1, true, 8, "Compact", true},
        {"drv5_1", Who::Driver, 5, 1, false, 0, 1, true, 8, "Compact", true},
        {"drv8_1", Who::Driver, 8, 1, false, 0, 1, true, 8},
        {"drv10_1", Who::Driver, 10, 1, false, 0, 1, true, 8},
        {"drv14_1", Who::Driver, 14, 1, false, 0, 1, true, 8},
        {"drv3_automatic", Who::Driver, 3, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"drv5_automatic", Who::Driver, 5, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"drv8_automatic", Who::Driver, 8, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"drv10_automatic", Who::Driver, 10, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"drv14_automatic", Who::Driver, 14, 0, false, 0, 1, true, 8, "CompactAuto"},
        {"drv3_cvt", Who::Driver, 3, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"drv5_cvt", Who::Driver, 5, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"drv8_cvt", Who::Driver, 8, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"drv10_cvt", Who::Driver, 10, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"drv14_cvt", Who::Driver, 14, 0, false, 0, 1, true, 8, "CompactCVT"},
        {"drv20", Who::Driver, 20, 0, false, 0, 1, true, 20},
        {"drv60", Who::Driver, 60, 0, false, 0, 3, true, 20},
        {"drv100", Who::Driver, 100, 0, false, 0, 4, true, 20},
        {"drv20_2", Who::Driver, 20, 2, false, 0, 2, true, 20},
        {"drv60_3", Who::Driver, 60, 3, false, 0, 3, true, 20},
        {"drv100_4", Who::Driver, 100, 4, false, 0, 4, true, 20},
        {"drv60_circuit", Who::Driver, 60, 0, true, 0, 3, false, 20},
    };
    const std::vector<apptest::ProgramRun> runs = runAll(cases);
    for (size_t i = 0; i < cases.size(); i++)
        check(cases[i], runs[i]);
}

// The speed controller pulls away from rest to 50 km/h under the driver's steering, then the
// driver takes the pedals over at its own 50 km/h: from the gear, the clutch and the pedal the car
// has, so that it neither brakes nor lurches, with the manual gearbox and the automatic (in D).
TEST(RollingStartE2E, TheDriverTakesOverFromTheSpeedControllerAtItsSpeed)
{
    const std::vector<Case> cases = {
        {"drv50_after_vc", Who::Driver, 50, 0, false, 12, 3, true, 24},
        {"drv50_after_vc_automatic", Who::Driver, 50, 1, false, 12, 3, true, 24, "CompactAuto"},
    };
    const std::vector<apptest::ProgramRun> runs = runAll(cases);
    for (size_t i = 0; i < cases.size(); i++) {
        check(cases[i], runs[i]);
        if (!runs[i].ok(kQuantities, 300))
            continue;
        const auto &t = runs[i].columns.at("Time"), &v = runs[i].columns.at("Vhcl.v");
        double off = 0;
        for (size_t k = 0; k < t.size(); k++)
            if (t[k] >= cases[i].takeOver)
                off = std::max(off, std::fabs(v[k] * 3.6 - 50));
        EXPECT_LT(off, 1.0) << cases[i].name;
    }
}

} // namespace
