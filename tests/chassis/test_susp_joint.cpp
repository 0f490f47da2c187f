// The wheel-carrier joint (rotation in both orders, angle-rate map, partial velocities, compression
// axis), the carrier velocities, the loads on the carrier, the generalised forces and inertias, and
// the wheel-bearing friction.
#include "susp_test_util.h"

#include <array>
#include <cmath>
#include <cstring>

using namespace susptest;

namespace {

using Mat = std::array<std::array<double, 3>, 3>;

Mat mul(const Mat &a, const Mat &b)
{
    Mat r{};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            for (int k = 0; k < 3; k++)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}
Mat Rx(double a)
{
    return {{{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
}
Mat Ry(double a)
{
    return {{{std::cos(a), 0, std::sin(a)}, {0, 1, 0}, {-std::sin(a), 0, std::cos(a)}}};
}
Mat Rz(double a)
{
    return {{{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
}

class JointTest : public testing::Test {
protected:
    void SetUp() override
    {
        axle = std::make_unique<tSuspAxle>();
        *axle = tSuspAxle{};
        body = tBdyFrame{};
        for (int r = 0; r < 3; r++)
            body.Tr2Fr0[r][r] = 1;
        body.g_1[2] = -9.806;
        mod = &axle->ModLeft;
        mod->Opp = &axle->ModRight;
        mod->Bdy = &body;
        mod->Flags = SuspFlag_q0;
        for (int r = 0; r < 3; r++)
            mod->Tr2Fr0[r][r] = 1;
    }
    std::unique_ptr<tSuspAxle> axle;
    tBdyFrame body;
    tSuspMod *mod = nullptr;
};

TEST_F(JointTest, RotationInBothOrdersAndTheAngleRateMap)
{
    const struct {
        int jointType;
        double rx, ry, rz;
    } cases[] = {{0, 0, 0, 0}, {0, 0.3, -0.2, 0.5}, {1, 0.3, -0.2, 0.5}, {1, -1.0, 0.7, 2.0}, {0, M_PI / 2, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.jointType) + " " + std::to_string(c.rx));
        mod->JointType = c.jointType;
        mod->Tot[SuspKin_rx] = c.rx;
        mod->Tot[SuspKin_ry] = c.ry;
        mod->Tot[SuspKin_rz] = c.rz;
        SuspMod_Joint_Calc(mod);
        const Mat R =
            c.jointType == 1 ? mul(mul(Ry(c.ry), Rz(c.rz)), Rx(c.rx)) : mul(mul(Rz(c.rz), Rx(c.rx)), Ry(c.ry));
        for (int r = 0; r < 3; r++)
            for (int k = 0; k < 3; k++) {
                EXPECT_NEAR(mod->Tr2Fr1[r][k], R[r][k], 1e-12);
                EXPECT_EQ(mod->Jnt.R[r][k], mod->Tr2Fr1[r][k]);
            }
        // the rate map: the angular velocity of the composed rotation for each angle rate
        const double h = 1e-6;
        for (int a = 0; a < 3; a++) {
            double ang[3] = {c.rx, c.ry, c.rz};
            ang[a] += h;
            const Mat R2 = c.jointType == 1 ? mul(mul(Ry(ang[1]), Rz(ang[2])), Rx(ang[0]))
                                            : mul(mul(Rz(ang[2]), Rx(ang[0])), Ry(ang[1]));
            // skew(w) = dR/da R^T
            Mat dRRt{};
            for (int i = 0; i < 3; i++)
                for (int j = 0; j < 3; j++)
                    for (int k = 0; k < 3; k++)
                        dRRt[i][j] += (R2[i][k] - R[i][k]) / h * R[j][k];
            EXPECT_NEAR(mod->RateMat[0][a], dRRt[2][1], 1e-5);
            EXPECT_NEAR(mod->RateMat[1][a], dRRt[0][2], 1e-5);
            EXPECT_NEAR(mod->RateMat[2][a], dRRt[1][0], 1e-5);
        }
    }
    // with rx = pi/2 a ry rate turns about z
    EXPECT_NEAR(mod->RateMat[2][1], 1, 1e-12);
    EXPECT_NEAR(mod->RateMat[1][1], 0, 1e-12);
}

// The joint keeps the sine and cosine of angles that did not change: whatever the order of the
// angles (one or all changing, zeros of either sign, a record fresh from zeroing), the matrices are
// bit for bit those of a module seeing them first.
TEST_F(JointTest, KeptSinesFollowEveryAngleChange)
{
    const double angles[][3] = {{0.3, -0.2, 0.5},  {0.3, -0.2, 0.6}, {0.0, -0.2, 0.6},     {-0.0, -0.2, 0.6},
                                {-0.0, 0.0, -0.0}, {0.0, 0.0, 0.0},  {M_PI / 2, 0.0, 0.0}, {0.3, -0.2, 0.5}};
    for (int type = 0; type < 2; type++)
        for (const auto &a : angles) {
            SCOPED_TRACE(std::to_string(type) + ": " + std::to_string(a[0]) + " " + std::to_string(a[1]) + " " +
                         std::to_string(a[2]));
            auto fresh = std::make_unique<tSuspAxle>();
            *fresh = tSuspAxle{};
            tSuspMod *f = &fresh->ModLeft;
            f->Bdy = &body;
            for (tSuspMod *m : {mod, f}) {
                m->JointType = type;
                for (int k = 0; k < 3; k++)
                    m->Tot[SuspKin_rx + k] = a[k];
                SuspMod_Joint_Calc(m);
            }
            EXPECT_EQ(memcmp(mod->Jnt.R, f->Jnt.R, sizeof f->Jnt.R), 0);
            EXPECT_EQ(memcmp(mod->RateMat, f->RateMat, sizeof f->RateMat), 0);
        }
}

TEST_F(JointTest, CompressionAxisAndCoordinatesNotInUse)
{
    mod->dqComp[SuspKin_tz] = 1;
    mod->dqComp[SuspKin_rx] = 0.5;
    mod->dqSteer[SuspKin_rz] = 7; // q2 not in use: not taken
    mod->t_0[0] = 1;
    mod->t_0[1] = 2;
    mod->t_0[2] = 3;
    SuspMod_Joint_Calc(mod);
    EXPECT_NEAR(mod->AxisPnt[1], 2 - 2, 1e-12);
    EXPECT_NEAR(mod->AxisPnt[2], 3, 1e-12);
    EXPECT_EQ(mod->AxisDir[0], 1);
    EXPECT_EQ(mod->RotDir[2][2], 0);
    EXPECT_EQ(mod->Jnt.RotDir[0], 0.5);
    EXPECT_EQ(mod->Jnt.TrnDir[2], 1);

    mod->dqComp[SuspKin_rx] = 0; // translation only: no axis, the last point stays
    SuspMod_Joint_Calc(mod);
    EXPECT_EQ(mod->AxisDir[0], 0);
    EXPECT_NEAR(mod->AxisPnt[1], 0, 1e-12);
}

TEST_F(JointTest, CarrierVelocitiesAddExternalAndRackRates)
{
    mod->Flags = SuspFlag_q0;
    mod->q2p = 2;
    mod->dqSteer[SuspKin_ty] = 0.1;
    mod->ExtV[SuspKin_tx] = 0.5;
    mod->ExtV[SuspKin_rz] = 0.25;
    mod->v_0[2] = 1;
    SuspMod_Joint_Calc(mod);
    SuspMod_Signals_Kin_Calc(mod);
    EXPECT_EQ(mod->v_0[0], 0.5); // without q2 only the external rates
    EXPECT_EQ(mod->v_0[1], 0);
    EXPECT_EQ(mod->v_0[2], 1);
    EXPECT_EQ(mod->omega_0[2], 0.25);

    mod->Flags |= SuspFlag_q2;
    mod->v_0[0] = mod->v_0[1] = mod->v_0[2] = 0;
    mod->omega_0[2] = 0;
    mod->Tr2Fr0[0][0] = mod->Tr2Fr0[1][1] = 0; // the carrier turned by 90 degrees about z
    mod->Tr2Fr0[0][1] = -1;
    mod->Tr2Fr0[1][0] = 1;
    SuspMod_Signals_Kin_Calc(mod);
    EXPECT_NEAR(mod->v_0[1], 0.2, 1e-12);
    EXPECT_NEAR(mod->v_2[0], 0.2, 1e-12); // in the carrier's own axes
    EXPECT_NEAR(mod->v_2[1], -0.5, 1e-12);
}

TEST_F(JointTest, LoadsOnTheCarrierInItsFramesAndTheTwinsShare)
{
    mod->WheelBdy.I[1][1] = 1.5;
    mod->TwinWheelBdy.I[1][1] = 0.5;
    mod->omega_2[0] = 0.1;
    mod->omega_2[2] = 0.2;
    mod->TireCP.Tire.FrcC[2] = 4000;
    mod->TwinTireCP.Tire.FrcC[2] = 3000;
    mod->Frc2CExt_0[0] = 10;
    mod->Frc2CExt_1[1] = 20;
    mod->Trq_B2C = -300;
    mod->WhlBearing.Trq = 5;
    mod->Frc2C_W[0] = 99;
    SuspMod_Joint_Calc(mod); // identity joint
    SuspMod_Frc2WC_Calc(mod, 0, 10);
    EXPECT_NEAR(mod->TrqGyro_2[0], 0.2 * 1.5 * 10, 1e-12);
    EXPECT_NEAR(mod->TrqGyro_2[2], -0.1 * 1.5 * 10, 1e-12);
    EXPECT_EQ(mod->Frc2C_2[2], 4000);
    EXPECT_EQ(mod->Frc2C_1[0], 10);
    EXPECT_EQ(mod->Frc2C_1[1], 20);
    EXPECT_EQ(mod->Trq2C_1[1], -305);
    EXPECT_EQ(mod->Frc2C_W[0], 99); // only asked for with FrcFrame 1

    SuspMod_Frc2WC_Calc(mod, 1, 10);
    EXPECT_EQ(mod->Frc2C_2[2], 7000);
    EXPECT_NEAR(mod->TrqGyro_2[0], 0.2 * 2.0 * 10, 1e-12);

    mod->FrcFrame = 1;
    mod->TwinTireCP.Tr_W[0][1] = -1; // the twin's wheel frame turned by 90 degrees about z
    mod->TwinTireCP.Tr_W[1][0] = 1;
    mod->TwinTireCP.Tr_W[2][2] = 1;
    SuspMod_Frc2WC_Calc(mod, 1, 10);
    EXPECT_NEAR(mod->Frc2C_W[0], 20, 1e-12);
    EXPECT_NEAR(mod->Frc2C_W[1], -10, 1e-12);
}

// Each external load counts on its own, in its frame; without any, the tire's loads pass as they
// are summed with zeros (a -0 becomes +0, as the sums always gave).
TEST_F(JointTest, EveryExternalLoadCountsAndNoneLeavesTheTireLoads)
{
    mod->TireCP.Tire.FrcC[0] = -0.0;
    mod->TireCP.Tire.FrcC[2] = 4000;
    mod->TireCP.Tire.TrqC[0] = 30;
    SuspMod_Joint_Calc(mod); // identity joint and carrier frame: every frame's part adds as it is
    SuspMod_Frc2WC_Calc(mod, 0, 0);
    EXPECT_EQ(mod->Frc2C_2[0], 0);
    EXPECT_FALSE(std::signbit(mod->Frc2C_2[0]));
    EXPECT_EQ(mod->Frc2C_2[2], 4000);
    EXPECT_EQ(mod->Trq2C_2[0], 30);

    struct Ext {
        double *v;
        bool torque;
    };
    const Ext exts[] = {{mod->Frc2CExt_0, false},
                        {mod->Frc2CExt_1, false},
                        {mod->Frc2CExt_2, false},
                        {mod->Trq2CExt_1, true},
                        {mod->Trq2CExt_2, true}};
    for (const Ext &e : exts)
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(std::to_string(&e - exts) + " " + std::to_string(k));
            e.v[k] = 5;
            SuspMod_Frc2WC_Calc(mod, 0, 0);
            const double *out = e.torque ? mod->Trq2C_2 : mod->Frc2C_2;
            const double frcBase[3] = {0, 0, 4000}, trqBase[3] = {30, 0, 0};
            EXPECT_EQ(out[k], (e.torque ? trqBase : frcBase)[k] + 5);
            e.v[k] = 0;
        }
}

TEST_F(JointTest, GeneralisedForcesAndInertias)
{
    mod->WCBdy.mass = 40;
    mod->WCBdy.I[0][0] = 2;
    mod->dqComp[SuspKin_tz] = 0.8;
    mod->dqComp[SuspKin_ty] = 0.6;
    mod->dqComp[SuspKin_rx] = 0.5;
    mod->dqComp[SuspKin_lSpring] = -0.9;
    mod->dqComp[SuspKin_lDamp] = -0.5;
    mod->dqComp[SuspKin_lStabi] = 0.4;
    mod->Spring.Frc_tot = 1000;
    mod->Damp.Frc_tot = 100;
    mod->Stabi.Frc_tot = 50;
    mod->Buffer.Frc_tot = 77; // buffer length does not change with q0 here
    mod->IF.FrcSecSpring = 0;
    for (int i = 1; i < 3; i++)
        mod->GenFrc[i] = mod->GenInert[i] = 123;
    SuspMod_Joint_Calc(mod);
    SuspMod_GenFrcInert_Calc(mod);
    EXPECT_NEAR(mod->GenInert[0], 40 * 1.0 + 0.25 * 2, 1e-12);
    EXPECT_NEAR(mod->GenFrc[0], -900 - 50 + 20, 1e-12);
    EXPECT_NEAR(mod->Spring.Frc_tot_q[0], -900, 1e-12);
    for (int i = 1; i < 3; i++) {
        EXPECT_EQ(mod->GenFrc[i], 0);
        EXPECT_EQ(mod->GenInert[i], 0);
    }
    EXPECT_EQ(mod->SecSpring.Frc_tot_q[0], 0);

    mod->IF.FrcSecSpring = 30; // delivered by the kinematics
    SuspMod_GenFrcInert_Calc(mod);
    EXPECT_NEAR(mod->GenFrc[0], -930 + 30, 1e-12);
    mod->SecSpringOn = 1;
    mod->SecSpring.Frc_tot = 200;
    SuspMod_GenFrcInert_Calc(mod);
    EXPECT_NEAR(mod->SecSpring.Frc_tot_q[0], -160, 1e-12);
    EXPECT_NEAR(mod->GenFrc[0], -930 - 160, 1e-12);
}

TEST(WheelBearing, FrictionOpposesTheSpinAndNeedsSwitchingOn)
{
    tInfos *inf = InfoNew();
    tSuspWhlBearing off{}, on{};
    SuspMod_WhlBearing_New(inf, &off, "SuspF");
    EXPECT_EQ(off.Coeff, 0);
    EXPECT_EQ(off.Amplify, 0);
    EXPECT_EQ(SuspMod_WhlBearing_Calc(&off, 5000, 10), 0);
    InfoSetStr(inf, "SuspF.WhlBearing.On", "1");
    InfoSetStr(inf, "SuspF.WhlBearing.Amplify", "2");
    SuspMod_WhlBearing_New(inf, &on, "SuspF");
    EXPECT_EQ(on.Radius, 0.03);
    EXPECT_NEAR(SuspMod_WhlBearing_Calc(&on, -5000, 0), -5000 * 0.003 * 0.03 * 2, 1e-12);
    EXPECT_NEAR(SuspMod_WhlBearing_Calc(&on, 5000, -1), 5000 * 0.003 * 0.03 * 2, 1e-12);
    EXPECT_EQ(on.Trq, SuspMod_WhlBearing_Calc(&on, 5000, -1));
    InfoDelete(inf);
}

} // namespace
