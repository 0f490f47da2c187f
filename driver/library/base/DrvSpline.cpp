// DrvSpline.cpp — sorting, smoothing and normalised splines, linear tables and derivative
// estimates from sampled tables.
#include "DrvSpline.h"

#include "DrvUtilsPriv.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "VQMem.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

using drvlib::CountedArray;

// Quicksort in ascending order of keys, each swap repeated on companion so that pairs stay
// together. It recurses into the left part and loops on the right one; equal keys may change their
// order.
void sortRange(float *keys, float *companion, int lo, int hi)
{
    while (lo < hi) {
        const float pivot = keys[(lo + hi) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            while (keys[i] < pivot)
                i++;
            while (keys[j] > pivot)
                j--;
            if (i <= j) {
                std::swap(keys[i], keys[j]);
                std::swap(companion[i], companion[j]);
                i++;
                j--;
            }
        }
        if (lo < j)
            sortRange(keys, companion, lo, j);
        lo = i;
    }
}

tDrvSpline *newRecord(int n)
{
    auto *sp = static_cast<tDrvSpline *>(VQ_TryCalloc(1, sizeof(tDrvSpline)));
    if (sp == nullptr)
        return nullptr;
    // The rest of the record has to come back zeroed: null array pointers let KVTDrv_SpDelete
    // release a partly filled record, and hint and offsets start at 0.
    sp->n = n;
    sp->xScale = sp->yScale = 1.0f;
    return sp;
}

// Allocates the named arrays of n floats; false (with everything released) when one fails.
bool allocArrays(tDrvSpline *sp, std::initializer_list<float **> arrays)
{
    for (float **a : arrays) {
        CountedArray<float> block(sp->n);
        if (!block) {
            KVTDrv_SpDelete(sp);
            return false;
        }
        *a = block.release();
    }
    return true;
}

tDrvSpline *newSpline(int n, bool ownAbscissae, bool smoothing)
{
    // Sizes in bytes are passed as int when the arrays are freed, so n * 4 must fit: at most
    // 536870911 samples.
    if (n <= 0 || (int64_t)n * (int64_t)sizeof(float) > INT32_MAX)
        return nullptr;
    tDrvSpline *sp = newRecord(n);
    if (sp == nullptr)
        return nullptr;
    // A failed allocArrays has already deleted sp, so each later call is skipped once ok is false,
    // and nothing is released here.
    bool ok = allocArrays(sp, {&sp->a, &sp->b});
    if (ok && smoothing)
        ok = allocArrays(sp, {&sp->c, &sp->d});
    if (ok && ownAbscissae)
        ok = allocArrays(sp, {&sp->x});
    return ok ? sp : nullptr;
}

void freeArray(int n, float *&a)
{
    // The size is worked out again from n, so a record's n must not change between allocation and
    // release.
    if (a != nullptr)
        KVTDrv_free(n * (int)sizeof(float), a);
    a = nullptr;
}

double tiny(double v)
{
    return std::fabs(v) <= 1e-20 ? 0.0 : v;
}

// The smoothing spline's coefficients from the samples: solves the five-band system for the
// second-order coefficients at the interior knots. False when the work arrays are not available.
bool smoothingCoefficients(int n, const float *x, const float *y, const float *w, tDrvSpline *sp)
{
    if (n == 1) {
        sp->a[0] = y[0];
        sp->b[0] = sp->c[0] = sp->d[0] = 0.0f;
        return true;
    }
    CountedArray<double> h(n), k(n), q(n), C(n), diag(n), off1(n), off2(n), rhs(n);
    if (!h || !k || !q || !C || !diag || !off1 || !off2 || !rhs)
        return false;
    for (int j = 0; j < n - 1; j++) {
        h[j] = (double)x[j + 1] - (double)x[j];
        // An interval of no width borrows the reciprocal of the one before it (1 for the first),
        // which avoids a division by zero.
        k[j] = std::fabs(h[j]) <= 1e-20 ? (j > 0 ? k[j - 1] : 1.0) : 1.0 / h[j];
    }
    h[n - 1] = 0.0;
    k[n - 1] = n > 1 ? k[n - 2] : 1.0; // never used with a nonzero factor
    for (int j = 0; j < n; j++) {
        // A larger weight smooths less: 500 gives 0.012 and 1000 gives 0.006, and as q goes to 0
        // the curve passes through the samples. Weights must not be zero. C stays 0 at both end
        // knots, so the curvature vanishes there.
        q[j] = 6.0 / (double)w[j];
        C[j] = 0.0;
    }
    // Interior unknowns C_1 .. C_(n-2), at rows r = i - 1.
    const int m = n - 2;
    for (int i = 1; i <= m; i++) {
        const int r = i - 1;
        const double km = k[i - 1], ki = k[i];
        // The matrix is symmetric, so the diagonal and the two bands above it suffice. With unit
        // spacing and q = 0 the row is the familiar 1, 4, 1 of an interpolating cubic spline, with
        // three times the second difference on the right.
        diag[r] = 2.0 * (h[i - 1] + h[i]) + q[i - 1] * km * km + q[i] * (km + ki) * (km + ki) + q[i + 1] * ki * ki;
        off1[r] = h[i] - q[i] * ki * (km + ki) - q[i + 1] * ki * (ki + k[i + 1]);
        off2[r] = q[i + 1] * ki * k[i + 1];
        rhs[r] = 3.0 * (((double)y[i + 1] - y[i]) * ki - ((double)y[i] - y[i - 1]) * km);
    }
    bool singular = false;
    for (int r = 0; r < m - 1; r++)
        if (std::fabs(diag[r]) <= 1e-30)
            singular = true;
    // After the report C is still all zero, so the steps below yield straight pieces through the
    // raw samples and the function returns true.
    if (singular) {
        KVTDrv_ThrowEx(308, "Can't generate sdc-spline!");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_GenApproxSpline");
    } else if (m > 0) {
        // Gaussian elimination without pivoting. Row r is taken out of the next two rows, whose
        // entries below the diagonal equal off1[r] and off2[r] by symmetry; no new bands arise.
        for (int r = 0; r < m; r++) {
            if (r + 1 < m) {
                const double f = off1[r] / diag[r];
                diag[r + 1] -= f * off1[r];
                off1[r + 1] -= f * off2[r];
                rhs[r + 1] -= f * rhs[r];
                rhs[r + 1] = tiny(rhs[r + 1]);
            }
            if (r + 2 < m) {
                const double f = off2[r] / diag[r];
                diag[r + 2] -= f * off2[r];
                rhs[r + 2] -= f * rhs[r];
                rhs[r + 2] = tiny(rhs[r + 2]);
            }
        }
        // Back substitution from the last row; the unknown of row r is stored in C[r + 1], hence
        // the shifted indices.
        for (int r = m - 1; r >= 0; r--) {
            double v = rhs[r];
            if (r + 1 < m)
                v -= off1[r] * C[r + 2];
            if (r + 2 < m)
                v -= off2[r] * C[r + 3];
            C[r + 1] = tiny(v / diag[r]);
        }
    }
    // Smoothed values, then the interval coefficients.
    CountedArray<double> a(n);
    if (!a)
        return false;
    // Each smoothed value is the sample plus a correction proportional to q and to the differences
    // of C between neighbouring knots; where C is zero the sample stays as it is.
    a[0] = y[0] + q[0] / 3.0 * k[0] * (C[0] - C[1]);
    for (int i = 1; i < n - 1; i++)
        a[i] = y[i] + q[i] / 3.0 * ((k[i - 1] + k[i]) * C[i] - k[i - 1] * C[i - 1] - k[i] * C[i + 1]);
    a[n - 1] = y[n - 1] - q[n - 1] / 3.0 * k[n - 2] * (C[n - 2] - C[n - 1]);
    for (int j = 0; j < n - 1; j++) {
        sp->a[j] = (float)a[j];
        // b is chosen so that the cubic piece starting at a[j] arrives exactly at a[j + 1].
        sp->b[j] = (float)((a[j + 1] - a[j]) * k[j] - h[j] / 3.0 * (2.0 * C[j] + C[j + 1]));
        sp->c[j] = (float)C[j];
        sp->d[j] = (float)(k[j] / 3.0 * (C[j + 1] - C[j]));
    }
    sp->a[n - 1] = (float)a[n - 1];
    sp->b[n - 1] = sp->b[n - 2];
    sp->c[n - 1] = 0.0f;
    sp->d[n - 1] = 0.0f;
    return true;
}

// |h| below 1e-20 is taken as 1e-20 with its sign; reports through `report` the first time.
template <class Report> double safeInterval(double h, bool &reported, Report report)
{
    if (std::fabs(h) >= 1e-20)
        return h;
    if (!reported) {
        report(h);
        reported = true;
    }
    // A zero interval counts as positive. The quotient becomes very large but stays finite: a rise
    // of 1 gives 1e20.
    return h < 0.0 ? -1e-20 : 1e-20;
}

// The interval of x among the n knots, as KVTDrv_Locate finds it, tried first at the remembered
// interval and the next one: a speed profile or a limit curve is evaluated where the vehicle is,
// a little further each step. The hint is only a guess, checked before use, so concurrent
// evaluations (the simulation thread and a background job on one record) may overwrite each
// other's without harm; relaxed atomics keep that well defined.
int nearInterval(const float *xs, int n, const int &hintField, double x)
{
    // The callers see a const record, yet the hint is written through the cast. That is defined
    // for the heap records made by newRecord, but would not be for an object itself declared
    // const.
    std::atomic_ref<int> hint(const_cast<int &>(hintField));
    // The comparison is made in float, the precision of the knots.
    const float xf = (float)x;
    const int h = hint.load(std::memory_order_relaxed);
    int i;
    if (h >= 0 && h + 1 < n && xs[h] <= xf && xf < xs[h + 1])
        return h;
    if (h >= 0 && h + 2 < n && xs[h + 1] <= xf && xf < xs[h + 2])
        i = h + 1;
    else
        i = KVTDrv_Locate(xs, n, x);
    hint.store(i, std::memory_order_relaxed);
    return i;
}

} // namespace

extern "C" {

void KVTDrv_SortData(float *keys, float *companion, int n)
{
    if (n > 1)
        sortRange(keys, companion, 0, n - 1);
}

tDrvSpline *KVTDrv_SpNew(int n)
{
    return newSpline(n, false, true);
}

void KVTDrv_SpDelete(tDrvSpline *sp)
{
    if (sp == nullptr)
        return;
    freeArray(sp->n, sp->x);
    freeArray(sp->n, sp->a);
    freeArray(sp->n, sp->b);
    freeArray(sp->n, sp->c);
    freeArray(sp->n, sp->d);
    std::free(sp);
}

tDrvSpline *KVTDrv_SpCopy(const tDrvSpline *sp)
{
    if (sp == nullptr)
        return nullptr;
    // The copy gets no abscissae even when sp owns some, so evaluating it needs the knots passed
    // in, in the same normalised units; without them SpEval returns the first value for every x.
    // Its hint starts at 0.
    tDrvSpline *copy = newSpline(sp->n, false, sp->c != nullptr);
    if (copy == nullptr)
        return nullptr;
    const size_t bytes = (size_t)sp->n * sizeof(float);
    std::memcpy(copy->a, sp->a, bytes);
    std::memcpy(copy->b, sp->b, bytes);
    if (sp->c != nullptr) {
        std::memcpy(copy->c, sp->c, bytes);
        std::memcpy(copy->d, sp->d, bytes);
    }
    copy->xScale = sp->xScale;
    copy->yScale = sp->yScale;
    copy->xOffset = sp->xOffset;
    copy->yOffset = sp->yOffset;
    return copy;
}

// The knots are not kept in the record: the caller holds on to x and hands it to KVTDrv_SpEval.
// The last argument is ignored. Null comes back for n <= 0 or when memory runs out.
tDrvSpline *KVTDrv_GenApproxSpline(int n, const float *x, const float *y, const float *w, int)
{
    tDrvSpline *sp = KVTDrv_SpNew(n);
    if (sp == nullptr)
        return nullptr;
    if (!smoothingCoefficients(n, x, y, w, sp)) {
        KVTDrv_SpDelete(sp);
        return nullptr;
    }
    return sp;
}

tDrvSpline *KVTDrv_SpGen(int n, const float *x, const float *y, int flag)
{
    if (n <= 4)
        return nullptr;
    const auto [xMin, xMax] = std::minmax_element(x, x + n);
    const auto [yMin, yMax] = std::minmax_element(y, y + n);
    // A tenth of the range as the unit makes both axes span 10, so the fixed weights smooth alike
    // whatever the units: x from 0 to 200 gets xScale 20 and runs from 0 to 10. The floor of 1e-5
    // keeps the division possible when all samples are equal.
    const double xScale = std::max(1e-5, 0.1 * ((double)*xMax - *xMin));
    const double yScale = std::max(1e-5, 0.1 * ((double)*yMax - *yMin));
    CountedArray<float> xn(n), yn(n), w(n);
    if (!xn || !yn || !w)
        return nullptr;
    for (int j = 0; j < n; j++) {
        xn[j] = (float)(x[j] / xScale - x[0] / xScale);
        yn[j] = (float)(y[j] / yScale - y[0] / yScale);
        // Double weight holds the curve closer to the first and last samples.
        w[j] = (j == 0 || j == n - 1) ? 1000.0f : 500.0f;
    }
    tDrvSpline *sp = KVTDrv_GenApproxSpline(n, xn.get(), yn.get(), w.get(), flag);
    if (sp == nullptr)
        return nullptr;
    // The normalised knots now belong to the record and are freed by KVTDrv_SpDelete.
    sp->x = xn.release();
    sp->xScale = (float)xScale;
    sp->yScale = (float)yScale;
    sp->xOffset = (float)(x[0] / xScale);
    sp->yOffset = (float)(y[0] / yScale);
    return sp;
}

void KVTDrv_SpEval(const tDrvSpline *sp, const float *knots, double *value, double *d1, double *d2, double x)
{
    const float *xs = sp->x != nullptr ? sp->x : knots;
    // Most records are not normalised: no division for them (x * 1.0 is x exactly).
    const double invX = sp->xScale == 1.0f ? 1.0 : 1.0 / sp->xScale;
    const double xn = x * invX - sp->xOffset;
    double v, v1 = 0.0, v2 = 0.0;
    // Outside the knots, the end value is held and both derivatives are 0. Missing knots take the
    // same way as an x before the first one.
    if (xs == nullptr || xn <= xs[0]) {
        v = sp->a[0];
    } else if (xn > xs[sp->n - 1]) {
        v = sp->a[sp->n - 1];
    } else {
        const int i = nearInterval(xs, sp->n, sp->hint, xn);
        const double t = xn - xs[i];
        // A linear table (a curve of fewer than five samples) has no higher coefficients.
        const double a = sp->a[i], b = sp->b[i];
        const double c = sp->c != nullptr ? sp->c[i] : 0.0, d = sp->d != nullptr ? sp->d[i] : 0.0;
        v = ((d * t + c) * t + b) * t + a;
        v1 = (3.0 * d * t + 2.0 * c) * t + b;
        v2 = 6.0 * d * t + 2.0 * c;
    }
    // Derivatives are taken in normalised units and scaled back, the second one by invX twice.
    // With xScale 20 and yScale 5, a normalised slope of 2 is 2 * 5 / 20 = 0.5. Either pointer may
    // be null; value may not.
    if (d1 != nullptr)
        *d1 = v1 * sp->yScale * invX;
    if (d2 != nullptr)
        *d2 = v2 * sp->yScale * invX * invX;
    *value = (v + sp->yOffset) * sp->yScale;
}

tDrvSpline *KVTDrv_LinIntNew(int n)
{
    // c and d stay null, which is how KVTDrv_SpEval and KVTDrv_SpCopy recognise a linear table.
    return newSpline(n, true, false);
}

tDrvSpline *KVTDrv_LinIntGen(int n, const float *x, const float *y)
{
    if (n <= 1)
        return nullptr;
    tDrvSpline *t = KVTDrv_LinIntNew(n);
    if (t == nullptr)
        return nullptr;
    std::memcpy(t->x, x, (size_t)n * sizeof(float));
    std::memcpy(t->a, y, (size_t)n * sizeof(float));
    // The division is not guarded, so x must be strictly increasing. The last slope is 0 because
    // no interval follows the last sample.
    for (int j = 0; j < n - 1; j++)
        t->b[j] = (float)(((double)y[j + 1] - y[j]) / ((double)x[j + 1] - x[j]));
    t->b[n - 1] = 0.0f;
    return t;
}

void KVTDrv_LinIntEval(tDrvSpline *t, double *value, double *slope, double x)
{
    // Without a table, value and slope are left as the caller had them.
    if (t == nullptr)
        return;
    const int n = t->n;
    if (x <= t->x[0]) {
        *value = t->a[0];
        *slope = 0.0;
    } else if (x > t->x[n - 1]) {
        *value = t->a[n - 1];
        *slope = 0.0;
    } else {
        // The hint's own interval first, inline: successive look-ups mostly stay in it.
        const float xf = (float)x;
        int i = t->hint;
        if (!(i >= 0 && i < n - 1 && t->x[i] <= xf && xf < t->x[i + 1])) {
            i = KVTDrv_Locate_Lin(t->x, n - 1, i, x);
            t->hint = i;
        }
        *value = t->a[i] + (x - t->x[i]) * t->b[i];
        *slope = t->b[i];
    }
}

void KVTDrv_LinIntDelete(tDrvSpline *t)
{
    KVTDrv_SpDelete(t);
}

// Value and first two derivatives of sampled data at s0. The value is interpolated linearly, while
// the derivatives are averages over a window of samples about as long as the vehicle, which damps
// noise in the table. Tables of fewer than five samples give zeros; outside the table the end
// value is returned with zero derivatives.
void KVTDrv_GetDevof3Points(tKVTDrv *drv, const float *s, const float *y, int n, int *hint, double *value, double s0,
                            double *d1, double *d2)
{
    *value = *d1 = *d2 = 0.0;
    if (n <= 4)
        return;
    int c = std::min(KVTDrv_Locate_Lin(s, n, *hint, s0), n - 2);
    *hint = c;
    if (s0 < s[0] || s0 > s[n - 1]) {
        *value = s0 < s[0] ? y[0] : y[n - 1];
        return;
    }
    // Shared by all intervals of this call, so at most one degenerate interval is reported.
    bool reported = false;
    auto report = [&](double h) {
        KVTDrv_ThrowEx(200, "Problems in calculation of gradient dx=%f at s=%f", h, s0);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_GetDevof3Points");
    };
    auto interval = [&](int j) { return safeInterval((double)s[j + 1] - s[j], reported, report); };
    auto slope = [&](int j) { return ((double)y[j + 1] - y[j]) / interval(j); };

    *value = y[c] + (s0 - s[c]) * slope(c);

    double wheelbase = 2.5;
    if (drv != nullptr)
        wheelbase = std::max(2.5, drv->Vehicle.LenFront + drv->Vehicle.LenRear);
    // The window reaches one and a half wheelbases to each side: 4.5 for a wheelbase of 3, and
    // never less than 3.75.
    const double half = 1.5 * wheelbase;
    // Window of samples lo .. hi, the intervals lo .. hi-1.
    int lo = c, hi = c + 1;
    if (std::fabs(s0 - s[c]) <= half) {
        // Widening stops two samples short of either end of the table.
        while (lo > 2 && std::fabs(s0 - s[lo - 1]) <= half)
            lo--;
        while (hi < n - 3 && std::fabs(s[hi + 1] - s0) <= half)
            hi++;
    }
    // A window of two intervals or fewer is replaced by the samples on either side of c. For c =
    // 10 that is 9 to 11, two slopes and one second derivative; for c = 0 only one slope is left
    // and d2 stays 0.
    if (hi - lo <= 2) {
        lo = std::max(0, c - 1);
        hi = std::min(n - 1, c + 1);
    }
    double sum1 = 0.0;
    for (int j = lo; j < hi; j++)
        sum1 += slope(j);
    *d1 = sum1 / (hi - lo);
    if (hi - lo >= 2) {
        double sum2 = 0.0;
        for (int j = lo + 1; j < hi; j++) {
            // The change of slope at an inner sample, divided by each of its two intervals and
            // averaged. Slopes of 1 and 2 over intervals of length 2 give 0.5.
            const double dSlope = slope(j) - slope(j - 1);
            sum2 += 0.5 * (dSlope / interval(j) + dSlope / interval(j - 1));
        }
        *d2 = sum2 / (hi - lo - 1);
    }
}

void KVTDrv_GetDev1of3Points(const float *x, const float *y, int n, int *hint, double *d, double x0)
{
    *d = 0.0;
    if (n <= 2)
        return;
    // The clamp guarantees a neighbour on both sides. The result is the plain mean of the two
    // slopes at sample i, not interpolated to x0: slopes of 1 and 3 give 2.
    const int i = std::clamp(KVTDrv_Locate_Lin(x, n, *hint, x0), 1, n - 2);
    *hint = i;
    auto interval = [](double h, const char *which) {
        bool reported = false;
        return safeInterval(h, reported, [which](double bad) {
            KVTDrv_ThrowEx(200, "Problems in calculation of gradient %s (%f)", which, bad);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_GetDev1of3Points");
        });
    };
    const double h1 = interval((double)x[i] - x[i - 1], "dx1");
    const double h2 = interval((double)x[i + 1] - x[i], "dx2");
    *d = 0.5 * (((double)y[i] - y[i - 1]) / h1 + ((double)y[i + 1] - y[i]) / h2);
}

// Unsigned change of direction at point k - 1, from 0 to pi, found from the scalar product of the
// segments before and after it. The points (0, 0), (1, 0), (1, 1) give pi/2.
double KVTDrv_CalcAngle(const float *x, const float *y, int k)
{
    if (k <= 1)
        return 0.0;
    const double ax = (double)x[k - 1] - x[k - 2], ay = (double)y[k - 1] - y[k - 2];
    const double bx = (double)x[k] - x[k - 1], by = (double)y[k] - y[k - 1];
    const double cosAngle = (ax * bx + ay * by) / (std::hypot(ax, ay) * std::hypot(bx, by));
    // Written as a negation so that NaN is caught as well as a cosine rounded above 1.
    if (!(cosAngle <= 1.0))
        return 0.0; // above 1, or undefined for a segment of zero length
    return std::acos(std::max(-1.0, cosAngle));
}

// Radius of the circle through three points, the product of the sides over four times the
// triangle's area; cross is twice that area, with a sign. Points on one line give 1000, which is
// not an upper limit: nearly straight ones can give more.
double KVTDrv_GetRoadRadius(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double a = std::hypot(x2 - x1, y2 - y1);
    const double b = std::hypot(x3 - x2, y3 - y2);
    const double c = std::hypot(x1 - x3, y1 - y3);
    const double cross = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    if (std::fabs(cross) <= 1e-20)
        return 1000.0;
    return a * b * c / (2.0 * std::fabs(cross));
}

double KVTDrv_Newtip3(const double xs[4], const double ys[4], double x)
{
    return drvlib::cubicThrough4(xs[0], xs[1], xs[2], xs[3], ys[0], ys[1], ys[2], ys[3], x);
}

int KVTDrv_GetDistfrom2P(tKVTDrv *drv, double x, double y, double x1, double y1, double x2, double y2, double *along,
                         double *across)
{
    const double ds = std::hypot(x2 - x1, y2 - y1);
    // Coinciding points define no direction: along and across are then not written, and the error
    // is noted in drv if there is one.
    if (ds < 1e-10) {
        KVTDrv_ThrowEx(400, "no straight defined - ds = 0 (t=%.3f, P1=%f/%f, P2=%f/%f)",
                       drv != nullptr ? drv->tDrv : 0.0, x1, y1, x2, y2);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_GetDistfrom2P");
        if (drv != nullptr)
            KVTDrv_ErrIndSet(drv, 400);
        return 400;
    }
    // Rotates the point into the frame of the line from P1 to P2; across is positive to the left.
    // With P1 = (0, 0), P2 = (0, 10) and P = (-1, 4), along is 4 and across is 1.
    const double cosA = (x2 - x1) / ds, sinA = (y2 - y1) / ds;
    *along = (x - x1) * cosA + (y - y1) * sinA;
    *across = (y - y1) * cosA - (x - x1) * sinA;
    KVTDrv_ThrowEx(100,
                   "KVTDrv_GetDistfrom2P: P=(%f; %f) P1=(%f; %f) P2=(%f; %f) ds=%f cos=%f sin=%f "
                   "along=%f across=%f",
                   x, y, x1, y1, x2, y2, ds, cosA, sinA, *along, *across);
    return 0;
}

int KVTDrv_VelSmooth(float *values, int n, double k)
{
    if (n <= 0)
        return 0;
    CountedArray<float> orig(n);
    if (!orig)
        return 1;
    // Averages are taken from a copy, so values already smoothed do not feed into the following
    // ones.
    std::memcpy(orig.get(), values, (size_t)n * sizeof(float));
    for (int i = 0; i < n; i++) {
        const double width = k * orig[i];
        // The window grows with the value itself: k = 0.1 and a value of 35 give 3 samples to each
        // side. Limiting to n before the cast avoids an integer overflow, and a negative or NaN
        // width means no smoothing.
        int half = width > 0.0 ? (int)std::min(width, (double)n) : 0;
        // Near the ends the window shrinks on both sides equally, so it stays centred, and the
        // first and last values remain unchanged.
        half = std::min({half, i, n - 1 - i});
        double sum = 0.0;
        for (int j = i - half; j <= i + half; j++)
            sum += orig[j];
        values[i] = (float)(sum / (2 * half + 1));
    }
    return 0;
}

} // extern "C"
