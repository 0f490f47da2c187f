// test_lap_ev.cpp — the example's electric car through the real program: CompactEV drives the Lap
// on its motor, brakes partly regeneratively, and uses what a compact electric car uses there and
// at a steady 100 km/h; its battery's books agree with the consumption it reports. The figures are
// bounds a plausible car meets, not the numbers of one data set.
#include "app_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace {

const char *const kLap[] = {"Time",
                            "DM.Lap.No",
                            "DM.Brake",
                            "Vhcl.v",
                            "PT.BCU.SOC_HV",
                            "PT.BattHV.Energy",
                            "PT.PwrSupply.HV1.Pwr",
                            "PT.Control.Consump.Elec.Abs",
                            "PT.Control.Consump.Elec.Avg",
                            "PT.Control.StrategyMode",
                            "PT.WFL.Trq_BrakeReg",
                            "Brake.Trq_WB_FL"};

class LapEV : public testing::Test {
protected:
    // Run once, in the first test: its scratch directory is named after the test, so that the
    // tests of the suite run in processes of their own at once do not share one.
    void SetUp() override
    {
        if (!run_.started()) {
            project_ = apptest::copyExample("lapev");
            run_.run(project_, "LapEV", 600000, kLap);
        }
        ASSERT_TRUE(run_.ok(kLap, 1000));
    }
    static const std::vector<double> &col(const char *q) { return run_.columns.at(q); }

    static inline fs::path project_;
    static inline apptest::ProgramRun run_;
};

TEST_F(LapEV, DrivesTheLapsWithTheConsumptionOfACompactElectricCarAndKeepsItsBatteryBooks)
{
    const auto &t = col("Time"), &v = col("Vhcl.v"), &pwr = col("PT.PwrSupply.HV1.Pwr");
    const auto &soc = col("PT.BCU.SOC_HV"), &energy = col("PT.BattHV.Energy");
    EXPECT_GE(col("DM.Lap.No").back(), 2.0);
    double distance = 0, drawn = 0, regenerated = 0;
    for (size_t i = 1; i < t.size(); i++) {
        const double dt = t[i] - t[i - 1];
        distance += v[i] * dt;
        (pwr[i] > 0 ? drawn : regenerated) += std::fabs(pwr[i]) * dt / 3.6e6;
    }
    const double used = col("PT.Control.Consump.Elec.Abs").back();
    EXPECT_NEAR(col("PT.Control.Consump.Elec.Avg").back(), used / distance * 1e5, 0.5);
    // A compact electric car on a lap with stops and arcs: 15 to 35 kWh/100 km, of which braking
    // gives back a tenth to a third.
    EXPECT_GT(used / distance * 1e5, 15);
    EXPECT_LT(used / distance * 1e5, 35);
    EXPECT_GT(regenerated / drawn, 0.10);
    EXPECT_LT(regenerated / drawn, 0.35);
    // The battery loses what the consumption counts, and its state of charge with it.
    EXPECT_NEAR(energy.front() - energy.back(), used, 0.05 * used);
    EXPECT_NEAR(drawn - regenerated, used, 0.05 * used);
    EXPECT_LT(soc.back(), soc.front());
    EXPECT_GT(soc.back(), soc.front() - 2);
}

TEST_F(LapEV, BrakesWithTheMotorAndTheHydraulicBrakeTogether)
{
    const auto &brake = col("DM.Brake"), &v = col("Vhcl.v"), &mode = col("PT.Control.StrategyMode");
    const auto &reg = col("PT.WFL.Trq_BrakeReg"), &hyd = col("Brake.Trq_WB_FL");
    size_t braking = 0, regenerative = 0, blended = 0, driving = 0;
    for (size_t i = 0; i < v.size(); i++) {
        if (brake[i] > 0.1 && v[i] > 5) {
            braking++;
            regenerative += mode[i] == 1 && reg[i] > 10;
            blended += reg[i] > 10 && hyd[i] > 10;
        }
        driving += brake[i] == 0 && mode[i] == 4;
    }
    ASSERT_GT(braking, 100u);
    EXPECT_GT(regenerative, braking / 2) << "of " << braking << " braking samples";
    EXPECT_GT(blended, braking / 2) << "of " << braking << " braking samples";
    EXPECT_GT(driving, v.size() / 2);
}

// On the level at a steady 100 km/h: the drag that the aerodynamic coefficients give by hand
// (0.30 on 2.2 m^2) and a consumption of 11 to 16 kWh/100 km.
TEST(CompactEV, AtASteadyHundredKmhUsesWhatACompactElectricCarUses)
{
    const fs::path project = apptest::copyExample("ev100");
    apptest::writeFile(project / "Data/Road/Straight3km.rd6", apptest::kStraight3km);
    apptest::addTestRun(project, "EV100",
                        "Vehicle = CompactEV\nRoad.FName = Straight3km.rd6\nRoad.VhclRoute = Straight\n"
                        "Road.VhclStartPos = 10 -1.75 0\nDrivMan.Init.Velocity = 100\n"
                        "DrivMan.Init.OperatorState = drive\nDrivMan.nDMan = 1\nDrivMan.0.TimeLimit = 60\n"
                        "DrivMan.0.LatDyn = Driver\nDrivMan.0.LongDyn = VelControl 100\n"
                        "DStore.OutQuants = Time Vhcl.v Car.Road.sRoad PT.Control.Consump.Elec.Abs "
                        "Car.Aero.Frc_1.x\n");
    const char *const q[] = {"Time", "Vhcl.v", "Car.Road.sRoad", "PT.Control.Consump.Elec.Abs", "Car.Aero.Frc_1.x"};
    apptest::ProgramRun run;
    run.run(project, "EV100", 300000, q);
    ASSERT_TRUE(run.ok(q, 1000));
    const auto &t = run.columns.at("Time"), &s = run.columns.at("Car.Road.sRoad");
    const auto &e = run.columns.at("PT.Control.Consump.Elec.Abs"), &v = run.columns.at("Vhcl.v");
    const size_t from = (size_t)(std::lower_bound(t.begin(), t.end(), 20.0) - t.begin());
    ASSERT_LT(from, t.size());
    EXPECT_NEAR(v.back() * 3.6, 100, 1);
    const double perDistance = (e.back() - e[from]) / (s.back() - s[from]) * 1e5;
    EXPECT_GT(perDistance, 11);
    EXPECT_LT(perDistance, 16);
    const double drag = 0.5 * 1.205 * 0.30 * 2.2 * v.back() * v.back();
    EXPECT_NEAR(-run.columns.at("Car.Aero.Frc_1.x").back(), drag, 0.02 * drag);
}

} // namespace
