// PID controller: initialisation, step responses with limits and tolerance band, taking over an
// output, reset and log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Ctrl.h"
#include "NumTestUtil.h"

namespace {

// Checks the controller step by step against values worked out by hand. Each test builds a
// controller from k, p, i, d, tolerance and the two limits, sets a target and then calls Ctrl_Calc
// with a time step and a measured value. Steps depend on each other through the error, its sum,
// the output and State, which follows the sign of the error being corrected, so the order of the
// calls is part of each expectation. Out is kept without the gain k, which is applied to the
// returned value.
tCtrl make(double k, double p, double i, double d, double tol, double lo, double hi)
{
    tCtrl c;
    const double param[7] = {k, p, i, d, tol, lo, hi};
    Ctrl_Init(&c, CtrlKind_PID, 7, param);
    return c;
}

TEST(Ctrl, Initialisation)
{
    tCtrl c;
    // The negative gain and tolerance are taken by their size: k becomes 2 and the half band 4 / 2
    // = 2.
    const double param[7] = {-2, 1, 0.5, 0.1, -4, -10, 10};
    EXPECT_EQ(Ctrl_Init(&c, CtrlKind_PID, 7, param), 0);
    EXPECT_EQ(c.k, 2);
    EXPECT_EQ(c.HalfTol, 2);
    EXPECT_EQ(c.LimitLow, -10);

    // A zero gain is reported but replaced by 0.001, which keeps the division of the limits by k
    // defined.
    const double zeroK[7] = {0, 1, 0, 0, 0, -1, 1};
    EXPECT_EQ(Ctrl_Init(&c, CtrlKind_PID, 7, zeroK), -1);
    EXPECT_EQ(c.k, 0.001);
    EXPECT_EQ(c.Kind, CtrlKind_PID) << "the controller still works";

    // An unknown kind, or six parameters in place of seven, leaves p at 0 instead of the value
    // from the call before.
    EXPECT_EQ(Ctrl_Init(&c, 2, 7, param), -1);
    EXPECT_EQ(c.Kind, 2);
    EXPECT_EQ(c.p, 0);
    EXPECT_EQ(Ctrl_Init(&c, CtrlKind_PID, 6, param), -1);
    EXPECT_EQ(c.p, 0);
    EXPECT_EQ(Ctrl_Init(nullptr, CtrlKind_PID, 7, param), -1);
}

TEST(Ctrl, ProportionalStepWithLimits)
{
    tCtrl c = make(2, 1, 0, 0, 0, -10, 10);
    Ctrl_SetTarget(&c, 0);
    EXPECT_EQ(Ctrl_Calc(&c, 0.01, -3), 0) << "the first step with an error holds the output";
    EXPECT_EQ(c.State, 1);
    // The error is 0 - (-3) = 3 and the gain 2, so 6 is returned while Out holds 3.
    EXPECT_EQ(Ctrl_Calc(&c, 0.01, -3), 6);
    EXPECT_EQ(Ctrl_Calc(&c, 0.01, -8), 10) << "u = 8 limited to 10 / k";
    EXPECT_EQ(c.Out, 5);
    // With no time passed the measured 100 is ignored and Err stays at 8.
    EXPECT_EQ(Ctrl_Calc(&c, 0, 100), 10) << "dt = 0 returns the last output";
    EXPECT_EQ(c.Err, 8);
}

TEST(Ctrl, IntegralAndDerivativeParts)
{
    tCtrl c = make(1, 2, 0.5, 0.1, 0, -100, 100);
    Ctrl_SetTarget(&c, 1);
    // The step divides the change of the error, (0.5 - 1) / 0.1 = -5, but doesn't weight the sum,
    // which simply adds the errors.
    const double dt = 0.1;
    EXPECT_EQ(Ctrl_Calc(&c, dt, 0), 0); // hold: error 1 engages the controller, sum 1
    // e = 1, r = 0, S = 2: 2 * 1 + 0.1 * 0 + 0.5 * 2.
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, dt, 0), 3);
    // e = 0.5, r = -5, S = 2.5: 1 - 0.5 + 1.25.
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, dt, 0.5), 1.75);
    // Crossing the target ends the action for this step's state: u still counts, then hold.
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, dt, 1.5), 2 * -0.5 + 0.1 * -10 + 0.5 * 2);
    // The error went from 0.5 to -0.5. State drops to 0 first, and the next step takes up the new
    // sign as -1.
    EXPECT_EQ(c.State, 0);
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, dt, 1.5), -1) << "holding keeps the output";
    EXPECT_EQ(c.State, -1);
}

TEST(Ctrl, ToleranceBand)
{
    tCtrl c = make(1, 1, 0, 0, 2, -10, 10); // half band 1
    // With a half band of 1 the band reaches from 4 to 6.
    Ctrl_SetTarget(&c, 5);
    EXPECT_EQ(Ctrl_Calc(&c, 0.1, 4.5), 0) << "inside the band nothing happens";
    EXPECT_EQ(c.State, 0);
    EXPECT_EQ(Ctrl_Calc(&c, 0.1, 2), 0);
    EXPECT_EQ(c.State, 1);
    EXPECT_EQ(c.Target, 4) << "the near band edge becomes the target";
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, 0.1, 2), 2);
    // 5.5 lies beyond the new target 4 but within the band, so the output stays at 2 and the error
    // is cleared.
    EXPECT_DOUBLE_EQ(Ctrl_Calc(&c, 0.1, 5.5), 2) << "crossing the reference holds";
    EXPECT_EQ(c.State, 0);
    EXPECT_EQ(c.Err, 0);
}

TEST(Ctrl, FitOutputForTakeOver)
{
    tCtrl c = make(1, 2, 1, 0, 0, -10, 10);
    Ctrl_SetTarget(&c, 3);
    EXPECT_EQ(Ctrl_FitOut(&c, 4, 4), 0);
    EXPECT_EQ(c.IntErr, 1);
    EXPECT_EQ(c.Out, 4);
    // The wanted 12 is limited to 10 before the sum is fitted. With i = 1 the sum grows by the
    // same 6 as the output, from 1 to 7.
    EXPECT_EQ(Ctrl_FitOut(&c, 4, 12), 0);
    EXPECT_EQ(c.Out, 10);
    EXPECT_EQ(c.IntErr, 7);

    tCtrl idle{};
    EXPECT_EQ(Ctrl_FitOut(&idle, 1, 1), -1);
    EXPECT_EQ(Ctrl_FitOut(nullptr, 1, 1), -1);
}

TEST(Ctrl, ResetAndLog)
{
    tCtrl c = make(2, 1, 0.5, 0.25, 0, -3, 4);
    Ctrl_SetTarget(&c, 1);
    Ctrl_Calc(&c, 0.1, 0);
    // The first step only holds; this one gives 1 * 1 + 0.5 * 2 = 2, so the reset has an output
    // and a sum to clear.
    Ctrl_Calc(&c, 0.1, 0);
    Ctrl_Reset(&c);
    EXPECT_EQ(c.Out, 0);
    EXPECT_EQ(c.IntErr, 0);
    EXPECT_EQ(c.State, 0);
    EXPECT_EQ(c.Target, 1);

    auto text = numtest::captureWrite([&c](FILE *fp) { Ctrl_Log(&c, fp); });
    char addr[64];
    // The text of a pointer depends on the platform, so the expected address is printed with the
    // same format.
    std::snprintf(addr, sizeof addr, "%p", static_cast<void *>(&c));
    EXPECT_EQ(std::string(text.begin(), text.end()), "Ctrl: ControlPID, " + std::string(addr) +
                                                         "\n  target =\t1\t+-0\n  limits =\t-3 .. 4\n"
                                                         "  k =\t\t2\n  pid =\t\t1\t0.5\t0.25\n  out =\t\t0\t0\t0\n");
    tCtrl idle{};
    EXPECT_TRUE(numtest::captureWrite([&idle](FILE *fp) { Ctrl_Log(&idle, fp); }).empty());
}

TEST(Ctrl, NeverInitialisedControllerGivesFiniteOutput)
{
    // All fields are zero, so no kind is set and the gain is 0; even a huge measured value must
    // not give NaN.
    tCtrl c{};
    for (double y : {0.0, -3.0, 5.0, 1e9}) {
        const double out = Ctrl_Calc(&c, 0.001, y);
        EXPECT_TRUE(std::isfinite(out)) << y;
        EXPECT_EQ(out, 0);
    }
    Ctrl_SetTarget(&c, 4);
    EXPECT_EQ(c.Target, 0) << "an inactive controller ignores targets";
    EXPECT_EQ(Ctrl_Calc(nullptr, 0.1, 1), 0);
}

} // namespace
