// The trailer brakes in the real program: the Compact brakes hard from 50 km/h towing the two-axle
// semitrailer (on tires without grip, which the trailer's brakes do not slow: the brakes' torques
// are what is looked at). The overrun brake gives torque only while the trailer pushes against its hitch beyond
// Fmin, at once without delay and to 0 in the cycle the push falls short; the hydraulic brake gives
// none before the pedal's start plus its response time, and says so when its build-up time is cut
// to 80 ms; a trailer without brake keys brakes no wheel.
#include "trailer_e2e_util.h"

namespace {

using namespace trailere2e;

constexpr double kRadius = 0.31; // the Dummy tire's rolling radius

// 2 s at 50 km/h, then 1.5 s of full braking with the clutch pressed, then 1 s released.
std::string braking()
{
    return "Vehicle = Compact\nTrailer = Semi2Axle\nRoad.FName = Straight.rd6\nRoad.VhclRoute = Straight\n"
           "Road.VhclStartPos = 20 0 0\nDrivMan.Init.Velocity = 50\nDrivMan.Init.GearNo = 3\nDrivMan.nDMan = 3\n"
           "DrivMan.0.TimeLimit = 2\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = VelControl 50\n"
           "DrivMan.1.TimeLimit = 1.5\nDrivMan.1.LatDyn = Step 0\nDrivMan.1.LongDyn = Manual\n"
           "DrivMan.1.Brake = 1 0 0.2\nDrivMan.1.Clutch = 1 0 0.1\n"
           "DrivMan.2.TimeLimit = 1\nDrivMan.2.LatDyn = Step 0\nDrivMan.2.LongDyn = Manual\nDrivMan.2.Clutch = 1 0 0\n"
           "DStore.dtFile = 0.001\nDStore.OutQuants = Time Car.* Tr.* Brake.*\n";
}

AppRun brakeRun(const std::string &tag, const std::string &trailerKeys)
{
    return runApp({tag, braking(), "", trailerKeys, "", {}});
}

// Without delay the torque of each row is the push beyond Fmin times the ratio and the radius,
// shared by the four wheels; whenever the push falls short of Fmin it is 0 in that very row.
TEST(TrailerBrakeE2E, OverrunBrakesOnlyWhileTheTrailerPushesBeyondFmin)
{
    const AppRun r = brakeRun("overrun", "Brake.Kind = Overrun\nBrake.Ratio = 3\nBrake.Fmin = 400\nBrake.Delay = 0\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    const std::vector<double> F = r.column("Tr.Hitch.Frc2Tr.x_1"), T = r.column("Tr.Brake.Trq_WB_FL");
    const std::vector<double> T3 = r.column("Tr.Brake.Trq_WB_RR"), tot = r.column("Tr.Brake.Trq_RR_tot");
    ASSERT_GT(F.size(), 4000u);
    int braked = 0, switched = 0;
    const std::vector<double> time = r.column("Time");
    for (size_t k = 0; k < F.size(); k++) {
        const double expected = F[k] > -400 ? 0.0 : (-F[k] - 400) * 3 * kRadius / 4;
        ASSERT_NEAR(T[k], expected, 1e-4 * (1 + expected)) << "row " << k;
        ASSERT_EQ(T3[k], T[k]) << "row " << k;
        ASSERT_EQ(tot[k], T3[k]) << "row " << k;
        braked += T[k] > 0 && time[k] > 2 && time[k] < 3.5;
        switched += k > 0 && (T[k - 1] > 0) != (T[k] > 0);
    }
    EXPECT_GT(braked, 500) << "rows: the trailer pushed while the car braked";
    EXPECT_GE(switched, 1) << "the torque came on in the row the push passed Fmin";
}

// The pedal reaches the trailer's hydraulic brake at once, the torque only after the response time
// of 50 ms; a build-up time below 80 ms is taken as 80 ms, with a warning.
TEST(TrailerBrakeE2E, HydraulicBrakeGivesNoTorqueBeforeItsResponseTime)
{
    const AppRun r = brakeRun("hyd", "Brake.Kind = Hyd\nBrake.System.Kind = PresDistrib\nBrake.System.pMC2Trq:\n"
                                     "\t10\n\t10\n\t8\n\t8\nBrake.System.tBuildUp = 0.05\n");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    EXPECT_EQ(r.log.find("ERROR"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("WARNING\t\tHydBrakeSystem 'TrPresDistrib': build-up time can only be zero or greater than "
                         "80ms. Time is corrected to 80ms"),
              std::string::npos)
        << r.log;
    const std::vector<double> time = r.column("Time"), pedal = r.column("Brake.Pedal"),
                              T = r.column("Tr.Brake.Trq_WB_FL");
    const std::vector<double> pMC = r.column("Tr.Brake.Hyd.Sys.pMC");
    ASSERT_GT(time.size(), 4000u);
    size_t start = 0;
    while (start < pedal.size() && pedal[start] <= 1e-6)
        start++;
    ASSERT_LT(start, pedal.size());
    const double t0 = time[start];
    EXPECT_NEAR(t0, 2.0, 0.01);
    size_t first = start;
    while (first < T.size() && T[first] == 0)
        first++;
    ASSERT_LT(first, T.size());
    EXPECT_GE(time[first], t0 + 0.05 - 1e-6);
    EXPECT_LE(time[first], t0 + 0.05 + 0.0025);
    EXPECT_GT(pMC[start], 0.0); // the pressure is demanded at once
    EXPECT_GT(T[first + 200], 0.5 * 10 * 100 * pedal[first + 200]);
}

// A trailer data set without brake keys: no brake, while the car brakes hard.
TEST(TrailerBrakeE2E, WithoutBrakeKeysTheTrailerBrakesNoWheel)
{
    const AppRun r = brakeRun("nobrake", "");
    ASSERT_EQ(r.exitCode, 0) << r.log;
    const std::vector<double> T = r.column("Tr.Brake.Trq_FL_tot"), T2 = r.column("Tr.Brake.Trq_RR_tot");
    const std::vector<double> pedal = r.column("Brake.Pedal");
    ASSERT_GT(T.size(), 4000u);
    EXPECT_GT(*std::max_element(pedal.begin(), pedal.end()), 0.9);
    for (size_t k = 0; k < T.size(); k++) {
        ASSERT_EQ(T[k], 0.0) << "row " << k;
        ASSERT_EQ(T2[k], 0.0) << "row " << k;
    }
}

} // namespace
