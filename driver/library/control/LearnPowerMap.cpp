// LearnPowerMap.cpp — the power map of the learning: the net engine power of every gear over a grid
// of engine speeds, sampled during the full-throttle run; a background job fits the grid to the
// engine after the first gear; at the end of the run the map gives per gear the power-optimised
// engine speeds of shifting up and down. During the learning the controller's per-gear limits
// steer its own gear choice.
#include "LearnProcPriv.h"

#include "DrvSpline.h"

#include <cstdio>
#include <string>

namespace learn {

void powerMapSample(tKVTDrv *drv, double n, double P)
{
    tDrvLearnProc &L = lp(drv);
    // The last index is passed as a hint, since successive samples of a run lie close together on
    // the grid.
    const int i = KVTDrv_Locate_Lin(L.PM_n, KVTDRV_PM_N, L.PM_Hint, n);
    L.PM_Hint = i;
    if (i >= KVTDRV_PM_N - 1)
        report(drv, 200, {"Problems in locating the engine rpm for the powermap."},
               "Function: KVTDrv_LearnProcLod_DecShift");
    // These two bounds record which part of the grid has been visited. KVTDrv_LearnNEng later
    // evaluates all gears over this common range.
    L.CH_MinInd = std::min(L.CH_MinInd, i);
    L.CH_MaxInd = std::max(L.CH_MaxInd, i);
    const int g = gearIdx(L.Gear);
    float &cell = L.PM_P[g][i];
    // Below gear G2GearNo a cell keeps its largest sample; from that gear on the latest sample
    // replaces the older one.
    cell = g < drv->Learn.G2GearNo ? std::max(cell, (float)P) : (float)P;
}

void powerMapPrint(tKVTDrv *drv, const char *head)
{
    if (!verbose(drv))
        return;
    const tDrvLearnProc &L = lp(drv);
    KVTDrv_ThrowEx(10, head, drv->tDrv, L.CH_MaxInd);
    std::string n = "n_eng[rpm] = ", p = "p_eng[kW]  = ";
    char buf[32];
    for (int i = 0; i <= std::min(L.CH_MaxInd, KVTDRV_PM_N - 1); i++) {
        snprintf(buf, sizeof buf, " %g ", L.PM_n[i] * kRpm);
        n += buf;
        snprintf(buf, sizeof buf, " %g ", L.PM_P[1][i] * 0.001);
        p += buf;
    }
    KVTDrv_ThrowEx(10, "%s", n.c_str());
    KVTDrv_ThrowEx(10, "%s", p.c_str());
}

namespace {

double eval(tDrvSpline *table, double x)
{
    double v = 0.0, d = 0.0;
    KVTDrv_LinIntEval(table, &v, &d, x);
    return v;
}

// A row completed over [lo, hi]: constant torque below its measured range, and beyond the end of
// its fall-off the power falling with the engine speed.
void completeRow(float *P, const float *n, int lo, int hi)
{
    int g0 = lo;
    // Cells above 0.1 count as measured. A row without such a cell is left as it is.
    if (!(P[lo] > 0.1f)) {
        g0 = -1;
        for (int j = lo + 1; j <= hi; j++)
            if (P[j] > 0.1f) {
                g0 = j;
                break;
            }
        if (g0 < 0)
            return;
    }
    // Constant torque makes power proportional to engine speed: 20 kW at 200 rad/s gives 10 kW at
    // 100 rad/s.
    for (int j = g0 - 1; j >= lo; j--)
        P[j] = (float)((double)P[g0] * n[j] / n[g0]);
    double f = 0.0;
    int idx = g0;
    if (lo < hi && P[lo] > 0.0f) {
        idx = lo;
        while (idx + 1 < hi && P[idx + 1] > P[idx])
            idx++;
        f = P[idx];
    }
    // Finds the lowest measured power of the row, which may lie at its lower end instead of in the
    // fall-off. That case is sorted out next.
    for (int k = hi; k >= lo; k--)
        if (P[k] > 0.1f && P[k] < f) {
            f = P[k];
            idx = k;
        }
    const int q = (int)(lo + (hi - lo) * 0.25);
    int start = q;
    // A minimum in the lowest quarter that is followed by rising power is only the start of the
    // curve. The search then climbs to the next peak and looks for the fall-off from there. For 10
    // 20 30 28 25 0 the minimum is the 10, the peak the 30, and the fall-off ends at the 25, so
    // the last cell is filled from 25.
    if (idx < q && idx + 1 < hi && P[idx + 1] >= f) {
        int k = idx + 1;
        while (k + 1 < hi && P[k + 1] >= P[k])
            k++;
        f = P[k];
        start = k;
    }
    for (int k = start; k <= hi; k++)
        if (P[k] > 0.1f && P[k] <= f) {
            f = P[k];
            idx = k;
        }
    for (int m = idx + 1; m <= hi; m++)
        P[m] = (float)((double)P[idx] * n[idx] / n[m]);
}

void printMap(tKVTDrv *drv, const char *head)
{
    const tDrvLearnProc &L = lp(drv);
    KVTDrv_ThrowEx(10, head, drv->tDrv, L.CH_MinInd, L.CH_MaxInd);
    // After a reset the lower bound is KVTDRV_PM_N and the upper one 0, so the loop prints no row.
    for (int i = std::max(0, L.CH_MinInd); i <= std::min(L.CH_MaxInd, KVTDRV_PM_N - 1); i++) {
        std::string line;
        char buf[48];
        snprintf(buf, sizeof buf, "i=%3d n_eng[rpm] = %7.0f  p_eng[W] =", i, L.PM_n[i] * kRpm);
        line = buf;
        for (int g = 1; g <= gears(drv); g++) {
            snprintf(buf, sizeof buf, "  %7.0f", (double)L.PM_P[g][i]);
            line += buf;
        }
        KVTDrv_ThrowEx(10, "%s", line.c_str());
    }
}

// The power curve of one gear over [lo, hi] with its maximum.
struct Curve {
    // The curve owns its table and deletes it in the destructor, which is why copying is disabled:
    // two copies would delete it twice. The table can be null, so it must be checked before
    // valueAt.
    tDrvSpline *table = nullptr;
    double pmax = 0.0, npmax = 0.0;
    Curve(const tDrvLearnProc &L, int g, int lo, int hi)
    {
        const int n = hi - lo + 1;
        table = KVTDrv_LinIntGen(n, L.PM_n + lo, L.PM_P[g] + lo);
        for (int i = lo; i <= hi; i++)
            if (L.PM_P[g][i] > pmax) {
                pmax = L.PM_P[g][i];
                npmax = L.PM_n[i];
            }
    }
    ~Curve() { KVTDrv_LinIntDelete(table); }
    Curve(const Curve &) = delete;
    Curve &operator=(const Curve &) = delete;
    double valueAt(double x) const { return eval(table, x); }
};

} // namespace

} // namespace learn

using namespace learn;

extern "C" {

void KVTDrv_nEngineMinMaxSet(tKVTDrv *drv, int gear)
{
    tKVTDrvParamDecShift &ds = drv->DecShift;
    const tDrvLearnProc &P = lp(drv);
    const int n = std::clamp(drv->Learn.nGears, 0, KVTDRV_NGEARS);
    // Gears count from 1, the limit arrays from 0.
    auto set = [&ds](int g, double lo, double hi) {
        ds.nEngineMin[g - 1] = lo;
        ds.nEngineMax[g - 1] = hi;
    };
    if (gear < 0) {
        for (int g = 1; g <= n; g++)
            set(g, P.nEng[1], P.nEng[6]);
        return;
    }
    const double idle = drv->Learn.nEngineIdle, max = drv->Learn.nEngineMax;
    // The chosen gear gets the widest window. Lower gears end at nEng[1], where it begins, and
    // higher gears start only at nEng[4] or nEng[5], so the controller is led into this gear from
    // both sides.
    for (int g = 1; g <= n; g++) {
        if (g < gear)
            set(g, idle, P.nEng[1]);
        else if (g == gear)
            set(g, P.nEng[1], 1.2 * max);
        else
            set(g, g == gear + 1 ? P.nEng[5] : P.nEng[4], max);
    }
}

void KVTDrv_LearnPowerMap(tKVTDrv *drv)
{
    tDrvLearnProc &L = lp(drv);
    const int top = std::clamp(L.CH_MaxInd, 0, KVTDRV_PM_N - 1);
    float *P1 = L.PM_P[1];
    // Interpolation needs at least two points. With fewer the grid stays as it is, and just the
    // index range is reset.
    tDrvSpline *table = top >= 1 ? KVTDrv_LinIntGen(top + 1, L.PM_n, P1) : nullptr;
    if (table != nullptr) {
        const int g = gearIdx(L.PM_Gear);
        const double npmax = drv->Learn.N_PEngMax[g];
        const double a = std::max({(double)L.PM_n[top], npmax, L.PM_nNow});
        // Fifty steps reach 100 rad/s beyond the speed of maximum power: npmax = 600 gives a step
        // of 14 and grid points 14, 28, 42 and so on.
        const double step = (npmax + 100.0) / 50.0;
        for (int i = 0; i < KVTDRV_PM_N; i++)
            L.PM_n[i] = (float)((i + 1) * step);
        int last = 0;
        for (int i = 0; i < KVTDRV_PM_N; i++) {
            if (L.PM_n[i] <= a) {
                P1[i] = (float)eval(table, L.PM_n[i]);
                last = i;
            } else {
                P1[i] = 0.0f; // nothing was measured there on the new grid
            }
        }
        L.CH_MaxInd = last;
        if (verbose(drv)) {
            KVTDrv_ThrowEx(
                10, "LearnProc (t=%f): KVTDrv_LearnPowerMap:  power map 1st gear (reorganized) -> CH_MaxInd= %d  ",
                drv->Th.tStart[DrvTh_LearnPowerMap], L.CH_MaxInd);
            std::string n = "n_eng[rpm] = ", p = "p_eng[kW]  = ";
            char buf[32];
            for (int i = 0; i <= last; i++) {
                snprintf(buf, sizeof buf, " %g ", L.PM_n[i] * kRpm);
                n += buf;
                snprintf(buf, sizeof buf, " %g ", P1[i] * 0.001);
                p += buf;
            }
            KVTDrv_ThrowEx(10, "%s", n.c_str());
            KVTDrv_ThrowEx(10, "%s", p.c_str());
        }
        KVTDrv_LinIntDelete(table);
    }
    // An empty range, lower bound above upper bound: the next sample sets both. The old indices
    // would not fit the new grid.
    L.CH_MinInd = KVTDRV_PM_N;
    L.CH_MaxInd = 0;
}

int KVTDrv_LearnNEng(tKVTDrv *drv)
{
    tDrvLearnProc &L = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const int lo = L.CH_MinInd, hi = L.CH_MaxInd, G = gears(drv);
    if (verbose(drv))
        printMap(drv, "KVTDrv_LearnNEng (t=%f): power map -> CH_MinInd=%d CH_MaxInd= %d  ");
    // Fewer than two grid points give no curve. This also catches the empty range left by a reset,
    // and the learned limits stay unchanged.
    if (lo < 0 || hi >= KVTDRV_PM_N || hi - lo + 1 < 2)
        return 1;
    // The rows must be completed first, because the comparison below reads neighbouring gears at
    // speeds one of them may not have been measured at.
    for (int g = 1; g <= G; g++)
        completeRow(L.PM_P[g], L.PM_n, lo, hi);
    if (verbose(drv))
        printMap(drv, "KVTDrv_LearnNEng (t=%f): power map -> CH_MinInd=%d CH_MaxInd= %d  (extrapolated)");

    const double *ratio = drv->Knowl.Vehicle.iFGear;
    const double nLo = L.PM_n[lo], nHi = L.PM_n[hi];
    // The search step is about a fifth of the grid spacing: 50 points from 100 to 600 rad/s give 2
    // rad/s.
    const double dn = (nHi - nLo) / (5.0 * (hi - lo + 1));
    const char *fn = "Function: KVTDrv_LearnNEng";
    for (int g = 1; g <= G - 1; g++) {
        const int h = g + 1;
        const Curve c(L, g, lo, hi), cn(L, h, lo, hi);
        if (c.table == nullptr || cn.table == nullptr || ratio[g] == 0.0)
            continue;
        // At equal road speed the engine turns r times as fast in the next gear: ratios of 2.0 and
        // 1.5 turn 600 rad/s into 450.
        const double r = ratio[h] / ratio[g];
        if (verbose(drv)) {
            KVTDrv_ThrowEx(10, "\n Max. rpm in gear=%d (NoP = %d, n[rpm], p[W]):", g, hi - lo + 1);
            KVTDrv_ThrowEx(10, " pmax in gear %d at n = %.0f  pmax in next gear %d at n = %.0f", g, c.npmax * kRpm, h,
                           cn.npmax * kRpm);
            KVTDrv_ThrowEx(10, " Max rpm found, if p%d > p%d", h, g);
        }
        bool found = false;
        int i = 0;
        // Upwards from the speed of maximum power, the first point where the next gear delivers
        // more power at the same road speed becomes the limit for shifting up.
        for (double o = c.npmax; o < nHi; o += dn, i++) {
            const double o2 = o * r, p = c.valueAt(o), p2 = cn.valueAt(o2);
            if (verbose(drv))
                KVTDrv_ThrowEx(10, "i=%d \t n%d = %.0f \t n%d = %.0f  \t p%d = %.0f \t p%d = %.0f \n", i, g, o * kRpm,
                               h, o2 * kRpm, g, p, h, p2);
            if (p2 > p) {
                l.NEngMax_S[g] = o;
                found = true;
                break;
            }
            // A step of zero would repeat the same point for ever.
            if (dn <= 0.0)
                break;
        }
        if (!found) {
            // Without a crossing inside the measured range the previous limit is kept, lowered by
            // 5 percent.
            l.NEngMax_S[g] *= 0.95;
            reportf(drv, 100, fn, "High optimal max. engine rpm (%frpm) in gear %d.", l.NEngMax_S[g] * kRpm, g);
        }
        const double u0 = g == 1 ? std::min(0.9 * c.npmax, nLo + (nHi - nLo) / 2.0) : 0.9 * c.npmax;
        // The lower search stops where power falls below 75 percent of the maximum or below the
        // power at the upshift point, whichever is higher. With 100 kW maximum and 90 kW at the
        // upshift the threshold is 90 kW.
        const double ps = c.valueAt(l.NEngMax_S[g]), threshold = std::max(0.75 * c.pmax, ps);
        if (verbose(drv)) {
            KVTDrv_ThrowEx(10, "\n Min. rpm in gear=%d (n[rpm], p[W]):", g);
            KVTDrv_ThrowEx(10, " pmax = %.0f in gear %d at n = %.0f", c.pmax, g, c.npmax * kRpm);
            KVTDrv_ThrowEx(10, " p_s = %.0f in gear %d at NEngMax_S = %.0f", ps, g, l.NEngMax_S[g] * kRpm);
            KVTDrv_ThrowEx(10, " Min rpm found, if p%d < 0.75*pmax(%.0f) or p%d < p_s", g, 0.75 * c.pmax, g);
        }
        found = false;
        for (double u = u0; u > nLo; u -= dn) {
            const double p = c.valueAt(u);
            if (verbose(drv))
                KVTDrv_ThrowEx(10, "n%d = %.0f \t  p%d = %.0f \n", g, u * kRpm, g, p);
            if (p < threshold) {
                // The result belongs to the higher gear: shifting down from gear h at u * r brings
                // the engine to u in gear g.
                l.NEngMin_S[h] = u * r;
                found = true;
                break;
            }
            if (dn <= 0.0)
                break;
        }
        if (!found) {
            reportf(drv, 200, fn, "Problems in identifying the optimal min. engine rpm in gear %d.", g);
            l.NEngMin_S[h] = u0 * r;
        }
    }
    // The first gear has no lower one to shift to and the last no higher one, so the engine's own
    // limits apply.
    l.NEngMin_S[1] = l.nEngineIdle;
    l.NEngMax_S[G] = l.nEngineMax;
    for (int i = 1; i <= G - 2; i++) {
        if (l.NEngMax_S[i] < l.NEngMin_S[i + 1]) {
            if (verbose(drv))
                KVTDrv_ThrowEx(
                    10, "KVTDrv_LearnNEng (t=%f): plausibility check: nmax[%d] (=%.0frpm) > nmin[%d] (=%.0frpm)  ",
                    drv->tDrv, i, l.NEngMax_S[i] * kRpm, i + 1, l.NEngMin_S[i + 1] * kRpm);
            // If a gear's upper limit lies below the next gear's lower one, the latter is reduced:
            // 400 against 420 gives 360, but not less than idle speed.
            l.NEngMin_S[i + 1] = std::max(0.9 * l.NEngMax_S[i], l.nEngineIdle);
            if (verbose(drv))
                KVTDrv_ThrowEx(
                    10, "KVTDrv_LearnNEng (t=%f): corrected           nmax[%d] (=%.0frpm) < nmin[%d] (=%.0frpm)  ",
                    drv->tDrv, i, l.NEngMax_S[i] * kRpm, i + 1, l.NEngMin_S[i + 1] * kRpm);
        }
    }
    // In this mode the results go to the _N arrays, and the _S arrays get back the values stored
    // in L. The order matters, as the second pair of lines overwrites what the first has copied.
    if (l.NoLearnNEng_S == 1) {
        for (int g = 1; g <= G; g++) {
            l.NEngMin_N[g] = l.NEngMin_S[g];
            l.NEngMax_N[g] = l.NEngMax_S[g];
            l.NEngMin_S[g] = L.NEngMinS0[g];
            l.NEngMax_S[g] = L.NEngMaxS0[g];
        }
    }
    return 0;
}

} // extern "C"
