// test_lap.cpp — the example's main run through the real program: the driver model drives the
// Compact two laps of the circuit at its speed profile (braking before the arcs, shifting up and
// down, in its lane on the straights) and stops at a station; its course file says where the
// station lies.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

constexpr double kStation = 1600; // m along the driver's course, as the test run asks

const char *const kQuantities[] = {"Time",          "DM.ManNo",          "DM.Lap.No",      "Vhcl.v",
                                   "Vhcl.PoI.x",    "Vhcl.PoI.y",        "DM.Brake",       "PT.GearBox.GearNo",
                                   "Driver.Lat.dy", "Driver.ReCon.Task", "Car.Road.sRoad", "DM.Lap.Time"};

class Lap : public testing::Test {
protected:
    static void run()
    {
        project_ = apptest::copyExample("lap");
        run_.run(project_, "Lap", 600000, kQuantities);
    }
    void SetUp() override
    {
        if (!run_.started())
            run();
        ASSERT_TRUE(run_.ok(kQuantities, 1000));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }

    static inline fs::path project_;
    static inline apptest::ProgramRun run_;
};

TEST_F(Lap, TwoLapsInTheLaneWithBrakingBeforeTheArcsAndShiftsBothWays)
{
    const auto &lap = col("DM.Lap.No"), &man = col("DM.ManNo"), &v = col("Vhcl.v"), &brake = col("DM.Brake");
    const auto &gear = col("PT.GearBox.GearNo"), &dy = col("Driver.Lat.dy"), &x = col("Vhcl.PoI.x");
    EXPECT_GE(lap.back(), 2.0);
    int up = 0, down = 0;
    double vMax = 0, worst = 0;
    bool brakedBeforeArc = false;
    for (size_t i = 1; i < v.size(); i++) {
        up += gear[i] > gear[i - 1] && gear[i - 1] > 0;
        down += gear[i] < gear[i - 1] && gear[i] > 0;
        if (man[i] == 0 && v[i] > 5) {
            vMax = std::max(vMax, v[i]);
            worst = std::max(worst, std::fabs(dy[i]));
            // Braking on the last 40 m of a straight before an arc.
            brakedBeforeArc = brakedBeforeArc || (brake[i] > 0.1 && std::fabs(x[i]) > 60 && std::fabs(x[i]) < 100);
        }
    }
    EXPECT_GE(up, 3);
    EXPECT_GE(down, 1);
    EXPECT_GT(vMax, 70 / 3.6);
    EXPECT_TRUE(brakedBeforeArc);
    // Within a few centimetres of its course all round, where the car enters an arc too: its
    // understeer (a fifth of the steering at 4 m/s^2, mostly roll steer) learned in the first one.
    EXPECT_LT(worst, 0.03);
}

TEST_F(Lap, StopsAtTheStationOfItsCourse)
{
    // The course file, beside the result file under its name, lists the course points with s, x and
    // y: the station's point lies between two.
    const std::vector<fs::path> ergs = apptest::resultFiles(project_, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    std::ifstream in(fs::path(ergs[0]).replace_extension(".sdc"));
    ASSERT_TRUE(in.good());
    std::vector<std::array<double, 3>> pts;
    for (std::string line; std::getline(in, line);) {
        std::istringstream is(line);
        double s, px, py;
        if (is >> s >> px >> py)
            pts.push_back({s, px, py});
    }
    ASSERT_GT(pts.size(), 100u);
    size_t k = 1;
    while (k < pts.size() && pts[k][0] < kStation)
        k++;
    ASSERT_LT(k, pts.size());
    const auto &a = pts[k - 1], &b = pts[k];
    const double f = (kStation - a[0]) / (b[0] - a[0]);
    const double sx = a[1] + f * (b[1] - a[1]), sy = a[2] + f * (b[2] - a[2]);
    const double tx = (b[1] - a[1]) / std::hypot(b[1] - a[1], b[2] - a[2]),
                 ty = (b[2] - a[2]) / std::hypot(b[1] - a[1], b[2] - a[2]);

    const auto &man = col("DM.ManNo"), &task = col("Driver.ReCon.Task"), &v = col("Vhcl.v");
    const double along = (col("Vhcl.PoI.x").back() - sx) * tx + (col("Vhcl.PoI.y").back() - sy) * ty;
    EXPECT_EQ(man.back(), 1.0);
    EXPECT_EQ(task.back(), 31.0); // stopped at the station
    EXPECT_LT(v.back(), 0.05);
    EXPECT_LT(std::fabs(along), 0.1);
}

// The session log has a line per lap ended, with the lap's time as DM.Lap.Time holds it from then.
TEST_F(Lap, TheSessionLogHasALinePerLapWithItsTime)
{
    const auto &no = col("DM.Lap.No"), &time = col("DM.Lap.Time");
    std::string expected;
    for (size_t i = 1; i < no.size(); i++) {
        if (no[i] > no[i - 1]) {
            char line[48];
            std::snprintf(line, sizeof line, "\t\tLap %d: %.2f s\n", int(no[i]), time[i]);
            expected += line;
        }
    }
    std::string logged;
    std::istringstream log(apptest::sessionLog(project_));
    for (std::string line; std::getline(log, line);)
        if (line.find("Lap ") != std::string::npos && line.find(" s") != std::string::npos &&
            line.find(':') != std::string::npos)
            logged += line + "\n";
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 2);
    EXPECT_EQ(logged, expected);
}

} // namespace
