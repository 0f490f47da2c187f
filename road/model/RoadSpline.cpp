// RoadSpline.cpp - the road library's own splines: 1D y(x), planar and spatial curves over an
// arc-length-like parameter computed from the points; construction through the solvers,
// evaluation with point, tangent, normal and curvature, point generators and curvature checks.
#include "RoadInternal.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Shared tolerance for parameters, coordinates and chord lengths, and for the dimensionless
// straightness test in arcRatio. It is absolute, so it does not grow with the size of the curve.
constexpr double eps = 1e-9;
constexpr double pi = 3.14159265358979323846;
// A piece longer than 1 km is measured with 4000 chords, not one per 0.25: the length is then
// still exact to about 1e-8 of it, and a far-flung point list cannot stall the fit.
constexpr int maxReparamSamples = 4000;

// Types 0 and 2 interpolate the nodes, while 6, 7 and 8 smooth them with weights. Solver branches
// on the same numbers, so a new type has to be added in both places.
bool supportedType(int type)
{
    return type == 0 || type == 2 || type == 6 || type == 7 || type == 8;
}

bool smoothingType(int type)
{
    return type > 5;
}

// Returns true when the input must be refused. Interpolation needs at least 3 nodes; smoothing
// needs at least 5 and a weight array, so 4 nodes pass with type 0 but not with type 6.
bool refuseCount(int n, int type, const double *weights)
{
    if (n < 3 || n > ROAD_SPLINE_MAXNODES)
        return true;
    if (smoothingType(type) && (n < 5 || !weights))
        return true;
    return !supportedType(type);
}

// Second derivative of c[0] + c[1]u + c[2]u² + c[3]u³, with u counted from the start of the piece.
// For c = {0, 0, 1, 0} it is 2 at every u.
double deriv2(const double c[4], double u)
{
    return 6.0 * c[3] * u + 2.0 * c[2];
}

// Piece containing parameter t (last piece tried first, then bisection); u from its start.
int findPiece(const double *s, int n, double t, double *u)
{
    // The knots are taken as ascending from 0. Up to eps outside the range is still accepted, so u
    // may come out slightly negative or slightly past the end of the last piece; the cubic is then
    // simply continued. NaN has to be caught by name because every comparison with it is false.
    if (!s || n < 2 || std::isnan(t) || t < -eps || t > s[n - 1] + eps)
        return -1;
    int idx = -1;
    if (std::fabs(t) <= eps) {
        idx = 0;
    } else if (t >= s[n - 2]) {
        idx = n - 2;
    } else {
        int low = 0, high = n - 2;
        while (low <= high) {
            // Rounding up decides which piece owns an inner knot. With knots 0 to 5, t = 2 gives
            // piece 2 with u = 0, but t = 3 is also caught by piece 2, with u = 1, since mid is 2
            // on the first probe. Callers must not rely on a knot belonging to the piece that
            // starts there.
            int mid = (low + high + 1) / 2;
            if (s[mid] > t)
                high = mid - 1;
            else if (t <= s[mid + 1]) {
                idx = mid;
                break;
            } else
                low = mid + 1;
        }
        // Ascending knots do not lead here; the test covers knots that are out of order, where the
        // bisection can run dry.
        if (idx < 0)
            return -1;
    }
    *u = t - s[idx];
    return idx;
}

// Solves one coordinate of a spline with factors made once for all coordinates.
struct Solver {
    int type;
    int n;
    // Borrowed, not copied: the array must outlive the solver because solve reads it again for the
    // smoothing types.
    const double *weights;
    tRoadSplineFactors f{};
    // Must be checked before solve, which uses the factors without testing them.
    bool ok = false;

    Solver(int type_, const double *x, int n_, const double *w) : type(type_), n(n_), weights(w)
    {
        if (smoothingType(type))
            ok = factorisationPentaDiagonalMatrix(type, x, w, n, &f) == 0;
        else
            ok = factorisationTriDiagonalMatrix(type, x, n, &f) == 0;
    }
    // Runs after a failed factorisation too, which is why f starts out zeroed. Copying is disabled
    // because two solvers would release the same factors.
    ~Solver() { roadSplineFactorsFree(&f); }
    Solver(const Solver &) = delete;
    Solver &operator=(const Solver &) = delete;

    bool solve(const double *y, double v0, double v1, tRoadCubicCoeff *pieces) const
    {
        // Types 0 and 6 have fixed zero border values, so whatever the caller passes is dropped.
        // Types 2, 7 and 8 use v0 and v1.
        if (type == 0 || type == 6)
            v0 = v1 = 0.0;
        if (!smoothingType(type))
            return calcInterpolatingSplineCoefficients(type, y, &f, v0, v1, n, pieces) == 0;
        // Type 7 takes the border values as tangents. Types 6 and 8 share the curvature solver and
        // differ only in that 6 arrives here with zeros.
        if (type == 7)
            return calcApproxSplineCoeff_GivenBorderTangent(y, weights, &f, v0, v1, n, pieces) == 0;
        return calcApproxSplineCoeff_GivenBorderCurvature(y, weights, &f, v0, v1, n, pieces) == 0;
    }
};

// n nodes bound n - 1 pieces. The block is zeroed, may be null, and is released with free by
// whoever owns the spline.
tRoadCubicCoeff *newPieces(int n)
{
    return static_cast<tRoadCubicCoeff *>(roadMemCalloc(n - 1, sizeof(tRoadCubicCoeff)));
}

// Front and back arc-to-chord ratio of one chord (circle through the neighbouring points).
double arcRatio(const double *A, const double *B, int dim, bool planar)
{
    double AB[3], dotA = 0.0, lenA2 = 0.0, lenAB2 = 0.0;
    for (int k = 0; k < dim; ++k) {
        AB[k] = A[k] + B[k];
        dotA += A[k] * AB[k];
        lenA2 += A[k] * A[k];
        lenAB2 += AB[k] * AB[k];
    }
    double k1 = dotA * dotA / (lenA2 * lenAB2);
    // k1 is the squared cosine of phi, and rounding can lift it to 1 or just above, where the root
    // or the division below would fail. The planar test also treats nearly straight chords as
    // straight. If A + B is zero, k1 is NaN, both tests are false and the ratio is 1.
    bool bent = planar ? std::fabs(k1 - 1.0) > eps : k1 < 1.0;
    if (!bent)
        return 1.0;
    double q = std::sqrt(1.0 - k1);
    double phi = std::asin(q);
    // asin returns at most pi/2, so an obtuse angle, seen from the negative dot product, has to be
    // mirrored.
    if (dotA < 0.0)
        phi = pi - phi;
    return phi / q;
}

// Fills s with n parameters starting at 0. A first pass adds up plain chord lengths; for kinds 1
// and 3 a second pass overwrites them with estimated arc lengths. Returns -1 if two neighbouring
// points are closer than eps, leaving s partly filled.
int parametrize(int n, const double *const coord[], int dim, int kind, bool planar, double *s)
{
    if (n < 1 || !s)
        return -1;
    // Three components are reserved per chord whatever dim is, so unused ones stay 0. L keeps the
    // plain lengths, which the second pass needs after s has been overwritten.
    std::vector<double> D(static_cast<size_t>(n) * 3, 0.0), L(n, 0.0);
    auto chord = [&](int i) { return &D[static_cast<size_t>(i) * 3]; };
    s[0] = 0.0;
    for (int i = 0; i + 1 < n; ++i) {
        double len2 = 0.0;
        for (int k = 0; k < dim; ++k) {
            chord(i)[k] = coord[k][i + 1] - coord[k][i];
            len2 += chord(i)[k] * chord(i)[k];
        }
        L[i] = std::sqrt(len2);
        if (L[i] < eps)
            return -1;
        s[i + 1] = s[i] + L[i];
    }
    // Other kinds keep the chord lengths. Two points have a single chord and no neighbour to bend
    // towards, and the code below reads the second chord.
    if ((kind != 1 && kind != 3) || n < 3)
        return 0;

    // Virtual chords before the first and after the last: reflections, or the wrapped
    // neighbours of a closed planar curve.
    double before[3] = {0, 0, 0}, after[3] = {0, 0, 0};
    bool closed =
        planar && std::fabs(coord[0][0] - coord[0][n - 1]) <= eps && std::fabs(coord[1][0] - coord[1][n - 1]) <= eps;
    // On a closed curve the last chord precedes the first, so the seam is measured like an inner
    // node. The first and last points coincide there, hence the use of chord n - 2 rather than a
    // chord between them.
    if (closed) {
        memcpy(before, chord(n - 2), sizeof(before));
        memcpy(after, chord(0), sizeof(after));
    } else {
        // Mirrors v about the line of axis, which continues the bend with the same turn. With axis
        // (1, 0) and v (0, 1) the result is (0, -1): the path turns left by 90 degrees into the
        // first chord just as it does out of it, so both ratios of an end chord agree.
        auto reflect = [&](const double *axis, double axisLen, const double *v, double *out) {
            double dot = 0.0;
            for (int k = 0; k < dim; ++k)
                dot += axis[k] * v[k];
            for (int k = 0; k < dim; ++k)
                out[k] = 2.0 * dot / (axisLen * axisLen) * axis[k] - v[k];
        };
        reflect(chord(0), L[0], chord(1), before);
        reflect(chord(n - 2), L[n - 2], chord(n - 3), after);
    }
    for (int i = 0; i + 1 < n; ++i) {
        const double *A = i > 0 ? chord(i - 1) : before;
        const double *B = chord(i);
        const double *C = i + 2 < n ? chord(i + 1) : after;
        double f1 = arcRatio(A, B, dim, planar);
        double f2 = arcRatio(C, B, dim, planar);
        // Each chord lies on two circles, one through the point before it and one through the
        // point after it; the mean of both ratios stretches the chord to its arc.
        double f = 0.5 * (f1 + f2);
        double corrected = L[i] * f;
        if (planar) {
            double BC2 = 0.0, C2 = 0.0;
            for (int k = 0; k < dim; ++k) {
                BC2 += (B[k] + C[k]) * (B[k] + C[k]);
                C2 += C[k] * C[k];
            }
            // Falls back to the plain chord when the following chord nearly doubles back or the
            // chords are very short. The product grows with the fourth power of length: two
            // straight chords of 0.003 give about 3.2e-10, below eps, and stay uncorrected.
            if (std::isnan(f) || BC2 * C2 < eps)
                corrected = L[i];
        }
        // s[i] already holds the corrected value from the previous round, so the corrections
        // accumulate along the curve.
        s[i + 1] = s[i] + corrected;
    }
    return 0;
}

// Compares each coordinate separately. This is the check that refuses repeated points when the
// caller supplies s, because parametrize does not run then.
bool coincident(const double *const coord[], int dim, int i)
{
    for (int k = 0; k < dim; ++k)
        if (std::fabs(coord[k][i + 1] - coord[k][i]) > eps)
            return false;
    return true;
}

// Shared construction of planar and spatial splines; dim 2 or 3.
template <typename TSpline>
TSpline *newCurve(int dim, int n, const double *pts, const double *sGiven, int type, int kind, const double *weights,
                  const double *dir0, const double *dir1)
{
    if (!pts || refuseCount(n, type, weights))
        return nullptr;
    // The solver works on one coordinate at a time, so the interleaved points are split into
    // separate arrays.
    std::vector<double> xyz[3];
    const double *coord[3] = {nullptr, nullptr, nullptr};
    for (int k = 0; k < dim; ++k) {
        xyz[k].resize(n);
        for (int i = 0; i < n; ++i)
            xyz[k][i] = pts[static_cast<size_t>(i) * dim + k];
        coord[k] = xyz[k].data();
    }
    for (int i = 0; i + 1 < n; ++i)
        if (coincident(coord, dim, i))
            return nullptr;

    auto *spline = static_cast<TSpline *>(roadMemCalloc(1, sizeof(TSpline)));
    if (!spline)
        return nullptr;
    spline->n = n;
    spline->type = type;
    spline->s = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    tRoadCubicCoeff *pieces[3] = {newPieces(n), newPieces(n), dim == 3 ? newPieces(n) : nullptr};
    // The pieces are attached before the allocation check, but cleanup goes through the local
    // array, which covers both dimensions and holds null for a planar z.
    spline->cx = pieces[0];
    spline->cy = pieces[1];
    if constexpr (std::is_same_v<TSpline, tRoadSpline3D>)
        spline->cz = pieces[2];
    bool ok = spline->s && pieces[0] && pieces[1] && (dim == 2 || pieces[2]);
    if (ok) {
        if (sGiven)
            memcpy(spline->s, sGiven, static_cast<size_t>(n) * sizeof(double));
        else if (dim == 3 && (kind == 2 || kind == 3))
            ok = parametrize(n, coord, 2, kind, true, spline->s) == 0;
        else
            ok = parametrize(n, coord, dim, kind, dim == 2, spline->s) == 0;
    }
    if (ok) {
        // Missing directions count as zero vectors. Given ones are copied first, because the
        // scaling works in place and must not touch the caller's arrays.
        double d0[3] = {0, 0, 0}, d1[3] = {0, 0, 0};
        if (dir0)
            memcpy(d0, dir0, dim * sizeof(double));
        if (dir1)
            memcpy(d1, dir1, dim * sizeof(double));
        roadlib::unitOrScaled(d0, dim);
        roadlib::unitOrScaled(d1, dim);
        Solver solver(type, spline->s, n, weights);
        ok = solver.ok;
        for (int k = 0; ok && k < dim; ++k)
            ok = solver.solve(coord[k], d0[k], d1[k], pieces[k]);
    }
    // Kinds 4 and 5 are fitted over chord lengths first and then measured along the fitted curve.
    // A parameter supplied by the caller is left as given.
    if (ok && !sGiven && (kind == 4 || kind == 5))
        reCalcParametrization(n, spline->s, pieces[0], pieces[1], pieces[2]);
    if (!ok) {
        free(spline->s);
        for (tRoadCubicCoeff *p : pieces)
            free(p);
        free(spline);
        return nullptr;
    }
    return spline;
}

// Returns 1 when there is nothing to delete, whereas SplineDelete returns -1. Clearing the
// caller's pointer makes a second call harmless.
template <typename TSpline> int deleteCurve(TSpline **spline)
{
    if (!spline || !*spline)
        return 1;
    free((*spline)->s);
    free((*spline)->cx);
    free((*spline)->cy);
    if constexpr (std::is_same_v<TSpline, tRoadSpline3D>)
        free((*spline)->cz);
    free(*spline);
    *spline = nullptr;
    return 0;
}

// Normal and curvature from the first and second derivative (z 0 for a planar curve).
void normalAndCurvature(const double r1[3], const double r2[3], double normal[3], double *curvature)
{
    // b is r1 × r2, so curvature is |b| / |r1|³ and has no sign. b × r1 points to the side the
    // curve bends to. For r1 = (1, 0, 0), r2 = (0, 2, 0): b = (0, 0, 2), curvature 2, normal (0,
    // 1, 0).
    double b[3] = {r1[1] * r2[2] - r1[2] * r2[1], r1[2] * r2[0] - r1[0] * r2[2], r1[0] * r2[1] - r1[1] * r2[0]};
    double bl = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
    double r1l = std::sqrt(r1[0] * r1[0] + r1[1] * r1[1] + r1[2] * r1[2]);
    if (curvature)
        *curvature = bl / (r1l * r1l * r1l);
    if (normal) {
        double nv[3] = {b[1] * r1[2] - b[2] * r1[1], b[2] * r1[0] - b[0] * r1[2], b[0] * r1[1] - b[1] * r1[0]};
        double nl = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        for (int k = 0; k < 3; ++k)
            normal[k] = nv[k] / nl;
    }
}

double lastParam(const double *s, int n)
{
    return s[n - 1];
}

// Point of a planar or spatial curve at parameter t (on the piece containing it), or at u of a
// given piece.
template <typename TSpline> constexpr int dimOf()
{
    return std::is_same_v<TSpline, tRoadSpline3D> ? 3 : 2;
}

// Does not check idx or u; a u beyond the piece extends its cubic.
template <typename TSpline> void pointOfPiece(const TSpline *spline, int idx, double u, double *out)
{
    out[0] = roadlib::horner(spline->cx[idx], u);
    out[1] = roadlib::horner(spline->cy[idx], u);
    if constexpr (dimOf<TSpline>() == 3)
        out[2] = roadlib::horner(spline->cz[idx], u);
}

template <typename TSpline> void pointAt(const TSpline *spline, double t, double *out)
{
    double u = 0.0;
    int idx = findPiece(spline->s, spline->n, t, &u);
    // Outside the curve out stays untouched, so callers keep t within 0 and the last parameter.
    if (idx >= 0)
        pointOfPiece(spline, idx, u, out);
}

template <typename TSpline> const tRoadCubicCoeff *coordPieces(const TSpline *spline, int k)
{
    if constexpr (dimOf<TSpline>() == 3)
        if (k == 2)
            return spline->cz;
    return k == 0 ? spline->cx : spline->cy;
}

// Local parameter and the coordinate pieces at s (outputs may be null).
template <typename TSpline> int piecesAt(const TSpline *spline, double *u, double *out[3], double s)
{
    double uu = 0.0;
    int idx = spline ? findPiece(spline->s, spline->n, s, &uu) : -1;
    if (idx < 0)
        return -1;
    if (u)
        *u = uu;
    for (int k = 0; k < dimOf<TSpline>(); ++k)
        if (out[k])
            memcpy(out[k], coordPieces(spline, k)[idx], sizeof(tRoadCubicCoeff));
    return idx;
}

template <typename TSpline> int normalAt(const TSpline *spline, double normal[3], double *curvature, double s)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->s, spline->n, s, &u) : -1;
    if (idx < 0)
        return -1;
    // The z entries stay 0 for a planar curve, so its normal lies in the x-y plane.
    double r1[3] = {0, 0, 0}, r2[3] = {0, 0, 0};
    for (int k = 0; k < dimOf<TSpline>(); ++k) {
        r1[k] = roadlib::hornerSlope(coordPieces(spline, k)[idx], u);
        r2[k] = deriv2(coordPieces(spline, k)[idx], u);
    }
    normalAndCurvature(r1, r2, normal, curvature);
    return idx;
}

template <typename TSpline> int pointsFixN(const TSpline *spline, int n, double *pts)
{
    if (!spline || !pts || n < 1)
        return -1;
    constexpr int dim = dimOf<TSpline>();
    double L = lastParam(spline->s, spline->n);
    // With n = 1 the loop is skipped and only the end point is written.
    for (int k = 0; k < n - 1; ++k)
        pointAt(spline, k * L / (n + 1), pts + k * dim);
    pointAt(spline, L, pts + (n - 1) * dim);
    return 0;
}

// Planar curves spread the points evenly (the step is adjusted to divide the length), spatial
// ones keep the step; both end with the curve's end point.
template <typename TSpline>
int pointsFixDT(const TSpline *spline, int *count, double **pts, double step, bool evenSteps)
{
    if (!spline || !count || !pts || !(step > 0.0))
        return -1;
    constexpr int dim = dimOf<TSpline>();
    double L = lastParam(spline->s, spline->n);
    double whole = std::floor(L / step);
    // Bounds the count before the cast to int and the allocation. Written as a negation so that
    // NaN is refused too.
    if (!(whole < ROAD_SPLINE_MAXNODES))
        return -1;
    int cnt = static_cast<int>(whole) + 1;
    auto *out = static_cast<double *>(roadMemCalloc(cnt, dim * sizeof(double)));
    if (!out)
        return -1;
    // For L = 10 and step 3, whole is 3 and four points result: at 0, 3.33, 6.67 and 10 with even
    // steps, at 0, 3, 6 and 10 without. If the curve is shorter than one step, whole is 0, the
    // division is skipped and just the end point remains.
    double used = evenSteps && whole > 0 ? L / whole : step;
    for (int k = 0; k + 1 < cnt; ++k)
        pointAt(spline, k * used, out + k * dim);
    pointAt(spline, L, out + (cnt - 1) * dim);
    *count = cnt;
    *pts = out;
    return 0;
}

template <typename TSpline>
int pointsOfPiece(const TSpline *spline, int idx, int capacity, int *count, double *pts, double step, double tol,
                  bool planar)
{
    if (!spline || !count || !pts || !(step > 0.0) || idx < 0 || idx >= spline->n - 1)
        return -1;
    constexpr int dim = dimOf<TSpline>();
    double delta = spline->s[idx + 1] - spline->s[idx];
    // The raw count may exceed capacity by one, because the tolerance test below can still drop a
    // point; the final count is compared again before anything is written.
    double whole = std::floor(delta / step) + (planar ? 1.0 : 0.0);
    if (!(whole <= capacity + 1.0))
        return -1;
    int m = static_cast<int>(whole);
    // Drops the last point when the rest of the piece after m steps is shorter than tol. Spatial
    // case with delta 1, step 0.3: m starts at 3 and 0.1 is left, so tol 0.2 reduces it to 2, at 0
    // and 0.3. The piece's end point is not generated here.
    if (delta - m * step < tol)
        --m;
    // A planar piece yields at least its start point, even if shorter than a step; a spatial one
    // may yield none.
    if (m < (planar ? 1 : 0))
        m = planar ? 1 : 0;
    if (m > capacity)
        return -1;
    for (int k = 0; k < m; ++k)
        pointOfPiece(spline, idx, k * step, pts + k * dim);
    *count = m;
    return 0;
}

// Returns 1 at the first sample whose curvature exceeds limit, 0 if none does, -1 on bad input.
// The outputs are written only with result 1. Samples lie at multiples of step below L, so the end
// point itself is not tested.
template <typename TSpline, typename Eval>
int checkCurvature(const TSpline *spline, double normal[3], double *curvature, int *idx, double step, double limit,
                   Eval eval)
{
    if (!spline || !(step > 0.0))
        return -1;
    double L = lastParam(spline->s, spline->n);
    // Multiplying the counter, instead of adding up step, keeps rounding errors from accumulating
    // over long curves.
    for (long long k = 0; k * step < L; ++k) {
        double nv[3], kappa = 0.0;
        int i = eval(spline, nv, &kappa, k * step);
        if (i < 0)
            return -1;
        if (kappa > limit) {
            if (normal)
                memcpy(normal, nv, sizeof(nv));
            if (curvature)
                *curvature = kappa;
            if (idx)
                *idx = i;
            return 1;
        }
    }
    return 0;
}

} // namespace

extern "C" {

// Builds y(x) over a private copy of x; y and weights are only read during construction.
// startValue and endValue have no effect for types 0 and 6.
tRoadSpline *SplineNew(int n, const double *x, const double *y, int type, const double *weights, double startValue,
                       double endValue)
{
    if (!x || !y || refuseCount(n, type, weights))
        return nullptr;
    auto *spline = static_cast<tRoadSpline *>(roadMemCalloc(1, sizeof(tRoadSpline)));
    if (!spline)
        return nullptr;
    spline->n = n;
    spline->type = type;
    spline->x = static_cast<double *>(roadMemCalloc(n, sizeof(double)));
    spline->c = newPieces(n);
    bool ok = spline->x && spline->c;
    if (ok) {
        memcpy(spline->x, x, static_cast<size_t>(n) * sizeof(double));
        Solver solver(type, spline->x, n, weights);
        ok = solver.ok && solver.solve(y, startValue, endValue, spline->c);
    }
    if (!ok) {
        // Also handles a half-built spline, since freeing a null member does nothing.
        SplineDelete(&spline);
        return nullptr;
    }
    return spline;
}

int SplineDelete(tRoadSpline **spline)
{
    if (!spline || !*spline)
        return -1;
    free((*spline)->x);
    free((*spline)->c);
    free(*spline);
    *spline = nullptr;
    return 0;
}

tRoadSpline2D *Spline2DNewExt(int n, const double (*points)[2], const double *s, int type, int kind,
                              const double *weights, const double *dir0, const double *dir1)
{
    // points[0] turns the array of pairs into the flat list newCurve reads. A null array is passed
    // on as null and refused there.
    return newCurve<tRoadSpline2D>(2, n, points ? points[0] : nullptr, s, type, kind, weights, dir0, dir1);
}

tRoadSpline2D *Spline2DNew(int n, const double (*points)[2], int type, int kind, const double *weights,
                           const double *dir0, const double *dir1)
{
    return Spline2DNewExt(n, points, nullptr, type, kind, weights, dir0, dir1);
}

int Spline2DDelete(tRoadSpline2D **spline)
{
    return deleteCurve(spline);
}

tRoadSpline3D *Spline3DNewExt(int n, const double (*points)[3], const double *s, int type, int kind,
                              const double *weights, const double *dir0, const double *dir1)
{
    return newCurve<tRoadSpline3D>(3, n, points ? points[0] : nullptr, s, type, kind, weights, dir0, dir1);
}

tRoadSpline3D *Spline3DNew(int n, const double (*points)[3], int type, int kind, const double *weights,
                           const double *dir0, const double *dir1)
{
    return Spline3DNewExt(n, points, nullptr, type, kind, weights, dir0, dir1);
}

int Spline3DDelete(tRoadSpline3D **spline)
{
    return deleteCurve(spline);
}

// This is the position of the last node, which equals the length when the nodes start at 0. A null
// spline gives -1.
double SplineLength(const tRoadSpline *spline)
{
    return spline ? lastParam(spline->x, spline->n) : -1.0;
}

double Spline2DLength(const tRoadSpline2D *spline)
{
    return spline ? lastParam(spline->s, spline->n) : -1.0;
}

double Spline3DLength(const tRoadSpline3D *spline)
{
    return spline ? lastParam(spline->s, spline->n) : -1.0;
}

int SplineGetNumOfNodes(const tRoadSpline *spline)
{
    return spline ? spline->n : -1;
}
int SplineGetNodeCount(const tRoadSpline *spline)
{
    return SplineGetNumOfNodes(spline);
}
int Spline2DNumOfNodes(const tRoadSpline2D *spline)
{
    return spline ? spline->n : -1;
}
int Spline2DNodeCount(const tRoadSpline2D *spline)
{
    return Spline2DNumOfNodes(spline);
}
int Spline3DNumOfNodes(const tRoadSpline3D *spline)
{
    return spline ? spline->n : -1;
}
int Spline3DNodeCount(const tRoadSpline3D *spline)
{
    return Spline3DNumOfNodes(spline);
}

int SplineGetSByIdx(const tRoadSpline *spline, int idx, double *x)
{
    if (!spline || idx < 0 || idx >= spline->n - 2)
        return -1;
    if (x)
        *x = spline->x[idx];
    return idx;
}

int SplineGetCoeffByIdx(const tRoadSpline *spline, int idx, tRoadCubicCoeff piece)
{
    if (!spline || idx < 0 || idx >= spline->n - 1)
        return -1;
    if (piece)
        memcpy(piece, spline->c[idx], sizeof(tRoadCubicCoeff));
    return idx;
}

// Returns the piece index, or -1 outside the range, in which case value is left unchanged.
int SplineCalc(const tRoadSpline *spline, double *value, double x)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->x, spline->n, x, &u) : -1;
    if (idx >= 0 && value)
        *value = roadlib::horner(spline->c[idx], u);
    return idx;
}

int SplineGetCoefficients(const tRoadSpline *spline, double *u, tRoadCubicCoeff piece, double x)
{
    double uu = 0.0;
    int idx = spline ? findPiece(spline->x, spline->n, x, &uu) : -1;
    if (idx < 0)
        return -1;
    if (u)
        *u = uu;
    if (piece)
        memcpy(piece, spline->c[idx], sizeof(tRoadCubicCoeff));
    return idx;
}

int SplineGetInclination(const tRoadSpline *spline, double *slope, double x)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->x, spline->n, x, &u) : -1;
    if (idx >= 0 && slope)
        *slope = roadlib::hornerSlope(spline->c[idx], u);
    return idx;
}

int Spline2DCalc(const tRoadSpline2D *spline, double point[2], double *tangent, double s)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->s, spline->n, s, &u) : -1;
    if (idx < 0)
        return -1;
    if (point) {
        point[0] = roadlib::horner(spline->cx[idx], u);
        point[1] = roadlib::horner(spline->cy[idx], u);
    }
    if (tangent) {
        // At the very ends the direction is taken slightly inside the curve.
        double ut = u;
        // Only the tangent uses the shifted ut; the point above is still taken exactly at s.
        if (std::fabs(s - spline->s[spline->n - 1]) <= eps)
            ut -= 1e-5;
        else if (std::fabs(s) < eps)
            ut += 1e-5;
        tangent[0] = roadlib::hornerSlope(spline->cx[idx], ut);
        tangent[1] = roadlib::hornerSlope(spline->cy[idx], ut);
        roadlib::unitOrScaled(tangent, 2);
    }
    return idx;
}

int Spline2DGetCoefficients(const tRoadSpline2D *spline, double *u, tRoadCubicCoeff cx, tRoadCubicCoeff cy, double s)
{
    double *out[3] = {cx, cy, nullptr};
    return piecesAt(spline, u, out, s);
}

int Spline2DGetNormVecAndCurvature(const tRoadSpline2D *spline, double normal[3], double *curvature, double s)
{
    return normalAt(spline, normal, curvature, s);
}

// Unlike Spline2DCalc, the tangent is taken exactly at s, and without normalise it is the raw
// derivative. The curvature is signed, positive in a left turn, and is written only if tangent is
// requested as well.
int calcSpline2Dline_2(const tRoadSpline2D *spline, double point[2], double *tangent, int normalise, double *curvature,
                       double s)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->s, spline->n, s, &u) : -1;
    if (idx < 0)
        return -1;
    if (point) {
        point[0] = roadlib::horner(spline->cx[idx], u);
        point[1] = roadlib::horner(spline->cy[idx], u);
    }
    if (tangent) {
        double dx = roadlib::hornerSlope(spline->cx[idx], u), dy = roadlib::hornerSlope(spline->cy[idx], u);
        double len2 = dx * dx + dy * dy;
        tangent[0] = dx;
        tangent[1] = dy;
        if (normalise) {
            double len = std::sqrt(len2);
            tangent[0] /= len;
            tangent[1] /= len;
        }
        if (curvature) {
            double ddx = deriv2(spline->cx[idx], u), ddy = deriv2(spline->cy[idx], u);
            *curvature = (dx * ddy - dy * ddx) / (len2 * len2);
        }
    }
    return idx;
}

int Spline3DCalc(const tRoadSpline3D *spline, double point[3], double *tangent, double s)
{
    double u = 0.0;
    int idx = spline ? findPiece(spline->s, spline->n, s, &u) : -1;
    if (idx < 0)
        return -1;
    const tRoadCubicCoeff *c[3] = {&spline->cx[idx], &spline->cy[idx], &spline->cz[idx]};
    for (int k = 0; k < 3; ++k) {
        if (point)
            point[k] = roadlib::horner(*c[k], u);
        if (tangent)
            tangent[k] = roadlib::hornerSlope(*c[k], u);
    }
    if (tangent)
        roadlib::unitOrScaled(tangent, 3);
    return idx;
}

int Spline3DGetCoefficients(const tRoadSpline3D *spline, double *u, tRoadCubicCoeff cx, tRoadCubicCoeff cy,
                            tRoadCubicCoeff cz, double s)
{
    double *out[3] = {cx, cy, cz};
    return piecesAt(spline, u, out, s);
}

int Spline3DGetNormVecAndCurvature(const tRoadSpline3D *spline, double normal[3], double *curvature, double s)
{
    return normalAt(spline, normal, curvature, s);
}

int calcSplinePtsFixDT(const tRoadSpline *spline, int *count, double **pts, double step)
{
    if (!spline || !count || !(step > 0.0))
        return -1;
    double n = SplineLength(spline) / step;
    *count = n < INT32_MAX - 1 ? static_cast<int>(n) + 1 : INT32_MAX;
    // The array passed in is released and comes back null, so *pts must be null or a heap block on
    // entry.
    if (pts) {
        free(*pts);
        *pts = nullptr;
    }
    return 0;
}

int calcSplinePtsFixN(const tRoadSpline *spline, int n, double *pts)
{
    if (!spline || !pts || n < 1)
        return -1;
    double L = SplineLength(spline);
    for (int k = 0; k < n - 1; ++k)
        SplineCalc(spline, &pts[k], k * L / (n + 1));
    // Takes the end point straight from the last piece at its full width, without a search.
    pts[n - 1] = roadlib::horner(spline->c[spline->n - 2], spline->x[spline->n - 1] - spline->x[spline->n - 2]);
    return 0;
}

int calcSpline2DlinePtsFixN(const tRoadSpline2D *spline, int n, double (*pts)[2])
{
    return pointsFixN(spline, n, pts ? pts[0] : nullptr);
}

int calcSpline3DlinePtsFixN(const tRoadSpline3D *spline, int n, double (*pts)[3])
{
    return pointsFixN(spline, n, pts ? pts[0] : nullptr);
}

int calcSpline2DlinePtsFixDT(const tRoadSpline2D *spline, int *count, double (**pts)[2], double step)
{
    double *out = nullptr;
    int rv = pointsFixDT(spline, count, &out, step, true);
    // *pts is replaced only on success, and an array it held before is not freed. The caller
    // releases the new one with free.
    if (rv == 0)
        *pts = reinterpret_cast<double(*)[2]>(out);
    return rv;
}

int calcSpline3DlinePtsFixDT(const tRoadSpline3D *spline, int *count, double (**pts)[3], double step)
{
    double *out = nullptr;
    int rv = pointsFixDT(spline, count, &out, step, false);
    if (rv == 0)
        *pts = reinterpret_cast<double(*)[3]>(out);
    return rv;
}

int calcSpline2DlinePtsIdx(const tRoadSpline2D *spline, int idx, int capacity, int *count, double (*pts)[2],
                           double step, double tol)
{
    return pointsOfPiece(spline, idx, capacity, count, pts ? pts[0] : nullptr, step, tol, true);
}

int calcSpline3DlinePtsIdx(const tRoadSpline3D *spline, int idx, int capacity, int *count, double (*pts)[3],
                           double step, double tol)
{
    return pointsOfPiece(spline, idx, capacity, count, pts ? pts[0] : nullptr, step, tol, false);
}

int checkSpline2DCurvature(const tRoadSpline2D *spline, double normal[3], double *curvature, int *idx, double step,
                           double limit)
{
    return checkCurvature(spline, normal, curvature, idx, step, limit, Spline2DGetNormVecAndCurvature);
}

int checkSpline3DCurvature(const tRoadSpline3D *spline, double normal[3], double *curvature, int *idx, double step,
                           double limit)
{
    return checkCurvature(spline, normal, curvature, idx, step, limit, Spline3DGetNormVecAndCurvature);
}

int roadCalc2DParametrization(int n, const double *x, const double *y, int kind, double *s)
{
    if (!x || !y)
        return -1;
    const double *coord[2] = {x, y};
    return parametrize(n, coord, 2, kind, true, s);
}

// Measures in space for every kind, unlike the spline constructor, which uses only x and y for
// kinds 2 and 3.
int roadCalc3DParametrization(int n, const double *x, const double *y, const double *z, int kind, double *s)
{
    if (!x || !y || !z)
        return -1;
    const double *coord[3] = {x, y, z};
    return parametrize(n, coord, 3, kind, false, s);
}

// Replaces each knot distance by the measured length of its piece, changing s and the coefficients
// in place. A null cz selects the planar case.
void reCalcParametrization(int n, double *s, tRoadCubicCoeff *cx, tRoadCubicCoeff *cy, tRoadCubicCoeff *cz)
{
    if (!s || !cx || !cy || n < 2)
        return;
    tRoadCubicCoeff *c[3] = {cx, cy, cz};
    int dim = cz ? 3 : 2;
    double oldStart = s[0];
    for (int i = 0; i + 1 < n; ++i) {
        // s[i] has already been moved, so the old width comes from oldStart. With s = {0, 1, 2}
        // and a first piece measured as 1.5, s[1] becomes 1.5, yet the second piece is still 2 - 1
        // = 1 wide.
        double delta = s[i + 1] - oldStart;
        oldStart = s[i + 1];
        double samples = 4.0 * delta;
        // About four chords per unit: a width of 10 gives 40. Below 0.25 the count is 0 and the
        // piece keeps its old width.
        int N = samples < maxReparamSamples ? static_cast<int>(samples) : maxReparamSamples;
        double length = delta;
        if (N > 0) {
            length = 0.0;
            double prev[3] = {0, 0, 0};
            for (int k = 0; k < dim; ++k)
                prev[k] = roadlib::horner(c[k][i], 0.0);
            for (int j = 1; j <= N; ++j) {
                double u = j * delta / N, d2 = 0.0;
                for (int k = 0; k < dim; ++k) {
                    double v = roadlib::horner(c[k][i], u);
                    d2 += (v - prev[k]) * (v - prev[k]);
                    prev[k] = v;
                }
                length += std::sqrt(d2);
            }
        }
        // The coefficients must change along with the knots: a piece that ended at u = delta now
        // has to reach the same point at u = length. Differences within eps are not worth
        // rescaling.
        if (std::fabs(length - delta) > eps)
            for (int k = 0; k < dim; ++k)
                RoadScalePolynom(3, c[k][i], c[k][i], length / delta, 1.0);
        s[i + 1] = s[i] + length;
    }
}

} // extern "C"
