// Aerodynamics: choosing the kind from the vehicle file or a separate file, the Coeff6x1 forces
// and moments against values worked out by hand, clamping of the wind angle, and the linear onset
// of a crosswind over one reference length of travel.
#include "vhcl_test_util.h"

#include "Aero.h"
#include "Car.h"
#include "Env.h"
#include "VqTestScratch.h"

#include <cmath>
#include <fstream>
#include <numbers>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

// Written by paramHook and read back in the first test. Nothing resets it between tests, so
// another test that checks it should clear it first.
int hookSet = 0;
void paramHook(int setId, tInfos *)
{
    hookSet = setId;
}

// Each row holds the wind angle in degrees, then three force and three moment coefficients. The
// second, fourth and sixth change sign with the angle; the others are constant, so a wrong side or
// column shows up in the results.
const char *const kCoeff6x1 = "Aero.Kind = Coeff6x1 1\nRefPointInputSystem = 0.5 0 0\nAero.pos = 1 0 0.5\nAero.Ax = 2\n"
                              "Aero.lReference = 3\n"
                              "Aero.Coeff:\n"
                              "\t-30 0.3 -0.6 0.1 -0.05 0.02 -0.1\n"
                              "\t0 0.3 0 0.1 0 0.02 0\n"
                              "\t30 0.3 0.6 0.1 0.05 0.02 0.1\n";

class Aerodynamics : public VhclTest {
protected:
    // The kinds are registered before a test calls Aero_New, which looks them up by name. The air
    // density enters each expected force below.
    void SetUp() override
    {
        VhclTest::SetUp();
        Aero_Register_Dummy();
        Aero_Register_Coeff6x1();
        Env.AirDensity = 1.2;
        Vehicle_InitVhclCfg(VhclClass_Car);
    }
    // Clears the hooks and the density because both are global and would reach the next test. The
    // base class goes last, mirroring SetUp.
    void TearDown() override
    {
        VH = tVhclHooks{};
        Aero_Delete(&aero);
        Env.AirDensity = 0;
        VhclTest::TearDown();
    }
    // A vehicle heading along Fr0 x at the given speed, in the given wind.
    void moving(double vx, double wx, double wy, double wz)
    {
        // With the identity as rotation, body axes and Fr0 coincide, so winds given in Fr0 can be
        // compared directly with forces in body axes.
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                aero.Tr[i][j] = i == j;
        aero.Vel_0[0] = vx;
        aero.Wind_in[0] = wx;
        aero.Wind_in[1] = wy;
        aero.Wind_in[2] = wz;
    }
    tAero aero{};
};

TEST_F(Aerodynamics, Coeff6x1ForcesAtSpeedAndWindAngle)
{
    Params p(kCoeff6x1);
    VH.Param = paramHook; // the car model's parameter hook hears of the aerodynamics set
    ASSERT_EQ(Aero_New(p, &aero, 1), 0);
    EXPECT_EQ(hookSet, 10);
    // drag at 1 m/s head-on: 0.5 rho Ax cfx
    EXPECT_NEAR(Vehicle.Cfg.Aero_Frcx, 0.5 * 1.2 * 2 * 0.3, 1e-6);
    // 20 m/s into a wind of 5 m/s from the left: approach velocity (-20, -5, 0), tau = atan2(5, 20),
    // q = 0.5 * 1.2 * 2 * 425 = 510; the coefficients interpolated between 0 and 30 degrees.
    moving(20, 0, -5, 0);
    ASSERT_EQ(Aero_Calc(&aero, 0.001), 0);
    EXPECT_NEAR(aero.IF.tau_1, std::atan2(5.0, 20.0), 1e-12);
    EXPECT_NEAR(aero.IF.tau_2pi, std::atan2(5.0, 20.0), 1e-12);
    // The angle of 14.036 degrees lies 0.46788 of the way from 0 to 30. Forces are 510 * (-0.3,
    // -0.6 * 0.46788, 0.1). Moments also take the reference length 3, giving 1530 * (0.05 *
    // 0.46788, -0.02, -0.1 * 0.46788). The table's x and y forces and its pitch and yaw moments
    // thus come out with reversed sign.
    const double F[3] = {-153.0, -143.1697, 51.0}, M[3] = {35.7924, -30.6, -71.5848};
    for (int i = 0; i < 3; i++) {
        EXPECT_NEAR(aero.IF.Frc_1[i], F[i], 2e-3) << i;
        EXPECT_NEAR(aero.IF.Trq_1[i], M[i], 2e-3) << i;
    }
    // Aero.pos x of 1 less RefPointInputSystem x of 0.5.
    EXPECT_EQ(aero.IF.PoA_1[0], 0.5); // against the input system's reference point
    EXPECT_EQ(aero.IF.PoA_1[2], 0.5);
    // a wind from the right: the angle in [0, 2 pi)
    moving(20, 0, 5, 0);
    Aero_Calc(&aero, 0.001);
    EXPECT_NEAR(aero.IF.tau_2pi, 2 * std::numbers::pi - std::atan2(5.0, 20.0), 1e-12);
    EXPECT_NEAR(aero.IF.Frc_1[1], 143.1697, 2e-3);
}

TEST_F(Aerodynamics, WindAngleClampedAndVerticalWindGivesNoForce)
{
    Params p(kCoeff6x1);
    ASSERT_EQ(Aero_New(p, &aero, 1), 0);
    moving(10, 0, -20, 0); // 63 degrees
    Aero_Calc(&aero, 0.001);
    // The shortened degree factor is needed: 30 degrees by the exact pi / 180 differs by about
    // 1.6e-8, far beyond the tolerance of 1e-12.
    EXPECT_NEAR(aero.IF.tau_1, 30 * 0.017453292, 1e-12);
    double c[6];
    // Evaluates the table directly with the angle that Aero_Calc left in IF. The row at 30 degrees
    // has 0.6, returned with reversed sign.
    Aero_Coeff6x1_Calc(aero.Inst, &aero.IF, c);
    EXPECT_NEAR(c[1], -0.6, 1e-6);
    // At rest in a purely vertical wind there is no horizontal approach speed, so the angle has no
    // direction and the loads must be exactly zero.
    moving(0, 0, 0, 5);
    Aero_Calc(&aero, 0.001);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(aero.IF.Frc_1[i], 0) << i;
        EXPECT_EQ(aero.IF.Trq_1[i], 0) << i;
    }
}

TEST_F(Aerodynamics, LinearCrosswindBuildsUpOverOneReferenceLength)
{
    Params p(std::string(kCoeff6x1) + "Aero.Crosswind.Kind = Linear\n");
    // The ramp runs over this length, not over the file's Aero.lReference of 3: after 2 m the wind
    // applied is 6 * 2 / 4 = 3, where 3 m would give 4.
    aero.lReference = 4;
    ASSERT_EQ(Aero_New(p, &aero, 1), 0);
    ASSERT_EQ(aero.CrosswindKind, Aero_CrosswindLinear);
    moving(20, 0, 0, 0);
    aero.Pos_0[0] = 10;
    // This call in still air sets the starting point, so the change below counts as a step at x =
    // 10.
    Aero_Calc(&aero, 0.001);
    aero.Wind_in[1] = 6; // the step
    aero.Wind_in[0] = 1;
    struct Step {
        double x, applied;
    } steps[] = {{10, 0}, {12, 3}, {14, 6}, {15, 6}, {9, 0}}; // backwards: the old value
    for (const Step &s : steps) {
        aero.Pos_0[0] = s.x;
        Aero_Calc(&aero, 0.001);
        EXPECT_DOUBLE_EQ(aero.WindVel_0[1], s.applied) << s.x;
        EXPECT_EQ(aero.WindVel_0[0], 1); // the longitudinal wind at once
    }
    // a second change during a ramp starts from the value applied then
    aero.Pos_0[0] = 12;
    Aero_Calc(&aero, 0.001);
    ASSERT_DOUBLE_EQ(aero.RampOut, 3);
    aero.Wind_in[1] = -6;
    // The new ramp starts at x = 12 from 3 and heads for -6: at 14 it is 3 + (-9) * 2 / 4 = -1.5,
    // and at 16 it is complete.
    for (const Step &s : {Step{12, 3}, Step{14, -1.5}, Step{16, -6}}) {
        aero.Pos_0[0] = s.x;
        Aero_Calc(&aero, 0.001);
        EXPECT_DOUBLE_EQ(aero.WindVel_0[1], s.applied) << s.x;
    }
}

TEST_F(Aerodynamics, CrosswindWithoutReferenceLengthActsAtOnce)
{
    Params p(std::string(kCoeff6x1) + "Aero.Crosswind.Kind = Linear\n");
    ASSERT_EQ(Aero_New(p, &aero, 4), 0);
    // Cleared after creation, so the ramp has no length when Aero_Calc runs. A NaN from the ramp
    // would spread through the wind angle into the forces and moments, hence the finite checks.
    aero.lReference = 0;
    moving(20, 0, 0, 0);
    Aero_Calc(&aero, 0.001);
    aero.Wind_in[1] = 6;
    Aero_Calc(&aero, 0.001); // no travel since the change: 0 / 0 before
    EXPECT_EQ(aero.WindVel_0[1], 6);
    for (int i = 0; i < 3; i++) {
        EXPECT_TRUE(std::isfinite(aero.IF.Frc_1[i])) << i;
        EXPECT_TRUE(std::isfinite(aero.IF.Trq_1[i])) << i;
    }
}

TEST_F(Aerodynamics, KindsAndRefusedData)
{
    std::string longTable = "Aero.Kind = Coeff6x1 1\nAero.pos = 0 0 0\nAero.Ax = 2\nAero.lReference = 3\nAero.Coeff:\n";
    // The angles rise steadily from -37 to 36 and each row is well formed, leaving the number of
    // rows as the reason for refusal.
    for (int r = 0; r < 74; r++)
        longTable += "\t" + std::to_string(r - 37) + " 0.3 0 0.1 0 0.02 0\n";
    struct Case {
        std::string keys;
        int owner, rc;
        const char *message; // the last error, or null
    } cases[] = {
        {"", 1, 0, nullptr},
        {"Aero.Kind = Dummy 1\n", 1, 0, nullptr},
        {"Aero.Kind = KVTCar 1\nAero.pos = 0 0 0\nAero.Ax = 2\nAero.lReference = 3\nAero.Coeff = -10 0.5 0 0 0 0 0 10 "
         "0.5 0 0 0 0 0\n",
         1, 0, nullptr},
        {"Aero.Kind = Dummy 2\n", 1, -1, "Aero: Unsupported version (got 2, expected 1)"},
        {"Aero.Kind = Foil 1\n", 1, -1, "Aero: Unknown kind 'Foil', version 1"},
        {"Aero.Kind = Coeff6x1 1\nAero.pos = 0 0 0\nAero.Ax = 2\nAero.lReference = -1\nAero.Coeff = -10 0.5 0 0 0 0 0 "
         "10 0.5 0 0 0 0 0\n",
         4, -1, "Aero Coeff6x1: Reference length out of range (l=-1 < 0)"},
        {"Aero.Kind = Coeff6x1 1\nAero.pos = 0 0 0\nAero.Ax = 2\nAero.lReference = 1\n", 5, -1, nullptr},
        {longTable, 1, -1, nullptr},
    };
    // One aero object serves all cases, so Aero_Delete has to leave it reusable after a refused
    // creation too.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys.substr(0, 60));
        log.clear();
        // Starts nonzero, so that a 0 found later was written and not merely left over.
        Vehicle.Cfg.Aero_Frcx = 99;
        Params p(c.keys);
        EXPECT_EQ(Aero_New(p, &aero, c.owner), c.rc);
        if (c.message != nullptr) {
            ASSERT_FALSE(log.problems().empty());
            EXPECT_EQ(log.problems().back(), std::string("E1 ") + c.message);
        }
        if (c.rc < 0) {
            EXPECT_FALSE(log.problems().empty());
        }
        Aero_Delete(&aero);
        EXPECT_EQ(aero.Inst, nullptr);
        EXPECT_EQ(aero.Calc, nullptr);
    }
    // The log is cleared for each case, so this sees only the last one: the long table must stay
    // at the end of the list.
    EXPECT_TRUE(log.has("Too many points for table 'Aero.Coeff'", LogKind_Err));
    // no kind: no aerodynamics and no drag
    Params none("");
    ASSERT_EQ(Aero_New(none, &aero, 2), 0);
    EXPECT_EQ(Vehicle.Cfg.Aero_Frcx, 0);
    EXPECT_EQ(Aero_Calc(&aero, 0.001), 0);
}

TEST_F(Aerodynamics, ReferenceLengthOfTheOwnerWhenTheFileHasNone)
{
    Params p(
        "Aero.Kind = Coeff6x1 1\nAero.pos = 0 0 0\nAero.Ax = 1\nAero.Coeff = -10 0 0 0 0 0.5 0 10 0 0 0 0 0.5 0\n");
    // Set before Aero_New, which keeps it as the moment's lever when the file gives none: 0.5 * 60
    // * 2.5 = 75, negative for pitch.
    aero.lReference = 2.5;
    ASSERT_EQ(Aero_New(p, &aero, 1), 0);
    moving(10, 0, 0, 0);
    Aero_Calc(&aero, 0.001);
    EXPECT_NEAR(aero.IF.Trq_1[1], -0.5 * 0.5 * 1.2 * 1 * 100 * 2.5, 1e-4);
}

TEST_F(Aerodynamics, KindFromASeparateFile)
{
    const std::filesystem::path dir = vqtest::ScratchDir();
    std::filesystem::create_directories(dir / "Data/Misc");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // Aero_New reads it. Its FileIdent supplies the kind and version that Aero.Kind would
    // otherwise give.
    std::ofstream(dir / "Data/Misc/Wing") << "#INFOFILE1.1 - Do not remove this line!\n"
                                             "FileIdent = Velmotra-Aero-Coeff6x1 1\nAero.pos = 0 0 0\nAero.Ax = 2\n"
                                             "Aero.lReference = 3\nAero.Coeff = -10 0.4 0 0 0 0 0 10 0.4 0 0 0 0 0\n";
    std::string appDir = dir.string(), dataDir = "Data";
    // SimCore receives pointers into the local strings, which must outlive their use. The checks
    // below are EXPECT, not ASSERT, so a failure still reaches the reset at the end.
    SimCore.AppDir = appDir.data();
    SimCore.DataDir = dataDir.data();
    Params p("Aero.FName = Wing\n");
    EXPECT_EQ(Aero_New(p, &aero, 1), 0);
    EXPECT_NEAR(Vehicle.Cfg.Aero_Frcx, 0.5 * 1.2 * 2 * 0.4, 1e-6);
    EXPECT_NE(InfoParam_GetInf(InfoParam_Aero), nullptr); // the binding owns the separate file
    // Naming both a separate file and a kind is refused.
    Params both("Aero.FName = Wing\nAero.Kind = Dummy 1\n");
    Aero_Delete(&aero);
    EXPECT_EQ(Aero_New(both, &aero, 1), -1);
    SimCore.AppDir = SimCore.DataDir = nullptr;
}

} // namespace
