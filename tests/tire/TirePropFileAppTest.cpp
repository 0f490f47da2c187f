// TirePropFileAppTest.cpp — what a tire property file's header says, through velmotra-app with the
// example's Compact: the side the data were made for (TYRESIDE) where the tire file gives none, and
// a slip-angle range of +-90 degrees written in radians as files round it.
#include "app_process.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char *const kQuantities[] = {"Time", "Car.Fr1.ty"};

// Ten seconds straight ahead at 80 km/h without steering: a car whose left and right tires pull
// alike drifts off its line.
void addDrift(const fs::path &project)
{
    apptest::writeFile(project / "Data/Road/Straight.rd6", apptest::kStraight3km);
    apptest::addTestRun(project, "Drift",
                        "Vehicle = Compact\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.Velocity = 80\nDrivMan.Init.GearNo = 4\n"
                        "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Step 0\n"
                        "DrivMan.0.LongDyn = VelControl 80 0 1 0 1 0\nDStore.dtFile = 0.01\n"
                        "DStore.OutQuants = Time Car.Fr1.ty\n");
}

// A right tire's property file: the tire file's "Side = right" mirrors the left wheels; without a
// "Side" line the file's own TYRESIDE does, and the car keeps its line as well (it drifted 1.1 m).
TEST(TirePropFileApp, TheSideOfThePropertyFileServesWhereTheTireFileNamesNone)
{
    const struct {
        const char *name, *side, *tyreSide;
    } cases[] = {{"SideRight", "Side = right", "'RIGHT'"},
                 {"TyreSideRight", "# no Side", "'RIGHT'"},
                 {"TyreSideLeft", "# no Side", "'left'"}};
    std::vector<fs::path> projects;
    for (const auto &c : cases) {
        const fs::path project = apptest::copyExample(std::string("tyreside_") + c.name);
        ASSERT_TRUE(apptest::replaceLine(project / "Data/Tire/Compact_MF61", "Side ", c.side));
        ASSERT_TRUE(apptest::replaceLine(project / "Data/Tire/Compact_205_60R15.tir", "TYRESIDE ",
                                         std::string("TYRESIDE = ") + c.tyreSide));
        addDrift(project);
        projects.push_back(project);
    }
    std::vector<apptest::ProgramRun> runs(projects.size());
    std::vector<std::thread> threads;
    for (size_t i = 0; i < projects.size(); i++)
        threads.emplace_back([&, i] { runs[i].run(projects[i], "Drift", 300000, kQuantities); });
    for (std::thread &t : threads)
        t.join();
    std::vector<double> drift;
    for (size_t i = 0; i < runs.size(); i++) {
        SCOPED_TRACE(cases[i].name);
        ASSERT_TRUE(runs[i].ok(kQuantities, 900));
        EXPECT_EQ(runs[i].output.find("WARNING"), std::string::npos) << runs[i].output;
        const std::vector<double> &t = runs[i].columns.at("Time"), &y = runs[i].columns.at("Car.Fr1.ty");
        EXPECT_GE(t.back(), 9.98);
        drift.push_back(y.back() - y.front());
        EXPECT_LT(std::fabs(drift.back()), 0.01);
    }
    EXPECT_NEAR(drift[1], drift[0], 1e-4);
}

// The slip-angle range +-pi/2 as property files write it (1.5708, 1.571) is a quarter turn in
// radians: four tires of such a file start without a word (each warned, and the fourth warning
// ended the start). A range that is no quarter turn in radians is doubted once for the file.
TEST(TirePropFileApp, ARoundedQuarterTurnIsNoDoubtAndADoubtIsSaidOnce)
{
    const struct {
        const char *name, *range;
        int warnings;
    } cases[] = {{"Rounded4", "1.5708", 0}, {"Rounded3", "1.571", 0}, {"Degrees", "15", 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path project = apptest::copyExample(std::string("alprange_") + c.name);
        const fs::path tir = project / "Data/Tire/Compact_205_60R15.tir";
        ASSERT_TRUE(apptest::replaceLine(tir, "ALPMIN ", std::string("ALPMIN = -") + c.range));
        ASSERT_TRUE(apptest::replaceLine(tir, "ALPMAX ", std::string("ALPMAX = ") + c.range));
        apptest::AppProcess app(project, {"-tstop", "0.5", "HomeStraight"});
        EXPECT_EQ(app.wait(120000), 0) << app.output();
        const std::string log = apptest::sessionLog(project);
        EXPECT_NE(log.find("SIM_END"), std::string::npos) << log;
        int warnings = 0;
        for (size_t at = log.find("WARNING"); at != std::string::npos; at = log.find("WARNING", at + 1))
            warnings++;
        EXPECT_EQ(warnings, c.warnings) << log;
        if (c.warnings > 0) {
            EXPECT_NE(log.find("WARNING\t\tMF-Tire No0: Specified sideslip range does not correspond to specified "
                               "angle unit (-15.00...15.00 rad)"),
                      std::string::npos)
                << log;
        }
    }
}

} // namespace
