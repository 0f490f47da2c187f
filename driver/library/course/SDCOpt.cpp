// SDCOpt.cpp — corner cutting: the racing line of the desired course. From the curvature of the
// prepared course an offset profile in units of the usable half-width (outside before a curve,
// inside at its apex, outside after it), smoothed, shifts the road points sideways; the course
// splines are then fitted to the shifted points, starting very smooth and pulled towards the
// points wherever the course leaves the corridor.
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "DrvUtilsPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>
#include <vector>

using drvlib::CountedArray;

namespace {

constexpr const char *kFn = "KVTDrv_SDCInit";
constexpr double kGateTolerance = 0.005; // m the car's outline may reach past a pylon gate
constexpr float kPathWeight = 10.0f;     // weight of the points of a pylon lane's path

void fail(tKVTDrv *drv, const char *text)
{
    KVTDrv_ThrowEx(401, "%s", text);
    KVTDrv_ReportEnd(drv, 401, kFn);
}

double curvAt(tKVTDrv *drv, int &hint, double s)
{
    return KVTDrv_SDCGetCurv(drv, &hint, 2, s);
}

// The corridor narrows towards the vehicle's half-width h over L; L shrinks where the course bends
// sharply so that the taper ends before the curve. f never exceeds 1: a shrinking L must not
// widen the corridor past the road.
void taperPoint(tKVTDrvRoad &r, int i, double f, double h)
{
    f = std::min(f, 1.0);
    r.WidthLeft[i] = (float)(((double)r.WidthLeft[i] - h) * f * f + h);
    r.WidthRight[i] = (float)(((double)r.WidthRight[i] - h) * f * f + h);
}

void startTaper(tKVTDrv *drv, double sS, double h)
{
    tKVTDrvRoad &r = drv->Road;
    double L = std::min(r.roadlen / 10.0, 100.0), kr = 0.0;
    int hint = 0;
    for (int i = 0; i < r.nCourse; i++) {
        const double d = (double)r.s[i] - sS;
        if (d <= 0.0)
            continue;
        if (d >= L)
            break;
        kr = std::max(kr, std::fabs(curvAt(drv, hint, r.s[i])));
        if (kr > 0.02)
            L = L * 0.02 / kr;
        taperPoint(r, i, d / L, h);
    }
}

void endTaper(tKVTDrv *drv, double h)
{
    tKVTDrvRoad &r = drv->Road;
    double L = std::min(r.roadlen / 10.0, 100.0), kr = 0.0;
    int hint = std::max(0, r.iLapEnd);
    for (int i = std::min(r.iLapEnd, r.nCourse - 1); i >= 1; i--) {
        kr = std::max(kr, std::fabs(curvAt(drv, hint, r.s[i])));
        if (kr > 0.02)
            L = L * 0.02 / kr;
        if ((double)r.s[i] <= r.sLapEnd - L)
            break;
        taperPoint(r, i, (r.sLapEnd - r.s[i]) / L, h);
    }
}

// The shape of one side of a curve: apex value A, outside value B, profile scale g.
struct Side {
    double A, B, g;
};

struct Shape {
    double kt; // curvature threshold that marks a curve
    double CS; // course shape coefficient
    Side before, after;
    double straight(double K) const { return (K - kt) * CS / (kt + K); }
};

Shape shapeOf(const tKVTDrv *drv)
{
    const double CR = drv->CornerRoundCoef, AS = drv->ApexShiftCoef, CS = drv->CourseShapeCoef;
    const double round = 1.0 - 2.0 * std::fabs(CR), out = 1.0 + 2.0 * CR, g0 = std::max(CR + 1.0, 0.5);
    Shape sh;
    sh.kt = 0.01 / (1.0 + CS);
    sh.CS = CS;
    sh.before = {round * (1.0 - 2.0 * AS), out * (1.0 + 2.0 * AS), g0 * std::max(AS + 1.0, 0.5)};
    sh.after = {round * (1.0 + 2.0 * AS), out * (1.0 - 2.0 * AS), g0 * std::max(1.0 - AS, 0.5)};
    return sh;
}

// The offset of point j of the curve whose peak (signed curvature kp, magnitude K) lies at p.
float profileValue(const Shape &sh, const Side &side, const float *s, const float *bend, int j, int p, double kp,
                   double K, double Lc)
{
    if (K <= 0.0)
        return 0.0f;
    double value;
    if (std::fabs((double)s[j] - s[p]) < Lc) {
        const double x = (K - std::fabs((double)bend[j])) / K * side.g;
        if (x < 0.5)
            value = std::cos(3.14 * x) * side.A;
        else if (x < 0.75)
            value = std::cos(((x - 0.5) * 4.0 + 1.0) * 1.57) * side.B;
        else
            value = -side.B;
    } else {
        value = -sh.straight(K);
    }
    return (float)(kp >= 0.0 ? value : -value);
}

// One profile pass over the curves. dir -1 scans from the course end down and writes the part
// before each apex, dir +1 scans up and writes the part after it; "next" is the neighbour on the
// scanning side, "prev" the one the scan came from.
void profilePass(const Shape &sh, const Side &side, const float *s, const float *bend, int n, int dir, float *out)
{
    const double kt = sh.kt;
    auto B = [bend](int i) { return std::fabs((double)bend[i]); };
    int i = dir < 0 ? n - 1 : 0;
    int p = -1;
    double K = 0.0, kp = 0.0;
    auto inside = [n](int i) { return i >= 0 && i < n; };
    while (inside(i)) {
        if (K <= kt) {
            if (B(i) > K)
                p = i, K = B(i), kp = bend[i];
            i += dir;
            continue;
        }
        if (B(i) >= K) {
            if (B(i) > K)
                p = i, K = B(i), kp = bend[i];
            i += dir;
            continue;
        }
        // The apex has been passed: the curve's end on the scanning side.
        int e;
        bool regionFound = false;
        if (i >= 1 && i < n && kt <= B(i) && B(i) <= B(i - dir)) {
            while (i >= 1 && i < n && kt <= B(i) && B(i) <= B(i - dir))
                i += dir;
        }
        if (i < 1 || i >= n) {
            i = std::clamp(i, 0, n - 1);
            e = i;
            regionFound = true;
        }
        const double sE = s[i];
        if (!regionFound) {
            // On through the straight to the curvature minimum before the next curve.
            int j = i;
            for (;;) {
                j += dir;
                if (j < 1) {
                    e = 0;
                    break;
                }
                if (j >= n) {
                    e = n - 1;
                    break;
                }
                if (B(j) > kt || B(j) > B(j - dir)) {
                    j -= dir;
                    while (inside(j - dir) && B(j) > B(j - dir))
                        j -= dir;
                    e = j;
                    break;
                }
                if (std::fabs((double)s[j] - sE) >= 1000.0) {
                    e = j;
                    break;
                }
            }
        }
        const double Lc = std::max(std::fabs(sE - s[p]), 1.0);
        const double Lr = std::max(std::fabs((double)s[e] - s[p]), 1.0);
        int last = -1;
        if (p != 0) {
            for (int j = p;; j += dir) {
                out[j] = profileValue(sh, side, s, bend, j, p, kp, K, Lc);
                last = j;
                if (std::fabs((double)s[j] - s[p]) >= Lr)
                    break;
                if (dir < 0 ? j - 1 < 1 : j + 1 >= n)
                    break;
            }
        }
        i = last >= 0 ? last + 2 * dir : p + dir;
        p = -1;
        K = kp = 0.0;
    }
}

// The length-weighted moving mean over a window that is narrower the sharper the course bends.
void smooth(const float *s, const float *bend, const float *in, float *out, int n)
{
    for (int k = 0; k < std::min(3, n); k++)
        out[k] = out[n - 1 - k] = 0.0f;
    if (n <= 6)
        return;
    for (int j = 3; j <= n - 4; j++) {
        const double b = std::fabs((double)bend[j]);
        const double r = b > 0.5 ? 1.0 : b < 0.05 ? 10.0 : 0.5 / b;
        int hi = j + 2, lo = j - 2;
        while (hi + 1 <= n - 1 && (double)s[hi + 1] - s[j] < r)
            hi++;
        while (lo - 1 >= 1 && (double)s[j] - s[lo - 1] < r)
            lo--;
        double sum = 0.0;
        for (int k = lo; k <= hi; k++)
            sum += ((double)s[k] - s[k - 1]) * in[k];
        out[j] = (float)(sum / ((double)s[hi] - s[lo - 1]));
    }
}

// The usable half-width on the side the course bends to.
double usable(const tKVTDrvRoad &r, int i, double bend, double h)
{
    const double width = bend < 0.0 ? r.WidthRight[i] : r.WidthLeft[i];
    return std::max(width - h, 0.05);
}

struct Crossing {
    int count = 0;
    double sum = 0.0, max = 0.0, x = 0.0, y = 0.0;
    double gateMax = 0.0; // the farthest the car's outline reaches past a pylon gate
    void add(double e, double px, double py)
    {
        count++;
        sum += e;
        if (e > max)
            max = e, x = px, y = py;
    }
};

bool isGate(const tKVTDrvRoad &r, int i)
{
    return (r.PointFlags[i] & KVTDRV_PT_GATE) != 0;
}
bool isFree(const tKVTDrvRoad &r, int i)
{
    return (r.PointFlags[i] & KVTDRV_PT_FREE) != 0;
}

// How far the car's outline reaches beside the course where it passes a gate, to the left and to
// the right: half its width, wider by the yaw against the gate's direction, and its ends swing out
// of a bend by curvature x length^2 / 2 (out of a right bend to the left, and the other way).
struct Reach {
    double left, right;
};

Reach outlineReach(const tKVTDrv *drv, double yaw, double curvature)
{
    const tKVTDrvParamVehicle &v = drv->Vehicle;
    const double h = 0.5 * v.Width / std::max(std::cos(yaw), 0.5);
    const double len = std::max(v.Drv2CarEndFront, v.Drv2CarEndRear);
    const double swing = 0.5 * std::fabs(curvature) * len * len;
    return {h + (curvature < 0.0 ? swing : 0.0), h + (curvature > 0.0 ? swing : 0.0)};
}

// The gates of one pass: where the car's outline along the course reaches past a gate, the gate
// pulls the course towards the nearest place that leaves the outline inside (a tenth of the room
// short of it; on a lane's path the path itself) with a weight that grows by up to ten times a
// pass. A gate's weight may exceed the road points' 1: a few centimetres of room must hold against
// the course's smoothness. Off a lane's path the corner cutting's share of the room applies.
void weighGates(tKVTDrv *drv, float *xNew, float *yNew, double share, const std::vector<char> &onPath, Crossing &c)
{
    tKVTDrvRoad &r = drv->Road;
    int hint = 0;
    for (int i = 0; i < r.nCourse; i++) {
        if (!isGate(r, i))
            continue;
        double sOut, dev;
        KVTDrv_SDCZuord(drv, &hint, &sOut, &dev, r.s[i], r.x[i], r.y[i]);
        const double dir = KVTDrv_GateDir(r.PointFlags[i]);
        const double yaw = std::remainder(KVTDrv_SDCGetAng(drv, hint, 2, sOut) - dir, 2.0 * M_PI);
        const Reach reach = outlineReach(drv, yaw, KVTDrv_SDCGetCurv(drv, &hint, 2, sOut));
        // The course's offset from the gate centre (left +) and the room it has on either side.
        const double o = -dev, f = onPath[(size_t)i] ? 1.0 : share;
        const double roomLeft = f * ((double)r.WidthLeft[i] - reach.left);
        const double roomRight = f * ((double)r.WidthRight[i] - reach.right);
        const double beyond = std::max(o - roomLeft, -o - roomRight);
        if (beyond > 0.0) {
            c.add(beyond, r.x[i], r.y[i]);
            c.gateMax = std::max(c.gateMax, beyond);
            const double scale = std::max(0.05, 0.5 * (roomLeft + roomRight));
            r.w[i] = (float)std::clamp((double)r.w[i] * std::min(1.0 + 10.0 * beyond / scale, 10.0), 1e-8, 1e4);
        }
        if (onPath[(size_t)i])
            continue; // the lane's path is the target
        const double target = std::clamp(o, -0.9 * std::max(roomRight, 0.0), 0.9 * std::max(roomLeft, 0.0));
        const double nx = -std::sin(dir), ny = std::cos(dir);
        xNew[i] = (float)((double)r.x[i] + target * nx);
        yNew[i] = (float)((double)r.y[i] + target * ny);
    }
}

bool buildSplines(tKVTDrv *drv, const float *x, const float *y)
{
    tKVTDrvRoad &r = drv->Road;
    KVTDrv_SpDelete(r.SpRoadX);
    KVTDrv_SpDelete(r.SpRoadY);
    r.SpRoadX = KVTDrv_GenApproxSpline(r.nCourse, r.s, x, r.w, 0);
    r.SpRoadY = KVTDrv_GenApproxSpline(r.nCourse, r.s, y, r.w, 0);
    return r.SpRoadX != nullptr && r.SpRoadY != nullptr;
}

// One pass of the fit: the weights of the points the course misses go up; what crossed the
// corridor is counted.
Crossing weighPoints(tKVTDrv *drv, const float *delta, const float *bend, const float *xNew, const float *yNew,
                     double h, const std::vector<char> &onPath)
{
    tKVTDrvRoad &r = drv->Road;
    const double cc = drv->CornerCutCoef;
    Crossing c;
    int hint = 0;
    for (int i = 0; i < r.nCourse; i++) {
        if (isGate(r, i) || onPath[(size_t)i])
            continue;
        double sOut, d0, d1;
        KVTDrv_SDCZuord(drv, &hint, &sOut, &d0, r.s[i], r.x[i], r.y[i]);
        KVTDrv_SDCZuord(drv, &hint, &sOut, &d1, r.s[i], xNew[i], yNew[i]);
        const double ci = usable(r, i, bend[i], h) * cc;
        const double r0 = std::fabs(d0) / ci, r1 = std::fabs(d1) / ci;
        double F = 1.0;
        if (r0 > 1.0)
            F = std::min((r0 - 1.0) * 10.0 + 1.0, 10.0);
        else if (r1 > 0.25 && std::fabs((double)delta[i]) > 0.99)
            F = 1.0 + 0.5 * r1 * std::fabs((double)delta[i]);
        r.w[i] = (float)std::clamp((double)r.w[i] * F, 1e-8, 1.0);
        const double e = std::fabs(d0) - ci;
        if (e > 0.0)
            c.add(e, r.x[i], r.y[i]);
    }
    if (r.w[0] < 0.01f)
        r.w[0] = 0.01f;
    return c;
}

void report(bool converged, int k, const Crossing &c, int n)
{
    if (converged) {
        KVTDrv_ThrowEx(10, " ");
        KVTDrv_ThrowEx(10, "Generating SDC: Course optimization successful.");
        KVTDrv_ThrowEx(10, "\t   Numbers of optimization loops: %d ", k);
    } else {
        KVTDrv_ThrowEx(200, "Generating SDC: ");
        KVTDrv_ThrowEx(10, "\t   Max. numbers of optimization loops (%d) reached.", k);
    }
    KVTDrv_ThrowEx(10, "\t   Max. distance lane borders crossed:  %.2fm (at x=%.1fm / y=%.1fm)", c.max, c.x, c.y);
    KVTDrv_ThrowEx(10, "\t   %d road points (%5.3f %%) crossed (avg. dist. %.2fm).", c.count, c.count * 100.0 / n,
                   c.count > 0 ? c.sum / c.count : c.sum);
    KVTDrv_ThrowEx(10, "Function: %s", kFn);
}

} // namespace

namespace drvsdc {

FitVerdict fitLoopEnd(int k, double maxCross, int nCrossed, int n)
{
    const bool converged = maxCross <= 0.25 || (nCrossed < (int)(0.001 * n) && k > 10 && maxCross < 1.0);
    return {converged || k >= kFitLoopLimit, converged};
}

bool hasPylonGates(const tKVTDrv *drv)
{
    const tKVTDrvRoad &r = drv->Road;
    for (int i = 0; r.PointFlags != nullptr && i < r.nCourse; i++)
        if (isGate(r, i))
            return true;
    return false;
}

} // namespace drvsdc

extern "C" {

void KVTDrv_SDCOptimize(tKVTDrv *drv, double sS)
{
    tKVTDrvRoad &r = drv->Road;
    const int n = r.nCourse;
    const double h = 0.5 * drv->Vehicle.Width;
    // Without corner cutting only pylon gates are fitted: the road points keep their weights.
    const bool racing = drv->CornerCutCoef >= 0.01;
    if (racing && !drv->Learn.MaxSpeed)
        startTaper(drv, sS, h);
    if (racing && drv->LapDriving == 0)
        endTaper(drv, h);

    CountedArray<float> delta(n), deltaV(n), deltaH(n), bend(n);
    if (!delta || !deltaV || !deltaH || !bend) {
        fail(drv, !delta    ? "Cannot allocate delta."
                  : !deltaV ? "Cannot allocate delta_v."
                  : !deltaH ? "Cannot allocate delta_h."
                            : "Cannot allocate bend.");
        return;
    }
    int hint = 0;
    for (int i = 0; i < n; i++) {
        bend[i] = (float)curvAt(drv, hint, r.s[i]);
        delta[i] = deltaV[i] = deltaH[i] = 0.0f;
    }
    for (int i = 1; i < n; i++)
        if (racing || isFree(r, i))
            r.w[i] = 1e-8f;

    if (racing) {
        const Shape sh = shapeOf(drv);
        profilePass(sh, sh.before, r.s, bend.get(), n, -1, deltaV.get());
        profilePass(sh, sh.after, r.s, bend.get(), n, +1, deltaH.get());
        for (int i = 0; i < n; i++) {
            const float v = deltaV[i], w = deltaH[i];
            delta[i] = std::fabs(v) > 0.1f && std::fabs(w) > 0.1f ? 0.0f : std::clamp(v + w, -1.0f, 1.0f);
        }
        for (int i = 0; i < n; i++)
            deltaV[i] = delta[i];
        smooth(r.s, bend.get(), deltaV.get(), delta.get(), n);
    }

    CountedArray<float> xNew(n);
    if (!xNew) {
        fail(drv, "Cannot allocate r->x_new.");
        return;
    }
    CountedArray<float> yNew(n);
    if (!yNew) {
        fail(drv, "Cannot allocate r->y_new.");
        return;
    }
    const double cc = drv->CornerCutCoef;
    int iv = 0;
    for (int i = 0; i < n; i++) {
        iv = std::clamp(KVTDrv_Locate_Lin(r.s, n, iv, r.s[i]), 0, n - 1);
        const double ds = (double)r.s[i] - r.s[iv];
        const tDrvSpline *sx = r.SpRoadX, *sy = r.SpRoadY;
        const double dx = sx->b[iv] + (2.0 * sx->c[iv] + 3.0 * sx->d[iv] * ds) * ds;
        const double dy = sy->b[iv] + (2.0 * sy->c[iv] + 3.0 * sy->d[iv] * ds) * ds;
        const double len = std::max(1e-10, std::hypot(dx, dy));
        const double b = bend[i];
        double a = cc * 0.9 * usable(r, i, b, h);
        if (std::fabs(b) > 1e-5 && 1.0 / std::fabs(b) <= a)
            a = 1.0 / std::fabs(b); // never beyond the curve's centre
        const double shift = isGate(r, i) ? 0.0 : delta[i] * a;
        xNew[i] = (float)((double)r.x[i] + shift * (-dy / len));
        yNew[i] = (float)((double)r.y[i] + shift * (dx / len));
    }

    // Through a lane of pylon gates the course follows the lane's path of least peak curvature.
    std::vector<char> onPath;
    drvsdc::pylonLanePaths(drv, xNew.get(), yNew.get(), onPath);
    for (int i = 1; i < n; i++)
        if (onPath[(size_t)i])
            r.w[i] = kPathWeight;

    Crossing c;
    drvsdc::FitVerdict verdict{false, false};
    int k = 0;
    for (;;) {
        if (!buildSplines(drv, xNew.get(), yNew.get())) {
            fail(drv, "Not enough memory for optimized static desired course (xy).");
            return;
        }
        c = racing ? weighPoints(drv, delta.get(), bend.get(), xNew.get(), yNew.get(), h, onPath) : Crossing{};
        weighGates(drv, xNew.get(), yNew.get(), racing ? cc : 1.0, onPath, c);
        verdict = drvsdc::fitLoopEnd(k, c.max, c.count, n);
        // A course is through the gates only with the outline inside every one of them.
        if (c.gateMax > kGateTolerance)
            verdict = {k >= drvsdc::kFitLoopLimit, false};
        if (verdict.stop || drv->ErrInd >= 300)
            break;
        k++;
    }
    report(verdict.converged, k, c, n);
    if (drv->OutSdcv)
        KVTDrv_SDCWrite(drv);
}

} // extern "C"
