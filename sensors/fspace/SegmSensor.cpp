// SegmSensor.cpp — the segmented field of view: grid set-up, its planes in Fr0, the rejection of
// faces that cannot be seen and the nearest face point per segment. The search cuts the face into
// the polygons it shows the segments between the cells of its corners, so a small face far off
// costs a few dot products whatever the size of the grid.
#include "SegmSensor.h"

#include "SensorCommon.h"

#include "Log.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kRad2Deg = 57.29577951;

inline double dot(const double a[3], const double b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

inline void copy3(double to[3], const double from[3])
{
    to[0] = from[0], to[1] = from[1], to[2] = from[2];
}

// to = a + s b
inline void axpy(double to[3], const double a[3], double s, const double b[3])
{
    for (int k = 0; k < 3; k++)
        to[k] = a[k] + s * b[k];
}

inline double dist2(const double a[3], const double b[3])
{
    const double d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
    return dot(d, d);
}

// The sensor-axes component i of an offset given in Fr0.
inline double sensorAxis(const tSegmSens &g, int i, const double d[3])
{
    return g.Tr2Fr0[0][i] * d[0] + g.Tr2Fr0[1][i] * d[1] + g.Tr2Fr0[2][i] * d[2];
}

inline bool inRow(const tSegmSens &g, int c, int r, const double d[3])
{
    return dot(g.PlaneH[r * g.nHor + c].n_0, d) < 0 && dot(g.PlaneH[(r + 1) * g.nHor + c].n_0, d) > 0;
}

// front: the sensor-axes x of d is positive.
int columnOf(const tSegmSens &g, const double d[3], bool front)
{
    // Ahead of a view of at most 180 degrees the products with the vertical planes change sign
    // once, from negative on the left to positive on the right: the column is found by halving.
    if (front && g.PlaneV[0].n[1] >= 0) {
        if (!(dot(g.PlaneV[0].n_0, d) < 0))
            return -1;
        int neg = 0, pos = g.nHor + 1; // the last plane known negative, the first not
        while (pos - neg > 1) {
            const int mid = (int)((unsigned)(neg + pos) >> 1); // both are at least 0
            if (dot(g.PlaneV[mid].n_0, d) < 0)
                neg = mid;
            else
                pos = mid;
        }
        return neg < g.nHor && dot(g.PlaneV[neg + 1].n_0, d) > 0 ? neg : -1;
    }
    // inColumn for every column from the left, each plane's product formed once.
    double left = dot(g.PlaneV[0].n_0, d);
    for (int c = 0; c < g.nHor; c++) {
        const double right = dot(g.PlaneV[c + 1].n_0, d);
        if (left < 0 && right > 0)
            return c;
        left = right;
    }
    return -1;
}

// columnOf for a direction ahead of a view of at most 180 degrees, from its slope y / x in sensor
// axes: there the products with the vertical planes have the signs of the slope less the planes'
// (tan of their azimuth, the top corner rays' slopes; not a number at +-90 degrees, where the slope
// bound is infinite).
int columnOfSlope(const tSegmSens &g, double y)
{
    const tSegmSensCorner *k = g.Corner;
    const int nHor = g.nHor;
    const double first = k[0].SlopeY;
    if (!(y < first) && !(first != first && y == y))
        return -1;
    int neg = 0, pos = nHor + 1; // the last boundary known above the slope, the first not
    while (pos - neg > 1) {
        const int mid = (int)((unsigned)(neg + pos) >> 1);
        if (k[mid].SlopeY > y)
            neg = mid;
        else
            pos = mid;
    }
    if (neg >= nHor)
        return -1;
    const double right = k[neg + 1].SlopeY;
    return right < y || (right != right && neg + 1 == nHor) ? neg : -1;
}

int rowOf(const tSegmSens &g, int c, const double d[3])
{
    for (int r = 0; r < g.nVer; r++)
        if (inRow(g, c, r, d))
            return r;
    return -1;
}

// Corner cells of an area: exact column -1 / nHor and row -1 / nVer beyond the view, clamped
// ones inside it.
struct Cells {
    int exCol[4], exRow[4], clCol[4], clRow[4];
};

void cornerCells(const tSegmSens &g, const tObsArea &a, Cells &cells)
{
    double near[3];
    for (int k = 0; k < 3; k++)
        near[k] = a.NearPt[k] - g.t_0[k];
    const double nearY = sensorAxis(g, 1, near), nearZ = sensorAxis(g, 2, near);
    for (int i = 0; i < 4; i++) {
        const tObsAreaCorner &k = a.CornerBlk[i];
        double d[3];
        copy3(d, k.d_0);
        const bool front = k.d_B[0] > 0;
        double z = k.d_B[2];
        const bool slopes = front && g.PlaneV[0].n[1] >= 0;
        int ec = slopes ? columnOfSlope(g, k.d_B[1] / k.d_B[0]) : columnOf(g, d, front), cc = ec;
        if (ec < 0) {
            if (front) {
                // Where the face's edge through the corner meets the boundary on its side.
                const bool left = k.d_B[1] > 0;
                const tSegmSensPlane &p = g.PlaneV[left ? 0 : g.nHor];
                const double den = dot(p.n_0, a.Area->E1);
                if (den != 0) {
                    axpy(d, d, -dot(p.n_0, d) / den, a.Area->E1);
                    z = sensorAxis(g, 2, d);
                }
                ec = left ? -1 : g.nHor;
            } else {
                ec = nearY > 0 ? -1 : g.nHor;
            }
            cc = ec < 0 ? 0 : g.nHor - 1;
        }
        int er = rowOf(g, cc, d), cr = er;
        if (er < 0) {
            const bool up = front ? z > 0 : nearZ > 0;
            er = up ? -1 : g.nVer;
            cr = up ? 0 : g.nVer - 1;
        }
        cells.exCol[i] = ec, cells.clCol[i] = cc, cells.exRow[i] = er, cells.clRow[i] = cr;
    }
}

// A convex polygon, its corners in order: a face or a part of it cut by boundary planes.
constexpr int kMaxPoly = 16;
struct Poly {
    int n;
    double v[kMaxPoly][3];
};

const Poly kNoPoly = {0, {}};

// Drops the corners of p that repeat the one before them but for rounding. Where a face reaches
// round the pole of the vertical planes (straight above or below the sensor), every plane passes
// through the same corner, and each cut would otherwise add another copy of it.
void dropRepeats(Poly &p)
{
    int m = 0;
    for (int i = 0; i < p.n; i++) {
        const double *v = p.v[i];
        if (m > 0) {
            const double *u = p.v[m - 1];
            const double tol = 1e-12 * (std::fabs(u[0]) + std::fabs(u[1]) + std::fabs(u[2])) + 1e-15;
            if (std::fabs(v[0] - u[0]) <= tol && std::fabs(v[1] - u[1]) <= tol && std::fabs(v[2] - u[2]) <= tol)
                continue;
        }
        copy3(p.v[m++], v);
    }
    p.n = m;
}

// The two sides of the cut of in whose corners' products with the plane's normal are s, into P and
// N (null: not wanted). Every corner adds itself and at most one crossing to a side, so eight
// corners always fit; more, which only rounding makes, are cut with checks (corners beyond the room
// dropped).
template <bool kChecked, bool kPos, bool kNeg> void cutInto(const Poly &in, const double *s, Poly *P, Poly *N)
{
    static_assert(2 * 8 <= kMaxPoly, "a cut of an eight-cornered part fits");
    const int n = in.n;
    int nP = 0, nN = 0;
    double(*pv)[3] = kPos ? P->v : nullptr;
    double(*nv)[3] = kNeg ? N->v : nullptr;
    double si = s[0];
    for (int i = 0; i < n; i++) {
        const int j = i + 1 < n ? i + 1 : 0;
        const double sj = s[j];
        const double *vi = in.v[i];
        if (kPos && si >= 0 && (!kChecked || nP < kMaxPoly))
            copy3(pv[nP++], vi);
        if (kNeg && si <= 0 && (!kChecked || nN < kMaxPoly))
            copy3(nv[nN++], vi);
        if ((si > 0 && sj < 0) || (si < 0 && sj > 0)) {
            const double t = si / (si - sj);
            const double *vj = in.v[j];
            const double x[3] = {vi[0] + t * (vj[0] - vi[0]), vi[1] + t * (vj[1] - vi[1]), vi[2] + t * (vj[2] - vi[2])};
            if (kPos && (!kChecked || nP < kMaxPoly))
                copy3(pv[nP++], x);
            if (kNeg && (!kChecked || nN < kMaxPoly))
                copy3(nv[nN++], x);
        }
        si = sj;
    }
    if (kPos) {
        P->n = nP;
        if (nP > 8)
            dropRepeats(*P);
    }
    if (kNeg) {
        N->n = nN;
        if (nN > 8)
            dropRepeats(*N);
    }
}

template <bool kChecked> void cutInto(const Poly &in, const double *s, Poly *P, Poly *N)
{
    if (P != nullptr && N != nullptr)
        cutInto<kChecked, true, true>(in, s, P, N);
    else if (P != nullptr)
        cutInto<kChecked, true, false>(in, s, P, N);
    else if (N != nullptr)
        cutInto<kChecked, false, true>(in, s, P, N);
}

// Cuts *in by the plane through the origin of normal nrm into its part where nrm d >= 0 and its part
// where nrm d <= 0 (corners on the plane belong to both): *pos and *neg point at them, at *in itself
// when the plane leaves it whole on that side, else at the part built in bufPos or bufNeg. A null
// buffer: that side is not wanted (its pointer is then kNoPoly).
void split(const Poly *in, const double nrm[3], Poly *bufPos, Poly *bufNeg, const Poly **pos, const Poly **neg)
{
    const int n = in->n;
    double s[kMaxPoly];
    // Not a number counts as neither side: the least and greatest product leave it out.
    double lo = INFINITY, hi = -INFINITY;
    const double n0 = nrm[0], n1 = nrm[1], n2 = nrm[2];
    for (int i = 0; i < n; i++) {
        const double x = n0 * in->v[i][0] + n1 * in->v[i][1] + n2 * in->v[i][2];
        s[i] = x;
        lo = x < lo ? x : lo;
        hi = x > hi ? x : hi;
    }
    if (lo > 0) { // wholly on the positive side (or no corner)
        *pos = bufPos != nullptr ? in : &kNoPoly;
        *neg = &kNoPoly;
        return;
    }
    if (hi < 0) {
        *pos = &kNoPoly;
        *neg = bufNeg != nullptr ? in : &kNoPoly;
        return;
    }
    Poly *P = bufPos, *N = bufNeg;
    if (n <= 8)
        cutInto<false>(*in, s, P, N);
    else
        cutInto<true>(*in, s, P, N);
    *pos = P != nullptr ? P : &kNoPoly;
    *neg = N != nullptr ? N : &kNoPoly;
}

// The point of the polygon's outline nearest to the origin o (its corners offsets from o), into
// out (Fr0); false when it has no corner or only distances that are not a number.
bool nearestOfPolygon(const Poly &p, const double o[3], double out[3])
{
    const int n = p.n;
    if (n == 1) {
        axpy(out, o, 1, p.v[0]);
        return true;
    }
    double bestD2 = INFINITY, best[3] = {0, 0, 0};
    for (int i = 0; i < n; i++) {
        const double *A = p.v[i], *B = p.v[i + 1 < n ? i + 1 : 0];
        const double AB[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
        const double len2 = dot(AB, AB);
        double x[3];
        if (len2 == 0) {
            copy3(x, A);
        } else {
            double t = -dot(AB, A) / len2;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            axpy(x, A, t, AB);
        }
        const double d2 = dot(x, x);
        if (d2 < bestD2)
            bestD2 = d2, copy3(best, x);
        if (n == 2)
            break;
    }
    if (!(bestD2 < INFINITY))
        return false;
    for (int k = 0; k < 3; k++)
        out[k] = o[k] + best[k];
    return true;
}

template <class T> bool allocArray(T *&p, int n)
{
    free(p);
    p = static_cast<T *>(calloc((size_t)n, sizeof(T)));
    return p != nullptr;
}

} // namespace

extern "C" {

int FSpaceSensor_AllocAndPrepSegmSens(tSegmSens *g, const double rot[3], int *nHorInOut, int nVer, int verbose,
                                      const char *name, double halfHor, double maxSegAngle, double halfVer)
{
    if (g == nullptr || nHorInOut == nullptr)
        return -1;
    int nHor = *nHorInOut;
    if (nHor < 1 || nVer < 1 || !(halfHor > 0) || !(halfVer > 0)) {
        FSpaceSensor_DeleteSegmSens(g);
        return -1;
    }
    sensors::rotZYX(rot, g->MountMat);
    double dAlpha = 2 * halfHor / nHor;
    // A limit of 0 or below limits nothing.
    if (maxSegAngle > 0 && maxSegAngle < dAlpha) {
        const double wanted = std::ceil(2 * halfHor / maxSegAngle);
        if (!(wanted * nVer <= (double)SegmSens_MaxSegm)) {
            FSpaceSensor_DeleteSegmSens(g);
            return -1;
        }
        nHor = (int)wanted;
        dAlpha = 2 * halfHor / nHor;
        if (verbose)
            LogWarnF(EC_Init,
                     "%s: maxumim horizontal segment angle is set to %g, number of horizontal segments "
                     "corrected to %d",
                     name != nullptr ? name : "", maxSegAngle * kRad2Deg, nHor);
        *nHorInOut = nHor;
    }
    if ((long long)nHor * nVer > SegmSens_MaxSegm) {
        FSpaceSensor_DeleteSegmSens(g);
        return -1;
    }
    // The corner rays of the outer rows sit a little inside the aperture, so that the flat planes
    // through two of them pass near the aperture's edge in the middle of each segment.
    const double beta = std::atan(std::tan(halfVer) / std::cos(dAlpha / 2));
    const double J = halfVer - (beta - halfVer);

    g->nHor = nHor;
    g->nVer = nVer;
    g->nSegm = nHor * nVer;
    g->nCornerHor = nHor + 1;
    g->nCornerVer = nVer + 1;
    g->nCorner = g->nCornerHor * g->nCornerVer;
    g->nPlaneV = nHor + 1;
    g->nPlaneH = nHor * (nVer + 1);
    if (!allocArray(g->PlaneV, g->nPlaneV) || !allocArray(g->PlaneH, g->nPlaneH) ||
        !allocArray(g->Corner, g->nCorner) || !allocArray(g->Segm, g->nSegm)) {
        FSpaceSensor_DeleteSegmSens(g);
        return -1;
    }
    for (int r = 0; r <= nVer; r++) {
        const double e = J - r * (2 * J / nVer);
        for (int c = 0; c <= nHor; c++) {
            const double a = halfHor - c * (2 * halfHor / nHor);
            double *dir = g->Corner[r * g->nCornerHor + c].dir;
            dir[0] = std::cos(e) * std::cos(a);
            dir[1] = std::cos(e) * std::sin(a);
            dir[2] = std::sin(e);
            tSegmSensCorner &k = g->Corner[r * g->nCornerHor + c];
            k.SlopeY = dir[0] > 1e-3 ? dir[1] / dir[0] : NAN;
            k.SlopeZ = dir[0] > 1e-3 ? dir[2] / dir[0] : NAN;
        }
    }
    for (int r = 0; r < nVer; r++) {
        for (int c = 0; c < nHor; c++) {
            tSegmSensSegm &s = g->Segm[r * nHor + c];
            s.CornerRef[0] = &g->Corner[(r + 1) * g->nCornerHor + c];
            s.CornerRef[1] = &g->Corner[(r + 1) * g->nCornerHor + c + 1];
            s.CornerRef[2] = &g->Corner[r * g->nCornerHor + c + 1];
            s.CornerRef[3] = &g->Corner[r * g->nCornerHor + c];
        }
    }
    for (int c = 0; c <= nHor; c++) {
        const double a = halfHor - c * dAlpha;
        double *n = g->PlaneV[c].n;
        n[0] = -std::sin(a);
        n[1] = std::cos(a);
        n[2] = 0;
    }
    for (int r = 0; r <= nVer; r++) {
        for (int c = 0; c < nHor; c++) {
            const double *u = g->Corner[r * g->nCornerHor + c + 1].dir, *v = g->Corner[r * g->nCornerHor + c].dir;
            double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            const double len = std::sqrt(dot(n, n));
            // Two rays at the zenith span no plane: the normal stays 0 and nothing lies beyond it.
            if (len > 0)
                for (double &x : n)
                    x /= len;
            copy3(g->PlaneH[r * nHor + c].n, n);
        }
    }
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            g->ExtMat[i][j] = g->FrameMat[i][j] = i == j ? 1 : 0;
    memcpy(g->MountExtMat, g->MountMat, sizeof g->MountMat);
    memcpy(g->Tr2Fr0, g->MountMat, sizeof g->MountMat);
    g->Turned = 0;
    FSpaceSensor_CalcSegmInFr0(g);
    return 0;
}

void FSpaceSensor_DeleteSegmSens(tSegmSens *g)
{
    if (g == nullptr)
        return;
    free(g->PlaneV);
    free(g->PlaneH);
    free(g->Corner);
    free(g->Segm);
    memset(static_cast<void *>(g), 0, sizeof *g);
}

void FSpaceSensor_CalcSegmInFr0(tSegmSens *g)
{
    // A sensor that has not turned since (bit for bit) keeps the very same planes.
    if (g->Turned && memcmp(g->TurnedWith, g->Tr2Fr0, sizeof g->Tr2Fr0) == 0)
        return;
    memcpy(g->TurnedWith, g->Tr2Fr0, sizeof g->Tr2Fr0);
    g->Turned = 1;
    const double(*R)[3] = g->Tr2Fr0;
    const double x[3] = {R[0][0], R[1][0], R[2][0]}, y[3] = {R[0][1], R[1][1], R[2][1]};
    const double z[3] = {R[0][2], R[1][2], R[2][2]};
    const int nPlaneV = g->nPlaneV, nPlaneH = g->nPlaneH;
    tSegmSensPlane *planeV = g->PlaneV, *planeH = g->PlaneH;
    auto turn = [&](const double *v, double *v0) {
        for (int k = 0; k < 3; k++)
            v0[k] = v[0] * x[k] + v[1] * y[k] + v[2] * z[k];
    };
    // The vertical planes' normals lie in the sensor's x-y plane: two of the three columns make them.
    for (int c = 0; c < nPlaneV; c++) {
        const double *n = planeV[c].n;
        double *n0 = planeV[c].n_0;
        for (int k = 0; k < 3; k++)
            n0[k] = n[0] * x[k] + n[1] * y[k];
    }
    for (int i = 0; i < nPlaneH; i++)
        turn(planeH[i].n, planeH[i].n_0);
}

int FSpaceSensor_CheckIfOutsideSensor(const tSegmSens *g, const double d[3], double margin)
{
    if (g->nHor < 1)
        return 1;
    if (margin < dot(g->PlaneV[0].n_0, d) || -margin > dot(g->PlaneV[g->nHor].n_0, d))
        return 1;
    bool above = true, below = true;
    const tSegmSensPlane *bottom = g->PlaneH + g->nVer * g->nHor;
    for (int c = 0; c < g->nHor && (above || below); c++) {
        above = above && dot(g->PlaneH[c].n_0, d) >= margin;
        below = below && dot(bottom[c].n_0, d) <= -margin;
    }
    return above || below ? 1 : 0;
}

int FSpaceSensor_CheckIfEdgesOutsideSensor(const tSegmSens *g, tObsArea *a, double range)
{
    const tEnvelopeFace &f = *a->Area;
    const double *o = g->t_0;
    const double oP[3] = {o[0] - f.P[0], o[1] - f.P[1], o[2] - f.P[2]};
    double u = dot(f.E1, oP);
    if (u < 0 || u > f.Len) {
        u = u < 0 ? 0 : f.Len; // u is a number here
        a->Clamped = 1;
    }
    double foot[3];
    axpy(foot, f.P, u, f.E1);
    const double oF[3] = {o[0] - foot[0], o[1] - foot[1], o[2] - foot[2]};
    double v = dot(f.E2, oF);
    if (v < -f.HalfExt || v > f.HalfExt) {
        v = v < -f.HalfExt ? -f.HalfExt : f.HalfExt;
        a->Clamped = 1;
    }
    axpy(a->NearPt, foot, v, f.E2);
    if (dist2(a->NearPt, o) > range * range)
        return 1;

    bool behind = true, beyond = true;
    for (int i = 0; i < 4; i++) {
        tObsAreaCorner &k = a->CornerBlk[i];
        copy3(k.K_0, f.Corner[i]);
        for (int j = 0; j < 3; j++)
            k.d_0[j] = k.K_0[j] - o[j];
        for (int j = 0; j < 3; j++)
            k.d_B[j] = sensorAxis(*g, j, k.d_0);
        behind = behind && k.d_B[0] < 0;
        beyond = beyond && k.d_B[0] > range;
    }
    if (behind || beyond)
        return 1;

    const int nHor = g->nHor;
    bool left = true, right = true, above = true, below = true;
    const tSegmSensPlane *bottom = g->PlaneH + g->nVer * nHor;
    for (int i = 0; i < 4; i++) {
        const double *d = a->CornerBlk[i].d_0;
        left = left && dot(g->PlaneV[0].n_0, d) >= 0;
        right = right && dot(g->PlaneV[nHor].n_0, d) <= 0;
    }
    // Column by column for all corners: a face in view fails both at once.
    for (int c = 0; c < nHor && (above || below); c++) {
        for (int i = 0; i < 4; i++) {
            const double *d = a->CornerBlk[i].d_0;
            above = above && dot(g->PlaneH[c].n_0, d) >= 0;
            below = below && dot(bottom[c].n_0, d) <= 0;
        }
    }
    if (left || right || above || below)
        return 1;
    // The slopes need no exact rounding: their users allow for far more.
    double xLo = INFINITY, xHi = 0, yLo = INFINITY, yHi = -INFINITY, zLo = INFINITY, zHi = -INFINITY;
    bool ahead = true;
    for (const tObsAreaCorner &k : a->CornerBlk) {
        const double x = k.d_B[0];
        // Not a number fails here too.
        if (!(x >= SegmSens_AheadMin)) {
            ahead = false;
            break;
        }
        const double inv = 1 / x, y = k.d_B[1] * inv, z = k.d_B[2] * inv;
        xLo = x < xLo ? x : xLo, xHi = x > xHi ? x : xHi;
        yLo = y < yLo ? y : yLo, yHi = y > yHi ? y : yHi;
        zLo = z < zLo ? z : zLo, zHi = z > zHi ? z : zHi;
    }
    a->Ahead = ahead && yLo <= yHi && zLo <= zHi && xHi < INFINITY ? 1 : 0;
    a->SlopeY[0] = yLo, a->SlopeY[1] = yHi, a->SlopeZ[0] = zLo, a->SlopeZ[1] = zHi;
    a->AheadLeast = xLo, a->AheadMost = xHi;
    return 0;
}

double FSpaceSensor_GreatestSlope(const tObsArea *a)
{
    return std::max(std::max(std::fabs(a->SlopeY[0]), std::fabs(a->SlopeY[1])),
                    std::max(std::fabs(a->SlopeZ[0]), std::fabs(a->SlopeZ[1])));
}

double FSpaceSensor_SlopeTol(const tObsArea *a, double oMax, double coordMax)
{
    if (!a->Ahead)
        return INFINITY;
    // A point the insideness test accepts lies within err of the rectangle; it moves a slope by at
    // most about 2 err (1 + s) / AheadLeast, and the slopes' own rounding is far smaller.
    const double s = 1 + FSpaceSensor_GreatestSlope(a);
    const double err = 2e-10 + 2e-15 * (oMax + a->AheadMost * s + coordMax + 1e3);
    return 100 * err * s * s / a->AheadLeast;
}

int FSpaceSensor_FindSegment(const tSegmSens *g, const double d[3])
{
    if (g->nHor < 1 || g->nVer < 1 || !(sensorAxis(*g, 0, d) > 0))
        return -1;
    // Closed segments: a direction on a boundary plane is seen by the segments on both sides.
    for (int c = 0; c < g->nHor; c++) {
        if (!(dot(g->PlaneV[c].n_0, d) <= 0))
            return -1;
        if (!(dot(g->PlaneV[c + 1].n_0, d) >= 0))
            continue;
        for (int r = 0; r < g->nVer; r++)
            if (dot(g->PlaneH[r * g->nHor + c].n_0, d) <= 0 && dot(g->PlaneH[(r + 1) * g->nHor + c].n_0, d) >= 0)
                return r * g->nHor + c;
        return -1;
    }
    return -1;
}

int FSpaceSensor_FindNearestPoint(tSegmSens *g, const tObsArea *a)
{
    const tEnvelopeFace &f = *a->Area;
    const double *o = g->t_0;
    const int nHor = g->nHor, nVer = g->nVer;
    if (nHor < 1 || nVer < 1)
        return 0;
    Cells cells;
    cornerCells(*g, *a, cells);

    int rowMin = nVer, rowMax = -1, colMin = nHor, colMax = -1;
    for (int i = 0; i < 4; i++) {
        rowMin = std::min(rowMin, cells.clRow[i]);
        rowMax = std::max(rowMax, cells.clRow[i]);
        colMin = std::min(colMin, cells.clCol[i]);
        colMax = std::max(colMax, cells.clCol[i]);
    }
    // An upper edge seen from close by bulges upwards in the middle of a wide view.
    const int mid = g->nPlaneV / 2;
    if (g->nPlaneV > 10 && cells.clCol[2] - cells.clCol[3] > mid && rowMin > 0) {
        const double *n = g->PlaneV[mid].n_0, *d3 = a->CornerBlk[3].d_0;
        const double den = dot(n, f.E1);
        int row = 0;
        if (den != 0) {
            double x[3];
            axpy(x, d3, -dot(n, d3) / den, f.E1);
            row = std::max(rowOf(*g, mid, x), 0);
        }
        rowMin = std::min(rowMin, row);
    }

    // No point of the face is nearer than its point nearest to the origin: segments that hold a
    // point at least as near already cannot gain, and when none can, nothing needs computing.
    const double bound = dist2(a->NearPt, o);
    bool gain = false;
    for (int r = rowMin; r <= rowMax && !gain; r++)
        for (int c = colMin; c <= colMax && !gain; c++)
            gain = g->Segm[r * nHor + c].Dist2 > bound;
    if (!gain)
        return 0;
    int foot = -1;
    if (!a->Clamped) {
        const double x[3] = {a->NearPt[0] - o[0], a->NearPt[1] - o[1], a->NearPt[2] - o[2]};
        if (sensorAxis(*g, 0, x) > 0) {
            const int c = columnOf(*g, x, true);
            const int r = c >= 0 ? rowOf(*g, c, x) : -1;
            foot = r >= 0 ? r * nHor + c : -1;
        }
    }

    // The face cut into the cells' polygons column by column, each column row by row, in offsets
    // from the origin. A part is the polygon it was cut from when the plane leaves that whole, or
    // when the face's slopes show that the plane cannot cut it: a column boundary has the slope y/x
    // of its corner rays, and over its column a row boundary's z/x lies between its two rays'.
    double yLo = NAN, yHi = NAN, zLo = NAN, zHi = NAN;
    if (a->Ahead) {
        const double tol = FSpaceSensor_SlopeTol(a, std::max({std::fabs(o[0]), std::fabs(o[1]), std::fabs(o[2])}), 0);
        yLo = a->SlopeY[0] - tol, yHi = a->SlopeY[1] + tol, zLo = a->SlopeZ[0] - tol, zHi = a->SlopeZ[1] + tol;
    }
    const tSegmSensCorner *corner = g->Corner;
    const int nCornerHor = g->nCornerHor;
    Poly face, colBuf[2], strip, rowBuf[2], cellBuf;
    face.n = 4;
    for (int i = 0; i < 4; i++)
        copy3(face.v[i], a->CornerBlk[i].d_0);
    const Poly *rest = &face, *dummy = nullptr;
    if (!(yHi < corner[colMin].SlopeY))
        split(&face, g->PlaneV[colMin].n_0, nullptr, &colBuf[0], &dummy, &rest);
    int updated = 0;
    for (int c = colMin; c <= colMax && rest->n > 0; c++) {
        bool colGain = false;
        for (int r = rowMin; r <= rowMax && !colGain; r++)
            colGain = g->Segm[r * nHor + c].Dist2 > bound;
        // This column's part lies on the positive side of its right boundary, the rest beyond.
        const Poly *part = nullptr, *beyond = nullptr;
        if (yLo > corner[c + 1].SlopeY)
            part = colGain ? rest : &kNoPoly, beyond = &kNoPoly;
        else
            split(rest, g->PlaneV[c + 1].n_0, colGain ? &strip : nullptr,
                  c < colMax ? &colBuf[rest == &colBuf[0] ? 1 : 0] : nullptr, &part, &beyond);
        rest = beyond;
        if (!colGain || part->n == 0)
            continue;
        const Poly *rowRest = part;
        const tSegmSensCorner *top = corner + rowMin * nCornerHor + c;
        if (!(zHi < top[0].SlopeZ && zHi < top[1].SlopeZ))
            split(part, g->PlaneH[rowMin * nHor + c].n_0, nullptr, &rowBuf[0], &dummy, &rowRest);
        for (int r = rowMin; r <= rowMax && rowRest->n > 0; r++) {
            const int idx = r * nHor + c;
            tSegmSensSegm &s = g->Segm[idx];
            const bool cellGain = s.Dist2 > bound;
            const Poly *cell = nullptr, *below = nullptr;
            const tSegmSensCorner *bottom = corner + (r + 1) * nCornerHor + c;
            if (zLo > bottom[0].SlopeZ && zLo > bottom[1].SlopeZ)
                cell = cellGain ? rowRest : &kNoPoly, below = &kNoPoly;
            else
                split(rowRest, g->PlaneH[(r + 1) * nHor + c].n_0, cellGain ? &cellBuf : nullptr,
                      r < rowMax ? &rowBuf[rowRest == &rowBuf[0] ? 1 : 0] : nullptr, &cell, &below);
            rowRest = below;
            if (!cellGain || cell->n == 0)
                continue;
            double best[3];
            if (idx == foot)
                copy3(best, a->NearPt);
            else if (!nearestOfPolygon(*cell, o, best))
                continue;
            const double d2 = dist2(best, o);
            if (d2 < s.Dist2) {
                s.Dist2 = d2;
                copy3(s.P_0, best);
                s.ObjId = a->ObjId;
                updated = 1;
            }
        }
    }
    return updated;
}

} // extern "C"
