// The conventional car run twice in one program: the second run starts from nothing of the first,
// so its result file equals the first one byte by byte, quantity by quantity; and every stored
// value is a number.
#include "conv_car.h"
#include "core_run_util.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

namespace fs = std::filesystem;

class ConvCarTwice : public coretest::CoreRun {
protected:
    // The car's test run started twice in one program; the two result files in their order.
    std::vector<fs::path> runTwice(const std::string &keys)
    {
        convcar::addToProject(project);
        simParams(keys + "DStore.dtFile = 0.01\nDStore.OutQuants = Time DM.* VC.* Vhcl.* PT.* Brake.* Car.*\n");
        testRun("ConvCar", convcar::testRun(60, 5));
        startUp();
        for (unsigned startNo = 2; startNo <= 3; startNo++) {
            start("ConvCar");
            SimCore.StoreMode = 2; // the results of every run
            EXPECT_TRUE(
                cycleUntil([startNo] { return SimCore.State == SCState_Idle && SimCore.StartNo == startNo; }, 300))
                << sessionLog();
        }
        const std::string log = sessionLog();
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
        std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
        std::sort(ergs.begin(), ergs.end()); // named by their start time
        return ergs;
    }
};

TEST_F(ConvCarTwice, TheSecondRunRepeatsTheFirst)
{
    const std::vector<fs::path> ergs = runTwice("");
    ASSERT_EQ(ergs.size(), 2u);
    const auto layout = apptest::ergLayout(ergs[0]);
    ASSERT_EQ(apptest::ergLayout(ergs[1]), layout);
    size_t rowSize = 0;
    for (const auto &q : layout)
        rowSize += q.size;
    const std::string first = apptest::slurpFile(ergs[0]), second = apptest::slurpFile(ergs[1]);
    ASSERT_GT(layout.size(), 500u);
    ASSERT_GT(first.size(), 16 + 1000 * rowSize); // 14.5 s every 10 ms
    ASSERT_EQ(second.size(), first.size());
    // Every value of the car, its brake, its powertrain and its driver is a number.
    for (size_t row = 16, n = 0; row + rowSize <= first.size(); row += rowSize, n++) {
        size_t at = row;
        for (const apptest::ErgQuantity &q : layout) {
            double v = 0;
            if (q.type == "Double") {
                memcpy(&v, first.data() + at, 8);
            } else if (q.type == "Float") {
                float f;
                memcpy(&f, first.data() + at, 4);
                v = f;
            }
            ASSERT_TRUE(std::isfinite(v)) << q.name << " in sample " << n;
            at += q.size;
        }
    }
    const auto diff = std::mismatch(first.begin() + 16, first.end(), second.begin() + 16);
    if (diff.first != first.end()) {
        const size_t offset = (size_t)(diff.first - first.begin()) - 16, row = offset / rowSize;
        size_t pos = offset % rowSize, q = 0;
        while (pos >= layout[q].size)
            pos -= layout[q++].size;
        ADD_FAILURE() << layout[q].name << " differs first in sample " << row;
    }
}

// A kept car (the vehicle not read again) starts as at its first run: on its springs, with released
// brakes, and with its powertrain switched off so that the operator starts the engine during the
// start, as in a new program. The body was once placed on the suspension deflections where the
// previous run ended, the brake kept the 40 bar the first run ended with, and the powertrain started
// with the engine speed where the previous run ended (or, created anew, off with the park brake on
// into the run, the operator seeing the previous run's "drive").
// Not byte for byte: the tires keep their stand-still creep from the end of the previous run, which
// moves the car by a fraction of a millimetre per second in the first samples and the lateral state
// at round-off level (yaw below 1e-11 rad, whose angles of near-zero vectors flip).
TEST_F(ConvCarTwice, AKeptCarStartsAsAtItsFirstRun)
{
    const std::vector<fs::path> ergs = runTwice("Vehicle.Reload = Skip\n");
    ASSERT_EQ(ergs.size(), 2u);
    for (const fs::path &erg : ergs) {
        const std::vector<double> pFL = apptest::ergColumn(erg, "Brake.Hyd.Sys.pWB_FL");
        ASSERT_GT(pFL.size(), 1000u);
        EXPECT_NEAR(pFL.front(), 0, 1e-9);
        EXPECT_NEAR(pFL.back(), 40, 0.1); // pedal 0.4 at the end of the run
    }
    auto columns = [&](const char *q) {
        std::pair<std::vector<double>, std::vector<double>> c{apptest::ergColumn(ergs[0], q),
                                                              apptest::ergColumn(ergs[1], q)};
        EXPECT_GT(c.first.size(), 1000u) << q;
        EXPECT_EQ(c.second.size(), c.first.size()) << q;
        c.second.resize(c.first.size());
        return c;
    };
    // The first 0.1 s of the body and the tires.
    for (const char *q : {"Car.Fr1.tz", "Car.CFL.q0", "Car.CRR.q0", "Car.CFL.Tire.FrcC.z", "Car.CRR.Tire.FrcC.z"}) {
        const auto [first, second] = columns(q);
        for (size_t k = 0; k < 10 && k < first.size(); k++)
            EXPECT_NEAR(second[k], first[k], 1e-4 + 0.01 * std::fabs(first[k])) << q << " in sample " << k;
    }
    // The engine from the same speed, the car at the same pace through the whole run.
    const struct {
        const char *name;
        double tol;
    } paced[] = {{"PT.Engine.rotv", 0.05}, {"Car.v", 0.01}, {"Car.Distance", 0.01}};
    for (const auto &q : paced) {
        const auto [first, second] = columns(q.name);
        ASSERT_FALSE(first.empty()) << q.name;
        EXPECT_EQ(second[0], first[0]) << q.name;
        for (size_t k = 0; k < first.size(); k++)
            ASSERT_NEAR(second[k], first[k], q.tol) << q.name << " in sample " << k;
    }
    // The operation state, the gears and the operator's controls, sample by sample.
    for (const char *q :
         {"PT.Control.OperationState", "PT.GearBox.GearNo", "DM.Key", "DM.BrakePark", "DM.GearNo", "DM.Clutch"}) {
        const auto [first, second] = columns(q);
        for (size_t k = 0; k < first.size(); k++)
            ASSERT_EQ(second[k], first[k]) << q << " in sample " << k;
    }
}

} // namespace
