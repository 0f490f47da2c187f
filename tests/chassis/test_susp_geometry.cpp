// Steering axis, roll centre and pitch centre where the construction degenerates: what stays, what
// falls back to the reference point, and no division by zero.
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
    // the right wheel has no compression axis: the left point stays, the right one is cleared
    set(l.AxisDir, 1, 0, 0);
    set(l.AxisPnt, 5, -1, 0.5);
    r.RollCenterPnt[1] = 9;
    check(0, 0, 0);
    EXPECT_EQ(l.RollCenterPnt[0], 0);
    EXPECT_EQ(l.RollCenterPnt[1], -1);
    EXPECT_EQ(r.RollCenterPnt[1], 0);

    // parallel lines from the axis points to the contact points
    set(r.AxisDir, 1, 0, 0);
    set(r.AxisPnt, 0, -3, 0.5);
    check(0, 0, 0);
    // axes along the axle cross no transverse plane
    set(l.AxisDir, 0, 1, 0);
    check(0, 0, 0);
    // both wheels on one contact point
    set(r.TireCP.P.t_0, 0, 1, 0);
    check(0, 1, 0);
    // the FrX z axis along the line between the contact points: no transverse plane at all
    set(r.TireCP.P.t_0, 0, -1, 0);
    set(l.AxisDir, 1, 0, 0);
    const double zAlong[3] = {0, 1, 0};
    Susp_KnC_CalcRollCenter(front.get(), zAlong);
    EXPECT_EQ(front->KinRollCenter_0[2], 0);
    EXPECT_EQ(front->KinRollCenter_z, 0);
}

TEST_F(GeometryTest, PitchCentreFallsBackToTheRearContactPoint)
{
    tSuspMod &a = front->ModLeft, &b = rear->ModLeft;
    set(a.TireCP.P.t_0, 2.5, 0.8, 0);
    set(b.TireCP.P.t_0, 0, 0.8, 0);
    set(a.AxisDir, 0, 1, 0);
    set(a.AxisPnt, 1.5, 0.8, 0.5);
    set(b.AxisDir, 0, 1, 0);
    set(b.AxisPnt, 1.0, 0.8, 0.5);
    tSuspPitchCenter pc{};
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_NEAR(pc.x, 1.25, 1e-12);
    EXPECT_NEAR(pc.z, 0.625, 1e-12);

    const double zAlong[3] = {1, 0, 0}; // z of FrX along the side: no side plane
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zAlong);
    EXPECT_EQ(pc.t_0[0], 0);
    EXPECT_EQ(pc.x, 0);
    EXPECT_EQ(pc.z, 0);
    set(b.AxisDir, 0, 0, 0); // a rear wheel without compression axis
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_EQ(pc.t_0[1], 0.8);
    EXPECT_EQ(pc.z, 0);
    set(a.TireCP.P.t_0, 0, 0.8, 0); // both on one point
    Susp_KnC_CalcPitchCenter(&a, &b, &pc, zUp);
    EXPECT_EQ(pc.x, 0);
    EXPECT_EQ(pc.t_1[1], 0.8);
}

} // namespace
