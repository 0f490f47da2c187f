// TrafficPathST.cpp — a maneuver's course as a path in road coordinates: a table of points (s, t)
// with heading, curvature, segment time and speed becomes smooth quintic segments with a time
// profile along their arc length; the path can be reached by a ramp from the object's position or
// shifted to start where the object stands.
#include "TrafficPriv.h"

#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each pair of neighbouring table rows becomes one segment, and a position on it comes from a
// chain of polynomials: segment time gives distance, distance gives the curve parameter u, and u
// gives s and t. Traffic_PathST_New builds the segments and stores the end points, speeds and
// total time that the ramp and shift functions read later. Those two only rebuild polynomials, and
// Traffic_PathST_Calc evaluates them without changing the path. The ramp is a segment of the same
// kind, kept beside the list and used while x is within RampTime.
constexpr double kDeg = 0.017453292;

// Quintic on [0, T] from (x0, v0, a0) to (x1, v1, a1), coefficients c0 .. c5.
void hermite5(double c[6], double x0, double v0, double a0, double x1, double v1, double a1, double T)
{
    // T divides up to its fifth power, so it must not be zero; traffic_PathST_GetPolST returns
    // before this for a zero chord. Going from 0 to 1 at rest at both ends with T = 1 gives c3 =
    // 10, c4 = -15, c5 = 6.
    const double h = x1 - x0, T2 = T * T, T3 = T2 * T;
    c[0] = x0;
    c[1] = v0;
    c[2] = a0 / 2;
    c[3] = (20 * h - (8 * v1 + 12 * v0) * T - (3 * a0 - a1) * T2) / (2 * T3);
    c[4] = (-30 * h + (14 * v1 + 16 * v0) * T + (3 * a0 - 2 * a1) * T2) / (2 * T3 * T);
    c[5] = (12 * h - 6 * (v1 + v0) * T - (a0 - a1) * T2) / (2 * T3 * T2);
}

// Horner's scheme, lowest power first: 1, 2, 3 at x = 2 runs 3, 8, 17.
double poly(const double *c, int n, double x)
{
    double y = 0;
    for (int i = n - 1; i >= 0; i--)
        y = y * x + c[i];
    return y;
}

// Straight-line distance between two curve points, so an arc length has to be summed over short
// pieces.
double dist(const tPathSTElm &e, double u0, double u1)
{
    return std::hypot(poly(e.SPol, 6, u1) - poly(e.SPol, 6, u0), poly(e.TPol, 6, u1) - poly(e.TPol, 6, u0));
}

// Gaussian elimination with partial pivoting of a 5x5 system; false when singular.
bool solve5(double A[5][5], double b[5], double x[5])
{
    // Works in place: A and b are overwritten, and x is valid only when true is returned.
    for (int c = 0; c < 5; c++) {
        int p = c;
        for (int r = c + 1; r < 5; r++)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c]))
                p = r;
        if (std::fabs(A[p][c]) < 1e-300)
            return false;
        for (int k = 0; k < 5; k++)
            std::swap(A[c][k], A[p][k]);
        std::swap(b[c], b[p]);
        for (int r = c + 1; r < 5; r++) {
            const double f = A[r][c] / A[c][c];
            for (int k = c; k < 5; k++)
                A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int r = 4; r >= 0; r--) {
        double s = b[r];
        for (int k = r + 1; k < 5; k++)
            s -= A[r][k] * x[k];
        x[r] = s / A[r][r];
    }
    // x[0] is solved last and draws on all the others.
    return std::isfinite(x[0]) && std::isfinite(x[4]);
}

// s of a point as the road-distance factor takes it: wrapped into a closed route, or -1 when it
// lies before an open route or beyond it (factor 1).
bool routeS(const tPathSTRoute *route, double &s)
{
    // On false s stays untouched; a negative s is not wrapped even on a closed route.
    if (route == nullptr || s < 0)
        return false;
    if (s > route->Length) {
        if (!route->Closed || !(route->Length > 0))
            return false;
        // With Length 1000, s = 1250 becomes 250, while s = 1000 itself is kept.
        s = std::fmod(s, route->Length);
    }
    return true;
}

// s is a reference, so a wrapped value lands in the caller's variable; pass a copy where the
// unwrapped s is still needed.
double factorAt(const tPathSTRoute *route, double &s, double t)
{
    return routeS(route, s) ? GetFac_sRoad2Dist(route, s, t) : 1.0;
}

// The profile counts distance from the start of the whole path, which is why elmPoint subtracts
// ArcStart again. ArcStart, ArcLen and Duration must be set before this call.
void distProfile(tPathSTElm &e, double vStart, double vEnd, double aStart)
{
    Get_PolDis(&e.DistPol, vStart, vEnd, aStart, e.Duration, e.ArcStart, e.ArcStart + e.ArcLen);
}

// The point of a segment at its own time tau.
void elmPoint(const tPathSTElm &e, double tau, double *s, double *t)
{
    if (e.Standstill) {
        *s = e.Si;
        *t = e.Ti;
        return;
    }
    // Before its start and after its end a segment is at its ends: the profile is no motion there.
    tau = tau < 0 ? 0 : tau > e.Duration ? e.Duration : tau;
    const double d = Calc_PolDis(&e.DistPol, tau) - e.ArcStart;
    const double u = poly(e.UPol, 8, d);
    *s = poly(e.SPol, 6, u);
    *t = poly(e.TPol, 6, u);
}

} // namespace

extern "C" {

int traffic_PathST_GetPolST(tPathSTElm *e, const double A[2], double psiA, double kappaA, const double B[2],
                            double psiB, double kappaB)
{
    // The chord length also serves as the range of the curve parameter: u runs from 0 to L.
    const double L = std::hypot(B[0] - A[0], B[1] - A[1]);
    e->Chord = L;
    memset(e->SPol, 0, sizeof e->SPol);
    memset(e->TPol, 0, sizeof e->TPol);
    memset(e->UPol, 0, sizeof e->UPol);
    e->SPol[0] = A[0];
    e->TPol[0] = A[1];
    e->Standstill = 0;
    // Without a chord the quintics would divide by zero, so the segment is flagged and elmPoint
    // answers with Si and Ti instead.
    if (L == 0) {
        e->Standstill = 1;
        e->ArcLen = 0;
        return 0;
    }
    double dA[2] = {std::cos(psiA), std::sin(psiA)}, dB[2] = {std::cos(psiB), std::sin(psiB)};
    // From s = 10 to s = 0 with heading 0 the product is -10, so the tangents turn to point along
    // the motion. Negating the curvatures too leaves the second derivatives as they were, so the
    // path bends the same way.
    if ((B[0] - A[0]) * dA[0] + (B[1] - A[1]) * dA[1] < 0) { // driven backwards
        for (int i = 0; i < 2; i++) {
            dA[i] = -dA[i];
            dB[i] = -dB[i];
        }
        kappaA = -kappaA;
        kappaB = -kappaB;
    }
    // The end tangents are unit vectors and the second derivatives are curvature times the normal
    // (-sin, cos), so heading and curvature are met at both ends.
    hermite5(e->SPol, A[0], dA[0], -kappaA * dA[1], B[0], dB[0], -kappaB * dB[1], L);
    hermite5(e->TPol, A[1], dA[1], kappaA * dA[0], B[1], dB[1], kappaB * dB[0], L);

    // Counted in double: a chord of any length gives at most 100 pieces.
    const double nD = std::floor(L / 0.2);
    // At least 3 pieces keep the points at n / 3 and 2 * n / 3 apart and inside the segment. For L
    // = 2.5 there are 12 pieces, with the inner points after pieces 4 and 8.
    const int n = nD > 100 ? 100 : nD > 2 ? (int)nD : 3;
    double arc = 0, d1 = 0, u1 = 0, d2 = 0, u2 = 0;
    for (int k = 0; k < n; k++) {
        arc += dist(*e, k * L / n, (k + 1) * L / n);
        if (k + 1 == n / 3) {
            d1 = arc;
            u1 = (k + 1) * L / n;
        }
        if (k + 1 == 2 * n / 3) {
            d2 = arc;
            u2 = (k + 1) * L / n;
        }
    }
    e->ArcLen = arc;

    // Slopes of u over arc length from 1 mm steps: only the first two and the last step count.
    const double m = std::floor(L / 0.001);
    double slope0 = 0, curv0 = 0, slopeE = 0, curvE = 0;
    if (m >= 1) {
        const double h = L / m;
        auto slopeOf = [&](double k, double &len) {
            len = dist(*e, k * h, (k + 1) * h);
            return len > 0 ? h / len : 1.0; // a piece of no length: u and arc length advance alike
        };
        double len0 = 0, len1 = 0, lenE = 0;
        slope0 = slopeOf(0, len0);
        slopeE = m == 1 ? slope0 : slopeOf(m - 1, lenE);
        if (m >= 2) {
            const double slope1 = slopeOf(1, len1);
            curv0 = len1 > 0 ? (slope1 - slope0) / len1 : 0;
            curvE = lenE > 0 ? (slopeE - 1) / lenE : 0;
        }
    }
    // UPol[0] stays 0, so u starts at 0 with the arc length; slope and curvature at the start fix
    // the next two coefficients.
    e->UPol[1] = slope0;
    e->UPol[2] = curv0 / 2;
    // c3 .. c7 through the two inner points and the end with its slope and curvature.
    double M[5][5], b[5], c[5];
    const double ds[3] = {d1, d2, arc}, us[3] = {u1, u2, L};
    for (int r = 0; r < 3; r++) {
        const double x = ds[r];
        // The part already fixed by UPol[1] and UPol[2] moves to the right-hand side, leaving five
        // unknowns for five conditions.
        b[r] = us[r] - (e->UPol[1] * x + e->UPol[2] * x * x);
        for (int k = 0; k < 5; k++)
            M[r][k] = std::pow(x, k + 3);
    }
    b[3] = slopeE - (e->UPol[1] + 2 * e->UPol[2] * arc);
    b[4] = curvE - 2 * e->UPol[2];
    for (int k = 0; k < 5; k++) {
        M[3][k] = (k + 3) * std::pow(arc, k + 2);
        M[4][k] = (k + 3) * (k + 2) * std::pow(arc, k + 1);
    }
    // The length checks come first because coinciding points would give equal or zero rows in M.
    if (arc > 0 && d1 > 0 && d2 > d1 && arc > d2 && solve5(M, b, c)) {
        for (int k = 0; k < 5; k++)
            e->UPol[k + 3] = c[k];
    } else { // too short for inner points: u in proportion to the arc length
        memset(e->UPol, 0, sizeof e->UPol);
        // This line still reaches u = L at the end of the arc, so the segment ends at B.
        e->UPol[1] = arc > 0 ? L / arc : 0;
    }
    return 0;
}

// Change of s per metre travelled at this t; multiplying a speed by it gives the rate of s. If a
// step of 0.05 in s covers 0.04 m, as on the inside of a bend, the factor is 1.25. Where no road
// can be evaluated it is 1.
double GetFac_sRoad2Dist(const tPathSTRoute *route, double s, double t)
{
    if (route == nullptr || route->RoadEval == nullptr)
        return 1.0;
    tRoadRouteEvalIn in{s, t, 0, 0, 0};
    tRoadRouteEvalResult r0{}, r1{};
    if (RoadRouteEval(route->RoadEval, nullptr, 0, &in, &r0) < 0)
        return 1.0;
    // The second point starts from the s and t the first evaluation returned, so both lie on the
    // same offset.
    in.s = r0.st[0] + 0.05;
    in.t = r0.st[1];
    if (RoadRouteEval(route->RoadEval, nullptr, 0, &in, &r1) < 0)
        return 1.0;
    const double d = std::sqrt((r1.xyz[0] - r0.xyz[0]) * (r1.xyz[0] - r0.xyz[0]) +
                               (r1.xyz[1] - r0.xyz[1]) * (r1.xyz[1] - r0.xyz[1]) +
                               (r1.xyz[2] - r0.xyz[2]) * (r1.xyz[2] - r0.xyz[2]));
    return d > 0 ? 0.05 / d : 1.0;
}

int Traffic_PathST_New(tInfos *inf, const tPathSTRoute *route, tPathST *path, const char *prefix)
{
    const std::string pre = prefix != nullptr ? prefix : "";
    int nRows = 0;
    double *tab = iGetTableOpt2(inf, (pre + "PathST").c_str(), nullptr, 6, &nRows);
    // This return leaves the path as it was; later failures leave it empty.
    if (tab == nullptr || nRows < 2) {
        free(tab);
        return -1;
    }
    const char *msg = pre.c_str();
    // The table comes column by column.
    auto row = [&](int i, int c) { return tab[c * nRows + i]; };
    // Frees an earlier table, so Elm must be null or an allocated list on entry. It also zeroes
    // TotalTime, which is summed up below.
    Traffic_PathST_Delete(path);
    path->nElm = nRows - 1;
    path->Elm = static_cast<tPathSTElm *>(calloc((size_t)path->nElm, sizeof(tPathSTElm)));
    if (path->Elm == nullptr) {
        free(tab);
        path->nElm = 0;
        return -1;
    }
    auto fail = [&]() {
        free(tab);
        Traffic_PathST_Delete(path);
        return -1;
    };
    // Geometry for all segments comes first, since the second loop needs ArcLen and ArcStart for
    // times and profiles.
    for (int i = 0; i < path->nElm; i++) {
        tPathSTElm &e = path->Elm[i];
        const double A[2] = {row(i, 0), row(i, 1)}, B[2] = {row(i + 1, 0), row(i + 1, 1)};
        e.Si = A[0];
        e.Ti = A[1];
        e.Sj = B[0];
        e.Tj = B[1];
        traffic_PathST_GetPolST(&e, A, row(i, 2) * kDeg, row(i, 3) * kDeg, B, row(i + 1, 2) * kDeg,
                                row(i + 1, 3) * kDeg);
        if (i > 0) {
            e.ChordStart = path->Elm[i - 1].ChordStart + path->Elm[i - 1].Chord;
            e.ArcStart = path->Elm[i - 1].ArcStart + path->Elm[i - 1].ArcLen;
        } else {
            memcpy(path->P0, A, sizeof path->P0);
            memcpy(path->P1, B, sizeof path->P1);
            path->Psi0 = row(0, 2) * kDeg;
            path->Psi1 = row(1, 2) * kDeg;
            path->Kappa0 = row(0, 3) * kDeg;
            path->Kappa1 = row(1, 3) * kDeg;
        }
    }
    bool estimated = false;
    double endFactorPrev = 1;
    for (int j = 0; j < path->nElm; j++) {
        tPathSTElm &e = path->Elm[j];
        // Speeds are divided by 3.6, so 36 in the table becomes 10. Row j + 1 is both the end of
        // this segment and the start of the next.
        e.vStart = row(j, 5) / 3.6;
        e.vEnd = row(j + 1, 5) / 3.6;
        if (path->RampUp == 1) {
            if (std::fabs(e.vStart) > 0.1)
                e.vStart *= j == 0 ? factorAt(route, e.Si, e.Ti) : endFactorPrev;
            // The factor at a shared point is looked up once and reused for the next vStart, so
            // the speed has no jump there. Speeds up to 0.1 stay unscaled on both sides.
            endFactorPrev = 1;
            if (std::fabs(e.vEnd) > 0.1) {
                endFactorPrev = factorAt(route, e.Sj, e.Tj);
                e.vEnd *= endFactorPrev;
            }
        }
        if (e.Standstill && (j == 0 || std::fabs(e.vStart) > 0.001 || std::fabs(e.vEnd) > 0.001)) {
            LogErrF(EC_Init, "%sPathST: standstill at same point not possible at first path part or velocity non zero",
                    msg);
            return fail();
        }
        if (j == 0) {
            path->vP0 = e.vStart;
            path->vP1 = e.vEnd;
            if (row(0, 4) > 0) {
                LogErrF(EC_Init, "%sPathST: time at first point must be zero", msg);
                return fail();
            }
        }
        e.Duration = row(j + 1, 4);
        // A negative time asks for an estimate: an arc of 20 at a mean speed of 5 gives 4 s. A
        // standstill has no mean speed, so it needs an explicit time.
        if (e.Duration < 0) {
            const double mean = std::fabs((e.vStart + e.vEnd) / 2);
            if (mean < 0.01) {
                LogErrF(EC_Init, "%sPathST: time can't be estimated with zero mean velocity", msg);
                return fail();
            }
            e.Duration = e.ArcLen / mean;
            estimated = true;
            Log("%sPathST: estimated time for point %d is %4.2fs\n", msg, j + 1, e.Duration);
        }
        // A segment of no duration has no motion profile: the row is refused.
        if (!(e.Duration > 0)) {
            LogErrF(EC_Init, "%sPathST: time for point %d must not be zero", msg, j + 1);
            return fail();
        }
        // Start times are running sums in path time; Traffic_PathST_Calc relies on their ascending
        // order.
        e.StartTime = j > 0 ? path->Elm[j - 1].StartTime + path->Elm[j - 1].Duration : 0;
        distProfile(e, e.vStart, e.vEnd, 0);
        path->TotalTime += e.Duration;
    }
    if (estimated)
        Log("%sPathST: estimated time for total minimaveuver is %4.2fs\n", msg, path->TotalTime);
    free(tab);
    return 0;
}

// May be called repeatedly. P0, RampTime and RampElm are kept, so Traffic_PathST_Calc still
// answers with the ramp or P0.
void Traffic_PathST_Delete(tPathST *path)
{
    free(path->Elm);
    path->Elm = nullptr;
    path->nElm = 0;
    path->TotalTime = 0;
}

int Traffic_PathST_Calc(const tPathST *path, double limitVal, double *s, double *t, double x)
{
    if (path->RampTime > 0 && x <= path->RampTime) {
        elmPoint(path->RampElm, x, s, t);
        return 0;
    }
    if (path->nElm <= 0) {
        *s = path->P0[0];
        *t = path->P0[1];
        return 0;
    }
    // The path fills the maneuver after the ramp; a maneuver no longer than its ramp is at the end.
    const double span = limitVal - path->RampTime;
    // Stretches path time over what is left after the ramp: with RampTime 2, limitVal 12 and
    // TotalTime 20, x = 7 gives 10. Beyond limitVal the last segment holds its end point.
    const double xp = span > 0 ? (x - path->RampTime) / span * path->TotalTime : path->TotalTime;
    int k = 0;
    // A time exactly on a boundary belongs to the later segment.
    while (k + 1 < path->nElm && path->Elm[k + 1].StartTime <= xp)
        k++;
    elmPoint(path->Elm[k], xp - path->Elm[k].StartTime, s, t);
    return 0;
}

int Traffic_PathST_ConfigRampUpPol(tPathST *path, double limitVal, const tPathSTRoute *route, const double pos[2],
                                   double v, double a, double psi)
{
    double sQ = pos[0];
    const double f = factorAt(route, sQ, pos[1]);
    // Distance to the path start measured along the heading psi; negative means it lies behind.
    const double g = std::cos(psi) * (path->P0[0] - pos[0]) + std::sin(psi) * (path->P0[1] - pos[1]);
    const double span = limitVal - path->RampTime;
    // Start speed of the path as Traffic_PathST_Calc will play it: 20 s of path in a span of 10
    // doubles vP0.
    const double h = span > 0 ? path->TotalTime / span * path->vP0 : 0;
    const double l = v * f;
    // Refuses a ramp whose start or end speed points away from the path start; RampElm is then
    // left unchanged.
    if ((g < 0 && (l > 0 || h > 0)) || (g > 0 && (l < 0 || h < 0)))
        return -1;
    tPathSTElm &e = path->RampElm;
    // Clearing also sets ArcStart to 0, matching the profile below, which starts at distance 0.
    e = tPathSTElm{};
    e.Si = pos[0];
    e.Ti = pos[1];
    e.Sj = path->P0[0];
    e.Tj = path->P0[1];
    traffic_PathST_GetPolST(&e, pos, psi, 0, path->P0, path->Psi0, path->Kappa0);
    e.Duration = path->RampTime;
    Get_PolDis(&e.DistPol, l, h, a, path->RampTime, 0, e.ArcLen);
    return 0;
}

int Traffic_PathST_Modify4Relativ(tPathST *path, double limitVal, const tPathSTRoute *route, const double pos[2],
                                  double v, double a, double psi)
{
    if (path->nElm <= 0)
        return 0;
    tPathSTElm &e0 = path->Elm[0];
    // This offset serves only the factor lookups; the segments keep the coordinates of the table.
    const double ds = pos[0] - path->P0[0], dt = pos[1] - path->P0[1];
    traffic_PathST_GetPolST(&e0, path->P0, psi, 0, path->P1, path->Psi1, path->Kappa1);
    // Converts v to path time, the inverse of the stretching in Traffic_PathST_Calc when there is
    // no ramp: limitVal 10, TotalTime 20 and v = 8 give 4, which plays back as 8.
    const double vp = path->TotalTime > 0 ? limitVal / path->TotalTime * v : 0;
    double s0 = pos[0], s1 = pos[0] + path->P1[0] - path->P0[0];
    const double f0 = std::fabs(vp) > 0.1 ? factorAt(route, s0, pos[1]) : 1.0;
    double fEnd = std::fabs(e0.vEnd) > 0.1 ? factorAt(route, s1, pos[1] + path->P1[1] - path->P0[1]) : 1.0;
    e0.ArcStart = 0;
    Get_PolDis(&e0.DistPol, vp * f0, e0.vEnd * fEnd, a, e0.Duration, 0, e0.ArcLen);
    // The first segment's new heading can change its ArcLen, so each later ArcStart and profile is
    // rebuilt; durations and start times stay.
    for (int k = 1; k < path->nElm; k++) {
        tPathSTElm &e = path->Elm[k];
        double sk = e.Sj + ds;
        const double f = std::fabs(e.vEnd) > 0.1 ? factorAt(route, sk, e.Tj + dt) : 1.0;
        e.ArcStart = path->Elm[k - 1].ArcStart + path->Elm[k - 1].ArcLen;
        // Factors go only into the arguments, not into vStart and vEnd, so a repeated call does
        // not pile them up.
        distProfile(e, e.vStart * fEnd, e.vEnd * f, 0);
        fEnd = f;
    }
    return 0;
}

} // extern "C"
