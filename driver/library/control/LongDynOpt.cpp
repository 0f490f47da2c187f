// LongDynOpt.cpp — driving at the limit. Each step the grip utilisation compares the combined slip
// of the curve's outer wheels with the learned maximal slip and turns the excess into a correction
// of the desired speed; while the maximal speed is learned, the identification step writes the
// accelerations reached into the working limit table, and the aero job turns the table into new
// limit curves, after which the speed profile is rebuilt on them.
#include "LongDynOpt.h"

#include "DrvGG.h"
#include "DrvThread.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LongDynPriv.h"
#include "SDC.h"
#include "SDV.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDeg30 = 0.5235987599999999, kDeg45 = 0.78539814, kDeg60 = 1.0471975199999999;
constexpr double kHalfPi = 1.57079628;
constexpr double kSteadyHold = 1.0; // s after a special manoeuvre before utilisation counts

// Gear changes, start-up, steering at its limits, side-slip holds and off-course recovery say
// nothing about the tyres' grip.
bool specialManoeuvre(const tKVTDrv *drv)
{
    const tDrvLatDyn &lat = drv->LatDyn;
    const tDrvLongState &S = drv->LongDyn.S;
    const bool lateral = lat.OffState != DrvOff_Normal || lat.SteerLimState != DrvSteer_Free || lat.SideSlipState != 0;
    const bool longitudinal = S.Phase != 0 || S.ShiftReq != 0 || drv->LongDyn.ShiftState != 0;
    return lateral || longitudinal;
}

double directionClass(double ax, double ay, double axMax, double axMin, double ayMax)
{
    const double x = std::min(1.0, std::fabs(ax) / (ax >= 0.0 ? axMax : axMin));
    const double y = std::min(1.0, std::fabs(ay) / ayMax);
    if (x > 0.6 && y < 0.3)
        return std::acos(x);
    if (x < 0.3 && y > 0.6)
        return std::asin(y);
    return kDeg45;
}

// Combined slip of a wheel and its direction (0 longitudinal, pi/2 lateral).
struct WheelUse {
    double r, phi;
};

WheelUse wheelUse(double slip, double angle)
{
    const double lo = std::fabs(slip) * std::cos(std::fabs(angle)), la = std::sin(std::fabs(angle));
    return {std::sqrt(lo * lo + la * la), std::atan2(la, lo)};
}

void setTimer(double &running, double &committed, double value)
{
    running = committed = value;
}

// Row r of a column; row 0 follows row 1 (the table's start below the identified speeds).
void setRow(float *col, int r, double value)
{
    col[r] = (float)value;
    if (r == 1)
        col[0] = (float)value;
}

// The current and the previous row moved by delta.
void shiftRows(const tDrvLongOpt &O, float *col, double delta)
{
    if (O.iRow >= 0)
        col[O.iRow] = (float)(col[O.iRow] + delta);
    if (O.iRowPrev >= 0 && O.iRowPrev != O.iRow)
        col[O.iRowPrev] = (float)(col[O.iRowPrev] + delta);
}

// The racing driver's adaptation of the row of the present speed.
void raceIdent(tKVTDrv *drv, double v, double ax, double ay)
{
    tDrvLongOpt &O = drv->Opt;
    tDrvLongDyn &L = drv->LongDyn;
    const tDrvLongState &S = L.S;
    const double m = 1.0 - drv->Learn.RaceLearnRate, dt = std::max(drv->dt, 1e-6);
    auto constants = [m](double share, double &T1, double &T2) {
        T1 = std::clamp(0.5 * share * m, 0.05, 0.5);
        T2 = T1 / 2.0;
    };
    double T1 = 0.1, T2 = 0.05;
    if (ax < 0.0)
        constants(std::fabs(ax / S.aLimB), T1, T2);
    const double axF = DrvTP_Eval(&O.fAx, 1, ax, dt, T1, T2);
    constants(std::fabs(ay / S.aLimY), T1, T2);
    const double ayF = DrvTP_Eval(&O.fAy, 1, ay, dt, T1, T2);
    double axS, ayS;
    KVTDrv_CalcAccEllipse(&axS, &ayS, drv->Lim[DrvLim_ay], drv->Lim[DrvLim_axAccel], drv->Lim[DrvLim_axBrake],
                          O.GGExpAcc, v, axF, ayF, O.GGExpBrake);

    const int row = O.iRow;
    const double D = O.DirClass, J = L.GripCorr, k = O.GainStep, blend = O.GainBlend, K = O.GainDir;
    const bool reduce = S.SlipRed != 0;
    if (D < kDeg30) {
        if (axS > 0.0 && drv->Sit.jx <= 0.0 && S.p > 0.99) {
            if (reduce)
                shiftRows(O, L.Tab_a, -0.1 * k);
            else if (J < -0.01)
                shiftRows(O, L.Tab_a, J * k);
            else if (axS > L.Tab_a[row] && D < K)
                setRow(L.Tab_a, row, (1.0 - blend) * L.Tab_a[row] + blend * axS);
        } else if (axS < 0.0) {
            if (reduce)
                shiftRows(O, L.Tab_d, 0.1 * k);
            else if (J < -0.01)
                shiftRows(O, L.Tab_d, -J * k);
            else if (axS < L.Tab_d[row] && D < K)
                setRow(L.Tab_d, row, (1.0 - blend) * L.Tab_d[row] + blend * axS);
        }
    } else if (D > kDeg60) {
        if (reduce)
            shiftRows(O, L.Tab_y, -0.1 * k);
        else if (J < -0.01)
            shiftRows(O, L.Tab_y, J * k);
        else if (D > kHalfPi - K && std::fabs(ayS) > L.Tab_y[row])
            setRow(L.Tab_y, row, (1.0 - blend) * L.Tab_y[row] + blend * std::fabs(ayS));
    }
}

// ---- The aero job ----------------------------------------------------------------------------

// A smoothing spline over the table's speeds replaces the learned curve of its kind; the column
// takes the spline's values. False (the learned curve of the kind deleted) when it cannot be made.
bool rebuild(tKVTDrv *drv, int kind, float *col, int code, const char *what, const char *function)
{
    tDrvLongDyn &L = drv->LongDyn;
    KVTDrv_SpDelete(drv->LimNew[kind]);
    drv->LimNew[kind] = KVTDrv_SpGen(L.nTable, L.Tab_v, col, 0);
    if (drv->LimNew[kind] == nullptr) {
        KVTDrv_ThrowEx(code, "%s", what);
        KVTDrv_ReportEnd(drv, code, function);
        return false;
    }
    for (int r = 0; r < L.nTable; r++)
        col[r] = (float)LongDyn_Curve(drv->LimNew[kind], L.Tab_v[r]);
    return true;
}

// The rows on the straight line from row a (value va) to row b (value vb), b excluded.
void line(float *col, const float *v, int a, int b, double va, double vb)
{
    const double dv = (double)v[b] - v[a];
    for (int r = a + 1; r < b; r++)
        col[r] = (float)(dv != 0.0 ? va + (vb - va) * ((double)v[r] - v[a]) / dv : va);
}

// Straight segments from row 0 between the local maxima of the column.
void segments(float *col, const float *v, int n)
{
    for (int a = 0; a < n - 1;) {
        int b = a + 2;
        while (b < n - 1 && !(col[b + 1] != 0.0f && col[b + 1] < col[b]))
            b++;
        b = std::min(b, n - 1);
        line(col, v, a, b, col[a], col[b]);
        a = b;
    }
}

// Vehicle-limit learning: only the column of the present manoeuvre is rebuilt.
void aeroVeli(tKVTDrv *drv)
{
    tDrvLongOpt &O = drv->Opt;
    tDrvLongDyn &L = drv->LongDyn;
    const int n = L.nTable, lo = O.iRowMin, hi = O.iRowMax;
    if (lo < 0 || hi < 0 || n < 1)
        return;
    constexpr const char *fn = "LearnAeroVeli";
    switch (O.SubMode) {
    case 1: {
        for (int r = 0; r < lo; r++)
            L.Tab_a[r] = L.Tab_a[lo];
        for (int r = hi; r < n; r++)
            L.Tab_a[r] = std::max(L.Tab_a[r], 1.0f);
        drvlimits::shapeAroundMaximum(L.Tab_a, L.Tab_v, n);
        rebuild(drv, DrvLim_axAccel, L.Tab_a, 303, "Can't generate axAccel-characteristic.", fn);
        break;
    }
    case 2: {
        double sum = L.Tab_d[lo];
        int count = 1;
        for (int r = lo + 1; r < n && L.Tab_v[r] < 80.0 / 3.6; r++)
            sum += L.Tab_d[r], count++;
        for (int r = 0; r < lo; r++)
            L.Tab_d[r] = (float)(sum / count);
        for (int r = hi + 1; r < n; r++)
            L.Tab_d[r] = L.Tab_d[hi];
        drvlimits::makeNonIncreasing(L.Tab_d, L.Tab_v, n);
        rebuild(drv, DrvLim_axBrake, L.Tab_d, 305, "Can't generate axBrake-characteristic.", fn);
        break;
    }
    case 3: {
        float *y = L.Tab_y;
        for (int r = 0; r < lo; r++)
            y[r] = y[lo];
        for (int r = hi + 1; r < n; r++)
            y[r] = y[hi];
        int f = 0;
        while (f < n - 1 && !(L.Tab_v[f] > 13.88888888888889))
            f++;
        const float low = std::max({y[f], 0.75f * L.Tab_a[0], 0.75f * std::fabs(L.Tab_d[0])});
        for (int r = 0; r <= f; r++)
            y[r] = low;
        if (hi > 0) {
            int best = hi;
            for (int r = hi; r > hi / 2; r--)
                if (y[r] >= y[best])
                    best = r;
            if (best > 0) {
                const double slope = ((double)y[best] - y[0]) / ((double)L.Tab_v[best] - L.Tab_v[0]);
                if (std::isfinite(slope))
                    y[n - 1] = (float)(y[0] + slope * ((double)L.Tab_v[n - 1] - L.Tab_v[0]));
            }
        }
        segments(y, L.Tab_v, n);
        rebuild(drv, DrvLim_ay, y, 307, "Can't generate ay-characteristic (Spay_vx).", fn);
        break;
    }
    default: break;
    }
}

// The racing driver: every column on new curves, the rows above the fastest identified one moved
// with the difference the identification found there.
void aeroRace(tKVTDrv *drv)
{
    tDrvLongOpt &O = drv->Opt;
    tDrvLongDyn &L = drv->LongDyn;
    const int n = L.nTable, hi = O.iRowMax;
    constexpr const char *fn = "LearnAeroRace";
    for (int r = 0; r < n; r++)
        L.Tab_a[r] = std::max(L.Tab_a[r], 1.0f);
    rebuild(drv, DrvLim_axAccel, L.Tab_a, 303, "Can't generate axAccel-characteristic.", fn);

    auto moveAbove = [&](float *col, const tDrvSpline *current) {
        if (hi < 0 || hi >= n)
            return;
        const double shift = col[hi] - LongDyn_Curve(const_cast<tDrvSpline *>(current), L.Tab_v[hi]);
        for (int r = hi + 1; r < n; r++)
            col[r] = (float)(col[r] + shift);
    };
    moveAbove(L.Tab_d, drv->Lim[DrvLim_axBrake]);
    rebuild(drv, DrvLim_axBrake, L.Tab_d, 305, "Can't generate axBrake-characteristic.", fn);
    moveAbove(L.Tab_y, drv->Lim[DrvLim_ay]);
    const bool lateral = rebuild(drv, DrvLim_ay, L.Tab_y, 307, "Can't generate ay-characteristic (Spay_vx).", fn);

    // Lateral acceleration over the path curvature ay / v^2, ascending.
    float cx[KVTDRV_LONG_NTABLE], cy[KVTDRV_LONG_NTABLE];
    int m = 0;
    if (lateral) {
        for (int r = 0; r < n; r++) {
            const double v = L.Tab_v[r], ay = LongDyn_Curve(drv->LimNew[DrvLim_ay], v);
            cx[r] = (float)(ay / std::max(v * v, 1.0));
            cy[r] = (float)ay;
        }
        KVTDrv_SortData(cx, cy, n);
        for (int r = 0; r < n; r++)
            if (m == 0 || cx[r] > cx[m - 1])
                cx[m] = cx[r], cy[m] = cy[r], m++;
    }
    KVTDrv_SpDelete(drv->LimNew[DrvLim_ayCurv]);
    drv->LimNew[DrvLim_ayCurv] = lateral ? KVTDrv_SpGen(m, cx, cy, 0) : nullptr;
    if (drv->LimNew[DrvLim_ayCurv] == nullptr) {
        KVTDrv_ThrowEx(307, "Can't generate ay-characteristic.");
        KVTDrv_ReportEnd(drv, 307, "LearnAero");
    }
    if (drv->Learn.KnowlFlag == 2) {
        KVTDrv_StoreSpAero(drv, 1);
        KVTDrv_KnowlWrite(&drv->Dr);
    }
}

// The course's net turn over the distance ahead of the vehicle (midpoint sums of its curvature),
// its magnitude in rad: a hairpin within the preview turns by about pi.
double courseAngle(tKVTDrv *drv, double distance)
{
    constexpr int kSamples = 8;
    const double s = drv->Course.s, ds = distance / kSamples;
    int cursor = 0;
    double turn = 0.0;
    for (int k = 0; k < kSamples; k++)
        turn += KVTDrv_SDCGetCurv(drv, &cursor, 1, s + (k + 0.5) * ds) * ds;
    return std::fabs(turn);
}

} // namespace

namespace drvlimits {

void shapeAroundMaximum(float *col, const float *v, int n)
{
    int m = 0;
    for (int r = 1; r < n; r++)
        if (col[r] > col[m])
            m = r;
    for (int i = 0; i < m - 1;) {
        if (!(col[i + 1] < col[i])) {
            i++;
            continue;
        }
        int e = i + 1;
        while (e < m - 1 && col[e] < col[i])
            e++;
        if (col[e] < col[i]) { // a line that would fall stays flat
            for (int r = i + 1; r <= e; r++)
                col[r] = col[i];
        } else {
            line(col, v, i, e, col[i], col[e]);
        }
        i = e;
    }
    for (int i = n - 1; i > m;) {
        if (!(col[i - 1] < col[i])) {
            i--;
            continue;
        }
        int e = i - 1;
        while (e > m && col[e] < col[i])
            e--;
        line(col, v, e, i, col[e], col[i]);
        i = e;
    }
}

void makeNonIncreasing(float *col, const float *v, int n)
{
    for (int i = 0; i < n - 1;) {
        if (!(col[i + 1] > col[i])) {
            i++;
            continue;
        }
        int e = i + 1;
        while (e < n - 1 && col[e] > col[i])
            e++;
        if (col[e] > col[i]) { // a line that would rise stays flat
            for (int r = i + 1; r <= e; r++)
                col[r] = col[i];
        } else {
            line(col, v, i, e, col[i], col[e]);
        }
        i = e;
    }
}


} // namespace drvlimits

extern "C" {

void KVTDrv_LongDynOptInit(tKVTDrv *drv)
{
    tDrvLongOpt &O = drv->Opt;
    const tDrvLongDyn &L = drv->LongDyn;
    KVTDrv_LinIntDelete(O.GGExpAcc);
    KVTDrv_LinIntDelete(O.GGExpBrake);
    O = tDrvLongOpt{};
    KVTDrv_GGExpTables(drv, &O.GGExpAcc, &O.GGExpBrake);
    std::copy(L.Tab_v, L.Tab_v + KVTDRV_LONG_NTABLE, O.vGrid);
    O.iRow = O.iRowPrev = O.iRowMin = O.iRowMax = -1;
    // The race-learning gains from the learning rate r: the correction per identification (every
    // 10 ms) shrinks as r grows, the share of a new maximum blended in is r, and an acceleration
    // counts as a maximum of its direction within r times 30 degrees of that axis.
    const double r = drv->Learn.RaceLearnRate, share = std::clamp(r, 0.0, 1.0);
    O.GainStep = std::max(0.0, (1.0 - r) * 0.1);
    O.GainBlend = share;
    O.GainDir = share * 0.52359876;
    O.tSpecial = drv->tDrv;
    O.axMaxJob = drv->Long.axMax;
    O.axMinJob = drv->Long.axMin;
    for (tDrvTP *f : {&O.fUseRate, &O.fGripCorr, &O.fAx, &O.fAy})
        KVTDrv_TPInit(f, 0.0);
    setTimer(drv->tTimerOpt, drv->tTimerOptC, 0.0);
    setTimer(drv->tTimerAero, drv->tTimerAeroC, 0.0);
    drv->LongDyn.SlipExcess = drv->LongDyn.SlipExcessInt = drv->LongDyn.GripCorr = 0.0;
    drv->SDV.SpeedCorr = 0.0;
}

void KVTDrv_LongDynOptimize(tKVTDrv *drv)
{
    tDrvLongOpt &O = drv->Opt;
    tDrvLongDyn &L = drv->LongDyn;
    const tDrvLongState &S = L.S;
    const tDrvSit &sit = drv->Sit;
    const int acc = drv->Accepted;
    const double dt = std::max(drv->dt, 1e-6), v = std::fabs(sit.v), ax = sit.ax, ay = sit.ay;

    O.CourseAng = courseAngle(drv, std::max(0.5, v * S.P));
    if (acc) {
        O.UseLessLast = O.UseLess;
        O.UseRateLast = O.UseRate;
        O.DirClass = directionClass(ax, ay, S.aLimA, S.aLimB, S.aLimY);
        const bool special = specialManoeuvre(drv);
        if (special)
            O.tSpecial = drv->tDrv;
        O.Steady = !special && drv->tDrv - O.tSpecial > kSteadyHold;
    }

    // The outer wheels of the curve: the more used one counts, the other by the learning rate.
    const int front = ay >= 0.0 ? 1 : 0, rear = front + 2;
    const WheelUse f = wheelUse(sit.LongSlip[front], sit.SideSlip[front]);
    const WheelUse r = wheelUse(sit.LongSlip[rear], sit.SideSlip[rear]);
    const WheelUse &more = f.r > r.r ? f : r, &less = f.r > r.r ? r : f;
    O.UseMore = std::min(more.r, 1.0);
    O.UseLess = std::min(less.r, 1.0);
    const double w = std::clamp(0.667 * drv->Learn.RaceLearnRate, 0.0, 1.0);
    const double use = (1.0 - w) * O.UseMore + w * O.UseLess, phi = (1.0 - w) * more.phi + w * less.phi;

    O.SlipLimit = std::fabs(std::cos(phi)) * LongDyn_Curve(L.LinSlipLong, v) +
                  std::sin(LongDyn_Curve(L.LinSlipSide, v)) * std::fabs(std::sin(phi));
    const double E = use - O.SlipLimit;
    L.SlipExcess = E;
    if (acc && std::fabs(S.p) < 0.99)
        L.SlipExcessInt += E * dt;

    const double rate = (O.UseLess - O.UseLessLast) / dt;
    const bool rising = rate > O.UseRateLast;
    O.UseRate = DrvTP_Eval(&O.fUseRate, acc, rate, dt, rising ? 0.25 : 1.0, rising ? 0.125 : 0.5);

    double raw = 0.0;
    if (acc && S.p < 0.999 && O.Steady && O.UseRate < 0.1)
        raw = std::clamp(-E, -0.1, 0.1);
    if (O.DirClass > kDeg30 && O.DirClass < kDeg60)
        raw = 0.0; // between the axes the learned limits say least
    O.GripCorrRaw = raw;
    const double J = DrvTP_Eval(&O.fGripCorr, acc, raw, dt, raw != 0.0 ? 1.0 : 0.25, raw != 0.0 ? 0.5 : 0.125);
    L.GripCorr = J;
    drv->SDV.SpeedCorr = std::clamp(J, -0.1, 0.1);

    if (drv->Learn.MaxSpeed == 0)
        return;
    if (acc && O.Steady && DrvTh_GetStatus(drv, DrvTh_LearnAero) == DrvTh_None) {
        LearnAeroIdent(drv);
        if (drv->tTimerAero > 10.0 && std::fabs(J) > 0.025)
            setTimer(drv->tTimerAero, drv->tTimerAeroC, 61.0);
        // New curves only where the car drives straight and steadily: the profile changes under it.
        if (drv->tTimerAero > 60.0 && std::fabs(ay) < 0.25 * S.aLimY && std::fabs(sit.ayJerk) < 0.5 && ax > -1.0) {
            KVTDrv_Th_Create_LearnAero(drv);
            setTimer(drv->tTimerAero, drv->tTimerAeroC, 0.0);
        }
    }
    if (DrvTh_GetStatus(drv, DrvTh_LearnAero) == DrvTh_Finished) {
        KVTDrv_Th_Detach_LearnAero(drv);
        if (DrvTh_GetStatus(drv, DrvTh_LearnAero) == DrvTh_None) {
            KVTDrv_Th_Create_GenSDV(drv);
            O.ProfileJob = 1;
        }
    }
    if (O.ProfileJob && DrvTh_GetStatus(drv, DrvTh_GenSDV) == DrvTh_Finished)
        KVTDrv_Th_Detach_GenSDV(drv);
    if (DrvTh_GetStatus(drv, DrvTh_GenSDV) == DrvTh_None && !drv->Th.Deferred[DrvTh_GenSDV])
        O.ProfileJob = 0;
}

void LearnAeroIdent(tKVTDrv *drv)
{
    if (drv->tTimerOpt <= 0.01)
        return;
    setTimer(drv->tTimerOpt, drv->tTimerOptC, 0.0);
    tDrvLongOpt &O = drv->Opt;
    tDrvLongDyn &L = drv->LongDyn;
    const tDrvSit &sit = drv->Sit;
    const double v = sit.v, ax = sit.ax;
    O.vReached = std::max(O.vReached, v);
    double ay = sit.ay;
    if (drv->Long.LatInclFromRoad) {
        const double onRoad = KVTDrv_SDCGetLatIncay(drv, drv->Course.s, ay, ay);
        ay = ay < 0.0 ? -onRoad : onRoad;
    }
    const int n = L.nTable;
    if (v < 0.0 || n < 2)
        return;
    const int row = std::min(KVTDrv_Locate(O.vGrid, n - 1, v) + 1, n - 1);
    if (row != O.iRow) {
        O.iRowPrev = O.iRow;
        O.iRow = row;
        O.iRowMin = O.iRowMin < 0 ? row : std::min(O.iRowMin, row);
        O.iRowMax = std::max(O.iRowMax, row);
    }
    if (!drv->Learn.VehicleLimits) {
        raceIdent(drv, v, ax, ay);
        return;
    }
    switch (O.SubMode) {
    case 1:
        if (ax > 0.0 && ax > L.Tab_a[row])
            setRow(L.Tab_a, row, ax);
        break;
    case 2:
        if (ax < 0.0 && ax < L.Tab_d[row])
            setRow(L.Tab_d, row, ax);
        break;
    case 3:
        if (std::fabs(ay) > L.Tab_y[row])
            setRow(L.Tab_y, row, std::fabs(ay));
        break;
    default: break;
    }
}

void LearnAero(tKVTDrv *drv)
{
    tDrvLongOpt &O = drv->Opt;
    const tDrvLongDyn &L = drv->LongDyn;
    O.axMaxJob = drv->Long.axMax;
    O.axMinJob = drv->Long.axMin;
    for (int r = 0; r < L.nTable; r++)
        if (L.Tab_v[r] <= O.vReached) {
            O.axMaxJob = std::max(O.axMaxJob, (double)L.Tab_a[r]);
            O.axMinJob = std::min(O.axMinJob, (double)L.Tab_d[r]);
        }
    if (drv->Learn.VehicleLimits)
        aeroVeli(drv);
    else
        aeroRace(drv);
}

void KVTDrv_StoreSpAero(tKVTDrv *drv, int kind)
{
    tDrvSpline *const *set = kind == 1 ? drv->LimNew : drv->Lim;
    tDrvSpline *acc = set[DrvLim_axAccel], *dec = set[DrvLim_axBrake], *lat = set[DrvLim_ay];
    if (acc == nullptr || dec == nullptr || lat == nullptr)
        return;
    auto &a = drv->Knowl.Vehicle.Aero;
    const double vMax = drv->Learn.vMax;
    int n = std::clamp(a.n, 0, KVTDRV_NAERO);
    if (n >= 6 && vMax < a.v[n - 1])
        while (n > 5 && a.v[n - 1] > vMax)
            n--;
    if (n >= 2) {
        const double step = a.v[n - 1] - a.v[n - 2];
        while (step > 0.0 && vMax > a.v[n - 1] && n < 49) {
            a.v[n] = (float)(a.v[n - 1] + step);
            n++;
        }
    }
    a.n = n;
    const bool lateral = !drv->Learn.NoLaDy, limits = drv->Learn.VehicleLimits != 0;
    auto scaled = [limits](double value, double factor) { return limits || factor == 0.0 ? value : value / factor; };
    for (int r = 0; r < n; r++) {
        const double v = a.v[r];
        a.axAccel[r] = (float)scaled(LongDyn_Curve(acc, v), a.Factor_axAccel);
        a.axDecel[r] = (float)scaled(LongDyn_Curve(dec, v), a.Factor_axDecel);
        if (lateral)
            a.ay[r] = (float)scaled(LongDyn_Curve(lat, v), a.Factor_ay);
    }
    if (drv->OperatingMode != 1001)
        return;
    KVTDrv_ThrowEx(10, "KVTDrv_StoreSpAero (t=%f): \n", drv->tDrv);
    for (int r = 0; r < n; r++)
        KVTDrv_ThrowEx(10, "KVTDrv_StoreSpAero (t=%f): i=%d vx=%f axa=%f axb=%f ay=%f\n", drv->tDrv, r, a.v[r] * 3.6,
                       a.axAccel[r], a.axDecel[r], a.ay[r]);
    KVTDrv_ThrowEx(10, "\n");
}

} // extern "C"
