// test_driver_e2e.cpp — the driver interface in the real program: a test run that learns the
// maximum speed hands its knowledge back at its end, and the program writes it to the driver's
// results file through a temporary file, readable as an infofile with one result block.
#include "conv_car.h"

#include "ZafTestEnv.h"

#include "InfoUtils.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <fstream>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

TEST(DriverE2E, AKnowledgeReportOfTheRunIsWrittenToTheResultsFile)
{
    fs::path dir = vqtest::ScratchDir("driver_e2e") / "Drv";
    fs::create_directories(dir / "SimOutput");
    fs::create_directories(dir / "SimInput");
    fs::copy(fs::path(VQ_TEST_DATA_DIR) / "maneuvers/Lap/Data", dir / "Data", fs::copy_options::recursive);
    convcar::addToProject(dir);
    std::ofstream(dir / "Data/TestRun/Learn") << "#INFOFILE1.1 - Do not remove this line!\n"
                                                 "FileIdent = Velmotra-TestRun 6\n"
                                                 "Vehicle = ConvCar\n"
                                                 "Road.FName = Circuit.rd6\n"
                                                 "Road.VhclRoute = Circuit\n"
                                                 "Road.VhclStartPos = 0 0 0\n"
                                                 "DrivMan.Init.Velocity = 30\n"
                                                 "DrivMan.Init.GearNo = 2\n"
                                                 "DrivMan.nDMan = 1\n"
                                                 "DrivMan.0.TimeLimit = 0.5\n"
                                                 "DrivMan.0.LatDyn = Driver\n"
                                                 "DrivMan.0.LongDyn = VelControl 30\n"
                                                 "Driver.ParamIdent = KVTDriver 5\n"
                                                 "Driver.Learn.MaxSpeed = 1\n";
    AppProcess app(dir, {"Learn"});
    const int rc = app.wait(300000);
    const std::string output = app.output() + apptest::sessionLog(dir);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    std::vector<fs::path> results, temporary;
    for (const auto &e : fs::recursive_directory_iterator(dir / "SimOutput")) {
        if (e.path().filename() == "DLR.info")
            results.push_back(e.path());
        if (e.path().filename() == "DLR.info.tmp")
            temporary.push_back(e.path());
    }
    ASSERT_EQ(results.size(), 1u) << output;
    EXPECT_TRUE(temporary.empty());
    EXPECT_EQ(results[0].parent_path().filename(), "Driver");
    tInfos *inf = InfoNew();
    ASSERT_EQ(iRead2(nullptr, inf, results[0].c_str(), "test"), 0);
    EXPECT_STREQ(iGetStrOpt(inf, "FileIdent", ""), "Velmotra-Driver 5");
    EXPECT_EQ(iGetIntOpt(inf, "DriverResult.nResult", 0), 1);
    EXPECT_NE(iEntryExists(inf, "DriverResult.0.Knowl.Vehicle.iDiff"), 0);
    EXPECT_NE(output.find("Driver results: event 1"), std::string::npos) << output;
    InfoDelete(inf);
}

} // namespace
