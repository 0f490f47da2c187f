// test_driver_limits_e2e.cpp — the driver model over many laps and near its limits in the real
// program, on the example's circuit with its Compact: six laps at one pace, at the example's
// limits and near the car's; from rest at an acceleration limit beyond the car's and on a slippery
// road; laps at lateral limits up to the car's grip, faster as the limit rises, and beyond the grip
// an error that names the limit. All runs go at once, each in its own project.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {"Time", "Vhcl.v"};

// The example's Lap for `laps` laps, without its stop at the station, with `keys` in place of its
// own.
std::string lapRun(int laps, const std::map<std::string, std::string> &keys)
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/TestRun/Lap"));
    std::map<std::string, std::string> all = keys;
    all.emplace("DrivMan.nDMan", "1");
    all.emplace("DrivMan.0.EndCondition", "DM.Lap.No >= " + std::to_string(laps));
    all.emplace("DrivMan.0.TimeLimit", std::to_string(60 * laps + 60));
    all.emplace("Driver.OutSdcv", "0");
    std::string out, line;
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] != '\t' && line[0] != ' ') {
            const std::string key = line.substr(0, line.find_first_of(" =:"));
            keep = key != "FileIdent" && key != "DStore.OutQuants" && key.rfind("DrivMan.1.", 0) != 0 &&
                   all.count(key) == 0;
        }
        if (keep)
            out += line + "\n";
    }
    for (const auto &[key, value] : all)
        out += key + " = " + value + "\n";
    out += "DStore.OutQuants =";
    for (const char *q : kQuantities)
        out += std::string(" ") + q;
    return out + "\n";
}

struct LapRun {
    std::string name;
    int laps;
    std::map<std::string, std::string> keys;
    apptest::ProgramRun result;
    double friction = 0; // of the circuit's road, when not 0

    // The times of the laps it ended, in order, from the session log's line for each ("Lap 2:
    // 41.82 s"; the result file ends with the step that ends the last).
    std::vector<double> lapTimes() const
    {
        std::istringstream in(result.output);
        std::vector<double> out;
        for (std::string line; std::getline(in, line);) {
            int no = 0;
            double time = 0;
            if (sscanf(line.c_str(), " Lap %d: %lf s", &no, &time) == 2 && no == (int)out.size() + 1)
                out.push_back(time);
        }
        return out;
    }
    // The fastest of its laps after the first, which starts from rest.
    double bestLap() const
    {
        const std::vector<double> t = lapTimes();
        return t.size() < 2 ? 1e9 : *std::min_element(t.begin() + 1, t.end());
    }
};

// The runs at once, each in its own project.
void runAll(std::vector<LapRun> &runs)
{
    std::vector<std::thread> threads;
    for (LapRun &r : runs) {
        const fs::path dir = apptest::copyExample("driver_limits_" + r.name);
        apptest::addTestRun(dir, "Laps", lapRun(r.laps, r.keys));
        if (r.friction > 0) {
            const fs::path road = dir / "Data/Road/Circuit.rd6";
            std::string text = apptest::slurpFile(road);
            for (const char *item : {"Link.0", "Junction.0"}) {
                const std::string key = std::string(item) + ".RST = countryroad\n";
                const size_t at = text.find(key);
                ASSERT_NE(at, std::string::npos) << key;
                text.insert(at + key.size(), std::string(item) + ".Friction = " + std::to_string(r.friction) + "\n");
            }
            std::ofstream(road) << text;
        }
        threads.emplace_back([&r, dir] { r.result.run(dir, "Laps", 900000, kQuantities); });
    }
    for (std::thread &t : threads)
        t.join();
}

// Lap after lap at one pace, also after the lap the driver's course begins anew with (its fourth
// here), where its speed preview once stayed a lap ahead (a fifth slower from then on) and then
// looked its own length too far (0.3 % slower): at the example's limits and near the Compact's grip
// the laps after the first, the same course at the same limits, lie within 0.2 % of each other.
TEST(DriverLimitsE2E, SixLapsAtOnePace)
{
    std::vector<LapRun> runs = {
        {"defaults", 6, {}, {}},
        {"near_grip", 6, {{"Driver.Long.ayMax", "7"}, {"Driver.Long.axMax", "3"}, {"Driver.Long.axMin", "-8"}}, {}}};
    runAll(runs);
    for (const LapRun &r : runs) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.result.ok(kQuantities, 1000));
        const std::vector<double> t = r.lapTimes();
        ASSERT_EQ(t.size(), 6u) << r.result.output;
        const auto [fastest, slowest] = std::minmax_element(t.begin() + 1, t.end());
        EXPECT_LT(*slowest / *fastest, 1.002) << testing::PrintToString(t);
    }
}

// An acceleration limit the car cannot reach, or the road does not give, it does not reach: the
// driver pulls away at once and never stands again, beyond the car's limit with a lap no slower
// than at the example's limit of 2 m/s², on the circuit with the friction of a wet road lowered to
// 0.45 (the front wheels spin as the car pulls away) with the lateral and braking limits of that
// road.
TEST(DriverLimitsE2E, PullsAwayAtAnAccelerationLimitBeyondTheCarsOrTheRoads)
{
    std::vector<LapRun> runs = {{"axmax_6", 2, {{"Driver.Long.axMax", "6"}}, {}},
                                {"slippery", 2, {{"Driver.Long.ayMax", "3"}, {"Driver.Long.axMin", "-3"}}, {}, 0.45},
                                {"axmax_2", 2, {}, {}}};
    runAll(runs);
    for (size_t k = 0; k < 2; k++) {
        const LapRun &r = runs[k];
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.result.ok(kQuantities, 1000));
        const auto &time = r.result.columns.at("Time"), &v = r.result.columns.at("Vhcl.v");
        double moving = -1, slowest = 1e9;
        for (size_t i = 0; i < v.size(); i++) {
            if (moving < 0 && v[i] > 5.0)
                moving = time[i];
            if (moving >= 0)
                slowest = std::min(slowest, v[i]);
        }
        EXPECT_GE(moving, 0.0);
        EXPECT_LT(moving, 10.0);
        EXPECT_GT(slowest, 3.0);
        ASSERT_EQ(r.lapTimes().size(), 2u) << r.result.output;
    }
    EXPECT_LT(runs[0].bestLap(), runs[2].bestLap() * 1.005);
}

// Up to the Compact's grip (7.86 m/s² steady) each rise of the lateral limit gives a faster lap, at
// the fastest lap's set-up (acceleration 3 m/s², braking 8 m/s², no cruising speed of its own);
// beyond it the car leaves the road, and the run fails with an error that names the limit, to be
// lowered. At a speed the maneuver sets the same limit keeps the steering wider than the arcs need
// (4.6 m/s² at 50 km/h), and the error names it to be raised.
TEST(DriverLimitsE2E, FasterLapsAsTheLateralLimitRisesAndAnErrorBeyondTheGrip)
{
    std::vector<LapRun> runs;
    const char *const sweep[] = {"5", "6", "7", "7.5", "7.8"};
    for (const char *ay : sweep)
        runs.push_back({std::string("aymax_") + ay,
                        2,
                        {{"Driver.Long.ayMax", ay},
                         {"Driver.Long.axMax", "3"},
                         {"Driver.Long.axMin", "-8"},
                         {"Driver.Long.CruisingSpeed", "200"}},
                        {}});
    runs.push_back({"aymax_10", 2, {{"Driver.Long.ayMax", "10"}}, {}});
    runs.push_back({"velcontrol_50", 2, {{"DrivMan.0.LongDyn", "VelControl 50"}}, {}});
    runAll(runs);
    double before = 1e9;
    for (size_t i = 0; i < std::size(sweep); i++) {
        const LapRun &r = runs[i];
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(r.result.ok(kQuantities, 1000));
        ASSERT_EQ(r.lapTimes().size(), 2u) << r.result.output;
        EXPECT_LT(r.bestLap(), before * 0.995);
        before = r.bestLap();
    }
    const LapRun &beyond = runs[std::size(sweep)];
    EXPECT_EQ(beyond.result.exitCode, 1);
    EXPECT_NE(beyond.result.output.find("Vehicle leaves road"), std::string::npos) << beyond.result.output;
    EXPECT_NE(beyond.result.output.find("driver model drove it at its limits (Driver.Long.ayMax = 10 m/s^2"),
              std::string::npos)
        << beyond.result.output;
    const LapRun &wider = runs[std::size(sweep) + 1];
    EXPECT_EQ(wider.result.exitCode, 1);
    EXPECT_NE(wider.result.output.find("no tighter than its limit Driver.Long.ayMax = 4 m/s^2: raise it"),
              std::string::npos)
        << wider.result.output;
}

} // namespace
