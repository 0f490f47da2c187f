// RoadSplineSolve.cpp - the two cubic spline solvers of the road splines: interpolating with
// natural or clamped ends (symmetric tridiagonal system) and smoothing with per-point weights and
// prescribed end second derivatives or end slopes (symmetric five-band system). One coordinate per
// call; the factorisation depends only on parameters and weights and is reused per coordinate.
#include "Road.h"

#include <cstdlib>
#include <vector>

namespace {

// The pointers in f must be null on entry, because a failed allocation hands all eight to
// roadSplineFactorsFree, including those not yet set. Without smoothing, l2 to g stay null.
bool allocFactors(tRoadSplineFactors *f, int n, bool smoothing)
{
    f->n = n;
    f->h = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    f->d = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    f->l1 = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    bool ok = f->h && f->d && f->l1;
    if (smoothing) {
        f->l2 = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
        f->e = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
        f->f = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
        f->sigma = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
        f->g = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
        ok = ok && f->l2 && f->e && f->f && f->sigma && f->g;
    }
    if (!ok)
        roadSplineFactorsFree(f);
    return ok;
}

// Forward and backward substitution with the five-band factors; interior unknown k is c[k+1].
void solvePenta(const tRoadSplineFactors *f, std::vector<double> &r, std::vector<double> &c)
{
    int m = f->n - 2;
    std::vector<double> v(m);
    // e[k] and f[k - 2] are the sub-diagonals still multiplied by their pivots, so one division by
    // d[k] leaves v ready for the unit upper factor below.
    for (int k = 0; k < m; ++k) {
        double acc = r[k];
        if (k >= 1)
            acc -= f->e[k] * v[k - 1];
        if (k >= 2)
            acc -= f->f[k - 2] * v[k - 2];
        v[k] = acc / f->d[k];
    }
    // Goes downwards since each unknown needs the two after it. c[0] and c[n - 1] are neither read
    // nor written: callers must already have moved their share into r.
    for (int k = m - 1; k >= 0; --k) {
        double acc = v[k];
        if (k + 1 < m)
            acc -= f->l1[k] * c[k + 2];
        if (k + 2 < m)
            acc -= f->l2[k] * c[k + 3];
        c[k + 1] = acc;
    }
}

std::vector<double> slopes(const double *y, const tRoadSplineFactors *f)
{
    std::vector<double> s(f->n - 1);
    for (int i = 0; i < f->n - 1; ++i)
        s[i] = (y[i + 1] - y[i]) / f->h[i];
    return s;
}

// Fitted values a_i and the pieces of a smoothing spline from its half second derivatives.
void smoothingPieces(const double *y, const double *w, const tRoadSplineFactors *f, const std::vector<double> &c,
                     tRoadCubicCoeff *pieces)
{
    int n = f->n;
    const double *h = f->h;
    std::vector<double> a(n);
    // A fitted value is the data value minus the jump of the third derivative at that point
    // divided by its weight, with the curve counted as zero outside the ends. For h = 1, w[0] = 2,
    // c[0] = 0 and c[1] = 1 this gives a[0] = y[0] - 1.
    a[0] = y[0] + 2.0 * (c[0] - c[1]) / (w[0] * h[0]);
    for (int i = 1; i <= n - 2; ++i)
        a[i] = y[i] - (2.0 / w[i]) * (c[i - 1] / h[i - 1] - (1.0 / h[i - 1] + 1.0 / h[i]) * c[i] + c[i + 1] / h[i]);
    a[n - 1] = y[n - 1] - 2.0 * (c[n - 2] - c[n - 1]) / (w[n - 1] * h[n - 2]);
    for (int i = 0; i < n - 1; ++i) {
        pieces[i][0] = a[i];
        // This slope makes the cubic reach a[i + 1] exactly at u = h[i], so neighbouring pieces
        // join without a gap.
        pieces[i][1] = (a[i + 1] - a[i]) / h[i] - (h[i] / 3.0) * (2.0 * c[i] + c[i + 1]);
        pieces[i][2] = c[i];
        pieces[i][3] = (c[i + 1] - c[i]) / (3.0 * h[i]);
    }
}

} // namespace

extern "C" {

void roadSplineFactorsFree(tRoadSplineFactors *f)
{
    if (!f)
        return;
    free(f->h);
    free(f->d);
    free(f->l1);
    free(f->l2);
    free(f->e);
    free(f->f);
    free(f->sigma);
    free(f->g);
    // Cleared so that a second call does nothing. The record itself stays with the caller.
    f->h = f->d = f->l1 = f->l2 = f->e = f->f = f->sigma = f->g = nullptr;
}

// Builds and factors the matrix for the interior half second derivatives. f is overwritten without
// being freed, so a record that still holds arrays must go through roadSplineFactorsFree first.
int factorisationTriDiagonalMatrix(int type, const double *x, int n, tRoadSplineFactors *f)
{
    // Types without an end condition are refused rather than solved into non-finite pieces.
    if (!x || !f || n < 3 || (type != 0 && type != 2))
        return -1;
    *f = tRoadSplineFactors{};
    f->type = type;
    if (!allocFactors(f, n, false))
        return -1;
    double *h = f->h;
    for (int i = 0; i < n - 1; ++i)
        h[i] = x[i + 1] - x[i];
    int m = n - 2;
    std::vector<double> D(m), E(m > 1 ? m - 1 : 1);
    for (int k = 0; k < m; ++k)
        D[k] = 2.0 * (h[k] + h[k + 1]);
    for (int k = 0; k + 1 < m; ++k)
        E[k] = h[k + 1];
    // The end slope equation 2 h[0] c[0] + h[0] c[1] = 3 (s[0] - startValue) removes c[0], which
    // takes h[0] / 2 off the first diagonal entry; the far end works alike. With a single row both
    // cuts fall on it: h = 1, 1 turns 4 into 3.
    if (type == 2) {
        if (m == 1) {
            D[0] = 1.5 * (h[0] + h[1]);
        } else {
            D[0] = 1.5 * h[0] + 2.0 * h[1];
            D[m - 1] = 2.0 * h[n - 3] + 1.5 * h[n - 2];
        }
    }
    // For strictly increasing x each diagonal entry exceeds the sum of its neighbours, so the
    // pivots stay positive without row exchanges. Natural ends with all h = 1 give d = 4, l1 =
    // 0.25, then d = 3.75.
    f->d[0] = D[0];
    for (int k = 0; k + 1 < m; ++k) {
        f->l1[k] = E[k] / f->d[k];
        f->d[k + 1] = D[k + 1] - E[k] * f->l1[k];
    }
    return 0;
}

int calcInterpolatingSplineCoefficients(int type, const double *y, const tRoadSplineFactors *f, double startValue,
                                        double endValue, int n, tRoadCubicCoeff *pieces)
{
    if (!y || !f || !pieces || n < 3 || n != f->n || type > 5)
        return -1;
    const double *h = f->h;
    // A repeated parameter is refused here, before slopes and the pieces divide by h.
    for (int i = 0; i < n - 1; ++i)
        if (h[i] == 0.0)
            return -1;
    int m = n - 2;
    std::vector<double> s = slopes(y, f);
    std::vector<double> r(m), c(n, 0.0);
    for (int k = 0; k < m; ++k)
        r[k] = 3.0 * (s[k + 1] - s[k]);
    // Must be the type f was factorised with: the changed right side below belongs to the changed
    // diagonal there.
    bool clamped = type == 2;
    if (clamped) {
        if (m == 1) {
            r[0] = 1.5 * (3.0 * s[1] - endValue - 3.0 * s[0] + startValue);
        } else {
            r[0] = 3.0 * s[1] - 4.5 * s[0] + 1.5 * startValue;
            r[m - 1] = 4.5 * s[n - 2] - 1.5 * endValue - 3.0 * s[n - 3];
        }
    }
    std::vector<double> z(m);
    z[0] = r[0];
    for (int k = 1; k < m; ++k)
        z[k] = r[k] - f->l1[k - 1] * z[k - 1];
    c[n - 2] = z[m - 1] / f->d[m - 1];
    for (int k = m - 2; k >= 0; --k)
        c[k + 1] = z[k] / f->d[k] - f->l1[k] * c[k + 2];
    // Natural ends keep the zeros c was created with. Clamped example: x = 0, 1, 2, y = 0, 1, 0
    // and both slopes 0 give r[0] = -9, c[1] = -3, c[0] = c[2] = 3, and the first piece is 3u^2 -
    // 2u^3.
    if (clamped) {
        c[0] = (0.5 / h[0]) * (3.0 * s[0] - 3.0 * startValue - h[0] * c[1]);
        c[n - 1] = -(0.5 / h[n - 2]) * (3.0 * s[n - 2] - 3.0 * endValue + h[n - 2] * c[n - 2]);
    }
    for (int i = 0; i < n - 1; ++i) {
        pieces[i][0] = y[i];
        pieces[i][1] = s[i] - (h[i] / 3.0) * (2.0 * c[i] + c[i + 1]);
        pieces[i][2] = c[i];
        pieces[i][3] = (c[i + 1] - c[i]) / (3.0 * h[i]);
    }
    return 0;
}

int factorisationPentaDiagonalMatrix(int type, const double *x, const double *w, int n, tRoadSplineFactors *f)
{
    // Prescribed end slopes eliminate two unknowns at each end: with fewer than two interior
    // rows the end corrections would fall outside the matrix.
    if (!x || !w || !f || n < 3 || (type != 6 && type != 7 && type != 8) || (type == 7 && n < 4))
        return -1;
    *f = tRoadSplineFactors{};
    f->type = type;
    if (!allocFactors(f, n, true))
        return -1;
    double *h = f->h, *sg = f->sigma, *g = f->g;
    for (int i = 0; i < n - 1; ++i)
        h[i] = x[i + 1] - x[i];
    // The 6 joins the 3 of the spline equations with the 2 / w of the fitted values. As weights
    // grow, sigma goes to 0 and the matrix approaches the interpolating one.
    for (int i = 0; i < n; ++i)
        sg[i] = 6.0 / w[i];
    for (int i = 0; i + 2 < n; ++i)
        g[i] = 1.0 / h[i] + 1.0 / h[i + 1];

    int m = n - 2;
    std::vector<double> D(m), E(m, 0.0), F(m, 0.0);
    // With all h = 1 and all weights 6, sigma is 1 and g is 2, so an inner row has D = 10, E = -3
    // and F = 1.
    for (int k = 0; k < m; ++k) {
        D[k] = 2.0 * (h[k] + h[k + 1]) + sg[k] / (h[k] * h[k]) + sg[k + 1] * g[k] * g[k] +
               sg[k + 2] / (h[k + 1] * h[k + 1]);
        if (k + 1 < m)
            E[k] = h[k + 1] - sg[k + 1] * g[k] / h[k + 1] - sg[k + 2] * g[k + 1] / h[k + 1];
        if (k + 2 < m)
            F[k] = sg[k + 2] / (h[k + 1] * h[k + 2]);
    }
    if (type == 7) {
        // The end unknowns are eliminated with the prescribed end slopes.
        f->Ps = 2.0 * h[0] * h[0] + (sg[0] + sg[1]) / h[0];
        f->Pe = 2.0 * h[n - 2] * h[n - 2] + (sg[n - 2] + sg[n - 1]) / h[n - 2];
        double *A = f->A, *B = f->B;
        A[0] = (h[0] - sg[0] / (h[0] * h[0]) - sg[1] * g[0] / h[0]) / f->Ps;
        A[1] = sg[1] / (h[0] * h[1] * f->Ps);
        A[2] = sg[n - 2] / (h[n - 3] * h[n - 2] * f->Pe);
        A[3] = (h[n - 2] - sg[n - 2] * g[n - 3] / h[n - 2] - sg[n - 1] / (h[n - 2] * h[n - 2])) / f->Pe;
        B[0] = sg[1] * g[0] + sg[0] / h[0] - h[0] * h[0];
        B[1] = sg[1] / h[1];
        B[3] = sg[n - 2] / h[n - 3];
        B[4] = sg[n - 1] / h[n - 2] + sg[n - 2] * g[n - 3] - h[n - 2] * h[n - 2];
        // Added to the entries, not assigned, because for n = 4 both ends correct the same D[0],
        // D[1] and E[0].
        D[0] += B[0] * A[0];
        E[0] -= A[0] * B[1];
        D[1] -= B[1] * A[1];
        D[m - 2] -= B[3] * A[2];
        E[m - 2] += A[2] * B[4];
        D[m - 1] += B[4] * A[3];
    }
    // L D L^T with two sub-diagonals; terms outside the matrix count as 0.
    double *d = f->d, *l1 = f->l1, *l2 = f->l2, *eh = f->e, *ff = f->f;
    // Each row uses the two before it, so the order is fixed. For D = 10, E = -3, F = 1 the first
    // row gives l1 = -0.3 and l2 = 0.1, the second eh = -3 and d = 9.1.
    for (int k = 0; k < m; ++k) {
        ff[k] = F[k];
        double Ek1 = k >= 1 ? E[k - 1] : 0.0;
        double Fk2 = k >= 2 ? F[k - 2] : 0.0;
        double l1k2 = k >= 2 ? l1[k - 2] : 0.0;
        double l2k2 = k >= 2 ? l2[k - 2] : 0.0;
        double l1k1 = k >= 1 ? l1[k - 1] : 0.0;
        double l2k1 = k >= 1 ? l2[k - 1] : 0.0;
        eh[k] = Ek1 - Fk2 * l1k2;
        d[k] = D[k] - eh[k] * l1k1 - Fk2 * l2k2;
        l1[k] = (E[k] - eh[k] * l2k1) / d[k];
        l2[k] = F[k] / d[k];
    }
    return 0;
}

// Needs factors of type 6 or 8, whose matrix still leaves the end unknowns out, and the same
// weights, since sigma was made from them.
int calcApproxSplineCoeff_GivenBorderCurvature(const double *y, const double *w, const tRoadSplineFactors *f,
                                               double dd0, double dd1, int n, tRoadCubicCoeff *pieces)
{
    if (!y || !w || !f || !pieces || n < 3 || n != f->n)
        return -1;
    const double *h = f->h, *sg = f->sigma, *g = f->g;
    int m = n - 2;
    std::vector<double> s = slopes(y, f);
    std::vector<double> r(m), c(n, 0.0);
    // c holds half second derivatives, so a prescribed 4 is stored as 2. Being known, both ends
    // move to the right side of the rows they reach; with one interior row there is no second row
    // to correct.
    c[0] = dd0 / 2.0;
    c[n - 1] = dd1 / 2.0;
    for (int k = 0; k < m; ++k)
        r[k] = 3.0 * (s[k + 1] - s[k]);
    r[0] -= (h[0] - sg[0] / (h[0] * h[0]) - g[0] * sg[1] / h[0]) * c[0];
    if (m >= 2)
        r[1] -= (sg[1] / (h[0] * h[1])) * c[0];
    if (m >= 2)
        r[m - 2] -= (sg[n - 2] / (h[n - 3] * h[n - 2])) * c[n - 1];
    r[m - 1] -= (h[n - 2] - sg[n - 1] / (h[n - 2] * h[n - 2]) - sg[n - 2] * g[n - 3] / h[n - 2]) * c[n - 1];
    solvePenta(f, r, c);
    smoothingPieces(y, w, f, c, pieces);
    return 0;
}

// Needs factors of type 7, the type that fills A, B, Ps and Pe.
int calcApproxSplineCoeff_GivenBorderTangent(const double *y, const double *w, const tRoadSplineFactors *f, double t0,
                                             double t1, int n, tRoadCubicCoeff *pieces)
{
    if (!y || !w || !f || !pieces || n < 4 || n != f->n)
        return -1;
    const double *h = f->h;
    int m = n - 2;
    std::vector<double> s = slopes(y, f);
    std::vector<double> r(m), c(n, 0.0);
    // Three times the rise over the end interval beyond what the prescribed slope gives: a rise of
    // 3 over h = 1 with t0 = 1 makes Rs = 6.
    double Rs = 3.0 * ((y[1] - y[0]) - t0 * h[0]);
    double Re = 3.0 * (t1 * h[n - 2] - (y[n - 1] - y[n - 2]));
    for (int k = 0; k < m; ++k)
        r[k] = 3.0 * (s[k + 1] - s[k]);
    r[0] -= f->A[0] * Rs;
    r[1] -= f->A[1] * Rs;
    r[m - 2] -= f->A[2] * Re;
    r[m - 1] -= f->A[3] * Re;
    solvePenta(f, r, c);
    // The end values follow from their solved neighbours, so this must come after solvePenta and
    // before smoothingPieces, which reads all of c.
    c[n - 1] = (f->B[4] * c[n - 2] + Re - f->B[3] * c[n - 3]) / f->Pe;
    c[0] = (f->B[0] * c[1] + Rs - f->B[1] * c[2]) / f->Ps;
    smoothingPieces(y, w, f, c, pieces);
    return 0;
}

} // extern "C"
