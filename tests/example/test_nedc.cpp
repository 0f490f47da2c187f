// test_nedc.cpp — the example's drive cycle through the real program: the NEDC runs of the Compact
// (with the cycle's gears replayed, within the dynamometer's tolerance also with gear lists that
// give first gear as the speed rises), CompactAuto and CompactEV follow the cycle's speed and use
// what a compact car of their kind uses, in the urban part (one ECE-15, as its four are alike) and
// in the extra-urban part, each replayed alone; in an optimised build also the whole cycle, whose
// figures the consumption page's script reads as the test does. The bands are those a plausible
// compact car meets, not the figures of one data set.
#include "app_process.h"
#include "VqTestScratch.h"
#include "shell_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const char *const kFuel[] = {"Time",
                             "DM.v.Trgt",
                             "Vhcl.v",
                             "Vhcl.Distance",
                             "PT.GearBox.GearNo",
                             "PT.Control.Consump.Fuel.Abs",
                             "PT.Control.Consump.Fuel.Avg"};
const char *const kElec[] = {"Time",
                             "DM.v.Trgt",
                             "Vhcl.v",
                             "Vhcl.Distance",
                             "PT.PwrSupply.HV1.Pwr",
                             "PT.Control.Consump.Elec.Abs",
                             "PT.Control.Consump.Elec.Avg"};

constexpr double kUrbanEnd = 780; // s: the four urban cycles, then the extra-urban one

// The first row at `time` s (or, the rows being 0.1 s apart, just after it; the page's script
// takes the same one).
size_t rowAt(const apptest::ProgramRun &r, double time)
{
    const auto &t = r.columns.at("Time");
    return (size_t)(std::lower_bound(t.begin(), t.end(), time - 0.001) - t.begin());
}

// The figures of a run's rows a to b (the page's script reckons them alike): the distance, the
// energy or fuel used per 100 km and the share of the battery's energy that braking fed back.
struct Figures {
    double per100km = 0, regenerated = 0, distance = 0;
};

Figures figures(const apptest::ProgramRun &r, const char *used, size_t a, size_t b)
{
    const auto &t = r.columns.at("Time"), &s = r.columns.at("Vhcl.Distance"), &u = r.columns.at(used);
    Figures f;
    f.distance = s[b] - s[a];
    f.per100km = (u[b] - u[a]) / f.distance * 1e5;
    if (r.columns.count("PT.PwrSupply.HV1.Pwr") != 0) {
        const auto &p = r.columns.at("PT.PwrSupply.HV1.Pwr");
        double drawn = 0, back = 0;
        for (size_t i = a + 1; i <= b; i++)
            (p[i] > 0 ? drawn : back) += std::fabs(p[i]) * (t[i] - t[i - 1]);
        f.regenerated = back / drawn;
    }
    return f;
}

Figures figures(const apptest::ProgramRun &r, const char *used)
{
    return figures(r, used, 0, r.columns.at("Time").size() - 1);
}

// The gear of the replay file at time t (its rows of time, speed, gear).
int replayedGear(double t)
{
    static const std::vector<std::pair<double, int>> rows = [] {
        std::vector<std::pair<double, int>> out;
        std::istringstream in(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/SimInput/NEDC.dat"));
        for (std::string line; std::getline(in, line);) {
            double time, speed;
            int gear;
            if (line[0] != '#' && std::istringstream(line) >> time >> speed >> gear)
                out.emplace_back(time, gear);
        }
        return out;
    }();
    auto it = std::upper_bound(rows.begin(), rows.end(), std::make_pair(t, 1000));
    return it == rows.begin() ? 0 : std::prev(it)->second;
}

// A replay file's rows: time (s), speed (km/h), gear.
struct CycleRow {
    double t, v;
    int gear;
};

std::vector<CycleRow> readCycle(const std::string &text)
{
    std::vector<CycleRow> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        CycleRow r;
        if (!line.empty() && line[0] != '#' && std::istringstream(line) >> r.t >> r.v >> r.gear)
            rows.push_back(r);
    }
    return rows;
}

std::string writeCycle(const std::vector<CycleRow> &rows)
{
    std::string text = "#Name Time Speed GearNo\n";
    char line[64];
    for (const CycleRow &r : rows) {
        snprintf(line, sizeof line, "%.3f %.4f %d\n", r.t, r.v, r.gear);
        text += line;
    }
    return text;
}

const std::vector<CycleRow> &exampleCycle()
{
    static const std::vector<CycleRow> rows =
        readCycle(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/SimInput/NEDC.dat"));
    return rows;
}

// The cycle as the gear lists of a cycle's gear-shift calculation and recordings of real drives
// give it: first gear only from the last sample at rest before each pull-away (the example's list
// has it 5 s before), neutral while standing; the rows a millisecond before a gear change that no
// longer marks one go.
std::vector<CycleRow> firstGearAtTheRise()
{
    std::vector<CycleRow> rows = exampleCycle();
    for (size_t i = 0; i + 1 < rows.size(); i++)
        if (rows[i].v == 0 && rows[i].gear == 1 && rows[i + 1].v == 0)
            rows[i].gear = 0;
    std::vector<CycleRow> out;
    for (size_t i = 0; i < rows.size(); i++) {
        const bool marker = rows[i].t != std::floor(rows[i].t) && i > 0 && i + 1 < rows.size();
        if (!marker || rows[i - 1].gear != rows[i].gear || rows[i + 1].gear != rows[i].gear)
            out.push_back(rows[i]);
    }
    return out;
}

// The same cycle written by its segments: a row where the speed's slope changes, with the gear of
// the segment that starts there (the replay's gear between two rows is the lower one's).
std::vector<CycleRow> gearsAtTheSegmentStarts()
{
    std::vector<CycleRow> whole;
    for (const CycleRow &r : firstGearAtTheRise())
        if (r.t == std::floor(r.t))
            whole.push_back(r);
    std::vector<CycleRow> out;
    for (size_t i = 0; i < whole.size(); i++) {
        const bool end = i == 0 || i + 1 == whole.size();
        if (end || std::fabs((whole[i + 1].v - whole[i].v) - (whole[i].v - whole[i - 1].v)) > 1e-3)
            out.push_back(whole[i]);
    }
    return out;
}

// The cycle's speed at t (km/h), linear between its rows and held beyond them.
double cycleSpeed(const std::vector<CycleRow> &c, double t)
{
    auto it = std::upper_bound(c.begin(), c.end(), t, [](double x, const CycleRow &r) { return x < r.t; });
    if (it == c.begin())
        return c.front().v;
    if (it == c.end())
        return c.back().v;
    const CycleRow &a = *std::prev(it), &b = *it;
    return a.v + (b.v - a.v) * (t - a.t) / (b.t - a.t);
}

// The share of the run's rows within the chassis dynamometer's tolerance of the cycle: 2 km/h
// above the highest and below the lowest speed the cycle has within 1 s. `offset` is the cycle's
// time at the run's start; firstOut tells the first row outside.
double withinBand(const apptest::ProgramRun &r, const std::vector<CycleRow> &c, double offset, double *firstOut)
{
    const auto &v = r.columns.at("Vhcl.v"), &time = r.columns.at("Time");
    size_t in = 0;
    *firstOut = -1;
    for (size_t i = 0; i < v.size(); i++) {
        const double t = time[i] + offset;
        const double before = cycleSpeed(c, t - 1), after = cycleSpeed(c, t + 1);
        double lo = std::min(before, after), hi = std::max(before, after);
        auto row = std::upper_bound(c.begin(), c.end(), t - 1, [](double x, const CycleRow &a) { return x < a.t; });
        for (; row != c.end() && row->t < t + 1; ++row)
            lo = std::min(lo, row->v), hi = std::max(hi, row->v);
        const bool inside = v[i] * 3.6 >= lo - 2 && v[i] * 3.6 <= hi + 2;
        in += inside;
        if (!inside && *firstOut < 0)
            *firstOut = t;
    }
    return (double)in / (double)v.size();
}

// The car follows the cycle's speed: never more than 3 km/h above it nor 5 km/h below it (a start
// from rest lags by a second or so).
void expectFollows(const apptest::ProgramRun &r)
{
    const auto &v = r.columns.at("Vhcl.v"), &target = r.columns.at("DM.v.Trgt"), &t = r.columns.at("Time");
    for (size_t i = 0; i < v.size(); i++) {
        ASSERT_LT((v[i] - target[i]) * 3.6, 3) << "at " << t[i] << " s";
        ASSERT_GT((v[i] - target[i]) * 3.6, -5) << "at " << t[i] << " s";
    }
}

// The manual car drives in the gears of the cycle, shifted by the driver model as the replay asks
// for them: while it moves, at least 95 % of the time (it shifts down by itself as it slows to a
// stop in 5th). `offset` is the replay time at the run's start.
void expectReplayedGears(const apptest::ProgramRun &r, double offset)
{
    const auto &v = r.columns.at("Vhcl.v"), &gear = r.columns.at("PT.GearBox.GearNo"), &t = r.columns.at("Time");
    size_t moving = 0, inGear = 0;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] > 1) {
            moving++;
            inGear += gear[i] == replayedGear(t[i] + offset);
        }
    ASSERT_GT(moving, 100u);
    EXPECT_GT((double)inGear / (double)moving, 0.95) << inGear << " of " << moving;
}

// The test run with the quantities of a fuel or an electric car stored; it ended well with more
// than minRows of each.
testing::AssertionResult runCycle(const fs::path &project, const char *testRun, bool electric, size_t minRows,
                                  apptest::ProgramRun &r)
{
    if (electric) {
        r.run(project, testRun, 600000, kElec);
        return r.ok(kElec, minRows);
    }
    r.run(project, testRun, 600000, kFuel);
    return r.ok(kFuel, minRows);
}

// One part of the cycle with one car: its test run with the replay cut to the part, and the band
// of what the car uses there (l/100 km or kWh/100 km) and of the share braking feeds back.
struct Part {
    const char *name, *testRun, *window;
    double offset, seconds, km;
    double lo, hi, regenLo, regenHi;
};

class NEDCPart : public testing::TestWithParam<Part> {};

TEST_P(NEDCPart, FollowsTheCycleAndUsesWhatACompactCarOfItsKindUsesThere)
{
    const Part &p = GetParam();
    const bool electric = p.regenHi > 0;
    const fs::path project = apptest::copyExample(std::string("nedc_") + p.name);
    const fs::path testRun = project / "Data/TestRun" / p.testRun;
    apptest::writeFile(testRun, apptest::slurpFile(testRun) + p.window);
    apptest::ProgramRun r;
    ASSERT_TRUE(runCycle(project, p.testRun, electric, 1000, r));
    // The run ends with the part of the recording: no time limit, no -tstop.
    EXPECT_NEAR(r.columns.at("Time").back(), p.seconds, 0.05);
    expectFollows(r);
    const Figures f = figures(r, electric ? "PT.Control.Consump.Elec.Abs" : "PT.Control.Consump.Fuel.Abs");
    EXPECT_NEAR(f.distance / 1000, p.km, 0.03);
    EXPECT_GT(f.per100km, p.lo);
    EXPECT_LT(f.per100km, p.hi);
    if (electric) {
        EXPECT_GT(f.regenerated, p.regenLo);
        EXPECT_LT(f.regenerated, p.regenHi);
    }
    if (std::string(p.testRun) == "NEDC") {
        expectReplayedGears(r, p.offset);
        double firstOut;
        EXPECT_EQ(withinBand(r, exampleCycle(), p.offset, &firstOut), 1.0) << "first outside at " << firstOut << " s";
    }
}

// Urban: 6.5 to 9.5 l/100 km of petrol, 6 to 10 kWh/100 km with a fifth to two fifths fed back;
// extra-urban: 4 to 6 l/100 km, 10 to 15 kWh/100 km with 5 to 25 % fed back.
constexpr const char *kUrban = "DrivMan.OW.Time.LimitHigh = 195\n";
constexpr const char *kExtraUrban = "DrivMan.OW.Time.LimitLow = 780\n";
const Part kParts[] = {
    {"Compact_urban", "NEDC", kUrban, 0, 195, 1.013, 6.5, 9.5, 0, 0},
    {"Compact_extra_urban", "NEDC", kExtraUrban, kUrbanEnd, 400, 6.955, 4, 6, 0, 0},
    {"CompactAuto_urban", "NEDCAuto", kUrban, 0, 195, 1.013, 6.5, 9.5, 0, 0},
    {"CompactAuto_extra_urban", "NEDCAuto", kExtraUrban, kUrbanEnd, 400, 6.955, 4, 6, 0, 0},
    {"CompactEV_urban", "NEDCEV", kUrban, 0, 195, 1.013, 6, 10, 0.2, 0.4},
    {"CompactEV_extra_urban", "NEDCEV", kExtraUrban, kUrbanEnd, 400, 6.955, 10, 15, 0.05, 0.25},
};
INSTANTIATE_TEST_SUITE_P(Example, NEDCPart, testing::ValuesIn(kParts),
                         [](const testing::TestParamInfo<Part> &i) { return std::string(i.param.name); });

// The script of the consumption page, the first Python block of docs/consumption.md.
std::string pageScript()
{
    std::istringstream in(apptest::slurpFile(fs::path(VQ_SOURCE_DIR) / "docs/consumption.md"));
    std::string code;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (inside && line == "```")
            break;
        if (inside)
            code += line + "\n";
        inside = inside || line == "```python";
    }
    return code;
}

// The whole cycle, 1180 s: in a sanitizer build the parts above stand for it. It ends with the
// recording, covers its 11.0 km, and the page's script gives the figures the test reads.
struct Whole {
    const char *testRun;
    double lo, hi;
};

class NEDCWhole : public testing::TestWithParam<Whole> {};

TEST_P(NEDCWhole, EndsWithTheCycleAndThePageReadsItsFigures)
{
#ifndef NDEBUG
    GTEST_SKIP() << "the whole cycle runs in an optimised build; here its parts stand for it";
#endif
    const Whole &w = GetParam();
    const bool electric = std::string(w.testRun) == "NEDCEV";
    const fs::path project = apptest::copyExample(std::string("nedc_whole_") + w.testRun);
    apptest::ProgramRun r;
    ASSERT_TRUE(runCycle(project, w.testRun, electric, 10000, r));
    EXPECT_NEAR(r.columns.at("Time").back(), 1180, 0.05);
    expectFollows(r);
    const char *used = electric ? "PT.Control.Consump.Elec.Abs" : "PT.Control.Consump.Fuel.Abs";
    const size_t split = rowAt(r, kUrbanEnd), last = r.columns.at("Time").size() - 1;
    const Figures whole = figures(r, used), urban = figures(r, used, 0, split), extra = figures(r, used, split, last);
    EXPECT_NEAR(whole.distance / 1000, 11.0, 0.1);
    if (std::string(w.testRun) == "NEDC") {
        double firstOut;
        EXPECT_EQ(withinBand(r, exampleCycle(), 0, &firstOut), 1.0) << "first outside at " << firstOut << " s";
    }
    EXPECT_GT(whole.per100km, w.lo);
    EXPECT_LT(whole.per100km, w.hi);
    EXPECT_NEAR(r.columns.at(electric ? "PT.Control.Consump.Elec.Avg" : "PT.Control.Consump.Fuel.Avg").back(),
                whole.per100km, 0.01 * whole.per100km);

    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::string script = pageScript();
    ASSERT_FALSE(script.empty()) << "docs/consumption.md has no Python block";
    apptest::writeFile(project / "consumption.py", script);
    const auto [out, rc] = exampletest::shell("cd '" + std::string(VQ_SOURCE_DIR) + "' && " + VQ_PYTHON3 + " '" +
                                              (project / "consumption.py").string() + "' '" + ergs[0].string() + "'");
    ASSERT_EQ(rc, 0) << out;
    char expected[200];
    snprintf(expected, sizeof expected, "%s: whole %.2f, urban %.2f, extra-urban %.2f %s", w.testRun, whole.per100km,
             urban.per100km, extra.per100km, electric ? "kWh/100 km" : "l/100 km");
    EXPECT_NE(out.find(expected), std::string::npos) << out;
    if (electric) {
        snprintf(expected, sizeof expected, "regenerated %.1f %%", 100 * whole.regenerated);
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

// A compact petrol car: 5 to 7 l/100 km on the NEDC; the electric one 9 to 14 kWh/100 km.
const Whole kWholes[] = {{"NEDC", 5, 7}, {"NEDCAuto", 5, 7}, {"NEDCEV", 9, 14}};
INSTANTIATE_TEST_SUITE_P(Example, NEDCWhole, testing::ValuesIn(kWholes),
                         [](const testing::TestParamInfo<Whole> &i) { return std::string(i.param.testRun); });

// Gear lists written otherwise than the example's: first gear only from the last sample at rest
// before each pull-away, or the cycle written by its segments, second gear asked for while a
// pull-away still lets the clutch in. The car takes each gear as it comes and pulls away in it at
// once, so it keeps within the dynamometer's tolerance at least 99 % of the time (the whole cycle
// in an optimised build, the first urban cycle with its three pull-aways in a sanitizer build), and
// no pull-away is said to be in too high a gear.
struct GearList {
    const char *name;
    std::vector<CycleRow> (*rows)();
};

void PrintTo(const GearList &g, std::ostream *os)
{
    *os << g.name;
}

class NEDCGearList : public testing::TestWithParam<GearList> {};

TEST_P(NEDCGearList, ThePullAwaysFollowTheCycle)
{
    const GearList &g = GetParam();
    const fs::path project = apptest::copyExample(std::string("nedc_gears_") + g.name);
    const std::vector<CycleRow> cycle = g.rows();
    apptest::writeFile(project / "SimInput/NEDC.dat", writeCycle(cycle));
#ifndef NDEBUG
    const fs::path testRun = project / "Data/TestRun/NEDC";
    apptest::writeFile(testRun, apptest::slurpFile(testRun) + kUrban);
    const double limit = 195;
#else
    const double limit = 1180;
#endif
    apptest::ProgramRun r;
    ASSERT_TRUE(runCycle(project, "NEDC", false, 1000, r));
    // The run ends with the list's last row within the part replayed.
    const double end =
        std::prev(std::find_if(cycle.begin(), cycle.end(), [&](const CycleRow &row) { return row.t > limit; }))->t;
    EXPECT_NEAR(r.columns.at("Time").back(), end, 0.05);
    double firstOut;
    EXPECT_GE(withinBand(r, cycle, 0, &firstOut), 0.99) << "first outside at " << firstOut << " s";
    EXPECT_EQ(r.output.find("Pulling away"), std::string::npos) << r.output;
}

const GearList kGearLists[] = {{"FirstGearAtTheRise", firstGearAtTheRise},
                               {"GearsAtTheSegmentStarts", gearsAtTheSegmentStarts}};
INSTANTIATE_TEST_SUITE_P(Example, NEDCGearList, testing::ValuesIn(kGearLists),
                         [](const testing::TestParamInfo<GearList> &i) { return std::string(i.param.name); });

// The first pull-away asked for in third gear, where the engine would run below its idle speed up
// to the 15 km/h the cycle rises to, is warned of with its time; in second gear it is not.
TEST(NEDCGearList, APullAwayInAGearTooHighIsWarnedOfWithItsTime)
{
    for (int gear : {2, 3}) {
        std::vector<CycleRow> cycle = firstGearAtTheRise();
        for (CycleRow &row : cycle)
            if (row.t < 28 && row.gear == 1)
                row.gear = gear;
        // The gear steps from neutral at the last sample at rest (11 s), not through the gears below.
        const auto rise = std::find_if(cycle.begin(), cycle.end(), [](const CycleRow &row) { return row.gear != 0; });
        cycle.insert(rise, {rise->t - 0.001, 0, 0});
        const fs::path project = apptest::copyExample("nedc_start_gear_" + std::to_string(gear));
        apptest::writeFile(project / "SimInput/NEDC.dat", writeCycle(cycle));
        const fs::path testRun = project / "Data/TestRun/NEDC";
        apptest::writeFile(testRun, apptest::slurpFile(testRun) + "DrivMan.OW.Time.LimitHigh = 40\n");
        apptest::ProgramRun r;
        ASSERT_TRUE(runCycle(project, "NEDC", false, 300, r)) << gear;
        const size_t at = r.output.find("Pulling away at t=11.");
        if (gear == 2) {
            EXPECT_EQ(r.output.find("Pulling away"), std::string::npos) << r.output;
        } else {
            ASSERT_NE(at, std::string::npos) << r.output;
            EXPECT_EQ(r.output.rfind("WARNING\t\tKVTDriver: ", at), r.output.rfind('\n', at) + 1) << r.output;
            EXPECT_NE(r.output.find("s in gear 3, the gear asked for: too high to pull away in", at), std::string::npos)
                << r.output;
            EXPECT_EQ(r.output.find("Pulling away", at + 1), std::string::npos) << r.output;
        }
    }
}

// The replay file is the published cycle: scripts/nedc.py --check finds it so, 1180 s and 11.0 km
// (4 x 1.013 km urban, 6.955 km extra-urban), and finds a file with one speed changed not so.
TEST(NEDCFile, IsThePublishedCycle)
{
    const fs::path source(VQ_SOURCE_DIR), file = source / "examples/QuickStart/SimInput/NEDC.dat";
    const std::string check = std::string(VQ_PYTHON3) + " '" + (source / "scripts/nedc.py").string() + "' --check ";
    const auto [out, rc] = exampletest::shell(check + "'" + file.string() + "' 2>&1");
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find(": 1180 s, 11.013 km, urban 4.058 km, extra-urban 6.955 km"), std::string::npos) << out;

    const fs::path changed = vqtest::ScratchDir("nedc_changed") / "NEDC.dat";
    std::string text = apptest::slurpFile(file);
    const size_t at = text.find("\n150.000 50.0000 3\n");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 19, "\n150.000 55.0000 3\n");
    apptest::writeFile(changed, text);
    const auto [bad, badRc] = exampletest::shell(check + "'" + changed.string() + "' 2>&1");
    EXPECT_EQ(badRc, 1) << bad;
    EXPECT_NE(bad.find("the rows differ from the definition"), std::string::npos) << bad;
}

} // namespace
