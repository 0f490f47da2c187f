// The trailer brakes on the two-axle semitrailer of tests/data behind the default car: no brake
// keys mean no brake on two wheels, the totals reach the trailer's wheels, broken brake data are
// refused with their messages, the overrun brake follows the hitch's compression through its lag
// (each trailer's brake its own hitch), the friction overrun brake its stroke's friction, and the
// hydraulic brake serves a trailer with the pressure build-up of "TrPresDistrib" behind its response
// time; deleting the brakes clears their records.
#include "trailer_test_util.h"

#include "BrakeHyd.h"
#include "Fric.h"

#include <cmath>

namespace {

using trailertest::TrailerTest;

class TrailerBrakeTest : public TrailerTest {
protected:
    void SetUp() override
    {
        TrailerTest::SetUp();
        Brake_Register_NoBrake();
        Brake_Register_Overrun();
        Brake_Register_OverrunFric();
        Brake_Register_Hyd();
        BrakeHydCU_Register_HydBasic();
        BrakeHydSys_Register_TrPresDistrib();
        TrBrake_Init();
    }
    void TearDown() override
    {
        TrBrake_Delete();
        TrailerTest::TearDown();
    }
    // The trailer with these keys and its brake; TrBrake_New's result (-2: no trailer).
    int withBrake(const std::string &keys)
    {
        TrBrake_Delete();
        if (newTrailer(keys) != 0)
            return -2;
        return TrBrake_New();
    }
    // A second trailer of the same data set with these keys behind the first, then both brakes.
    int withSecond(const std::string &keys)
    {
        TrBrake_Delete();
        if (newSecond(keys) != 0)
            return -2;
        return TrBrake_New();
    }
    double radius() const { return static_cast<const tTireHead *>(trailer.Tire[0].Inst)->KinRollRadius; }
    int step(double dt = 0.001)
    {
        SimCore.Time += dt;
        return TrBrake_Calc(dt);
    }
};

TEST_F(TrailerBrakeTest, WithoutBrakeKeysTwoWheelsGoUnbrakedAndTheTotalsReachTheWheels)
{
    ASSERT_EQ(withBrake("-nAxle"), 0) << ::testing::PrintToString(log.problems());
    EXPECT_EQ(Trbrake.nWheels, 2);
    ASSERT_NE(Trbrake.Inst, nullptr);
    for (const char *name : {"Tr.Brake.Trq_WB_FL", "Tr.Brake.Trq_PB_FR", "Tr.Brake.Trq_Reg_trg_FL",
                             "Tr.Brake.Trq_FR_ext", "Tr.Brake.Trq_FR_tot"})
        EXPECT_NE(DDictGetEntry(name), nullptr) << name;
    EXPECT_EQ(DDictGetEntry("Tr.Brake.Trq_WB_RL"), nullptr);
    TrBrake.Trq_WB[0] = 55; // what a previous step left: no brake gives no torque
    TrBrake.Trq_ext[1] = 30;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    EXPECT_EQ(TrBrake.Trq_tot[0], 0.0);
    EXPECT_EQ(TrBrake.Trq_tot[1], 30.0);
    startBoth();
    ASSERT_EQ(runBoth(0.001), 0);
    EXPECT_EQ(trailer.WhlRot[1].Trq_Brake, 30.0);
    EXPECT_EQ(trailer.WhlRot[0].Trq_Brake, 0.0);

    // A second trailer without brake shares the same zero torques.
    ASSERT_EQ(withSecond(""), 0);
    EXPECT_EQ(Trbrake2.Inst, Trbrake.Inst);
    EXPECT_EQ(Trbrake2.nWheels, 4);
    EXPECT_NE(DDictGetEntry("Tr2.Brake.Trq_RR_tot"), nullptr);
}

struct BrakeRefusal {
    const char *name;
    const char *keys;
    const char *message;
};

// No axle: an overrun brake with no wheel to brake, pushed hard, brakes none of the trailer's.
TEST_F(TrailerBrakeTest, NoAxleBrakesNoWheel)
{
    ASSERT_EQ(withBrake("nAxle = 0\nBrake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = 300\nBrake.Delay = 0"), 0)
        << ::testing::PrintToString(log.problems());
    EXPECT_EQ(Trbrake.nWheels, 0);
    EXPECT_EQ(DDictGetEntry("Tr.Brake.Trq_WB_FL"), nullptr);
    trailer.Hitch.Frc2Tr_1[0] = -2300;
    ASSERT_EQ(step(), 0);
    startBoth();
    ASSERT_EQ(runBoth(0.001), 0);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(TrBrake.Trq_WB[i], 0.0) << i;
        EXPECT_EQ(trailer.WhlRot[i].Trq_Brake, 0.0) << i;
    }
}

TEST_F(TrailerBrakeTest, BrokenBrakeDataAreRefusedWithTheirMessages)
{
    const BrakeRefusal cases[] = {
        {"negative axles", "nAxle = -1", "Trailer brake: 'nAxle' must be 0, 1, 2 or 3, not -1"},
        {"four axles", "nAxle = 4", "Trailer brake: 'nAxle' must be 0, 1, 2 or 3, not 4"},
        {"unknown kind", "Brake.Kind = Drum", "Brake: Unknown kind 'Drum', version 0"},
        {"overrun without its delay", "Brake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = 300", "Brake.Delay"},
        {"overrun with a negative delay",
         "Brake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = 300\nBrake.Delay = -0.001",
         "Brake 'Overrun': 'Brake.Delay' must not be negative (-0.001)"},
        {"friction overrun without its friction", "Brake.Kind = OverrunFric\nBrake.Ratio = 4\nBrake.Fmin = 300",
         "Brake.Fric.Adjust"},
        {"hydraulic system short of wheels",
         "Brake.Kind = Hyd\nBrake.System.Kind = PresDistrib\nBrake.System.pMC2Trq:\n\t10\n\t10",
         "HydBrakeSystem 'TrPresDistrib': 'Brake.System.pMC2Trq' holds 2 values, one per wheel (4) expected"},
        {"hydraulic system without torques", "Brake.Kind = Hyd\nBrake.System.Kind = PresDistrib",
         "Brake.System.pMC2Trq"},
    };
    for (const BrakeRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        log.lines().clear();
        EXPECT_EQ(withBrake(c.keys), -1);
        EXPECT_TRUE(log.has(c.message, LogKind_Err)) << ::testing::PrintToString(log.problems());
        TrBrake_Delete();
        EXPECT_EQ(Trbrake.Inst, nullptr);
    }
}

// The target torque of each wheel is the compression beyond Fmin times the ratio and the first
// wheel's radius, shared by the wheels; the torque follows it with the lag's time constant and
// drops to 0 the moment the compression falls short of Fmin.
TEST_F(TrailerBrakeTest, OverrunFollowsTheHitchsCompressionThroughItsLag)
{
    const double dt = 0.001, delay = 0.05, ratio = 4, fmin = 300;
    ASSERT_EQ(withBrake("Brake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = -300\nBrake.Delay = 0.05"), 0)
        << ::testing::PrintToString(log.problems());
    ASSERT_EQ(Trbrake.nWheels, 4);
    double &F = trailer.Hitch.Frc2Tr_1[0];
    F = -200; // pulled, or pushed less than Fmin
    ASSERT_EQ(step(dt), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    F = -fmin;
    ASSERT_EQ(step(dt), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    F = -2300;
    const double target = (2300 - fmin) * ratio * radius() / 4;
    double expected = 0;
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(step(dt), 0);
        expected = (target * dt + expected * delay) / (delay + dt);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(TrBrake.Trq_WB[i], expected, 1e-9 * target) << "step " << k << ", wheel " << i;
        EXPECT_EQ(TrBrake.Trq_WB[4], 0.0);
    }
    EXPECT_NEAR(TrBrake.Trq_tot[3], expected, 1e-9 * target);
    F = -fmin + 1;
    ASSERT_EQ(step(dt), 0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(TrBrake.Trq_WB[i], 0.0) << i;

    // Without delay the torque is the target at once.
    ASSERT_EQ(withBrake("Brake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = 300\nBrake.Delay = 0"), 0);
    F = -2300;
    ASSERT_EQ(step(dt), 0);
    EXPECT_NEAR(TrBrake.Trq_WB[2], target, 1e-9 * target);
}

// Each trailer's overrun brake reads the hitch of its own trailer.
TEST_F(TrailerBrakeTest, TheSecondTrailersOverrunBrakeReadsItsOwnHitch)
{
    const char *overrun = "Brake.Kind = Overrun\nBrake.Ratio = 4\nBrake.Fmin = 300\nBrake.Delay = 0";
    ASSERT_EQ(newTrailer(overrun), 0);
    ASSERT_EQ(withSecond(overrun), 0) << ::testing::PrintToString(log.problems());
    trailer.Hitch.Frc2Tr_1[0] = 0;
    trailer2.Hitch.Frc2Tr_1[0] = -1300;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    EXPECT_NEAR(TrBrake2.Trq_WB[0], 1000 * 4 * radius() / 4, 1e-9);
    trailer.Hitch.Frc2Tr_1[0] = -2300;
    trailer2.Hitch.Frc2Tr_1[0] = 0;
    ASSERT_EQ(step(), 0);
    EXPECT_NEAR(TrBrake.Trq_WB[0], 2000 * 4 * radius() / 4, 1e-9);
    EXPECT_EQ(TrBrake2.Trq_WB[0], 0.0);
}

// The friction of the overrun stroke (the towing side's hitch point against the trailer's, in the
// hitch frame) works the brake, its sticking limit scaled by the trailer body's mass.
TEST_F(TrailerBrakeTest, OverrunFricBrakesWithTheFrictionOfItsStroke)
{
    ASSERT_EQ(withBrake("Brake.Kind = OverrunFric\nBrake.Ratio = 4\nBrake.Fmin = 300\nBrake.Fric.Adjust = 2\n"
                        "Brake.Fric.myG = 0.4\nBrake.Fric.myH = 0.6"),
              0)
        << ::testing::PrintToString(log.problems());
    tFric *twin = FricNew(0.4, 0.6, 0.1 * trailer.Body.mass * 2);
    ASSERT_NE(twin, nullptr);
    auto &h = trailer.Hitch;
    h.Frc2Tr_1[0] = -2000;
    const double stroke[3][3] = {{0.001, 0.02, 0.5}, {0.0012, 0.03, 0.2}, {0.0016, 0.05, -0.1}};
    for (const auto &s : stroke) {
        h.dt_1[0] = s[0];
        h.dv_1[0] = s[1];
        h.da_1[0] = s[2];
        ASSERT_EQ(step(), 0);
        const double Ff = FricEval(twin, 1, SimCore.Time, -s[0], -s[1], -s[2], 2000);
        for (int i = 0; i < 4; i++)
            EXPECT_NEAR(TrBrake.Trq_WB[i], std::fabs(Ff * 4 * radius() / 4), 1e-9) << i;
    }
    EXPECT_GT(TrBrake.Trq_WB[0], 0.0);
    h.Frc2Tr_1[0] = 0;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);
    FricDelete(twin);
}

// The master-cylinder pressure (pedal times Pedal2pMC) reaches the wheels after the response time
// through a second-order lag of T1 = 0.0861 and T2 = 0.6601 times the build-up time, stepped so
// that its product T1 T2 grows by the step (which keeps the lag stable at any step): the step
// response 1 - (ta e^(-t/ta) - tb e^(-t/tb)) / (ta - tb) of the two time constants ta, tb of
// (T1 T2 + dt) s^2 + (T1 + T2) s + 1.
TEST_F(TrailerBrakeTest, HydraulicBrakeBuildsUpItsPressureBehindTheResponseTime)
{
    const std::string hyd = "Brake.Kind = Hyd\nBrake.System.Kind = PresDistrib\nBrake.System.pMC2Trq:\n\t10\n\t10\n"
                            "\t8\n\t8\n";
    auto trace = [&](const std::string &keys, double seconds) {
        EXPECT_EQ(withBrake(hyd + keys), 0) << ::testing::PrintToString(log.problems());
        SimCore.State = SCState_Simulate;
        SimCore.Time = 1.0;
        TrBrake.Pedal = 0;
        EXPECT_EQ(step(), 0);
        TrBrake.Pedal = 0.5;
        std::vector<double> t;
        for (int k = 0; k < (int)std::lround(seconds / 0.001); k++) {
            EXPECT_EQ(step(), 0);
            t.push_back(TrBrake.Trq_WB[0]);
        }
        return t;
    };
    const std::vector<double> slow = trace("Brake.System.tBuildUp = 0.2", 1.0);
    EXPECT_NEAR(TrBrake.HydBrakeSys_IF.pMC, 50, 1e-12);
    EXPECT_NEAR(TrBrake.Trq_WB[2], 0.8 * slow.back(), 1e-9);
    const double T1 = 0.0861 * 0.2, T2 = 0.6601 * 0.2, pMC = 50, tResp = 0.05;
    const double a = T1 * T2 + 0.001, b = T1 + T2, root = std::sqrt(b * b - 4 * a);
    const double ta = 2 * a / (b - root), tb = 2 * a / (b + root);
    for (size_t k = 0; k < slow.size(); k++) {
        const double t = 0.001 * (double)(k + 1); // since the pedal was pressed
        if (t < tResp - 1e-9) {
            ASSERT_EQ(slow[k], 0.0) << "at " << t;
            continue;
        }
        const double s = t - tResp;
        const double p = pMC * (1 - (ta * std::exp(-s / ta) - tb * std::exp(-s / tb)) / (ta - tb));
        ASSERT_NEAR(slow[k], 10 * p, 0.01 * 10 * pMC) << "at " << t;
    }
    EXPECT_GT(slow.back(), 0.95 * 10 * pMC);

    // Shorter than 80 ms but not 0: taken as 80 ms, with a warning.
    log.lines().clear();
    const std::vector<double> short05 = trace("Brake.System.tBuildUp = 0.05", 0.3);
    EXPECT_TRUE(log.has("HydBrakeSystem 'TrPresDistrib': build-up time can only be zero or greater than 80ms. "
                        "Time is corrected to 80ms",
                        LogKind_Warn));
    EXPECT_EQ(short05, trace("Brake.System.tBuildUp = 0.08", 0.3));
    // No build-up time: the pressure at once, without response time.
    const std::vector<double> at0 = trace("Brake.System.tBuildUp = 0", 0.01);
    EXPECT_EQ(at0.front(), 10 * pMC);

    // While the start ramps up, the trailer's pedal reads 0 whatever the vehicle control asks.
    SimCore.State = SCState_StartSim;
    TrBrake.Pedal = 1;
    ASSERT_EQ(step(), 0);
    EXPECT_EQ(TrBrake.Pedal, 0.0);
    EXPECT_EQ(TrBrake.Trq_WB[0], 0.0);

    // Deleted, the brake leaves zero torques and pressures behind.
    TrBrake.Pedal = 0.5;
    SimCore.State = SCState_Simulate;
    ASSERT_EQ(step(), 0);
    ASSERT_GT(TrBrake.Trq_tot[0], 0.0);
    TrBrake_Delete();
    EXPECT_EQ(TrBrake.Trq_tot[0], 0.0);
    EXPECT_EQ(TrBrake.HydBrakeSys_IF.pMC, 0.0);
    EXPECT_EQ(TrBrake.CfgIF, nullptr);
    EXPECT_EQ(Trbrake.Inst, nullptr);
}

} // namespace
