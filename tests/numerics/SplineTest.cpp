// 1D cubic splines: the natural spline through the points, its modes and end conditions,
// extrapolation, vector splines, resampling and the binary spline file in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumTestUtil.h"
#include "Spline.h"

namespace {

// Owns a spline for the length of a scope and passes as the raw pointer in library calls. Copies
// would delete the spline twice, so it is only handed on by reference or as a pointer.
struct SpD {
    tSpline *p;
    explicit SpD(tSpline *s) : p(s) {}
    ~SpD() { SpDelete_d(p); }
    operator tSpline *() const { return p; }
    tSpline *operator->() const { return p; }
};

// Curvature in x units, from the coefficients of the piece that holds x. The library calls used
// here give only value and slope, so the end conditions and the smoothness are checked through
// this.
double secondDerivative(const tSpline *sp, double x)
{
    double t = x;
    // locate replaces t by the position within the piece, so it needs a copy of x and has to run
    // before t is used.
    const int i = sp->locate(sp, &t);
    const tSpCoeff_d &c = sp->coeff[i];
    double v = 6 * c.d * t + 2 * c.c;
    // On an equidistant spline t is normalised to the piece, and two derivatives bring the factor
    // invDx twice: for a step of 2 that is 0.5 * 0.5 = 0.25. In table mode invDx is 0 and t is
    // already in x units.
    return sp->invDx != 0 ? v * sp->invDx * sp->invDx : v;
}

TEST(Spline, OnePointIsConstant)
{
    const double x = 3, y = -2;
    SpD sp(SpInit_d(&x, &y, 1, 0));
    ASSERT_NE(sp.p, nullptr);
    // A single point still counts as one piece; with more points there is one piece less than
    // points.
    EXPECT_EQ(SpXGetDim_d(sp), 1);
    for (double at : {-5.0, 3.0, 1e5}) {
        EXPECT_EQ(SpEval_d(sp, at), -2);
        EXPECT_EQ(SpEvalDerive_d(sp, at), 0);
    }
}

TEST(Spline, TwoPointsAreALine)
{
    const double x[] = {2, 4}, y[] = {10, 14};
    SpD sp(SpInit_d(x, y, 2, 0));
    ASSERT_NE(sp.p, nullptr);
    EXPECT_NE(sp->invDx, 0.0) << "two points are always equidistant";
    // The last position lies beyond the table, where the line goes on: 14 + 2 * (5 - 4) = 16.
    const double at[] = {2, 3, 4, 5}, want[] = {10, 12, 14, 16};
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(SpEval_d(sp, at[i]), want[i]);
        EXPECT_DOUBLE_EQ(SpEvalDerive_d(sp, at[i]), 2);
    }
    // Mode 2 is accepted for two points but refused for three.
    SpD mode2(SpInit_d(x, y, 2, 2));
    EXPECT_NE(mode2.p, nullptr);
    const double x3[] = {0, 1, 2};
    EXPECT_EQ(SpInit_d(x3, x3, 3, 2), nullptr);
}

TEST(Spline, NaturalSplineThroughThreePoints)
{
    // Hand solution: c1 = -1.5, piece 0 = -0.5 t^3 + 1.5 t, a symmetric peak at x = 1.
    const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
    // The points are evenly spaced, so table and equidistant mode must give the same curve.
    for (int mode : {0, 1}) {
        SpD sp(SpInit_d(x, y, 3, mode));
        ASSERT_NE(sp.p, nullptr);
        // By the cubic above: -0.5 * 0.125 + 1.5 * 0.5 = 0.6875. The value at 1.5 follows from the
        // symmetry.
        EXPECT_DOUBLE_EQ(SpEval_d(sp, 0.5), 0.6875);
        EXPECT_DOUBLE_EQ(SpEval_d(sp, 1.5), 0.6875);
        EXPECT_NEAR(SpEvalDerive_d(sp, 1), 0, 1e-15);
        EXPECT_DOUBLE_EQ(SpEvalDerive_d(sp, 0), 1.5);
        // Below the first point the end cubic continues: -0.5 (-1)^3 + 1.5 (-1).
        EXPECT_DOUBLE_EQ(SpEval_d(sp, -1), -1);
        EXPECT_DOUBLE_EQ(SpEval_d(sp, 3), -1);
        // A natural spline has no curvature at its two ends.
        EXPECT_NEAR(secondDerivative(sp, 0), 0, 1e-12);
        EXPECT_NEAR(secondDerivative(sp, 2), 0, 1e-12);
    }
}

TEST(Spline, UnevenTableInterpolatesSmoothly)
{
    const double x[] = {-1, 0, 0.5, 2, 5}, y[] = {3, 0, 1, -2, 4};
    SpD sp(SpInit_d(x, y, 5, 0));
    ASSERT_NE(sp.p, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(SpEval_d(sp, x[i]), y[i], 1e-12);
    for (int i = 1; i < 4; ++i) {
        // At an interior point the left piece is used; both pieces agree in value, slope and curvature.
        const double h = 1e-7;
        // The two positions are 2e-7 apart, so the tolerances leave room for the true change over
        // that distance but not for a jump between the pieces.
        EXPECT_NEAR(SpEval_d(sp, x[i] - h), SpEval_d(sp, x[i] + h), 1e-5);
        EXPECT_NEAR(SpEvalDerive_d(sp, x[i] - h), SpEvalDerive_d(sp, x[i] + h), 1e-5);
        EXPECT_NEAR(secondDerivative(sp, x[i] - h), secondDerivative(sp, x[i] + h), 1e-4);
        double t = x[i];
        // A point belongs to the piece that ends there, with t equal to the full width: x = 2
        // gives piece 2 and t = 2 - 0.5 = 1.5.
        EXPECT_EQ(sp->locate(sp, &t), i - 1);
        EXPECT_DOUBLE_EQ(t, x[i] - x[i - 1]);
    }
    EXPECT_NEAR(secondDerivative(sp, -1), 0, 1e-12);
    EXPECT_NEAR(secondDerivative(sp, 5), 0, 1e-12);
}

TEST(Spline, EquidistantModeIgnoresInteriorX)
{
    const double x[] = {0, 0.5, 3, 4, 8}, y[] = {1, 2, 0, 2, 1};
    SpD sp(SpInit_d(x, y, 5, 1));
    ASSERT_NE(sp.p, nullptr);
    EXPECT_EQ(sp->xTab, nullptr);
    // Only the ends 0 and 8 count: four pieces of width 2. The y values are attached to these
    // positions and not to the x values passed in.
    const double starts[] = {0, 2, 4, 6, 8};
    for (int i = 0; i < 5; ++i) {
        EXPECT_DOUBLE_EQ(SpXGetVal_d(sp, i), starts[i]);
        EXPECT_NEAR(SpEval_d(sp, starts[i]), y[i], 1e-12);
    }
    // A start other than 0 shows that the offset is added: 10 + i * 2.5.
    const double x10[] = {10, 11, 12, 13, 20};
    SpD ten(SpInit_d(x10, y, 5, 1));
    const double vals[] = {10, 12.5, 15, 17.5, 20};
    for (int i = 0; i < 5; ++i)
        EXPECT_DOUBLE_EQ(SpXGetVal_d(ten, i), vals[i]);
}

TEST(Spline, CoincidingXValues)
{
    const double x[] = {0, 1, 1, 2}, y[] = {0, 1, 2, 3};
    SpD equi(SpInit_d(x, y, 4, 1));
    EXPECT_NE(equi.p, nullptr) << "equidistant mode ignores the repeated interior value";
    // Refused where a zero width would be divided by: equal neighbours in x-table mode, equal ends.
    EXPECT_EQ(SpInit_d(x, y, 4, 0), nullptr);
    const double same[] = {2, 2, 2};
    EXPECT_EQ(SpInit_d(same, y, 3, 1), nullptr);
    // Two points are treated as equidistant even in mode 0, so equal ones are refused there as
    // well.
    EXPECT_EQ(SpInit_d(same, y, 2, 0), nullptr);
    EXPECT_EQ(SpVInit_d(same, 3, y, 1, 1), nullptr);
    // Equal neighbours pass in equidistant mode, but falling ones do not, even though the ends 0
    // and 1 alone would give a valid step.
    const double down[] = {0, 2, 1};
    EXPECT_EQ(SpInit_d(down, y, 3, 1), nullptr);
    EXPECT_EQ(SpInit_d(x, y, 0, 0), nullptr);

    tMData_d *md = MDataNew_d(4, 1, 1);
    for (int i = 0; i < 4; ++i) {
        MDataX1SetVal_d(md, i, x[i]);
        MDataSetVal_d(md, i, 0, 0, y[i]);
    }
    // The container variant refuses the repeated value even in mode 1, where the plain arrays were
    // accepted.
    EXPECT_EQ(SpInitMD_d(md, 1), nullptr);
    MDataDelete_d(md);
}

TEST(Spline, VectorSplineMatchesScalarSplines)
{
    const double x[] = {0, 1, 3, 4};
    const double y[] = {0, 5, 1, 4, 2, 3, 3, 8}; // component 0: 0 1 2 3, component 1: 5 4 3 8
    for (int mode : {0, 1}) {
        SpD v(SpVInit_d(x, 4, y, 2, mode));
        ASSERT_NE(v.p, nullptr);
        EXPECT_EQ(SpZGetDim_d(v), 2);
        const double c0[] = {0, 1, 2, 3}, c1[] = {5, 4, 3, 8};
        // Each component must behave as a scalar spline of its own through the same x values.
        SpD s0(SpInit_d(x, c0, 4, mode)), s1(SpInit_d(x, c1, 4, mode));
        // The range goes one unit beyond both ends, so extrapolation is included.
        for (double at = -1; at <= 5; at += 0.3) {
            double out[2], der[2];
            SpVEval_d(v, out, at);
            SpVEvalDerive_d(v, der, at);
            EXPECT_DOUBLE_EQ(out[0], SpEval_d(s0, at));
            EXPECT_DOUBLE_EQ(out[1], SpEval_d(s1, at));
            EXPECT_DOUBLE_EQ(der[1], SpEvalDerive_d(s1, at));
        }
    }
    // A vector spline needs at least two points, unlike SpInit_d, which makes a constant of one.
    EXPECT_EQ(SpVInit_d(x, 1, y, 2, 0), nullptr);
}

TEST(Spline, FloatVariantAgreesWithDouble)
{
    const double xd[] = {0, 0.7, 1.5, 3}, yd[] = {1, -1, 2, 0.5};
    const float xf[] = {0, 0.7f, 1.5f, 3}, yf[] = {1, -1, 2, 0.5f};
    SpD d(SpInit_d(xd, yd, 4, 0));
    tSpline_f *f = SpInit_f(xf, yf, 4, 0);
    ASSERT_NE(f, nullptr);
    for (double at = -0.5; at < 3.5; at += 0.1) {
        // Values such as 0.7 are already rounded in the float input, hence tolerances far wider
        // than for double, and wider again for the slope.
        EXPECT_NEAR(SpEval_f(f, at), SpEval_d(d, at), 1e-5);
        EXPECT_NEAR(SpEvalDerive_f(f, at), SpEvalDerive_d(d, at), 1e-4);
    }
    SpDelete_f(f);
}

TEST(Spline, ResamplingOnEquidistantPoints)
{
    tMData_d *md = MDataNew_d(4, 1, 1);
    const double x[] = {0, 1, 3, 4}, y[] = {0, 1, 9, 16};
    for (int i = 0; i < 4; ++i) {
        MDataX1SetVal_d(md, i, x[i]);
        MDataSetVal_d(md, i, 0, 0, y[i]);
    }
    // The y values are squares, but the reference is the spline: its curvature is 0 at the ends,
    // where that of the parabola is 2.
    SpD table(SpInitMD_d(md, 0));
    SpD res(SpCreateAequi_d(md, 9));
    ASSERT_NE(res.p, nullptr);
    EXPECT_EQ(res->xTab, nullptr);
    // Nine points over 0..4 make eight pieces of width 0.5.
    EXPECT_EQ(SpXGetDim_d(res), 8);
    // The two curves need to agree only at the sample points, which are the multiples of 0.5.
    for (int i = 0; i <= 8; ++i)
        EXPECT_NEAR(SpEval_d(res, 0.5 * i), SpEval_d(table, 0.5 * i), 1e-12);
    EXPECT_EQ(SpCreateAequi_d(md, 1), nullptr) << "one point has no step";
    EXPECT_EQ(SpCreateAequi_d(md, 0), nullptr);
    MDataDelete_d(md);
}

// ---- binary spline file

using numtest::Bytes;

// Four-byte words at 0, 4, 8 and 40 and doubles at 16, 24 and 32; the other header bytes are left
// alone. After the 56-byte header only numbers of valueWidth bytes follow.
Bytes swappedSpline(const Bytes &b, size_t valueWidth)
{
    const std::vector<std::pair<size_t, size_t>> head = {{0, 4}, {4, 4}, {8, 4}, {16, 8}, {24, 8}, {32, 8}, {40, 4}};
    return numtest::swapLayout(b, head, 56, valueWidth);
}

TEST(SplineFile, RoundTripInBothByteOrders)
{
    const double x[] = {0, 1, 3, 4}, y[] = {0, 5, 1, 4, 2, 3, 3, 8};
    const double one = 2, oneY = 7;
    // One spline of each kind: table, equidistant, two components and a single point. The scalar
    // ones use just the first four y values.
    tSpline *splines[] = {SpInit_d(x, y, 4, 0), SpInit_d(x, y, 4, 1), SpVInit_d(x, 4, y, 2, 0),
                          SpInit_d(&one, &oneY, 1, 0)};
    for (tSpline *sp : splines) {
        ASSERT_NE(sp, nullptr);
        Bytes b = numtest::captureWrite([sp](FILE *fp) { SpWrite_d(fp, sp); });
        for (const Bytes &bytes : {b, swappedSpline(b, 8)}) {
            SpD back(numtest::readFrom(bytes, [](FILE *fp) { return SpRead_d(fp); }));
            ASSERT_NE(back.p, nullptr);
            EXPECT_EQ(back->nPiece, sp->nPiece);
            for (double at = -1; at <= 5; at += 0.25) {
                double a[2], c[2];
                // The vector call also evaluates the scalar splines, as one component; the buffers
                // hold two values, the largest count used here.
                SpVEval_d(sp, a, at);
                SpVEval_d(back, c, at);
                for (int k = 0; k < sp->nComp; ++k)
                    EXPECT_EQ(a[k], c[k]) << at;
            }
            EXPECT_EQ(SpXGetVal_d(back, back->nPiece), SpXGetVal_d(sp, sp->nPiece)) << "the last point is known";
        }
        SpDelete_d(sp);
    }

    const float xf[] = {0, 1, 3}, yf[] = {2, 1, 5};
    tSpline_f *f = SpInit_f(xf, yf, 3, 0);
    Bytes bf = numtest::captureWrite([f](FILE *fp) { SpWrite_f(fp, f); });
    // Two pieces: two x values of 4 bytes and two sets of four coefficients at 4 bytes, so 56 + 8
    // + 32 = 96.
    EXPECT_EQ(bf.size(), 56u + 2 * 4 + 2 * 16);
    for (const Bytes &bytes : {bf, swappedSpline(bf, 4)}) {
        tSpline_f *back = numtest::readFrom(bytes, [](FILE *fp) { return SpRead_f(fp); });
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(SpEval_f(back, 2.2), SpEval_f(f, 2.2));
        SpDelete_f(back);
    }
    SpDelete_f(f);
}

TEST(SplineFile, ShortOrCorruptFilesAreRefused)
{
    const double x[] = {0, 1, 3, 4}, y[] = {0, 1, 2, 3};
    SpD sp(SpInit_d(x, y, 4, 0));
    const Bytes good = numtest::captureWrite([&sp](FILE *fp) { SpWrite_d(fp, sp); });
    // Four points make three pieces of one component, which a coefficient count of 7 cannot match.
    // The huge piece count must be refused as well, though it is positive and only the size of the
    // file contradicts it.
    numtest::expectRefused(good,
                           {
                               {"format word", 0, 2},
                               {"no pieces", 4, 0},
                               {"huge pieces", 4, 1 << 29},
                               {"no components", 8, -1},
                               {"coefficient count", 40, 7},
                           },
                           SpRead_d);
    Bytes nanStep = good;
    // Every ordered comparison with NaN is false, so a check that only looks for values out of
    // range would let it pass.
    numtest::poke<double>(nanStep, 32, std::nan(""));
    EXPECT_EQ(numtest::readFrom(nanStep, [](FILE *fp) { return SpRead_d(fp); }), nullptr);
    Bytes unsorted = good;
    // Offset 56 is the first number after the header, the start of piece 0. With 10 there, the
    // table reads 10, 1, 3 and no longer increases.
    numtest::poke<double>(unsorted, 56, 10.0);
    EXPECT_EQ(numtest::readFrom(unsorted, [](FILE *fp) { return SpRead_d(fp); }), nullptr);
}

} // namespace
