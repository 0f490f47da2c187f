// test_compact_auto.cpp — the example's automatic car through the real program on the level: it
// creeps in drive with the brake released, shifts up early at part throttle and late when floored,
// and floored while cruising it shifts down (kick-down). Bounds a compact automatic car meets, not
// the figures of its map.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>

namespace fs = std::filesystem;

namespace {

const char *const kQuants[] = {"Time", "Vhcl.v", "PT.GearBox.GearNo", "PT.Engine.rotv"};

// CompactAuto on a straight road in drive, starting at `kmh` with the maneuvers given.
apptest::ProgramRun drive(const std::string &name, double kmh, const std::string &maneuvers)
{
    const fs::path project = apptest::copyExample("auto_" + name);
    apptest::addTestRun(project, name,
                        "Vehicle = CompactAuto\nRoad.FName = Straight15km.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.GearNo = 1\nDrivMan.Init.OperatorState = "
                        "drive\nDrivMan.Init.Velocity = " +
                            std::to_string(kmh) + "\n" + maneuvers +
                            "DStore.dtFile = 0.02\nDStore.OutQuants = Time Vhcl.v PT.GearBox.GearNo PT.Engine.rotv\n");
    apptest::ProgramRun r;
    r.run(project, name.c_str(), 300000, kQuants);
    return r;
}

std::string pedal(double gas, double seconds)
{
    return "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = " + std::to_string(seconds) +
           "\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Manual\nDrivMan.0.Gas = " + std::to_string(gas) + " 0 0\n";
}

// The speed (km/h) at the last shift from `from` into `from` + 1; -1 when there was none.
double upshiftSpeed(const apptest::ProgramRun &r, int from)
{
    const auto &g = r.columns.at("PT.GearBox.GearNo"), &v = r.columns.at("Vhcl.v");
    double at = -1;
    for (size_t i = 1; i < g.size(); i++)
        if (g[i - 1] == from && g[i] == from + 1)
            at = v[i] * 3.6;
    return at;
}

// Standing in drive, brake and accelerator released, the converter pulls the car to walking pace
// within seconds and holds it there: 3 to 10 km/h after 15 s, in 1st.
TEST(CompactAuto, CreepsInDriveWithThePedalsReleased)
{
    const apptest::ProgramRun r = drive("creep", 0, pedal(0, 15));
    ASSERT_TRUE(r.ok(kQuants, 500));
    const auto &t = r.columns.at("Time"), &v = r.columns.at("Vhcl.v");
    for (size_t i = 0; i < t.size(); i++)
        if (t[i] > 3) {
            ASSERT_GT(v[i] * 3.6, 3) << "at " << t[i] << " s";
            ASSERT_LT(v[i] * 3.6, 10) << "at " << t[i] << " s";
        }
    EXPECT_EQ(r.columns.at("PT.GearBox.GearNo").back(), 1);
}

// From rest at a third of the pedal it shifts into 4th below 50 km/h with the engine below 2500
// rpm; floored, above 90 km/h (from 3rd on its wheels no longer spin) with the engine near its
// power peak.
TEST(CompactAuto, ShiftsUpLaterAtFullThrottleThanAtPartThrottle)
{
    const apptest::ProgramRun part = drive("part", 0, pedal(0.3, 20)), full = drive("full", 0, pedal(1, 12));
    ASSERT_TRUE(part.ok(kQuants, 500));
    ASSERT_TRUE(full.ok(kQuants, 500));
    const double partKmh = upshiftSpeed(part, 3), fullKmh = upshiftSpeed(full, 3);
    EXPECT_GT(partKmh, 25);
    EXPECT_LT(partKmh, 50);
    EXPECT_GT(fullKmh, 90);
    EXPECT_GT(fullKmh, 2 * partKmh);
    double partRpm = 0, fullRpm = 0;
    for (double w : part.columns.at("PT.Engine.rotv"))
        partRpm = std::max(partRpm, w * 30 / M_PI);
    for (double w : full.columns.at("PT.Engine.rotv"))
        fullRpm = std::max(fullRpm, w * 30 / M_PI);
    EXPECT_LT(partRpm, 2500);
    EXPECT_GT(fullRpm, 5000);
}

// Cruising at 60 km/h in a high gear, floored: within 2 s it is down in 3rd or lower, the engine
// above 3000 rpm.
TEST(CompactAuto, KicksDownWhenFlooredWhileCruising)
{
    const apptest::ProgramRun r =
        drive("kickdown", 60,
              "DrivMan.nDMan = 2\nDrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Driver\n"
              "DrivMan.0.LongDyn = VelControl 60\nDrivMan.1.TimeLimit = 2\n"
              "DrivMan.1.LatDyn = Driver\nDrivMan.1.LongDyn = Manual\nDrivMan.1.Gas = 1 0 0\n");
    ASSERT_TRUE(r.ok(kQuants, 500));
    const auto &t = r.columns.at("Time"), &g = r.columns.at("PT.GearBox.GearNo"), &w = r.columns.at("PT.Engine.rotv");
    size_t cruising = 0;
    while (cruising + 1 < t.size() && t[cruising] < 9.9)
        cruising++;
    EXPECT_GE(g[cruising], 5) << "cruising at 60 km/h";
    EXPECT_LE(g.back(), 3);
    EXPECT_GT(w.back() * 30 / M_PI, 3000);
}

} // namespace
