// test_pt_dct_drive.cpp — a dual-clutch car through the real program: the example's Compact with
// the six-speed dual-clutch gearbox of the test data stands in first gear on the brake with the
// engine idling, then pulls away at half gas and shifts into second.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

const char *const kQuantities[] = {
    "Time", "DM.ManNo", "PT.GearBox.GearNo", "PT.Engine.rotv", "PT.TCU.DCT.Clutch.1.Pos", "Vhcl.v"};
constexpr double kIdle = 800 * 0.104719755;

// Standing in gear, clutch 1 lets go of the idling engine at once: started closed and opened at its
// slow rate, it dragged the engine down to 515 rpm and pushed the car against the brake to 0.34 m/s.
TEST(DCTDrive, StandsInGearOnTheBrakeWithTheEngineIdlingThenPullsAway)
{
    const fs::path project = apptest::copyExample("dct");
    const fs::path data = fs::path(VQ_TEST_DATA_DIR) / "automatic";
    fs::copy_file(data / "CompactDCT", project / "Data/Vehicle/CompactDCT");
    fs::copy_file(data / "DCTStand", project / "Data/TestRun/DCTStand");
    apptest::ProgramRun run;
    run.run(project, "DCTStand", 120000, kQuantities);
    ASSERT_TRUE(run.ok(kQuantities, 500));
    const auto &col = run.columns;
    double slowest = 1e9, fastest = 0;
    int held = 0; // samples after the first with clutch 1 not wholly open
    for (size_t k : run.rowsOf(0)) {
        slowest = std::min(slowest, col.at("PT.Engine.rotv")[k]);
        fastest = std::max(fastest, std::fabs(col.at("Vhcl.v")[k]));
        held += col.at("Time")[k] > 0 && col.at("PT.TCU.DCT.Clutch.1.Pos")[k] != 1;
        EXPECT_EQ(col.at("PT.GearBox.GearNo")[k], 1) << col.at("Time")[k];
    }
    EXPECT_EQ(held, 0);
    EXPECT_GT(slowest, 0.95 * kIdle);
    EXPECT_LT(fastest, 0.001);
    // Pulling away clutch 1 closes, and the car goes on in second.
    const std::vector<double> &gear = col.at("PT.GearBox.GearNo"), &clutch1 = col.at("PT.TCU.DCT.Clutch.1.Pos");
    const std::vector<size_t> pull = run.rowsOf(1);
    ASSERT_FALSE(pull.empty());
    EXPECT_TRUE(std::any_of(pull.begin(), pull.end(), [&](size_t k) { return gear[k] == 1 && clutch1[k] == 0; }));
    EXPECT_EQ(gear[pull.back()], 2);
    EXPECT_GT(col.at("Vhcl.v")[pull.back()], 8);
}

} // namespace
