// KVTDrvStep.cpp — the driver's step: which control parts run in a call, the accepted-step and
// step-size rules, the copy steps between the host's exchange record and the driver, the fade-out
// after a stop, and the course view for the host. Works only on the driver record: no allocation.
#include "KVTDriver.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "KVTDrvStep.h"
#include "LearnProc.h"
#include "SDC.h"
#include "SDV.h"
#include "SysUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs one driver call: copies the host's exchange record in, settles the accepted flag and step
// size, runs the lateral and longitudinal parts, and writes the outputs back. KVTDrv_Eval is the
// entry and picks the parts by MultiStep. The lateral part sets Accepted, dt, tDrv and the driving
// situation, which the longitudinal part reuses, so it has to run first in a step. Once an error
// code or a finished learning procedure sets Stopped, later calls only fade the outputs out.
constexpr double kPi = 3.14159265358979323846;

// The cast relies on the exchange record Dr lying at the very start of tKVTDrv; moving that member
// would break every entry point that takes a tKVTDrvDr.
tKVTDrv *asDrv(tKVTDrvDr *driver)
{
    return reinterpret_cast<tKVTDrv *>(driver);
}

// What the host is shown of the error index: only a code that stops the driver.
int stopIndex(int e)
{
    // For example 200, reported for a step size of zero or less, shows as 0, while 300 and 328
    // pass through.
    return e == 102 || e >= 300 ? e : 0;
}

// The vehicle inputs the unchanged-input check compares, in one order.
int gatherInputs(const tKVTDrvDr &d, double *v)
{
    // The buffer v must hold these 23 values. Roll, wheel loads, iDiff and the lane and speed
    // offsets are not in the list, so a change in those alone does not count as a change.
    const double all[] = {d.x,           d.y,           d.vx,          d.vy,          d.vz,          d.ax,
                          d.ay,          d.Yaw,         d.YawRate,     d.YawAcc,      d.StWhlAng,    d.StWhlAngVel,
                          d.StWhlAngAcc, d.StWhlTrq,    d.rotvEngine,  d.LongSlip[0], d.LongSlip[1], d.LongSlip[2],
                          d.LongSlip[3], d.SideSlip[0], d.SideSlip[1], d.SideSlip[2], d.SideSlip[3]};
    const int n = (int)(sizeof all / sizeof all[0]);
    std::copy(all, all + n, v);
    return n;
}

// Step 8.1: a call whose vehicle inputs equal the previous call's computes nothing.
bool inputsUnchanged(tKVTDrv *drv)
{
    const tKVTDrvDr &d = drv->Dr;
    tDrvInCopy &c = drv->InCopy;
    double now[30];
    const int n = gatherInputs(d, now);
    // The comparison is exact, without tolerance, and fails on the first call because valid is
    // still 0. Levels 2 and 3 of CheckIFData only add conditions, so a higher level skips fewer
    // calls.
    bool same = c.valid != 0 && std::equal(now, now + n, c.v) && (int)d.GearNoMan == drv->Act.GearNo;
    if (drv->CheckIFData >= 2)
        same = same && d.t == drv->tDrv;
    if (drv->CheckIFData >= 3)
        same = same && d.AcceptedIn == c.accepted && d.Wait == c.wait && d.PassiveLong == c.passiveLong &&
               d.PassiveLat == c.passiveLat;
    // The copy is renewed whatever the result, so the next call is compared with this one and not
    // with the last computed one.
    std::copy(now, now + n, c.v);
    c.accepted = d.AcceptedIn;
    c.wait = d.Wait;
    c.passiveLong = d.PassiveLong;
    c.passiveLat = d.PassiveLat;
    c.valid = 1;
    return same;
}

// Steps 8.4 to 8.6: the accepted decision, the reference time and the bounded step size.
void acceptAndStep(tKVTDrv *drv)
{
    const double t = drv->Dr.t;
    // With 1 the host's flag decides and with -1 each call is accepted. Any other value accepts a
    // call once more than 0.01 s have passed since the reference time.
    if (drv->AccTStep == 1)
        drv->Accepted = drv->Dr.AcceptedIn != 0;
    else if (drv->AccTStep == -1)
        drv->Accepted = 1;
    else
        drv->Accepted = t - drv->tRef > 0.01;

    double dt;
    if (drv->Accepted) {
        Input2Driver_AcceptedOnly(drv);
        if (t > drv->tCall) {
            // An accepted call confirms the previous one, so the reference moves to the previous
            // call's time. Accepted at 1.001 after a call at 1.000, tRef is 1.000 and dt 0.001; a
            // trial call at 1.002 then gets dt 0.002, still measured from 1.000.
            drv->tRef = drv->tCall;
            dt = t - drv->tCall;
        } else {
            KVTDrv_ThrowEx(300, "Problems with Accepted Time Step: actual time = accepted time = %f!!!", t);
            KVTDrv_ReportEnd(drv, 300, "KVTDrv_Eval");
            dt = t - drv->tRef;
        }
        drv->tAcc = t;
    } else {
        dt = t - drv->tRef;
    }
    drv->tCall = t;
    // From here on dt stays above 0 and at most 0.02, and rdt is its reciprocal, so other parts
    // can divide by dt.
    if (dt <= 0.0) {
        KVTDrv_ThrowEx(200, "Problems with Accepted Time Step at time = %f: dt = %f ", t, dt);
        KVTDrv_ReportEnd(drv, 200, "KVTDrv_Eval");
        drv->dt = 1e-6;
        drv->rdt = 1e6;
    } else if (dt > 0.02) {
        KVTDrv_ThrowEx(300, "Time stepsize too big at time = %f: dt = %f (> 0.02s)", t, dt);
        KVTDrv_ReportEnd(drv, 300, "KVTDrv_Eval");
        drv->dt = 0.02;
        drv->rdt = 50.0;
    } else {
        drv->dt = dt;
        drv->rdt = 1.0 / dt;
    }
}

// What the mode logic reads of the longitudinal controller, as its last step left it.
void longView(tKVTDrv *drv)
{
    const tDrvLongDyn &L = drv->LongDyn;
    const tDrvLongState &S = L.S;
    tDrvLongView &v = drv->ReCon.Long;
    // The controller's own pedal counts only while it is active and the host has it switched on;
    // otherwise the maneuver's pedal from Act is shown.
    const bool own = drv->Long.Active && drv->Dr.LongDynActive == 1;
    v.Pedal = own ? S.p : drv->Act.Pedal;
    // The floors of 0.1 keep the limits positive for the mode logic, even before the controller
    // has computed any.
    v.axMax = std::max(0.1, S.aLimA);
    v.axMin = std::max(0.1, S.aLimB);
    v.ayMax = std::max(0.1, S.aLimY);
    v.tPreview = L.tPreview > 0.0 ? L.tPreview : std::max(0.1, L.tPreAcc);
    v.vTarget = L.vTarget;
    v.ax = drv->Sit.ax;
    const bool stands = std::fabs(drv->Sit.v) < 0.05;
    // 0 means moving, 1 standing, and 2 standing with a start phase under way. The speed is that
    // of the previous step, since DriverActSit runs after this view is built.
    v.Standstill = stands ? (S.Phase > 0 ? 2 : 1) : 0;
    v.ReadyToStart = stands;
    v.StopState = stands && drv->ReCon.DriveMode == DrvMode_Stop;
    v.Shifting = S.ShiftState != 0;
    v.DrivDir = drv->Sit.DrivDir;
    drv->LongStartState = S.Phase;
    drv->LongStartLook = S.sStartLook;
}

// The learning procedure drives instead of the controllers.
bool learningProcedure(const tKVTDrv *drv)
{
    return drv->Learn.VehicleLimits || drv->Learn.ControllerDyn;
}

void lateralPart(tKVTDrv *drv)
{
    OutInput2DriverLat(drv);
    // Runs before acceptAndStep, so the offset filters in it work with the accepted flag and step
    // size left by the previous call.
    Input2Driver(drv);
    tDrvIn &in = drv->In;
    // The filters start at the first offsets received, so an offset present from the beginning
    // does not ramp up from 0. Input2Driver passes the raw offsets until this flag is set.
    if (!in.OffsetFiltersReady) {
        KVTDrv_TPInit(&in.fLaneOffset, drv->Dr.LaneOffset);
        KVTDrv_TPInit(&in.fSpeedOffset, drv->Dr.SpeedOffset);
        in.OffsetFiltersReady = 1;
    }
    acceptAndStep(drv);
    drv->tDrv = drv->Dr.t;
    // The timers are formed from the last committed value plus dt; longitudinalPart commits them
    // on accepted steps only, so a repeated step does not advance them twice.
    drv->tTimerAero = drv->tTimerAeroC + drv->dt;
    drv->tTimerOpt = drv->tTimerOptC + drv->dt;

    // The mode logic has to come before DriverActSit, which reads the drive mode it leaves.
    if (!learningProcedure(drv) && !drv->Lite) {
        longView(drv);
        KVTDrv_ReCon(drv);
    }
    DriverActSit(drv);
    if (learningProcedure(drv))
        KVTDrv_LearnProcLat(drv);
    else
        KVTDrv_LatDynEval(drv);

    if (drv->Accepted) {
        // At the start and on a change of drive mode the speed ramp restarts from the actual
        // speed, not from an old target.
        if (drv->tDrv < 0.01 || drv->ReCon.DriveMode != drv->Sit.DriveModeSeen)
            drv->Act.RateLimSpeed = drv->Sit.v;
        // Updated only after DriverActSit and the ramp check above, which both compare against the
        // old value to notice a mode change.
        drv->Sit.DriveModeSeen = drv->ReCon.DriveMode;
    }
}

void longitudinalPart(tKVTDrv *drv)
{
    OutInput2DriverLong(drv);
    // When the controller is off, nothing is computed here and Driver2Output passes the maneuver's
    // pedals on.
    if (drv->Long.Active && drv->Dr.LongDynActive == 1) {
        if (!learningProcedure(drv))
            KVTDrv_LongDynEval(drv);
        else if (drv->GearBoxKind == 1)
            KVTDrv_LearnProcLod_DecSHift(drv, 0.0);
        else
            KVTDrv_LearnProcLod_NoDShift(drv);
    }

    // Remembers where a fade-out would begin. The pedals come from Dr as the last Driver2Output
    // wrote them, already in the host's units, so fadeOut can write them back without scaling.
    tDrvAct &a = drv->Act;
    a.FadeAng = drv->LatDyn.Ang;
    a.FadeTrq = drv->LatDyn.Trq;
    a.FadeRoll = drv->LatDyn.RiderRoll;
    a.FadeGas = drv->Dr.Gas;
    a.FadeBrake = drv->Dr.Brake;
    a.FadeLever = drv->Dr.BrakeLever;
    a.FadeT = drv->tDrv;

    if (drv->Accepted) {
        drv->tTimerAeroC = drv->tTimerAero;
        drv->tTimerOptC = drv->tTimerOpt;
        const double target = drv->LongDyn.vTarget, dt = drv->dt;
        // Moves the ramp towards the target by at most one rate step: from 20 with a RiseRate of 2
        // and dt 0.01, a target of 25 gives 20.02. The rates must not be negative, or the bounds
        // of std::clamp could cross.
        a.RateLimSpeed = std::clamp(target, a.RateLimSpeed - a.FallRate * dt, a.RateLimSpeed + a.RiseRate * dt);
        drv->LongDyn.vRateLim = a.RateLimSpeed;
        // OutInput2DriverLong takes the commanded gear only if shifting was allowed in the last
        // accepted step as well.
        a.MayShiftLast = a.MayShift;
    }
}

// After the stop: steering and pedals released over two seconds along a half cosine.
void fadeOut(tKVTDrv *drv)
{
    tKVTDrvDr &d = drv->Dr;
    const tDrvAct &a = drv->Act;
    const double t = d.t;
    d.StWhlAngVelOut = d.StWhlAngAccOut = 0.0;
    // Torque and rider roll angle are held at their last values; only the angle and the pedals
    // follow the cosine.
    d.StWhlTrqOut = a.FadeTrq;
    d.RiderRollAng = a.FadeRoll;
    if (t < a.FadeT + 2.0) {
        // The factor is 1 at FadeT, 0.5 after one second and 0 after two, with zero slope at both
        // ends, so the release starts and ends without a jerk.
        const double f = 0.5 * (1.0 + std::cos(kPi * (t - a.FadeT) / 2.0));
        d.StWhlAngOut = a.FadeAng * f;
        d.Gas = a.FadeGas * f;
        d.Brake = a.FadeBrake * f;
        d.BrakeLever = a.FadeLever * f;
    } else {
        // The lever stays where the fade left it; handing back its stored force would pull it again.
        d.StWhlAngOut = d.Gas = d.Brake = 0.0;
    }
    d.ErrIndOut = stopIndex(drv->ErrInd);
}

int stepResult(tKVTDrv *drv)
{
    const int e = drv->ErrInd;
    // Code 328 is a regular end, yet it stops the driver like an error, and later calls keep
    // returning it.
    if (e == 328) {
        KVTDrv_ThrowEx(100, "Learning procedure successful finished (time = %f).", drv->tDrv);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_Eval");
        drv->Stopped = 1;
        return 328;
    }
    if (e == 102 || e >= 300) {
        KVTDrv_ThrowEx(200, "Problems for driver: I'm stopping my activities (time = %f, ErrInd = %d).", drv->tDrv, e);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_Eval");
        // Code 102 is kept as 200 from here on, and that is what this call and later ones return.
        // Codes from 300 stay as they are, and lower ones do not stop the driver.
        if (e < 300)
            drv->ErrInd = 200;
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    return 0;
}

} // namespace

extern "C" {

int KVTDrv_Eval(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Eval");
    tKVTDrv *drv = asDrv(driver);
    // The clock is read only when statistics are collected; other modes do without both readings.
    const unsigned tStartUs = drv->OperatingMode == 6666 ? SysGetUTime() : 0u;
    // Each call starts without an error, but after a stop the code is kept because it remains the
    // return value.
    if (!drv->Stopped)
        drv->ErrInd = 0;
    if (!drv->FirstEvalDone) {
        KVTDrv_ThrowEx(100, "  MultiStep mode = %d  MultiThread mode = %d", drv->MultiStep, KVTDrv_Thread_Multi);
        drv->FirstEvalDone = 1;
    }
    if (driver->t < drv->tStartActivity) {
        drv->tLearnPhaseStart = driver->t;
        // While waiting, the call time is held 1 ms back so the first active step has a positive
        // dt. With calls every 1 ms and a start at 1.000, the last waiting call at 0.999 leaves
        // 0.998 and the first step gets 0.002.
        drv->tCall = drv->tRef = driver->t - 0.001;
        Driver2Output(drv);
        return 0;
    }
    if (drv->Stopped) {
        fadeOut(drv);
        return drv->ErrInd;
    }

    // With MultiStep 1 one call does both parts; with 2 the host calls phase 0 and then phase 1
    // for each step. Other combinations run neither and only write the outputs.
    const int phase = driver->MultiStepPhase;
    const bool lateral = drv->MultiStep == 1 || (drv->MultiStep == 2 && phase == 0);
    const bool longitudinal = drv->MultiStep == 1 || (drv->MultiStep == 2 && phase == 1);
    if (lateral) {
        // A skipped call hands out the last results again. It leaves out the longitudinal part and
        // the statistics too, and reference time and step size stay untouched.
        if (drv->CheckIFData >= 1 && inputsUnchanged(drv)) {
            Driver2Output(drv);
            return 0;
        }
        lateralPart(drv);
    }
    if (longitudinal)
        longitudinalPart(drv);
    Driver2Output(drv);
    // Has to follow Driver2Output, because the sums are taken from the outputs in Dr.
    if (drv->OperatingMode == 6666)
        KVTDrv_SumCheckAdd(drv, KVTDrv_UTimeDiff(tStartUs, SysGetUTime()));
    return stepResult(drv);
}

void OutInput2DriverLat(tKVTDrv *drv)
{
    // When steering by torque, the maneuver's angle is not taken over and Act.StWhlAng keeps its
    // value.
    if (!drv->Lat.SteerByTorque)
        drv->Act.StWhlAng = drv->Dr.StWhlAngMan;
    drv->Act.StWhlTrq = drv->Dr.StWhlTrqMan;
}

void OutInput2DriverLong(tKVTDrv *drv)
{
    const tKVTDrvDr &d = drv->Dr;
    tDrvAct &a = drv->Act;
    const tKVTDrvKnowlLong &k = drv->Knowl.Long;
    // Pedals are turned into fractions of their maximum: a BrakeMan of 50 with a BrakePedalFMax of
    // 200 gives 0.25. Without a positive maximum the value is used as it is; Driver2Output
    // reverses this with the same rule.
    a.Gas = k.AccPosMax > 0.0 ? d.GasMan / k.AccPosMax : d.GasMan;
    a.Brake = k.BrakePedalFMax > 0.0 ? d.BrakeMan / k.BrakePedalFMax : d.BrakeMan;
    a.BrakeLever = k.BrakeLeverFMax > 0.0 ? d.BrakeLeverMan / k.BrakeLeverFMax : d.BrakeLeverMan;
    a.Clutch = d.ClutchMan;
    a.BrakePark = d.BrakeParkMan;
    // One signed pedal value: the brake wins and counts negative, so 0.25 brake with 0.4 gas gives
    // -0.25.
    a.Pedal = a.Brake > 0.0 ? -a.Brake : a.Gas;
    a.Selector = d.SelectorCtrlIn;
    // In the first step after shifting is handed to the driver, the gear actually engaged is used
    // instead of the commanded one. Other gearbox kinds leave GearNo unchanged.
    if (drv->GearBoxKind == 1 || drv->GearBoxKind == 2)
        a.GearNo = a.MayShift && a.MayShiftLast ? (int)d.GearNoMan : (int)d.GearNoAct;
}

void Input2Driver(tKVTDrv *drv)
{
    const tKVTDrvDr &d = drv->Dr;
    tDrvIn &in = drv->In;
    in.t = d.t;
    in.x = d.x;
    in.y = d.y;
    in.vx = d.vx;
    in.vy = d.vy;
    in.vz = d.vz;
    in.ax = d.ax;
    in.ay = d.ay;
    in.Yaw = d.Yaw;
    in.YawRate = d.YawRate;
    in.YawAcc = d.YawAcc;
    in.Roll = d.Roll;
    in.RollRate = d.RollRate;
    in.RollAcc = d.RollAcc;
    in.StWhlAng = d.StWhlAng;
    in.StWhlAngVel = d.StWhlAngVel;
    in.StWhlAngAcc = d.StWhlAngAcc;
    in.StWhlTrq = d.StWhlTrq;
    in.StWhlTrqDiff = d.StWhlTrq - d.StWhlTrqMan;
    in.rotvEngine = d.rotvEngine;
    in.iDiff = d.iDiff;
    // Cleared in each call, so they hold the largest magnitude over the four wheels of this call
    // and not of the run.
    in.LongSlipAbs = in.SideSlipAbs = 0.0;
    for (int k = 0; k < 4; k++) {
        in.LongSlip[k] = d.LongSlip[k];
        in.SideSlip[k] = d.SideSlip[k];
        in.FzC[k] = d.FzC[k];
        in.LongSlipAbs = std::max(in.LongSlipAbs, std::fabs(d.LongSlip[k]));
        in.SideSlipAbs = std::max(in.SideSlipAbs, std::fabs(d.SideSlip[k]));
    }
    // During learning the offsets are not copied, so they keep the values they had before.
    if (!KVTDrv_Learning(drv)) {
        in.LaneOffset = d.LaneOffset;
        in.SpeedOffset = d.SpeedOffset;
        if (in.OffsetFiltersReady) {
            in.LaneOffset = DrvTP_Eval(&in.fLaneOffset, drv->Accepted, d.LaneOffset, drv->dt, 0.25, 0.125);
            in.SpeedOffset = DrvTP_Eval(&in.fSpeedOffset, drv->Accepted, d.SpeedOffset, drv->dt, 0.25, 0.125);
        }
    }
}

void Input2Driver_AcceptedOnly(tKVTDrv *drv)
{
    const tKVTDrvDr &d = drv->Dr;
    tDrvReConIn &r = drv->ReCon.In;
    tDrvAct &a = drv->Act;
    // During learning the host's mode requests are not read; apart from this coefficient the
    // record keeps its earlier contents.
    if (KVTDrv_Learning(drv)) {
        r.ADAS_LD_Coef = -99.0;
    } else {
        r.Wait = d.Wait;
        if (drv->GearBoxKind == 2) {
            // GearHandling holds MayShift from the previous accepted step, so this catches the
            // moment the driver takes over shifting and begins without a leftover shift state.
            if (a.MayShift && !drv->PrmWork.GearHandling)
                drv->LongDyn.ShiftState = 0;
            drv->PrmWork.GearHandling = a.MayShift;
        }
        r.Speed = d.ReCon.Speed;
        r.Trf_Consider = d.ReCon.Trf_Consider;
        r.Trf_Overtake = d.ReCon.Trf_Overtake;
        r.FOL = d.ReCon.Trf_FOL;
        r.OTR = d.ReCon.Trf_OTR;
        r.ONC = d.ReCon.Trf_ONC;
        const double front = drv->Vehicle.LenFront;
        // The distances are made to count from the vehicle's front: 30 with a LenFront of 2
        // becomes 28. The records are copied afresh just above, so the subtraction does not pile
        // up over the steps.
        r.FOL.dDist -= front;
        r.OTR.dDist -= front;
        r.ONC.dDist -= front;
        r.SetGearNo = d.SetGearNo;
        r.PassiveLong = d.PassiveLong;
        r.PassiveLat = d.PassiveLat;
        r.DriveMode = d.ReCon.DriveMode;
        // The sign is dropped and zero is avoided: -3 becomes 3 and 0 becomes 0.01.
        r.Accel = std::max(0.01, std::fabs(d.ReCon.Accel));
        r.Decel = std::max(0.01, std::fabs(d.ReCon.Decel));
        r.StopTime = d.ReCon.StopTime;
        r.JunDir = d.ReCon.JunDir;
        r.ADAS_LD_Coef = d.ReCon.ADAS_LD_Coef;
        r.ADAS_LD_T = d.ReCon.ADAS_LD_T;
    }
    // The host's permission to shift is taken over only between shifts, so a shift under way is
    // finished under the old setting.
    if (drv->LongDyn.ShiftState == 0)
        a.MayShift = d.ShiftByDriver;
}

void Driver2Output(tKVTDrv *drv)
{
    tKVTDrvDr &d = drv->Dr;
    const tDrvAct &a = drv->Act;
    const tDrvLatDyn &lat = drv->LatDyn;
    d.ErrIndOut = stopIndex(drv->ErrInd);
    d.StWhlAngOut = lat.Ang;
    d.StWhlAngVelOut = lat.Rate;
    d.StWhlAngAccOut = lat.Acc;
    d.StWhlTrqOut = lat.Trq;

    // The controller's pedals while it drives, else the maneuver's.
    const bool longOwn = drv->Long.Active && d.LongDynActive == 1;
    const tDrvLongOut &o = drv->LongDyn.Out;
    const double gas = longOwn ? o.Gas : a.Gas, brake = longOwn ? o.Brake : a.Brake;
    const double lever = longOwn ? o.BrakeLever : a.BrakeLever;
    const tKVTDrvKnowlLong &k = drv->Knowl.Long;
    d.Gas = gas * (k.AccPosMax > 0.0 ? k.AccPosMax : 1.0);
    d.Brake = brake * (k.BrakePedalFMax > 0.0 ? k.BrakePedalFMax : 1.0);
    d.BrakeLever = lever * (k.BrakeLeverFMax > 0.0 ? k.BrakeLeverFMax : 1.0);
    // The controller's pedal rate as its last step limited it; without own control there is none.
    const tDrvLongState &S = drv->LongDyn.S;
    // Taking the magnitude of rLim keeps the lower bound below the upper one, whatever its sign.
    d.PedalRate = longOwn ? std::clamp(S.r, -std::fabs(S.rLim), std::fabs(S.rLim)) : 0.0;
    d.Clutch = longOwn ? o.Clutch : a.Clutch;
    d.BrakePark = longOwn ? o.BrakePark : a.BrakePark;
    const int gear = longOwn ? o.GearNo : a.GearNo;
    const int gearTrgt = longOwn ? o.GearNoTrgt : a.GearNoTrgt;

    const int mode = drv->ReCon.DriveMode;
    // At a stop the last driving direction decides, so a vehicle that stopped while reversing
    // keeps the backward selector.
    const bool backward =
        mode == DrvMode_Backward || mode == DrvMode_AccelBwd || (mode == DrvMode_Stop && drv->Sit.DrivDir < 0);
    // Kinds 0 and 3 get a selector but no gear numbers, kind 1 gear numbers but a neutral 0 as
    // selector, and kind 2 both.
    switch (drv->GearBoxKind) {
    case 0:
    case 3:
        d.SelectorCtrl = backward ? -1 : 1;
        d.GearNo = d.GearNoTrgt = 0;
        break;
    case 1:
        d.SelectorCtrl = 0;
        if (a.MayShift) {
            d.GearNo = gear;
            d.GearNoTrgt = gearTrgt;
        } else {
            // Without permission to shift, the gear commanded by the maneuver is handed back
            // unchanged.
            d.GearNo = d.GearNoTrgt = d.GearNoMan;
        }
        break;
    case 2:
        d.GearNo = gear;
        d.GearNoTrgt = gearTrgt;
        // The order matters: learning comes before the backward check, and backward before
        // MayShift, so a reversing driver gets -1 even when allowed to shift.
        if (KVTDrv_Learning(drv))
            d.SelectorCtrl = 1;
        else if (backward)
            d.SelectorCtrl = -1;
        else if (a.MayShift)
            d.SelectorCtrl = 2;
        else {
            d.SelectorCtrl = 1;
            d.GearNo = d.GearNoTrgt = d.GearNoMan;
        }
        break;
    default:
        d.SelectorCtrl = -9;
        d.GearNo = gear;
        d.GearNoTrgt = gearTrgt;
        break;
    }
    d.LearnPhase = drv->LearnPhase;
    d.ReCon.StopTask = drv->ReCon.StopTask;
    d.ReCon.Task = drv->ReCon.Task;
    d.ReCon.Task_lat = drv->ReCon.TaskLat;
    d.sRoad = drv->Course.s;
    d.RiderRollAng = lat.RiderRoll;
    d.RiderRollVel = d.RiderRollAcc = 0.0;
}

int KVTDrv_Learning(const tKVTDrv *drv)
{
    const tKVTDrvParamLearn &l = drv->Learn;
    // MaxSpeed counts here but not in learningProcedure: with it alone the normal controllers
    // still drive, while the host's offsets and mode requests are ignored.
    return l.ControllerDyn || l.VehicleLimits || l.MaxSpeed;
}

int KVTDrv_SDCGetnCourse(tKVTDrvDr *driver)
{
    // A null driver gives 0, the same answer as a road without course points.
    return driver != nullptr ? asDrv(driver)->Road.nCourse : 0;
}

} // extern "C"
