// The course and speed controllers without the driver model, in the real program on the example's
// Compact: SteerControl brings the car from the right lane onto a straight road's line and holds it
// there from 60 to 150 km/h and at a low gain, and VelControl asked for 0 at rest holds the car.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr const char *kRoad = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                              "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 4000\n"
                              "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                              "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                              "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";

struct AppRun {
    std::unique_ptr<AppProcess> app;
    fs::path out;
};

// A test run of the Compact on the straight, 1.75 m right of its line, started at once.
AppRun start(const fs::path &project, const std::string &name, const std::string &keys)
{
    apptest::addTestRun(project, name,
                        "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 10 -1.75 0\n" +
                            keys);
    AppRun r;
    r.out = project / "Runs" / name;
    r.app = std::make_unique<AppProcess>(
        project, std::vector<std::string>{"-dstore", "-simoutput", (r.out / "SimOutput").string(), name});
    return r;
}

fs::path ergOf(AppRun &r)
{
    EXPECT_EQ(r.app->wait(300000), 0) << r.app->output();
    const std::vector<fs::path> ergs = apptest::resultFiles(r.out, ".erg");
    return ergs.size() == 1 ? ergs[0] : fs::path();
}

TEST(CourseControl, OnTheLineWithinTenSecondsAndHeldThereFromCityToMotorwaySpeed)
{
    const fs::path project = apptest::copyExample("steercontrol");
    apptest::writeFile(project / "Data/Road/Straight.rd6", kRoad);
    // At a tenth of the gain the car swings once past the line and is on it after 20 s
    struct Case {
        int kmh, gear;
        double gain, settled;
    } cases[] = {{60, 3, 1, 10}, {100, 4, 1, 10}, {120, 4, 1, 10}, {150, 5, 1, 10}, {120, 4, 0.1, 20}};
    std::vector<AppRun> runs;
    for (const Case &c : cases) {
        const std::string v = std::to_string(c.kmh);
        char gain[16];
        std::snprintf(gain, sizeof gain, "%g", c.gain);
        runs.push_back(start(project, "Straight" + v + "_" + gain,
                             "DrivMan.nDMan = 1\nDrivMan.Init.Velocity = " + v +
                                 "\nDrivMan.Init.GearNo = " + std::to_string(c.gear) +
                                 "\nDrivMan.0.TimeLimit = 60\nDrivMan.0.LatDyn = SteerControl 0 " + gain +
                                 "\nDrivMan.0.LongDyn = VelControl " + v +
                                 "\nDStore.OutQuants = Time Car.Road.Route.DevDist DM.Steer.Ang Vhcl.v\n"));
    }
    for (size_t n = 0; n < runs.size(); n++) {
        SCOPED_TRACE(std::to_string(cases[n].kmh) + " km/h, gain " + std::to_string(cases[n].gain));
        const fs::path erg = ergOf(runs[n]);
        ASSERT_FALSE(erg.empty());
        const auto t = apptest::ergColumn(erg, "Time"), dev = apptest::ergColumn(erg, "Car.Road.Route.DevDist"),
                   steer = apptest::ergColumn(erg, "DM.Steer.Ang"), v = apptest::ergColumn(erg, "Vhcl.v");
        ASSERT_GE(t.back(), 59.9);
        double devAfter = 0, steerAfter = 0, steerMost = 0;
        for (size_t i = 0; i < t.size(); i++) {
            steerMost = std::max(steerMost, std::fabs(steer[i]));
            if (t[i] >= cases[n].settled) {
                devAfter = std::max(devAfter, std::fabs(dev[i]));
                steerAfter = std::max(steerAfter, std::fabs(steer[i]));
            }
        }
        EXPECT_LT(devAfter, 0.2);
        EXPECT_LT(steerAfter, 5 * 0.017453292);
        EXPECT_LT(steerMost, 90 * 0.017453292); // getting there takes no more than a quarter turn
        EXPECT_NEAR(v.back() * 3.6, cases[n].kmh, 1.0);
    }
}

// Asked for 0 km/h at rest in third gear, the speed controller holds the car: no gas, the clutch
// pressed and the brake on; then asked for 30 km/h it starts off.
TEST(SpeedControl, ZeroAtRestHoldsTheCarAndAFollowingTargetStartsOff)
{
    const fs::path project = apptest::copyExample("velcontrol");
    apptest::writeFile(project / "Data/Road/Straight.rd6", kRoad);
    AppRun run = start(project, "HoldAtZero",
                       "DrivMan.nDMan = 2\nDrivMan.Init.Velocity = 0\nDrivMan.Init.GearNo = 3\n"
                       "DrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl 0\n"
                       "DrivMan.1.TimeLimit = 15\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = VelControl 30\n"
                       "DStore.OutQuants = Time DM.ManNo Car.Fr1.tx Vhcl.v DM.Gas DM.Brake DM.Clutch\n");
    const fs::path erg = ergOf(run);
    ASSERT_FALSE(erg.empty());
    const auto t = apptest::ergColumn(erg, "Time"), man = apptest::ergColumn(erg, "DM.ManNo"),
               x = apptest::ergColumn(erg, "Car.Fr1.tx"), v = apptest::ergColumn(erg, "Vhcl.v"),
               gas = apptest::ergColumn(erg, "DM.Gas"), brake = apptest::ergColumn(erg, "DM.Brake"),
               clutch = apptest::ergColumn(erg, "DM.Clutch");
    ASSERT_GE(t.back(), 24.9);
    double gasMost = 0, moved = 0;
    for (size_t i = 0; i < t.size() && man[i] == 0; i++) {
        gasMost = std::max(gasMost, gas[i]);
        moved = std::max(moved, std::fabs(x[i] - x[0]));
        if (t[i] > 0.1) {
            EXPECT_GT(brake[i], 0.1) << t[i];
            EXPECT_EQ(clutch[i], 1) << t[i];
        }
    }
    EXPECT_EQ(gasMost, 0);
    EXPECT_LT(moved, 5e-3);
    EXPECT_NEAR(v.back() * 3.6, 30, 1.5);
}

} // namespace
