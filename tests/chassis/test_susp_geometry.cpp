// Steering axis, roll centre and pitch centre: the centres from the contact points' motion in the
// front and side view, and where the construction degenerates what stays, what falls back to the
// reference point, with no division by zero.
#include "susp_test_util.h"

using namespace susptest;

namespace {

class GeometryTest : public testing::Test {
protected:
    void SetUp() override
    {
        front = std::make_unique<tSuspAxle>();
        rear = std::make_unique<tSuspAxle>();
        *front = tSuspAxle{};
        *rear = tSuspAxle{};
        body = tBdyFrame{};
        for (int r = 0; r < 3; r++)
            identity[r][r] = body.Tr2Fr0[r][r] = 1;
        for (tSuspAxle *a : {front.get(), rear.get()})
            for (tSuspMod *m : {&a->ModLeft, &a->ModRight}) {
                m->Bdy = &body;
                m->SuspNo = m == &a->ModRight;
                for (int r = 0; r < 3; r++)
                    m->TireCP.Tr_W[r][r] = 1;
            }
        set(front->ModLeft.TireCP.P.t_0, 0, 1, 0);
        set(front->ModRight.TireCP.P.t_0, 0, -1, 0);
    }
    static void set(double v[3], double x, double y, double z)
    {
        v[0] = x;
        v[1] = y;
        v[2] = z;
    }
    std::unique_ptr<tSuspAxle> front, rear;
    tBdyFrame body;
    double identity[3][3] = {};
    const double zUp[3] = {0, 0, 1};
};

TEST_F(GeometryTest, SteeringAxisOfUnsteeredOrStillWheelsKeepsItsValues)
{
    tSuspMod &l = front->ModLeft;
    set(l.RotDir[2], 0.1, 0.2, 1);
    Susp_KnC_CalcSteerAxis(front.get(), identity); // no q2 in use
    EXPECT_EQ(l.KingpinAng, 0);
    EXPECT_EQ(l.CastorAng, 0);

    l.Flags = SuspFlag_q0 | SuspFlag_q2;
    Susp_KnC_CalcSteerAxis(front.get(), identity);
    const double kingpin = l.KingpinAng, castor = l.CastorAng;
    EXPECT_NEAR(kingpin, -std::atan(0.2), 1e-12);
    set(l.RotDir[2], -0.1, -0.2, -1); // the same axis pointing down
    Susp_KnC_CalcSteerAxis(front.get(), identity);
    EXPECT_NEAR(l.KingpinAng, kingpin, 1e-15);
    EXPECT_NEAR(l.CastorAng, castor, 1e-15);
    set(l.RotDir[2], 0, 0, 0); // no steering rotation
    l.KingpinAng = 7;
    Susp_KnC_CalcSteerAxis(front.get(), identity);
    EXPECT_EQ(l.KingpinAng, 7);
}

// A carrier standing 0.3 m above its contact point: its compression motion as the translation of
// its reference point and its rotation per metre of travel (Fr1 = Fr0 here).
void carrierAbove(tSuspMod &m, const double P[3], const double v[3], const double w[3])
{
    for (int k = 0; k < 3; k++) {
        m.TireCP.P.t_0[k] = P[k];
        m.t_0[k] = P[k] + (k == 2 ? 0.3 : 0);
        m.TrnDir[0][k] = v[k];
        m.RotDir[0][k] = w[k];
    }
}

// The roll centre follows the contact points' motion in the front view, whatever else the carriers
// do: a carrier cambering by a per metre of travel moves its contact point 0.3 a sideways per
// metre up, which puts the roll centre of the mirrored pair 0.3 a above the ground (1 m half
// track). Bump steer, and wind-up with the carrier moving back, make it slide along its
// compression axis; where that axis crosses the front view lies off the contact point's line
// (a roll centre of 0.12 m for the case with bump steer, 0.15 m for the one with wind-up).
TEST_F(GeometryTest, RollCentreFollowsTheContactPointsMotion)
{
    tSuspMod &l = front->ModLeft, &r = front->ModRight;
    const struct {
        const char *what;
        double camber, bumpSteer, windUp, back, out, height;
    } cases[] = {
        {"camber gain alone", 0.2, 0, 0, 0, 0, 0.06},
        {"with bump steer", 0.2, 0.2, 0, 0, 0, 0.06},
        {"with strong toe-out", 0.2, -0.5, 0, 0, 0, 0.06},
        {"with wind-up as the carrier moves back", 0.2, 0, 0.3, -0.2, 0, 0.06},
        {"with bump steer and wind-up", -0.1, 0.1, -0.2, -0.2, 0, -0.03},
        // the carrier swinging out as well: 0.3 a + 0.05 m per metre up
        {"with lateral travel", 0.2, 0.2, 0.3, -0.2, 0.05, 0.11},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double PL[3] = {0, 1, 0}, PR[3] = {0, -1, 0};
        const double vL[3] = {c.back, c.out, 1}, vR[3] = {c.back, -c.out, 1};
        // The right carrier mirrors the left: rx and rz change sign, ry does not.
        const double wL[3] = {c.camber, c.windUp, c.bumpSteer}, wR[3] = {-c.camber, c.windUp, -c.bumpSteer};
        carrierAbove(l, PL, vL, wL);
        carrierAbove(r, PR, vR, wR);
        Susp_KnC_CalcRollCenter(front.get(), zUp);
        EXPECT_NEAR(front->KinRollCenter_z, c.height, 1e-12);
        EXPECT_NEAR(front->KinRollCenter_y, 0, 1e-12);
        EXPECT_NEAR(front->KinRollCenter_0[2], c.height, 1e-12);
        // Each wheel's construction point lies on its contact point's line, in the front view.
        for (const tSuspMod *m : {&l, &r}) {
            const double *X = m->RollCenterPnt, *P = m->TireCP.P.t_0;
            EXPECT_NEAR(X[0], 0, 1e-12);
            EXPECT_NEAR((X[2] - P[2]) * (0 - P[1]), (c.height - P[2]) * (X[1] - P[1]), 1e-12);
        }
    }
}

TEST_F(GeometryTest, RollCentreFallsBackToTheMiddleOfTheContactPoints)
{
    tSuspMod &l = front->ModLeft, &r = front->ModRight;
    const auto check = [&](double x, double y, double z) {
        Susp_KnC_CalcRollCenter(front.get(), zUp);
        EXPECT_EQ(front->KinRollCenter_0[0], x);
        EXPECT_EQ(front->KinRollCenter_0[1], y);
        EXPECT_EQ(front->KinRollCenter_0[2], z);
        EXPECT_EQ(front->KinRollCenter_y, 0);
        EXPECT_EQ(front->KinRollCenter_z, 0);
    };
    const double PL[3] = {0, 1, 0}, PR[3] = {0, -1, 0}, up[3] = {0, 0, 1}, none[3] = {0, 0, 0};
    // the right carrier does not turn: the left point stays, the right one is cleared; the left
    // carrier swings about the longitudinal axis 2 m inboard of its contact point, 0.5 m up
    const double swing[3] = {1, 0, 0}, vSwing[3] = {0, 0.2, 2};
    carrierAbove(l, PL, vSwing, swing);
    carrierAbove(r, PR, up, none);
    r.RollCenterPnt[1] = 9;
    check(0, 0, 0);
    EXPECT_NEAR(l.RollCenterPnt[0], 0, 1e-15);
    EXPECT_NEAR(l.RollCenterPnt[1], -1, 1e-15);
    EXPECT_NEAR(l.RollCenterPnt[2], 0.5, 1e-15);
    EXPECT_EQ(r.RollCenterPnt[1], 0);

    // parallel lines from the centres to the contact points: the right carrier swings about an
    // axis as far below its line as the left one's is above it
    const double vRight[3] = {0, 0.2, 2};
    carrierAbove(r, PR, vRight, swing);
    check(0, 0, 0);
    // carriers turning about lateral axes only (wind-up) do not turn in the front view
    const double windUp[3] = {0, 1, 0};
    carrierAbove(l, PL, up, windUp);
    check(0, 0, 0);
    // both wheels on one contact point
    carrierAbove(l, PL, vSwing, swing);
    carrierAbove(r, PL, vSwing, swing);
    check(0, 1, 0);
    // the FrX z axis along the line between the contact points: no transverse plane at all
    carrierAbove(r, PR, vRight, swing);
    const double zAlong[3] = {0, 1, 0};
    Susp_KnC_CalcRollCenter(front.get(), zAlong);
    EXPECT_EQ(front->KinRollCenter_0[2], 0);
    EXPECT_EQ(front->KinRollCenter_z, 0);
}

// The pitch centre likewise follows the contact points' motion in the side view: a carrier winding
// up by w per metre of travel moves its contact point 0.3 w back per metre up. The rear contact
// point moving forward by 0.1 m per metre up and the front one back by d put it 2.5 d / (d + 0.1)
// ahead of the rear contact point and 0.1 times that below the ground; bump steer makes the front
// carrier slide along its compression axis and does not move the contact point in the side view.
TEST_F(GeometryTest, PitchCentreFollowsTheContactPointsMotion)
{
    tSuspMod &a = front->ModLeft, &b = rear->ModLeft;
    const double PA[3] = {2.5, 0.8, 0}, PB[3] = {0, 0.8, 0};
    const double vB[3] = {0.4, 0, 1}, wB[3] = {0, 1, 0}; // 0.4 - 0.3: 0.1 m forward per metre up
    const struct {
        const char *what;
        double forward, windUp, bumpSteer, back;
    } cases[] = {
        {"front swinging about a lateral axis", 0.1, 1, 0, 0.2},
        {"front swinging with bump steer", 0.1, 1, 0.4, 0.2},
        {"front winding up less, with toe-in", 0.1, 0.5, -0.3, 0.05},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double vA[3] = {c.forward, 0, 1}, wA[3] = {0, c.windUp, c.bumpSteer};
        carrierAbove(a, PA, vA, wA);
        carrierAbove(b, PB, vB, wB);
        tSuspPitchCenter pc{};
        Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
        const double x = 2.5 * c.back / (c.back + 0.1);
        EXPECT_NEAR(pc.x, x, 1e-12);
        EXPECT_NEAR(pc.z, -0.1 * x, 1e-12);
        EXPECT_NEAR(pc.t_1[1], 0.8, 1e-12);
    }
}

TEST_F(GeometryTest, PitchCentreFallsBackToTheRearContactPoint)
{
    tSuspMod &a = front->ModLeft, &b = rear->ModLeft;
    const double PA[3] = {2.5, 0.8, 0}, PB[3] = {0, 0.8, 0}, lateral[3] = {0, 1, 0}, none[3] = {0, 0, 0};
    // both carriers swing about lateral axes, 0.5 m above the ground: 1.5 m and 1.0 m ahead of the
    // rear contact point
    const double vA[3] = {-0.2, 0, -1}, vB[3] = {-0.2, 0, 1};
    carrierAbove(a, PA, vA, lateral);
    carrierAbove(b, PB, vB, lateral);
    tSuspPitchCenter pc{};
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_NEAR(pc.x, 1.25, 1e-12);
    EXPECT_NEAR(pc.z, 0.625, 1e-12);

    const double zAlong[3] = {1, 0, 0}; // z of FrX along the side: no side plane
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zAlong);
    EXPECT_EQ(pc.t_0[0], 0);
    EXPECT_EQ(pc.x, 0);
    EXPECT_EQ(pc.z, 0);
    carrierAbove(b, PB, vB, none); // a rear carrier that does not turn
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_EQ(pc.t_0[1], 0.8);
    EXPECT_EQ(pc.z, 0);
    carrierAbove(a, PB, vA, lateral); // both on one point
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_EQ(pc.x, 0);
    EXPECT_EQ(pc.t_1[1], 0.8);
}

} // namespace
