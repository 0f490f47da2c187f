// RoadGridInterp.cpp - interpolation kernels for gridded road data (bump height meshes, height
// maps): bilinear in one cell, cubic convolution through four samples in one to three directions,
// with slopes, and the cubic Hermite variants that take end values and end derivatives.
#include "RoadInternal.h"

namespace {

double catmullRom(const double p[4], double t)
{
    double c1 = p[2] - p[0];
    double c2 = 2.0 * p[0] - 5.0 * p[1] + 4.0 * p[2] - p[3];
    double c3 = -p[0] + 3.0 * p[1] - 3.0 * p[2] + p[3];
    return 0.5 * (((c3 * t + c2) * t + c1) * t + 2.0 * p[1]);
}

double catmullRomSlope(const double p[4], double t)
{
    return 0.5 * (p[2] - p[0]) + 2.0 * (p[0] - 2.5 * p[1] + 2.0 * p[2] - 0.5 * p[3]) * t +
           3.0 * (-0.5 * p[0] + 1.5 * p[1] - 1.5 * p[2] + 0.5 * p[3]) * t * t;
}

double hermite(const double f[4], double t)
{
    double c2 = -3.0 * f[0] + 3.0 * f[1] - 2.0 * f[2] - f[3];
    double c3 = 2.0 * f[0] - 2.0 * f[1] + f[2] + f[3];
    return ((c3 * t + c2) * t + f[2]) * t + f[0];
}

double hermiteSlope(const double f[4], double t)
{
    double c2 = -3.0 * f[0] + 3.0 * f[1] - 2.0 * f[2] - f[3];
    double c3 = 2.0 * f[0] - 2.0 * f[1] + f[2] + f[3];
    return f[2] + 2.0 * c2 * t + 3.0 * c3 * t * t;
}

// Value and both slopes of a 4 x 4 set of samples by one 1D kernel: 'first' runs across the rows,
// 'second' along them.
template <typename Value, typename Slope>
double slopes2D(const double rows[4][4], double *dFirst, double *dSecond, double first, double second, Value value,
                Slope slope)
{
    double across[4], column[4], alongCol[4];
    for (int r = 0; r < 4; ++r)
        across[r] = value(rows[r], second);
    if (dFirst)
        *dFirst = slope(across, first);
    for (int k = 0; k < 4; ++k) {
        for (int r = 0; r < 4; ++r)
            column[r] = rows[r][k];
        alongCol[k] = value(column, first);
    }
    if (dSecond)
        *dSecond = slope(alongCol, second);
    return value(alongCol, second);
}

} // namespace

extern "C" {

double roadBilinearInterpolation(const double xb[2], const double yb[2], const double z[4], double x, double y)
{
    double h = (xb[1] - xb[0]) * (yb[1] - yb[0]);
    return (z[0] * (xb[1] - x) * (yb[1] - y) - z[1] * (xb[0] - x) * (yb[1] - y) - z[2] * (xb[1] - x) * (yb[0] - y) +
            z[3] * (xb[0] - x) * (yb[0] - y)) /
           h;
}

double roadCubicInterpolation(const double p[4], double t)
{
    return catmullRom(p, t);
}

double roadBiCubicInterpolation(const double grid[4][4], double a, double b)
{
    double rows[4];
    for (int r = 0; r < 4; ++r)
        rows[r] = catmullRom(grid[r], a);
    return catmullRom(rows, b);
}

double roadTriCubicInterpolation(const double grids[4][4][4], double a, double b, double c)
{
    double layers[4];
    for (int g = 0; g < 4; ++g)
        layers[g] = roadBiCubicInterpolation(grids[g], a, b);
    return catmullRom(layers, c);
}

double roadBiCubicInterpolationAndSlope(const double grid[4][4], double *dA, double *dB, double a, double b)
{
    return slopes2D(grid, dA, dB, a, b, catmullRom, catmullRomSlope);
}

double roadCubicInterpolation_fm(const double f[4], double t)
{
    return hermite(f, t);
}

double roadBiCubicInterpolation_fm(const double f[4][4], double a, double b)
{
    double rec[4];
    for (int r = 0; r < 4; ++r)
        rec[r] = hermite(f[r], a);
    return hermite(rec, b);
}

double roadBiCubicInterpolationAndSlope_fm(const double f[4][4], double *dA, double *dB, double a, double b)
{
    return slopes2D(f, dA, dB, a, b, hermite, hermiteSlope);
}

} // extern "C"
