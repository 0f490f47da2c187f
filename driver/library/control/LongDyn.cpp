// LongDyn.cpp — the longitudinal controller's set-up, state reset, re-seeding and release.
#include "LongDyn.h"

#include "KVTDrvPriv.h"
#include "LongDynPriv.h"
#include "SDV.h"

#include <algorithm>
#include <cmath>

namespace {

// The context is fixed to the initialisation, so the helper suits messages of that function and
// its helpers alone.
void report(tKVTDrv *drv, int level, const char *text)
{
    KVTDrv_ThrowEx(level, "%s", text);
    KVTDrv_ReportEnd(drv, level, "KVTDrv_LongDynInit");
}

// The new value's line is a format of newV, or a fixed text when newFmt is null.
void correction(tKVTDrv *drv, const char *what, const char *oldFmt, const char *newFmt, double oldV, double newV,
                const char *newText = nullptr)
{
    // Each format must take one double. Without newFmt the value newV is ignored and newText must
    // be given. The setting itself is changed by the caller beforehand; this function just
    // reports.
    KVTDrv_ThrowEx(100, "%s", what);
    KVTDrv_ThrowEx(10, oldFmt, oldV);
    if (newFmt != nullptr)
        KVTDrv_ThrowEx(10, newFmt, newV);
    else
        KVTDrv_ThrowEx(10, "%s", newText);
    KVTDrv_ReportEnd(drv, 100, "KVTDrv_LongDynInit");
}

// Shift timing from the shifting time and its asymmetry coefficient (stored back bounded).
void shiftTiming(tKVTDrv *drv)
{
    // Held by reference, so the bounding below also changes the stored setting.
    double &c = drv->DecShift.tSwitchGear_asCoef;
    double f1, f2, f3;
    // The fixed factors are the formulas of the next branch at 0.99. At 1 all three times would
    // coincide at T; the bound keeps tA < tB < tC.
    if (c >= 0.99) {
        c = 0.99;
        f1 = 1.66, f2 = 1.99, f3 = 2.485;
    } else if (c > 0.0) {
        f1 = 2.0 * c / 3.0 + 1.0, f2 = c + 1.0, f3 = 1.5 * c + 1.0;
    } else if (c >= -0.99) {
        // A negative coefficient shortens all three times by one common factor, -0.5 to half. The
        // lower bound of -0.99 keeps them above zero for a positive shifting time.
        f1 = f2 = f3 = c + 1.0;
    } else {
        c = -0.99;
        f1 = f2 = f3 = 0.010000000000000009;
    }
    // For T = 1 s a coefficient of 0 gives 0.4, 0.5 and 0.6 s; 0.5 gives 0.7, 0.75 and 0.8 s, so
    // the steps move later and closer together.
    const double T = drv->DecShift.tSwitchGear;
    drv->LongDyn.tA = 0.4 * T * f3;
    drv->LongDyn.tB = 0.5 * T * f2;
    drv->LongDyn.tC = 0.6 * T * f1;
}

tDrvSpline *splineOver(int n, const float *x, const float *y)
{
    // A curve over at least five points is smoothed; shorter tables are linear.
    return n >= 5 ? KVTDrv_SpGen(n, x, y, 0) : KVTDrv_LinIntGen(n, x, y);
}

// The slot takes over the new curve and the old one is deleted, even when the new pointer is null.
// A failed build therefore leaves a null slot, which the callers test for. The curve passed in
// must not be the one already in the slot.
void replace(tDrvSpline *&slot, tDrvSpline *sp)
{
    KVTDrv_SpDelete(slot);
    slot = sp;
}

// The working acceleration table and the curves over it; false when one cannot be built.
bool characteristics(tKVTDrv *drv)
{
    // Three cases: remembered knowledge in limit driving uses the learned table; remembered
    // knowledge otherwise uses the standard table and keeps the learned limits as separate curves;
    // without remembered knowledge the standard table is also written into the knowledge.
    tDrvLongDyn &L = drv->LongDyn;
    tKVTDrvKnowlVehicle &kv = drv->Knowl.Vehicle;
    const bool remember = drv->Learn.Remember != 0;
    const bool limitDriving = drv->Long.DrivMaxSpeed != 0 || drv->Learn.MaxSpeed != 0;
    const int nG = std::clamp(drv->DecShift.nFGears, 0, KVTDRV_NGEARS);

    // The learned engine speeds count gears from 1 and the shifting limits from 0, hence the
    // offset: index 0 goes to row 1.
    if (!remember) {
        for (int k = 0; k < nG; k++) {
            drv->Learn.NEngMin_S[k + 1] = drv->DecShift.nEngineMin[k];
            drv->Learn.NEngMax_S[k + 1] = drv->DecShift.nEngineMax[k];
        }
        L.KnowlAccA = 5.0;
        L.KnowlAccB = 10.0;
    }
    if (remember && limitDriving) {
        const int n = std::clamp(kv.Aero.n, 0, KVTDRV_LONG_NTABLE);
        if (n < 5) {
            KVTDrv_ThrowEx(400, "Not enough points for long. acceleration map (nop = %d, min. 5).", n);
            KVTDrv_ReportEnd(drv, 400, "KVTDrv_LongDynInit");
        }
        L.nTable = n;
        const bool rally = drv->Long.Rally_Active != 0;
        for (int i = 0; i < n; i++) {
            L.Tab_v[i] = (float)kv.Aero.v[i];
            L.Tab_a[i] = (float)(kv.Aero.axAccel[i] * kv.Aero.Factor_axAccel);
            // The rally margin is 2 m/ss, but at most half the limit: a deceleration of -8 becomes
            // -6 and -3 becomes -1.5; a lateral limit of 8 becomes 6 and 3 becomes 1.5.
            const double d = kv.Aero.axDecel[i] * kv.Aero.Factor_axDecel, y = kv.Aero.ay[i] * kv.Aero.Factor_ay;
            // The rally driver brakes and corners short of the limits, to keep the car sliding.
            L.Tab_d[i] = (float)(rally ? std::min(0.5 * d, d + 2.0) : d);
            L.Tab_y[i] = (float)(rally ? std::max(0.5 * y, y - 2.0) : y);
        }
        // Shifting at the limit follows the engine speeds learned for it (those not learned stay).
        for (int k = 0; k < nG; k++) {
            if (drv->Learn.NEngMin_S[k + 1] > KVTDRV_NOVALUE)
                drv->DecShift.nEngineMin[k] = drv->Learn.NEngMin_S[k + 1];
            if (drv->Learn.NEngMax_S[k + 1] > KVTDRV_NOVALUE)
                drv->DecShift.nEngineMax[k] = drv->Learn.NEngMax_S[k + 1];
        }
        // The minimum speeds of the higher gears move halfway to that of the first: 300 against
        // 100 rad/s gives 200. The loop starts at 1, so the reference stays unchanged while it is
        // used.
        if (rally && nG > 1)
            for (int k = 1; k < nG; k++)
                drv->DecShift.nEngineMin[k] = 0.5 * (drv->DecShift.nEngineMin[k] + drv->DecShift.nEngineMin[0]);
    } else {
        // The working arrays serve here to build the two limit curves from the learned table and
        // are filled with the standard values right after, so this block has to come first.
        if (remember) {
            const int n = std::clamp(kv.Aero.n, 0, KVTDRV_LONG_NTABLE);
            for (int i = 0; i < n; i++) {
                L.Tab_v[i] = (float)kv.Aero.v[i];
                L.Tab_a[i] = (float)(kv.Aero.axAccel[i] * kv.Aero.Factor_axAccel);
                L.Tab_d[i] = (float)(kv.Aero.axDecel[i] * kv.Aero.Factor_axDecel);
            }
            replace(L.SpAlimit, splineOver(n, L.Tab_v, L.Tab_a));
            if (L.SpAlimit == nullptr)
                report(drv, 302, "Can't generate axAlimit-characteristic.");
            replace(L.SpBlimit, splineOver(n, L.Tab_v, L.Tab_d));
            if (L.SpBlimit == nullptr)
                report(drv, 304, "Can't generate axBlimit-characteristic.");
        }
        // The standard table: flat at the parameter limits from 20 to 510 km/h
        L.nTable = KVTDRV_LONG_NTABLE;
        // Steps of 10 km/h in m/s: index 0 gives 5.56, which is 20 km/h.
        for (int i = 0; i < KVTDRV_LONG_NTABLE; i++) {
            L.Tab_v[i] = (float)(i + 2) * 2.7777777f;
            L.Tab_a[i] = (float)drv->Long.axMax;
            L.Tab_d[i] = (float)drv->Long.axMin;
            L.Tab_y[i] = (float)drv->Long.ayMax;
        }
        // Without remembered knowledge the standard table becomes the knowledge, so both describe
        // the same vehicle from the start.
        if (!remember) {
            kv.Aero.n = KVTDRV_LONG_NTABLE;
            for (int i = 0; i < KVTDRV_LONG_NTABLE; i++) {
                kv.Aero.v[i] = L.Tab_v[i];
                kv.Aero.axAccel[i] = L.Tab_a[i];
                kv.Aero.axDecel[i] = L.Tab_d[i];
                kv.Aero.ay[i] = L.Tab_y[i];
            }
            tKVTDrvKnowlLong &kl = drv->Knowl.Long;
            // Two points with equal values make each slip limit constant over speed.
            kl.nSlipMax = 2;
            kl.SlipMax.v[0] = 2.7777777f, kl.SlipMax.v[1] = 5.5555553f;
            kl.SlipMax.Long[0] = kl.SlipMax.Long[1] = 0.2f;
            kl.SlipMax.Side[0] = kl.SlipMax.Side[1] = 0.2013579f;
        }
    }

    // Curves over the working table
    const int n = L.nTable;
    // A curve that fails is reported and the next one is still built, so one run can name several
    // failures. The verdict follows at the end.
    replace(drv->Lim[DrvLim_axAccel], splineOver(n, L.Tab_v, L.Tab_a));
    if (drv->Lim[DrvLim_axAccel] == nullptr)
        report(drv, 302, "Can't generate axAccel-characteristic.");
    replace(drv->Lim[DrvLim_axBrake], splineOver(n, L.Tab_v, L.Tab_d));
    if (drv->Lim[DrvLim_axBrake] == nullptr)
        report(drv, 304, "Can't generate axBrake-characteristic.");
    replace(drv->Lim[DrvLim_ay], splineOver(n, L.Tab_v, L.Tab_y));
    if (drv->Lim[DrvLim_ay] == nullptr) {
        KVTDrv_ThrowEx(307, "Can't generate ay-characteristic (Spay_vx).");
        KVTDrv_ReportEnd(drv, 306, "KVTDrv_LongDynInit");
    }
    float cx[KVTDRV_LONG_NTABLE], cy[KVTDRV_LONG_NTABLE];
    for (int i = 0; i < n; i++) {
        // Curvature is lateral acceleration over speed squared: 8 m/ss at 20 m/s gives 0.02 1/m.
        // The lower bound of 1 on the square keeps very small speeds from blowing up the quotient.
        cx[i] = (float)(L.Tab_y[i] / std::max((double)L.Tab_v[i] * L.Tab_v[i], 1.0));
        cy[i] = L.Tab_y[i];
    }
    // At a constant lateral limit the curvature falls as speed rises, so the points arrive in
    // descending order and have to be sorted together with their values.
    KVTDrv_SortData(cx, cy, n);
    // Equal curvatures (a flat table) leave no ascending abscissae: such a curve is a constant.
    int m = 0;
    // Compacts the arrays in place; m never passes i, so no unread point is overwritten. Of equal
    // curvatures the first stays: 0.01, 0.01, 0.02 leaves two points. A single remaining point is
    // doubled below with the same value.
    for (int i = 0; i < n; i++)
        if (m == 0 || cx[i] > cx[m - 1])
            cx[m] = cx[i], cy[m] = cy[i], m++;
    if (m == 1)
        cx[1] = cx[0] + 1.0f, cy[1] = cy[0], m = 2;
    replace(drv->Lim[DrvLim_ayCurv], splineOver(m, cx, cy));
    if (drv->Lim[DrvLim_ayCurv] == nullptr) {
        report(drv, 306, "Can't generate ay-characteristic.");
        return false;
    }
    // An error index of 300 or more gives false even if this last curve was built, so the caller
    // stops on the earlier failures as well.
    return drv->ErrInd < 300;
}

void slipTables(tKVTDrv *drv)
{
    // The speeds are copied twice because sorting reorders an array together with its partner;
    // with one shared copy the side slips would lose their speeds. The longitudinal table has
    // floors of 0.001 on speed and slip, the side table takes the values as they are.
    tDrvLongDyn &L = drv->LongDyn;
    const tKVTDrvKnowlLong &kl = drv->Knowl.Long;
    const int n = std::clamp(kl.nSlipMax, 0, KVTDRV_NSLIPMAX);
    float v[KVTDRV_NSLIPMAX], sl[KVTDRV_NSLIPMAX], v2[KVTDRV_NSLIPMAX], ss[KVTDRV_NSLIPMAX];
    for (int i = 0; i < n; i++) {
        v[i] = std::max(kl.SlipMax.v[i], 0.001f);
        sl[i] = std::max(kl.SlipMax.Long[i], 0.001f);
        v2[i] = kl.SlipMax.v[i];
        ss[i] = kl.SlipMax.Side[i];
    }
    KVTDrv_SortData(v, sl, n);
    KVTDrv_SortData(v2, ss, n);
    KVTDrv_LinIntDelete(L.LinSlipLong);
    KVTDrv_LinIntDelete(L.LinSlipSide);
    L.LinSlipLong = KVTDrv_LinIntGen(n, v, sl);
    L.LinSlipSide = KVTDrv_LinIntGen(n, v2, ss);
}

} // namespace

extern "C" {

// The surcharge grows with mass: 0 up to 1000 kg, 0.2 s at 2250 kg, 0.4 s at 3500 kg and 1 s at
// 38000 kg, without a jump at 3500. It is added to the present value, so a second call without
// resetting tPreviewAcc adds it again. The braking preview is overwritten with three quarters of
// the result: 1.5 s at 2250 kg gives 1.7 and 1.275 s.
void KVTDrv_Init_tPreview(tKVTDrv *drv)
{
    const double m = drv->Vehicle.Mass;
    double add = 0.0;
    if (m > 3500.0)
        add = (m - 3500.0) / 34500.0 * 0.6 + 0.4;
    else if (m > 1000.0)
        add = (m - 1000.0) / 2500.0 * 0.4;
    tKVTDrvKnowlLong &k = drv->Knowl.Long;
    k.tPreviewAcc += add;
    k.tPreviewBra = 0.75 * k.tPreviewAcc;
}

// The order carries the data: preview times and gains, the corrections for learning, shift timing
// and vehicle data, the characteristic curves, then the controller state and the speed profile
// built on them. If the curves fail, it returns before the state is set up.
void KVTDrv_LongDynInit(tKVTDrv *drv)
{
    if (drv->Long.Active == 0)
        return;
    tDrvLongDyn &L = drv->LongDyn;
    tKVTDrvKnowlLong &kl = drv->Knowl.Long;
    const bool ctrlDyn = drv->Learn.ControllerDyn != 0;

    if (!drv->HostInit && !drv->Learn.Remember)
        KVTDrv_Init_tPreview(drv);
    if (!ctrlDyn) {
        // The fifth root lifts small coefficients strongly: 0.5 gives 0.87, while 0 and 1 stay.
        L.SmoothTerm = std::pow(std::clamp(drv->Long.SmoothCoef, 0.0, 1.0), 0.2);
        const double a = drv->Long.AccuracyCoef;
        // The fourth power keeps the gain low over most of the range: 0 gives 2 and 0.5 gives
        // 5.125. Just below 0.999 it is about 51.8, and above that it jumps to 99.
        L.AccGain = a > 0.999 ? 99.0 : std::pow(std::clamp(a, 0.0, 1.0), 4) * 50.0 + 2.0;
    } else {
        // Learning the controller dynamics starts from a fixed preview, so a mass surcharge added
        // above is discarded and applied afresh to 1.5 s. The braking value is then derived from
        // the acceleration preview.
        kl.tPreviewAcc = 1.5;
        kl.tPreviewBra = 1.0;
        KVTDrv_Init_tPreview(drv);
        drv->Long.AccuracyCoef = 1.0;
        L.SmoothTerm = 0.0;
        L.AccGain = 99.0;
    }
    // A coefficient of 0 gives half the vehicle's side slip limit, 0.5 the full one. The floor
    // keeps the limit positive.
    L.RallySideSlipLim = std::max(0.01, (drv->Long.Rally_SideSlipCoef + 0.5) * drv->Knowl.Lat.LimitSideSlip);
    L.tPreAcc = kl.tPreviewAcc;
    L.tPreBra = kl.tPreviewBra;
    L.tPreEng = kl.tPreEngDyn;
    L.tPreBraD = kl.tPreBraDyn;

    // Learning needs a driver without delays or tolerances of its own. Each setting is changed and
    // reported only if it deviates, with the old value saved first for the message.
    if (ctrlDyn) {
        if (drv->Long.dtAccBrake > 0.001) {
            const double old = drv->Long.dtAccBrake;
            drv->Long.dtAccBrake = 0.001;
            correction(drv,
                       "Correction of duration of changing accel.-brake (longitudinal controller): For basic learning "
                       "it is set to zero",
                       "  Old duration of changing pedals = %.3f ", "  New duration of changing pedals = %.3f ", old,
                       0.001);
        }
        if (drv->PrmWork.GearHandling && drv->DecShift.tSwitchGear > 0.5) {
            const double old = drv->DecShift.tSwitchGear;
            drv->DecShift.tSwitchGear = 0.5;
            correction(drv,
                       "Correction of time for shifting (longitudinal controller): For basic learning time for "
                       "shifting is set to 0.5s",
                       "  Old time for shifting = %.3f ", "  New time for shifting = %.3f ", old, 0.5);
        }
        if (drv->Long.DevMax != 0.0) {
            const double old = drv->Long.DevMax;
            drv->Long.DevMax = 0.0;
            correction(drv,
                       "Correction of tolerated speed deviation (longitudinal controller): For basic learning "
                       "tolerated speed deviation is set to zero",
                       "  Old tolerated speed deviation = %.3f ", nullptr, old, 0.0,
                       "  New tolerated speed deviation = 0.0 ");
        }
        if (drv->Long.tReact != 0.0) {
            const double old = drv->Long.tReact;
            drv->Long.tReact = 0.0;
            correction(drv,
                       "Correction of reaction time (longitudinal controller): For basic learning reaction time is set "
                       "to zero",
                       "  Old reaction time = %.3f ", nullptr, old, 0.0, "  New reaction time = 0.0 ");
        }
    }
    // Must follow the corrections, since the shifting time may just have been reduced to 0.5 s.
    shiftTiming(drv);
    // While learning, the idle driving speed is at least 5 km/h. Rally driving is switched off
    // before the rally check and the tables read the flag.
    if (drv->Learn.VehicleLimits || ctrlDyn) {
        drv->Learn.vIdle = std::max(drv->Learn.vIdle, 1.3888888888888888);
        drv->Long.Rally_Active = 0;
    }

    tKVTDrvKnowlVehicle &kv = drv->Knowl.Vehicle;
    // The wheel radius divides the vehicle speed when the engine speed is computed, so zero is
    // replaced.
    if (std::fabs(kv.rWheel) < 1e-20) {
        report(drv, 400, "Knowl.Vehc.rWheel = 0, please check your input");
        kv.rWheel = 0.3;
    }
    // A zero final drive would make the computed engine speed zero at every road speed.
    if (std::fabs(kv.iDiff) < 1e-20) {
        report(drv, 400, "Knowl.Vehc.iDiff = 0, please check your input");
        kv.iDiff = 1.0;
    }
    L.rWheel = kv.rWheel;
    L.iDiff = kv.iDiff;
    // The tables are copied with KVTDRV_NGEARS + 1 entries, so the gear number itself is the
    // index, up to and including KVTDRV_NGEARS.
    std::copy(kv.iFGear, kv.iFGear + KVTDRV_NGEARS + 1, L.iFGear);
    std::copy(kv.iBGear, kv.iBGear + KVTDRV_NGEARS + 1, L.iBGear);

    // This is 1000 km/h, far above the 510 km/h where the standard table ends, so the cruising
    // speed does not hold the driver back.
    if (drv->Long.DrivMaxSpeed || drv->Learn.MaxSpeed)
        drv->Long.CruisingSpeed = 277.77777777777777;
    // A run without remembered knowledge stores the preview times it works with and the gear
    // counts, bounded to the table size.
    if (!drv->Learn.Remember) {
        kl.tPreviewAcc = L.tPreAcc;
        kl.tPreviewBra = L.tPreBra;
        kv.nFGear = std::clamp(drv->DecShift.nFGears, 0, KVTDRV_NGEARS);
        kv.nBGear = std::clamp(drv->DecShift.nBGears, 0, KVTDRV_NGEARS);
    }
    if (drv->Long.Rally_Active && drv->Learn.PT_Kind < 1)
        report(drv, 400, "Rally driver only for rear driven cars available.");

    // A run that learns the vehicle limits identifies them over the standard table.
    if (!characteristics(drv))
        return;
    if (drv->ErrInd >= 300)
        return;
    slipTables(drv);
    KVTDrv_LongDynOptInit(drv);

    drv->LearnProc.SlipRef = 0.05;
    // The sportive driver's engine speeds as the run found them, for the end of a learning run.
    std::copy(drv->Learn.NEngMin_S, drv->Learn.NEngMin_S + KVTDRV_NGEARS + 1, drv->LearnProc.NEngMinS0);
    std::copy(drv->Learn.NEngMax_S, drv->Learn.NEngMax_S + KVTDRV_NGEARS + 1, drv->LearnProc.NEngMaxS0);
    L.ModeCopy = L.ControlMode;
    // Needs the wheel radius, final drive, ratios and preview times set above.
    KVTDrv_LongDynInitCont(drv);
    if (L.ControlMode == 0 && drv->Long.Active == 1) {
        KVTDrv_SDVInit(drv, drv->Sit.v);
        // The new profile is adopted at once. The old curve is deleted first, and SpNew is cleared
        // so that the curve has a single owner and is not deleted twice.
        if (drv->SDV.SpNew != nullptr) {
            KVTDrv_SpDelete(drv->SDV.Sp);
            drv->SDV.Sp = drv->SDV.SpNew;
            drv->SDV.SpNew = nullptr;
        }
    }
}

// Seeds the state from what the vehicle and the pedals are doing now, so that the controller takes
// over without a jump. A failed history buffer shows in the error index; the return value is 0
// regardless.
int KVTDrv_LongDynInitCont(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, v = drv->Sit.v;
    // Everything not set below starts at zero, so only values that differ from zero need a line.
    S = tDrvLongState{};
    S.M = 1.0;
    L.SideSlipExcess = -1.0;
    // Neither number is a gear, and the two differ, so the current and the last request do not
    // compare as equal at the start.
    S.GearReq = -99;
    S.GearReqLast = -999;
    S.sStartLook = -99.0;
    S.p0 = -99.0;

    // Preview
    S.P = S.Pt = S.Peff = L.tPreAcc;
    S.aLimY = 5.0;
    S.aLimA = S.aLimB = 1.0;
    S.aLimAMax = S.aLimBMax = 1.0;
    // The point looked at lies v * P ahead: from 100 m at 20 m/s with a preview of 1.5 s it is 130
    // m. The filter starts at the 30 m, so it has no step to settle.
    S.sPrevPos = drv->Course.s + v * S.P;
    KVTDrv_TPInit(&S.fPrevDist, v * S.P);
    KVTDrv_TPInit(&S.fvP, v);
    S.Ta = L.tPreEng;
    S.TolReq = 1;
    S.SpeedOffT = 2.0;
    S.tPreAcc0 = S.tPreAccGoal = L.tPreAcc;
    S.tPreBra0 = S.tPreBraGoal = L.tPreBra;
    S.AdasCd = -99.0;
    S.LatPre = drv->Knowl.Lat.tPreview;
    S.DcMargin = 1.0;

    // Start timing
    S.tShiftStart = S.tStart = t;
    // The last shift counts as finished half a second ago.
    S.tShiftEnd = t - 0.5;
    S.nS = drv->DecShift.nEngineIdle + drv->Knowl.Long.StartRpmOffset;
    KVTDrv_TPInit(&S.fnTf, S.nS);
    S.nTf = S.nS;
    S.c = S.cRaw = std::clamp(drv->Dr.ClutchMan, 0.0, 1.0);
    KVTDrv_TPInit(&S.fClutch, S.c);
    S.c0 = 99.0;

    // Gear
    S.Gear = S.GearT = (int)std::lround(drv->Dr.GearNoAct);
    S.ratio = LongDyn_Ratio(drv, S.Gear);
    // Engine speed demanded by the wheels, signed like the ratio: 15 m/s on a 0.3 m wheel with
    // final drive 4 and ratio 2 gives 400 rad/s.
    S.nW = v / L.rWheel * L.iDiff * S.ratio;
    // The filter starts where the first step puts it, at the speed the wheels turn the engine in
    // the gear the start logic reckons with (gear 1 in neutral): started at 0 it told a rolling
    // car in neutral, or with a gearbox that shifts by itself, that its engine would stall, and
    // the driver stood the car still for a start.
    KVTDrv_TPInit(&S.fnW, v / L.rWheel * L.iDiff * std::fabs(LongDyn_Ratio(drv, S.Gear == 0 ? 1 : S.Gear)));
    // With a shifting time of practically zero the other clutch mode is used.
    S.ClutchMode = drv->DecShift.tSwitchGear <= 0.01 ? 1 : 0;
    S.TakeOver = S.TakeOverRoll = 1;
    S.n = S.nL = drv->Sit.rotvEngine;

    // Gains and pedal chain
    const double k0 = 0.5 * drv->Knowl.Long.ThrottleAmp;
    // All stages of the gain and its filter start equal, so none has to catch up with another.
    S.K = S.K1 = S.K2 = S.Kref = k0;
    S.KTime = L.IntConst[2];
    KVTDrv_TPInit(&S.fK, k0);
    // Gas wins over brake: 0.2 gas with 0.3 brake gives 0.2, and without gas it is -0.3. The whole
    // chain from controller to pedal starts at this value.
    const double p = drv->Dr.GasMan > 0.0 ? drv->Dr.GasMan : -drv->Dr.BrakeMan;
    S.p = S.p1 = S.p2 = S.I = S.IL = S.u = S.uL = p;
    KVTDrv_TPInit(&S.fTarget, p);
    S.Td = 0.01;
    S.sigma = 1.0;
    KVTDrv_TPInit(&S.fSigma, 1.0);

    // Histories
    const double t0 = std::max(drv->tStartActivity, t);
    int rc = KVTDrv_RBufInit(&L.HistU, 203, t0, 0.01, S.u);
    // The first error code is kept, and after a failure the remaining buffers are not set up.
    rc = rc ? rc : KVTDrv_RBufInit(&L.HistI, 204, t0, 0.01, S.I);
    rc = rc ? rc : KVTDrv_RBufInit(&L.HistReCon, 205, drv->tAcc - 0.01, 0.01, -99.0);
    if (rc != 0)
        KVTDrv_ErrIndSet(drv, rc);

    // Both limits are used as magnitudes, whatever sign the knowledge gives them.
    S.rLim = std::fabs(drv->Knowl.Long.ThrottleVelPush);
    KVTDrv_TPInit(&S.fRLim, S.rLim);
    S.qLim = std::fabs(drv->Knowl.Long.ActuatorAccMax);
    S.Park = 0;
    KVTDrv_TPInit(&S.fPark, drv->Dr.BrakeParkMan);
    // Cleared first, then parking brake, gear and clutch are passed through from the present
    // state.
    L.Out = tDrvLongOut{};
    L.Out.BrakePark = drv->Dr.BrakeParkMan;
    L.Out.GearNo = L.Out.GearNoTrgt = S.Gear;
    L.Out.Clutch = S.c;
    // The accepted copies are taken last, when state and outputs are complete; a repeated first
    // step starts from them.
    L.OutC = L.Out;
    L.SC = S;
    return 0;
}

// The caller sets S.p first: integrator, targets and filters all restart from it, while the rates
// restart from zero. Only the working state is changed, so a caller that wants it to survive a
// repeated evaluation copies it to SC, as KVTDrv_LodyReInit does.
void KVTDrv_LongDynReInitControl(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double p = S.p;
    S.r = S.r1 = S.q = S.q1 = 0.0;
    S.ru = S.ruL = S.qu = S.quL = 0.0;
    S.p1 = S.p2 = S.u = S.uL = S.I = S.IL = p;
    KVTDrv_TPInit(&S.fDamp, 0.0);
    KVTDrv_TPInit(&S.fDampT, 0.0);
    KVTDrv_TPInit(&S.fTarget, p);
    // The histories restart at the next accepted step; until then they read as the re-seeded values.
    S.histReset = 1;
    S.histResetU = S.histResetI = p;
    S.histOffU = 0.0;
}

// Smoothed and linear curves have their own delete functions, hence two loops; Learn holds both
// kinds, the first two smoothed and the last two linear. Each pointer is nulled after deletion, so
// a second call does not meet an already deleted curve.
void KVTDrv_LongDynDelete(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    for (int k = 0; k < DrvLim_N; k++) {
        KVTDrv_SpDelete(drv->Lim[k]);
        KVTDrv_SpDelete(drv->LimNew[k]);
        drv->Lim[k] = drv->LimNew[k] = nullptr;
    }
    for (tDrvSpline **sp : {&L.SpAlimit, &L.SpBlimit, &L.Learn[0], &L.Learn[1]}) {
        KVTDrv_SpDelete(*sp);
        *sp = nullptr;
    }
    for (tDrvSpline **sp :
         {&L.LinSlipLong, &L.LinSlipSide, &L.Learn[2], &L.Learn[3], &drv->Opt.GGExpAcc, &drv->Opt.GGExpBrake}) {
        KVTDrv_LinIntDelete(*sp);
        *sp = nullptr;
    }
}

} // extern "C"
