// test_dt_tank_e2e.cpp — the fuel tank run dry through the real program: the example's Compact
// idling with next to nothing in its tank (test run tests/data/tank/Idle, which only warns of
// errors of class 2). The level goes on below 0 and every powertrain step of the simulation says
// so, so that the error class's warning limit decides when the run ends.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;

namespace {

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

TEST(FuelTankProgram, ADryTankIsReportedInEveryStepUntilTheErrorClassEndsTheRun)
{
    const struct {
        const char *name;
        const char *warningLimit; // of class 2; none: 3 in 5 s
        int exitCode;
    } cases[] = {
        {"warnings without limit", "ErrorClass.2.WarningLimit = 100000 1", 0},
        {"the default warning limit", nullptr, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = apptest::copyExample(std::string("tank_") + (c.warningLimit != nullptr ? "warn" : "limit"));
        const fs::path car = p / "Data/Vehicle/Compact";
        apptest::writeFile(car, apptest::withKeys(apptest::slurpFile(car), {"PowerTrain.Engine.TankVolume = 1",
                                                                            "PowerTrain.Engine.FuelLevel = 0.005"}));
        const std::string run = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "tank/Idle");
        apptest::writeFile(p / "Data/TestRun/Idle", c.warningLimit != nullptr ? run + c.warningLimit + "\n" : run);
        apptest::AppProcess app(p, {"-dstore", "Idle"});
        ASSERT_EQ(app.wait(120000), c.exitCode) << app.output();
        const std::string log = apptest::sessionLog(p);
        const std::vector<fs::path> ergs = apptest::resultFiles(p, ".erg");
        ASSERT_EQ(ergs.size(), 1u) << log.substr(0, 3000);
        const std::vector<double> level = apptest::ergColumn(ergs[0], "PT.Engine.FuelLevel");
        ASSERT_FALSE(level.empty());
        if (c.exitCode == 0) {
            // Dry after about 0.3 s: five powertrain steps in each of the 1.7 s' cycles report it,
            // and the engine's fuel flow takes the level further below 0.
            EXPECT_GT(count(log, "WARNING\t\tEmpty fuel tank\n"), 5000u) << log.substr(0, 3000);
            EXPECT_EQ(log.find("ERROR"), std::string::npos) << log.substr(0, 3000);
            EXPECT_NE(log.find("SIM_END\tIdle\t2s"), std::string::npos) << log.substr(0, 3000);
            EXPECT_LT(level.back(), -0.001);
            EXPECT_TRUE(std::is_sorted(level.rbegin(), level.rend())) << "the level never rises";
        } else {
            // Three warnings in 5 s, then the fourth report is an error that ends the run at once.
            EXPECT_EQ(count(log, "WARNING\t\tEmpty fuel tank\n"), 3u) << log.substr(0, 3000);
            EXPECT_NE(log.find("ERROR\t\tEmpty fuel tank\nERROR\t\tToo many warnings\n"), std::string::npos)
                << log.substr(0, 3000);
            EXPECT_NE(log.find("SIM_ABORT\tIdle\t"), std::string::npos) << log.substr(0, 3000);
        }
    }
}

} // namespace
