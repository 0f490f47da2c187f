// The example's Compact on KVTTIRE tires in the real program, beside the same car on its Magic
// Formula 6.1 tires: the KVTTire grids (tests/data/kvttire/compact_205_60R15.itf) sample the pure
// slip Magic Formula of the Compact's tire property file. Coasting in neutral at 72 km/h on a wide
// straight road, the car brakes to a stop and stands on its radial springs, and drives a steady
// circle with the steering wheel held; on a narrow road, leaving it ends the run.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kG = 9.806;
constexpr double kMass = 1160;               // body 1000 kg, four carriers and wheels of 20 kg
constexpr double kR0 = 0.3135, kCz = 210000; // OVALLDIA / 2 and ITVS of the KVTTire file

const char *const kWheels[4] = {"FL", "FR", "RL", "RR"};

std::string straightRoad(int laneWidth)
{
    const std::string w = std::to_string(laneWidth);
    return "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
           "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 2000\n"
           "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 " +
           w + " " + w +
           " 0 0 0 0\n"
           "Link.0.LaneSection.0.LaneR.0 = 0 " +
           w + " " + w +
           " 0 0 0 0\n"
           "Route.0.Name = Road\nRoute.0.LinkList:\n\t0 0\n";
}

struct CarRun {
    int exitCode = -1;
    std::string log;
    fs::path erg;
    std::map<std::string, std::vector<double>> cache;
    const std::vector<double> &operator[](const std::string &q)
    {
        auto it = cache.find(q);
        if (it == cache.end())
            it = cache.emplace(q, apptest::ergColumn(erg, q)).first;
        return it->second;
    }
    size_t at(double t)
    {
        const std::vector<double> &time = (*this)["Time"];
        return std::lower_bound(time.begin(), time.end(), t - 1e-6) - time.begin();
    }
};

// The Compact (on KVTTIRE tires or on its own) at 72 km/h in neutral, one maneuver with these keys;
// its KVTTire file replaced by this text when one is given.
CarRun runCompact(const std::string &tag, bool kvt, const std::string &maneuver, int laneWidth = 400,
                  const std::string &tireFile = "", bool onRoad = true)
{
    CarRun r;
    const fs::path project = apptest::copyExample(tag);
    if (tireFile.empty())
        fs::copy_file(fs::path(VQ_TEST_DATA_DIR) / "kvttire/compact_205_60R15.itf",
                      project / "Data/Tire/compact_205_60R15.itf");
    else
        apptest::writeFile(project / "Data/Tire/compact_205_60R15.itf", tireFile);
    apptest::writeFile(project / "Data/Tire/Compact_KVT", "#INFOFILE1.1 - Do not remove this line!\n"
                                                          "FileIdent = Velmotra-Tire-KVTTIRE 2\n"
                                                          "ITFName = compact_205_60R15.itf\n");
    std::string car = apptest::slurpFile(project / "Data/Vehicle/Compact");
    if (kvt)
        for (int n = 0; n < 4; n++) {
            const std::string key = "Tire." + std::to_string(n) + " = ";
            const size_t at = car.find(key + "Compact_MF61");
            EXPECT_NE(at, std::string::npos) << key;
            car.replace(at, key.size() + 12, key + "Compact_KVT");
        }
    apptest::writeFile(project / "Data/Vehicle/TestCompact", car);
    apptest::writeFile(project / "Data/Road/Road.rd6", straightRoad(laneWidth));
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\nDStore.OutQuants = Time Car.* Vhcl.* Brake.*\n");
    const std::string road =
        onRoad ? "Road.FName = Road.rd6\nRoad.VhclRoute = Road\nRoad.VhclStartPos = 100 0 0\n" : "";
    apptest::addTestRun(project, "Run",
                        "Vehicle = TestCompact\n" + road +
                            "DrivMan.Init.Velocity = 72\nDrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\n" + maneuver);
    AppProcess app(project, {"-dstore", "Run"});
    r.exitCode = app.wait(180000);
    r.log = app.output() + apptest::sessionLog(project);
    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    if (ergs.size() == 1)
        r.erg = ergs[0];
    return r;
}

testing::AssertionResult ranThrough(const CarRun &r)
{
    if (r.exitCode != 0 || r.log.find("ERROR") != std::string::npos || r.erg.empty())
        return testing::AssertionFailure() << "exit code " << r.exitCode << "\n" << r.log;
    return testing::AssertionSuccess();
}

// The pedal at 0.3 gives 30 bar: 450 Nm at a front and 210 Nm at a rear wheel, below the grip of
// every wheel while the load shifts forwards; the car stands still and its body settles on its
// springs by the end.
constexpr const char *kBrake = "DrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.Cmds:\n"
                               "\tTime=0.5 DVAwr DM.Brake Abs 10000 0.3\n";

TEST(KVTTireCar, BrakesLikeTheMagicFormulaCarAndStandsOnItsRadialSprings)
{
    CarRun kvt = runCompact("brake_kvt", true, kBrake), mf = runCompact("brake_mf", false, kBrake);
    ASSERT_TRUE(ranThrough(kvt));
    ASSERT_TRUE(ranThrough(mf));
    // The distance from full pressure to the stop: the brake torques over the rolling radius
    // decelerate the car and its wheels (Iyy 1 kg m^2) by (1320 Nm / r) / (m + 4 Iyy / r^2).
    auto stop = [](CarRun &r, double *v0) {
        const std::vector<double> &trq = r["Brake.Trq_WB_FL"], &dist = r["Vhcl.Distance"], &v = r["Vhcl.v"];
        const size_t full =
            std::find_if(trq.begin(), trq.end(), [](double t) { return t >= 0.999 * 450; }) - trq.begin();
        EXPECT_LT(full, trq.size());
        *v0 = full < v.size() ? v[full] : 0;
        EXPECT_LT(std::fabs(v.back()), 0.01);
        return full < dist.size() ? dist.back() - dist[full] : 0;
    };
    double v0k, v0m;
    const double dk = stop(kvt, &v0k), dm = stop(mf, &v0m);
    const double r = 0.3, decel = (1320 / r) / (kMass + 4 / (r * r));
    EXPECT_NEAR(v0k, v0m, 0.2);
    EXPECT_NEAR(dk, v0k * v0k / (2 * decel), 0.05 * dk);
    EXPECT_NEAR(dk, dm, 0.05 * dm);
    for (size_t i = kvt.at(1); i < kvt["Time"].size() && kvt["Vhcl.v"][i] > 2; i += 10)
        for (const char *w : kWheels) {
            const double slip = kvt[std::string("Car.LongSlip") + w][i];
            EXPECT_LT(slip, 0.002) << w << " at " << kvt["Time"][i]; // braking: negative
            EXPECT_GT(slip, -0.1) << w << " at " << kvt["Time"][i];  // not locked
        }

    // Standing: each wheel's load is the radial stiffness times its deflection, and together they
    // carry the car.
    const size_t k = kvt.at(9.9);
    ASSERT_LT(std::fabs(kvt["Vhcl.v"][k]), 0.01); // the body still settles on its springs
    double sum = 0;
    for (const char *w : kWheels) {
        const double fz = kvt[std::string("Car.Fz") + w][k], radius = kvt[std::string("Car.W") + w + ".Radius"][k];
        EXPECT_NEAR(fz, kCz * (kR0 - radius), 0.01 * fz) << w;
        EXPECT_GT(fz, 1500) << w;
        sum += fz;
    }
    EXPECT_NEAR(sum, kMass * kG, 0.01 * kMass * kG);
}

// 20 degrees at the steering wheel, reached in one second, then held.
constexpr const char *kCircle = "DrivMan.0.TimeLimit = 6\nDrivMan.0.LatDyn = Step 20 0 1\n";

TEST(KVTTireCar, CornersLikeTheMagicFormulaCar)
{
    CarRun kvt = runCompact("circle_kvt", true, kCircle), mf = runCompact("circle_mf", false, kCircle);
    ASSERT_TRUE(ranThrough(kvt));
    ASSERT_TRUE(ranThrough(mf));
    const size_t k = kvt.at(5), m = mf.at(5);
    const double yawRate = kvt["Car.YawRate"][k], ay = kvt["Car.ay"][k], v = kvt["Car.v"][k];
    // Turning left on a steady circle.
    EXPECT_GT(yawRate, 0.1);
    EXPECT_GT(ay, 2);
    EXPECT_NEAR(v * yawRate, ay, 0.02 * ay);
    EXPECT_NEAR(yawRate, mf["Car.YawRate"][m], 0.15 * mf["Car.YawRate"][m]);
    EXPECT_NEAR(ay, mf["Car.ay"][m], 0.15 * mf["Car.ay"][m]);
    for (const char *w : kWheels) {
        const double fy = kvt[std::string("Car.Fy") + w][k], fyMF = mf[std::string("Car.Fy") + w][m];
        EXPECT_GT(fy, 0) << w; // pushing the car towards the circle's centre
        EXPECT_NEAR(fy, fyMF, 0.25 * fyMF + 50) << w;
        EXPECT_LT(kvt[std::string("Car.SlipAngle") + w][k], 0) << w;
    }
    // The outer wheels carry more.
    EXPECT_GT(kvt["Car.FzFR"][k], kvt["Car.FzFL"][k] + 200);
}

// Without a road the car runs on the flat ground of the rig mode, and so do KVTTIRE tires, which
// find their road themselves: the car coasts on and its tires carry its weight (they looked for
// a road and ended the run).
TEST(KVTTireCar, RunsOnTheFlatGroundWithoutARoad)
{
    CarRun r = runCompact("flat_kvt", true, "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\n", 400, "", false);
    ASSERT_TRUE(ranThrough(r));
    const size_t k = r.at(1.9);
    double sum = 0;
    for (const char *w : kWheels)
        sum += r[std::string("Car.Fz") + w][k];
    EXPECT_NEAR(sum, kMass * kG, 0.01 * kMass * kG);
    EXPECT_GT(r["Vhcl.v"][k], 19) << "m/s: coasting on";
}

TEST(KVTTireCar, LeavingTheRoadEndsTheRun)
{
    CarRun r = runCompact("offroad", true, "DrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = Step 180 0 0.5\n", 4);
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_NE(r.log.find("Vehicle leaves road at x="), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("(SP Sim/7)"), std::string::npos);
    ASSERT_FALSE(r.erg.empty());
    const std::vector<double> &time = r["Time"];
    ASSERT_FALSE(time.empty());
    EXPECT_LT(time.back(), 5); // ended long before the maneuver's 10 s
    EXPECT_GT(std::fabs(r["Vhcl.PoI.y"].back()), 3);
}

// A measured-data tire file whose measurement file is missing: the library reports it and the tire
// is refused, so the test run does not start; the program ends as after any failed start.
TEST(KVTTireCar, AnUnreadableTireFileFailsTheStartAndNotTheProgram)
{
    CarRun r = runCompact("unreadable", true, kBrake, 400, "**CHANNELS\nLONG\n**DATA\nData/Tire/missing.tdx\n");
    EXPECT_EQ(r.exitCode, 1) << r.log;
    EXPECT_NE(r.log.find("KVTTire: Could not open file Data/Tire/missing.tdx: No such file or directory"),
              std::string::npos)
        << r.log;
    EXPECT_NE(r.log.find("KVTTire: Could not read tyre measurement"), std::string::npos);
    EXPECT_EQ(r.log.find("Caught signal"), std::string::npos);
    EXPECT_TRUE(r.erg.empty()); // no run, no results
}

} // namespace
