// LongDynShift.cpp — start-up from standstill, the clutch and the gear lever: the start phases, the
// start gear, the clutch law of a launch, the timed shift sequence and the gear decisions.
#include "LongDyn.h"

#include "LongDynPriv.h"

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double k1kmh = 0.2777777777777778;

double engineAt(const tKVTDrv *drv, double v, int g)
{
    const tDrvLongDyn &L = drv->LongDyn;
    return v / L.rWheel * L.iDiff * std::fabs(LongDyn_Ratio(drv, g));
}

// Pressed clutch: towards 1.25, never less than before.
void pressClutch(tDrvLongState &S, double dt)
{
    const double x = LongDyn_Lag(&S.fClutch, 1.25, dt, 0.2, 0.1);
    S.c = std::clamp(std::max(S.c, x), 0.0, 1.0);
    S.cRaw = S.c;
}

void releaseClutch(tDrvLongState &S, double dt, double T1)
{
    S.c = std::clamp(LongDyn_Lag(&S.fClutch, -1.0, dt, T1, T1 / 2.0), 0.0, 1.0);
    S.cRaw = S.c;
}

// Clutch law of a manual launch (start phase 2 from shift state 3 on).
void launchClutch(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double dt = drv->dt, v = drv->Sit.v, n = S.n, idle = drv->DecShift.nEngineIdle;
    const double amp = drv->Knowl.Long.ClutchAmp;
    double x, gIn;
    if (S.ShiftState == 5) {
        const double nr = (n - S.n0) / std::max(1.0, S.n0);
        const double z = LongDyn_Lag(&S.fz, std::max(0.5, nr), dt, 0.1, 0.05);
        const double nd = S.nd;
        double k = nd < 0.0 ? 1.0 - std::fabs(nd) / 50.0 : 1.0 + std::fabs(nd) / 50.0;
        if (std::fabs(nd) > 100.0)
            k = nd < 0.0 ? -1.0 : 3.0;
        x = -z * k;
        const double m = 1.1 * idle - n;
        gIn = m > 6.0 ? -5.0 : m < 0.0 ? 1.0 : 1.0 - m;
    } else {
        x = 0.0;
        gIn = S.nS / std::max(1.0, idle);
    }
    S.G = LongDyn_Lag(&S.fG, gIn, dt, 2.0, 1.0);
    const double vP = v + S.H * drv->Sit.ax;
    if (S.vTs <= vP) {
        if (S.nW > idle)
            x -= (vP - S.vTs) * std::max(0.0, S.p);
        else
            x += 2.0 * (vP - S.vTs) * (1.0 - std::max(0.0, S.p));
    } else {
        x -= std::max(0.0, (n - S.nW) / std::max(1.0, n)) * S.G;
    }
    x *= amp;
    // The release gain fades after each rule that leaves the clutch releasing, and whenever the
    // clutch is pressed again past its engagement start or by the brake.
    auto fade = [&]() { S.G = LongDyn_Lag(&S.fG, 0.0, dt, 0.5, 0.25); };
    auto decay = [&]() {
        if (x < 0.0)
            fade();
    };
    decay();
    if (S.ShiftState == 5) {
        const double m = 0.5 * (S.n0 + idle);
        if (n < m) {
            x += (m - n) * 2.0 * amp / std::max(1.0, m);
            decay();
        }
        if (n < 1.05 * idle)
            x = (1.05 * idle - n) / (1.05 * idle);
    }
    if (n < 0.95 * idle)
        x = 10.0 * (0.95 * idle - n) / (0.95 * idle);
    if (S.c > S.c0 && x > 0.0) {
        x *= std::max(0.010000000000000009, 1.0 - 10.0 * (S.c - S.c0));
        if (S.G > 0.0)
            fade();
    }
    if (S.p < -0.01) {
        x = S.p < -0.02 ? 0.1 : 10.0 * (-S.p - 0.01);
        if (S.G > 0.0)
            fade();
    }
    S.cRaw = std::clamp(S.cRaw + x * dt, 0.0, 1.0);
    S.c = std::clamp(LongDyn_Lag(&S.fClutch, S.cRaw, dt, 0.001, 0.0005), 0.0, 1.0);
}

// Shifting down into the lowest gears on the way to a stop, the clutch stays pressed: the engine
// would only drag the car (gear 2 keeps it unless the driver uses the engine's drag to brake).
bool clutchHeldForStop(const tKVTDrv *drv)
{
    const tDrvLongState &S = drv->LongDyn.S;
    return S.ShiftReq < 0 && drv->Dr.ReCon.StopTask == 1 && S.p <= 0.0 &&
           (S.Gear == 1 || (S.Gear == 2 && drv->Long.DragTorqueBraking == 0));
}

// Timed shift sequence: clutch press, gear change, clutch release.
void shiftSequence(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dtSG = drv->Knowl.Long.dtSwitchGear;
    const int nF = std::clamp(drv->DecShift.nFGears, 1, KVTDRV_NGEARS);
    if (S.ShiftState == 0) {
        S.ShiftState = 2;
        S.p0 = S.p, S.p0T = t;
        S.GearT = S.ShiftReq > 0 ? std::clamp(S.Gear + S.ShiftStep, 1, nF) : std::max(1, S.Gear - S.ShiftStep);
        S.GearSub = 1;
        S.EngageAtSpeed = S.ShiftReq > 0 && (S.Gear == 0 || S.ShiftStep == 0), S.tEngageHold = 0.0;
        if (S.GearT == 1 && S.p <= 0.0 && drv->DecShift.tSSNeutralGear >= 0.0 && S.NeutralState == 0 &&
            S.ShiftReq < 0) {
            S.GearT = 0, S.ShiftState = 7, S.NeutralState = 1;
        }
        if (S.ClutchMode != 0) {
            S.ShiftReq = 0, S.ShiftState = 0, S.tShiftEnd = t, S.Gear = S.GearT;
            return;
        }
    }
    const double offset = S.Phase == 0 ? std::min(0.0, dtSG) : 0.0;
    double ts = t - S.tShiftStart + offset;
    const double T = drv->DecShift.tSwitchGear;
    // A gear let in at speed (put in from neutral, or the one in when the driver took over): the
    // clutch waits pressed while the engine is brought up to the wheels' speed (for at most T); let
    // in at once, it dragged the idling engine up and jolted the car.
    if (S.EngageAtSpeed && S.ShiftState == 4 && ts > L.tC) {
        if (S.tEngageHold == 0.0)
            S.tEngageHold = t;
        if (S.n + S.nd * L.tPreEng < S.nW - 10.0 && t - S.tEngageHold < T)
            S.tShiftStart = t + offset - L.tC, ts = L.tC;
        else
            S.EngageAtSpeed = 0; // from here on the clutch is let in
    }
    if (ts < 0.0) {
        S.c = std::max(S.c, 0.0);
    } else if (ts <= L.tA) {
        S.c = std::max(S.c, (1.0 - std::cos(kPi * ts / L.tA)) / 2.0);
    } else if (ts <= L.tC) {
        S.c = 1.0;
        if (S.GearSub == 1 && S.Gear != S.GearT)
            S.GearSub = 2;
    } else if (S.ShiftState > 5 || clutchHeldForStop(drv)) {
        S.c = 1.0;
    } else if (ts <= T) {
        S.c = std::max(S.cRaw, 1.0 - (1.0 - std::cos(kPi * (ts - L.tC) / (T - L.tC))) / 2.0);
        S.ShiftState = 4;
    } else {
        S.c = std::max(0.0, S.cRaw);
        if (S.ShiftState == 4) {
            S.ShiftState = 5;
        } else {
            S.ShiftReq = 0;
            S.tShiftEnd = drv->tAcc;
            S.ShiftState = S.Phase == 2 ? 1 : 0;
            S.GearSub = 0;
        }
    }
    if (S.GearSub == 2 && ts >= L.tB) {
        S.GearSub = 3;
        S.Gear = S.GearT;
    }
    if (S.GearSub == 3) {
        // The host's clutch came up under the shift: the shift is given up where it stands.
        const double cHost = drv->Dr.ClutchMan;
        if (cHost < 0.9 * S.c) {
            S.ShiftReq = 0, S.GearSub = 0, S.ShiftState = S.Phase == 2 ? 1 : 0;
            S.c = S.cRaw = std::clamp(cHost, 0.0, 1.0);
            KVTDrv_TPInit(&S.fClutch, S.c);
            S.GearT = S.Gear;
            S.tShiftEnd = drv->tAcc;
            return;
        }
        if (S.Gear != S.GearT) {
            S.Gear = S.GearT;
            S.tShiftStart += drv->MultiStep * drv->dt;
        }
        if (S.ShiftState < 6)
            S.GearSub = 1, S.ShiftState = std::max(S.ShiftState, 3);
        else
            S.GearSub = 0;
    }
    if (S.GearSub == 1 && ts > L.tC)
        S.GearSub = 0, S.ShiftState = std::max(S.ShiftState, 4);
}

// Operating mode 1005: a downshift under braking waits with the clutch pressed; on release of the
// brake it goes straight to the lowest gear the wheels allow.
void downshiftHeld(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv;
    if (S.p <= -0.02) {
        if (t - S.tShiftStart > 0.99 * L.tB)
            S.tShiftStart = t - 0.99 * L.tB;
        return;
    }
    if (S.ShiftStep == 0)
        return;
    S.ShiftStep = 0;
    S.GearT = 1;
    const int g = S.Gear;
    const double rg = std::fabs(LongDyn_Ratio(drv, g));
    auto runs = [&](int j) { return rg > 0.0 && S.nW * std::fabs(LongDyn_Ratio(drv, j)) / rg > LongDyn_nMin(drv, j); };
    if (g > 1 && runs(1)) {
        int k = 1;
        while (k + 1 <= g - 1 && runs(k + 1))
            k++;
        S.GearT = k;
    }
}

// The forward gear that fits the speed v: the one the driver's own upshifts would have brought it
// to, the lowest that does not turn the engine above its upper limit (the top gear when all do);
// 0 when that gear turns the engine below idle (the start from standstill takes over).
int fittingGear(const tKVTDrv *drv, double v)
{
    const int nF = std::clamp(drv->DecShift.nFGears, 1, KVTDRV_NGEARS);
    int k = 1;
    while (k < nF && engineAt(drv, v, k) > LongDyn_nMax(drv, k))
        k++;
    return engineAt(drv, v, k) >= drv->DecShift.nEngineIdle ? k : 0;
}

// Rolling forward in neutral, as a driver finds a moving car he takes over: the gear that fits,
// through the shift sequence (clutch pressed, gear in, clutch let in with the engine matched). A
// neutral the driver chose at standstill or the host asked for stays, and so does a stop.
void engageRolling(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    if (S.NeutralState != 0 || drv->Sit.DrivDir < 0 || drv->ReCon.DriveMode == 2)
        return;
    const int k = fittingGear(drv, drv->Sit.v);
    if (k > 0)
        S.ShiftReq = 1, S.ShiftStep = k, S.tShiftStart = drv->tAcc, S.ShiftState = 0, S.cRaw = 0.0;
}

// Taking over a car that rolls in gear with the clutch pressed and the engine slower than the
// wheels turn it (a slow rolling start in a given gear): the clutch is let in as after a shift into
// that gear, the engine brought up first; let in at once it dragged the idling engine up.
void engageGiven(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    if (S.Gear <= 0 || S.c <= 0.99 || S.nW < S.n + 10.0 || drv->Sit.DrivDir < 0 || drv->ReCon.DriveMode == 2)
        return;
    S.ShiftReq = 1, S.ShiftStep = 0, S.tShiftStart = drv->tAcc, S.ShiftState = 0, S.cRaw = 0.0;
}

// Forward faster than a crawl.
bool rollsForward(const tKVTDrv *drv)
{
    return drv->Sit.DrivDir >= 0 && drv->LongDyn.S.Gear >= 0 &&
           drv->Sit.v >= std::min(drv->Learn.vIdle, 0.5555555555555556);
}

// Whether the car has rolled forward without standing since the driver took it over, and the
// driver is not asked to stop it or to back: then a start would find it moving, not standing.
bool takesOverRolling(const tKVTDrv *drv)
{
    const int mode = drv->ReCon.DriveMode;
    return drv->LongDyn.S.TakeOverRoll && !drv->Dr.PassiveLong && rollsForward(drv) && mode != 2 && mode != 3 &&
           mode != 5 && drv->Dr.ReCon.StopTask == 0;
}

// A start entered on taking over a car that rolls too slowly for its gear to keep the engine at
// idle: the standstill part is left out, as the car already moves (it was braked nearly to a
// stop from its speed). A gearbox that shifts by itself drives on as after the creep; the driver
// who shifts launches in the start gear at once with the clutch slipping, when the clutch is
// pressed for it or the start gear is in (a higher gear comes out through the standstill part).
void launchRolling(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const bool shifts = LongDyn_DriverShifts(drv);
    if (shifts && S.c <= 0.99 && S.Gear > 1)
        return;
    S.Sub = 0, S.NeutralState = 0;
    if (!shifts) {
        S.Phase = 4, S.ShiftState = 5;
    } else {
        if (S.c > 0.99)
            KVTDrv_LongDynStart_ChooseGear(drv);
        S.Phase = 2, S.ShiftState = 1;
        KVTDrv_TPInit(&S.fw, 0.001);
        KVTDrv_TPInit(&S.fX, 0.0);
        S.tDead = drv->tAcc;
        S.tRevCheck = 0.0;
    }
    KVTDrv_LongDynReInitControl(drv);
}

// Gear decisions of standard driving.
void decide(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, T = drv->DecShift.tSwitchGear, n = S.n, p = S.p;
    const int g = S.Gear, nF = std::clamp(drv->DecShift.nFGears, 1, KVTDRV_NGEARS);
    if (g == 0) {
        engageRolling(drv); // the rules below shift from a gear
        return;
    }
    const bool learning = drv->Learn.VehicleLimits || drv->Learn.ControllerDyn;
    const double sigmaS = 2.0 * drv->LearnProc.SlipRef;
    const double idle = drv->DecShift.nEngineIdle;
    auto r = [&](int k) { return std::fabs(LongDyn_Ratio(drv, k)); };
    const double rg = std::max(1e-9, r(g));
    int req = 0, step = 0;
    const bool timing = t - S.tShiftStart > 2.0 * T + drv->Knowl.Long.tActionMin;
    if (!(drv->Long.DrivMaxSpeed || drv->Learn.MaxSpeed) && timing &&
        ((S.aTs > 1.0 && drv->Sit.v < S.vTs) || p > 0.99) && g > 2) {
        for (int k = g - 1; k >= 2 && n * r(k) / rg < LongDyn_nKd(drv, g); k--)
            req = -1, step = g - k;
    }
    if (timing && p > 0.0 && p < 0.5 && std::fabs(S.r) < 0.01 && t - S.COT > 2.0 && drv->Sit.ax < 1.0 && S.aT > -0.1 &&
        S.aT < 0.5 && S.aTs > -0.1 && S.aTs < 0.5 && S.dvP > -0.5 && g < nF && n * r(g + 1) / rg > LongDyn_nUp(drv, g))
        req = 1, step = 1;
    if (g < nF && p >= -0.01 && S.aTs > -0.001 &&
        ((n >= LongDyn_nMax(drv, g) && (S.OuterSlip < sigmaS || S.RallyMode == 1)) ||
         (S.nW >= LongDyn_nMax(drv, g) && S.OuterSlip >= sigmaS))) {
        req = 1, step = 1;
        if (drv->VehicleClass == 1 && !learning) {
            int cnt = 0;
            for (int k = g; k + 1 <= nF && n * r(k + 1) / rg > LongDyn_nMin(drv, k); k++)
                cnt++;
            step = std::max(1, cnt > 1 ? cnt - 1 : cnt);
        }
    }
    // Braking to a stop the driver does not shift down: a shift holds the brake where it is and
    // matching the engine lifts it, so the car ran past the point and stopped hard; the clutch is
    // pressed before the engine stalls instead (below).
    const bool brakingToStop = drv->Dr.ReCon.StopTask != 0 && p < 0.0;
    if (g > 1 && !brakingToStop) {
        const double nLow = g == 2 && drv->Dr.ReCon.StopTask == 1 && p <= 0.0 ? idle : LongDyn_nMin(drv, g);
        if (((S.OuterSlip < sigmaS && n <= nLow) || n <= idle) && (learning || drv->Sit.ax < 0.0 || S.aTs < 0.0) &&
            t - S.tShiftStart > 2.0 * T + 0.1) {
            req = -1, step = 1;
            if ((drv->VehicleClass == 1 || S.StallClutch) && !learning) {
                int cnt = 0;
                for (int k = g; k >= 2 && n * r(k - 1) / rg < LongDyn_nMax(drv, k); k--)
                    cnt++;
                step = std::max(1, cnt > 1 ? cnt - 1 : cnt);
            }
        }
    }
    if (req > 0 && t - S.tShiftEnd < 0.5)
        req = 0;
    if (req != 0) {
        S.ShiftReq = req, S.ShiftStep = step, S.tShiftStart = drv->tAcc, S.ShiftState = 0;
    }
}

// Start look-ahead: from just beyond the preview point, the first stretch of the profile that rises
// above the start speed, followed to where it stops rising; its speed is the start's target.
void startLookAhead(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const double end = drv->Road.roadlen;
    int st = 0;
    double x = S.sPrevPos + 5.0, vx, a, dv;
    KVTDrv_LongDynZuord(drv, &st, 0, x, drv->tDrv, 0.0, &vx, &a, &dv);
    while (vx < S.vS0 && x < end) {
        x += 1.0;
        KVTDrv_LongDynZuord(drv, &st, 0, x, drv->tDrv, 0.0, &vx, &a, &dv);
    }
    while (x < end) {
        double vn;
        KVTDrv_LongDynZuord(drv, &st, 0, x + 1.0, drv->tDrv, 0.0, &vn, &a, &dv);
        if (vn <= vx)
            break;
        x += 1.0, vx = vn;
    }
    S.sStartLook = x;
    S.vTs = vx;
}

// The speed the speed source rises to from here: where it stops rising, looked for up to 60 s
// (a function of time) or 1 km ahead. The user function's last answer, which the step reads, is
// kept.
double riseSpeed(tKVTDrv *drv)
{
    const tKVTDrvLiteSpeedReq kept = drv->LongDyn.UserReq;
    const bool byTime = drv->LongDyn.ControlMode == 3;
    const double step = byTime ? 0.1 : 1.0, horizon = byTime ? 60.0 : 1000.0;
    int st = 0;
    double v = 0.0, a, dv;
    for (double k = step; k <= horizon; k += step) {
        double vn;
        KVTDrv_LongDynZuord(drv, &st, 0, byTime ? drv->Course.s : drv->Course.s + k, drv->tDrv + (byTime ? k : 0.0),
                            0.0, &vn, &a, &dv);
        if (v > k1kmh && vn <= v)
            break;
        v = std::max(v, vn);
    }
    drv->LongDyn.UserReq = kept;
    return v;
}

// A launch in a gear the host asks for (a replayed gear list) that is too high to pull away in: the
// engine in it would run below its idle speed up to the speed the car is to reach, so the clutch can
// never be let fully in and the car cannot follow. Said once for the launch (on its accepted step,
// not again when the step is evaluated anew), naming its time.
void warnStartGearTooHigh(tKVTDrv *drv)
{
    const tDrvLongState &S = drv->LongDyn.S;
    const int mode = drv->LongDyn.ControlMode;
    if (!drv->Accepted || S.Gear <= 1 || S.Gear != drv->Dr.SetGearNo || (mode != 0 && mode != 2 && mode != 3))
        return;
    const double v = riseSpeed(drv), idle = drv->DecShift.nEngineIdle;
    if (engineAt(drv, v, S.Gear) >= idle)
        return;
    KVTDrv_ThrowEx(200,
                   "Pulling away at t=%.2f s in gear %d, the gear asked for: too high to pull away in, the engine "
                   "would run below its idle speed (%.0f rpm) in it up to the %.1f km/h the speed rises to, so the "
                   "clutch cannot be let in and the car cannot follow the speed",
                   drv->tDrv, S.Gear, idle / 0.10471975511965977, v * 3.6);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_LongDynStartingLogic");
}

// Neutral at standstill: a driver who will stand for a while takes the gear out and lets the
// clutch up.
void neutralAtStandstill(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, tN = drv->DecShift.tSSNeutralGear;
    if (tN < 0.0 || t - S.tShiftStart <= L.tB)
        return;
    if (S.NeutralState == 0)
        S.NeutralState = 1;
    if (S.NeutralState == 1) {
        const int stopTask = drv->Dr.ReCon.StopTask;
        if (L.ControlMode == 3) {
            // Will the speed source move on before the wait is over?
            auto moving = [&](double at) {
                L.UserReq.s = drv->Course.s, L.UserReq.sRel = 0.0, L.UserReq.t = at - t;
                if (L.UserFunc != nullptr)
                    L.UserFunc(L.UserData, &L.UserReq);
                return L.UserReq.v >= 1.0;
            };
            bool move = false;
            for (double x = 5.0; tN > 5.0 && x < tN && !move; x += 5.0)
                move = moving(t + x);
            move = move || moving(t + tN);
            S.NeutralState = move ? 4 : 2;
        } else if (!((stopTask != 0 && stopTask != 3) || (stopTask == 3 && drv->Dr.ReCon.StopTime <= tN))) {
            S.NeutralState = 2;
        }
    }
    if (S.NeutralState == 2) {
        const bool inNeutral = S.Gear == 0;
        S.Gear = S.GearT = 0, S.ShiftState = 7;
        if (inNeutral && t - S.tShiftStart > drv->DecShift.tSwitchGear)
            S.ShiftState = 6, S.NeutralState = 3;
    }
}

} // namespace

void LongDyn_FollowHost(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    // Taking over from a pedal it held before the host drove, the driver braked.
    S.p = std::clamp(drv->Act.Pedal, -1.0, 1.0);
    KVTDrv_LongDynReInitControl(drv);
    if (!LongDyn_DriverShifts(drv))
        return;
    S.Gear = S.GearT = drv->Act.GearNo;
    S.c = S.cRaw = std::clamp(drv->Act.Clutch, 0.0, 1.0);
    KVTDrv_TPInit(&S.fClutch, S.c);
    if (S.Phase == 0 || S.Phase == 3)
        S.ShiftReq = 0, S.ShiftState = 0, S.GearSub = 0;
    S.TakeOver = S.TakeOverRoll = 1;
}

void LongDyn_StartPedal(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dt = drv->dt, v = drv->Sit.v;
    const tKVTDrvKnowlLong &kl = drv->Knowl.Long;
    // A stop demanded by the reaction control is handled like a stop task: the start ramp would
    // take the brake off while the car still rolls towards the stop.
    const bool stopping = drv->Dr.ReCon.StopTask != 0 || drv->ReCon.DriveMode == 2;
    if (S.Phase == 1 && drv->Dr.ReCon.Task < 22 && !stopping && (S.sp > -1e-6 || t - S.tStart < kl.tStart)) {
        S.StartRamp = 1;
        const double y = v - 0.1;
        const double f = std::max(
            0.0, y <= 1.0 ? LongDyn_Lag(&S.fCreep, y, dt, std::max(0.25, 10.0 * y), std::max(0.25, 10.0 * y) / 2.0)
                          : LongDyn_Lag(&S.fCreep, 1.0, dt, 10.0, 5.0));
        if (!(v >= drv->Learn.vIdle || (v <= 0.02777777777777778 && S.p1 <= -0.1)))
            S.bPart = std::max(-1.0, S.bPart - 0.5 * v * dt);
        S.p = f * S.sp + S.bPart;
        if (LongDyn_DriverShifts(drv) && S.c > 0.01)
            S.p = std::clamp(S.p, -1.0, 0.0);
        if (S.sp < -1e-6)
            S.p = std::max(S.p, S.sp);
        KVTDrv_LongDynDerivsControl(drv, -1);
    } else if (S.Phase == 1) {
        if (S.dvP > -k1kmh && S.p > -0.1)
            S.p = std::max(-0.1, S.p1 - dt);
        if (S.Sub >= 2)
            S.p -= v * dt;
        if (S.p < -0.1) {
            if (v < 0.001388888888888889)
                S.p = S.p1 + v * dt;
            else if (v < 0.002777777777777778)
                S.p = S.p1;
            else if (v < 0.02777777777777778)
                S.p = S.p1 - 10.0 * v * dt;
        }
        KVTDrv_LongDynDerivsControl(drv, -1);
    } else if (S.Phase == 2 && S.ShiftState != 5) {
        const double offs = kl.StartRpmOffset;
        if (offs >= 1.0 || S.c <= 0.99) {
            S.launchW = LongDyn_Lag(&S.fw, 1.0, dt, 0.1, 0.05);
            double x = (S.nTf - (kl.tPreStart * S.nd + S.n)) * S.launchW / std::max(0.1, S.nTf);
            if (S.I < 0.0)
                x = std::min(x, -0.1);
            const double since = t - S.tDead;
            if (S.p1 > 0.1 && since < kl.tPreEngDead)
                x = 0.0;
            double xf;
            if (S.p1 < 0.1 || since > 1.5 * kl.tPreEngDead) {
                if (S.p1 < 0.1)
                    S.tDead = t;
                xf = LongDyn_Lag(&S.fX, x, dt, 0.01, 0.005);
            } else {
                xf = LongDyn_Lag(&S.fX, x, dt, 0.1, 0.05);
            }
            S.p = std::clamp(S.p1 + xf * dt, 0.0, 1.0);
        }
        if (offs < 1.0 && S.c > 0.99)
            S.p = std::min(S.p, 0.0);
        KVTDrv_LongDynDerivsControl(drv, 0);
    } else if (S.Phase == 2) {
        if (S.aT > 0.0)
            S.p = std::max(S.p, 0.0);
        KVTDrv_LongDynDerivsControl(drv, 0);
    }
}

void LongDyn_ShiftThrottle(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dt = drv->dt;
    const bool stopTask = drv->Dr.ReCon.StopTask != 0;
    if (S.Phase == 0 && S.ShiftReq != 0 && !(stopTask && S.p > 1e-6)) {
        if (S.p > 1e-6 && !stopTask && S.ShiftState >= 1 && S.ShiftState <= 3) {
            const double ts = t - S.p0T - std::max(0.0, drv->Knowl.Long.dtSwitchGear), h = L.tA / 2.0;
            if (h <= 0.02 || ts <= dt || S.p0 < 0.0)
                S.p0 = S.p;
            else if (ts >= h)
                S.p = 0.0;
            else
                S.p = std::max(0.0, 1.0 - (1.0 - std::cos(kPi * ts / h)) / 2.0) * S.p0;
        } else if (S.ShiftState < 1 || S.ShiftState > 3) {
            S.p0 = -99.0;
        }
        if (S.ShiftState == 4) {
            const double slip = S.n - S.nW;
            if (slip < 10.0)
                S.Matching = 1;
            if (!S.Matching || slip < -10.0) {
                const double Gr = S.r1 <= 0.0 ? 0.1 : S.ShiftReq > 0 ? 20.0 : 1.0;
                const double x = (S.nTf - (S.nd * L.tPreEng + S.n)) * Gr / std::max(0.1, S.nTf);
                S.p = std::clamp(S.p1 + LongDyn_Lag(&S.fX, x, dt, 0.05, 0.025) * dt, 0.0, 1.0);
            }
        }
        S.p = std::clamp(S.p, S.p1 < 0.0 ? S.p1 : 0.0, 1.0);
        if (S.p0 > 0.0)
            S.Restore = 1;
    } else {
        if (S.Phase != 0 || S.ShiftReq == 0 || S.p > 1e-6) {
            S.FullThrottle = S.p > 0.99;
            S.Matching = 0;
        }
        if (S.Restore && S.ShiftReq == 0) {
            const double T = drv->DecShift.tSwitchGear;
            const bool keep = (t - S.tShiftStart <= T + std::min(0.1, T / 2.0) && drv->tAcc >= T + 0.2) ||
                              (drv->Sit.ax >= 0.0 && drv->Sit.ax >= 1.1 * S.aLimA) ||
                              (S.p <= 0.01 && S.aT >= 0.0 && !stopTask);
            if (!keep) {
                S.Restore = 0;
                KVTDrv_LongDynReInitControl(drv);
            }
        }
    }
    if (S.ShiftReq < 0)
        S.Restore = 0;
}

extern "C" {

void KVTDrv_LongDynStart_01(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    S.Phase = 1;
    S.ShiftReq = 0, S.GearSub = 0, S.StallClutch = 0;
    S.tStart = drv->tDrv;
    S.sp = std::max(-1.0, std::min(S.p, 0.0) * (1.0 + std::max(S.e, 0.0)));
    S.bPart = 0.0;
    KVTDrv_TPInit(&S.fCreep, 1.0);
    S.AccLimited = 1;
    S.c0 = 99.0;
    S.Sub = 0;
    S.EndNoted = 0;
}

void KVTDrv_LongDynStart_ChooseGear(tKVTDrv *drv)
{
    tDrvLongState &S = drv->LongDyn.S;
    const int req = drv->Dr.SetGearNo;
    if (S.c > 0.99 && req != -99 && req != 0 && S.ShiftState == 7) {
        if (drv->tDrv - S.tShiftStart > drv->LongDyn.tB) {
            S.Gear = S.GearT = req, S.NeutralState = 0, S.ratio = LongDyn_Ratio(drv, req);
        } else {
            S.Gear = S.GearT = 0, S.ratio = LongDyn_Ratio(drv, 1);
        }
        return;
    }
    if (S.ShiftState > 5) {
        S.Gear = S.GearT = 0;
        S.ratio = LongDyn_Ratio(drv, 1);
        return;
    }
    const int mode = drv->ReCon.DriveMode;
    int g = 1;
    if (mode == 5 || mode == 3)
        g = -1;
    else if (mode == 0 && S.Gear < 0)
        g = S.Gear;
    const bool learning = drv->Learn.VehicleLimits || drv->Learn.ControllerDyn;
    if (!learning && drv->VehicleClass == 1 && g > 0) {
        const int nF = std::clamp(drv->DecShift.nFGears, 1, KVTDRV_NGEARS);
        while (g < nF && engineAt(drv, 2.7777777777777777, g) > LongDyn_nMin(drv, g))
            g++;
        if (g > 1)
            g--;
    }
    S.Gear = S.GearT = g;
    S.ratio = LongDyn_Ratio(drv, g);
}

void KVTDrv_LongDynStartingLogic(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv, dt = drv->dt, v = drv->Sit.v, T = drv->DecShift.tSwitchGear;
    const double idle = drv->DecShift.nEngineIdle, vIdle = drv->Learn.vIdle;
    const int mode = drv->ReCon.DriveMode;
    const bool shifts = LongDyn_DriverShifts(drv);

    if (!shifts) {
        if (S.Phase == 0 && v < std::min(vIdle, 0.5555555555555556)) {
            KVTDrv_LongDynStart_01(drv);
            S.vS0 = vIdle;
        }
        S.Gear = S.GearT = (mode == 5 || mode == 3 || LongDyn_StopsBackward(drv)) ? -1 : 1;
    } else if (S.ShiftState < 6) {
        // In neutral with the clutch pressed the start gear is chosen, unless the clutch is
        // pressed for a gear that is being put in at speed.
        if (S.Gear == 0) {
            if ((S.c >= 1.0 || S.c > 0.99) && !(S.Phase == 0 && S.ShiftReq != 0)) {
                if (S.Phase == 0 && takesOverRolling(drv) && fittingGear(drv, v) > 0) {
                    // Taken over rolling in neutral with the clutch pressed (a slow rolling
                    // start): the gear that fits goes in as at higher speeds.
                    engageRolling(drv);
                } else {
                    if (S.GearT != 0)
                        S.ratio = LongDyn_Ratio(drv, S.GearT);
                    KVTDrv_LongDynStart_ChooseGear(drv);
                    if (S.Phase == 0) {
                        KVTDrv_LongDynStart_01(drv);
                        if (takesOverRolling(drv))
                            launchRolling(drv);
                    }
                }
            }
        } else if (S.Phase != 0 && S.GearT != S.Gear && drv->Dr.SetGearNo == -99 && S.ShiftReq == 0) {
            S.Gear = S.GearT;
        }
        S.ratio = LongDyn_Ratio(drv, S.Gear);
    } else {
        S.ratio = LongDyn_Ratio(drv, S.GearT >= 0 ? 1 : -1);
    }
    if (shifts && drv->GearBoxKind == 2 && drv->Dr.ShiftByDriver)
        S.ClutchMode = -1;
    if (S.ClutchMode == -1) {
        S.ShiftState = 0, S.Phase = 0;
        S.TakeOverRoll = 0;
        return;
    }

    S.nW = LongDyn_Lag(&S.fnW, engineAt(drv, v, S.Gear == 0 ? 1 : S.Gear), dt, 0.01, 0.005);
    S.nT = S.vTs / L.rWheel * L.iDiff * std::fabs(S.ratio);

    // Entering a start
    if (S.Phase == 0) {
        const double f = (mode == 2 || drv->Dr.ReCon.DriveMode == 4) ? 1.05 : 0.95;
        // The car's speed too low for the gear means a stall only while the clutch is pressed or
        // the engine itself runs down: with the driver's clutch in and the engine well above idle
        // the driven wheels spin, and the car is pulling away.
        const bool carried = shifts && S.c < 0.1 && S.n > 1.1 * idle;
        if (std::min(v, S.vT) < vIdle && ((S.nW <= f * idle && !carried) || (S.c < 0.1 && S.n <= f * idle))) {
            KVTDrv_LongDynStart_01(drv);
            // Standing, the start gear goes in once the clutch is down (phase 1 below); a car taken
            // over rolling in neutral gets it at once for its launch.
            if (takesOverRolling(drv)) {
                if (shifts && S.Gear == 0)
                    KVTDrv_LongDynStart_ChooseGear(drv);
                launchRolling(drv);
            }
        }
    }
    if (!drv->Dr.PassiveLong && !rollsForward(drv))
        S.TakeOverRoll = 0;
    if (S.Phase != 0) {
        if (S.ShiftState < 5)
            S.nT = std::min(std::clamp(S.nT, 1.1 * S.nS, 2.5 * S.nS), LongDyn_nMax(drv, std::max(1, std::abs(S.Gear))));
        S.vS0 = L.rWheel * S.nS / L.iDiff / std::max(1e-9, std::fabs(S.ratio == 0.0 ? LongDyn_Ratio(drv, 1) : S.ratio));
        if (S.Phase == 2)
            S.vS0 = std::min(S.vS0, 0.99 * S.vT0);
    }
    // Engine speed rate
    const bool rateValid = (S.ShiftReq == 0 && t - S.tShiftStart > T + 0.1) || drv->tAcc < T + 0.2 || S.Phase != 0;
    S.nd = LongDyn_Lag(&S.fnd, rateValid ? (S.n - S.nL) / dt : 0.0, dt, 0.05, 0.025);
    S.nTf = LongDyn_Lag(&S.fnTf, S.ShiftState == 5 || S.Phase == 2 ? S.nT : S.nW, dt,
                        S.ShiftState == 4 || S.ShiftState == 5 || S.Phase == 2 ? 0.5 : 0.01,
                        S.ShiftState == 4 || S.ShiftState == 5 || S.Phase == 2 ? 0.25 : 0.005);

    if (S.Phase == 2) {
        if (mode == 2 && v <= k1kmh) {
            S.Phase = 1, S.Sub = 2, S.sp = -2e-6;
        } else if (mode == 2) {
            // A stop demanded while the car still rolls: the launch allows no brake, phase 1 does.
            S.Phase = 1, S.Sub = 1, S.sp = -2e-6;
        } else if (S.vT < v && S.aT < 0.0 && S.n <= 0.99 * idle) {
            S.Phase = 1, S.Sub = 2;
        } else {
            if (S.ShiftState == 1) {
                const double offs = drv->Knowl.Long.StartRpmOffset;
                if (S.tRevCheck == 0.0 && ((S.n < S.nT && S.nd > S.nS / 2.0) || S.n < idle + 0.25 * offs || offs < 1.0))
                    S.tRevCheck = t;
                if (S.tRevCheck != 0.0 && (S.n > S.nS || t - S.tRevCheck > 0.25))
                    S.ShiftState = 3, S.tRevCheck = 0.0;
            }
            const bool pulls = drv->Sit.DrivDir >= 0 ? drv->Sit.ax > 0.25 : drv->Sit.ax < 0.25;
            if ((S.ShiftState == 1 && v > 0.1388888888888889 && S.vT0 < 0.1388888888888889 && pulls) ||
                (S.ShiftState == 3 && (S.nd < -S.nS / 2.0 - 1.0 || v > 0.1388888888888889) && S.c < 0.99))
                S.ShiftState = 5;
            if (S.ShiftState == 5 && S.c0 > 1.0) {
                KVTDrv_TPInit(&S.fz, 0.5);
                S.c0 = S.c, S.n0 = S.n, S.nd0 = S.nd;
                if (S.StartRamp) {
                    S.StartRamp = 0;
                    KVTDrv_LongDynReInitControl(drv);
                }
            }
            if (S.c < 1e-6 && (v > vIdle || S.n > 1.1 * idle))
                S.Phase = 3, S.ShiftState = 0, S.c0 = 99.0;
        }
    } else if (S.Phase == 1) {
        if (shifts && S.c > 0.99 && S.Sub < 5)
            KVTDrv_LongDynStart_ChooseGear(drv);
        const int before = S.Sub;
        if (v > k1kmh)
            S.Sub = 1;
        else if (S.Sub == 1 || (S.Sub == 0 && mode != 2))
            S.Sub = 2;
        if (mode != 2 && S.Sub == 1 && v <= S.vT0 - 1.3888888888888888)
            S.Sub = 2;
        if (t - S.tStart < std::max(0.1, drv->Knowl.Long.tStart)) {
            if (S.Sub <= 3)
                S.Sub = std::min(S.Sub, 1);
        } else if (S.Sub == 2) {
            // Not ready while in neutral with the clutch up (unless the driver chose the neutral
            // to wait in) or while the mode logic has the car stand behind another.
            const int task = drv->Dr.ReCon.Task;
            const bool notReady = (S.Gear == 0 && S.c < 0.99 && drv->Dr.ReCon.StopTask < 4 && S.NeutralState != 3) ||
                                  (task >= 12 && task <= 25);
            if (notReady)
                S.Sub = 1;
            else if (!drv->Dr.Wait)
                S.Sub = 3;
        }
        if (S.Sub == 3 && mode == 4 && drv->Dr.ReCon.Accel <= 0.0)
            S.Sub = 2;
        if (S.Sub != before && S.ShiftState != 7)
            S.tShiftStart = drv->tAcc + (S.p < -0.01 ? L.tB : 0.0);
        if (S.Sub == 3 && mode != 2 &&
            (std::fabs(S.nd) < 50.0 || t - S.tStart > std::max(drv->Knowl.Long.tStart, 60.0))) {
            S.Sub = 4;
            if (L.ControlMode == 0) {
                S.SpeedOff = S.SpeedOffRaw = 0.0;
                KVTDrv_TPInit(&S.fSpeedOff, 0.0);
                if (mode == 0 || mode == 1)
                    startLookAhead(drv);
            }
        }
        if (S.Sub == 4) {
            const double end = drv->Road.roadlen;
            if (S.sStartLook > -99.0 && S.sStartLook >= end - 1.0 && !S.EndNoted) {
                // Once per standstill: the search repeats every step while the car waits there.
                KVTDrv_ThrowEx(100, "Car close to end of course, not enough road information available. Control "
                                    "problems are possible.");
                KVTDrv_ThrowEx(10, "Function: KVTDrv_LongDynStartingLogic (t=%f, s=%f).", t, drv->Course.s);
                KVTDrv_ErrIndSet(drv, 100);
                S.EndNoted = 1;
            }
            S.Sub = S.vTs <= k1kmh ? 3 : 5;
        }
        if (S.Sub == 5) {
            if (!shifts) {
                S.Sub = 7, S.ShiftState = 1;
            } else if (drv->Dr.SetGearNo != 0) {
                if (S.NeutralState == 2 || S.NeutralState == 3) {
                    S.Gear = S.GearT = 0, S.ShiftState = 7;
                    if (S.c > 0.99)
                        S.Sub = 6, S.tShiftStart = drv->tAcc;
                } else if (S.Gear == 0 && S.c <= 0.99) {
                    // Waiting in neutral with the clutch up, the gear to move off in is asked for
                    // (a gear list that gives first gear as the speed rises): the clutch goes down
                    // and the gear goes in through it (the host's request below), not with the
                    // clutch up.
                    S.ShiftState = 7;
                } else {
                    S.Sub = 7, S.ShiftState = 1;
                }
            }
        }
        if (S.Sub == 6) {
            const double ts = t - S.tShiftStart;
            if (ts < L.tB)
                S.Gear = S.GearT = 0, S.ShiftState = 7;
            else if (ts > T) {
                S.Sub = 7, S.ShiftState = 1;
                KVTDrv_LongDynStart_ChooseGear(drv);
            }
        }
        if (shifts && S.Sub >= 2 && S.Sub <= 4)
            neutralAtStandstill(drv);
        if (S.Sub == 7) {
            if (!shifts) {
                S.Sub = 0, S.Phase = 4, S.ShiftState = 5, S.NeutralState = 0;
                KVTDrv_LongDynReInitControl(drv);
            } else if (S.GearT == 0) {
                // No target gear yet: the start gear goes in as gear and target alike, the forward
                // gear the host asks for or the driver's own. A gear put in alone, its target left
                // at neutral, never agreed with it and held the launch until the host asked for
                // another gear.
                const int req = drv->Dr.SetGearNo;
                if (req > 0)
                    S.Gear = S.GearT = req, S.ratio = LongDyn_Ratio(drv, req);
                else
                    KVTDrv_LongDynStart_ChooseGear(drv);
            } else if (S.GearT != S.Gear) {
                S.Gear = S.GearT;
            } else {
                S.Sub = 0, S.Phase = 2, S.NeutralState = 0;
                warnStartGearTooHigh(drv);
                KVTDrv_TPInit(&S.fw, 0.001);
                KVTDrv_TPInit(&S.fX, 0.0);
                S.tDead = drv->tAcc;
                S.tRevCheck = 0.0;
                KVTDrv_LongDynReInitControl(drv);
            }
        }
    }

    // Leaving the start
    const bool stop = mode == 2 || (mode == 4 && drv->Dr.ReCon.Accel <= 0.0);
    if (shifts && !stop && S.Phase == 1 && S.vS0 < v && v < S.vT0 && drv->Sit.ax < -0.1)
        S.Sub = 3;
    if (S.Phase == 3) {
        const bool stay = (t - S.tStart < 2.0 && S.ShiftReq <= 0 && S.n >= 1.1 * idle) ||
                          (S.nd <= 0.0 && S.nW <= 1.1 * idle && S.vS0 <= S.vT0);
        if (!stay) {
            S.Phase = 0, S.tShiftStart = drv->tAcc;
            KVTDrv_LongDynReInitControl(drv);
        }
    }
    if (S.sStartLook > -99.0 && S.sStartLook < drv->Course.s)
        S.sStartLook = -99.0;
    if (S.Phase == 4 && S.StartRamp == 0 && t - S.tStart > drv->Knowl.Long.tStart)
        S.Phase = 5, S.ShiftState = 0, S.tStart = t;
    if (S.Phase == 4 && S.StartRamp)
        S.StartRamp = t - S.tStart < drv->Knowl.Long.tStart;
    if (S.Phase == 5 && t - S.tStart > 1.0 && v > S.vS0)
        S.Phase = 0;
}

void KVTDrv_LongDynDecShift(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double dt = drv->dt;
    const int mode = drv->ReCon.DriveMode;
    const bool stopBackward = LongDyn_StopsBackward(drv);

    if (S.Phase == 2 && S.ShiftState >= 3)
        launchClutch(drv);
    else if ((S.Phase == 1 && S.ShiftState != 6) || (S.Phase == 2 && S.ShiftState == 1) || stopBackward)
        pressClutch(S, dt);
    else if (S.Phase >= 3 || (S.Phase == 1 && S.ShiftState == 6))
        releaseClutch(S, dt, 1.5);
    if (mode == 5 || mode == 3 || stopBackward)
        return;

    // Host gear request
    const int hr = drv->Dr.SetGearNo;
    if (hr != S.GearReqLast) {
        S.GearReqLast = hr;
        if (hr >= 0 && hr != S.Gear) {
            if ((S.Phase == 1 || S.Phase == 2) && (S.Gear != 0 || S.c >= 0.99)) {
                if (S.c <= 0.9) {
                    // In gear with the clutch up the change runs as a shift. A launch keeps its
                    // shift state: the shift follows once its clutch is in, where a reset would
                    // stop the clutch half way and leave it slipping for good.
                    S.ShiftReq = hr > S.Gear ? 1 : -1, S.ShiftStep = std::abs(hr - S.Gear);
                    if (S.Phase != 2)
                        S.ShiftState = 0;
                    S.tShiftStart = drv->tAcc;
                } else {
                    S.Gear = S.GearT = hr;
                    if (hr == 0)
                        S.ShiftState = 6, S.NeutralState = 1, S.Phase = 1;
                }
            } else if (S.Phase == 1 || S.Phase == 2) {
                // In neutral with the clutch up: a start, the gear going in once the clutch is down.
                KVTDrv_LongDynStart_01(drv);
                S.ShiftState = 7;
                S.tShiftStart = drv->tAcc - std::min(0.0, drv->Knowl.Long.dtSwitchGear);
            } else if (hr >= 1) {
                S.ShiftReq = hr > S.Gear ? 1 : -1, S.ShiftStep = std::abs(hr - S.Gear), S.ShiftState = 0;
                S.tShiftStart = drv->tAcc;
            } else {
                S.GearT = 0, S.ShiftState = 6, S.NeutralState = 1;
            }
        }
    }

    const bool takeOver = S.TakeOver != 0;
    S.TakeOver = 0;
    if (takeOver && (S.Phase == 0 || S.Phase == 3) && S.ShiftReq == 0)
        engageGiven(drv);

    if (drv->OperatingMode == 1005 && (S.Phase == 0 || S.Phase == 3) && S.ShiftReq < 0 && S.ShiftState != 0)
        downshiftHeld(drv);
    if ((S.Phase == 0 || S.Phase == 3) && S.ShiftReq != 0)
        shiftSequence(drv);
    else if ((S.Phase == 0 || S.Phase == 3) && hr < 0 && !(S.Gear == 0 && S.GearT != 0) && S.RallySub < 10 &&
             L.SideSlipExcess < -0.1)
        decide(drv); // a gear the host asks for (a replayed one) is not shifted away from
    if ((S.Phase == 0 || S.Phase == 3) && S.ShiftReq != 0 && S.ShiftState == 0)
        shiftSequence(drv);

    if (S.ClutchMode == -1) {
        S.c = 0.0;
        return;
    }
    if (S.Phase != 0)
        return;
    if (S.ShiftReq == 0) {
        const double idle = drv->DecShift.nEngineIdle;
        if (S.StallClutch || (S.p < -0.1 && (S.n + 0.2 * S.nd < 0.9 * idle || S.nTf <= 0.9 * idle))) {
            const double x = LongDyn_Lag(&S.fClutch, 1.1, dt, 0.2, 0.1);
            S.c = std::clamp(std::max(S.c, x), 0.0, 1.0);
            S.StallClutch = 1;
        } else if (S.NeutralState == 0 && S.nT < 0.9 * idle && S.p < 0.0) {
            pressClutch(S, dt);
        } else if (S.c <= 0.0) {
            S.c = 0.0;
            KVTDrv_TPInit(&S.fClutch, 0.0);
        } else {
            if (DrvTP_Out(&S.fClutch) < S.c)
                KVTDrv_TPInit(&S.fClutch, S.c);
            S.c = std::max(0.0, LongDyn_Lag(&S.fClutch, -0.1, dt, 0.25, 0.125));
        }
        if (S.p > -0.01)
            S.StallClutch = 0;
        S.cRaw = S.c;
        if (S.Gear == 0 && S.GearT != 0)
            S.Gear = S.GearT;
        else
            S.GearT = S.Gear;
    }
}

} // extern "C"
