// The tire shell's road contact: contact point and radial load on flat ground, a cambered and a
// rolling wheel, the far point during the simulation, the rig's plates, a failed road evaluation, a
// spin axis along the road normal, and the force transfer onto the wheel carrier; the carrier's
// motion at a twin's centre, and the car's step of a tire against the shell's own functions.
#include "vhcl_test_util.h"

#include "CarRecord.h"
#include "TireShell.h"

#include <cmath>
#include <cstring>

namespace {

class TireContact : public vhcltest::VhclTest {
protected:
    tTireHead head{};
    tTireIF IF{};
    void SetUp() override
    {
        VhclTest::SetUp();
        head.TireNo = 2;
        head.NomRadius = 0.31;
        head.KinRollRadius = 0.3;
        head.Radial_Stiffness = 200000;
        head.Radial_Damping = 2000;
        for (int k = 0; k < 3; k++)
            IF.C_Tr[k][k] = 1;
        IF.WC_t_0[0] = 5;
        IF.WC_t_0[2] = 0.3;
        IF.CalcMode = TireCalcPrepWhlPlane;
    }
    // The wheel carrier turned about its x axis (camber).
    void camber(double a)
    {
        memset(IF.C_Tr, 0, sizeof IF.C_Tr);
        IF.C_Tr[0][0] = 1;
        IF.C_Tr[1][1] = IF.C_Tr[2][2] = std::cos(a);
        IF.C_Tr[2][1] = std::sin(a);
        IF.C_Tr[1][2] = -std::sin(a);
    }
};

TEST_F(TireContact, UprightWheelOnFlatGround)
{
    IF.WC_v_C[2] = -0.1; // moving down
    for (int mode : {TireCalcInit, TireCalcPrepModel, TireCalcPrepWhlPlane}) {
        IF.CalcMode = mode;
        Tire_Calc_CP(&head, &IF, 0.001);
        EXPECT_NEAR(IF.CP_t_0[2], 0, 1e-12);
        EXPECT_NEAR(IF.CP_t_0[0], 5, 1e-12);
        EXPECT_NEAR(IF.rLoaded, 0.3, 1e-12);
        EXPECT_NEAR(IF.Frc_W[2], 0.01 * 200000 + 0.1 * 2000, 1e-6);
        EXPECT_EQ(IF.onRoad, 1);
        EXPECT_EQ(IF.muRoad, 1);
        EXPECT_NEAR(IF.InclinAngle, 0, 1e-12);
        EXPECT_NEAR(IF.W_Tr[2][2], 1, 1e-12);
    }
}

TEST_F(TireContact, CamberedRollingWheel)
{
    for (double a : {0.1, -0.1}) {
        SCOPED_TRACE(a);
        camber(a);
        memset(IF.CP_0, 0, sizeof IF.CP_0);
        IF.WC_v_C[0] = 10;
        IF.WC_omega_C[1] = 10 / 0.3;
        IF.WC_omega_C[2] = 0.5;
        IF.Rim_rotv = 33;
        for (int i = 0; i < 3; i++) // from the wheel centre straight down, then into the wheel plane
            Tire_Calc_CP(&head, &IF, 0.001);
        const double yC[3] = {IF.C_Tr[0][1], IF.C_Tr[1][1], IF.C_Tr[2][1]};
        EXPECT_NEAR(yC[0] * IF.CP_0[0] + yC[1] * IF.CP_0[1] + yC[2] * IF.CP_0[2], 0, 1e-12);
        EXPECT_NEAR(IF.CP_t_0[2], 0, 1e-12);
        EXPECT_NEAR(IF.rLoaded, 0.3 / std::cos(a), 1e-9);
        EXPECT_NEAR(IF.InclinAngle, a, 1e-9);
        EXPECT_NEAR(IF.Rim_turnv, 10 / 0.3 * std::sin(a) + 0.5 * std::cos(a), 1e-9); // the spin leans into it
        EXPECT_NEAR(IF.vBelt, 33 * 0.3, 1e-12);
        // The wheel centre's 10 m/s less the spin at the loaded radius.
        EXPECT_NEAR(IF.P_v0_W[0], 10 - 10 / 0.3 * IF.rLoaded, 1e-9);
    }
}

TEST_F(TireContact, RigModeAndTheFarPointDuringTheSimulation)
{
    IF.CalcMode = TireCalcSim;
    Vehicle.RigMode = 1;
    IF.WC_t_0[2] = 1.0;
    Tire_Calc_CP(&head, &IF, 0.001);
    EXPECT_NEAR(IF.rLoaded, 1.0, 1e-12); // used as it is, not projected
    EXPECT_LT(IF.Frc_W[2], 0);
    EXPECT_EQ(IF.onRoad, 1);
    Vehicle.RigMode = 0;
}

// While the suspension-parameter rig runs, its plates stand in for the road: level ground at 0.
TEST_F(TireContact, TheRigsPlatesDuringTheSimulation)
{
    IF.CalcMode = TireCalcSim;
    IF.CP_t_0[2] = 0.02; // where a road that cannot be found would leave it
    Vehicle.SPMMActive = 1;
    Tire_Calc_CP(&head, &IF, 0.001);
    Vehicle.SPMMActive = 0;
    EXPECT_EQ(IF.onRoad, 1);
    EXPECT_NEAR(IF.CP_t_0[2], 0, 1e-12);
    EXPECT_NEAR(IF.Z_W_0[2], 1, 1e-12);
    EXPECT_NEAR(IF.Frc_W[2], 0.01 * 200000, 1e-6);
}

TEST_F(TireContact, RoadNotFoundStandsOnTheLastHeight)
{
    IF.CalcMode = TireCalcSim;
    IF.CP_t_0[2] = 0.02; // the last contact point
    IF.WC_t_0[2] = 0.5;  // above the nominal radius: no message
    Tire_Calc_CP(&head, &IF, 0.001);
    EXPECT_EQ(IF.onRoad, 0);
    EXPECT_NEAR(IF.CP_t_0[2], 0.02, 1e-12);
    EXPECT_FALSE(log.has("Vehicle leaves road"));
    IF.WC_t_0[2] = 0.3;
    Tire_Calc_CP(&head, &IF, 0.001);
    EXPECT_TRUE(log.has("Vehicle leaves road at about x=5, y=0 TireNo=2"));
}

TEST_F(TireContact, SpinAxisAlongTheNormalIsNoContact)
{
    camber(M_PI / 2); // the spin axis points up
    IF.Frc_W[2] = 1234;
    Tire_Calc_CP(&head, &IF, 0.001);
    EXPECT_EQ(IF.onRoad, 0);
    EXPECT_EQ(IF.Frc_W[2], 0);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_FALSE(std::isnan(IF.W_Tr[i][j]));
    EXPECT_FALSE(std::isnan(IF.rLoaded));
}

TEST_F(TireContact, ForcesOntoTheCarrier)
{
    Tire_Calc_CP(&head, &IF, 0.001); // upright: W and C axes agree, contact 0.3 m below the centre
    const double F[3] = {100, 200, 3000}, T[3] = {1, 2, 3};
    memcpy(IF.Frc_W, F, sizeof F);
    memcpy(IF.Trq_W, T, sizeof T);
    Tire_Calc_Frc2WC(&head, &IF, 0.001);
    const double frc[3] = {100, 200, 3000}, trq[3] = {0.3 * 200 + 1, -0.3 * 100 + 2, 3};
    for (int k = 0; k < 3; k++) {
        EXPECT_NEAR(IF.FrcC[k], frc[k], 1e-9);
        EXPECT_NEAR(IF.TrqC[k], trq[k], 1e-9);
    }
    IF.TwinOffset_0[1] = 0.2; // a twin's lever reaches sideways
    Tire_Calc_Frc2WC(&head, &IF, 0.001);
    EXPECT_NEAR(IF.TrqC[0], 0.2 * 3000 + 0.3 * 200 + 1, 1e-9);
    EXPECT_NEAR(IF.TrqC[2], -0.2 * 100 + 3, 1e-9);
}

// A twin sits on the spin axis beside the carrier: its centre, and the carrier's velocity there.
TEST_F(TireContact, CarrierMotionAtTheTwinsCentre)
{
    tSuspMod m{};
    tTire tire{};
    const double c = std::cos(0.1), s = std::sin(0.1), d = 0.25;
    const double Tr[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}}; // the carrier rolled
    const double t[3] = {1, 2, 0.3}, v[3] = {10, 0.5, -0.2}, w[3] = {0.3, -30, 0.7};
    memcpy(m.Tr2Fr0, Tr, sizeof Tr);
    memcpy(m.t_0, t, sizeof t);
    memcpy(m.v_2, v, sizeof v);
    memcpy(m.omega_2, w, sizeof w);
    tire.IF.TwinOffset_C[1] = d;
    Tire_CalcPre(&m, &tire, nullptr, 0.001);
    const tTireIF &T = tire.IF;
    const double off0[3] = {0, c * d, s * d};
    const double vTwin[3] = {10 - 0.7 * d, 0.5, -0.2 + 0.3 * d}; // v + omega x (0, d, 0)
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(T.TwinOffset_0[k], off0[k]);
        EXPECT_DOUBLE_EQ(T.WC_t_0[k], t[k] + off0[k]);
        EXPECT_DOUBLE_EQ(T.WC_v_C[k], vTwin[k]);
        EXPECT_EQ(T.WC_omega_C[k], w[k]);
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(T.C_Tr[k][j], Tr[k][j]);
    }
    EXPECT_EQ(T.CalcMode, Tire_SimPhase2CalcMode((int)Car.SimPhase));
}

// The car's step of a tire (contact, no kind, transfer) fills the wheel's contact record with what
// the shell's own contact and transfer give, the lever of a twin's offset included.
TEST_F(TireContact, TheCarsStepAgreesWithTheShellsFunctions)
{
    camber(0.05);
    IF.WC_v_C[0] = 10;
    IF.WC_v_C[2] = -0.1;
    IF.WC_omega_C[1] = 33;
    IF.TwinOffset_0[1] = 0.2;
    tSuspMod m{};
    tTire tire{};
    tire.Inst = &head;
    tire.IF = IF;
    tSuspMod *mods[] = {&m};
    tTire *tires[] = {&tire};
    Tire_CalcPostN(mods, tires, 1, 0.001);
    Tire_Calc_CP(&head, &IF, 0.001);
    Tire_Calc_Frc2WC(&head, &IF, 0.001);
    const tSuspTireCP &cp = m.TireCP;
    ASSERT_GT(IF.Frc_W[2], 0);
    EXPECT_DOUBLE_EQ(cp.rLoaded, IF.rLoaded);
    EXPECT_DOUBLE_EQ(cp.Trq_T2W, IF.TrqC[1]);
    for (int k = 0; k < 3; k++) {
        SCOPED_TRACE(k);
        EXPECT_DOUBLE_EQ(cp.CP_0[k], IF.CP_0[k]);
        EXPECT_DOUBLE_EQ(cp.Tire.FrcC[k], IF.FrcC[k]);
        EXPECT_DOUBLE_EQ(cp.Tire.TrqC[k], k == 1 ? 0 : IF.TrqC[k]);
        EXPECT_DOUBLE_EQ(cp.Tire.Frc_W[k], IF.Frc_W[k]);
        for (int j = 0; j < 3; j++)
            EXPECT_DOUBLE_EQ(cp.Tr_W[k][j], IF.W_Tr[k][j]);
    }
    EXPECT_GT(std::fabs(cp.Tire.TrqC[0]), 0.2 * IF.Frc_W[2] / 2); // the offset's lever is in it
}

} // namespace
