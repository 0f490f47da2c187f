// test_pt_cruise_drive.cpp — the coupling to the outside powertrain library through the real
// program: the example's Compact with its powertrain in the test stand-in of the library
// (tests/powertrain/fakes/cruise_fake.c, loaded as the program loads the real one) and a Cruise
// project of tests/data/cruise; a project without the vehicle module, a library able to end the
// process, and the library started at program start.
#include "app_process.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace fs = std::filesystem;

namespace {

fs::path dataDir()
{
    return fs::path(VQ_TEST_DATA_DIR) / "cruise";
}

// A copy of the example with the car "Car" of the Cruise keys, the project file (edited by the
// caller), the test run, and the library in the simulation parameters.
fs::path project(const std::string &tag, const char *library, const std::function<std::string(std::string)> &edit = {})
{
    const fs::path p = apptest::copyExample(tag);
    std::istringstream in(apptest::slurpFile(fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data/Vehicle/Compact"));
    std::string car, line;
    bool skip = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            skip = line.rfind("PowerTrain.", 0) == 0;
        if (!skip)
            car += line + "\n";
    }
    apptest::writeFile(p / "Data/Vehicle/Car", car + apptest::slurpFile(dataDir() / "CarKeys"));
    const std::string prj = apptest::slurpFile(dataDir() / "Car.prj");
    apptest::writeFile(p / "Data/Cruise/Car.prj", edit ? edit(prj) : prj);
    fs::copy_file(dataDir() / "Drive", p / "Data/TestRun/Drive");
    const fs::path sp = p / "Data/Config/SimParameters";
    apptest::writeFile(sp, apptest::slurpFile(sp) + "Cruise.LibraryPath = " + library + "\nCruise.Debug = 1\n");
    return p;
}

const char *const kQuants[] = {"Time",
                               "Vhcl.v",
                               "PT.WFL.rotv",
                               "PT.WFL.Trq_Drive",
                               "PT.BCU.SOC_HV",
                               "AVL_Cruise._IF_Velmotra.in04.Wheel_Speed_FL",
                               "AVL_Cruise._IF_Velmotra.in14.GearNo",
                               "AVL_Cruise._IF_Velmotra.out05.Gas_Pedal",
                               "AVL_Cruise.DVA.SI.in07.Speed_Out",
                               "AVL_Cruise.DVA.SI.out03.Torque_In",
                               "AVL_Cruise.efg.Engine_Power.1.2",
                               "Vhcl.OperationState"};

class CruiseDrive : public testing::Test {
protected:
    void SetUp() override
    {
        if (!run_.started())
            run_.run(project("cruise", VQ_FAKE_CRUISE), "Drive", 120000, kQuants);
        ASSERT_TRUE(run_.ok(kQuants, 1500));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }
    static inline apptest::ProgramRun run_;
};

} // namespace

// The model's ports and energy-flow values are quantities (blanks made "_"); the model drives the
// car; a value written to the generic module's output port reaches the model, whose answer shows
// on the input port; the vehicle module's configuration comes from the model's parameters and
// gear table; the results are published at the end of the run, after Simulate.
TEST_F(CruiseDrive, QuantitiesConfigurationAndPublishing)
{
    const size_t last = col("Time").size() - 1;
    EXPECT_EQ(col("AVL_Cruise._IF_Velmotra.out05.Gas_Pedal")[last], 0.5);
    EXPECT_EQ(col("AVL_Cruise._IF_Velmotra.in04.Wheel_Speed_FL")[last], col("PT.WFL.rotv")[last]);
    EXPECT_EQ(col("AVL_Cruise._IF_Velmotra.in14.GearNo")[last], 1);
    EXPECT_EQ(col("AVL_Cruise.DVA.SI.in07.Speed_Out")[last], 80);
    EXPECT_EQ(col("AVL_Cruise.efg.Engine_Power.1.2")[last], 10);
    EXPECT_EQ(col("PT.WFL.Trq_Drive")[last], 150);
    EXPECT_EQ(col("PT.BCU.SOC_HV")[last], 61.5); // the model's high-voltage charge: a battery-electric drive
    EXPECT_EQ(col("Vhcl.OperationState")[last], 4);
    // 150 Nm on each front wheel over the car's mass and the wheels' inertias, less rolling resistance.
    const double a = (col("Vhcl.v")[last] - col("Vhcl.v")[500]) / (col("Time")[last] - col("Time")[500]);
    EXPECT_NEAR(a, 2 * 150 / 0.3 / (1160 + 4 / 0.09), 0.15);

    const std::string &log = run_.output;
    EXPECT_NE(log.find(":::KVT_IF_Velmotra: GBKind 1, PTKind 6, forward gears 3.5 2.1, backward gears 3.2, "
                       "DL_iDiff_mean 3.9, Engine_rotv_idle 90, Engine_rotv_max 600, StartEngineWithSST 1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fake Cruise: battery 1: ANFANGSLADUNG 64 %"), std::string::npos) << log;
    EXPECT_NE(log.find("fake Cruise: hub 1 at 4: TRAEGHEITSMOMENT 1 kg*m^2"), std::string::npos) << log;
    const size_t simulate = log.find("SIMULATE\tDrive"), publish = log.find("fake Cruise: Publish"),
                 end = log.find("SIM_END\tDrive"), exit = log.find("fake Cruise: Exit");
    ASSERT_NE(publish, std::string::npos) << log;
    EXPECT_LT(simulate, publish);
    EXPECT_LT(publish, end);
    EXPECT_LT(end, exit);
    EXPECT_EQ(log.find("illegally terminate"), std::string::npos) << log;
}

// A model without the vehicle module is refused; a library that imports "exit" gets the warning
// and runs.
TEST(CruiseProgram, RefusesAModelWithoutVehicleModuleAndWarnsOfExit)
{
    const fs::path refused = project("cruise_nocar", VQ_FAKE_CRUISE, [](std::string prj) {
        const size_t a = prj.find("module KVT_IF_Velmotra"), b = prj.find("module VQ-DVA");
        return prj.erase(a, b - a);
    });
    apptest::AppProcess app(refused, {"Drive"});
    EXPECT_EQ(app.wait(120000), 1);
    const std::string log = app.output() + apptest::sessionLog(refused);
    EXPECT_NE(log.find("ERROR\t\tPT AVL_CRUISE: Cruise interface module 'KVT_IF_Velmotra' not found"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("fake Cruise: Exit"), std::string::npos) << log;

    const fs::path withExit = project("cruise_exit", VQ_FAKE_CRUISE_EXIT);
    apptest::AppProcess run(withExit, {"Drive"});
    EXPECT_EQ(run.wait(120000), 0);
    const std::string runLog = run.output() + apptest::sessionLog(withExit);
    EXPECT_NE(runLog.find(std::string("WARNING\t\tPT AVL_CRUISE: The loaded library '") + VQ_FAKE_CRUISE_EXIT +
                          "' is able to illegally terminate the application!"),
              std::string::npos)
        << runLog;
}

// With "Cruise.InitAtStartup" the library starts once at program start, with the project the
// simulation parameters name: its quantities are there in a run of a car of another powertrain. A
// start that fails there only warns, and the program runs its test run.
TEST(CruiseProgram, StartsAtProgramStartOrGoesOnWithoutIt)
{
    const struct {
        const char *name, *keys, *warning;
    } cases[] = {
        {"with a project", "PowerTrain.Cruise.Project = Data/Cruise/Car.prj\n", nullptr},
        {"without a project", "",
         "WARNING\t\tPT AVL_CRUISE: Missing key 'PowerTrain.Cruise.Project' in the simulation parameters, file "
         "'Data/Config/SimParameters'\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = project(c.warning == nullptr ? "cruise_startup" : "cruise_startup_noprj", VQ_FAKE_CRUISE);
        const fs::path sp = p / "Data/Config/SimParameters";
        apptest::writeFile(sp, apptest::slurpFile(sp) + "Cruise.InitAtStartup = 1\n" + c.keys);
        apptest::AppProcess app(p, {"-dump-dict", "dict.info", "HomeStraight"}); // the Compact
        EXPECT_EQ(app.wait(120000), 0) << app.output();
        const std::string log = app.output() + apptest::sessionLog(p), dict = apptest::slurpFile(p / "dict.info");
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        EXPECT_NE(log.find("SIM_END\tHomeStraight"), std::string::npos) << log;
        const size_t startUp = log.find("fake Cruise: StartUp Car.prj"), run = log.find("SIM_START\tHomeStraight");
        const std::string quantity = "\tAVL_Cruise._IF_Velmotra.in04.Wheel_Speed_FL \"rad/s\"\n";
        if (c.warning == nullptr) {
            EXPECT_LT(startUp, run) << log;
            EXPECT_EQ(log.find("fake Cruise: StartUp", startUp + 1), std::string::npos) << log;
            EXPECT_NE(dict.find(quantity), std::string::npos) << dict.substr(0, 2000);
        } else {
            EXPECT_NE(log.find(c.warning), std::string::npos) << log;
            EXPECT_EQ(startUp, std::string::npos) << log;
            EXPECT_EQ(dict.find(quantity), std::string::npos);
        }
    }
}
