// End-to-end test of the brake in the program: a car of the example project with a hydraulic brake
// gets a brake-pedal step through the maneuver and the vehicle control; the result file shows the
// pedal, the wheel pressure after its response time and the wheel torque.
#include "app_process.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using apptest::AppProcess;
namespace fs = std::filesystem;

TEST(BrakeE2E, PedalStepFromVehicleControlBuildsWheelPressureAndTorque)
{
    zaftest::brokerPort();
    zaftest::ThreadBroker broker;
    ASSERT_TRUE(broker.running());
    fs::path project = apptest::copyExample();
    apptest::writeFile(project / "Data/Config/SimParameters",
                       "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-SimParameters 3\n"
                       "SimParam.DeltaT = 0.001\nDStore.dtFile = 0.001\n"
                       "DStore.OutQuants = Time DM.Brake VC.Brake Brake.Pedal Brake.Hyd.Sys.pWB_FL Brake.Trq_WB_FL "
                       "Brake.Trq_WB_RR\n");
    // The example's car with a hydraulic brake.
    apptest::writeFile(project / "Data/Vehicle/BrakeCar",
                       apptest::slurpFile(project / "Data/Vehicle/DemoCar") +
                           "Brake.Kind = Hyd 1\nBrake.System.Kind = PresDistrib 1\nBrake.System.PedalAct2pMC = 100\n"
                           "Brake.System.pWB2Trq = 10 10 5 5\n");
    apptest::addTestRun(project, "BrakeStep",
                        "Vehicle = BrakeCar\nDrivMan.Init.Velocity = 0\nDrivMan.nDMan = 1\n"
                        "DrivMan.0.TimeLimit = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"
                        "DrivMan.0.Cmds:\n\tTime=0.5 DVAwr DM.Brake Abs 2000 0.6\n");
    AppProcess app(project, {"-dstore", "BrakeStep"});
    ASSERT_EQ(app.wait(60000), 0) << app.output();
    std::string log = apptest::sessionLog(project);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

    const std::vector<fs::path> ergs = apptest::resultFiles(project, ".erg");
    ASSERT_EQ(ergs.size(), 1u);
    auto column = [&](const char *name) { return apptest::ergColumn(ergs[0], name); };
    const std::vector<double> time = column("Time"), vc = column("VC.Brake"), pedal = column("Brake.Pedal"),
                              pWB = column("Brake.Hyd.Sys.pWB_FL"), fl = column("Brake.Trq_WB_FL"),
                              rr = column("Brake.Trq_WB_RR");
    ASSERT_GT(time.size(), 900u);
    ASSERT_EQ(pWB.size(), time.size());
    size_t step = std::find_if(pedal.begin(), pedal.end(), [](double p) { return p > 0; }) - pedal.begin();
    ASSERT_LT(step, time.size() - 300);
    EXPECT_NEAR(time[step], 0.5, 0.01);
    EXPECT_FLOAT_EQ(vc[step], 0.6);
    EXPECT_FLOAT_EQ(pedal[step], 0.6);
    // No pressure before the step: what the lag keeps from the start decays to exactly 0, never
    // through denormal numbers; none for the 5 ms response time, then the lag towards 60 bar.
    for (size_t k = 0; k < step; k++) {
        EXPECT_NEAR(pWB[k], 0, 1e-9) << k;
        EXPECT_TRUE(pWB[k] == 0 || std::fabs(pWB[k]) >= 1e-30) << k << ": " << pWB[k];
    }
    EXPECT_EQ(pWB[step - 1], 0);
    EXPECT_EQ(fl[step - 1], 0);
    for (size_t k = step; k < step + 5; k++)
        EXPECT_EQ(pWB[k], 0) << k;
    EXPECT_GT(pWB[step + 7], 0);
    EXPECT_GT(pWB[step + 40], 15);
    EXPECT_NEAR(pWB[step + 299], 60, 0.5);
    for (size_t k = step; k < step + 300; k++) {
        EXPECT_NEAR(fl[k], 10 * pWB[k], 1e-3 * (1 + fl[k])) << k;
        EXPECT_NEAR(rr[k], 5 * pWB[k], 1e-3 * (1 + rr[k])) << k;
    }
}

} // namespace
