// Car_MapSpecial.cpp — kinematic map evaluation: one segment search per argument, single-precision
// coefficients widened to double, derivatives per unit of the argument, and the linear
// continuation of the travel and element lengths beyond the first argument's range.
#include "Car_MapSpecial.h"

namespace {

// The quantities that go on linearly outside the range: tz, lSpring, lDamp, lBuf.
const int kContinued[4] = {2, 6, 7, 8};

// The point to evaluate at and the excess beyond the range (strict tests: an end is inside).
inline double limitWithExcess(double x, double lo, double hi, double &excess)
{
    excess = 0;
    if (x < lo) {
        excess = x - lo;
        return lo;
    }
    if (x > hi) {
        excess = x - hi;
        return hi;
    }
    return x;
}

inline void continueLinearly(double *values, const double *slope, double excess)
{
    if (excess != 0)
        for (int k : kContinued)
            values[k] += slope[k] * excess;
}

} // namespace

extern "C" {

int Car_SpVEvalKin(const tSpline_f *sp, double *values, double *d_dx, double x)
{
    double excess;
    double t = limitWithExcess(x, sp->xMin, sp->xMax, excess);
    const int n = sp->nComp;
    const tSpCoeff_f *c = sp->coeff + (size_t)sp->locate(sp, &t) * (size_t)n;
    for (int i = 0; i < n; i++) {
        const double a = c[i].d, b = c[i].c, cc = c[i].b, d = c[i].a;
        values[i] = ((a * t + b) * t + cc) * t + d;
        d_dx[i] = (3 * a * t + 2 * b) * t + cc;
    }
    if (sp->invDx > 0)
        for (int i = 0; i < n; i++)
            d_dx[i] *= sp->invDx;
    continueLinearly(values, d_dx, excess);
    return 0;
}

int Car_SpV2DEvalKin(const tSpline2D_f *sp, double *values, double *d_dx1, double *d_dx2, double x1, double x2)
{
    double excess;
    double l = limitWithExcess(x1, sp->x1Min, sp->x1Max, excess);
    double h = x2 < sp->x2Min ? sp->x2Min : x2 > sp->x2Max ? sp->x2Max : x2;
    const int s2 = sp->locate2(sp, &h);
    const int s1 = sp->locate1(sp, &l);
    const int n = sp->nComp;
    const tSp2DCell_f *cell = sp->coeff + ((size_t)s2 * (size_t)sp->nPiece1 + (size_t)s1) * (size_t)n;
    for (int i = 0; i < n; i++) {
        const float(*C)[4] = cell[i].C;
        double row[4], rowDx[4];
        for (int r = 0; r < 4; r++) {
            const double c0 = C[r][0], c1 = C[r][1], c2 = C[r][2], c3 = C[r][3];
            row[r] = ((c0 * l + c1) * l + c2) * l + c3;
            rowDx[r] = (3 * c0 * l + 2 * c1) * l + c2;
        }
        values[i] = ((row[0] * h + row[1]) * h + row[2]) * h + row[3];
        d_dx1[i] = ((rowDx[0] * h + rowDx[1]) * h + rowDx[2]) * h + rowDx[3];
        d_dx2[i] = (3 * row[0] * h + 2 * row[1]) * h + row[2];
    }
    if (sp->invDx1 > 0)
        for (int i = 0; i < n; i++)
            d_dx1[i] *= sp->invDx1;
    if (sp->invDx2 > 0)
        for (int i = 0; i < n; i++)
            d_dx2[i] *= sp->invDx2;
    continueLinearly(values, d_dx1, excess);
    return 0;
}

} // extern "C"
