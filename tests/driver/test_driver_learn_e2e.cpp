// test_driver_learn_e2e.cpp — learning runs of the example's conventional car ("Compact") in the
// real program on a flat square: the vehicle limits, then the controller dynamics with the learned
// knowledge read back, each ending the maneuver list and handing plausible knowledge to the
// results file; a run stopped before the procedure's end writes what it learned with its code.
#include "app_process.h"

#include "InfoUtils.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

// The example's project with the flat square and a learning test run "Learn" whose maneuver
// ends after timeLimit seconds, with the learning's `keys`. The absolute speed limit of 100 km/h
// and no steering back to the course keep the run short.
fs::path learnProject(const std::string &name, int timeLimit, const std::string &keys)
{
    fs::path dir = apptest::copyProject(fs::path(VQ_EXAMPLES_DIR) / "QuickStart" / "Data", name, "driver_learn");
    fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "driver/Learn/Flat.rd6", dir / "Data/Road/Flat.rd6",
                  fs::copy_options::overwrite_existing);
    apptest::addTestRun(dir, "Learn",
                        "Vehicle = Compact\nRoad.FName = Flat.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 8000 0 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = " +
                            std::to_string(timeLimit) +
                            "\n"
                            "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"
                            "Driver.ParamIdent = KVTDriver 5\n"
                            "Driver.Learn.MinimizeYFlag = 0\nDriver.Learn.Remember = 1\n"
                            "Driver.Knowl.Vehicle.LimitSpeed = 100\n" +
                            keys);
    return dir;
}

// The knowledge of a results file as keys of a test run (what a user copies over), without the
// run's own information and its phase.
std::string knowledgeKeys(const fs::path &results)
{
    std::istringstream in(apptest::slurpFile(results));
    std::string out, line;
    const std::string prefix = "DriverResult.0.";
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0) {
            const std::string key = line.substr(prefix.size());
            keep = key.rfind("Info.", 0) != 0 && key.rfind("Learn.Phase", 0) != 0;
            if (keep)
                out += "Driver." + key + "\n";
        } else if (!line.empty() && line[0] == '\t' && keep) {
            out += line + "\n"; // a row of the table above
        } else {
            keep = false;
        }
    }
    return out;
}

struct Result {
    int rc = -1;
    std::string output;
    tInfos *inf = InfoNew();
    ~Result() { InfoDelete(inf); }
    double num(const std::string &key) const { return iGetDblOpt(inf, ("DriverResult.0." + key).c_str(), -1e9); }
    // Item `i` of a row of values, -1e9 when missing.
    double at(const std::string &key, int i) const
    {
        std::istringstream in(iGetStrOpt(inf, ("DriverResult.0." + key).c_str(), ""));
        double v = -1e9;
        for (int k = 0; k <= i; k++)
            if (!(in >> v))
                return -1e9;
        return v;
    }
};

fs::path resultsFile(const fs::path &dir)
{
    return dir / "SimOutput" / apptest::hostDir() / "Driver/DLR.info";
}

void runLearn(const fs::path &dir, Result &r)
{
    AppProcess app(dir, {"Learn"});
    r.rc = app.wait(600000);
    r.output = app.output() + apptest::sessionLog(dir);
    const fs::path file = resultsFile(dir);
    ASSERT_TRUE(fs::exists(file)) << r.output;
    ASSERT_EQ(iRead2(nullptr, r.inf, file.c_str(), "test"), 0);
}

} // namespace

// The vehicle limits first, then the controller dynamics with the knowledge the first run learned:
// both run every phase to "Final" and end their maneuver list before its time limit. The car idles
// at 800 rpm and is cut off at 6500 rpm; its centre of mass lies 0.533 m high (body 1000 kg at
// 0.57 m, wheels and carriers 160 kg at 0.3 m). The estimates of the height are taken at new
// acceleration maxima from the load the wheels shift, while the body, on its springs, still pitches
// past its steady angle: they come out some 8 % high (0.574 m; 30 % on the shorter car of 1.8 m
// wheelbase and softer pitch damping the example had before). The second run takes the limits over as known (it does not learn them again) and
// hands them back unchanged with its response and preview times.
TEST(DriverLearnE2E, TheVehicleLimitsThenTheControllerDynamicsWithTheLearnedKnowledge)
{
    const fs::path limits = learnProject("Limits", 1500, "Driver.Learn.VehicleLimits = 1\n");
    Result r;
    ASSERT_NO_FATAL_FAILURE(runLearn(limits, r));
    ASSERT_EQ(r.rc, 0) << r.output;
    EXPECT_EQ(r.output.find("ERROR"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Learn procedure not finished"), std::string::npos) << r.output;
    EXPECT_EQ(r.num("Learn.Phase"), 999);
    EXPECT_STREQ(iGetStrOpt(r.inf, "DriverResult.0.Learn.PhaseTxt", ""), "Final");
    EXPECT_LT(r.num("Info.Time"), 1500.0); // the learning ended the maneuver

    EXPECT_NEAR(r.num("Learn.nEngineIdle"), 800.0, 20.0);
    EXPECT_NEAR(r.num("Learn.nEngineMax"), 6500.0, 200.0);
    EXPECT_NEAR(r.num("Learn.vMax"), 100.0, 5.0); // km/h: the absolute limit ends the run up
    EXPECT_EQ(r.num("Learn.PT_Kind"), 0);
    EXPECT_NEAR(r.num("Learn.PT_h_COG"), 0.575, 0.1 * 0.575);
    // Per gear (the first three, which reach 100 km/h): the speeds at half engine speed rise with
    // the gear, the acceleration falls.
    for (int g = 0; g + 1 < 3; g++) {
        EXPECT_LT(r.at("Learn.vnEng05", g), r.at("Learn.vnEng05", g + 1)) << g;
        EXPECT_GT(r.at("Learn.axAccMax", g), r.at("Learn.axAccMax", g + 1)) << g;
    }
    // The second gear's lateral limit from the open-loop steering: a grip of about 0.85 g.
    EXPECT_GT(r.at("Learn.ayMax", 1), 6.0);
    EXPECT_LT(r.at("Learn.ayMax", 1), 10.0);

    const fs::path dyn =
        learnProject("Dyn", 1500, "Driver.Learn.ControllerDyn = 1\n" + knowledgeKeys(resultsFile(limits)));
    Result c;
    ASSERT_NO_FATAL_FAILURE(runLearn(dyn, c));
    ASSERT_EQ(c.rc, 0) << c.output;
    EXPECT_EQ(c.output.find("ERROR"), std::string::npos) << c.output;
    EXPECT_EQ(c.output.find("Basic learning setup"), std::string::npos) << c.output;
    EXPECT_EQ(c.num("Learn.Phase"), 999);
    EXPECT_LT(c.num("Info.Time"), 1500.0);
    for (const char *key : {"Learn.nEngineIdle", "Learn.nEngineMax", "Learn.vMax", "Learn.PT_h_COG", "Learn.axAccG2",
                            "Learn.vG2nEng025", "Learn.axBra_vG2nEng05"})
        EXPECT_DOUBLE_EQ(c.num(key), r.num(key)) << key;
    EXPECT_DOUBLE_EQ(c.at("Learn.ayMax", 1), r.at("Learn.ayMax", 1));
    for (const char *key : {"Knowl.Long.tPreEngDyn", "Knowl.Long.tPreBraDyn", "Knowl.Lat.tPreDyn"}) {
        EXPECT_GT(c.num(key), 0.0) << key;
        EXPECT_LE(c.num(key), 0.25) << key;
    }
    EXPECT_GE(c.num("Knowl.Lat.tPreview"), 0.3);
    EXPECT_LE(c.num("Knowl.Lat.tPreview"), 5.0);
    EXPECT_GT(c.num("Knowl.Long.tPreviewAcc"), 0.0);
    EXPECT_GT(c.num("Knowl.Long.tPreviewBra"), 0.0);
}

// A run whose maneuver ends during the run up to the maximum speed: the warning with its code,
// and the knowledge so far (the idle speed) in the results file with the phase it stopped in.
TEST(DriverLearnE2E, AnUnfinishedRunWritesItsKnowledgeWithItsCode)
{
    const fs::path dir =
        learnProject("Unfinished", 8, "Driver.Learn.VehicleLimits = 1\nDriver.Learn.ControllerDyn = 1\n");
    Result r;
    ASSERT_NO_FATAL_FAILURE(runLearn(dir, r));
    EXPECT_EQ(r.rc, 0) << r.output;
    EXPECT_NE(r.output.find("Learn procedure not finished, knowledge not complete. (id=202)"), std::string::npos)
        << r.output;
    EXPECT_NE(r.num("Learn.Phase"), 999);
    EXPECT_NEAR(r.num("Learn.nEngineIdle"), 800.0, 20.0);
}
