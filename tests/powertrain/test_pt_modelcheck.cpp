// test_pt_modelcheck.cpp — the powertrain model check: through the real program the example's
// Compact (a Generic powertrain with a manual gearbox) writes its forward and backward drive
// characteristics; each series starts where the engine turns 10 % above the driver's lower shift
// limit in first or reverse gear, where the brake then absorbs the engine's full-load power. A
// battery-electric car started by its button writes its electric series.
#include "app_process.h"
#include "pt_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Table {
    std::vector<std::string> names, units;
    std::vector<std::vector<double>> rows;
};

Table readTable(const fs::path &file)
{
    Table t;
    std::istringstream in(apptest::slurpFile(file));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string w;
        if (line.rfind("#Name", 0) == 0) {
            words >> w;
            while (words >> w)
                t.names.push_back(w);
        } else if (line.rfind("#Unit", 0) == 0) {
            words >> w;
            while (words >> w)
                t.units.push_back(w);
        } else if (!line.empty() && line[0] != '#') {
            std::vector<double> row;
            double v;
            while (words >> v)
                row.push_back(v);
            t.rows.push_back(row);
        }
    }
    return t;
}

// The powertrain's check alone, in steps of 20 km/h, on the project's "HomeStraight"; dir: the
// model-check directory.
void runPowerTrainCheck(const fs::path &p, fs::path &dir)
{
    apptest::writeFile(p / "Data/Misc/ModelCheck", "#INFOFILE1.1 - Do not remove this line!\n"
                                                   "VehicleChar_BeforePre.DoIt = 0\nVehicleChar_AfterPre.DoIt = 0\n"
                                                   "Brake.DoIt = 0\nPowerTrain.dVel = 20\n");
    apptest::AppProcess app(p, {"-mc", "HomeStraight"});
    ASSERT_EQ(app.wait(240000), 0) << app.output() << apptest::sessionLog(p);
    dir = p / "SimOutput" / apptest::hostDir() / "ModelCheck";
}

} // namespace

TEST(PTModelCheck, GenericCarWritesItsForwardAndBackwardCharacteristics)
{
    const fs::path p = apptest::copyExample("ptmc");
    fs::path dir;
    ASSERT_NO_FATAL_FAILURE(runPowerTrainCheck(p, dir));
    const Table fwd = readTable(dir / "PowerTrain_Engine_for.dat"),
                back = readTable(dir / "PowerTrain_Engine_back.dat");
    ASSERT_GE(fwd.rows.size(), 5u);
    ASSERT_GE(back.rows.size(), 2u);
    EXPECT_EQ(fwd.names, (std::vector<std::string>{"vVehicle", "Frc_drive", "Pwr_drive"}));
    EXPECT_EQ(fwd.units, (std::vector<std::string>{"km/h", "N", "kW"}));
    EXPECT_NE(apptest::slurpFile(dir / "PowerTrain_Engine_for.dat.info").find("Vehicle.MassTotal =  1160"),
              std::string::npos);

    // The first point: the engine at 1.1 x 1500 rpm at full load (the full-load torque between
    // 100 Nm at 500 rpm and 200 Nm at 2000 rpm), in first gear (3.5) and reverse (3.2).
    const double w = 1.1 * 1500 * 0.104719755, trq = 100 + 100 * (1650 - 500) / 1500.0;
    for (const Table *t : {&fwd, &back}) {
        EXPECT_NEAR(t->rows[0][2], w * trq / 1000, 0.05);
        for (const std::vector<double> &r : t->rows) {
            ASSERT_EQ(r.size(), 3u);
            EXPECT_NEAR(r[2] * 1000, r[1] * r[0] / 3.6, 1e-3 * r[2] * 1000 + 1) << r[0];
        }
    }
    EXPECT_NEAR(back.rows[0][0] / fwd.rows[0][0], 3.5 / 3.2, 1e-4);
    // Steps of 20 km/h until a speed can no longer be held, then steps of 0.05 km/h.
    EXPECT_NEAR(fwd.rows[1][0] - fwd.rows[0][0], 20, 1e-3);
    const auto &last = fwd.rows.back(), &before = fwd.rows[fwd.rows.size() - 2];
    EXPECT_NEAR(last[0] - before[0], 0.05, 1e-3);
    // At the top the engine reaches the end of its full-load curve (0 Nm at 6500 rpm).
    EXPECT_LT(last[1], 0.05 * fwd.rows[0][1]);
}

// A battery-electric car started by its start/stop button, a trailer on its hook: the operator
// leaves the button pressed when the car is ready, which turned the powertrain off again at once,
// and both series stayed empty. The motor's 300 Nm through 3 x 3 drive the car up to its corner
// speed, its 90 kW beyond; the mass in the files' information is the car's and the trailer's.
TEST(PTModelCheck, ButtonStartedElectricCarWritesItsCharacteristicsWithTheTrailersMass)
{
    const fs::path p = apptest::copyExample("ptmc-bev");
    apptest::writeFile(p / "Data/Vehicle/Car", apptest::compactWithoutPowerTrain(false) +
                                                   apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "hybrid/BEVKeys"));
    ASSERT_TRUE(
        apptest::replaceLine(p / "Data/TestRun/HomeStraight", "Vehicle = ", "Vehicle = Car\nTrailer = LightTrailer"));
    fs::path dir;
    ASSERT_NO_FATAL_FAILURE(runPowerTrainCheck(p, dir));
    EXPECT_FALSE(fs::exists(dir / "PowerTrain_Engine_for.dat"));
    for (const char *name : {"PowerTrain_Elec_for.dat", "PowerTrain_Elec_back.dat"}) {
        SCOPED_TRACE(name);
        const Table t = readTable(dir / name);
        ASSERT_GE(t.rows.size(), 7u);
        EXPECT_NE(apptest::slurpFile(dir / (std::string(name) + ".info")).find("Vehicle.MassTotal =  1910"),
                  std::string::npos);
        EXPECT_NEAR(t.rows[0][0], 5, 1e-9);
        EXPECT_NEAR(t.rows[1][0], 25, 1e-9);
        EXPECT_NEAR(t.rows[1][1], t.rows[0][1], 1e-3 * t.rows[0][1]); // the motor's torque limit
        for (size_t k = 2; k < 7; k++)                                // 45 .. 125 km/h: its power limit
            EXPECT_NEAR(t.rows[k][2], 90, 0.1) << t.rows[k][0];
    }
}

namespace {

class PTModelCheckSkip : public pttest::PTTest {};

} // namespace

TEST_F(PTModelCheckSkip, SkippedWhenSwitchedOffOrForAnyHybrid)
{
    struct Case {
        const char *key, *value;
        int ptKind;
    } cases[] = {{"PowerTrain.DoIt", "0", PTKind_Generic},
                 {"EngineTrq.DoIt", "0", PTKind_Generic},
                 {"PowerTrain.DoIt", "1", PTKind_HEV_Any}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        tInfos *mc = InfoNew();
        InfoSetStr(mc, c.key, c.value);
        Vehicle.Cfg.PTKind = c.ptKind;
        EXPECT_EQ(DoMC_PowerTrain(mc), 1);
        InfoDelete(mc);
    }
    Vehicle.Cfg.PTKind = 0;
}
