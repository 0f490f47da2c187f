// test_pt_modelcheck.cpp — the powertrain model check: through the real program the example's
// Compact (a Generic powertrain with a manual gearbox) writes its forward and backward drive
// characteristics; each series starts where the engine turns 10 % above the driver's lower shift
// limit in first or reverse gear, where the brake then absorbs the engine's full-load power.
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

} // namespace

TEST(PTModelCheck, GenericCarWritesItsForwardAndBackwardCharacteristics)
{
    const fs::path p = apptest::copyExample("ptmc");
    apptest::writeFile(p / "Data/Misc/ModelCheck", "#INFOFILE1.1 - Do not remove this line!\n"
                                                   "VehicleChar_BeforePre.DoIt = 0\nVehicleChar_AfterPre.DoIt = 0\n"
                                                   "Brake.DoIt = 0\nPowerTrain.dVel = 20\n");
    apptest::AppProcess app(p, {"-mc", "HomeStraight"});
    ASSERT_EQ(app.wait(240000), 0) << app.output() << apptest::sessionLog(p);
    const fs::path dir = p / "SimOutput" / apptest::hostDir() / "ModelCheck";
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
