// ReCon.cpp — the driver's mode logic: acceleration modes, stopping at a station, following a vehicle
// ahead within a time-gap band, stopping at a distance, the smoothing of the deceleration it hands
// on, and the course and speed-profile jobs after a junction choice or a new driving character.
// Acts once per time step (accepted calls); the overtaking is ReConOvertake.cpp's.
#include "ReCon.h"

#include "DrvThread.h"
#include "KVTDrvPriv.h"

#include <algorithm>
#include <cmath>

namespace {

// Each accepted pass starts from the host's requests in R.In, and the steps then overwrite
// DriveMode, Speed, Accel and DecelRaw in a fixed order: given acceleration or station stop,
// following, overtaking, stop at a distance. A later step sees and may override what an earlier
// one decided. R.Task carries the owner of the longitudinal task from pass to pass: 4 and 5 for
// given acceleration, 11 to 25 for following, 27 to 31 for a station stop. StopTask separately
// tracks the stop at a distance. Only after all of them is DecelRaw filtered into Decel, and then
// the background jobs are polled.
constexpr double kKmh = 1.0 / 3.6;

// Step 4 and 5: the given-acceleration modes and the leaving of a mode.
bool accelerationModes(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    const int req = R.In.DriveMode;
    if (req == DrvMode_AccelFwd || req == DrvMode_AccelBwd) {
        // The control mode is saved only on entry. Saving it again while the same request lasts
        // would store the 1 set here and lose the mode to return to.
        if (R.Task != req) {
            R.SavedControlMode = drv->LongDyn.ControlMode;
            R.Task = req;
            drv->LongDyn.ControlMode = 1;
        }
        R.DecelCmd = 1;
        R.DriveMode = req;
        R.Accel = drv->Dr.ReCon.Accel;
        return true;
    }
    // Leaving a mode also sets Task back to 0, because following accepts only Task 0 or 10 to 26
    // and the station stop must start its own choice of direction afresh.
    if (R.Task == DrvMode_AccelFwd || R.Task == DrvMode_AccelBwd ||
        (R.Task >= 27 && R.Task <= 31 && req != DrvMode_StopAtStation)) {
        drv->LongDyn.ControlMode = R.SavedControlMode;
        R.Task = 0;
    }
    return false;
}

// Step 6: stop at a station.
void stopAtStation(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    if (R.In.DriveMode != DrvMode_StopAtStation || !(R.Task == 0 || (R.Task >= 26 && R.Task <= 32)))
        return;
    const double s = drv->Course.s, l = drv->Dr.ReCon.StopDist, v = std::fabs(drv->Sit.vact);
    const tDrvLongView &L = R.Long;
    // In this mode StopDist is a station on the course, not a distance. With s = 100 and l = 150 a
    // forward drive gets task 28; with l = 50 while still rolling forward it gets 27, which brakes
    // to a standstill first and then turns to 29, driving backward.
    if (R.Task == 0 || l != R.StopStationMem) {
        if (l > s && (L.DrivDir > 0 || L.Standstill))
            R.Task = 28;
        else if (l < s && (L.DrivDir < 0 || L.Standstill))
            R.Task = 29;
        else
            R.Task = 27;
        R.StopStationMem = l;
    }
    if (R.Task == 27) {
        R.SavedControlMode = drv->LongDyn.ControlMode;
        drv->LongDyn.ControlMode = 0;
        R.DriveMode = DrvMode_Stop;
        if (L.Standstill)
            R.Task = l > s ? 28 : 29;
        return;
    }
    if (R.Task < 28 || R.Task > 31)
        return;
    const double d = std::fabs(l - s);
    R.DistStop = d;
    const double decel = std::max(R.In.Decel, 0.01);
    // Braking distance plus the way covered before the brakes act. At v = 20 and decel = 2 the
    // first part is 100 m; off the gas 0.5 s adds 10 m, and on the gas with dtAccBrake = 0.3 it is
    // 0.8 s, or 16 m.
    double b = v * v / (2.0 * decel);
    b += L.Pedal > 1e-6 ? (drv->Long.dtAccBrake + 0.5) * v : 0.5 * v;
    R.BrakeDist = b;
    R.RemainDist = d - b;
    // The change to 30 falls through into the braking block below in the same pass. Tasks 30 and
    // 31 are not turned back into 28 or 29 here; only a changed station or leaving the mode ends
    // them.
    if ((R.Task == 28 || R.Task == 29) && R.RemainDist <= 0.0)
        R.Task = 30;
    else if (R.Task == 28) {
        R.Wait = 0;
        R.DriveMode = DrvMode_MaxSpeed;
    } else if (R.Task == 29) {
        R.Wait = 0;
        R.DriveMode = DrvMode_Backward;
    }
    if (R.Task == 30 || R.Task == 31) {
        // Recomputed from the remaining distance in each pass, so errors correct themselves. The
        // factor 0.525 instead of 0.5 brakes five percent harder than needed: v = 10 and d = 50
        // give 1.05 instead of 1.0.
        R.DecelRaw = std::min(10.0, 0.525 * v * v / std::max(d, 0.001));
        R.DecelCmd = 1;
        R.Wait = 1;
        if (drv->LongDyn.ControlMode != 0) {
            R.SavedControlMode = drv->LongDyn.ControlMode;
            drv->LongDyn.ControlMode = 0;
        }
        R.DriveMode = DrvMode_Stop;
        if (R.Task == 30 && (d < 0.1 || std::fabs(b) < 0.1))
            R.Task = 31;
    }
}

// The blend of step 7.11: the output moves to V within one second of its start.
double blendFollow(tKVTDrv *drv, double V, double a)
{
    tDrvReCon &R = drv->ReCon;
    const double t = drv->tDrv;
    const double beta = t - R.tBlendStart;
    if (beta >= 1.0) {
        // No blend runs: a new one starts from the last output, and this step passes V through.
        R.BlendStart = R.BlendOut;
        R.tBlendStart = t;
        R.BlendOut = V;
        return V;
    }
    // When the vehicle ahead brakes, the blend must not hold the output up. With a start of 20, V
    // = 15 and beta = 0.2 the output would still be 19; lowering the start to 15 gives 15 at once.
    if (a < -0.5)
        R.BlendStart = std::min({R.BlendStart, V, R.BlendOut});
    R.BlendOut = V * beta + R.BlendStart * (1.0 - beta);
    return R.BlendOut;
}

// Step 7: following a vehicle ahead; keeps the distance left before braking for the stop logic.
void following(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    const tDrvLongView &Lo = R.Long;
    const tKVTDrvParamTraffic &T = drv->Traffic;
    const double dt = std::max(drv->dt, 1e-6);
    if (!R.In.FOL.Targ_Dtct) {
        if (R.Task >= 11 && R.Task <= 25) {
            R.Task = 0;
            R.FollowState = 0;
        }
        return;
    }
    // An overtaking out of its lane suspends following, which goes on while it moves back in.
    if (R.TaskLat > 0 && R.TaskLat != 5 && R.TaskLat != 6) {
        if (R.Task >= 11 && R.Task <= 25) {
            R.Task = 0;
            R.FollowState = 0;
        }
        if (R.DriveMode != R.PrevDriveMode)
            R.Speed = R.BlendOut;
        return;
    }
    // Given acceleration (4, 5) and the station stop (27 to 31) keep their hold on the vehicle;
    // following neither runs nor changes their outputs.
    if (!(R.Task == 0 || (R.Task >= 10 && R.Task <= 26)))
        return;
    const double w = drv->Sit.v;
    const double S = w + R.In.FOL.dSpeed, D = R.In.FOL.dDist;
    const int acc = 1; // the mode logic runs on accepted calls only

    // Runs in each pass until following really begins, so the filters start from the present
    // speeds. Setting the blend start 5 s back makes beta at least 1, and the first following
    // speed passes through unblended.
    if (R.Task < 11) {
        KVTDrv_TPInit(&R.fA, 0.0);
        KVTDrv_TPInit(&R.fRate, 1.0);
        KVTDrv_TPInit(&R.fP, w);
        KVTDrv_TPInit(&R.fGap, 0.0);
        R.SPrev = S;
        R.BlendStart = R.BlendOut = w;
        R.tBlendStart = drv->tDrv - 5.0;
        R.VRemembered = w;
    }
    double aRaw = (S - R.SPrev) / dt;
    // A jump in the measured speed, as when another vehicle becomes the target, is no real
    // acceleration. A step of 0.5 m/s at dt = 0.01 would read as 50 and is replaced by the
    // filtered value. SPrev still takes the new speed, so only this one step is affected.
    if (std::fabs(aRaw - DrvTP_Out(&R.fA)) > 20.0)
        aRaw = DrvTP_Out(&R.fA);
    R.SPrev = S;
    const double a = DrvTP_Eval(&R.fA, acc, aRaw, dt, 0.5, 0.25);
    R.aTarget = a;

    const double h = Lo.tPreview * std::min(0.2 * w, 1.0);
    // Predicted speed of the vehicle ahead, never below zero. With w = 20, tPreview = 2, S = 15
    // and a = -1 it is 13; for S = 5 the horizon shrinks from 2 to 1 and it is 4.
    const double P = std::max(0.0, S + a * std::min(h, 0.2 * S));
    double T1 = std::clamp(T.TimeGapMax - T.TimeGapMin, 0.5, 5.0);
    if (P <= DrvTP_Out(&R.fP))
        T1 = 25.0;
    const double Pbar = DrvTP_Eval(&R.fP, acc, P, dt, T1, T1 / 2.0);
    R.PSmooth = Pbar;

    const double g1 = KVTDrv_FollowGapMin(drv);
    const double m = 0.5 * (S + w);
    // The inner maximum keeps the upper bound from falling below DistMin, since std::clamp is
    // undefined for reversed bounds.
    const double g2 = std::clamp(T.TimeGapMax * m, T.DistMin, std::max(T.DistMin, T.DistMax));
    const double change = w > 0.0 ? h * R.In.FOL.dSpeed * std::min(w / 5.0, 1.0) : 0.0;
    R.GapChange = DrvTP_Eval(&R.fGap, acc, change, dt, 1.0, 0.5);
    const double M = D + R.GapChange - g1;
    R.DistStop = M;
    // No guard against zero is needed: KVTDrv_FollowGapMin returns at least 1.0.
    const double ratio = M / g1;
    R.MarginRatioRate = DrvTP_Eval(&R.fRatioRate, acc, (ratio - R.MarginRatioPrev) / dt, dt, 0.5, 0.25);
    R.MarginRatioPrev = ratio;
    const double r = std::clamp(std::max(M, 1e-5) / std::max(g2 - g1, 1e-10), 0.0, 1.0);

    const double delta = w - P;
    double c =
        delta > 0.5 ? std::max(0.1, std::min(R.In.Decel, Lo.axMin)) : std::max(0.1, std::min(R.In.Accel, Lo.axMax));
    // Distance used up while slowing to P, including the change from gas to brake. With w = 20, P
    // = 15, c = 2 and dtAccBrake = 0.3 it is 6.25 + 6 = 12.25; a margin M of 10 then leaves Rm =
    // -2.25, and following begins.
    const double N = delta > 0.0 ? delta * delta / (2.0 * c) + drv->Long.dtAccBrake * w : 0.0;
    const double Rm = M - N;
    R.FollowRemain = Rm;
    // State 2 means the minimal gap has been undershot once since following began; the time-gap
    // band further down is open only in that state.
    if (M < 0.0 && R.FollowState == 1)
        R.FollowState = 2;

    if (r >= 1.0 && R.Task > 12 && R.Task != 28) {
        if ((w < 1.0 && Rm > std::max(10.0, 2.0 * g1)) || (D > T.DistMax && Rm > 0.0 && a > -0.1 && !Lo.Shifting)) {
            R.Task = 0;
            R.FollowState = 0;
            return;
        }
        if (a > Lo.ax + 0.1 && R.In.FOL.dSpeed > 0.0 && !Lo.Shifting)
            R.Task = 11;
    }
    if (!(Rm < 0.0 || R.Task > 10))
        return;

    // Regime and following speed.
    const double vIdle = drv->Learn.vIdle > 0.0 ? drv->Learn.vIdle : 1.0;
    const double tau = std::max(std::fabs(R.In.FOL.dSpeed) / c, std::clamp(R.VRemembered, 1.0, 5.0));
    // The speed aim is P plus a share of the margin. P = 15, M = 10, N = 12.25 and tau = 5 give
    // 17; a negative margin puts the aim below P, which opens the gap again.
    double Y = std::max(vIdle, P + std::min(M, N) / tau);
    const double am = std::max(R.Accel, 0.1), tp = std::max(Lo.tPreview, 0.1);
    int regime;
    double V;
    const double eco = T.EcoCoef;
    const double Lband = eco < 0.0 ? 0.85 : (eco > 1.0 ? 0.6 : 0.6 + 0.25 * (1.0 - eco));
    const bool band = R.FollowState == 2 && T.TimeGapMax > T.TimeGapMin && R.VRemembered < 1.25 * Y &&
                      (r > 0.001 || R.MarginRatioRate > 0.0);
    if (Lo.Standstill && (Rm > 0.0 || S < vIdle)) {
        regime = 12;
        if (Rm > 2.5 * vIdle) {
            R.FollowState = 0;
            R.Task = 11;
        }
        V = Lo.Standstill == 2 ? std::max(S, vIdle) : (S > vIdle ? S : 0.0);
    } else if (R.FollowState == 2 && !band) {
        regime = 13;
        V = Y;
        if (Rm > 0.0 && r < 0.9)
            V = Lo.vTarget + (Lo.ax > 0.0 ? 0.25 * am * dt : 0.0);
    } else if (band) {
        const double k = eco < 0.0 ? 1.55 : (eco <= 0.5 ? 1.55 - eco : 1.05);
        Y = std::min(Y, k * Pbar);
        double rate;
        // r is the place in the gap band, 0 at the minimal and 1 at the maximal gap. With eco = 0
        // Lband is 0.85: r = 0.95 allows about 1.06 am, r = 0.87 allows 0.4 am, and below 0.85 the
        // speed is held unless the gap shrinks quickly.
        if (r > 0.9) {
            regime = 14;
            rate = (1.0 + (r - 0.9) / Lband) * am;
        } else if (r > Lband) {
            regime = 15;
            rate = (r - Lband) / (0.9 - Lband) * am;
        } else if (R.MarginRatioRate > -0.1) {
            regime = 16;
            rate = 0.0;
        } else {
            regime = 17;
            rate = am;
        }
        const double Tr = 5.0 * std::max(eco, 0.0) + 0.1;
        const double allowed = DrvTP_Eval(&R.fRate, acc, rate, dt, Tr, Tr / 2.0) * dt;
        double target = std::max(0.75 * Pbar, Y);
        if (regime == 14 || regime == 15)
            target = std::max(target, R.VRemembered + allowed);
        V = R.VRemembered + std::clamp(target - R.VRemembered, -std::fabs(allowed), std::fabs(allowed));
    } else {
        regime = 18;
        // Deceleration that sheds the speed difference within the margin: delta = 10 and M = 10
        // give 5. If that exceeds the present acceleration plus c, c is doubled from it to 10, and
        // the stop tasks below see it limited to axMin.
        const double q = delta * delta / (2.0 * std::max(M, 1.0));
        const double E = R.In.FOL.dSpeed > 0.0 ? w + q * tp : w - q * tp;
        if (q > std::max(0.0, Lo.ax) + c) {
            V = std::max(vIdle, E);
            c = 2.0 * q;
        } else {
            V = std::max(Y, E);
        }
    }
    if (V > Lo.vTarget && Lo.vTarget > 0.0) {
        regime = 19;
        V = Lo.vTarget;
    }
    V = std::max(0.0, V);
    // A sudden drop while braking is remembered a little above the drop, which keeps the next
    // steps out of the band regimes; the output itself follows V.
    R.VRemembered = R.VRemembered > 1.25 * V && Lo.ax < 0.0 ? 1.251 * V : V;
    const double out = blendFollow(drv, V, a);

    if (R.Task == 0)
        R.Task = 11;
    if (R.FollowState == 0 && R.Task > 11)
        R.FollowState = 1;
    const double cm = std::min(c, Lo.axMin);
    if (w < 0.1 && P < 0.5 && (regime == 12 || regime == 13)) {
        R.Task = 21;
        R.DriveMode = DrvMode_Stop;
        R.DecelCmd = 1;
        R.Speed = out;
        R.DecelRaw = c;
    } else if (Rm < 2.0 &&
               ((Lo.Standstill && V < 0.5) || w < vIdle || (V < vIdle && w < 20.0 * kKmh) || (M < 2.0 && w < 5.0))) {
        R.DriveMode = DrvMode_Stop;
        R.DecelCmd = 1;
        // The less margin is left, the harder the braking. With cm = 3 a margin of 0.5 gives 4.5;
        // beyond half a metre too close, at 2 km/h or faster, the demand is 99.
        if (M > 1.0) {
            R.Task = 22;
            const double Mp = Lo.Pedal > 0.0 ? M - w * drv->Long.dtAccBrake : M;
            R.DecelRaw = std::min(0.5 * R.In.FOL.dSpeed * R.In.FOL.dSpeed / std::max(0.1, Mp), cm);
        } else if (M >= 0.0 || w < 2.0 * kKmh) {
            R.Task = 23;
            R.DecelRaw = std::max(1.0, (M > 0.0 ? 2.0 - M : 2.0) * cm);
        } else if (M > -0.5) {
            R.Task = 24;
            R.DecelRaw = std::max(1.0, std::max(c, Lo.axMin));
        } else {
            R.Task = 25;
            R.DecelRaw = 99.0;
        }
    } else {
        R.Task = regime;
        R.Speed = out;
        R.Accel = std::max(0.0, (out - w) / tp);
        R.DecelRaw = std::max(0.0, (w - out) / tp);
        R.DriveMode = DrvMode_MaxSpeed;
        R.DecelCmd = 1;
    }
    if (R.In.DriveMode == DrvMode_Stop)
        R.DecelRaw = std::max(R.DecelRaw, std::max(R.In.Decel, 0.05));
}

// A stop requested ahead whose braking has not begun yet: the host's stop demand (drive mode 2)
// waits, and the driver drives on as before the request, up to where braking must begin.
void keepDrivingToTheStop(tKVTDrv *drv, bool request)
{
    tDrvReCon &R = drv->ReCon;
    // Tasks above 19 are excluded because they are real stops behind a vehicle or at a station,
    // which must not be turned back into driving.
    if (request && R.StopTask == 0 && R.DriveMode == DrvMode_Stop && R.Task <= 19) {
        R.DriveMode = R.SavedDriveMode;
        R.Speed = R.SavedSpeed;
    }
}

// Step 9: stopping at a distance (a stop distance or a stop time of the host).
void stopAtDistance(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    const tDrvLongView &Lo = R.Long;
    if (R.DriveMode != DrvMode_Stop) {
        R.SavedDriveMode = R.DriveMode;
        R.SavedSpeed = R.Speed;
    }
    const double stopDist = drv->Dr.ReCon.StopDist, stopTime = R.In.StopTime;
    const bool request = stopDist > -0.5 || stopTime >= 0.0 || (R.StopTask == 3 && Lo.StopState);
    if (R.In.DriveMode == DrvMode_StopAtStation || R.StopTask > 3) {
        // The jump passes over the nested blocks only. A local variable with an initialiser added
        // at function level between here and the label would not compile.
        if (R.StopTask > 3)
            goto late;
        if (R.StopTask >= 1 && R.StopTask <= 3 && !request) {
            drv->LongDyn.ControlMode = R.SavedControlMode;
            R.StopTask = R.Task = R.FollowState = 0;
        }
        return;
    }
    // A stop that suddenly moves farther away is passed over for one pass. From 50 to 80 the test
    // fails, but StopDistLast becomes 80 below and the next pass accepts it.
    if (request && (stopDist < 10.0 || stopDist < R.StopDistLast + 0.5)) {
        const double v = std::fabs(drv->Sit.vact);
        double decel;
        if (R.DriveMode == DrvMode_Stop)
            decel = R.DecelRaw < 0.05 ? std::max(0.05, Lo.axMin) : R.DecelRaw;
        else if (R.Task != 0 && R.DecelRaw > 0.05)
            decel = std::max(R.DecelRaw, Lo.axMin);
        else
            decel = std::max(0.05, Lo.axMin);
        if (drv->Long.DragTorqueBraking)
            decel = std::max(0.05, std::fabs(drv->Learn.axDragG1));
        double b = 0.525 * v * v / decel;
        if (Lo.Pedal >= 0.0) {
            b += 0.25 * Lo.Pedal * v * v / decel + (0.25 + drv->Long.dtAccBrake) * v;
            if (Lo.Shifting && Lo.Pedal > 0.0)
                b += 0.5 * v;
        }
        R.BrakeDist = b;
        R.RemainDist = stopDist - b;
        const double needed = stopDist > 0.0 ? 0.525 * v * v / stopDist : 10.0;
        if (R.StopTask == 0 && R.RemainDist <= 0.0 && stopDist > 0.0 &&
            (needed < std::max(0.5 * Lo.axMin, decel) || R.DriveMode == DrvMode_Stop)) {
            R.StopTask = 1;
            R.SavedControlMode = drv->LongDyn.ControlMode;
        }
        // Following keeps the lead when the vehicle ahead is nearer than the stop and leaves less
        // distance before braking must begin.
        if ((R.StopTask == 1 || R.StopTask == 2) && R.Task > 12 && R.Task != 18 && R.In.FOL.dDist < stopDist &&
            R.DecelRaw > 0.05 && R.aTarget < 0.1 && R.RemainDist > R.FollowRemain)
            R.StopTask = 0;
        if (R.StopTask >= 1) {
            double d = std::clamp(needed, 0.05, 10.0);
            if (Lo.Pedal > -0.01)
                d = std::max(d, decel);
            R.DecelRaw = d;
            R.DecelCmd = 1;
            R.Wait = 1;
            drv->LongDyn.ControlMode = 0;
            R.DriveMode = DrvMode_Stop;
            // 2 and 3 mean stopped at the place, 3 with a stop time running. 4 means the vehicle
            // has come almost to rest too early, for example slower than twice the idle speed with
            // more than 5 m to go.
            if (R.StopTask == 1 && R.RemainDist < 1.0 && (stopDist < 0.1 || b < 0.1))
                R.StopTask = stopTime >= 0.0 ? 3 : 2;
            else if (R.StopTask == 1 && ((v < 2.0 * drv->Learn.vIdle && R.RemainDist > 5.0) || v < 0.1))
                R.StopTask = 4;
            else if (R.StopTask == 2 && stopTime >= 0.0)
                R.StopTask = 3;
        }
        keepDrivingToTheStop(drv, request);
    } else if (!request && R.StopTask >= 1 && R.StopTask <= 3) {
        drv->LongDyn.ControlMode = R.SavedControlMode;
        R.StopTask = R.Task = R.FollowState = 0;
    } else {
        keepDrivingToTheStop(drv, request);
    }
late:
    if (R.StopTask == 3 && stopTime < 0.0 && Lo.ReadyToStart) {
        drv->LongDyn.ControlMode = R.SavedControlMode;
        R.StopTask = 4;
        R.Task = R.FollowState = 0;
    }
    const double v = std::fabs(drv->Sit.vact);
    // In 4 and 5 the braking part above is skipped, so the vehicle can pull away without being
    // caught by the same stop. Exceeding 1 m/s returns to 0 and arms the next stop.
    if (R.StopTask == 4) {
        if (v > 1.0)
            R.StopTask = 0;
        else if (stopDist > 0.2 || stopDist < -0.9)
            R.StopTask = 5;
    } else if (R.StopTask == 5 && v > 1.0) {
        R.StopTask = 0;
    }
    R.StopDistLast = stopDist;
}

// Step 11: junction requests, a new driving character, and the two jobs.
void jobs(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    tKVTDrvDr &d = drv->Dr;
    if (R.In.JunDir != 0) {
        // JunTaken allows one course job per request. If a job is still present it stays 0, and
        // the request is tried again in the next pass.
        if (!R.JunTaken && DrvTh_GetStatus(drv, DrvTh_GenSDC) == DrvTh_None) {
            drv->Jun.Request = R.In.JunDir;
            KVTDrv_Th_Create_GenSDC(drv);
            R.JunTaken = 1;
        }
    } else {
        R.JunTaken = 0;
    }
    // The speed profile job follows the course job. When it has finished, the requests are cleared
    // so that the same choice does not start it again.
    if (DrvTh_GetStatus(drv, DrvTh_GenSDC) == DrvTh_Finished) {
        KVTDrv_Th_Detach_GenSDC(drv);
        KVTDrv_Th_Create_GenSDV(drv);
    } else if (DrvTh_GetStatus(drv, DrvTh_GenSDV) == DrvTh_None) {
        if (d.ReCon.DriveChar.iChange == 1) {
            if (!R.CharTaken) {
                drv->SDV.CF_GGExp = d.ReCon.DriveChar.CF_GGExp > 0.0 ? d.ReCon.DriveChar.CF_GGExp : 1.0;
                drv->SDV.CF_axy = d.ReCon.DriveChar.CF_axy > 0.0 ? d.ReCon.DriveChar.CF_axy : 1.0;
                KVTDrv_Th_Create_GenSDV(drv);
                R.CharTaken = 1;
            } else {
                d.ReCon.DriveChar.iChange = 0;
                R.CharTaken = 0;
            }
        } else {
            R.CharTaken = 0;
        }
    }
    if (DrvTh_GetStatus(drv, DrvTh_GenSDV) == DrvTh_Finished) {
        KVTDrv_Th_Detach_GenSDV(drv);
        d.ReCon.JunDir = 0;
        drv->Jun.Request = 0;
        d.ReCon.DriveChar.iChange = 0;
    }
}

} // namespace

extern "C" {

double KVTDrv_FollowGapMin(const tKVTDrv *drv)
{
    const tDrvReCon &R = drv->ReCon;
    const tKVTDrvParamTraffic &T = drv->Traffic;
    // The time gap applies to the mean of both speeds: w = 20, dSpeed = -4 and a gap of 1 s give
    // 18 m, or 9 m while moving out, but not less than DistMin or 1 m.
    const double w = drv->Sit.v, m = 0.5 * (w + R.In.FOL.dSpeed + w);
    const double gap = R.TaskLat == 1 ? 0.5 * T.TimeGapMin : T.TimeGapMin;
    return std::max(1.0, std::max(gap * m, T.DistMin));
}

void KVTDrv_ReCon(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    R.DecelCmd = 0;
    if (drv->tDrv < 0.01) {
        R.SavedDriveMode = 1;
        R.SavedSpeed = R.Long.vTarget;
        return;
    }
    if (!drv->Accepted)
        return;
    // The host's request is the starting point of every pass; the tasks below override it.
    R.DriveMode = R.In.DriveMode == DrvMode_StopAtStation ? DrvMode_MaxSpeed : R.In.DriveMode;
    R.Speed = R.In.Speed;
    R.Accel = R.In.Accel;
    R.DecelRaw = R.In.Decel;
    R.Wait = R.In.Wait;
    if (!accelerationModes(drv))
        stopAtStation(drv);
    if (R.In.Trf_Consider) {
        following(drv);
        // An overtaking under way ends its move back even when overtaking was switched off.
        if (R.In.Trf_Overtake || R.TaskLat > 0 || R.Ovt.yPrev > 0.0)
            KVTDrv_Overtake(drv);
    }
    // Must come after following, because it weighs its own braking against FollowRemain, aTarget
    // and the DecelRaw that following has just set.
    stopAtDistance(drv);
    R.PrevDriveMode = R.DriveMode;
    R.Decel = DrvTP_Eval(&R.fDecel, 1, R.DecelRaw, std::max(drv->dt, 1e-6), 0.1, 0.05);
    drv->Act.FallRate = std::max(R.Decel, 0.05);
    drv->Act.RiseRate = std::max(R.Accel, 0.05);
    jobs(drv);
}

} // extern "C"
