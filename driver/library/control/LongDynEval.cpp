// LongDynEval.cpp — the longitudinal controller's step: the speed source, the target acceleration
// seen through the preview time, and the pedal law that turns the acceleration error into one
// signed pedal value with a person's dead time, foot speed and foot acceleration.
#include "LongDyn.h"

#include "DrvGG.h"
#include "LongDynPriv.h"
#include "SDC.h"
#include "SDV.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

double sgn(double x)
{
    return x < 0.0 ? -1.0 : 1.0;
}

bool startPhase(const tDrvLongState &S)
{
    return S.Phase != 0;
}

// History reads that see the re-seeding and the offsets of this step before they reach the ring.
double histU(tKVTDrv *drv, double t)
{
    const tDrvLongState &S = drv->LongDyn.S;
    if (S.histReset)
        return S.histResetU + S.histOffU;
    return KVTDrv_RBufGet(&drv->LongDyn.HistU, DrvRBuf_Cubic, t) + S.histOffU;
}

double histI(tKVTDrv *drv, double t)
{
    const tDrvLongState &S = drv->LongDyn.S;
    if (S.histReset)
        return S.histResetI;
    return KVTDrv_RBufGet(&drv->LongDyn.HistI, DrvRBuf_Cubic, t);
}

// Start of an evaluation: an accepted step takes over what the last one left, a repeated one
// starts again from there.
void beginStep(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    if (!drv->Accepted) {
        L.S = L.SC;
        L.Out = L.OutC;
        return;
    }
    tDrvLongState &S = L.S;
    const double tA = drv->tAcc;
    L.OutC = L.Out;
    S.GasL = L.Out.Gas, S.BrakeL = L.Out.Brake;
    if (tA - KVTDrv_RBufGetLastArg(&L.HistReCon) > 0.01)
        KVTDrv_RBufAppend(&L.HistReCon, tA, drv->Dr.ReCon.ADAS_LD_Coef);
    if (S.histReset) {
        int rc = KVTDrv_RBufInit(&L.HistU, 201, tA - 0.01, 0.01, S.histResetU);
        rc = rc ? rc : KVTDrv_RBufInit(&L.HistI, 202, tA - 0.01, 0.01, S.histResetI);
        if (rc != 0)
            KVTDrv_ErrIndSet(drv, rc);
        S.histReset = 0;
    }
    if (S.histOffU != 0.0) {
        KVTDrv_RBufOffset(&L.HistU, S.histOffU);
        S.histOffU = 0.0;
    }
    if (tA - KVTDrv_RBufGetLastArg(&L.HistU) > S.Td * 0.001) {
        KVTDrv_RBufAppend(&L.HistU, tA, S.u);
        KVTDrv_RBufAppend(&L.HistI, tA, S.I);
    }
    // The chain moves on by one step
    S.p2 = S.p1, S.p1 = S.p;
    S.r1 = S.r, S.q1 = S.q;
    S.uL = S.u, S.ruL = S.ru, S.quL = S.qu, S.IL = S.I;
    S.eL = S.e;
    S.dvPL = S.dvP;
    S.aTL = S.aT;
    S.nL = S.n;
    S.K2 = S.K1, S.K1 = S.K;
    L.SC = S;
}

// Acceleration, braking and lateral limits at the present state.
void limits(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double v = std::fabs(drv->Sit.v);
    if (!L.Reduced) {
        S.aLimA = std::max(1e-10, std::fabs(LongDyn_Curve(drv->Lim[DrvLim_axAccel], v)));
        S.aLimB = std::max(1e-10, std::fabs(LongDyn_Curve(drv->Lim[DrvLim_axBrake], v)));
        S.aLimY = std::max(1e-10, std::fabs(LongDyn_Curve(drv->Lim[DrvLim_ayCurv], std::fabs(drv->LatDyn.CurvDDC))));
    } else if (!startPhase(S)) {
        S.aLimA = std::max(S.aLimA, drv->Sit.ax);
        S.aLimB = std::max(S.aLimB, -drv->Sit.ax);
        S.aLimY = std::max(S.aLimY, std::fabs(drv->Sit.ay));
    }
    if (L.ControlMode == 2 || L.ControlMode == 3)
        S.aLimA = S.aLimB = std::max(0.5, std::max(S.aLimA, L.UserReq.ax) * (1.0 - 0.01 * drv->dt));
    if (drv->Learn.Remember) {
        S.aKnA = std::max(1e-10, std::fabs(LongDyn_Curve(L.SpAlimit, std::max(v, 1e-10))));
        S.aKnB = std::max(1e-10, std::fabs(LongDyn_Curve(L.SpBlimit, std::max(v, 1e-10))));
    }
    S.aLimAMax = std::max(S.aLimAMax, S.aLimA);
    S.aLimBMax = std::max(S.aLimBMax, S.aLimB);
}

// Gain adaptation; variant S with the standard target, else variant A.
void gainAdapt(tKVTDrv *drv, bool variantS)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double dt = drv->dt, ae = std::fabs(S.e);
    const bool passive = drv->Dr.PassiveLong != 0;
    double K = S.KT;
    if (S.CO == 0) {
        if ((variantS && S.TolReq == 0) || passive) {
            KVTDrv_TPInit(&S.fKe, std::min(9.5, ae));
            K = 0.0;
        } else {
            const double D = ae - LongDyn_Lag(&S.fKe, 0.0, dt, 2.5, 1.25);
            if (D > 10.0) {
                K = std::max(0.25, S.K1);
            } else {
                const double amp = S.p < 0.0 ? drv->PrmWork.BrakeAmp : drv->PrmWork.ThrottleAmp;
                K = std::max(0.5, D) * amp;
                if (S.LimMode == 0)
                    K += amp * 0.2 * std::min(5.0, std::fabs(S.dv));
                K = std::min(K, 1.0);
            }
        }
    }
    if (S.Phase == 0 && S.ShiftState == 5 && S.p0 > -99.0) {
        if (S.p >= 0.0 && S.p < S.p0) {
            K = ((S.p0 - S.p) * 0.1 + 1.0) * K;
            KVTDrv_TPInit(&S.fK, K);
        } else if (S.p < 0.0) {
            KVTDrv_TPInit(&S.fKe, ae);
            K = std::min(K, 0.25);
            KVTDrv_TPInit(&S.fK, K);
        }
    }
    if (S.K1 < K)
        LongDyn_Lag(&S.fKe, ae, dt, 2.5, 1.25);
    // Slowing down off the course or at the side-slip limit the driver works the pedals gently.
    if (drv->LatDyn.OffState == DrvOff_SlowDown || drv->LatDyn.SideSlipState != 0)
        K = std::min(K, variantS ? 5.0 : 0.5);
    if (S.LimMode == 1)
        K = std::min(K, ae >= 10.0 ? 5.0 / ae : 0.5);
    else if (S.LimMode == 2)
        K = std::min(K, S.K1);
    else if (S.LimMode == 3) {
        const double since = drv->tDrv - S.Mode3T;
        if (since > 0.1 && since < 0.5)
            K = std::min({K, S.K1, variantS ? 1.0 : 5.0});
    }
    if (variantS && S.p < -0.001 && drv->Lim[DrvLim_axBrake] != nullptr) {
        const double ref = LongDyn_Curve(drv->Lim[DrvLim_axBrake], 16.666666666666668);
        if (std::fabs(ref) > 1e-10)
            K /= std::max(1.0, std::fabs(LongDyn_Curve(drv->Lim[DrvLim_axBrake], std::fabs(drv->Sit.v)) / ref));
    }
    const double *ic = drv->LongDyn.IntConst;
    double T = S.K2 > S.Kref ? ic[3] : ic[2];
    if (variantS && S.TolReq == 0)
        T = ic[2];
    if (variantS && S.dvP == 0.0)
        T = S.KTime;
    if (S.LimMode == 1 || passive)
        T = ic[2];
    // Wheel load: a vehicle off the ground gets no gain
    int first = 0, last = 4;
    if (drv->Learn.Remember) {
        if (drv->Learn.PT_Kind == 0)
            last = 2;
        else if (drv->Learn.PT_Kind == 1)
            first = 2;
    }
    bool unloaded = drv->Sit.FzC[first] < 10.0;
    for (int i = first + 1; i < last; i++)
        unloaded = unloaded && drv->Sit.FzC[i] <= 10.0;
    S.KTime = T;
    if (unloaded)
        K = 0.0, T = 0.001;
    S.Kref = ic[0] + (K - ic[0]) * dt / (std::min(T, 0.1) + dt);
    S.KT = K;
    K = LongDyn_Lag(&S.fK, K, dt, T, T / 2.0);
    // Pedal activity damps the gain
    const double pf = LongDyn_Lag(&S.fPf, S.p, dt, 0.0025, 0.00125);
    double act = 0.0;
    if (S.ShiftState == 0 && drv->tDrv - S.ActT > 0.25 && S.aT * S.p > 0.0 && S.CO == 0)
        act = 100.0 * std::fabs(S.p - pf);
    if (S.ShiftState == 0)
        S.ActT = drv->tAcc - (S.p > 0.9 ? 1.0 : 0.0);
    const double a = LongDyn_Lag(&S.fAct, act, dt, 0.5, 0.25);
    S.K = (a >= 0.0 ? std::max(0.1, 1.0 - a) : 1.0) * K;
}

// Preview time and anticipation time, after the target selection.
void previewTime(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dt = drv->dt, p = S.p1;
    const double lo = std::min(L.tPreAcc, L.tPreBra), hi = std::max(L.tPreAcc, L.tPreBra);
    auto start = [&](int dir) {
        S.PDir = dir, S.PDirT = t;
        S.TaDir = dir, S.TaT = t;
    };
    auto pedalRule = [&]() {
        if (p > 0.025 && std::fabs(S.Pt - L.tPreAcc) > 0.001)
            start(+1);
        else if (p < -0.025 && std::fabs(S.Pt - L.tPreBra) > 0.001)
            start(-1);
    };
    if (drv->Dr.PassiveLong) {
        pedalRule();
    } else {
        if ((S.aTL <= 0.0 && S.aT > 0.0) || (S.aTL >= 0.0 && S.aT < 0.0))
            S.aTLatch = 1;
        if (S.aTLatch && S.aT > 0.1) {
            start(+1);
            S.aTLatch = 0;
        } else if (S.aTLatch && S.aT < -0.1) {
            start(-1);
            S.aTLatch = 0;
        } else if (S.PDir == 0 && t - S.PDirT > 2.0 * S.Pt) {
            pedalRule();
        }
    }
    if (S.TaDir != 0 && t - S.TaT > S.Ta && p * S.TaDir > 0.01)
        S.TaDir = 0;
    if (S.PDir != 0) {
        const double goal = S.PDir > 0 ? L.tPreAcc : L.tPreBra;
        // The goal is one of the bounds: the move ends on it, also when dt does not divide the way.
        S.Pt += (goal >= S.Pt ? 1.0 : -1.0) * dt;
        if (S.Pt <= lo || S.Pt >= hi) {
            S.Pt = std::clamp(S.Pt, lo, hi);
            S.PDir = 0;
        }
    }
    S.Pt = std::max(S.Pt, dt); // a zero knowledge preview must not divide by zero
    S.P = S.Pt;
    const double av = std::fabs(drv->Sit.v), vIdle = drv->Learn.vIdle;
    if ((S.Phase >= 2 || (S.Phase == 1 && S.Sub > 3)) && av < vIdle)
        S.P = std::min(S.Pt + 2.0 * (vIdle - av), 2.0 * std::max(L.tPreAcc, dt));
    const double tlo = std::min(L.tPreEng, L.tPreBraD), thi = std::max(L.tPreEng, L.tPreBraD);
    if (S.TaDir != 0)
        S.Ta = std::clamp(S.Ta + S.TaDir * (L.tPreEng >= L.tPreBraD ? 1.0 : -1.0) * dt, tlo, thi);

    // Drive-cycle mode: while the deviations stay well inside the band the driver looks further
    // ahead, which smooths the pedal; near the band edge he looks closer again.
    const double coef = drv->Long.DriveCycle_Coef;
    if (coef > 0.0) {
        const double v = drv->Sit.v, Pm = (S.P + S.DcOff) / 2.0;
        int st = 0;
        double vM, aM, dvM;
        KVTDrv_LongDynZuord(drv, &st, 1, drv->Course.s + Pm * v, t + Pm, v + drv->Sit.ax * Pm, &vM, &aM, &dvM);
        const double band = std::fabs(S.DcBand);
        double r = (std::fabs(S.dv) + std::fabs(dvM) + std::fabs(S.dvP)) * 0.333;
        for (double x : {std::fabs(S.dv), std::fabs(dvM), std::fabs(S.dvP)})
            if (x > band && x > r)
                r = x;
        const double q = (r / std::max(0.001, band)) * (r / std::max(0.001, band));
        if (q < 1.0)
            S.DcOff = std::min(2.0, S.DcOff + (1.0 - q) * coef * dt);
        else
            S.DcOff = std::max(0.0, S.DcOff - (q - 1.0) * dt);
        const double w = std::clamp(v / std::max(1e-6, drv->Learn.vIdle), 0.0, 1.0);
        S.DcOff *= w;
        if (S.DcMargin <= 0.0)
            S.DcOff = 0.0;
        S.P += LongDyn_Lag(&S.fDcOff, S.DcOff, dt, 2.0 * w, w);
    }
}

// Drive-cycle mode: the target is moved towards the profile within a band, never beyond the speed
// the curvature ahead allows.
void driveCycle(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double v = drv->Sit.v, dt = drv->dt;
    int idx = 0;
    const double k1 = std::fabs(drv->LatDyn.CurvDDC), k2 = std::fabs(drv->LatDyn.Kappa3);
    const double k3 = std::fabs(KVTDrv_SDCGetCurv(drv, &idx, 1, drv->Course.s + 5.0 * v));
    const double kMax = std::max({k1, k2, k3});
    const double wv = std::clamp(v / 6.944444444444445, 0.0, 1.0);
    const double kF = DrvTP_Out(&S.fKappa), k3F = DrvTP_Out(&S.fKappa3);
    double T1 = 1.0;
    if (kMax > kF)
        T1 = 0.01;
    else if (k3 <= k3F && (k1 > S.Kappa1L || k1 < 0.5 * kF || k2 < 0.5 * kF))
        T1 = 100.0;
    const double kappa = LongDyn_Lag(&S.fKappa, kMax * wv, dt, T1, T1 / 2.0);
    LongDyn_Lag(&S.fKappa3, k3, dt, 0.5, 0.25);
    S.Kappa1L = k1;
    const double m = std::sqrt(S.aLimY / std::max(0.001, kappa)) - S.vT0;
    double band = drv->Long.DriveCycle_Tol / std::max(0.001, std::cos(std::atan(S.aT0)));
    if (S.aT > -0.1)
        band = -band;
    band *= wv;
    S.DcBand = band, S.DcMargin = m;
    const double c = LongDyn_Lag(&S.fDcCorr, m > 0.0 ? std::min(m, band) : std::min(band, 0.0), dt, 0.5, 0.25);
    S.vT0 += c;
    S.dvP -= c;
}

// Rally driving: in a corner the throttle holds the car at its side-slip limit, the brake keeps the
// front wheels working; on straights the lateral preview comes back to normal.
void rally(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double dt = drv->dt, v = drv->Sit.v;
    int idx = 0;
    const double curv = std::fabs(KVTDrv_SDCGetCurv(drv, &idx, 1, drv->Course.s));
    const double base = drv->Knowl.Lat.tPreview;
    if (curv < 0.01 && S.RallySub < 10) {
        S.RallyMode = 2;
    } else if (curv > 0.01) {
        if (S.RallyMode != 1)
            S.RallySub = 1, S.LatPre = base + 0.5;
        S.RallyMode = 1;
    }
    if (S.RallyMode == 2 && S.LatPre > base)
        S.LatPre = std::max(base, S.LatPre - 0.25 * dt);
    drv->LatDyn.tPreview = S.LatPre;
    if (S.RallyMode == 1) {
        const double p = S.p1;
        if (std::fabs(drv->LatDyn.LatDev) <= 5.0) {
            const double side = drv->LatDyn.CurvDDC >= 0.0 ? -1.0 : 1.0;
            const double r = drv->Sit.BetaPred * side / L.RallySideSlipLim - 1.0;
            if (r >= -0.75) {
                if (r < 0.0)
                    S.RallySub = 7, S.aT = -0.75 - 2.0 * r;
                else if (r < 0.25)
                    S.RallySub = 10, S.aT = -0.75 - 4.0 * r;
                else if (p <= 0.05)
                    S.RallySub = 12;
                else
                    S.RallySub = 11, S.aT = (0.25 - r) * 5.0 - 1.75;
            } else {
                if (S.RallySub < 5) {
                    S.RallyBrake = std::max(0.0, S.RallyBrake - 10.0 * dt);
                    S.RallySub = S.RallyBrake > 0.0 ? 4 : 5;
                } else {
                    S.RallySub = 6;
                }
                S.aT = -r;
            }
            if (S.aT > 0.0) {
                const double *sl = drv->Sit.LongSlip;
                const double d = 2.5 * std::max(sl[2], sl[3]) - 0.5;
                S.aT *= d < 0.0 ? 1.0 : d <= 1.5 ? 1.0 - d : -0.5;
            }
            if (drv->Sit.ax < 0.0)
                S.aT = std::max(S.aT, drv->Sit.ax);
        } else if (p <= 0.05) {
            S.RallySub = 3;
        } else {
            S.RallySub = 2, S.aT = -0.5;
        }
    }
    S.aT = std::clamp(S.aT, -10.0, 10.0);
    S.vT0 = S.vT = std::max(0.0, v + S.P * S.aT);
    drv->LongRallyState = S.RallySub;
}

// The rally brake: the left foot brakes the front wheels against the driven rear ones.
void rallyBrake(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    if (!(drv->Long.Rally_Active && S.RallyMode == 1 && drv->Learn.PT_Kind == 1 && S.Phase == 0)) {
        S.RallyBrake = 0.0;
        return;
    }
    const double *sl = drv->Sit.LongSlip, dt = drv->dt;
    const double m = (sl[2] + sl[3]) / 2.0;
    double x =
        (sl[0] + sl[1]) / 2.0 - std::max(0.0, m - 1.0) - std::max(0.0, -m) + drv->Long.Rally_BrakeSlipCoef * 0.01;
    if (drv->Sit.BetaRate < 0.02)
        x *= std::max(0.0, (drv->Sit.BetaRate - 0.01) * 100.0);
    S.RallyBrake = std::clamp(S.RallyBrake + x * dt + std::min(0.0, drv->Sit.ax + 0.01) * dt, 0.0, 1.0);
    drv->LongDyn.Out.Brake = S.RallyBrake;
}

// Tolerated deviation: a deviation inside the band is left alone; one beyond it is corrected after
// the reaction time, and the correction ends half a second after the deviation has settled.
void tolerance(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double t = drv->tDrv, dt = drv->dt, P = S.P;
    if (drv->Long.DevMax <= 0.001) {
        S.React = 0, S.TolReq = 1, S.TolBand = S.TolOff = 0.0;
        KVTDrv_TPInit(&S.fTolOff, 0.0);
        return;
    }
    const double adv = std::fabs(S.dv);
    double b = drv->Long.DevMax * P;
    if (adv > b)
        b = std::max(0.0, 2.0 * b - adv);
    if ((std::fabs(S.dvP) > b && S.TolReq == 0 && S.React == 0) || S.vT0 < 2.0 * drv->Learn.vIdle + b)
        S.TolReq = 2;
    if (S.TolReq != 0 && S.React == 0) {
        S.React = 1, S.tReact = t, S.TolReq = 0;
        S.tReactDur = std::fabs(drv->LatDyn.LatDev) <= b ? drv->Long.tReact : (2.0 * b - adv) * drv->Long.tReact;
    }
    if (S.React == 1) {
        b = std::fabs(S.dvP);
        if (t - S.tReact >= S.tReactDur)
            S.React = 2, S.TolReq = 2, S.tTolRenew = t;
    }
    if (S.TolReq == 2) {
        if (std::fabs(S.dvPRate) > 1.0 || std::fabs(S.dvP) > 0.75 * b)
            S.tTolRenew = t;
        else if (t - S.tTolRenew > 0.5)
            S.TolReq = 0;
    }
    if (S.React == 2 && S.TolReq == 0)
        S.React = 0;
    S.TolBand = b;
    if (S.TolReq == 0 && t - S.tTolRenew > 4.0)
        S.TolOff = LongDyn_Lag(&S.fTolOff, std::fabs(S.aTRate) > 0.1 ? 0.0 : b, dt, 1.0, 0.5);
    else
        S.TolOff = LongDyn_Lag(&S.fTolOff, 0.0, dt, 20.0, 10.0);
}

// Learning runs: the accelerating and braking previews are tuned from how the speed deviation
// develops over the evaluated course section.
void learnPreview(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    if (!drv->Learn.ControllerDyn)
        return;
    tDrvLearnProc &lp = drv->LearnProc;
    const double s = drv->Course.s, p = S.p1;
    if ((lp.Task == 300 || lp.Task == 310) && lp.Adjusted == 0) {
        if (s < lp.sSecStart) {
            S.LearnD0 = S.dv;
        } else if (s <= lp.sSecEnd) {
            double d = S.dv;
            if ((lp.Task == 300 && S.LearnD0 > 0.0) || (lp.Task == 310 && S.LearnD0 < 0.0))
                d -= S.LearnD0;
            const double ref = 0.01 * drv->Learn.vG2nEng075;
            double *goal = nullptr, now = 0.0;
            int sign = 0, unit = 0;
            if (lp.Task == 300 && p > 0.01) {
                goal = &S.tPreAccGoal, now = L.tPreAcc, unit = 1;
                if (now > 0.4 && d < 0.0 && lp.DevVelAccMax > ref && lp.DevVelAccMax > lp.DevVelAccMaxLast)
                    sign = -1;
                else if (now < 2.9 && d > 0.0)
                    sign = 1;
            } else if (lp.Task == 310 && p < -0.01) {
                goal = &S.tPreBraGoal, now = L.tPreBra, unit = 2;
                if (now > 0.4 && d > 0.0 && lp.DevVelBraMax > ref && lp.DevVelBraMax > lp.DevVelBraMaxLast)
                    sign = -1;
                else if (now < 2.9 && d < 0.0)
                    sign = 1;
            }
            if (sign != 0) {
                *goal = now * (sign > 0 ? 1.1 : 0.9);
                lp.Adjusted = sign * unit;
                (unit == 1 ? lp.nChangeAcc : lp.nChangeBra) += sign;
                if (drv->OperatingMode == 1001)
                    KVTDrv_ThrowEx(10, "Learn preview (t=%.3f s=%.3f): %s %.3f -> %.3f", drv->tDrv, s,
                                   unit == 1 ? "tPreviewAcc" : "tPreviewBra", now, *goal);
            }
        }
    }
    // The working previews move at 0.05 s per second towards their goals.
    const double step = 0.05 * drv->dt;
    auto move = [step](double from, double goal) {
        return from < goal ? std::min(goal, from + step) : std::max(goal, from - step);
    };
    L.tPreAcc = move(S.tPreAcc0, S.tPreAccGoal);
    L.tPreBra = move(S.tPreBra0, S.tPreBraGoal);
    drv->Knowl.Long.tPreviewAcc = L.tPreAcc;
    drv->Knowl.Long.tPreviewBra = L.tPreBra;
}

// Off course, sliding or at the steering limit the driver takes speed off: every step's throttle
// is taken from a speed offset, brake use gives part of it back.
void speedOffset(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const tDrvLatDyn &lat = drv->LatDyn;
    const double v = drv->Sit.v, gas = S.GasL, brake = S.BrakeL;
    const int off = lat.OffState;
    const bool slide = lat.SideSlipState != 0;
    double &o = S.SpeedOffRaw;
    if ((v > 5.0 && (off == 1 || off == 2)) || slide) {
        o -= gas;
        if (lat.SteerLimState == 1) {
            if (brake >= 0.1) {
                if (o < 0.0)
                    o += brake;
                S.SpeedOffT = 1.0;
            } else {
                S.SpeedOffT = 0.5;
            }
        } else if (brake <= 0.0) {
            S.SpeedOffT = 2.0;
        } else {
            if (o < 0.0)
                o += brake;
            S.SpeedOffT = 0.5;
        }
    }
    if (off == 3 && !(gas >= 0.5 && v > 5.0))
        o = 0.0;
    if (off == 0 && std::fabs(o) > 1e-5 && !slide)
        o = 0.0;
    S.SpeedOff = LongDyn_Lag(&S.fSpeedOff, o, drv->dt, S.SpeedOffT, S.SpeedOffT / 2.0);
}

// ADAS pedal limit: an assistance system caps the pedal, the driver follows its demand with a delay
// and at a limited pedal speed.
void adasLimit(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double c = drv->Dr.ReCon.ADAS_LD_Coef, T = drv->Dr.ReCon.ADAS_LD_T, t = drv->tDrv, dt = drv->dt;
    auto inRange = [](double x) { return x >= -1.0 && x <= 1.0; };
    if (!inRange(c) && !inRange(S.AdasCd))
        return;
    if (t <= T || T >= 10.0) {
        S.AdasCd = -99.0;
        S.AdasL = S.p;
        return;
    }
    const double cd = KVTDrv_RBufGet(&L.HistReCon, DrvRBuf_Hold, t - T);
    S.AdasCd = cd;
    if (!inRange(cd)) {
        S.AdasL = S.p;
        return;
    }
    const double rho = T < 0.2 ? 5.0 : 1.0 / T;
    const double step = std::max(1.0, std::min(rho, S.rLim)) * dt;
    if (S.CO == 0) {
        if (S.AdasL > cd + step)
            S.AdasL -= step;
        else if (S.AdasL < cd - step)
            S.AdasL += step;
        else if (std::fabs(cd) < step)
            S.AdasL = 0.0;
    }
    S.p = std::min(S.p, S.AdasL);
    S.r = (S.p - S.p1) / dt;
    S.q = (S.r - S.r1) / dt;
}

// Diagnostic mode 1004: how fast the use of the acceleration diagram grows, and its peaks.
void ggDiagnostic(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double ax = drv->Sit.ax, ay = drv->Sit.ay, av = std::fabs(drv->Sit.v), t = drv->tDrv, dt = drv->dt;
    double lim = ax < 0.0 ? LongDyn_Curve(drv->Lim[DrvLim_axBrake], av)
                          : std::max(LongDyn_Curve(drv->Lim[DrvLim_axAccel], av),
                                     LongDyn_Curve(drv->Lim[DrvLim_ayCurv], std::fabs(drv->LatDyn.CurvDDC)));
    lim = std::max(1e-10, std::fabs(lim));
    double E = KVTDrv_GetGGExpEllipse(ax, ay, lim, S.aLimY);
    if (E >= -0.75) {
        E = 0.0;
        KVTDrv_TPInit(&S.fGGE, 0.0);
    } else {
        E = LongDyn_Lag(&S.fGGE, E, dt, 0.025, 0.0125);
    }
    const double aE = std::fabs(E), aP = std::fabs(S.GGP);
    if (S.GGEabsL > 0.1 && aP > 0.1 && aE > aP) {
        const double rate = LongDyn_Lag(&S.fGGRate, std::max(0.0, (aE - S.GGEabsL) / dt), dt, 0.1, 0.05);
        if (rate > S.GGRateMax)
            S.GGRateMax = rate, S.GGPeakE = E, S.GGPeakV = drv->Sit.v, S.GGPeakT = t;
        S.GGP = E;
    } else {
        KVTDrv_TPInit(&S.fGGRate, 0.0);
        S.GGRateMax = 0.0;
        if (aE <= aP) {
            if (aE <= 0.1 || drv->LatDyn.Ang <= 0.1) {
                S.GGP = 0.0;
            } else if (S.GGP != 999.0) {
                if (drv->Accepted)
                    KVTDrv_ThrowEx(10, "GGExpLearn (t=%f): Vel=%f GGExpLearnID=%f\n", S.GGPeakT, S.GGPeakV * 3.6,
                                   S.GGPeakE);
                S.GGP = 999.0;
            }
        } else {
            S.GGP = E;
        }
    }
    const double jerk = drv->Sit.ayJerk;
    if (aE > 0.1 && jerk * S.ayJerkL < 0.0 && drv->Accepted)
        KVTDrv_ThrowEx(10, "GGExpLearn ay_max (t=%f): Vel=%f GGExpLearnID=%f\n", t, drv->Sit.v * 3.6, E);
    S.ayJerkL = jerk;
    S.GGEabsL = aE;
    S.GGE = E;
}

// Throttle slip reduction: the driven wheels' slip beyond the table cuts the target.
void slipReduction(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    if (drv->Long.TractionControl != 1 || S.aT <= 0.0 || L.Reduced || S.Phase == 1 || S.Phase == 2 || S.p1 <= 0.05) {
        S.SlipRed = 0;
        return;
    }
    const double *sl = drv->Sit.LongSlip, *fz = drv->Sit.FzC;
    const double front = fz[0] > fz[1] ? sl[0] : sl[1], rear = fz[2] > fz[3] ? sl[2] : sl[3];
    double slip = std::max(front, rear);
    if (drv->Learn.Remember && drv->Learn.PT_Kind == 0)
        slip = front;
    else if (drv->Learn.Remember && drv->Learn.PT_Kind == 1)
        slip = rear;
    const double sMax = std::max(1e-6, LongDyn_Curve(L.LinSlipLong, drv->Sit.v));
    const double x = (slip - sMax) / sMax;
    const double t = drv->tDrv;
    double excess;
    if (x < 0.0) {
        excess = 0.0;
    } else if (x > 5.0) {
        excess = 5.0;
        S.aT = 0.0;
    } else {
        excess = x;
        S.aT *= std::max(0.0, 1.0 - 0.2 * x);
    }
    // A saturated excess activates again: the 5 s hold runs from the last saturation. The note
    // is written once per activation from off, not every cycle of a wheel that spins on.
    if ((S.SlipRed == 0 && excess > 0.01) || x > 5.0) {
        if (S.SlipRed == 0 && drv->Accepted)
            KVTDrv_ThrowEx(100,
                           "Slip reduction (ASR) active (t=%.3f s=%.3f slip_krit=%.3f%%, SlipxMax=%.3f%%), throttle "
                           "will be reduced.",
                           t, drv->Course.s, 100.0 * sMax, 100.0 * slip);
        S.SlipRedT = t;
        S.SlipRed = 1;
    } else if (S.SlipRed == 1 && excess < 1e-5 && t - S.SlipRedT > 5.0) {
        S.SlipRed = 0;
    }
}

} // namespace

extern "C" {

void KVTDrv_LongDynZuord(tKVTDrv *drv, int *state, int flag, double s, double t, double v, double *vDes, double *aDes,
                         double *dvOut)
{
    tDrvLongDyn &L = drv->LongDyn;
    switch (L.ControlMode) {
    case 0: {
        *vDes = KVTDrv_SDVGetVel(drv, state, 1, s);
        *aDes = KVTDrv_SDVGetax(drv, state, 1, s);
        break;
    }
    case 2:
    case 3:
        L.UserReq.s = s;
        L.UserReq.sRel = s - drv->Course.s;
        L.UserReq.t = L.ControlMode == 3 ? t - drv->tDrv : t; // a function of time gets the time ahead
        if (L.UserFunc != nullptr)
            L.UserFunc(L.UserData, &L.UserReq);
        *vDes = L.UserReq.v;
        *aDes = L.UserReq.ax;
        break;
    default:
        KVTDrv_ThrowEx(400, "Confusion in lod->ControlMode.");
        KVTDrv_ReportEnd(drv, 400, "KVTDrv_LongDynZuord");
        return;
    }
    if (L.ControlMode == 0 && !L.Reduced && !drv->Learn.VehicleLimits && !drv->Learn.ControllerDyn && flag) {
        const tDrvReCon &rc = drv->ReCon;
        if (rc.DriveMode == 3) {
            *vDes = std::fabs(rc.Speed);
        } else if (rc.DriveMode == 2) {
            *vDes = 0.0;
        } else if (rc.DriveMode == 1) {
            L.S.ProfLimit = rc.Speed < *vDes;
            if (L.S.ProfLimit)
                *vDes = std::fabs(rc.Speed), *aDes = 0.0;
        }
    }
    *dvOut = v - *vDes;
}

void KVTDrv_LongDynSpeedCorr(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double v = drv->Sit.v, ax = drv->Sit.ax, ay = drv->Sit.ay, s = drv->Course.s, t = drv->tDrv;
    const double dt = drv->dt;
    const double *sl = drv->Sit.LongSlip;
    S.OuterSlip =
        ay < 0.0 ? std::max(std::fabs(sl[0]), std::fabs(sl[2])) : std::max(std::fabs(sl[1]), std::fabs(sl[3]));
    S.tPreAcc0 = L.tPreAcc, S.tPreBra0 = L.tPreBra;
    limits(drv);
    const bool limitDriving = drv->Long.DrivMaxSpeed || drv->Learn.MaxSpeed;
    if (limitDriving)
        KVTDrv_LongDynOptimize(drv);
    int st = 0;
    double a;
    if (t > 0.0)
        KVTDrv_LongDynZuord(drv, &st, 1, s, t, v, &S.vS, &a, &S.dv);
    // In limit driving the driver looks further ahead where the course turns by more than 60 degrees
    // over the preview (the optimisation's course angle): the preview point, the target and the
    // target acceleration use the stretched preview Pe; the limits and bands keep P.
    S.Peff = S.P;
    if (limitDriving)
        S.Peff = S.P * (1.0 + std::max(0.0, 2.0 * (drv->Opt.CourseAng - 1.04719752)) * 0.25);
    const double P = S.P, Pe = S.Peff;
    const double dist = LongDyn_Lag(&S.fPrevDist, std::max(0.5, v * Pe), dt, 0.1, 0.05);
    S.sPrevPos = std::max(S.sPrevPos, s + dist);
    const bool shifting = S.ShiftReq != 0;
    S.vP = LongDyn_Lag(&S.fvP, std::max(0.0, v + ax * Pe), dt, shifting ? 1.0 : 0.05, shifting ? 0.5 : 0.025);
    KVTDrv_LongDynZuord(drv, &st, 1, S.sPrevPos, t + Pe, S.vP, &S.vT0, &S.aT0, &S.dvP);
    if (drv->Long.DriveCycle_Coef > 0.0)
        driveCycle(drv);
    S.dvPRate = LongDyn_Lag(&S.fDvPRate, (S.dvP - S.dvPL) / dt, dt, 1.0, 0.5);

    tolerance(drv);

    gainAdapt(drv, true);

    // Shift look-ahead
    S.H = S.Phase == 0 ? std::max(P, L.tA) : P;
    const double H = std::max(S.H, dt);
    if (L.ControlMode < 4) {
        double vTs, aTs, dvs;
        KVTDrv_LongDynZuord(drv, &st, 1, std::max(6.0, v * H) + s, t + H, v, &vTs, &aTs, &dvs);
        if (L.ControlMode == 0) {
            if (vTs > v)
                vTs = std::min(vTs, std::max(0.7222222222222223, v + S.aLimA * H));
            else
                vTs = std::max(vTs, std::max(0.7222222222222223, v - S.aLimB * H));
        }
        S.vTs = vTs;
        S.aTs = (vTs - v) / H;
        S.dvShift = dvs;
    }

    // Target speed
    S.vT = S.vT0;
    const tDrvReCon &rc = drv->ReCon;
    const bool full = !L.Reduced && !drv->Learn.VehicleLimits && !drv->Learn.ControllerDyn;
    if (full && (rc.DriveMode == 1 && S.ProfLimit)) {
        const double vR = std::fabs(rc.Speed), vL = L.vRateLim;
        if (vR > vL)
            a = S.aLimA, S.vT = std::min(vR, vL + Pe * a);
        else if (vR < vL)
            a = -S.aLimB, S.vT = std::max(vR, vL + Pe * a);
        else
            a = 0.0, S.vT = vR;
        S.aTs = a;
    } else if (full && rc.DriveMode == 3) {
        const double vR = std::fabs(rc.Speed), vL = L.vRateLim, aR = std::fabs(drv->Dr.ReCon.Accel);
        if (vR > vL)
            S.vT = std::min(vR, vL + Pe * aR), S.aTs = aR;
        else if (vR < vL)
            S.vT = std::max(vR, vL - Pe * aR), S.aTs = aR;
        else
            S.vT = vR, S.aTs = 0.0;
    }
    S.vT += (S.dvP < 0.0 ? -1.0 : 1.0) * S.TolOff;

    // The vehicle's acceleration limit on the target
    const double speedOffsets = drv->Dr.SpeedOffset + drv->ReCon.SpeedOffset; // the host's and the pass's
    if (full && !limitDriving && S.vT > v && S.vT > 0.2777777777777778) {
        const double aL = rc.DriveMode == 3 ? std::fabs(drv->Dr.ReCon.Accel) : S.aLimA;
        const double vLim = aL * P + v - speedOffsets;
        if (S.vT > vLim && ((rc.DriveMode == 1) || (rc.DriveMode == 0 && !S.FullThrottle)))
            S.AccLimited = 1;
        if (S.AccLimited && S.vT > vLim) {
            S.dv = 0.0;
            S.vT = vLim;
            S.aTs = aL;
            S.dvP = (ax - aL) * P;
        } else if (S.vT <= vLim && S.Phase == 0) {
            S.AccLimited = 0;
        }
    } else if (S.Phase == 0) {
        S.AccLimited = 0;
    }
    speedOffset(drv);
    S.aT = std::min(2.0 * S.aLimA, (S.vT + speedOffsets + S.SpeedOff - v) / Pe);
    if (drv->Long.Rally_Active)
        rally(drv);
    slipReduction(drv);
    S.aTRate = (S.aT - S.aTL) / dt;
    learnPreview(drv);
}

void KVTDrv_LongDynAccContModifyDP(tKVTDrv *drv)
{
    gainAdapt(drv, false);
}

void KVTDrv_LongDynDerivsControl(tKVTDrv *drv, int direction)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double dt = drv->dt;
    S.r = std::clamp((S.p - S.p1) / dt, -S.rLim, S.rLim);
    S.q = std::clamp((S.r - S.r1) / dt, -S.qLim, S.qLim);
    double p = S.p1 + S.r * dt;
    const double M = S.M;
    if (direction == 1)
        p = S.p1 >= 0.0 ? std::clamp(p, 0.0, M) : std::min(M, std::max(S.p1, p));
    else if (direction == -1)
        p = S.p1 > 0.0 ? std::min(S.p1, std::max(-M, p)) : std::clamp(p, -M, 0.0);
    else
        p = std::clamp(p, -M, M);
    S.p = p;
}

void KVTDrv_LongDynEval(tKVTDrv *drv)
{
    if (drv->Long.Active == 0)
        return;
    tDrvLongDyn &L = drv->LongDyn;
    beginStep(drv);
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dt = drv->dt, v = drv->Sit.v, ax = drv->Sit.ax;
    const tDrvReCon &rc = drv->ReCon;
    S.n = drv->Sit.rotvEngine;

    // 1. Target and error
    if (L.ControlMode == 0 || L.ControlMode == 2 || L.ControlMode == 3) {
        if (rc.DriveMode == 2) {
            const double d = std::max(0.01, rc.Decel);
            limits(drv);
            gainAdapt(drv, false);
            S.dv = 0.0;
            S.aT = -d;
            S.e = ax + d;
            S.vT = S.vT0 = S.vTs = std::max(0.0, v - S.P * d);
            S.aTs = -d;
            S.dvP = std::max(0.0, (ax + d) * S.P);
        } else {
            KVTDrv_LongDynSpeedCorr(drv);
            S.e = ax - S.aT;
        }
    } else {
        limits(drv);
        gainAdapt(drv, false);
        if (rc.DriveMode == 4 || rc.DriveMode == 5) {
            const double a = drv->Dr.ReCon.Accel;
            S.aT = S.aTs = a;
            S.vT = S.vT0 = S.vTs = std::max(0.0, v + S.P * a);
            S.e = ax - a;
        } else {
            const double t1 = L.AccProf[0], a1 = L.AccProf[1], t2 = L.AccProf[2], a2 = L.AccProf[3];
            const double ta = drv->tAcc;
            const double a = ta < t1    ? a1
                             : ta >= t2 ? a2
                                        : a1 + (a2 - a1) * 0.5 * (1.0 - std::cos(kPi * (ta - t1) / (t2 - t1)));
            S.aT = S.aTs = a;
            S.vT = S.vT0 = std::max(0.0, v + S.P * a);
            // The gear decisions look a shift's duration further ahead, outside a start.
            const double H = S.P + (startPhase(S) ? 0.0 : drv->DecShift.tSwitchGear);
            S.vTs = std::max(0.0, v + H * a);
            S.e = std::clamp(ax - a, -20.0, 20.0);
        }
    }
    if (drv->Dr.PassiveLong)
        S.e = 0.0;
    S.e = LongDyn_Lag(&S.fE, S.e, dt, 0.01, 0.005);
    if (rc.DriveMode == 5 || rc.DriveMode == 3 || LongDyn_StopsBackward(drv))
        S.aT = 0.0;

    // 2. Preview time
    previewTime(drv);

    // 3. Anticipation
    const bool quiet = startPhase(S) || S.ShiftReq != 0 || S.CO != 0 || v <= 1.0;
    const double de = LongDyn_Lag(&S.fDe, quiet ? 0.0 : (S.e - S.eL) / dt, dt, 0.05, 0.025);
    double e = S.e;
    if (e * de < 0.0)
        e += std::clamp(de * (S.SlipRed ? std::max(0.3, S.Ta) : S.Ta), -5.0, 5.0);

    // 4., 5. Start-up, clutch and gears
    KVTDrv_LongDynStartingLogic(drv);
    if (!drv->Dr.PassiveLong && LongDyn_DriverShifts(drv) && t > 0.01) {
        KVTDrv_LongDynDecShift(drv);
    } else {
        if (drv->Dr.PassiveLong)
            LongDyn_FollowHost(drv);
        S.GearT = S.Gear;
    }

    // 6. Parking brake
    if (drv->DecShift.UseBrakePark != 0) {
        double &out = L.Out.BrakePark;
        // Released (state 0): a filter left below the output (a rise cut at 1) restarts there first,
        // so that the release begins from the lever where it stands, on the next step.
        auto release = [&]() {
            if (S.fPark.s1 < out)
                KVTDrv_TPInit(&S.fPark, out);
            else
                out = std::max(0.0, LongDyn_Lag(&S.fPark, 0.0, dt, 0.1, 0.05));
        };
        if (!LongDyn_DriverShifts(drv)) {
            if (S.Park == 0 && v < 0.1)
                S.Park = 1;
            if (S.Park == 1) {
                out = t < 0.1 ? KVTDrv_TPInit(&S.fPark, 1.0) : std::min(1.0, LongDyn_Lag(&S.fPark, 1.0, dt, 0.1, 0.05));
                if (L.Out.Gas > 0.01)
                    S.Park = 2;
            } else if (S.Park == 2) {
                const double x = LongDyn_Lag(&S.fPark, -0.1, dt, 0.2, 0.1);
                const double y = x >= 0.0 ? LongDyn_Lag(&S.fPark, -0.1, dt, 0.2, 0.1) : x;
                if (y >= 0.001) {
                    out = y;
                } else {
                    out = 0.0;
                    KVTDrv_TPInit(&S.fPark, 0.0);
                    S.Park = 3;
                }
            } else if (S.Park == 3) {
                if (v > 0.1)
                    S.Park = 0;
            } else {
                release();
            }
        } else if (S.Phase == 2 && S.ShiftState == 5) {
            double x =
                S.c >= 0.99 ? LongDyn_Lag(&S.fPark, out, dt, 0.1, 0.05) : LongDyn_Lag(&S.fPark, 0.0, dt, 0.2, 0.1);
            if (x < 0.01)
                S.Park = 0;
            out = std::clamp(x, 0.0, 1.0);
        } else if ((S.Phase == 1 || S.Phase == 2) && !(S.Phase == 1 && S.ShiftState == 5)) {
            if (v < 0.1)
                S.Park = 1;
            if (S.Park == 1)
                out = std::min(1.0, LongDyn_Lag(&S.fPark, 1.0, dt, 0.1, 0.05));
        } else {
            S.Park = 0;
            release();
        }
    }

    // 7. Smoothness
    if (S.ShiftReq == 0) {
        double sigma = 1.0;
        if (L.SmoothTerm > 0.0) {
            const double kA = std::max(0.5, 1.0 - std::fabs(S.q) / (0.5 * S.qLim));
            const double kB = std::min(1.0, S.r1 * S.r1 + 1.01 - L.SmoothTerm);
            const double lam = std::clamp((2.0 * v - 10.0) / 5.0, 0.0, 1.0);
            const double mu = std::clamp(3.0 - S.dvP, 0.0, 1.0);
            sigma = (lam * kA * kB + (1.0 - lam)) * mu + (1.0 - mu);
        }
        const double Lt = drv->Long.SmoothThrottleLimit;
        if (Lt < 1.0) {
            const double x = (Lt - 1.5 * S.p1) / std::max(0.001, Lt);
            if (x < 0.0 && e < 0.0)
                sigma *= std::clamp(2.5 * x + 1.0, 0.0, 1.0);
        }
        S.sigma = LongDyn_Lag(&S.fSigma, std::clamp(sigma, 0.0, 1.0), dt, 1.0, 0.5);
    } else {
        S.sigma += 10.0 * dt;
    }

    // 8. Dead time
    S.Td = S.Td < dt ? dt : 0.01;
    const double Td = S.Td;

    // 10. Integral law
    const double w = -S.K * e * S.sigma * Td;
    S.I = S.IL + w * dt;
    const double wp = (S.I - histI(drv, t - Td)) / Td;
    S.u = KVTDrv_TPOPVEval(&S.fTarget, 1, histU(drv, t - Td) + wp, dt, 0.1);

    // 11. Accuracy
    if (S.Phase == 0 && drv->Long.AccuracyCoef < 0.999 && v > 5.0) {
        const double lam = (2.0 * v - 10.0) / 5.0;
        const double T = lam < 0.0 ? 99.0 : lam <= 1.0 ? lam * L.AccGain + (1.0 - lam) * 99.0 : L.AccGain;
        S.u = KVTDrv_TPOPVEval(&S.fTarget, 1, 0.0, dt, T / std::max(0.001, S.sigma));
    }

    // 12., 13. Target dynamics and limiting modes
    S.ru = (S.u - S.uL) / dt;
    S.qu = (S.ru - S.ruL) / dt;
    const int modeBefore = S.LimMode;
    if (std::fabs(S.qu) > S.qLim) {
        if (S.LimMode != 3)
            S.Mode3T = t;
        S.LimMode = 3;
        S.q = sgn(S.qu) * S.qLim;
        S.r = S.r1 + S.q * dt;
    } else {
        if (modeBefore == 3 || modeBefore == 2 || modeBefore == 1) {
            const double off = (S.p1 - S.uL) + (S.r1 - S.ruL) * dt;
            KVTDrv_TPOffset(&S.fTarget, off);
            S.histOffU += off;
            S.u += off;
            S.uL += off;
        }
        S.LimMode = 0;
        S.q = S.qu;
        S.r = S.r1 + S.qu * dt;
        if (std::fabs(S.r) > S.rLim) {
            S.LimMode = 2;
            S.r = sgn(S.r) * S.rLim;
            S.q = 0.0;
            KVTDrv_TPInit(&S.fDamp, 0.0);
            KVTDrv_TPInit(&S.fDampT, 10.0);
        }
    }

    // 14. Free or speed-limited pedal
    S.p = S.p1 + S.r * dt;
    if (S.LimMode == 0) {
        const double a = 10.0 * std::fabs(S.q) / S.qLim;
        const double tau =
            a < 1.0 ? LongDyn_Lag(&S.fDampT, 1.0, dt, 0.01, 0.005) : LongDyn_Lag(&S.fDampT, a, dt, 0.01 * a, 0.005 * a);
        double d = (S.r1 - S.ruL) + (S.q1 - S.quL) * dt * 100.0;
        if (std::fabs(d) < 1e-8)
            d = 0.0;
        const double tf = std::max(tau, 1e-6);
        S.p -= LongDyn_Lag(&S.fDamp, d, dt, tf, tf / 2.0) * dt;
    }

    // 15. Final limits
    S.r = (S.p - S.p1) / dt;
    S.q = (S.r - S.r1) / dt;
    if (std::fabs(S.q) > S.qLim) {
        S.q = sgn(S.q) * S.qLim;
        S.r = S.r1 + S.q * dt;
        S.p = S.p1 + S.r * dt;
    }
    if (std::fabs(S.p) >= S.M) {
        S.LimMode = 1;
        S.p = sgn(S.p) * S.M;
        S.r = S.q = 0.0;
    }

    // 16.-18. Start phases, gear changes
    LongDyn_StartPedal(drv);
    adasLimit(drv);
    LongDyn_ShiftThrottle(drv);

    // 19. Pedal speed limit schedule
    const tKVTDrvKnowlLong &kl = drv->Knowl.Long;
    double target;
    if (S.p > 0.0)
        target = S.r > 0.0 ? kl.ThrottleVelPush : kl.ThrottleVelRelease;
    else
        target = S.r <= 0.0 ? kl.BrakeVelPush : kl.BrakeVelRelease;
    if (S.Restore) {
        S.p = std::clamp(S.p, 0.0, S.M);
        target = S.r > 0.0 ? kl.ThrottleVelPush : kl.ThrottleVelRelease;
    }
    S.rLim = std::max(1e-6, LongDyn_Lag(&S.fRLim, std::fabs(target), dt, 0.05, 0.025));

    // 20. Pedal change-over
    const double dtAB = drv->Long.dtAccBrake;
    if (S.Phase >= 2 || S.Restore) {
        if (S.CO == 0)
            S.COMax = 0.0;
    } else if (S.CO == 0 && S.COMax > 0.01 && t - S.COT > dtAB + 0.01 && std::fabs(S.p) > 1e-6 &&
               std::fabs(S.p2) > 1e-6 && S.p * S.p2 < 0.0) {
        S.CO = S.p <= 0.0 ? -1 : 1;
        S.COT = drv->tAcc;
        if (S.CO == -1 && drv->Long.dtAccBrakeKind == 0)
            S.COT -= std::fabs(S.r) / std::max(1.0, S.rLim) * dtAB;
    }
    if (S.CO != 0) {
        if (t - S.COT < dtAB) {
            S.p = 0.0;
            KVTDrv_LongDynDerivsControl(drv, S.CO);
        } else {
            const bool seeded = dtAB > 0.0;
            S.CO = 0;
            S.COMax = 0.0;
            if (seeded)
                KVTDrv_LongDynReInitControl(drv);
        }
    } else if (S.Phase < 2 && !S.Restore) {
        S.COMax = std::max(S.COMax, std::fabs(S.p));
    }

    // 21. Engine-drag braking
    if (drv->Long.DragTorqueBraking == 1 && rc.Decel < 1.5 * drv->Learn.axDragG1 && drv->Dr.ReCon.StopTask == 1 &&
        S.p > -0.1 * dt && S.p < 0.1 && S.c == 0.0)
        S.p = std::max(0.0, S.p1 - dt);

    // 22. The parking brake holds: no brake pedal
    if (S.Park == 1 && S.p < 0.0 && drv->DecShift.UseBrakePark != 0) {
        S.p = 0.0;
        KVTDrv_LongDynDerivsControl(drv, -1);
    }

    // 23. Manual-gearbox throttle release
    if (LongDyn_DriverShifts(drv) && (S.Phase == 0 || S.Phase == 1)) {
        if (S.ManThr == 0 && S.p1 > 0.0001 && S.GearT == 0)
            S.ManThr = 1, S.ManThrT = t;
        else if (S.ManThr == 0 && S.p1 > 0.0001 && S.c > 0.99)
            S.ManThr = 2, S.ManThrT = t;
        if (S.ManThr == 1) {
            if (S.p1 > 1e-6)
                S.ManThrT = t;
            if (S.p <= 1e-6 && t - S.ManThrT > 0.1)
                S.ManThr = 0;
            else
                S.p = std::max(std::min(S.p1, 0.0), std::max(0.0, S.p1 - 5.0 * dt));
        } else if (S.ManThr == 2) {
            S.p = std::max(0.0, S.p1 - 100.0 * dt);
            if (t - S.ManThrT >= 10.0 * dt)
                S.ManThr = 3;
        } else if (S.ManThr == 3 && S.c < 0.1) {
            S.ManThr = 0;
        }
    }

    // 24. Final rate limit
    S.r = std::clamp((S.p - S.p1) / dt, -S.rLim, S.rLim);
    S.q = std::clamp((S.r - S.r1) / dt, -S.qLim, S.qLim);
    S.p = std::clamp(S.p1 + S.r * dt, -S.M, S.M);

    // 25. Outputs
    tDrvLongOut &o = L.Out;
    if (S.p <= 0.0) {
        o.Gas = 0.0;
        o.Brake = o.BrakeLever = -S.p;
        if (drv->OperatingMode == 2302 || drv->OperatingMode == 2303) {
            const double aB = drv->Learn.Remember ? S.aKnB : 10.0;
            o.Brake = o.BrakeLever = std::clamp(v / 2.78, 0.1, 1.0) * std::clamp(-S.aT / aB, 0.0, 1.0);
        }
    } else {
        o.Gas = S.p;
        o.Brake = o.BrakeLever = 0.0;
        if ((drv->OperatingMode == 2301 || drv->OperatingMode == 2303) && S.ShiftReq == 0)
            o.Gas = std::clamp(S.aT / (drv->Learn.Remember ? S.aKnA : 5.0), 0.0, 1.0);
    }
    rallyBrake(drv);
    o.Clutch = std::clamp(S.c, 0.0, 1.0);
    o.GearNo = S.Gear;
    o.GearNoTrgt = S.GearT;

    if (drv->OperatingMode == 1004)
        ggDiagnostic(drv);

    // Values a host reads
    L.DevVel = S.dv;
    L.vTarget = S.vTs;
    L.axTarget = S.aTs;
    L.tPreview = S.P;
    L.sPreview = S.sPrevPos;
    L.ShiftState = S.ShiftState;
    drv->LongStartState = S.Phase;
}

} // extern "C"
