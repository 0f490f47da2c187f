// test_pt_rolling_start.cpp — the example's Compact with the automatic, continuously variable,
// hybrid and battery-electric powertrains of tests/data, started at speed on a straight road through
// the real program, in neutral and in drive, under the speed controller and under the driver model:
// no start blows up, none brakes the car, the engine never races and the speed holds.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

using apptest::AppProcess;
namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {"Time", "Car.ax", "Vhcl.v", "PT.Engine.rotv"};

// The example Compact's keys without its powertrain (but its engine, when asked for), then the
// keys of a file of tests/data/hybrid.
std::string hybridCar(const char *keysFile, bool keepEngine)
{
    return apptest::compactWithoutPowerTrain(keepEngine) +
           apptest::slurpFile(fs::path(VQ_TEST_DATA_DIR) / "hybrid" / keysFile);
}

struct StartRun {
    std::string name;
    double v0; // m/s
    std::unique_ptr<AppProcess> app;
    fs::path out;
};

// One start's result: exit 0 without an error; in the first 2 s no 50 ms of braking beyond 1.5 m/s^2
// and the engine below 5000 rpm; for 4 s within 3.5 km/h of the start speed (the Compact's drag
// takes 0.9 km/h a second at 100 km/h until a drive taken over in neutral pulls).
void checkStart(StartRun &r)
{
    const int code = r.app->wait(600000);
    const std::string output = r.app->output();
    ASSERT_EQ(code, 0) << output;
    EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
    const std::vector<fs::path> ergs = apptest::resultFiles(r.out, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    const std::vector<double> t = apptest::ergColumn(ergs[0], "Time"), ax = apptest::ergColumn(ergs[0], "Car.ax"),
                              speed = apptest::ergColumn(ergs[0], "Vhcl.v"),
                              engine = apptest::ergColumn(ergs[0], "PT.Engine.rotv");
    ASSERT_GT(t.size(), 3900u);
    ASSERT_TRUE(ax.size() == t.size() && speed.size() == t.size() && engine.size() == t.size());
    double worst = 0, worstAt = 0, fastest = 0, farthest = 0, farthestAt = 0;
    for (size_t k = 0; k < t.size() && t[k] <= 4; k++) {
        if (std::fabs(speed[k] - r.v0) > farthest) {
            farthest = std::fabs(speed[k] - r.v0);
            farthestAt = t[k];
        }
        if (t[k] > 2)
            continue;
        fastest = std::max(fastest, engine[k]);
        if (k + 50 <= t.size() && t[k + 49] <= 2) {
            double sum = 0;
            for (size_t j = k; j < k + 50; j++)
                sum += ax[j];
            if (sum / 50 < worst) {
                worst = sum / 50;
                worstAt = t[k];
            }
        }
    }
    EXPECT_GE(worst, -1.5) << "m/s^2, the 50 ms from t = " << worstAt << " s";
    EXPECT_LT(fastest * 30 / M_PI, 5000) << "rpm";
    EXPECT_LE(farthest * 3.6, 3.5) << "km/h off at t = " << farthestAt << " s";
}

} // namespace

// Speeds x powertrains x speed controller or driver x neutral or drive, each start checked as
// above. The automatic blew up from neutral at 70 km/h and above, raced to 9600 rpm in first gear
// in drive at 80 km/h and braked on its shifts up; the CVT braked at 5 to 6 m/s^2 for 50 ms when
// its ratio jumped; the power-split hybrid swung its planetary gear and the car with it, the
// axle-split one braked while its clutch spun its standing motor up past its top speed. At 5 to
// 14 km/h the driver took the rolling car for one about to start and braked it nearly to a stop.
TEST(RollingStart, EveryPowertrainStartsAtSpeedWithoutAJolt)
{
    const fs::path project = apptest::copyExample("rolling");
    apptest::writeFile(project / "Data/Road/Straight.rd6", apptest::kStraight3km);
    const fs::path automatic = fs::path(VQ_TEST_DATA_DIR) / "automatic";
    const struct Car {
        const char *name;
        std::string keys;
    } cars[] = {
        {"CompactAuto", apptest::slurpFile(automatic / "CompactAuto")},
        {"CompactCVT", apptest::slurpFile(automatic / "CompactCVT")},
        {"ParallelHybrid", hybridCar("ParallelKeys", true)},
        {"PowerSplitHybrid", hybridCar("PowerSplitKeys", true)},
        {"AxleSplitHybrid", hybridCar("AxleSplitKeys", true)},
        {"SerialHybrid", hybridCar("SerialKeys", true)},
        {"BatteryElectric", hybridCar("BEVKeys", false)},
    };
    for (const Car &c : cars)
        apptest::writeFile(project / "Data/Vehicle" / c.name, c.keys);
    std::string outQuants = "DStore.OutQuants =";
    for (const char *q : kQuantities)
        outQuants += std::string(" ") + q;

    struct Case {
        const char *car;
        int kmh;
        bool driver;
        int gear; // 0 neutral, 1 drive
    };
    std::vector<Case> cases;
    for (const Car &c : cars)
        for (int kmh : {5, 8, 10, 14, 20, 60, 80, 100})
            for (bool driver : {false, true})
                for (int gear : {0, 1})
                    cases.push_back({c.name, kmh, driver, gear});

    // Eight programs at a time.
    for (size_t first = 0; first < cases.size(); first += 8) {
        std::vector<StartRun> runs;
        for (size_t n = first; n < std::min(first + 8, cases.size()); n++) {
            const Case &c = cases[n];
            const std::string v = std::to_string(c.kmh);
            StartRun r;
            r.v0 = c.kmh / 3.6;
            r.name = std::string(c.car) + "_" + v + (c.driver ? "_Driver" : "_VelControl") + (c.gear ? "_D" : "_N");
            std::string keys = std::string("Vehicle = ") + c.car +
                               "\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
                               "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.Velocity = " +
                               v + "\nDrivMan.Init.GearNo = " + std::to_string(c.gear) +
                               "\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 4\n";
            if (c.driver)
                keys += "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = Driver\nDriver.ParamIdent = KVTDriver 5\n"
                        "Driver.Long.CruisingSpeed = " +
                        v + "\n";
            else
                keys += "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl " + v + " 0 1 0 1 0\n";
            apptest::addTestRun(project, r.name, keys + "DStore.dtFile = 0.001\n" + outQuants + "\n");
            r.out = project / "Runs" / r.name;
            r.app = std::make_unique<AppProcess>(
                project, std::vector<std::string>{"-dstore", "-simoutput", (r.out / "SimOutput").string(), r.name});
            runs.push_back(std::move(r));
        }
        for (StartRun &r : runs) {
            SCOPED_TRACE(r.name);
            checkStart(r);
        }
    }
}
