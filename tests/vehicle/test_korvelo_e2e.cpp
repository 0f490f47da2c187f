// The example's Compact on four Korvelo tires (the synthetic 205/55 R16-like data set of
// tests/data/korvelo) in the real program, beside the same car on its Magic Formula 6.1 tires: a
// braked turn heats the tread's surface above its core, rolling straight on cools both again;
// a pressure written while the car drives stiffens the tires at once; a data set the kind refuses
// fails the start.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

const char *const kWheels[4] = {"FL", "FR", "RL", "RR"};
constexpr double kR0 = 0.316; // NomRadius of the data set

std::string straightRoad()
{
    return "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
           "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 2000\n"
           "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 400 400 0 0 0 0\n"
           "Link.0.LaneSection.0.LaneR.0 = 0 400 400 0 0 0 0\n"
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
    double at(const std::string &q, double t)
    {
        const std::vector<double> &time = (*this)["Time"];
        const size_t i = std::lower_bound(time.begin(), time.end(), t - 1e-6) - time.begin();
        const std::vector<double> &v = (*this)[q];
        return i < v.size() ? v[i] : NAN;
    }
};

// The Compact at 72 km/h in neutral on Korvelo tires (or its own), with these maneuver keys; the
// tire data set edited by `edit` when given.
CarRun runCompact(const std::string &tag, bool korvelo, const std::string &maneuver,
                  const std::function<void(std::string &)> &edit = {})
{
    CarRun r;
    const fs::path project = apptest::copyExample(tag);
    std::string tire = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "korvelo/Korvelo_205_55R16");
    if (edit)
        edit(tire);
    apptest::writeFile(project / "Data/Tire/Korvelo_205_55R16", tire);
    std::string car = apptest::slurpFile(project / "Data/Vehicle/Compact");
    if (korvelo)
        for (size_t at; (at = car.find("Compact_MF61")) != std::string::npos;)
            car.replace(at, 12, "Korvelo_205_55R16");
    apptest::writeFile(project / "Data/Vehicle/TestCompact", car);
    apptest::writeFile(project / "Data/Road/Road.rd6", straightRoad());
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\n"
                       "DStore.OutQuants = Time Car.* Vhcl.* Korvelo.*\n");
    apptest::addTestRun(project, "Run",
                        "Vehicle = TestCompact\nRoad.FName = Road.rd6\nRoad.VhclRoute = Road\n"
                        "Road.VhclStartPos = 100 0 0\nDrivMan.Init.Velocity = 72\n" +
                            maneuver);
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

// Braking at 0.12 in a left turn (75 degrees at the steering wheel, near the grip) for 2 s, then
// rolling straight on.
constexpr const char *kBrakedTurn =
    "DrivMan.nDMan = 2\nDrivMan.0.LongDyn = Manual\nDrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 75 0 0.5\n"
    "DrivMan.0.Cmds:\n\tTime=0.2 DVAwr DM.Brake Abs 10000 0.12\n"
    "DrivMan.1.LongDyn = Manual\nDrivMan.1.TimeLimit = 4.5\nDrivMan.1.LatDyn = Step 0 0 0.5\n"
    "DrivMan.1.Cmds:\n\tTime=0 DVAwr DM.Brake Abs 10000 0\n";

TEST(KorveloCar, ABrakedTurnHeatsTheTreadSurfaceAndRollingOnCoolsIt)
{
    CarRun kv = runCompact("turn_korvelo", true, kBrakedTurn), mf = runCompact("turn_mf", false, kBrakedTurn);
    ASSERT_TRUE(ranThrough(kv));
    ASSERT_TRUE(ranThrough(mf));
    EXPECT_GT(kv.at("Vhcl.v", 6.4), 10); // still rolling at the end
    for (const char *w : kWheels) {
        const std::string q = std::string("Korvelo.") + w + ".";
        // The tires start at the air's 20 degC.
        EXPECT_NEAR(kv.at(q + "TempSurf", 0), 20, 0.01) << w;
        // Sliding in the turn heats the surface, conduction reaches the inner face only slowly (the
        // inner rear wheel, braked least, by 2 degC).
        EXPECT_GT(kv.at(q + "TempSurf", 2), kv.at(q + "TempCore", 2) + 1.5) << w;
        EXPECT_GT(kv.at(q + "TempCoreAvg", 2), kv.at(q + "TempCore", 2)) << w;
        // Rolling straight, the air and the road take the heat away.
        const double peakSurf = kv.at(q + "TempSurf", 3.5), peakAvg = kv.at(q + "TempCoreAvg", 3.5);
        EXPECT_LT(kv.at(q + "TempSurf", 6.4), peakSurf - 0.5) << w;
        EXPECT_LT(kv.at(q + "TempSurf", 6.4), kv.at(q + "TempSurf", 5)) << w;
        EXPECT_LT(kv.at(q + "TempCoreAvg", 6.4), peakAvg) << w;
        EXPECT_NEAR(kv.at(q + "TempCore", 6.4), 20, 0.1) << w;
        EXPECT_NEAR(kv.at(q + "TempTrack", 6.4), 20, 1e-5) << w;
        // Forces with the Magic Formula car's signs: braking, and towards the turn's centre.
        for (double t : {1.0, 1.9}) {
            const std::string fx = std::string("Car.Fx") + w, fy = std::string("Car.Fy") + w;
            EXPECT_LT(kv.at(fx, t), 0) << w << " at " << t;
            EXPECT_LT(mf.at(fx, t), 0) << w << " at " << t;
            EXPECT_GT(kv.at(fy, t), 0) << w << " at " << t;
            EXPECT_GT(mf.at(fy, t), 0) << w << " at " << t;
        }
    }
    EXPECT_GT(kv.at("Car.YawRate", 2), 0.2);
    EXPECT_NEAR(kv.at("Car.YawRate", 6.4), 0, 0.01);
}

// The inflation pressure written from 1 s on: the radial stiffness, 91000 N/m per bar over
// 55000 N/m, carries each wheel's load on a smaller deflection.
TEST(KorveloCar, AWrittenPressureStiffensTheTires)
{
    CarRun r = runCompact("press", true,
                          "DrivMan.nDMan = 1\nDrivMan.0.LongDyn = Manual\nDrivMan.0.TimeLimit = 2\n"
                          "DrivMan.0.LatDyn = Step 0 0 0.5\nDrivMan.0.Cmds:\n"
                          "\tTime=1 DVAwr Korvelo.FL.Press Abs 10000 3.2\n");
    ASSERT_TRUE(ranThrough(r));
    EXPECT_NEAR(r.at("Korvelo.FL.Press", 0.9), 2.2, 1e-6);
    EXPECT_NEAR(r.at("Korvelo.FL.Press", 1.5), 3.2, 1e-6);
    EXPECT_NEAR(r.at("Korvelo.FR.Press", 1.5), 2.2, 1e-6);
    for (double t : {0.9, 1.9}) {
        const double c = t < 1 ? 91000 * 2.2 + 55000 : 91000 * 3.2 + 55000;
        const double fz = r.at("Car.FzFL", t);
        EXPECT_NEAR(fz, c * (kR0 - r.at("Car.WFL.Radius", t)), 0.01 * fz) << t;
    }
    const double fr = r.at("Car.FzFR", 1.9);
    EXPECT_NEAR(fr, (91000 * 2.2 + 55000) * (kR0 - r.at("Car.WFR.Radius", 1.9)), 0.01 * fr);
}

TEST(KorveloCar, ARefusedDataSetFailsTheStart)
{
    struct Case {
        const char *from, *to, *message;
    };
    const Case cases[] = {
        {"SolverMode = 2", "SolverMode = 3", "Tire 0 'Korvelo': supports only solvermode 1 or 2"},
        {"\t3.1\n", "\t3.0\n", "Wrong version of the tire parameters"},
    };
    for (const Case &c : cases) {
        CarRun r = runCompact("refused", true, "DrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n",
                              [&](std::string &tire) { tire.replace(tire.find(c.from), std::strlen(c.from), c.to); });
        EXPECT_EQ(r.exitCode, 1) << r.log;
        EXPECT_NE(r.log.find(c.message), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("Caught signal"), std::string::npos);
        EXPECT_TRUE(r.erg.empty());
    }
}

} // namespace
