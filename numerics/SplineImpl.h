// SplineImpl.h — internal core shared by the 1D and 2D splines: the natural cubic spline through a
// table (always computed in double), the axis checks and the piece search.
#pragma once
#include <cmath>
#include <vector>

#include "BinIO.h"
#include "LinMapImpl.h"
#include "LocateImpl.h"
#include "NumAlloc.h"
#include "Spline.h"
#include "Spline2D.h"

namespace vq::num {

// Storage types of the four spline records: values, coefficient records and map data.
template <class Sp> struct SplineTraits;
template <> struct SplineTraits<tSpline> {
    using Real = double;
    using Coeff = tSpCoeff_d;
    using MD = tMData_d;
};
template <> struct SplineTraits<tSpline_f> {
    using Real = float;
    using Coeff = tSpCoeff_f;
    using MD = tMData;
};
template <> struct SplineTraits<tSpline2D> {
    using Real = double;
    using Cell = tSp2DCell_d;
    using MD = tMData_d;
};
template <> struct SplineTraits<tSpline2D_f> {
    using Real = float;
    using Cell = tSp2DCell_f;
    using MD = tMData;
};

struct Cubic {
    double d, c, b, a;
};

// Pieces of the natural cubic spline through count >= 2 points; equidistant pieces have width 1
// (only the first and last x matter), otherwise the widths come from x. A zero pivot during the
// elimination makes every piece straight, as does a table without inner points.
inline std::vector<Cubic> naturalSpline(const double *x, const double *y, int count, bool equi)
{
    const int n = count - 1;
    const size_t pieces = static_cast<size_t>(n);
    std::vector<double> h(pieces), c(pieces + 1, 0.0);
    for (int i = 0; i < n; ++i)
        h[i] = equi ? 1.0 : x[i + 1] - x[i];
    if (n >= 2) {
        // Interior unknowns c_1 .. c_{n-1}: forward elimination, then back substitution.
        std::vector<double> diag(pieces, 0.0), rhs(pieces, 0.0);
        bool singular = false;
        for (int i = 1; i < n && !singular; ++i) {
            diag[i] = 2 * (h[i - 1] + h[i]);
            rhs[i] = 3 * (y[i + 1] - y[i]) / h[i] - 3 * (y[i] - y[i - 1]) / h[i - 1];
            if (i > 1) {
                const double m = h[i - 1] / diag[i - 1];
                diag[i] -= m * h[i - 1];
                rhs[i] -= m * rhs[i - 1];
            }
            singular = diag[i] == 0;
        }
        if (!singular) {
            for (int i = n - 1; i >= 1; --i)
                c[i] = (rhs[i] - (i + 1 < n ? h[i] * c[i + 1] : 0.0)) / diag[i];
        }
    }
    std::vector<Cubic> out(pieces);
    for (int i = 0; i < n; ++i) {
        out[i].a = y[i];
        out[i].b = (y[i + 1] - y[i]) / h[i] - h[i] * (2 * c[i] + c[i + 1]) / 3;
        out[i].c = c[i];
        out[i].d = (c[i + 1] - c[i]) / (3 * h[i]);
    }
    return out;
}

// count zeroed spline records carrying the format word 1; null for count <= 0.
template <class Sp> Sp *newSplineRecords(int count)
{
    if (count <= 0)
        return nullptr;
    Sp *sp = allocArray<Sp>(size_t(count));
    for (int i = 0; sp && i < count; ++i)
        sp[i].Format = 1;
    return sp;
}

// Axis check of a spline: ascending, and no coinciding values where they would be divided by
// (equal neighbours in x-table mode, equal ends in equidistant mode).
template <class Real> bool splineAxisOk(const Real *x, int count, bool equi)
{
    if (count < 1 || !std::isfinite(double(x[0])) || !std::isfinite(double(x[count - 1])))
        return false;
    for (int i = 0; i + 1 < count; ++i) {
        if (!(x[i] <= x[i + 1]))
            return false;
        if (!equi && !(x[i] < x[i + 1]))
            return false;
    }
    return count < 2 || x[count - 1] > x[0];
}

// True when the values ascend (equal neighbours allowed) and are finite: the check of tables read
// from files, whose evaluation never divides by a spacing.
template <class Real> bool ascendingFinite(const Real *x, int count)
{
    if (count < 1 || !std::isfinite(double(x[0])) || !std::isfinite(double(x[count - 1])))
        return false;
    for (int i = 0; i + 1 < count; ++i)
        if (!(x[i] <= x[i + 1]))
            return false;
    return true;
}

// Point i of count equidistant points from lo to hi: the grid of an equidistant resampling.
inline double equiPoint(double lo, double hi, int count, int i)
{
    return (hi - lo) / (count - 1) * i + lo;
}

// Reads the n piece starts of a spline axis from its file and completes the table with the axis
// end hi; false for a short file or a table that does not ascend.
template <class Real> bool readAxis(FILE *fp, int n, double hi, bool swap, std::vector<Real> &tab)
{
    if (!readNumbers(fp, size_t(n), swap, tab))
        return false;
    tab.push_back(Real(hi));
    return ascendingFinite(tab.data(), n + 1);
}

// Piece index and local coordinate on a spline axis (equidistant when inv != 0).
template <class Real> inline int splineLocate(double &x, double lo, double inv, const Real *tab, int nPiece, int *hint)
{
    if (inv != 0)
        return locateEquidistant(x, lo, inv, nPiece - 1, &x);
    if (!tab)
        return x -= lo, 0;
    int i = locateSegmentHinted(tab, nPiece, Real(x), hint);
    x -= double(tab[i]);
    return i;
}

} // namespace vq::num
