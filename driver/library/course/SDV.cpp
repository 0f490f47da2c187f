// SDV.cpp — the static desired speed profile: the metre table from the course curvature and the
// vehicle's g-g limits (quasi-static limit, moving mean, acceleration and braking passes, short
// bumps flattened), its approximating spline over the course points, the speed and acceleration
// queries (also of the learning's test profiles), the new lap, and the speed files.
#include "SDV.h"

#include "DrvGG.h"
#include "GetRoadPriv.h"
#include "KVTDriver.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "SDC.h"
#include "SDCVFilePriv.h"

#include <algorithm>
#include <cmath>
#include <vector>

using drvroad::freeArray;
using drvroad::newCopy;
using drvroad::resizeArray;

namespace {

constexpr double kPi = 3.14159265358979323846;

double curv(tKVTDrv *drv, int &hint, double s)
{
    // The hint belongs to the caller and carries the interval found last into the next call, so
    // neighbouring metres are looked up from there. Loops with a different stride keep a hint of
    // their own.
    return KVTDrv_SDCGetCurv(drv, &hint, 1, s);
}

// The lateral-acceleration limit at curvature k for the course point s.
double ayLimit(tKVTDrv *drv, double s, double k)
{
    // The characteristic is read at the magnitude of k, so left and right bends share one limit.
    // The scale factor CF_axy is applied before the road's lateral inclination, which therefore
    // corrects the already scaled value.
    double ay = 0.0;
    KVTDrv_SpEval(drv->Lim[DrvLim_ayCurv], nullptr, &ay, nullptr, nullptr, std::fabs(k));
    ay *= drv->SDV.CF_axy;
    if (drv->Long.LatInclFromRoad)
        ay = KVTDrv_SDCGetayLatInc(drv, s, k, ay);
    return ay;
}

// The look-around curvature: the stronger of k and the curvatures at the given offsets, when they
// turn the same way.
double stronger(double k, double other)
{
    // The product test keeps the sign of k: with k = 0.01, a neighbour of 0.02 is taken and one of
    // -0.02 is not. Where k is exactly 0 no neighbour counts, so a straight metre stays straight.
    return std::fabs(other) > std::fabs(k) && other * k > 0.0 ? other : k;
}

void releaseTable(tDrvSDV &p)
{
    // The arrays are freed with the length they were allocated with, so mN may be cleared only
    // afterwards. A zero mN then tells KVTDrv_SDVCheck and KVTDrv_SDVGetVelLin that there is no
    // table.
    freeArray(p.mv, p.mN);
    freeArray(p.max, p.mN);
    freeArray(p.mflag, p.mN);
    p.mN = 0;
}

// The value of an s-indexed list at k: the last entry at or before k (none: fallback).
double lastAtOrBefore(const tKVTDrvSList &l, double k, double fallback)
{
    // The list must be sorted by s, since the search stops at the first entry beyond k. Values
    // hold as steps, without interpolation: with 20 at 100 m and 30 at 200 m, metre 150 gives 20.
    double v = fallback;
    for (int i = 0; i < l.n && l.s[i] <= k; i++)
        v = l.v[i];
    return v;
}

bool exponentTables(tKVTDrv *drv)
{
    tDrvSDV &p = drv->SDV;
    KVTDrv_LinIntDelete(p.GGExpAcc);
    KVTDrv_LinIntDelete(p.GGExpBrake);
    // Both pointers are cleared before the rebuild so that neither refers to a deleted table.
    p.GGExpAcc = p.GGExpBrake = nullptr;
    return KVTDrv_GGExpTables(drv, &p.GGExpAcc, &p.GGExpBrake);
}

// Step 6: a course that starts on a steady circle begins the profile after six steady metres.
int firstIndex(tKVTDrv *drv, int N)
{
    const int K = std::min(N, 50);
    if (K < 2)
        return 0;
    int hint = 0;
    double mean = 0.0;
    for (int k = 1; k < K; k++)
        mean += std::fabs(curv(drv, hint, k));
    mean /= (K - 1);
    // A mean curvature up to 0.001 1/m, a radius of 1000 m or more, counts as no circle and the
    // profile starts at metre 0. The negated comparison also sends an undefined mean this way,
    // before it is used as a divisor.
    if (!(mean > 0.001) || N <= 1)
        return 0;
    int run = 0;
    for (int k = 1; k < K; k++) {
        // A metre is steady when its curvature lies within 10 % of the mean: for a mean of 0.02
        // that is between 0.018 and 0.022. One metre outside restarts the count, so the earliest
        // possible result is 6.
        run = std::fabs(std::fabs(curv(drv, hint, k)) - mean) / mean < 0.1 ? run + 1 : 0;
        if (run == 6)
            return k;
    }
    return 0;
}

// Steps 8 to 13 of the generation on the metre table.
void computeProfile(tKVTDrv *drv, std::vector<double> &ayLim, std::vector<double> &ay)
{
    tDrvSDV &p = drv->SDV;
    const int N = p.mN;
    const tKVTDrvParamLong &lo = drv->Long;
    float *v = p.mv, *ax = p.max;
    int *flag = p.mflag;
    int hint = 0, zHint = 0;
    const int k0 = firstIndex(drv, N);
    p.mFirst = k0;

    // The floor keeps the division defined on a straight. A limit of 4 m/s^2 there gives sqrt(4 /
    // 1e-6) = 2000 m/s, which the cruising speed then cuts down.
    double kap0 = std::max(std::fabs(curv(drv, hint, k0)), 1e-6);
    ax[k0] = 0.0f;
    ayLim[k0] = ayLimit(drv, k0, curv(drv, hint, k0));
    v[k0] = (float)std::min(std::sqrt(ayLim[k0] / kap0), lo.CruisingSpeed);

    // Quasi-static limit.
    for (int k = k0 + 1; k < N; k++) {
        ax[k] = 0.0f;
        // The look-around distance in metres equals the speed of the metre before, up to 5 m, so a
        // slow vehicle looks less far. It needs v[k - 1] already set, hence the ascending order of
        // this loop.
        const double d = std::min((double)v[k - 1], 5.0);
        double kap = curv(drv, hint, k);
        kap = stronger(kap, curv(drv, hint, k + d));
        kap = stronger(kap, curv(drv, hint, k - d));
        double lim = ayLimit(drv, k, kap);
        double vL = std::sqrt(lim / std::max(std::fabs(kap), 1e-6));
        KVTDrv_SDCGetV_ZPos(drv, &zHint, &lim, &vL, k);
        // The limit is stored only after the call above, which receives both lim and vL by address
        // and may change them. The acceleration and braking passes read this stored value.
        ayLim[k] = lim;
        if (lo.SpeedFromRoad == 2)
            vL = std::min(vL, lastAtOrBefore(drv->Road.SpeedLim, k, 1000.0));
        else if (lo.SpeedFromRoad == 3) {
            // In this mode the list holds factors on the speed, not speeds: 0.8 turns 30 m/s into
            // 24 m/s. Entries from 98 upwards mean no factor, and so does the fallback 999 ahead
            // of the first entry.
            const double f = lastAtOrBefore(drv->Road.SpeedLim, k, 999.0);
            if (f < 98.0)
                vL *= f;
        }
        // The lower bound is applied last, so it also wins over a cruising speed of zero and the
        // passes below start from a moving vehicle in these metres.
        v[k] = (float)std::max(0.1, std::min(lo.CruisingSpeed, vL));
    }
    if (N >= 2)
        ax[N - 1] = ax[N - 2];
    p.mLast = N - 1;

    // Moving mean.
    if (N - 1 >= k0 + 1) {
        // The means go into a separate array because each window must see the unsmoothed speeds on
        // both sides. Writing them straight into v would feed smoothed values into the following
        // windows.
        std::vector<double> mean(N, 0.0);
        for (int k = k0 + 1; k < N; k++) {
            // The half width grows with speed and is cut to whole metres: 30 m/s gives 0 and
            // leaves the metre unchanged, 50 m/s gives 1 and averages three metres.
            const int w = v[k] >= 4.0f ? (int)(0.025 * v[k]) : 0;
            int a, b;
            if (k0 + w < k && w < N - 1 - k)
                a = k - w, b = k + w;
            else if (k0 + w < k)
                a = 2 * k - (N - 1), b = N - 1;
            else
                a = k0, b = 2 * k - k0;
            // Near either end the window shrinks but stays centred on k, so the mean is not pulled
            // to one side. One metre after k0, for example, it runs from k0 to k0 + 2. These two
            // bounds keep it inside a very short table.
            a = std::max(a, 0);
            b = std::min(b, N - 1);
            double sum = 0.0;
            for (int j = a; j <= b; j++)
                sum += v[j];
            mean[k] = sum / (b - a + 1);
        }
        ay[k0] = (double)v[k0] * v[k0] * curv(drv, hint, k0);
        for (int k = k0 + 1; k < N; k++) {
            v[k] = (float)mean[k];
            // Mean speed times speed difference is the constant acceleration over one metre: from
            // 10 to 11 m/s it is 10.5 * 1 = 10.5 m/s^2, the same as (121 - 100) / 2. Entry k - 1
            // thus describes the metre from k - 1 to k.
            ax[k - 1] = (float)(0.5 * ((double)v[k] + v[k - 1]) * ((double)v[k] - v[k - 1]));
            ay[k] = (double)v[k] * v[k] * curv(drv, hint, k);
        }

        // Recorded velocities bound the speed.
        const tKVTDrvSList &ve = drv->Road.VelExt;
        if (ve.n > 0 && flag != nullptr) {
            for (int k = k0 + 1; k < N; k++) {
                const int i = KVTDrv_Locate(ve.s, ve.n, k);
                flag[k] = 0;
                if (i >= ve.n - 1) {
                    // Past the last recorded point nothing bounds the speed any more; only a metre
                    // not beyond that point is still limited by it.
                    if (k <= ve.s[i] && v[k] > ve.v[i]) {
                        v[k] = ve.v[i];
                        flag[k] = 1;
                    }
                } else if (!(i == 0 && k < ve.s[0]) && ve.v[i] <= 99.0f && ve.v[i + 1] <= 99.0f) {
                    // Linear interpolation between two recorded points: 20 m/s at 100 m and 30 m/s
                    // at 110 m give 24 m/s at metre 104. An interval with a value above 99 at
                    // either end is skipped, so such a value marks a gap in the recording.
                    const double f = (k - ve.s[i]) / std::max(1e-6, (double)ve.s[i + 1] - ve.s[i]);
                    const double val = ve.v[i] + f * ((double)ve.v[i + 1] - ve.v[i]);
                    if (val < v[k]) {
                        v[k] = (float)val;
                        flag[k] = 1;
                    }
                }
                ax[k - 1] = (float)(0.5 * ((double)v[k] + v[k - 1]) * ((double)v[k] - v[k - 1]));
            }
        }
    } else {
        ay[k0] = (double)v[k0] * v[k0] * curv(drv, hint, k0);
    }

    // Acceleration pass.
    int gg = 0;
    // The pass runs forwards and carries in u the speed actually reached, so each metre can gain
    // only what the g-g limits leave beside the lateral acceleration at that point.
    double u = v[k0];
    for (int k = k0; k + 1 <= N - 1;) {
        const double a = KVTDrv_GetAccEllipse(drv, drv->Lim[DrvLim_axAccel], p.GGExpAcc, &gg, k, u, ay[k], ayLim[k]);
        // A metre bounded by a recorded velocity keeps its speed and acceleration, and the pass
        // starts again from that speed.
        if (flag != nullptr && flag[k + 1] == 1) {
            k++;
            u = v[k];
            continue;
        }
        const double dt = KVTDrv_dt4ds(1.0, u, a);
        const double un = u + a * dt;
        double kap = curv(drv, hint, k + 1);
        kap = stronger(kap, curv(drv, hint, k + 1 - std::min(un, 5.0)));
        // The table is already slower than the vehicle could be, so the cornering limit stands and
        // the pass goes on from it. Otherwise the reachable speed replaces the entry; the small
        // tolerance keeps rounding from deciding between equal speeds.
        if ((double)v[k + 1] + 1e-10 < un) {
            k++;
            u = v[k];
            continue;
        }
        v[k + 1] = (float)un;
        ax[k] = (float)a;
        // The next ellipse call reads this value, so it has to follow the speed just lowered. It
        // uses the stronger curvature up to 5 m back, which leaves less longitudinal acceleration
        // at the exit of a bend.
        ay[k + 1] = un * un * kap;
        k++;
        u = un;
    }

    // Braking pass.
    if (N >= 2) {
        // Braking is determined by the speed at its end, so this pass starts at the last metre and
        // works backwards. It must follow the acceleration pass, whose speeds it takes as its
        // input.
        int j = N - 2;
        u = v[N - 1];
        double ayj = ay[N - 2];
        while (true) {
            const double a =
                KVTDrv_GetAccEllipse(drv, drv->Lim[DrvLim_axBrake], p.GGExpBrake, &gg, j + 1, u, ayj, ayLim[j]);
            // The rest of the body reads v[j - 1] and writes ay[j - 1], so the pass ends before
            // either index would fall below the first one.
            if (j - 1 < k0)
                break;
            if (flag != nullptr && j - 1 != 0 && flag[j - 1] == 1 && j - 2 >= 0 && flag[j - 2] == 1) {
                j--;
                u = v[j + 1];
                ayj = ay[j];
                continue;
            }
            // The braking acceleration is negative. Going backwards it is reversed, so the time is
            // taken for a gain in speed and un comes out higher than u: from 10 m/s with -2 m/s^2
            // it is about 10.2 m/s one metre earlier.
            const double dt = KVTDrv_dt4ds(1.0, u, -a);
            const double un = u - a * dt;
            double kap = curv(drv, hint, j);
            kap = stronger(kap, curv(drv, hint, j + std::min(un, 5.0)));
            if (un > (double)v[j - 1] + 1e-10) {
                j--;
                u = v[j + 1];
                ayj = ay[j];
                continue;
            }
            v[j] = (float)un;
            ax[j] = (float)a;
            ay[j - 1] = un * un * kap;
            u = un;
            ayj = ay[j - 1];
            j--;
        }
    }

    // Before the first index.
    const int src = k0 + 1 < N ? k0 + 1 : N - 1;
    // The metres up to the first index were left out of both passes. They take the finished speed
    // of the metre behind it at zero acceleration, so this must come last.
    for (int k = 0; k <= k0 && k < N; k++) {
        ax[k] = 0.0f;
        v[k] = v[src];
        ayLim[k] = ayLim[src];
    }
}

// Step 4: the profile is the road's speed list.
void roadProfile(tKVTDrv *drv)
{
    tDrvSDV &p = drv->SDV;
    const tKVTDrvSList &l = drv->Road.SpeedLim;
    // Ahead of the first list entry the speed runs linearly from the vehicle's present position
    // and speed to that entry. From 10 m/s at 0 m to an entry of 20 m/s at 50 m, metre 25 gets 15
    // m/s. Beyond the last entry its speed is held.
    const double s0 = drv->Course.s, v0 = drv->Sit.v;
    for (int k = 0; k < p.mN; k++) {
        const int i = KVTDrv_Locate(l.s, l.n, k);
        double val;
        if (i >= l.n - 1)
            val = l.v[l.n - 1];
        else if (i == 0 && k < l.s[0])
            val = l.s[0] != s0 ? v0 + (l.v[0] - v0) * (k - s0) / ((double)l.s[0] - s0) : l.v[0];
        else
            val = l.v[i] + ((double)l.v[i + 1] - l.v[i]) * (k - l.s[i]) / std::max(1e-6, (double)l.s[i + 1] - l.s[i]);
        p.mv[k] = (float)val;
        if (k >= 1)
            p.max[k - 1] = (float)(((double)p.mv[k] - p.mv[k - 1]) * p.mv[k]);
    }
    // The last metre has no successor to form a difference with, so it repeats the acceleration
    // before it.
    if (p.mN >= 2)
        p.max[p.mN - 1] = p.max[p.mN - 2];
    p.mLast = p.mN - 1;
}

// A spline over the course points, owning a copy of their coordinates (so that it stays valid
// when a new course replaces the point list).
tDrvSpline *speedSpline(const tKVTDrvRoad &r, const float *v, const float *w)
{
    tDrvSpline *sp = KVTDrv_GenApproxSpline(r.nCourse, r.s, v, w, 0);
    if (sp == nullptr)
        return nullptr;
    sp->x = newCopy(r.s, r.nCourse);
    // Without positions of its own the spline would be read against the current road points in
    // evalSpeed, whose number may have changed by then. So the whole spline is given up rather
    // than returned without its copy.
    if (sp->x == nullptr) {
        KVTDrv_SpDelete(sp);
        return nullptr;
    }
    return sp;
}

// Spline value and slope at s in its interval (index: in/out hint); false beyond the last point.
bool evalSpeed(tKVTDrv *drv, const tDrvSpline *sp, int *index, double s, double &v, double &dv)
{
    const float *xs = sp->x != nullptr ? sp->x : drv->Road.s;
    const int n = sp->n;
    if (xs == nullptr || n < 1) {
        v = n >= 1 ? sp->a[0] : 0.0;
        dv = 0.0;
        return true;
    }
    if (sp->xScale != 1.0f || sp->yScale != 1.0f || sp->xOffset != 0.0f || sp->yOffset != 0.0f) {
        // A normalised spline (built from samples of its own): its evaluation scales.
        KVTDrv_SpEval(sp, nullptr, &v, &dv, nullptr, s);
        return s / sp->xScale - sp->xOffset < xs[n - 1];
    }
    // The search starts from the caller's last interval. The clamp keeps the coefficient index
    // valid for positions ahead of the first point, where the first cubic is extended backwards.
    const int i = std::clamp(KVTDrv_Locate_Lin(xs, n, index != nullptr ? *index : 0, s), 0, n - 1);
    if (index != nullptr)
        *index = i;
    // The last point itself already counts as beyond: its value is held with slope 0.
    // KVTDrv_SDVGetVel takes the false result as the end of the road.
    if (i >= n - 1) {
        v = sp->a[n - 1];
        dv = 0.0;
        return false;
    }
    // The cubic is evaluated from the distance to the interval's start. The slope is per metre,
    // not per second, so callers multiply it by the speed to get an acceleration: 20 m/s with a
    // slope of 0.1 gives 2 m/s^2.
    const double g = s - xs[i];
    v = ((sp->d[i] * g + sp->c[i]) * g + sp->b[i]) * g + sp->a[i];
    dv = (3.0 * sp->d[i] * g + 2.0 * sp->c[i]) * g + sp->b[i];
    return true;
}

// Speed and acceleration of a profile at s as the speed queries answer them: the speed at least
// 0.2 m/s (a stop in the profile, or a spline swinging below zero, never makes time run backwards
// or stand), the acceleration 0 beyond the last point or where the spline is negative.
void profileAt(tKVTDrv *drv, const tDrvSpline *sp, int *index, double s, double &v, double &ax)
{
    double dv;
    const bool inside = evalSpeed(drv, sp, index, s, v, dv);
    // The acceleration is formed before the speed is raised to its minimum; afterwards a negative
    // spline value could no longer be recognised.
    ax = inside && v >= 0.0 ? v * dv : 0.0;
    v = std::max(v, 0.2);
}

bool testProfileActive(const tKVTDrv *drv)
{
    // While either learning mode is on, the speed and acceleration queries answer from the test
    // profile and leave the splines unread, whatever the variant.
    return drv->Learn.VehicleLimits || drv->Learn.ControllerDyn;
}

double testSpeed(tKVTDrv *drv, double s)
{
    // A query is not free of effects: it also updates EndFlag and vStart in the shared test state,
    // so the order of the queried positions matters.
    auto &T = drv->SDV.Test;
    double v = 0.0;
    switch (T.Kind) {
    case 1: {
        // A staircase with cosine-shaped steps: each L metres add dv. With vBase 10, dv 5, L 100
        // and s0 0, position 150 gives q = 1.5 and n = 1, hence (0.5 + 1) * 5 + 10 = 17.5 m/s. A
        // zero L leaves vBase.
        const double q = T.L != 0.0 ? (s - T.s0) / T.L : 0.0;
        const double n = std::trunc(q);
        v = (0.5 * (1.0 - std::cos(kPi * (q - n))) + n) * T.dv + T.vBase;
        T.EndFlag = 0;
        break;
    }
    case 2:
        v = T.vBase;
        // The flag is raised only from 0 and stays raised when a later query lies before sEnd.
        // Kind 3 instead sets it anew from the position in each call.
        if (T.EndFlag == 0 && s > T.sEnd)
            T.EndFlag = 1;
        break;
    case 3:
        if (s < T.sA) {
            v = T.vBase;
            T.EndFlag = 0;
        } else if (s < T.sB) {
            const double L = T.sB - T.sA;
            v = T.vBase + 0.5 * T.dv * (1.0 - std::cos((s - T.sA) / L * kPi));
            T.EndFlag = 0;
        } else {
            v = T.vBase + T.dv;
            T.EndFlag = s >= T.sEnd ? 1 : 0;
        }
        break;
    case 4:
        if (drv->SDV.SpTest != nullptr)
            KVTDrv_SpEval(drv->SDV.SpTest, nullptr, &v, nullptr, nullptr, s);
        if (T.EndFlag == 0 && s > T.sEnd)
            T.EndFlag = 1;
        break;
    default: break;
    }
    // Up to sSt the start speed follows the queried one; after that it keeps the value of the last
    // query made there.
    if (s <= T.sSt + 1e-6)
        T.vStart = v;
    return v;
}

double testAccel(tKVTDrv *drv, double s)
{
    auto &T = drv->SDV.Test;
    // The slope of the test profile is multiplied by the vehicle's actual speed, not by the
    // profile's, to turn it into an acceleration.
    const double V = drv->Sit.vact;
    switch (T.Kind) {
    case 3: {
        if (s < T.sA) {
            T.EndFlag = 0;
            return 0.0;
        }
        if (s < T.sB) {
            const double L = T.sB - T.sA;
            T.EndFlag = 0;
            // The derivative of the cosine ramp in testSpeed: zero at both ends and largest in the
            // middle. With dv 5, L 100 and a speed of 20 m/s the peak is about 1.57 m/s^2.
            return 0.5 * T.dv * kPi / L * std::sin((s - T.sA) / L * kPi) * V;
        }
        T.EndFlag = s >= T.sEnd ? 1 : 0;
        return 0.0;
    }
    case 4: {
        double v = 0.0, d1 = 0.0;
        if (drv->SDV.SpTest != nullptr)
            KVTDrv_SpEval(drv->SDV.SpTest, nullptr, &v, &d1, nullptr, s);
        if (T.EndFlag == 0 && s > T.sEnd)
            T.EndFlag = 1;
        return V * d1;
    }
    case 1: {
        const double q = T.L != 0.0 ? (s - T.s0) / T.L : 0.0;
        const double f = q - std::floor(q);
        // In this kind the acceleration query reports the end of a step, within its last
        // hundredth, while testSpeed clears the flag. The result therefore depends on which of the
        // two was called last.
        T.EndFlag = f > 0.99 ? 1 : 0;
        return T.L != 0.0 ? 0.5 * T.dv * kPi / T.L * std::sin(kPi * f) * V : 0.0;
    }
    default: return 0.0;
    }
}

const tDrvSpline *profileFor(const tKVTDrv *drv, int variant)
{
    // Variant 2 reads the profile built last, the others the live one. Either may be null, which
    // both queries test before use.
    return variant == 2 ? drv->SDV.SpNew : drv->SDV.Sp;
}

double raiseWhileStarting(const tKVTDrv *drv, int variant, double s)
{
    // In start states 0 and 1 the profile is read at least at LongStartLook: with 5 m there,
    // position 2 is read at 5 and position 8 stays. Variant 2 is read where asked.
    if ((variant == 0 || variant == 1) && (drv->LongStartState == 0 || drv->LongStartState == 1))
        s = std::max(s, drv->LongStartLook);
    return s;
}

// The speed files from the given spline over the metres 0 .. M - 1.
void writeSpeedFiles(tKVTDrv *drv, const tDrvSpline *sp, int M)
{
    // The order of these columns has to match the row written below, because both description
    // files are made from this list.
    static const drvfiles::Column cols[] = {{"s", "m"},      {"v", "m/s"}, {"ax", "m/s^2"},
                                            {"ay", "m/s^2"}, {"k", "1/m"}, {"t", "s"}};
    const std::string gdl = drvfiles::fileName(drv->DrvFName, ".sdv.gdl");
    if (!drvfiles::writeGdl(gdl, "sdvfile", cols, 6)) {
        KVTDrv_ThrowEx(320, "Write static desired velocity '%s' (.sdv.gdl)\n", gdl.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDVWrite");
        return;
    }
    const std::string info = drvfiles::fileName(drv->DrvFName, ".sdv.info");
    if (!drvfiles::writeInfo(info, cols, 6)) {
        KVTDrv_ThrowEx(320, "Write static desired velocity '%s' (.info)\n", info.c_str());
        KVTDrv_ReportEnd(drv, 320, "KVTDrv_SDVWrite");
        return;
    }
    const std::string table = drvfiles::fileName(drv->DrvFName, ".sdv");
    tPathOut out;
    FILE *f = drvfiles::openOut(out, table);
    if (f == nullptr) {
        KVTDrv_ThrowEx(321, "Write static desired velocity '%s' (.sdv)", table.c_str());
        KVTDrv_ReportEnd(drv, 321, "KVTDrv_SDVWrite");
        return;
    }
    int iv = 0, ik = 0;
    double t = 0.0;
    for (int j = 0; j < M; j++) {
        double v = 0.0, ax = 0.0;
        if (sp != nullptr)
            profileAt(drv, sp, &iv, j, v, ax);
        const double k = KVTDrv_SDCGetCurv(drv, &ik, 1, j);
        // Each metre adds its travel time, at 20 m/s 0.05 s. The minimum speed of profileAt limits
        // this to 5 s a metre; without a spline the speed is 0 and the time stands still.
        if (v != 0.0)
            t += 1.0 / v;
        const float row[6] = {(float)j, (float)v, (float)ax, (float)(v * v * k), (float)k, (float)t};
        std::fprintf(f, " %f  %f  %f  %f  %f  %f\n", (double)row[0], (double)row[1], (double)row[2], (double)row[3],
                     (double)row[4], (double)row[5]);
    }
    if (!drvfiles::closeOut(out)) {
        KVTDrv_ThrowEx(321, "Write static desired velocity '%s' (.sdv)", table.c_str());
        KVTDrv_ReportEnd(drv, 321, "KVTDrv_SDVWrite");
        return;
    }

    if (drv->OperatingMode != 1006)
        return;
    tPathOut road;
    FILE *g = drvfiles::openOut(road, ".driver.road");
    if (g == nullptr) {
        KVTDrv_ThrowEx(322, "Write static desired course '%s' (.sdcv)\n", ".driver.road");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_SDVWrite");
        return;
    }
    std::fputs("# x-coord   y-coord   width   lat.inc   speed   z-coord\n", g);
    const tKVTDrvRoad &r = drv->Road;
    // When driving laps, the list ends one point after the lap end, or at the last course point if
    // that comes first.
    const int last = drv->LapDriving == 1 ? std::min(r.nCourse - 1, r.iLapEnd + 1) : r.nCourse - 1;
    int iw = 0;
    for (int i = 0; i <= last; i++) {
        double s, x, y, z, dz, ddz, k, w, lw, rw, lx, ly, cx, cy, rx, ry;
        KVTDrv_SDCGetInfo(&drv->Dr, i, &s, &x, &y, &z, &dz, &ddz, &k, &w, &lw, &rw, &lx, &ly, &cx, &cy, &rx, &ry);
        double v = 0.0, ax;
        if (drv->Long.Active == 1 && sp != nullptr)
            profileAt(drv, sp, &iw, s, v, ax);
        std::fprintf(g, "%12.4f  %12.4f  %12.4f   %12.4f  %12.4f  %12.4f\n", x, y, rw,
                     std::tan(KVTDrv_SDCGetLatIncAngle(drv, s)), v, z);
    }
    if (PathOutClose(&road, 1, nullptr) != 0) { // the mode's one file, each run's anew
        KVTDrv_ThrowEx(322, "Write static desired course '%s' (.sdcv)\n", ".driver.road");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_SDVWrite");
    }
}

} // namespace

extern "C" {

int KVTDrv_GGExpTables(const tKVTDrv *drv, tDrvSpline **acc, tDrvSpline **brake)
{
    const tKVTDrvParamLong &lo = drv->Long;
    // The row count is limited to the size of the local arrays below. No rows is a valid setting:
    // both tables stay null and the result still reports success.
    const int n = std::clamp(lo.nGGExp, 0, KVTDRV_NGGEXP);
    *acc = *brake = nullptr;
    if (n < 1)
        return 1;
    float v[KVTDRV_NGGEXP], e[KVTDRV_NGGEXP];
    // A single row is a constant exponent: a second row beside it makes the table.
    auto table = [n](float *x, float *y) {
        KVTDrv_SortData(x, y, n);
        if (n == 1) {
            // One row of 1.8 at 20 m/s becomes 1.8 at 20 and 21 m/s, so the table has an interval
            // to interpolate in.
            float x2[2] = {x[0], x[0] + 1.0f}, y2[2] = {y[0], y[0]};
            return KVTDrv_LinIntGen(2, x2, y2);
        }
        return KVTDrv_LinIntGen(n, x, y);
    };
    std::copy(lo.GGExp.v, lo.GGExp.v + n, v);
    std::copy(lo.GGExp.Acc, lo.GGExp.Acc + n, e);
    *acc = table(v, e);
    // The speeds are copied again because sorting for the first table reordered v in place; the
    // brake exponents are still in parameter order and must be sorted together with their own
    // speeds.
    std::copy(lo.GGExp.v, lo.GGExp.v + n, v);
    std::copy(lo.GGExp.Brake, lo.GGExp.Brake + n, e);
    *brake = table(v, e);
    return *acc != nullptr && *brake != nullptr;
}

void KVTDrv_SDVInit(tKVTDrv *drv, double)
{
    // The metre table exists only during this call: it is filled, flattened, turned into the
    // spline SpNew and released. The live spline Sp is not touched here, so queries of the other
    // variants keep their profile meanwhile.
    tDrvSDV &p = drv->SDV;
    tKVTDrvParamLong &lo = drv->Long;
    const tKVTDrvRoad &r = drv->Road;
    if (r.nCourse < 1 || r.s == nullptr || r.SpCourseX == nullptr || r.SpCourseY == nullptr)
        return; // no course yet: no profile along it
    // The extra 1.5 m gives the table an entry at the road's last full metre: a length of 1000 m
    // yields 1001 entries, metres 0 to 1000. With lap driving the table ends 500 m after the lap
    // end at the latest.
    const double L = drv->LapDriving == 1 ? std::min(r.roadlen, r.sLapEnd + 500.0) + 1.5 : r.roadlen + 1.5;
    const int N = std::max(10, (int)L);
    p.mFirst = p.mLast = 0;
    releaseTable(p);
    const bool withFlags = r.VelExt.n > 0;
    bool ok = resizeArray(p.mv, 0, N) && resizeArray(p.max, 0, N);
    ok = ok && (!withFlags || resizeArray(p.mflag, 0, N));
    std::vector<double> ayLim, ay;
    // A failed vector allocation throws, and the exception must not leave this C interface. It is
    // turned into the same failure as a failed array allocation.
    try {
        ayLim.assign(N, 0.0);
        ay.assign(N, 0.0);
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // mN is still 0 at this point, so releaseTable would pass the wrong length; the arrays are
        // freed with N instead.
        freeArray(p.mv, N);
        freeArray(p.max, N);
        freeArray(p.mflag, N);
        KVTDrv_ThrowEx(401, "Internal Error: Not enough memory for sdv generation.");
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_SDVInit");
        p.mN = 0;
        return;
    }
    p.mN = N;
    std::fill(p.mv, p.mv + N, 0.0f);
    std::fill(p.max, p.max + N, 0.0f);
    if (p.mflag != nullptr)
        std::fill(p.mflag, p.mflag + N, 0);

    // The limits are kept away from zero and on their own side of it. This changes the driver's
    // parameters themselves, not a local copy.
    lo.axMax = std::max(lo.axMax, 1e-10);
    lo.axMin = std::min(lo.axMin, -1e-10);
    lo.ayMax = std::max(lo.ayMax, 1e-10);
    // An empty list switches every road-speed mode off. roadProfile relies on this, as it reads
    // the last list entry without a test of its own.
    if (r.SpeedLim.n == 0)
        lo.SpeedFromRoad = 0;

    if (lo.SpeedFromRoad == 1) {
        roadProfile(drv);
    } else {
        exponentTables(drv);
        const char *missing = drv->Lim[DrvLim_axAccel] == nullptr   ? "acceleration"
                              : drv->Lim[DrvLim_axBrake] == nullptr ? "braking"
                              : drv->Lim[DrvLim_ayCurv] == nullptr  ? "lateral acceleration"
                                                                    : nullptr;
        if (missing != nullptr) {
            KVTDrv_ThrowEx(302, "No %s characteristic for the speed profile.", missing);
            KVTDrv_ReportEnd(drv, 302, "KVTDrv_SDVInit");
            releaseTable(p);
            return;
        }
        computeProfile(drv, ayLim, ay);
    }
    // Flattening works on the metre table and must come before the spline is fitted to it. While
    // the controller dynamics are learned, a fixed 2 s replaces the learned minimum action time.
    KVTDrv_SDVCheck(drv, drv->Learn.ControllerDyn ? 2.0 : drv->Knowl.Long.tActionMin);
    KVTDrv_SDVInitVelSp(drv);
    if (drv->OutSdcv)
        KVTDrv_SDVWrite(drv);
    releaseTable(p);
}

void KVTDrv_SDVCheck(tKVTDrv *drv, double tmin)
{
    tDrvSDV &p = drv->SDV;
    if (tmin < 0.01 || p.mN == 0)
        return;
    float *v = p.mv, *ax = p.max;
    const int k0 = p.mFirst, A = std::min(p.mN - 1, p.mLast);
    for (int e = k0 + 1; e <= A; e++) {
        // A change from braking to accelerating marks a valley in the speed. Its speed g is the
        // level to which a short hump on either side is cut.
        if (!(ax[e] > 1e-10f && ax[e - 1] < -1e-10f))
            continue;
        const float g = v[e];
        // The search distance is what the vehicle covers at the valley speed in tmin: 20 m/s and 2
        // s give 40 m. If the speed falls below g again within it, the hump between is levelled; a
        // longer one stays.
        const int w = (int)(g * tmin);
        const int lo = std::max(e - w, k0 + 1);
        for (int m = e - 1; m >= lo + 1; m--) {
            if (v[m] < g) {
                if (m + 1 < e - 1) {
                    for (int k = m + 1; k <= e - 2; k++)
                        ax[k] = 0.0f;
                    for (int k = m + 2; k <= e - 1; k++)
                        v[k] = g;
                }
                break;
            }
        }
        // The search ahead stays short of the last metre of the profile, as the one backwards
        // stays behind the first index.
        const int hi = e + w >= A ? A - 1 : e + w;
        for (int j = e + 1; j <= hi - 1; j++) {
            if (v[j] < g) {
                for (int k = e; k <= j - 1; k++)
                    ax[k] = 0.0f;
                for (int k = e + 1; k <= j; k++)
                    v[k] = g;
                break;
            }
        }
    }
}

void KVTDrv_SDVInitVelSp(tKVTDrv *drv)
{
    tKVTDrvRoad &r = drv->Road;
    tDrvSDV &p = drv->SDV;
    const int n = r.nCourse;
    float *we = nullptr, *v = nullptr;
    if (n <= 0 || !resizeArray(we, 0, n) || !resizeArray(v, 0, n)) {
        freeArray(we, n);
        freeArray(v, n);
        KVTDrv_ThrowEx(401, "Can't allocate 'we' or 'v'.");
        KVTDrv_ReportEnd(drv, 401, "KVTDrv_SDVInitVelSp");
        return;
    }
    for (int i = 0; i < n; i++) {
        int flag = 0;
        we[i] = 0.01f;
        // The spline is fitted to the metre table read at the course points, so the table must
        // still be present here. Its recorded-velocity flag is added to the point's flags and
        // clears none.
        v[i] = (float)std::max(KVTDrv_SDVGetVelLin(drv, 0, &flag, r.s[i]), 0.1);
        if (r.PointFlags != nullptr)
            r.PointFlags[i] |= flag;
    }
    // The former SpNew goes before the new fit, so after a failure SpNew is null instead of
    // holding a profile of an older course.
    KVTDrv_SpDelete(p.SpNew);
    p.SpNew = speedSpline(r, v, we);
    if (p.SpNew == nullptr) {
        KVTDrv_ThrowEx(400, "Can't generate spline (1).");
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_SDVInitVelSp");
    } else {
        int hint = 0;
        for (int i = 0; i < n; i++) {
            double V, dv;
            evalSpeed(drv, p.SpNew, &hint, r.s[i], V, dv);
            if (i == n - 1)
                V = p.SpNew->a[n - 1];
            // The second fit weights each point by how far the first one missed it: a miss of 0.5
            // m/s raises 0.01 to 0.01 * 501 = 5.01, an exact hit keeps 0.01.
            we[i] *= (float)(std::fabs(V - v[i]) * 1000.0 + 1.0);
        }
        KVTDrv_SpDelete(p.SpNew);
        p.SpNew = speedSpline(r, v, we);
        if (p.SpNew == nullptr) {
            KVTDrv_ThrowEx(400, "Can't generate spline (2).");
            KVTDrv_ReportEnd(drv, 400, "KVTDrv_SDVInitVelSp");
        }
    }
    freeArray(we, n);
    freeArray(v, n);
}

double KVTDrv_SDVGetVel(tKVTDrv *drv, int *index, int variant, double s)
{
    if (testProfileActive(drv))
        return testSpeed(drv, s);
    const tDrvSpline *sp = profileFor(drv, variant);
    if (sp == nullptr)
        return 0.2;
    s = raiseWhileStarting(drv, variant, s);
    double v, dv;
    // evalSpeed must stay first in this condition because it sets v, which is needed even when the
    // other tests fail. The end of the road is reported only while no error is set and the run has
    // begun.
    if (!evalSpeed(drv, sp, index, s, v, dv) && drv->IdentifyEndofCourse && drv->ErrInd == 0 && drv->tDrv > 0.01) {
        KVTDrv_ThrowEx(102, "End of road identified (s=%.3fm)", s);
        KVTDrv_ThrowEx(10, "\tsimulation time = %.3f s", drv->tDrv);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_SDVGetVel");
        KVTDrv_ErrIndSet(drv, 102);
    }
    if (variant == 1)
        v *= 1.0 + drv->SDV.SpeedCorr;
    // The minimum is applied after the correction, so a negative SpeedCorr cannot push the answer
    // below it.
    return std::max(v, 0.2);
}

double KVTDrv_SDVGetax(tKVTDrv *drv, int *index, int variant, double s)
{
    if (testProfileActive(drv))
        return testAccel(drv, s);
    const tDrvSpline *sp = profileFor(drv, variant);
    if (sp == nullptr)
        return 0.0;
    s = raiseWhileStarting(drv, variant, s);
    double v, dv;
    if (!evalSpeed(drv, sp, index, s, v, dv) || v < 0.0)
        return 0.0;
    return v * dv * (variant == 1 ? 1.0 + drv->SDV.SpeedCorr : 1.0);
}

double KVTDrv_SDVGetVelLin(tKVTDrv *drv, int variant, int *flag, double s)
{
    const tDrvSDV &p = drv->SDV;
    *flag = 0;
    // Outside KVTDrv_SDVInit the table is normally released, and the answer is then 0 with no
    // flag.
    if (p.mN <= 0 || p.mv == nullptr)
        return 0.0;
    const int N = p.mN;
    // The position is bounded before the conversion, since a value too large for an int has no
    // defined result. Between metres the speed is linear: 10 at metre 3 and 12 at metre 4 give
    // 10.5 at 3.25. Outside the table the end values hold.
    const int k = s < 0.0 ? 0 : (int)std::min(s, (double)N);
    double v = k < N - 1 ? p.mv[k] + ((double)p.mv[k + 1] - p.mv[k]) * (std::max(s, 0.0) - k) : p.mv[N - 1];
    if (p.mflag != nullptr)
        *flag = p.mflag[std::min(k, N - 1)];
    if (variant == 1)
        v *= 1.0 + drv->LongSpeedOffsetRel;
    return v;
}

void KVTDrv_SDVWrite(tKVTDrv *drv)
{
    // The profile just built; a driver that set its profile straight into the live slot writes that.
    const tDrvSpline *sp = drv->SDV.SpNew != nullptr ? drv->SDV.SpNew : drv->SDV.Sp;
    // mLast survives the release of the metre table, so the files can also be written later over
    // the same length.
    writeSpeedFiles(drv, sp, drv->SDV.mLast);
}

void KVTDrv_SDVDelete(tKVTDrv *drv)
{
    // Only the exponent tables and the metre table are released; the speed splines are left as
    // they are.
    KVTDrv_LinIntDelete(drv->SDV.GGExpAcc);
    KVTDrv_LinIntDelete(drv->SDV.GGExpBrake);
    drv->SDV.GGExpAcc = drv->SDV.GGExpBrake = nullptr;
    releaseTable(drv->SDV);
}

void KVTDrv_SDVDriveNewLap(tKVTDrv *drv)
{
    // The lap is counted even when longitudinal control is off; the rest is then skipped.
    drv->SDV.nNewLap++;
    if (!drv->Long.Active)
        return;
    KVTDrv_SDVInit(drv, drv->Th.vStart);
    const tKVTDrvParamLearn &l = drv->Learn;
    if ((l.KnowlFlag == 3 || l.KnowlFlag <= 1) && (l.ControllerDyn || l.VehicleLimits || l.MaxSpeed)) {
        KVTDrv_StoreSpAero(drv, 2);
        KVTDrv_KnowlWrite(&drv->Dr);
    }
    const auto &lap = drv->Th.Lap;
    KVTDrv_ThrowEx(100,
                   "racing driver (t = %.3f[s]): internal laptime for lap %d = %.3f[s] (X/Y/s = %.3f/%.3f/%.3f [m]).\n",
                   lap.t, lap.nLap, lap.tLap, lap.x, lap.y, lap.s);
    KVTDrv_ErrIndSet(drv, 100);
}

void KVTDrv_AnaFGenSpSDV(tKVTDrv *drv)
{
    const auto &T = drv->SDV.Test;
    float s[21], v[21];
    // Ten points hold the base speed from s0 to one step before sA, and ten the final speed from
    // one step after sB to sEnd. With s0 0 and sA 100 the first ten lie at 0 to 90 m.
    const double g = (T.sA - T.s0) / 10.0, u = (T.sEnd - T.sB) / 10.0;
    for (int i = 0; i < 10; i++) {
        s[i] = (float)(T.s0 + i * g);
        v[i] = (float)T.vBase;
    }
    // The single point at half the speed change lies a third into the ramp for a rise and two
    // thirds for a drop: between 100 and 200 m at 133 m or 166 m.
    const float rr = T.dv < 0.0 ? 0.66f : 0.33f;
    s[10] = (float)(T.sA + (T.sB - T.sA) * rr);
    v[10] = (float)(T.vBase + 0.5 * T.dv);
    for (int i = 1; i <= 10; i++) {
        s[10 + i] = (float)(T.sB + i * u);
        v[10 + i] = (float)(T.vBase + T.dv);
    }
    // The result goes into SpTestNew, while the test queries read SpTest, so building it does not
    // disturb a running test.
    KVTDrv_SpDelete(drv->SDV.SpTestNew);
    drv->SDV.SpTestNew = KVTDrv_SpGen(21, s, v, 0);
    if (drv->SDV.SpTestNew == nullptr) {
        KVTDrv_ThrowEx(300, "Can't generate SpSDV.");
        KVTDrv_ReportEnd(drv, 300, "KVTDrv_Eval");
    }
}

void KVTDrv_SDVGetInfo(tKVTDrvDr *driver, double *v, double *ax, double s)
{
    *v = *ax = 0.0;
    if (driver == nullptr)
        return;
    // The handle is taken as the start of its tKVTDrv, so that type must keep it there. Speed and
    // acceleration use separate interval hints, and variant 0 leaves SpeedCorr out.
    tKVTDrv *drv = reinterpret_cast<tKVTDrv *>(driver);
    *v = KVTDrv_SDVGetVel(drv, &drv->SDV.iGetVel, 0, s);
    *ax = KVTDrv_SDVGetax(drv, &drv->SDV.iGetax, 0, s);
}

} // extern "C"
