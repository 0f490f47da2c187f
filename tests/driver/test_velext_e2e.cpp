// test_velext_e2e.cpp — "VelExtInput" in the real program: the example's Compact on the straight
// road of tests/data/velext follows a recorded speed with the reduced driver. A recording of
// 40 km/h is held; a recording of 30, 60 and 40 km/h is followed with the replayed target in
// DM.v.Trgt, and the maneuver ends where the recording does; one recording replayed by several
// maneuvers goes on where the last stopped unless a maneuver restarts it. A recorded gear without
// the clutch is shifted to by the driver model, which shifts down by itself at its downshift speed
// when nothing is replayed; a replayed speed nobody shifts for, and a kind of the driver model off its
// route, are warned of at the start.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr double kKmh = 1 / 3.6;
const char *const kQuants[] = {"Time", "DM.ManNo", "DM.ManTime", "DM.v.Trgt", "Vhcl.v", "Vhcl.Distance"};

// The example project with the road, the recordings and the test runs of tests/data/velext.
fs::path velextProject(const std::string &tag)
{
    const fs::path project = apptest::copyExample("velext_" + tag);
    fs::copy(fs::path(VQ_TEST_DATA_DIR) / "velext", project,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return project;
}

template <size_t N> apptest::ProgramRun replay(const char *testRun, const char *const (&quants)[N])
{
    apptest::ProgramRun run;
    run.run(velextProject(testRun), testRun, 300000, quants);
    return run;
}

apptest::ProgramRun replay(const char *testRun)
{
    return replay(testRun, kQuants);
}

// The recording of Profile.dat: km/h over s, linear between the points.
double profileKmh(double t)
{
    static const double p[][2] = {{0, 30}, {5, 30}, {13, 60}, {18, 60}, {23, 40}, {28, 40}};
    for (size_t k = 1; k < std::size(p); k++)
        if (t <= p[k][0])
            return p[k - 1][1] + (p[k][1] - p[k - 1][1]) * (std::max(t, 0.0) - p[k - 1][0]) / (p[k][0] - p[k - 1][0]);
    return 40;
}

// The recording of 40 km/h, started at that speed by the start maneuver (with no warning about its
// own keys): after 3 s the car is
// within 1 km/h of it, and in the maneuver's 8 s it covers what 40 km/h cover.
TEST(VelExtInputRun, HoldsARecordingOfFortyKilometresAnHour)
{
    const apptest::ProgramRun r = replay("Hold40");
    ASSERT_TRUE(r.ok(kQuants, 500));
    EXPECT_GT(r.rowsOf(-1).size(), 100u) << "the start maneuver";
    // The start maneuver's keys are the program's own: reading them warns of nothing.
    EXPECT_EQ(r.output.find("not entirely a number"), std::string::npos) << r.output;
    const std::vector<size_t> rows = r.rowsOf(0);
    ASSERT_GT(rows.size(), 700u);
    const auto &v = r.columns.at("Vhcl.v"), &tMan = r.columns.at("DM.ManTime"), &s = r.columns.at("Vhcl.Distance");
    for (size_t i : rows)
        if (tMan[i] >= 3) {
            ASSERT_NEAR(v[i] / kKmh, 40, 1) << "at " << tMan[i] << " s";
        }
    EXPECT_NEAR(s[rows.back()] - s[rows.front()], 8 * 40 * kKmh, 2);
}

// 30, 60 and 40 km/h: the target is the recording at the maneuver's time; the car stays within
// 2 km/h of where the recording was at most 1 s ago, and it drives with the recording, not behind
// it (the driver looks ahead in it): its speed fits the recording best at a lag of less than
// 0.3 s; the maneuver ends, and with it the run, when the recording does (28 s), not at its time
// limit of 60 s.
TEST(VelExtInputRun, FollowsARecordedSpeedUntilTheRecordingEnds)
{
    const apptest::ProgramRun r = replay("Profile");
    ASSERT_TRUE(r.ok(kQuants, 500));
    const std::vector<size_t> rows = r.rowsOf(0);
    ASSERT_GT(rows.size(), 2000u);
    const auto &v = r.columns.at("Vhcl.v"), &tMan = r.columns.at("DM.ManTime"), &target = r.columns.at("DM.v.Trgt");
    for (size_t i : rows) {
        const double t = tMan[i];
        ASSERT_NEAR(target[i] / kKmh, profileKmh(t), 1e-3) << "at " << t << " s";
        if (t < 1)
            continue;
        double lo = 1e9, hi = -1e9;
        for (double lag = 0; lag <= 1.0; lag += 0.01)
            lo = std::min(lo, profileKmh(t - lag)), hi = std::max(hi, profileKmh(t - lag));
        ASSERT_GT(v[i] / kKmh, lo - 2) << "at " << t << " s";
        ASSERT_LT(v[i] / kKmh, hi + 2) << "at " << t << " s";
    }
    double bestLag = -1, bestSum = 1e300;
    for (double lag = 0; lag <= 1.5; lag += 0.01) {
        double sum = 0;
        for (size_t i : rows)
            if (tMan[i] >= 1)
                sum += std::pow(v[i] / kKmh - profileKmh(tMan[i] - lag), 2);
        if (sum < bestSum)
            bestSum = sum, bestLag = lag;
    }
    EXPECT_LT(bestLag, 0.3);
    EXPECT_NEAR(tMan[rows.back()], 28, 0.05);
    EXPECT_EQ(rows.back(), v.size() - 1) << "the run ends with the maneuver";
}

// Ramp.dat rises from 30 km/h by 1 km/h per second for 20 s. Maneuvers 0 (4 s) and 1 (4 s)
// replay it as one; maneuver 2 (3 s) restarts it; maneuver 3 goes on from 3 s until the recording
// ends, 17 s later; then maneuver 4 brakes.
TEST(VelExtInputRun, ManeuversReplayOneRecordingOnOrFromItsStart)
{
    const apptest::ProgramRun r = replay("Chain");
    ASSERT_TRUE(r.ok(kQuants, 500));
    const auto &tMan = r.columns.at("DM.ManTime"), &target = r.columns.at("DM.v.Trgt");
    struct Part {
        int man;
        double from;   // s of the recording at the maneuver's start
        double length; // s the maneuver runs
    };
    for (const Part p : {Part{0, 0, 4}, Part{1, 4, 4}, Part{2, 0, 3}, Part{3, 3, 17}}) {
        SCOPED_TRACE(p.man);
        const std::vector<size_t> rows = r.rowsOf(p.man);
        ASSERT_GT(rows.size(), 100u);
        for (size_t i : rows)
            ASSERT_NEAR(target[i] / kKmh, 30 + p.from + tMan[i], 0.01) << "at " << tMan[i] << " s";
        EXPECT_NEAR(tMan[rows.back()], p.length, 0.02);
    }
    const std::vector<size_t> braking = r.rowsOf(4);
    ASSERT_GT(braking.size(), 200u);
    EXPECT_LT(r.columns.at("Vhcl.v")[braking.back()], 20 * kKmh);
}

// Gears.dat asks for gear 1 at 1 s, 2 at 6 s and 3 at 11 s while the speed rises to 30 km/h by
// 8 s, with no clutch channel; the maneuver's shiftManual is 0. The driver model shifts: each
// gear is in within 1 s of its request and stays in until the next, and the car holds 30 km/h.
TEST(VelExtInputRun, ShiftsAManualCarToTheReplayedGears)
{
    const char *const q[] = {"Time", "DM.ManTime", "Vhcl.v", "PT.GearBox.GearNo"};
    const apptest::ProgramRun r = replay("Gears", q);
    ASSERT_TRUE(r.ok(q, 1000));
    EXPECT_EQ(r.output.find("shiftManual"), std::string::npos) << r.output;
    // It ends with the recording: no word of a run that nothing ends.
    EXPECT_EQ(r.output.find("has no maneuver that ends"), std::string::npos) << r.output;
    const auto &t = r.columns.at("DM.ManTime"), &v = r.columns.at("Vhcl.v"), &gear = r.columns.at("PT.GearBox.GearNo");
    const struct {
        double from, to;
        int gear;
    } asked[] = {{1, 6, 1}, {6, 11, 2}, {11, 16, 3}};
    for (const auto &a : asked)
        for (size_t i = 0; i < t.size(); i++)
            if (t[i] > a.from + 1 && t[i] < a.to - 0.01) {
                ASSERT_EQ(gear[i], a.gear) << "at " << t[i] << " s";
            }
    for (size_t i = 0; i < t.size(); i++)
        if (t[i] > 10) {
            ASSERT_NEAR(v[i] / kKmh, 30, 2) << "at " << t[i] << " s";
        }
}

// The Profile recording falls from 60 to 40 km/h between 18 and 23 s. With shift speeds of 1700
// and 2500 rpm the driver is in 4th at 60 km/h, where 40 km/h would turn the engine at some
// 1400 rpm: it shifts down to 3rd as the engine comes to 1700 rpm, not only near idle (800).
TEST(VelExtInputRun, ShiftsDownAtItsDownshiftSpeed)
{
    const char *const q[] = {"Time", "DM.ManTime", "Vhcl.v", "PT.GearBox.GearNo", "PT.Engine.rotv"};
    const fs::path project = velextProject("Downshift");
    std::string keys = apptest::slurpFile(project / "Data/TestRun/Profile");
    keys = keys.substr(keys.find("Vehicle ="));
    keys = keys.substr(0, keys.find("DStore.OutQuants")) +
           "DStore.OutQuants = Time DM.ManTime Vhcl.v PT.GearBox.GearNo PT.Engine.rotv\n"
           "Driver.DecShift.nEngine.Limits:\n\t1700 2500\n";
    apptest::addTestRun(project, "Downshift", keys);
    apptest::ProgramRun r;
    r.run(project, "Downshift", 300000, q);
    ASSERT_TRUE(r.ok(q, 1000));
    const auto &t = r.columns.at("DM.ManTime"), &gear = r.columns.at("PT.GearBox.GearNo"),
               &n = r.columns.at("PT.Engine.rotv");
    const double rpm = 30 / M_PI;
    size_t down = 0;
    for (size_t i = 1; i < t.size() && down == 0; i++)
        if (t[i] > 17 && gear[i] < gear[i - 1])
            down = i;
    ASSERT_GT(down, 0u) << "no downshift as the speed falls";
    EXPECT_EQ(gear[down - 1], 4);
    EXPECT_EQ(gear[down], 3);
    // The gear changes halfway through the 0.3 s shift, the engine falling with the clutch pressed.
    ASSERT_GT(down, 20u);
    EXPECT_NEAR(n[down - 20] * rpm, 1700, 80);
    EXPECT_EQ(gear.back(), 3);
}

// The start's warnings, each naming the maneuver and why: a replayed speed on the manual gearbox
// with nobody to shift, and the driver model's kinds without a route
// (Road.FName missing), with the run that then never ends told so, until -tstop ends it.
TEST(VelExtInputRun, WarnsAtTheStartOfWhatNobodyCanDrive)
{
    const struct {
        const char *name, *keys, *warning, *notSaid;
    } cases[] = {
        {"NoShift",
         "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\nRoad.VhclStartPos = 20 -1.75 0\n"
         "DrivMan.OW.Active = 1\nDrivMan.OW.Quantities = Velocity\nDrivMan.OW.FName = Ramp.dat\n"
         "DrivMan.OW.StartVelocity = 0\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 3\nDrivMan.0.LatDyn = Driver\n"
         "DrivMan.0.LongDyn = VelExtInput 0 0\n",
         "Man 0: 'VelExtInput' on a manual gearbox with shiftManual 0 and neither 'GearNo' nor 'Clutch' replayed: "
         "nobody shifts or works the clutch",
         "works only on a route ("},
        {"NoRoadReplay",
         "Vehicle = Compact\nDrivMan.OW.Active = 1\nDrivMan.OW.Quantities = Velocity\nDrivMan.OW.FName = Ramp.dat\n"
         "DrivMan.OW.StartVelocity = 0\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\n"
         "DrivMan.0.LongDyn = VelExtInput 0 1\n",
         "Man 0: LongDyn 'VelExtInput' needs the driver model, which works only on a route (Road.FName, "
         "Road.VhclRoute): it does nothing in this run; without a TimeLimit or an EndCondition the maneuver, and "
         "with it the run, never ends",
         "shiftManual"},
        {"NoRoadSteer",
         "Vehicle = Compact\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 3\nDrivMan.0.LatDyn = Driver\n"
         "DrivMan.0.LongDyn = VelControl 30\n",
         "Man 0: LatDyn 'Driver' needs the driver model, which works only on a route (Road.FName, Road.VhclRoute): it "
         "does nothing in this run\n",
         "never ends"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = velextProject(c.name);
        apptest::addTestRun(project, c.name, c.keys);
        apptest::AppProcess app(project, {"-tstop", "4", c.name});
        ASSERT_EQ(app.wait(300000), 0) << app.output();
        const std::string out = app.output() + apptest::sessionLog(project);
        EXPECT_NE(out.find(c.warning), std::string::npos) << out;
        EXPECT_EQ(out.find(c.notSaid), std::string::npos) << out;
        EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    }
}

} // namespace
