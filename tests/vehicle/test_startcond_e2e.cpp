// The car's start in the real program: a run of the example car on a straight route at 50 km/h
// starts in static equilibrium (tires carrying the weight, wheels rolling, no drop); a model-check
// run writes the design file exactly as worked out for the example car; a faulty start condition
// or a start position the road cannot place fails the start and the program.
#include "app_process.h"
#include "straight_road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

constexpr double kMass = 1160.004; // body, four carriers with their wheels, 1 g per Dummy tire
constexpr double kVelocity = 50 / 3.6;

using vhcltest::kStraightRoad; // the checks of distance and road sensing free of curvature

fs::path project(const std::string &tag, const std::string &extraKeys)
{
    const fs::path p = apptest::copyExample(tag);
    apptest::writeFile(p / "Data/Road/Straight.rd6", kStraightRoad);
    apptest::writeFile(p / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.01\nDStore.OutQuants = Time Car.* Vhcl.*\n");
    apptest::addTestRun(p, "Start",
                        "Vehicle = DemoCar\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                        "DrivMan.Init.Velocity = 50\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 1\n"
                        "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n" +
                            extraKeys);
    return p;
}

TEST(StartCondE2E, CarStartsInStaticEquilibriumAtItsStartSpeed)
{
    const fs::path p = project("equilibrium", "");
    AppProcess app(p, {"-dstore", "-c", "Start"}); // -c traces the start's stages
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    const std::string log = apptest::sessionLog(p);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    // The wheels' speeds of the start state, as the last wheel trace of the start shows them.
    const size_t at = log.rfind("TireRim rotv:");
    ASSERT_NE(at, std::string::npos) << log;
    std::istringstream rims(log.substr(at + 13, log.find("rad/s", at) - at - 13));
    int n = 0;
    for (double rotv; rims >> rotv; n++)
        EXPECT_NEAR(rotv, kVelocity / 0.31, 1e-4) << n;
    EXPECT_EQ(n, 4);
    const std::vector<fs::path> ergs = apptest::resultFiles(p, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    auto col = [&](const std::string &q) { return apptest::ergColumn(ergs[0], q); };
    const std::vector<double> phase = col("Car.SimPhase"), t = col("Time"), x = col("Car.Fr1.tx"),
                              y = col("Car.Fr1.ty"), z = col("Car.Fr1.tz");
    ASSERT_GT(z.size(), 90u);
    ASSERT_EQ(phase.size(), z.size());
    EXPECT_EQ(phase[0], 7);
    const double weight = 9.806 * kMass;
    double sum = 0;
    for (const char *w : {"FL", "FR", "RL", "RR"}) {
        SCOPED_TRACE(w);
        const std::vector<double> fz = col(std::string("Car.Fz") + w),
                                  radius = col(std::string("Car.W") + w + ".Radius");
        ASSERT_FALSE(fz.empty() || radius.empty());
        sum += fz[0];
        // The Dummy tire: radial stiffness 200 N/mm from a radius of 0.31 m.
        EXPECT_NEAR(radius[0], 0.31 - fz[0] / 200000, 1e-6);
    }
    EXPECT_NEAR(sum, weight, 1e-4 * weight);
    double worst = 0;
    for (size_t i = 0; i < t.size() && t[i] <= 1.0; i++) {
        worst = std::fmax(worst, std::fabs(z[i] - z[0]));
        worst = std::fmax(worst, std::fabs(y[i] - y[0]));
        worst = std::fmax(worst, std::fabs(x[i] - x[0] - kVelocity * (t[i] - t[0])));
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(StartCondE2E, ModelCheckRunWritesTheDesignCharacteristics)
{
    const fs::path p = project("modelcheck", "");
    apptest::writeFile(p / "Data/Misc/ModelCheck", "#INFOFILE1.1 - Do not remove this line!\n"
                                                   "VehicleChar_BeforePre.DoIt = 1\nVehicleChar_AfterPre.DoIt = 1\n"
                                                   "Brake.DoIt = 0\n");
    AppProcess app(p, {"-mc", "Start"});
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    const fs::path dir = p / "SimOutput" / apptest::hostDir() / "ModelCheck";
    std::string text = apptest::slurpFile(dir / "ModelCheck.txt");
    text = std::regex_replace(text, std::regex("Creation Date     :  [0-9-]+  [0-9:]+"), "Creation Date     :  DATE");
    const std::string design = apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "startcond/ModelCheck.txt");
    ASSERT_GE(text.size(), design.size());
    EXPECT_EQ(text.substr(0, design.size()), design);
    // The equilibrium section follows: the tires carry the car's weight, the springs are compressed.
    const std::string after = text.substr(design.size());
    EXPECT_EQ(after.rfind("\n\n\n####", 0), 0u) << after.substr(0, 200);
    EXPECT_NE(after.find("# Vehicle Characteristics in Equilibrium Configuration"), std::string::npos);
    std::smatch m;
    double sum = 0;
    std::string rest = after;
    while (std::regex_search(rest, m, std::regex("Normal force +N +([0-9.]+)"))) {
        sum += std::stod(m[1]);
        rest = m.suffix();
    }
    EXPECT_NEAR(sum, 9.806 * 1160, 0.01);
    EXPECT_TRUE(fs::exists(dir / "ModelCheck")); // the parameters beside the results
}

// A faulty start condition fails the car's creation; a start so near the route's end that the road
// ahead of it cannot be evaluated fails the equilibrium in start position with the road's message.
TEST(StartCondE2E, FailingStartFailsTheProgram)
{
    struct Case {
        const char *tag, *keys, *message;
    } cases[] = {
        {"faulty", "VhclStartCond.Fr1.t_0 = - 1\n",
         "Start Conditions: Syntax error in '- 1', key 'VhclStartCond.Fr1.t_0'"},
        {"route-end", "Road.VhclStartPos = 999.8 0 0\n", "StartCondition: failed to get start position on route 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tag);
        const fs::path p = project(c.tag, c.keys);
        AppProcess app(p, {"Start"});
        EXPECT_EQ(app.wait(60000), 1) << app.output();
        const std::string log = apptest::sessionLog(p);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

} // namespace
