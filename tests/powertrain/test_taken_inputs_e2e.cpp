// test_taken_inputs_e2e.cpp — inputs the models give a meaning, through the real program on copies
// of the example: each is taken as its model reads it (limited, a default, as given), the doubtful
// ones told by a warning, and the run goes on to its end without an error.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Edit {
    const char *file;              // below Data
    std::vector<std::string> keys; // in place of the file's own
};

struct Ran {
    int exitCode = -1;
    std::string log;
    fs::path erg;
    std::vector<double> col(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

struct Case {
    const char *name;
    std::vector<Edit> edits;
    std::string testRun;               // the keys of the test run "Run"
    std::vector<std::string> warnings; // each once in the log
    void (*prepare)(const fs::path &project) = nullptr;
    void (*check)(const Ran &) = nullptr;
};

// The Compact standing on the circuit in drive for a second.
const std::string kStand = "Vehicle = Compact\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                           "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.Velocity = 0\n"
                           "DrivMan.Init.OperatorState = drive\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                           "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";

// The automatic Compact pulling away in drive up to 120 km/h, for 25 s.
const std::string kAutoDrive = "Vehicle = CompactAuto\nDrivMan.Init.Velocity = 0\n"
                               "DrivMan.Init.OperatorState = drive\nDrivMan.Init.GearNo = 1\nDrivMan.nDMan = 1\n"
                               "DrivMan.0.TimeLimit = 25\nDrivMan.0.LatDyn = Step 0\n"
                               "DrivMan.0.LongDyn = VelControl 120 0 1 0 1 0\nCtrl.LongDyn.LimitHigh = 0.5\n";

// Whether a warning line of the log holds the text.
bool warned(const std::string &log, const std::string &text)
{
    for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1))
        if (log.substr(at, log.find('\n', at) - at).find(text) != std::string::npos)
            return true;
    return false;
}

// The standing run with some of its keys in place of its own.
std::string stand(const std::vector<std::string> &keys)
{
    return apptest::withKeys(kStand, keys);
}

double last(const std::vector<double> &v)
{
    return v.empty() ? NAN : v.back();
}

void copySensorData(const fs::path &project)
{
    const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "sensors/Sensor";
    fs::create_directories(project / "Data/Sensor/EphemRinex/rinex_2014");
    fs::copy_file(data / "EphemRinex/rinex_2014/brdc0010.14n",
                  project / "Data/Sensor/EphemRinex/rinex_2014/brdc0010.14n");
    apptest::writeFile(project / "Data/Sensor/RadarGain",
                       apptest::withKeys(apptest::slurpFile(data / "RadarGain"), {"AzimuthFoV = 400"}));
}

const Case kCases[] = {
    {"LineSensorApertureAbove180",
     {{"Vehicle/Compact",
       {"Sensor.Line.N = 1", "Sensor.Line.0.name = LN00", "Sensor.Line.0.pos = 2 0 1", "Sensor.Line.0.rot = 0 0 0",
        "Sensor.Line.0.range = 40", "Sensor.Line.0.alpha = 200", "Sensor.Line.0.theta = 200"}}},
     kStand,
     {"LineSensor 0: max. horizontal aperture is 180deg. Value is limited to 180deg",
      "LineSensor 0: max. vertical aperture is 180deg. Value is limited to 180deg"}},
    // Row 3 names gear 7 and gear 4 shifts down above its up-shift speed: row k is gear k, and
    // the car still shifts up through all five gears.
    {"ShiftRowsAsGiven",
     {{"Vehicle/CompactAuto",
       {"PowerTrain.TCU.ShiftCtrl.nShift:\n\t1\t0\t3000\n\t2\t1400\t3200\n\t7\t1400\t3200\n\t4\t3300\t3200\n"
        "\t5\t1500\t9000"}}},
     kAutoDrive,
     {"'PowerTrain.TCU.ShiftCtrl.nShift': row 3 names gear 7; the rows are taken as the gears 1, 2, 3, ... in order",
      "'PowerTrain.TCU.ShiftCtrl.nShift': gear 4 shifts down at 3300 rpm, above its up-shift speed of 3200 rpm: "
      "where both hold it shifts down"},
     nullptr,
     [](const Ran &r) {
         const std::vector<double> g = r.col("PT.GearBox.GearNo");
         ASSERT_FALSE(g.empty());
         EXPECT_EQ(*std::max_element(g.begin(), g.end()), 5);
     }},
    {"LockUpAsGiven",
     {{"Vehicle/CompactAuto",
       {"PowerTrain.TCU.LockUp.nFit = 0",
        "PowerTrain.TCU.LockUp.nLock:"
        "\n\t1\t0\t2600\t2500\n\t1\t1\t2600\t2500\n\t2\t0\t1200\t1600\n\t2\t1\t1200\t1600"}}},
     kAutoDrive,
     {"'PowerTrain.TCU.LockUp.nFit' = 0 is below 1 ms; the lock-up closes in 1 ms",
      "Clutch-LockUp gear 1: the unlock speed 2600 rpm is above the lock speed 2500 rpm at gas 0 "
      "('PowerTrain.TCU.LockUp.nLock')"}},
    // 1 Nm through the clutch does not move the car in first gear at half gas.
    {"ClutchWithoutCapacity",
     {{"Vehicle/Compact", {"PowerTrain.Clutch.Trq_max = -1"}}},
     stand({"DrivMan.Init.GearNo = 1", "DrivMan.0.TimeLimit = 2", "DrivMan.0.Gas = 0.5 0 0"}),
     {"'PowerTrain.Clutch.Trq_max' = -1 is no capacity: the clutch passes at most 1 Nm, file '"},
     nullptr,
     [](const Ran &r) { EXPECT_LT(last(r.col("Vhcl.v")), 0.5); }},
    // Its start takes longer than 30 s, which is told; then the engine runs.
    {"EngineInertiaPastAnyEngine",
     {{"Vehicle/Compact", {"PowerTrain.Engine.I = 1000"}}},
     kStand,
     {"'PowerTrain.Engine.I' = 1000 kgm^2 is far past any engine's (a few kgm^2): it spins up slowly, file '",
      "DrivMan.VhclOperator: the vehicle is not in the demanded state 'drive' after 30 s of the start: the "
      "powertrain reports 'poweron' (its engine never runs); the start waits for it until 'SimStart.TimeLimit'"},
     nullptr,
     [](const Ran &r) { EXPECT_GT(last(r.col("PT.Engine.rotv")), 50); }},
    // Third gear of ratio 0: the engine turns freely and the car rolls out.
    {"GearOfRatioZero",
     {{"Vehicle/Compact", {"PowerTrain.GearBox.iForwardGears:\n\t3.5\n\t2.1\n\t0\n\t1.0\n\t0.8"}}},
     stand({"DrivMan.Init.Velocity = 40", "DrivMan.Init.GearNo = 3", "DrivMan.0.TimeLimit = 2",
            "DrivMan.0.Gas = 0.5 0 0"}),
     {"PowerTrain.GearBox Manual: gear 3 of table 'PowerTrain.GearBox.iForwardGears' has the ratio 0: in that gear "
      "the input turns freely"},
     nullptr,
     [](const Ran &r) {
         const std::vector<double> v = r.col("Vhcl.v"), w = r.col("PT.Engine.rotv");
         ASSERT_FALSE(v.empty());
         EXPECT_LT(v.back(), v.front());
         EXPECT_TRUE(std::isfinite(last(w)));
     }},
    {"DvaGearCounts",
     {{"Vehicle/Compact", {"PowerTrain.GearBox.Kind = DVA 1", "PowerTrain.GearBox.nForwardGears = 50"}}},
     kStand,
     {"PowerTrain.GearBox DVA: Wrong number of gears (50 forward, 1 backward; 0 .. 42 each), 42 and 1 are used"}},
    // Cut to 4095 characters the line is a write request with a comment, and it writes.
    {"CommandLineCut",
     {},
     kStand + "DrivMan.0.Cmds:\n\tTime=0.2 DVAwr DM.Lights.Indicator Abs 1000 1 #" + std::string(5000, 'x') + "\n",
     {"Man 0: command line of 5047 characters cut to 4095: 'Time=0.2 DVAwr DM.Lights.Indicator Abs 1...'"},
     nullptr,
     [](const Ran &r) { EXPECT_EQ(last(r.col("DM.Lights.Indicator")), 1); }},
    // The first time is no number: 0, and the gas of the file is replayed.
    {"ReplayTimeNoNumber",
     {},
     kStand + "DrivMan.OW.Active = 1\nDrivMan.OW.FName = drive.dat\nDrivMan.OW.Quantities = Gas\n",
     {"drive.dat', line 2: 'start' in column 'Time' is no number, taken as 0"},
     [](const fs::path &p) { apptest::writeFile(p / "SimInput/drive.dat", "#Name Time Gas\nstart 0.2\n5 0.2\n"); },
     [](const Ran &r) { EXPECT_NEAR(last(r.col("DM.Gas")), 0.2, 1e-6); }},
    {"RadarFieldOfView",
     {{"Vehicle/Compact",
       {"Sensor.Radar.N = 1", "Sensor.Radar.0.name = RD00", "Sensor.Radar.0.pos = 3.5 0 0.5",
        "Sensor.Radar.0.rot = 0 0 0", "Sensor.Radar.0.GainFName = RadarGain"}}},
     kStand,
     {"AntennaGainMap: 'AzimuthFoV' = 400 deg is no field of view (above 0 and at most 360), file '"},
     copySensorData},
    // 2 January 18:00 local time, 30 h ahead of UTC: 1 January 12:00 UTC, whose navigation file
    // gives the receiver its satellites.
    {"GnssOffsetBeyondADay",
     {{"Vehicle/Compact", {"Sensor.GNav.pos = 1 0 1.5"}}},
     kStand + "Env.GNav.Active = 1\nEnv.StartTime.Year = 2014\nEnv.StartTime.Month = 1\nEnv.StartTime.Day = 2\n"
              "Env.StartTime.Hour = 18\nEnv.StartTime.DeltaUTC = -30\n"
              "DStore.OutQuants = Time Sensor.GNav.Receiver.SatNoOverElevMask\n",
     {},
     copySensorData,
     [](const Ran &r) { EXPECT_GE(last(r.col("Sensor.GNav.Receiver.SatNoOverElevMask")), 4); }},
    // An object without a name and of no size is still followed by the driver.
    {"TrafficWithoutNameOrSize",
     {{"TestRun/LapTraffic",
       {"Traffic.0.Name =", "Traffic.0.Basics.Dimension = 0 0 0", "DStore.OutQuants = Time Vhcl.v Traffic..sRoad"}}},
     "",
     {"Traffic 0: no name: 'Traffic.0.Name' names the object and its quantities, now 'Traffic..*'"},
     nullptr,
     [](const Ran &r) { EXPECT_GT(last(r.col("Traffic..sRoad")), 100); }},
};

class TakenInputs : public testing::TestWithParam<Case> {};

TEST_P(TakenInputs, AreTakenAsTheModelReadsThemAndTheRunGoesOn)
{
    const Case &c = GetParam();
    const fs::path project = apptest::copyExample(std::string("taken-") + c.name);
    fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "automatic/CompactAuto", project / "Data/Vehicle/CompactAuto");
    for (const Edit &e : c.edits) {
        const fs::path file = project / "Data" / e.file;
        apptest::writeFile(file, apptest::withKeys(apptest::slurpFile(file), e.keys));
    }
    if (c.prepare != nullptr)
        c.prepare(project);
    const bool own = !c.testRun.empty();
    if (own)
        apptest::addTestRun(project, "Run",
                            c.testRun.find("DStore.OutQuants") != std::string::npos
                                ? c.testRun
                                : c.testRun + "DStore.OutQuants = Time Vhcl.v PT.Engine.rotv PT.GearBox.GearNo DM.Gas "
                                              "DM.Lights.Indicator\n");
    apptest::AppProcess app(project, {"-dstore", "-tstop", own ? "30" : "20", own ? "Run" : "LapTraffic"});
    Ran r;
    r.exitCode = app.wait(300000);
    r.log = apptest::sessionLog(project);
    ASSERT_EQ(r.exitCode, 0) << app.output() << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    for (const std::string &w : c.warnings)
        EXPECT_TRUE(warned(r.log, w)) << w << "\n" << r.log;
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    r.erg = ergs[0];
    if (c.check != nullptr)
        c.check(r);
}

INSTANTIATE_TEST_SUITE_P(Cases, TakenInputs, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

} // namespace
