// Grid interpolation kernels: linear data stay linear, samples are met at the cell ends, the
// slope variants agree with the value variants (with their swapped coordinates) and with finite
// differences, the Hermite variant meets its end values and slopes.
#include "Road.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A smooth field sampled on a unit grid: rows along one index, columns along the other.
double field(double r, double c)
{
    return 0.3 * r * r - 0.2 * r * c + 0.5 * c + std::sin(0.7 * c);
}

} // namespace

TEST(RoadGridInterp, CubicConvolution)
{
    const double ramp[4] = {0, 1, 2, 3}, flat[4] = {5, 5, 5, 5}, bumpy[4] = {2, -1, 4, 7};
    for (double t : {-0.5, 0.0, 0.25, 0.5, 1.0, 1.5}) {
        EXPECT_NEAR(roadCubicInterpolation(ramp, t), 1.0 + t, 1e-12) << t; // not clamped outside
        EXPECT_DOUBLE_EQ(roadCubicInterpolation(flat, t), 5.0) << t;
    }
    EXPECT_EQ(roadCubicInterpolation(bumpy, 0.0), -1.0);
    EXPECT_EQ(roadCubicInterpolation(bumpy, 1.0), 4.0);
    // Slopes at the ends are the central differences.
    double h = 1e-6;
    EXPECT_NEAR((roadCubicInterpolation(bumpy, h) - roadCubicInterpolation(bumpy, -h)) / (2 * h), (4.0 - 2.0) / 2,
                1e-6);
    EXPECT_NEAR((roadCubicInterpolation(bumpy, 1 + h) - roadCubicInterpolation(bumpy, 1 - h)) / (2 * h),
                (7.0 + 1.0) / 2, 1e-6);

    double cube[4][4][4];
    for (int g = 0; g < 4; ++g)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                cube[g][r][c] = g + 2.0 * r - c; // linear in all three directions
    EXPECT_NEAR(roadTriCubicInterpolation(cube, 0.25, 0.5, 0.75), 1.75 + 2.0 * 1.5 - 1.25, 1e-12);
}

TEST(RoadGridInterp, BicubicValuesAndSlopes)
{
    // Entry (row j, column i) = i: along the rows the value grows, across it stays.
    double cols[4][4];
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            cols[j][i] = i;
    double dA = -1, dB = -1;
    EXPECT_NEAR(roadBiCubicInterpolation(cols, 0.3, 0.8), 1.3, 1e-12);
    EXPECT_NEAR(roadBiCubicInterpolationAndSlope(cols, &dA, &dB, 0.3, 0.8), 1.8, 1e-12);
    EXPECT_NEAR(dA, 0.0, 1e-12);
    EXPECT_NEAR(dB, 1.0, 1e-12);

    double g[4][4];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            g[r][c] = field(r - 1, c - 1);
    EXPECT_NEAR(roadBiCubicInterpolation(g, 0.0, 0.0), field(0, 0), 1e-12);
    EXPECT_NEAR(roadBiCubicInterpolation(g, 1.0, 1.0), field(1, 1), 1e-12);
    const double h = 1e-6;
    for (double a : {0.1, 0.5, 0.9})
        for (double b : {0.2, 0.7}) {
            double v = roadBiCubicInterpolationAndSlope(g, &dA, &dB, a, b);
            EXPECT_NEAR(v, roadBiCubicInterpolation(g, b, a), 1e-12);
            double fa = (roadBiCubicInterpolation(g, b, a + h) - roadBiCubicInterpolation(g, b, a - h)) / (2 * h);
            double fb = (roadBiCubicInterpolation(g, b + h, a) - roadBiCubicInterpolation(g, b - h, a)) / (2 * h);
            EXPECT_NEAR(dA, fa, 1e-6);
            EXPECT_NEAR(dB, fb, 1e-6);
        }
}

TEST(RoadGridInterp, HermiteAndBilinear)
{
    const double rec[4] = {1, 2, 0, 0};
    EXPECT_NEAR(roadCubicInterpolation_fm(rec, 0.5), 1.5, 1e-12);
    const double h = 1e-6;
    EXPECT_NEAR((roadCubicInterpolation_fm(rec, 0.5 + h) - roadCubicInterpolation_fm(rec, 0.5 - h)) / (2 * h), 1.5,
                1e-6);

    // The bicubic Hermite patch of f = 1 + 2a + 3b + ab: values, then b-derivatives, per record.
    auto f = [](double a, double b) { return 1 + 2 * a + 3 * b + a * b; };
    const double p[4][4] = {{f(0, 0), f(1, 0), 2, 2}, {f(0, 1), f(1, 1), 3, 3}, {3, 4, 1, 1}, {3, 4, 1, 1}};
    for (double a : {0.0, 0.3, 1.0})
        for (double b : {0.0, 0.6, 1.0}) {
            EXPECT_NEAR(roadBiCubicInterpolation_fm(p, a, b), f(a, b), 1e-12) << a << " " << b;
            double dA = 0, dB = 0;
            EXPECT_NEAR(roadBiCubicInterpolationAndSlope_fm(p, &dA, &dB, b, a), f(a, b), 1e-12);
            EXPECT_NEAR(dA, 3 + a, 1e-12); // across the records: d/db
            EXPECT_NEAR(dB, 2 + b, 1e-12); // within a record: d/da
        }

    const double xb[2] = {1, 3}, yb[2] = {-1, 1}, z[4] = {1, 2, 3, 5};
    EXPECT_EQ(roadBilinearInterpolation(xb, yb, z, 1, -1), 1.0);
    EXPECT_EQ(roadBilinearInterpolation(xb, yb, z, 3, -1), 2.0);
    EXPECT_EQ(roadBilinearInterpolation(xb, yb, z, 1, 1), 3.0);
    EXPECT_EQ(roadBilinearInterpolation(xb, yb, z, 3, 1), 5.0);
    EXPECT_NEAR(roadBilinearInterpolation(xb, yb, z, 2, 0), 11.0 / 4, 1e-12);
    EXPECT_NEAR(roadBilinearInterpolation(xb, yb, z, 5, -1), 3.0, 1e-12); // linear beyond the cell
}
