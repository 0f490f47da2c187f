// test_driver_e2e.cpp — the driver interface in the real program: a test run that learns the
// maximum speed hands its knowledge back at its end, and the program writes it to the driver's
// results file through a temporary file, readable as an infofile with one result block; the
// course file of a racing line on the example's circuit; the reduced drivers of "VelTarget" and
// "AccTarget".
#include "conv_car.h"

#include "ZafTestEnv.h"

#include "InfoUtils.h"
#include "ParamGet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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
                                                 "Driver.Learn.Remember = 1\n"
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

// At its limits the driver reads the lateral limit over the course's curvature from its knowledge
// of the car; two rows of one curvature (both below 1 m/s, where the speed counts as 1 m/s) leave
// four, a linear table, which the course's speed profile reads as the spline it is otherwise.
TEST(DriverE2E, LimitsOfTooFewCurvaturesForASplineDrive)
{
    const fs::path dir = apptest::copyExample("knowl_limits");
    apptest::addTestRun(dir, "Limits",
                        "Vehicle = Compact\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "Road.VhclStartPos = 0 -1.75 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 5\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"
                        "Driver.ParamIdent = KVTDriver 5\nDriver.LapDriving = 1\nDriver.Learn.Remember = 1\n"
                        "Driver.Long.DrivMaxSpeed = 1\nDriver.Knowl.Vehicle.Aero:\n"
                        "\t0 3 -7 6\n\t2 3 -7 6\n\t50 3 -7 6\n\t100 3 -7 6\n\t150 3 -7 6\n"
                        "DStore.OutQuants = Time Vhcl.v\n");
    AppProcess app(dir, {"-dstore", "Limits"});
    const int rc = app.wait(300000);
    const std::string output = app.output() + apptest::sessionLog(dir);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
}

// The course file of the example's circuit with corner cutting: the lines of the course (s, x, y)
// beside the lane's left border, middle and right border. In the first lap the course stays within
// the corridor the coefficient gives (0.8 of the lane beyond half the car's width) and touches its
// inside at the apexes of both arcs.
TEST(DriverE2E, TheCourseFileOfARacingLineTouchesTheInsideOfTheArcs)
{
    const fs::path dir = apptest::copyExample("racing_line");
    apptest::addTestRun(dir, "Racing",
                        "Vehicle = Compact\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "Road.VhclStartPos = 0 -1.75 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 0.5\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"
                        "Driver.ParamIdent = KVTDriver 5\nDriver.LapDriving = 1\nDriver.Long.CruisingSpeed = 90\n"
                        "Driver.CornerCutCoef = 0.8\nDriver.OutSdcv = 1\nDriver.DrvFName = Racing\n");
    AppProcess app(dir, {"-dstore", "Racing"});
    const int rc = app.wait(300000);
    const std::string output = app.output() + apptest::sessionLog(dir);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;

    // Beside the result file, with its name: the test run's and its start time.
    const std::vector<fs::path> ergs = apptest::resultFiles(dir, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const fs::path course = fs::path(ergs[0]).replace_extension(".sdc");
    EXPECT_EQ(apptest::resultFiles(dir, ".sdc"), std::vector<fs::path>{course});
    std::ifstream in(course);
    ASSERT_TRUE(in.good());
    int apexes = 0, points = 0;
    double worst = -1e9;
    for (std::string line; std::getline(in, line);) {
        std::istringstream is(line);
        double v[14];
        int k = 0;
        while (k < 14 && is >> v[k])
            k++;
        if (k < 14 || v[0] > 651.4) // the first lap
            continue;
        points++;
        const double nx = v[8] - v[10], ny = v[9] - v[11], half = std::hypot(nx, ny);
        if (half < 0.05)
            continue; // the corridor narrowed to the car's half-width at the start
        const double dev = ((v[1] - v[10]) * nx + (v[2] - v[11]) * ny) / half; // left of the middle
        const double corridor = 0.8 * half;
        worst = std::max(worst, std::fabs(dev) - corridor);
        // Apexes of the two left arcs (lane radius 41.75 m around x = +-100, y = 40).
        if (std::fabs(std::fabs(v[10]) - 141.75) < 1.0 && std::fabs(v[11] - 40) < 5) {
            apexes++;
            EXPECT_GT(dev, 0.85 * corridor) << line;
        }
    }
    EXPECT_GT(points, 300);
    EXPECT_GE(apexes, 2);
    EXPECT_LE(worst, 0.25);
}

// The course files are written whole beside their place and renamed: a link there is replaced (the
// file it pointed to, outside the project, stays as it was) and a FIFO is refused naming the file
// instead of holding up the run. A name too long for the driver's file field fails the
// start naming the key instead of being dropped.
TEST(DriverE2E, TheCourseFilesReplaceALinkAndRefuseAFifo)
{
    const fs::path dir = apptest::copyExample("course_files");
    const std::string keys = "Vehicle = Compact\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                             "Road.VhclStartPos = 0 -1.75 0\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                             "DrivMan.0.TimeLimit = 0.2\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\n"
                             "Driver.ParamIdent = KVTDriver 5\nDriver.OutSdcv = 1\n";
    // Results named without time in a directory of their own: the course files' names are known.
    apptest::addTestRun(dir, "Racing",
                        keys + "Driver.DrvFName = Racing\nDStore.OutSubDir = out\nDStore.OutFNameWithTime = 0\n");
    const fs::path out = dir / "SimOutput" / apptest::hostDir() / "out", outside = dir.parent_path() / "outside.txt";
    fs::create_directories(out);
    apptest::writeFile(outside, "not the driver's\n");
    fs::create_symlink(outside, out / "Racing.sdc");
    ASSERT_EQ(mkfifo((out / "Racing.sdv").c_str(), 0666), 0);
    {
        AppProcess app(dir, {"Racing"});
        const int rc = app.wait(300000);
        ASSERT_NE(rc, -1) << "the run did not end";
        const std::string output = app.output() + apptest::sessionLog(dir);
        EXPECT_EQ(apptest::slurpFile(outside), "not the driver's\n");
        EXPECT_FALSE(fs::is_symlink(out / "Racing.sdc"));
        EXPECT_GT(fs::file_size(out / "Racing.sdc"), 1000u);
        EXPECT_NE(output.find("Racing.sdv' (.sdv)"), std::string::npos) << output; // refused, and named
    }
    apptest::addTestRun(dir, "Long", keys + "Driver.DrvFName = " + std::string(5000, 'n') + "\n");
    AppProcess app(dir, {"Long"});
    EXPECT_NE(app.wait(300000), 0);
    const std::string output = app.output() + apptest::sessionLog(dir);
    EXPECT_NE(output.find("Driver.DrvFName: the path '"), std::string::npos) << output;
    EXPECT_NE(output.find("characters) is too long: at most 1014"), std::string::npos) << output;
}

// The reduced drivers of the maneuvers: "VelTarget" from 36 to 72 km/h in 4 s follows its
// profile (15 m/s after 25 m), then "AccTarget" steers towards 0.5 m/s^2 of lateral acceleration.
TEST(DriverE2E, TheReducedDriversFollowASpeedProfileAndALateralAccelerationTarget)
{
    fs::path dir = vqtest::ScratchDir("driver_lite") / "Lite";
    fs::create_directories(dir / "SimOutput");
    fs::create_directories(dir / "SimInput");
    fs::copy(fs::path(VQ_TEST_DATA_DIR) / "maneuvers/Lap/Data", dir / "Data", fs::copy_options::recursive);
    convcar::addToProject(dir);
    apptest::addTestRun(dir, "Lite",
                        "Vehicle = ConvCar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 0 -1.75 0\nDrivMan.Init.Velocity = 36\nDrivMan.Init.GearNo = 2\n"
                        "DrivMan.nDMan = 2\n"
                        "DrivMan.0.TimeLimit = 6\nDrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelTarget 72 4\n"
                        "DrivMan.1.TimeLimit = 4\nDrivMan.1.LatDyn = AccTarget 0.5 1\n"
                        "DrivMan.1.LongDyn = VelTarget 72 1\n"
                        "Driver.ParamIdent = KVTDriver 5\n"
                        "DStore.OutQuants = Time DM.ManNo Vhcl.v Vhcl.PoI.ay_1 Vhcl.Distance\n");
    AppProcess app(dir, {"-dstore", "Lite"});
    const int rc = app.wait(300000);
    const std::string output = app.output() + apptest::sessionLog(dir);
    ASSERT_EQ(rc, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    const std::vector<fs::path> ergs = apptest::resultFiles(dir, ".erg");
    ASSERT_EQ(ergs.size(), 1u) << output;
    const auto t = apptest::ergColumn(ergs[0], "Time"), man = apptest::ergColumn(ergs[0], "DM.ManNo");
    const auto v = apptest::ergColumn(ergs[0], "Vhcl.v"), ay = apptest::ergColumn(ergs[0], "Vhcl.PoI.ay_1");
    const auto dist = apptest::ergColumn(ergs[0], "Vhcl.Distance");
    ASSERT_GT(t.size(), 100u) << output;
    double at25 = -1, end0 = -1, ayLast = 0;
    int nLast = 0;
    for (size_t i = 0; i < t.size(); i++) {
        if (man[i] == 0 && at25 < 0 && dist[i] >= 25.0)
            at25 = v[i];
        if (man[i] == 0)
            end0 = v[i];
        if (man[i] == 1 && t[i] > t.back() - 1.0)
            ayLast += ay[i], nLast++;
    }
    EXPECT_NEAR(at25, 15.0, 1.5);
    EXPECT_NEAR(end0, 20.0, 0.5);
    ASSERT_GT(nLast, 0);
    EXPECT_NEAR(ayLast / nLast, 0.5, 0.15);
}

} // namespace
