// 2D splines: bilinear and separable surfaces in every mode combination, partial derivatives,
// refusals, resampling and the binary 2D spline file.
#include <gtest/gtest.h>

#include <cmath>

#include "NumTestUtil.h"
#include "Spline.h"
#include "Spline2D.h"

namespace {

// Owns a spline and deletes it at the end of the scope; the conversions let it stand in for the
// raw pointer in library calls. It must not be copied, because both copies would delete the same
// spline, so the lambdas below capture it by reference.
struct Sp2 {
    tSpline2D *p;
    explicit Sp2(tSpline2D *s) : p(s) {}
    ~Sp2() { Sp2DDelete_d(p); }
    operator tSpline2D *() const { return p; }
    tSpline2D *operator->() const { return p; }
};

TEST(Spline2D, UnitSquareIsBilinearPlane)
{
    // The values run along x1 first: z(1,0) = 1 and z(0,1) = 2, which makes the surface a + 2 b.
    const double x[] = {0, 1}, z[] = {0, 1, 2, 3};
    for (int m1 : {0, 1})
        for (int m2 : {0, 1}) {
            Sp2 sp(Sp2DInit_d(x, 2, x, 2, z, m1, m2));
            ASSERT_NE(sp.p, nullptr);
            // The outer values lie beyond the unit square on both sides, so the plane must also
            // continue outside the table.
            for (double a : {-1.0, 0.0, 0.3, 1.0, 2.5})
                for (double b : {-0.5, 0.0, 0.6, 1.0, 3.0}) {
                    EXPECT_NEAR(Sp2DEval_d(sp, a, b), a + 2 * b, 1e-12) << m1 << m2;
                    EXPECT_NEAR(Sp2DEvalPx1_d(sp, a, b), 1, 1e-12);
                    EXPECT_NEAR(Sp2DEvalPx2_d(sp, a, b), 2, 1e-12);
                }
        }
}

TEST(Spline2D, WiderTableModeAxesUseXUnits)
{
    // Two points per axis in table mode: the slopes are per x unit, not per normalised piece.
    const double x1[] = {0, 4}, x2[] = {10, 12}, z[] = {0, 8, 1, 9}; // z = 2 x1 + (x2 - 10) / 2
    for (int m1 : {0, 1})
        for (int m2 : {0, 1}) {
            Sp2 sp(Sp2DInit_d(x1, 2, x2, 2, z, m1, m2));
            // By the formula: 2 * 1 + (11 - 10) / 2 = 2.5.
            EXPECT_NEAR(Sp2DEval_d(sp, 1, 11), 2.5, 1e-12);
            // Over the piece of width 4 the value rises by 8. A slope per normalised piece would
            // be 8, per x unit it is 2.
            EXPECT_NEAR(Sp2DEvalPx1_d(sp, 1, 11), 2, 1e-12);
            EXPECT_NEAR(Sp2DEvalPx2_d(sp, 3, 13), 0.5, 1e-12);
        }
}

TEST(Spline2D, SurfaceOfOneArgumentReproducesThe1DSpline)
{
    const double x1[] = {0, 1, 2.5, 3, 5}, x2[] = {-1, 0, 2};
    const double y[] = {1, -2, 0, 4, 3};
    double z[15];
    // Every x2 row holds the same values, so the surface depends on x1 alone and must equal the 1D
    // spline along it.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 5; ++i)
            z[i + j * 5] = y[i];
    for (int m1 : {0, 1}) {
        // The reference uses the mode of the x1 axis, since in equidistant mode the interior x1
        // values are ignored and the curve is a different one. It serves both x2 modes and is
        // deleted after them.
        tSpline *line = SpInit_d(x1, y, 5, m1);
        for (int m2 : {0, 1}) {
            Sp2 sp(Sp2DInit_d(x1, 5, x2, 3, z, m1, m2));
            ASSERT_NE(sp.p, nullptr);
            // Both loops leave the table range on each side, so the extrapolation by the end
            // pieces is compared as well.
            for (double a = -1; a < 6; a += 0.35)
                for (double b : {-2.0, -0.5, 1.0, 3.0}) {
                    EXPECT_NEAR(Sp2DEval_d(sp, a, b), SpEval_d(line, a), 1e-9) << a << "," << b;
                    EXPECT_NEAR(Sp2DEvalPx1_d(sp, a, b), SpEvalDerive_d(line, a), 1e-9);
                    EXPECT_NEAR(Sp2DEvalPx2_d(sp, a, b), 0, 1e-9);
                }
        }
        SpDelete_d(line);
    }
}

TEST(Spline2D, InterpolatesEveryGridPoint)
{
    const double x1[] = {0, 1, 3}, x2[] = {0, 2, 3, 7};
    double z[12];
    // The term i * j is added so that the surface is not a mere product of a function of x1 and
    // one of x2.
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            z[i + 3 * j] = std::sin(x1[i]) * std::cos(x2[j]) + i * j;
    Sp2 sp(Sp2DInit_d(x1, 3, x2, 4, z, 0, 0));
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Sp2DEval_d(sp, x1[i], x2[j]), z[i + 3 * j], 1e-12);
    // The dimensions count pieces, one less than the points. The index equal to that count is
    // still valid and gives the end of the axis.
    EXPECT_EQ(Sp2DX1GetDim_d(sp), 2);
    EXPECT_EQ(Sp2DX2GetDim_d(sp), 3);
    EXPECT_EQ(Sp2DX2GetVal_d(sp, 3), 7);
    EXPECT_EQ(Sp2DX2GetMax_d(sp), 7);
}

TEST(Spline2D, VectorSplineAndFloatVariant)
{
    const double x[] = {0, 1, 2};
    double z[18];
    // The components of one grid point lie next to each other: point p has its values at 2p and 2p
    // + 1.
    for (int p = 0; p < 9; ++p) {
        z[2 * p] = p * 0.5;
        z[2 * p + 1] = p * p;
    }
    tSpline2D *v = SpV2DInit_d(x, 3, x, 3, z, 2, 1, 0);
    ASSERT_NE(v, nullptr);
    double c0[9], c1[9];
    for (int p = 0; p < 9; ++p) {
        c0[p] = z[2 * p];
        c1[p] = z[2 * p + 1];
    }
    // Scalar splines of the separated components, in the same modes as the vector spline, serve as
    // the reference for both values and slopes.
    Sp2 s0(Sp2DInit_d(x, 3, x, 3, c0, 1, 0)), s1(Sp2DInit_d(x, 3, x, 3, c1, 1, 0));
    const float xf[] = {0, 1, 2};
    float c1f[9];
    for (int p = 0; p < 9; ++p)
        c1f[p] = float(c1[p]);
    tSpline2D_f *f = Sp2DInit_f(xf, 3, xf, 3, c1f, 1, 0);
    ASSERT_NE(f, nullptr);
    for (double a = -0.5; a < 2.6; a += 0.4)
        for (double b = -0.5; b < 2.6; b += 0.4) {
            double out[2], px[2], py[2];
            SpV2DEval_d(v, out, a, b);
            SpV2DEvalPx1_d(v, px, a, b);
            SpV2DEvalPx2_d(v, py, a, b);
            EXPECT_DOUBLE_EQ(out[0], Sp2DEval_d(s0, a, b));
            EXPECT_DOUBLE_EQ(out[1], Sp2DEval_d(s1, a, b));
            EXPECT_DOUBLE_EQ(px[1], Sp2DEvalPx1_d(s1, a, b));
            EXPECT_DOUBLE_EQ(py[1], Sp2DEvalPx2_d(s1, a, b));
            // Only the float variant gets a wide tolerance; its data and coefficients have single
            // precision.
            EXPECT_NEAR(Sp2DEval_f(f, a, b), out[1], 1e-4);
        }
    Sp2DDelete_f(f);
    // A vector spline is released by the same function as a scalar one, while the float type has
    // its own.
    Sp2DDelete_d(v);
}

TEST(Spline2D, RefusedInput)
{
    const double x[] = {0, 1, 2}, down[] = {0, 2, 1}, rep[] = {0, 1, 1}, z[9] = {};
    // Refused in turn: an axis that falls, an axis with one point, and mode 2.
    EXPECT_EQ(Sp2DInit_d(x, 3, down, 3, z, 0, 0), nullptr);
    EXPECT_EQ(Sp2DInit_d(x, 1, x, 3, z, 0, 0), nullptr);
    EXPECT_EQ(Sp2DInit_d(x, 3, x, 3, z, 2, 0), nullptr);
    // The x2 mode 1 takes only the ends 0 and 1 and divides them evenly, so the step is 0.5
    // although two neighbours are equal.
    Sp2 repeated(Sp2DInit_d(x, 3, rep, 3, z, 0, 1));
    EXPECT_NE(repeated.p, nullptr) << "equal neighbours pass in equidistant mode";
    // Refused where a zero width would be divided by.
    EXPECT_EQ(Sp2DInit_d(x, 3, rep, 3, z, 0, 0), nullptr);
    const double flat[] = {1, 1, 1};
    // Equal ends leave no width to divide, so here equidistant mode has to refuse too.
    EXPECT_EQ(Sp2DInit_d(x, 3, flat, 3, z, 0, 1), nullptr);

    tMData_d *md = MDataNew_d(3, 3, 1);
    for (int i = 0; i < 3; ++i) {
        MDataX1SetVal_d(md, i, x[i]);
        MDataX2SetVal_d(md, i, rep[i]);
    }
    // The container variant is stricter: the same axes and modes were accepted above as plain
    // arrays.
    EXPECT_EQ(Sp2DInitMD_d(md, 0, 1), nullptr);
    MDataDelete_d(md);
}

TEST(Spline2D, EquidistantResampling)
{
    tMData_d *md = MDataNew_d(3, 2, 1);
    const double x1[] = {0, 1, 4};
    for (int i = 0; i < 3; ++i)
        MDataX1SetVal_d(md, i, x1[i]);
    MDataX2SetVal_d(md, 0, 0);
    MDataX2SetVal_d(md, 1, 1);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 3; ++i)
            MDataSetVal_d(md, i, j, 0, x1[i] * x1[i] + j);
    // The reference is the spline through the uneven points, not the formula x1^2 + x2, from which
    // a natural spline deviates between its points.
    Sp2 table(Sp2DInitMD_d(md, 0, 0));
    // Five points over 0..4 give a step of 1, three over 0..1 a step of 0.5.
    Sp2 res(Sp2DCreateAequi_d(md, 5, 3));
    ASSERT_NE(res.p, nullptr);
    EXPECT_NE(res->invDx1, 0.0);
    EXPECT_NE(res->invDx2, 0.0);
    // Compared only at the new grid points. Between them the resampled spline has more pieces and
    // may differ from the table.
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(Sp2DEval_d(res, i, 0.5 * j), Sp2DEval_d(table, i, 0.5 * j), 1e-12);
    // One point along an axis gives no step.
    EXPECT_EQ(Sp2DCreateAequi_d(md, 1, 3), nullptr);
    MDataDelete_d(md);
}

// ---- binary 2D spline file

using numtest::Bytes;

// Four-byte words stand at 0 to 12 and at 72, six doubles from 16 to 63; header bytes outside
// these fields stay as they are. The doubles keep their width in float files too, so valueWidth
// applies only to the numbers after the 88-byte header.
Bytes swappedSpline2D(const Bytes &b, size_t valueWidth)
{
    std::vector<std::pair<size_t, size_t>> head = {{0, 4}, {4, 4}, {8, 4}, {12, 4}, {72, 4}};
    for (size_t off = 16; off < 64; off += 8)
        head.push_back({off, 8});
    return numtest::swapLayout(b, head, 88, valueWidth);
}

TEST(Spline2DFile, RoundTripInBothByteOrders)
{
    const double x1[] = {0, 1, 3}, x2[] = {-1, 0, 4, 5};
    double z[12];
    for (int p = 0; p < 12; ++p)
        z[p] = std::cos(p);
    for (int m1 : {0, 1})
        for (int m2 : {0, 1}) {
            Sp2 sp(Sp2DInit_d(x1, 3, x2, 4, z, m1, m2));
            Bytes b = numtest::captureWrite([&sp](FILE *fp) { Sp2DWrite_d(fp, sp); });
            // The reader is not told the byte order and has to recognise it from the file.
            for (const Bytes &bytes : {b, swappedSpline2D(b, 8)}) {
                Sp2 back(numtest::readFrom(bytes, [](FILE *fp) { return Sp2DRead_d(fp); }));
                ASSERT_NE(back.p, nullptr);
                for (double a = -1; a < 4; a += 0.3)
                    for (double c = -2; c < 6; c += 0.7)
                        ASSERT_EQ(Sp2DEval_d(back, a, c), Sp2DEval_d(sp, a, c));
                EXPECT_EQ(Sp2DX2GetVal_d(back, 3), Sp2DX2GetVal_d(sp, 3));
            }
        }
    const float xf[] = {0, 1, 3}, zf[] = {1, 2, 0, 4, 5, 3};
    tSpline2D_f *f = Sp2DInit_f(xf, 3, xf, 2, zf, 0, 0);
    Bytes bf = numtest::captureWrite([f](FILE *fp) { Sp2DWrite_f(fp, f); });
    // One x value per piece, 2 for x1 and 1 for x2, then two cells of 16 coefficients at 4 bytes:
    // 88 + 8 + 4 + 128 = 228.
    EXPECT_EQ(bf.size(), 88u + 2 * 4 + 1 * 4 + 2 * 64);
    tSpline2D_f *back = numtest::readFrom(swappedSpline2D(bf, 4), [](FILE *fp) { return Sp2DRead_f(fp); });
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Sp2DEval_f(back, 2.5, 0.5), Sp2DEval_f(f, 2.5, 0.5));
    Sp2DDelete_f(back);
    Sp2DDelete_f(f);
}

TEST(Spline2DFile, ShortOrCorruptFilesAreRefused)
{
    const double x[] = {0, 1, 2}, z[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    Sp2 sp(Sp2DInit_d(x, 3, x, 3, z, 0, 1));
    const Bytes good = numtest::captureWrite([&sp](FILE *fp) { Sp2DWrite_d(fp, sp); });
    auto read = [](const Bytes &b) { return numtest::readFrom(b, [](FILE *fp) { return Sp2DRead_d(fp); }); };
    // The file is also cut at every length, so even a missing last byte must be noticed. Three
    // points per axis make 2 * 2 = 4 cells, which a cell count of 5 contradicts.
    numtest::expectRefused(good,
                           {
                               {"format word", 0, 0},
                               {"no x1 pieces", 4, 0},
                               {"negative x2 pieces", 8, -2},
                               {"huge components", 12, 1 << 28},
                               {"cell count", 72, 5},
                           },
                           Sp2DRead_d);
    // The list above can only replace 32-bit words, so a bad double is written by hand.
    Bytes limits = good;
    numtest::poke<double>(limits, 24, -5.0); // x1Max below x1Min
    EXPECT_EQ(read(limits), nullptr);
}

} // namespace
