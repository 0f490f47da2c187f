// A test run of the core with the chain powertrain: the drivetrain's quantities are declared at
// the start and reach the result file with the values of the run.
#include "core_run_util.h"
#include "dt_test_chain.h"

#include <string>

namespace {

namespace fs = std::filesystem;

class ChainRun : public coretest::CoreRun {};

// The chain's keys as vehicle-file text; tables become multi-line keys.
std::string vehicleFile(const fs::path &project)
{
    std::string text = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Car 6\n" +
                       apptest::exampleCarKeys(false, project);
    for (const auto &kv : dttest::kChainKeys) {
        std::string value = kv[1];
        if (value.find('\n') == std::string::npos) {
            text += std::string(kv[0]) + " = " + value + "\n";
            continue;
        }
        text += std::string(kv[0]) + ":\n\t";
        for (char c : value)
            text += c == '\n' ? std::string("\n\t") : std::string(1, c);
        text += "\n";
    }
    return text;
}

TEST_F(ChainRun, DrivetrainQuantitiesReachTheResultFile)
{
    simParams("DStore.OutQuants = Time PT.Engine.* PT.Clutch.* PT.GearBox.*\n");
    apptest::writeFile(project / "Data/Vehicle/ChainCar", vehicleFile(project));
    testRun("Chain", "Vehicle = ChainCar\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 0.5\n" + coretest::kStill);
    startUp({"-dstore"});
    dttest::registerChainKinds();
    dttest::chain() = dttest::Chain{};
    const double idle = 800 * 0.104719755;
    dttest::chain().rotvStart = idle + 10;
    start("Chain");
    SimCore.StoreMode = AppStartInfo.StoreMode;
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; })) << sessionLog();

    std::vector<fs::path> ergs;
    for (const auto &e : fs::recursive_directory_iterator(project / "SimOutput"))
        if (e.path().extension() == ".erg")
            ergs.push_back(e.path());
    ASSERT_EQ(ergs.size(), 1u) << sessionLog();
    std::string info = apptest::slurpFile(ergs[0].string() + ".info");
    for (const char *name : {"PT.Engine.Trq", "PT.Engine.FuelLevel", "PT.Engine.be", "PT.Clutch.rotv_in",
                             "PT.Clutch.Trq_out", "PT.GearBox.i", "PT.GearBox.Trq_Ext2GB_In"})
        EXPECT_NE(info.find(std::string("Name = ") + name + "\n"), std::string::npos) << name << "\n" << info;

    // The engine idles with the clutch released for the whole run.
    std::vector<double> rotv = apptest::ergColumn(ergs[0], "PT.Clutch.rotv_in");
    std::vector<double> level = apptest::ergColumn(ergs[0], "PT.Engine.FuelLevel");
    ASSERT_GE(rotv.size(), 20u); // stored at the default 50 Hz
    EXPECT_NEAR(rotv.back(), idle, 2.0);
    EXPECT_NEAR(level.front(), 80, 1e-3);
    EXPECT_NEAR(level.back(), 80, 1e-3); // an engine without consumption map draws no fuel
}

} // namespace
