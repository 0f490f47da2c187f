// test_lane_keeping_e2e.cpp — the lane keeping assistant in the real program on the example's
// Compact (its outer skin gives the left side first): with a road sensor it finds the lane of the
// circuit, and 0.3 m left of the lane centre at 80 km/h it steers to the right.
#include "app_process.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

const char *const kQuants[] = {"Time", "LatCtrl.LKAS.IsActive", "LatCtrl.DevDist", "LatCtrl.LKAS.AssistTrq"};

TEST(LaneKeepingRun, TheExampleCarIsSteeredTowardsTheLaneCentre)
{
    const fs::path project = apptest::copyExample("lanekeeping");
    const fs::path car = project / "Data/Vehicle";
    apptest::writeFile(car / "CompactLKAS", apptest::slurpFile(car / "Compact") +
                                                "Sensor.Road.N = 1\nSensor.Road.0.name = RP00\n"
                                                "Sensor.Line.N = 1\nSensor.Line.0.name = LN00\n"
                                                "Sensor.Line.0.pos = 2 0 1.2\nSensor.Line.0.rot = 0 0 0\n"
                                                "Sensor.Line.0.alpha = 60\nSensor.Line.0.theta = 40\n");
    apptest::addTestRun(project, "LKAS",
                        "Vehicle = CompactLKAS\nRoad.FName = Circuit.rd6\nRoad.VhclRoute = Circuit\n"
                        "Road.VhclStartPos = 10 -1.45 0\nDrivMan.Init.Velocity = 80\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl 80\n"
                        "VehicleControl.Kind = GenLatCtrl 1\nLatCtrl.LineDetectMode = RoadSensor\n"
                        "DStore.OutQuants = Time LatCtrl.LKAS.IsActive LatCtrl.DevDist LatCtrl.LKAS.AssistTrq\n");
    apptest::ProgramRun run;
    run.run(project, "LKAS", 120000, kQuants);
    ASSERT_TRUE(run.ok(kQuants, 10));
    const auto &active = run.columns.at("LatCtrl.LKAS.IsActive");
    EXPECT_EQ(active.back(), 1);
    EXPECT_NEAR(run.columns.at("LatCtrl.DevDist").back(), 0.3, 0.05);
    EXPECT_LT(run.columns.at("LatCtrl.LKAS.AssistTrq").back(), -0.1); // to the right
}

} // namespace
