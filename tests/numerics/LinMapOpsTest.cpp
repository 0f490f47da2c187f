// Maps derived from tables and other maps: smooth equidistant resampling with derivative and
// running integral, sums at equal argument and equal value, scaling and shifting.
#include <gtest/gtest.h>

#include "LinMap.h"

namespace {

// Small tables go through the functions that derive new maps, and the results are checked at their
// own grid points or at arguments worked out by hand. valueAt reads a map at its grid point idx,
// which spares the tests from computing the step. Maps are held as plain pointers here, so each
// test deletes what it created, including the results handed back through pointer arguments.
double valueAt(const tLinMap *lm, int idx)
{
    return LMEval(lm, LMXGetVal(lm, idx));
}

TEST(LinMapOps, SmoothResamplingReproducesAStraightLine)
{
    float x[] = {0, 1, 2, 3}, y[] = {0, 1, 2, 3};
    int n = 4;
    tLinMap *val = nullptr, *der = nullptr;
    // The factor 2.0 scales the value and its derivative alike, so the line y = x gives values 2 *
    // i and a slope of 2.
    ASSERT_EQ(LM_CreateAequiMaps(x, y, 4, &n, 0, &val, 2.0, 1.0, nullptr, &der), 0);
    ASSERT_NE(val, nullptr);
    ASSERT_NE(der, nullptr);
    EXPECT_EQ(n, 4);
    EXPECT_NE(val->InvDx, 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(valueAt(val, i), 2.0 * i);
        EXPECT_DOUBLE_EQ(valueAt(der, i), 2.0);
    }
    LMDelete(val);
    LMDelete(der);
}

TEST(LinMapOps, SmoothResamplingOfADecreasingTable)
{
    float x[] = {3, 2, 1, 0}, y[] = {9, 4, 1, 0};
    // 31 points over [0, 3] give a step of 0.1, so the table points 1 and 2 fall on grid points 10
    // and 20, where the curve must equal the table.
    int n = 31;
    tLinMap *val = nullptr;
    ASSERT_EQ(LM_CreateAequiMaps(x, y, 4, &n, 0, &val, 1.0, 0.0, nullptr, nullptr), 0);
    EXPECT_EQ(x[0], 3.0f) << "the caller's table keeps its order";
    EXPECT_EQ(y[3], 0.0f);
    ASSERT_NE(val, nullptr);
    EXPECT_EQ(val->xMin, 0.0f);
    EXPECT_EQ(val->xMax, 3.0f);
    for (double at : {0.0, 1.0, 2.0, 3.0})
        EXPECT_NEAR(LMEval(val, at), at * at, 1e-5) << "the curve passes through the table";
    EXPECT_GT(LMEval(val, 1.5), 1.0);
    EXPECT_LT(LMEval(val, 1.5), 4.0);
    LMDelete(val);
}

TEST(LinMapOps, RunningIntegralIsZeroAtTheOrigin)
{
    // Constant 1 over [-1, 2] on a grid of step 0.5; the integral is signed (falls where the value
    // is positive) and shifted so that it is 0 where the table crosses x = 0.
    float x[] = {-1, 0, 1, 2}, y[] = {1, 1, 1, 1};
    int n = 7;
    tLinMap *integral = nullptr;
    // Each result map is optional: null for the value and derivative pointers leaves them out, and
    // the integral is made alone.
    ASSERT_EQ(LM_CreateAequiMaps(x, y, 4, &n, 0, nullptr, 1.0, 1.0, &integral, nullptr), 0);
    ASSERT_NE(integral, nullptr);
    const double want[] = {0.5, 0, 0, -0.5, -0.5, -1, -1.5};
    for (int i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(valueAt(integral, i), want[i]) << i;
    LMDelete(integral);
}

TEST(LinMapOps, SmoothResamplingRefusals)
{
    float x[] = {0, 1, 2, 3}, y[] = {0, 1, 2, 3};
    tLinMap *val = nullptr;
    int n = 10;
    // Three table points are refused, while the other tests pass with four. On failure val stays
    // null, so there is nothing to delete.
    EXPECT_EQ(LM_CreateAequiMaps(x, y, 3, &n, 0, &val, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(val, nullptr);
    n = 1; // one output point has no step
    EXPECT_EQ(LM_CreateAequiMaps(x, y, 4, &n, 0, &val, 1, 1, nullptr, nullptr), -1);
    float flat[] = {2, 2, 2, 2};
    n = 10;
    EXPECT_EQ(LM_CreateAequiMaps(flat, y, 4, &n, 0, &val, 1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(val, nullptr);
}

TEST(LinMapOps, AdaptiveGridResolvesTheSmallestSpacing)
{
    float x[] = {0, 0.1f, 2, 4}, y[] = {0, 1, 2, 3};
    int n = 5;
    tLinMap *val = nullptr;
    ASSERT_EQ(LM_CreateAequiMaps(x, y, 4, &n, 1, &val, 1, 1, nullptr, nullptr), 0);
    // In adaptive mode n is also an output, here raised from 5. The step is about half the
    // smallest spacing, 4 / (0.1 / 2) = 80, and since 0.1f is not exact the count may fall just
    // below.
    EXPECT_GE(n, 79);
    EXPECT_LE(n, 80);
    EXPECT_EQ(LMXGetDim(val), n);
    LMDelete(val);
}

TEST(LinMapOps, SumAtEqualArgument)
{
    // The sum has the points of both maps. At 0 the second map is extended with its slope of 10 to
    // 10 - 10 = 0, so the values are 0 + 0, 1 + 10 and 2 + 20.
    const float xp[] = {0, 2}, yp[] = {0, 2}, xq[] = {1, 2}, yq[] = {10, 20};
    tLinMap *p = LMInit(xp, yp, 2, 0), *q = LMInit(xq, yq, 2, 1);
    tLinMap *s = LMAddZDim(p, q);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(LMXGetDim(s), 3);
    const double xs[] = {0, 1, 2}, ys[] = {0, 11, 22};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LMXGetVal(s, i), xs[i]);
        EXPECT_DOUBLE_EQ(LMEval(s, xs[i]), ys[i]);
    }
    LMDelete(s);
    LMDelete(p);
    LMDelete(q);
}

TEST(LinMapOps, SumAtEqualValue)
{
    const float x[] = {0, 1}, y[] = {0, 2};
    tLinMap *p = LMInit(x, y, 2, 0);
    // Arguments are added where the values agree: the map reaches 1 at x = 0.5, so the sum reaches
    // it at 0.5 + 0.5 = 1. The inputs stay with the caller, and one map may serve as both.
    tLinMap *s = LMAddXDim(p, p);
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(LMEval(s, 1), 1);
    EXPECT_DOUBLE_EQ(LMEval(s, 2), 2);
    LMDelete(s);
    LMDelete(p);
}

TEST(LinMapOps, ScaleAndShift)
{
    const float x[] = {0, 1}, y[] = {0, 10};
    tLinMap *lm = LMInit(x, y, 2, 0);
    LMAddFac(lm, 0.5);
    EXPECT_DOUBLE_EQ(LMEval(lm, 0.5), 2.5);
    LMAddFac(lm, 2);

    // The map is passed by address because it may be replaced: with the flag set, a point (0, 0)
    // is put before the shifted points 0.5 and 1.5, and two points become three.
    LMAddXOffset(&lm, 1, 0.5);
    ASSERT_EQ(LMXGetDim(lm), 3);
    const float px[] = {0, 0.5f, 1.5f}, py[] = {0, 0, 10};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(LMXGetVal(lm, i), px[i]);
        EXPECT_DOUBLE_EQ(LMEval(lm, px[i]), py[i]);
    }
    // Without the flag the points only move, here to -0.5, 0 and 1.
    LMAddXOffset(&lm, 0, -0.5);
    EXPECT_DOUBLE_EQ(LMEval(lm, 0), 0);
    EXPECT_DOUBLE_EQ(LMEval(lm, 1), 10);
    LMDelete(lm);

    tLinMap *aequi = LMInit(x, y, 2, 1);
    LMAddXOffset(&aequi, 0, 2);
    EXPECT_DOUBLE_EQ(LMEval(aequi, 2.5), 5);
    LMDelete(aequi);

    // The origin cannot precede a grid that starts below -offset: the map stays as it was.
    const float xn[] = {-1, 1};
    tLinMap *neg = LMInit(xn, y, 2, 0), *before = neg;
    LMAddXOffset(&neg, 1, 0.5);
    // The pointer is unchanged as well, so one delete is enough.
    EXPECT_EQ(neg, before);
    EXPECT_DOUBLE_EQ(LMEval(neg, 0), 5);
    LMDelete(neg);
}

} // namespace
