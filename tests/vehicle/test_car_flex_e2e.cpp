// The flexible car in the real program: the example's car with a flexible body drives the straight
// road as the rigid car does when its joint is stiff, twists over a bump under one rear wheel when
// its joint is soft and comes back to rest, stands on its wheels from the start with and without an
// engine, cab and platform, and its equation log prints the rows of its variant.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

// The weight check adds the mounted body's mass to this, so the sum has to match what the
// example's car file, with its keys appended, puts on the road.
constexpr double kMass = 1160.004; // body, four carriers with their wheels, 1 g per Dummy tire

// What one finished run leaves behind. erg stays empty unless the run wrote exactly one result
// file, and column() goes back to that file on every call.
struct AppRun {
    fs::path project;
    fs::path erg;
    std::string log;
    std::vector<double> column(const std::string &q) const { return apptest::ergColumn(erg, q); }
};

// Builds a project of its own from the example, runs the program to its end and collects log and
// result file. The checks in here are EXPECT, not ASSERT, because gtest's fatal assertions need a
// function returning void; a failed run therefore still returns, and the callers' ASSERTs on the
// row count have to stop the test before it indexes the columns.
AppRun runExample(const std::string &tag, const std::string &testRunKeys, const std::string &vehicleKeys,
                  std::vector<std::string> options = {}, const std::string &roadKeys = "")
{
    AppRun r;
    r.project = apptest::copyExample(tag);
    apptest::writeFile(r.project / "Data/Road/Straight.rd6", std::string(vhcltest::kStraightRoad) + roadKeys);
    // A row every 0.01 s at a 1 ms step means one row per ten steps, so 10 s give about 1000 rows.
    // The row minimums in the tests (900, 500, 200) rest on this, and OutQuants has to cover every
    // quantity a test reads.
    apptest::writeFile(r.project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.*\n");
    const std::string car = apptest::slurpFile(r.project / "Data/Vehicle/DemoCar");
    // The keys go behind the example car's own text, so an empty string leaves the rigid car as
    // the reference.
    apptest::writeFile(r.project / "Data/Vehicle/E2ECar", car + vehicleKeys);
    apptest::addTestRun(r.project, "Run",
                        "Vehicle = E2ECar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n" + testRunKeys +
                            "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n");
    // The run's name comes last, behind the caller's options: {"-c"} becomes -dstore -c Run.
    options.insert(options.begin(), "-dstore");
    options.push_back("Run");
    apptest::AppProcess app(r.project, options);
    EXPECT_EQ(app.wait(120000), 0) << app.output();
    r.log = apptest::sessionLog(r.project);
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<fs::path> ergs = apptest::resultFiles(r.project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    else
        ADD_FAILURE() << ergs.size() << " result files";
    return r;
}

// Stiffness and damping are pasted as text, the same value for the x and y axes, so "1e5" reaches
// the vehicle file as written.
std::string flex(const char *k, const char *d)
{
    return std::string("VehicleModel.Kind = CarFlex\nFlex.JointFr1Fr1B.pos = 1.0 0 0.5\n"
                       "Flex.JointFr1Fr1B.Kind = Coeff\nFlex.JointFr1Fr1B.k.x = ") +
           k + "\nFlex.JointFr1Fr1B.k.y = " + k + "\nFlex.JointFr1Fr1B.d.x = " + d + "\nFlex.JointFr1Fr1B.d.y = " + d +
           "\n";
}

TEST(CarFlexE2E, AStiffFlexibleBodyDrivesAsTheRigidOne)
{
    // 72 km/h are 20 m/s, so 10 s cover the 200 m checked at the end.
    const std::string run = "DrivMan.Init.Velocity = 72\nDrivMan.0.TimeLimit = 10\n";
    const AppRun rigid = runExample("rigid", run, "");
    const AppRun stiff = runExample("stiff", run, flex("1e5", "1000"));
    const std::vector<double> z0 = rigid.column("Car.Fr1.tz"), z1 = stiff.column("Car.Fr1.tz");
    const std::vector<double> x0 = rigid.column("Vhcl.Distance"), x1 = stiff.column("Vhcl.Distance");
    const std::vector<double> p0 = rigid.column("Car.Pitch"), p1 = stiff.column("Car.Pitch");
    const std::vector<double> bend = stiff.column("Car.Fr1B.ry");
    ASSERT_GT(z0.size(), 900u);
    ASSERT_EQ(z0.size(), z1.size());
    // Both runs are compared row by row at equal times, which is why their row counts must agree
    // first; ASSERT ends the test at the first row that is off.
    for (size_t i = 0; i < z0.size(); i++) {
        ASSERT_NEAR(z1[i], z0[i], 0.003) << "row " << i;
        ASSERT_NEAR(x1[i], x0[i], 0.003) << "row " << i;
        ASSERT_NEAR(p1[i], p0[i], 1e-3) << "row " << i;
        ASSERT_LT(std::fabs(bend[i]), 1e-3) << "row " << i;
    }
    EXPECT_NEAR(x0.back(), 200, 1);
}

// The car starts with its reference point at s = 20 m: the rear wheels at 20.1 m, the front ones at
// 21.9 m. A 4 cm beam under the left wheels from 20.6 to 21.4 m is met by the rear left wheel alone.
TEST(CarFlexE2E, ASoftJointTwistsOverAOneSidedRearBumpAndReturnsToRest)
{
    const std::string bump =
        "Link.0.Bump.0.Type = Beam\nLink.0.Bump.0.Param = 20.6 0 1.0 0 0 0 0 0.04 0.3 0.2 0.3 0.6\n";
    // At 5 km/h, about 1.39 m/s, the rear wheel leaves the beam's end after (21.4 - 20.1) / 1.39 =
    // 0.94 s, which leaves some 5 s for the twist to die out.
    const AppRun r =
        runExample("bump", "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 5\nDrivMan.0.TimeLimit = 6\n",
                   flex("100", "5"), {}, bump);
    const std::vector<double> twist = r.column("Car.Fr1B.rx"), roll = r.column("Car.Roll");
    const std::vector<double> fzRL = r.column("Car.FzRL"), fzFL = r.column("Car.FzFL");
    ASSERT_GT(twist.size(), 500u);
    double maxTwist = 0, fzRLPeak = 0, fzFLPeak = 0;
    for (size_t i = 0; i < twist.size(); i++) {
        maxTwist = std::max(maxTwist, std::fabs(twist[i]));
        // Peaks count from the first row's load, so the different static loads of front and rear
        // do not enter the comparison.
        fzRLPeak = std::max(fzRLPeak, fzRL[i] - fzRL[0]);
        fzFLPeak = std::max(fzFLPeak, fzFL[i] - fzFL[0]);
    }
    EXPECT_LT(std::fabs(twist[0]), 1e-6);
    EXPECT_GT(fzRLPeak, 500.0);          // the rear left wheel rode over the beam
    EXPECT_LT(fzFLPeak, 0.5 * fzRLPeak); // the front left one did not
    EXPECT_GT(maxTwist, 0.005) << "rad";
    EXPECT_LT(std::fabs(twist.back()), 1e-4);
    EXPECT_LT(std::fabs(roll.back()), 1e-3);
}

TEST(CarFlexE2E, VariantsStandOnTheirWheelsAndPrintTheirRows)
{
    const std::string engine = "Eng.Active = 1\nEng.Joint.pos = 1.6 0 0.5\nEng.Bdy.mass = 150\n"
                               "Eng.Bdy.pos = 1.7 0 0.6\nEng.Bdy.I = 8 12 9\n"
                               "Eng.Frc_X.Spring.c = 2e5\nEng.Frc_Y.Spring.c = 2e5\nEng.Frc_Z.Spring.c = 2e5\n"
                               "Eng.Trq_X.Spring.c = 5e4\nEng.Trq_Y.Spring.c = 5e4\nEng.Frc_X.Damper.d = 3000\n"
                               "Eng.Frc_Y.Damper.d = 3000\nEng.Frc_Z.Damper.d = 3000\nEng.Trq_X.Damper.d = 600\n"
                               "Eng.Trq_Y.Damper.d = 600\n";
    const std::string cab = "Cab.Active = 1\nCab.Joint.pos = 1.5 0 1.2\nCab.Bdy.mass = 200\nCab.Bdy.pos = 1.4 0 1.6\n"
                            "Cab.Bdy.I = 80 60 70\nCab.Frc_X.Spring.c = 1e5\nCab.Frc_Y.Spring.c = 1e5\n"
                            "Cab.Frc_Z.Spring.c = 1e5\nCab.Trq_X.Spring.c = 4e4\nCab.Trq_Y.Spring.c = 4e4\n"
                            "Cab.Frc_X.Damper.d = 3000\nCab.Frc_Y.Damper.d = 3000\nCab.Frc_Z.Damper.d = 3000\n"
                            "Cab.Trq_X.Damper.d = 1500\nCab.Trq_Y.Damper.d = 1500\n";
    const struct {
        const char *tag;
        std::string keys;
        double mass;
        // Expected equation rows: the engine adds five to the plain car's 12, the cab variant ten,
        // even with the cab as its only active body.
        int rows;
    } cases[] = {{"flex", "", 0, 12}, {"flexeng", engine, 150, 17}, {"flexcab", cab, 200, 22}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const AppRun r = runExample(c.tag, "DrivMan.Init.Velocity = 0\nDrivMan.0.TimeLimit = 3\n",
                                    flex("2000", "100") + c.keys, {"-c"});
        const std::vector<double> fz[4] = {r.column("Car.FzFL"), r.column("Car.FzFR"), r.column("Car.FzRL"),
                                           r.column("Car.FzRR")};
        const std::vector<double> z = r.column("Car.Fr1.tz");
        // Also keeps last - 50 below from wrapping around, as the index is unsigned.
        ASSERT_GT(z.size(), 200u);
        const size_t last = z.size() - 1;
        // With the cab this is 9.806 * 1360.004 = 13336 N, so the wheel loads may miss it by 67 N.
        const double weight = 9.806 * (kMass + c.mass);
        EXPECT_NEAR(fz[0][last] + fz[1][last] + fz[2][last] + fz[3][last], weight, 0.005 * weight);
        // Fifty rows are the last half second.
        EXPECT_NEAR(z[last], z[last - 50], 2e-5);
        const size_t head = r.log.find("car: A * qpp = B:");
        ASSERT_NE(head, std::string::npos) << r.log;
        // Searching from the heading on keeps numbers printed earlier in the log out of the row
        // check.
        const std::string rows = r.log.substr(head);
        // Rows are numbered from zero: with 12 of them "11:" must appear and "12:" followed by two
        // blanks must not.
        EXPECT_NE(rows.find(std::to_string(c.rows - 1) + ":"), std::string::npos);
        EXPECT_EQ(rows.find(std::to_string(c.rows) + ":  "), std::string::npos);
    }
}

} // namespace
