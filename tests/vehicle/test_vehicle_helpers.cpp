// Helpers of the vehicle models: the idle deceleration ramps of a body at the end of a run, the
// adaptive oversampling rate, and the stick-slip friction element.
#include "vhcl_test_util.h"

#include "DynOSRate.h"
#include "Fric.h"
#include "BodyIdleRamp.h"

#include <cmath>

using vhcltest::Params;
using vhcltest::VhclTest;

namespace {

class Helpers : public VhclTest {};

tBdyFrame levelFrame()
{
    tBdyFrame f{};
    for (int i = 0; i < 3; i++)
        f.Tr2Fr0[i][i] = 1;
    return f;
}

TEST_F(Helpers, IdleParametersAreAbsoluteAndBounded)
{
    Params p("GetIdle.BodyDecel = -3\nGetIdle.RotVelDecel = 0\nGetIdle.Limit.BodyVel = 36\n");
    tGetIdle g;
    Vehicle_GetIdle_GetParam(p, &g);
    EXPECT_EQ(g.BodyDecel, 3);
    EXPECT_DOUBLE_EQ(g.RotVelDecel, 0.1 * 0.017453292);
    EXPECT_DOUBLE_EQ(g.Limit_BodyVel, 10);
    EXPECT_EQ(g.Limit_BodyAcc, 100);
    EXPECT_DOUBLE_EQ(g.Limit_RotAcc, 10000 * 0.017453292);
    EXPECT_EQ(g.Init, 0);
}

TEST_F(Helpers, IdleRampsBringTheBodyToRest)
{
    Params p("");
    tGetIdle g;
    Vehicle_GetIdle_GetParam(p, &g);
    tBdyFrame atRest = levelFrame();
    EXPECT_EQ(Vehicle_GetIdle_Calc(&atRest, &g, 0.001), 1); // done in the first step

    Vehicle_GetIdle_GetParam(p, &g);
    tBdyFrame f = levelFrame();
    f.v_1[0] = 2;        // rolling forward
    f.omega_1[2] = 0.05; // and turning a little
    f.Tr2Fr0[0][0] = f.Tr2Fr0[1][1] = 0;
    f.Tr2Fr0[0][1] = -1; // heading +y
    f.Tr2Fr0[1][0] = 1;
    int steps = 0;
    double previous = f.v_1[0];
    while (Vehicle_GetIdle_Calc(&f, &g, 0.001) == 0 && steps < 5000) {
        EXPECT_LE(f.v_1[0], previous); // never speeds up
        EXPECT_GE(f.v_1[0], 0);        // never overshoots
        previous = f.v_1[0];
        steps++;
    }
    // about v / BodyDecel = 0.5 s, longer while the ramp builds up and fades in near rest
    EXPECT_GT(steps, 500);
    EXPECT_LT(steps, 3000);
    EXPECT_EQ(f.v_1[0], 0);
    EXPECT_EQ(f.omega_1[2], 0);
    EXPECT_EQ(f.v_0[1], 0);
    EXPECT_EQ(Vehicle_GetIdle_Calc(&f, &g, 0.001), 1); // finished channels stay at 0
    EXPECT_EQ(f.a_1[0], 0);
}

TEST_F(Helpers, IdleChannelBelowOneStepJumpsToZero)
{
    Params p("");
    tGetIdle g;
    Vehicle_GetIdle_GetParam(p, &g);
    tBdyFrame f = levelFrame();
    f.v_1[1] = 0.004;
    f.a_1[1] = -10;  // the ramp's rate: 1.1 * dt * 10 = 0.011 > 0.004
    f.rv_zyx[0] = 1; // keeps the whole ramp going
    EXPECT_EQ(Vehicle_GetIdle_Calc(&f, &g, 0.001), 0);
    EXPECT_EQ(f.v_1[1], 0);
    EXPECT_DOUBLE_EQ(f.a_1[1], -0.004 / 0.001); // the derivative shows the jump
    EXPECT_EQ(g.Ch[1].Done, 1);
    EXPECT_EQ(g.Ch[6].Done, 0);
}

TEST_F(Helpers, OversamplingRateRisesOnOscillationAndFallsWhenCalm)
{
    Params p("X.DynOSRate.Active = 1\nX.DynOSRate.OSRateInit = 4\nX.DynOSRate.OSRateMin = 1\n"
             "X.DynOSRate.OSRateMax = 10\n");
    tDynOSRate o;
    DynOSRate_New(p, "X.", &o, 0, 2, 7);
    DynOSRate_Reset(&o);
    EXPECT_EQ(o.OSRateMin, 3);
    EXPECT_EQ(o.StabCountReq, 5);
    // 2, -3, 4: the second sign change with growing magnitude
    double v[2] = {2, 0.5};
    EXPECT_EQ(DynOSRate_DetectOsc(&o, v), 0);
    v[0] = -3;
    v[1] = -0.9; // |x| <= 1 never counts
    EXPECT_EQ(DynOSRate_DetectOsc(&o, v), 0);
    v[0] = 4;
    v[1] = 0.95;
    EXPECT_EQ(DynOSRate_DetectOsc(&o, v), 1);
    DynOSRate_AdaptOSRate(&o);
    EXPECT_EQ(o.OSRate, 6);
    EXPECT_EQ(o.OSRateMin, 5);
    // six calm cycles lower it by one, but not below the raised floor
    for (int c = 0; c < 5; c++) {
        DynOSRate_AdaptOSRate(&o);
        EXPECT_EQ(o.OSRate, 6) << c;
    }
    DynOSRate_AdaptOSRate(&o);
    EXPECT_EQ(o.OSRate, 5);
    for (int c = 0; c < 12; c++)
        DynOSRate_AdaptOSRate(&o);
    EXPECT_EQ(o.OSRate, 5);
    DynOSRate_Delete(&o);

    Params off("");
    DynOSRate_New(off, "X.", &o, 0, 2, 7);
    EXPECT_EQ(o.OSRate, 7);
    EXPECT_EQ(o.OscCount, nullptr);
    EXPECT_EQ(DynOSRate_DetectOsc(&o, v), 0);
    DynOSRate_Delete(&o);
}

TEST_F(Helpers, OversamplingRatesBeyondTheBoundAreRefusedNamingTheKey)
{
    // A rate of 10^9 substeps per cycle would hold a search or a cycle for good.
    Params p("X.DynOSRate.OSRateInit = 1000000000\nX.DynOSRate.OSRateMax = 1001\nX.DynOSRate.OSRateMin = 1000\n");
    tDynOSRate o;
    const int errors = Log_nError;
    DynOSRate_New(p, "X.", &o, 1, 2, 3);
    EXPECT_EQ(o.OSRate, DynOSRate_MaxRate);
    EXPECT_EQ(o.OSRateMax, DynOSRate_MaxRate);
    EXPECT_EQ(o.OSRateMin, 1000) << "the bound itself is allowed";
    EXPECT_EQ(Log_nError, errors + 2);
    EXPECT_TRUE(log.has("'X.DynOSRate.OSRateInit' = 1000000000 must be at most 1000", LogKind_Err));
    EXPECT_TRUE(log.has("'X.DynOSRate.OSRateMax' = 1001 must be at most 1000", LogKind_Err));
    DynOSRate_Delete(&o);
}

TEST(Friction, SticksHoldsSlidesAndSticksAgain)
{
    tFric *f = FricNew(0.4, 0.6, 1);
    ASSERT_NE(f, nullptr);
    const double Fn = 1000; // limits: sliding 400 N, sticking 600 N
    // the holding force grows with the motion since sticking and stays below 1.01 H
    double F = 0;
    double t = 0;
    int k = 0;
    double previous = 0;
    for (; k < 200 && !f->Slip; k++) {
        t += 0.001;
        F = FricEval(f, 1, t, 0.01 * k, 1, 0, Fn);
        EXPECT_LE(std::fabs(F), 1.01 * 600 + 1e-9);
        EXPECT_LT(F, previous); // pulls back harder the further it was moved
        previous = F;
    }
    ASSERT_EQ(f->Slip, 1);
    EXPECT_GT(k, 10);
    EXPECT_NEAR(F, -1.01 * 600, 1e-9); // the call that turned it still returns the sticking force
    t += 0.001;
    EXPECT_EQ(FricEval(f, 1, t, 2, 1, 0, Fn), -400);
    EXPECT_EQ(FricEval(f, 0, t, 2, -1, 0, Fn), 400); // opposite to the velocity
    // the predicted velocity changed sign since the step began: sticking again, from the sliding force
    t += 0.001;
    EXPECT_EQ(FricEval(f, 1, t, 2.5, 0.1, -1, Fn), -400);
    EXPECT_EQ(f->Slip, 0);
    EXPECT_EQ(f->xStick, 2.5);
    EXPECT_EQ(f->FStick, 400);
    FricDelete(f);
}

TEST(Friction, NoNormalForceNoFriction)
{
    tFric *f = FricNew(0.4, 0.6, 100);
    EXPECT_EQ(FricEval(f, 1, 0.001, 0.5, 2, 1, -10), 0);
    EXPECT_EQ(f->Slip, 0);
    f->Slip = 1;
    EXPECT_EQ(FricEval(f, 1, 0.002, 0.5, 2, 1, 0), 0);
    EXPECT_EQ(f->Slip, 1);
    // a time that does not advance keeps the step length
    const double elapsed = f->tElapsed;
    FricEval(f, 1, 0.002, 0.5, 2, 1, 0);
    EXPECT_EQ(f->tElapsed, elapsed);
    FricDelete(f);
}

} // namespace
