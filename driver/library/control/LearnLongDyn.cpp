// LearnLongDyn.cpp — the learning of the longitudinal controller dynamics: the vehicle settles at
// half engine speed in the reference gear, a gas step and a brake step give dead and response
// times of engine and brakes, then acceleration and braking tests on generated speed profiles
// until the controller stops changing its preview times.
#include "LearnProcPriv.h"

#include "LongDyn.h"

#include <cstdio>

namespace learn {

namespace {

// Multiplied by a speed change and divided by an acceleration, these factors give the duration of
// the profile's speed change in seconds. The callers multiply that by the start speed to get a
// length: 5 m/s at 2 m/s² with kAccFactor is 11.9 s, which at a start speed of 10 m/s makes 119 m.
constexpr double kAccFactor = 4.7599888690754435;        // pi / 0.66
constexpr double kBraFactor = 2.3799944345377217;        // pi / 1.32
constexpr double kAccFactorNoShift = 4.1887902047863905; // 4 pi / 3

// The preview times of the controller, also where its next steps start from.
void setPreviews(tKVTDrv *drv, double acc, double bra)
{
    // The values go to the learned data, to the controller and to both of its states together.
    // Start and goal get the same number, so no leftover difference between them remains from an
    // earlier setting.
    tDrvLongDyn &L = drv->LongDyn;
    drv->Knowl.Long.tPreviewAcc = L.tPreAcc = acc;
    drv->Knowl.Long.tPreviewBra = L.tPreBra = bra;
    for (tDrvLongState *S : {&L.S, &L.SC}) {
        S->tPreAcc0 = S->tPreAccGoal = acc;
        S->tPreBra0 = S->tPreBraGoal = bra;
    }
}

// The response of a pedal step: the largest mean rate of change of the acceleration since the
// response began, and the time at which it occurred.
void trackResponse(tDrvLearnProc &P, double t, double a)
{
    // RunVal follows the acceleration until 0.01 s have passed and the value exceeds twice the
    // starting one, then it stays as the base of the slope. The time limit also keeps the division
    // below away from zero.
    if (t - P.tResp < 0.01 || std::fabs(a) <= 2.0 * std::fabs(P.RefAccStart)) {
        P.RunVal = a;
        return;
    }
    // With RunVal 0.1, an acceleration of 0.6 and 0.1 s since tResp the rate is 5. The comparison
    // is strict, so of equal rates the earliest time is kept.
    const double rate = std::fabs(P.RunVal - a) / (t - P.tResp);
    if (rate > P.RespRate) {
        P.RespRate = rate;
        P.RespTime = t - P.tResp;
    }
}

// A response time of 0.25 s or more is replaced by 0.25 s; a step above 0.011 s is said.
double responseTime(tKVTDrv *drv, double measured, const char *name, double t)
{
    char head[128], value[128], repl[160];
    // A measured 0.31 s is reported and comes back as 0.25, while 0.12 s passes unchanged. If
    // trackResponse never got past its first test, the value is the 0.01 s preset by the phase
    // before.
    double r = measured;
    if (measured >= 0.25) {
        snprintf(head, sizeof head, "Learnprocedure: problems with identification of Knowl.LongDyn.%s (2)", name);
        snprintf(value, sizeof value, "value = %fs seems to be too big, typically it's smaller than 0.25s", measured);
        snprintf(repl, sizeof repl,
                 "value will be set to 0.25s, please check the vehicle long. acceleration at time %fs", t);
        report(drv, 200, {head, value, repl}, "Function: KVTDrv_LearnProcLod, Phase: KVTDrv_LPhase_G2nEng05");
        r = 0.25;
    }
    // A coarse solver step only leads to a report; the result is not changed by it. MaxStep is the
    // largest accepted step of the pedal test, so the callers must reset it after this call and
    // not before.
    if (lp(drv).MaxStep > 0.011) {
        snprintf(head, sizeof head, "Learnprocedure: problems with identification of Knowl.LongDyn.%s", name);
        snprintf(value, sizeof value, "solver step size was bigger (%fs) than 0.011s, should be limited to 0.01s.",
                 lp(drv).MaxStep);
        report(drv, 200, {head, value}, "Function: KVTDrv_LearnProcLod, Phase: KVTDrv_LPhase_G2nEng05");
    }
    return r;
}

// Drives with the acceleration RefAcc until the target speed is crossed, then demands zero and
// waits for the vehicle to calm down. The values stored at the end are the starting point for the
// pedal steps.
void settle(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv), ta = tau(drv), v = drv->Sit.v, a = drv->Sit.ax;
    drv->LongDyn.AccProf[1] = P.RefAcc;
    longStep(drv);
    const tDrvLongState &S = drv->LongDyn.S;
    // This overrides the clutch output, so it has to come after longStep.
    if (shifting && S.Phase == 0 && std::fabs(P.RefAcc) > 1.0 && ta < 0.05)
        out(drv).Clutch = 0.0;
    // The outputs are set on each call, but phase changes and learned values wait for an accepted
    // step. Moving such work above this test would let a rejected step influence the learning. The
    // other phase functions follow the same pattern.
    if (!drv->Accepted)
        return;
    const int g2 = gearIdx(l.G2GearNo);
    if (shifting) {
        const int g = P.Gear;
        // The engine speed limits are set for the reference gear when the speed suits it: coming
        // from a lower gear above vG2nEng025, coming from a higher gear below vG2nEng075.
        if ((g < g2 && v > l.vG2nEng025) || (g > g2 && v < l.vG2nEng075))
            KVTDrv_nEngineMinMaxSet(drv, g2);
        const bool shiftFree = drv->LongDyn.ShiftState == 0 && S.ShiftReq == 0;
        // The demand is dropped only in the reference gear with no shift running or requested,
        // otherwise a gear change would disturb the settling. Restarting the phase time makes the
        // waiting time below count from here.
        if (P.RefAcc > 0.001 && g == g2 && v > l.vnEng05[g2] && shiftFree) {
            P.RefAcc = 0.0;
            drv->tLearnPhaseStart = t;
            KVTDrv_nEngineMinMaxSet(drv, g);
        } else if (P.RefAcc < -0.001 && g == g2 && v < l.vnEng05[g2] && shiftFree) {
            P.RefAcc = 0.0;
            drv->tLearnPhaseStart = t;
        }
    } else if ((P.RefAcc > 0.0 && v > l.vG2nEng025) || (P.RefAcc < 0.0 && v < l.vG2nEng025)) {
        P.RefAcc = 0.0;
        drv->tLearnPhaseStart = t;
    }
    // RefAcc may have just become zero, so the profile value is written again and does not keep
    // the old demand.
    drv->LongDyn.AccProf[1] = P.RefAcc;
    // Settling ends after 5 s if the acceleration is below 0.01, and after 20 s in either case, so
    // a vehicle that keeps oscillating slightly does not block the procedure. tau is read again
    // because the phase start may have moved above.
    if (std::fabs(P.RefAcc) >= 1e-6 || !(tau(drv) > 20.0 || (tau(drv) > 5.0 && std::fabs(a) < 0.01)))
        return;
    demandOff(drv);
    P.JMax = -99.0;
    drv->tLearnPhaseStart = P.tRelease = P.tMan = t;
    P.StartGas = out(drv).Gas;
    P.RefAccStart = P.RunVal = a;
    // The value -999 tells gasStep that its response has not begun yet. It is compared for
    // equality there, so both places must use the same number.
    P.RespRate = -999.0;
    P.RespTime = 0.01;
    if (l.ControllerDyn) {
        if (!shifting)
            P.MaxStep = -99.0;
        setPhase(drv, KVTDrv_LPhase_G2nEng05_GPSp01);
    } else {
        drv->SDV.Test.vStart = v;
        setPhase(drv, KVTDrv_LPhase_OLS_VConst_Init);
    }
}

void gasStep(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const double t = now(drv), ta = tau(drv), a = drv->Sit.ax;
    if (ta < 0.025) {
        // The step adds up to 0.2 to the gas at the end of settling and is capped at full pedal:
        // 0.3 goes to 0.5, but 0.9 goes to 1.0.
        o.Gas = P.GasMem = std::min(1.0, P.StartGas + 0.2 * rise(ta, 0.025));
    } else {
        o.Gas = P.GasMemC;
        // GasMem gets the held gas reduced by a tenth per second, a factor of 0.999 for a step of
        // 0.01 s. The brake step does the same with its own pair of values.
        P.GasMem = (1.0 - 0.1 * drv->dt) * P.GasMemC;
    }
    o.Brake = o.BrakeLever = 0.0;
    if (!drv->Accepted)
        return;
    P.MaxStep = std::max(P.MaxStep, drv->dt);
    if (P.RespRate == -999.0) {
        if (std::fabs(a - P.RefAccStart) <= 0.025) {
            drv->Knowl.Long.tPreEngDead = ta;
            P.RespRate = -99.0;
            P.RunVal = a;
            P.tResp = t;
        }
    } else {
        trackResponse(P, t, a);
    }
    P.AccExtreme = std::max(P.AccExtreme, a);
    if (ta <= 2.0)
        return;
    drv->Knowl.Long.tPreEngDyn = drv->LongDyn.tPreEng = responseTime(drv, P.RespTime, "tPreEngDyn", t);
    P.MaxStep = -99.0;
    drv->tLearnPhaseStart = t;
    // These are starting values for KVTDrv_Init_tPreview. setPreviews reads them back from Knowl
    // only after that call, so whatever it leaves there reaches the controller and both states.
    drv->Knowl.Long.tPreviewAcc = 1.5;
    drv->Knowl.Long.tPreviewBra = 1.0;
    KVTDrv_Init_tPreview(drv);
    setPreviews(drv, drv->Knowl.Long.tPreviewAcc, drv->Knowl.Long.tPreviewBra);
    if (verbose(drv))
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): tPreviewAcc=%f tPreviewBra=%f", t, drv->LongDyn.tPreAcc,
                       drv->LongDyn.tPreBra);
    setPhase(drv, KVTDrv_LPhase_G2nEng05_GPS0);
}

// Takes the gas away and lets the vehicle roll without braking for 2 s, so the brake step starts
// from a steady acceleration. With shifting, the gas fades first and the clutch output rises only
// in the following 0.1 s.
void gasRelease(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const double t = now(drv), ta = tau(drv), a = drv->Sit.ax;
    o.Brake = o.BrakeLever = 0.0;
    if (!shifting) {
        o.Gas = P.StartGas * fall(ta, 0.025);
    } else if (ta < 0.1) {
        o.Clutch = 0.0;
        o.Gas = P.GasMem * fall(ta, 0.1);
    } else if (ta < 0.2) {
        o.Gas = 0.0;
        o.Clutch = rise(ta - 0.1, 0.1);
    } else {
        o.Gas = 0.0;
        o.Clutch = 1.0;
    }
    if (!drv->Accepted || ta <= 2.0)
        return;
    drv->tLearnPhaseStart = P.tResp = t;
    P.RefAccStart = P.RunVal = P.AccExtreme = a;
    // The start value is -99 and not -999, because brakeStep finds the beginning of the response
    // through tResp and has no use for the marker.
    P.RespRate = -99.0;
    P.RespTime = 0.01;
    setPhase(drv, KVTDrv_LPhase_G2nEng05_BPKp01);
}

void brakeStep(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const double t = now(drv), ta = tau(drv), a = drv->Sit.ax;
    o.Gas = 0.0;
    if (ta < 0.025) {
        o.Brake = o.BrakeLever = P.BrakeMem = 0.1 * rise(ta, 0.025);
    } else {
        o.Brake = o.BrakeLever = P.BrakeMemC;
        P.BrakeMem = (1.0 - 0.1 * drv->dt) * P.BrakeMemC;
    }
    if (!drv->Accepted)
        return;
    P.MaxStep = std::max(P.MaxStep, drv->dt);
    // While the acceleration stays within 0.05 of its start, tResp and the dead time move along
    // with the clock, so the last such sample counts. The phase ends 0.5 s after that sample, and
    // as long as the band is not left it goes on.
    if (std::fabs(a - P.RefAccStart) <= 0.05) {
        P.tResp = t;
        drv->Knowl.Long.tPreBraDead = ta;
        P.RunVal = a;
    } else {
        trackResponse(P, t, a);
    }
    P.AccExtreme = std::min(P.AccExtreme, a);
    if (t - P.tResp <= 0.5)
        return;
    drv->Knowl.Long.tPreBraDyn = drv->LongDyn.tPreBraD = responseTime(drv, P.RespTime, "tPreBraDyn", t);
    P.MaxStep = -99.0;
    drv->tLearnPhaseStart = t;
    setPhase(drv, KVTDrv_LPhase_G2nEng05_BPKm01);
}

// The positions of a test profile's speed change: from the distance, held h times the start speed,
// the change over L, held again after it.
struct Change {
    double sA, sB, sEnd;
};
Change change(const tKVTDrv *drv, double vs, double dv, double L, double h)
{
    // From distance 100 with vs 10, dv 5, L 50 and h 2 the change runs from 120 to 170, and the
    // profile ends at 200 because the last part is held at 15 m/s.
    const double s0 = drv->LearnProc.Dist, sA = s0 + vs * h, sB = sA + L;
    return {sA, sB, sB + (vs + dv) * h};
}

// Returns to the gas of the settled state, waits 5 s and requests the first acceleration profile.
// Once the job is done, the counters and maxima of the preview tests are reset.
void brakeRelease(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const double t = now(drv), ta = tau(drv), v = drv->Sit.v;
    if (ta < 0.1) {
        o.Brake = o.BrakeLever = P.BrakeMem * fall(ta, 0.1);
        o.Gas = P.StartGas * rise(ta, 0.1);
    } else {
        o.Brake = o.BrakeLever = 0.0;
        o.Gas = P.StartGas;
    }
    if (shifting)
        o.Clutch = 0.0;
    if (!drv->Accepted)
        return;
    const tDrvLongDyn &L = drv->LongDyn;
    if (ta > 5.0 && jobIdle(drv, DrvTh_AnaFGenSpSDV)) {
        const double vs = v, dv = l.vG2nEng075 - vs;
        // The lower bound of 0.1 keeps the length finite when the learned acceleration is close to
        // zero.
        const double a = std::max(0.1, std::fabs(l.axAccG2));
        const double len = (shifting ? kAccFactor : kAccFactorNoShift) * dv / a * vs;
        const double h = 2.0 * std::max(1.0, shifting ? L.tPreAcc + L.tPreBra + std::fabs(P.DevVelAccMax) : L.tPreAcc);
        const Change c = change(drv, vs, dv, len, h);
        // Deviations are checked only in the second half of the speed change. This window belongs
        // to the profile that previewAcc will drive.
        P.sSecStart = c.sA + 0.5 * len;
        P.sSecEnd = c.sB;
        requestProfile(drv, vs, dv, len, c.sA, c.sEnd);
    }
    if (!jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    P.Adjusted = 0;
    P.nQuiet = 0;
    drv->tLearnPhaseStart = t;
    KVTDrv_LodyReInit(drv, P.StartGas);
    KVTDrv_TPInit(&P.fAcc, 0.0);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    P.DevVelAccMax = P.DevVelBraMax = 0.0;
    // The large value lets the first real maximum win the later std::min.
    P.DevVelAccMaxLast = P.DevVelBraMaxLast = 9999.0;
    P.nRound = 0;
    // previewAcc and previewBra request a profile only at step 1, so zero holds the request back
    // at the start of a phase.
    olsStep(drv) = 0;
    setPhase(drv, KVTDrv_LPhase_tPreviewAcc);
}

// The controller's change report of one test half: quiet when nothing or only one step changed.
void changeReport(tDrvLearnProc &P, int &counter)
{
    // A counter of 1 or -1 after an adjustment leaves nQuiet as it is and is kept for later calls;
    // only a larger one sets both back to zero.
    if (P.Adjusted == 0 || counter == 0) {
        P.nQuiet++;
        return;
    }
    P.Adjusted = 0;
    if (std::abs(counter) > 1)
        P.nQuiet = counter = 0;
}

// Drives the acceleration profile and records its speed deviation, and meanwhile requests the
// braking profile for previewBra. The two phases thus always prepare each other's test.
void previewAcc(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv);
    longStep(drv);
    if (!drv->Accepted)
        return;
    const tDrvLongDyn &L = drv->LongDyn;
    if (jobIdle(drv, DrvTh_AnaFGenSpSDV) && olsStep(drv) == 1) {
        const double vs = drv->SDV.Test.vStart, axBra = std::min(l.axBra_vG2nEng05, -0.1);
        const double vMin = shifting ? 8.333333333333334 : 5.555555555555555;
        double dv = l.vG2nEng025 - vs;
        const double L1 = 2.0 * L.tPreBra, L2 = std::fabs(dv * kBraFactor / axBra);
        double factor = L2;
        // The speed change must last at least twice the preview time. With tPreBra 1.0, dv -2 and
        // axBra -4 it would take 1.19 s, so dv grows to -3.36 m/s to fill 2 s.
        if (L1 > L2) {
            dv = L1 / kBraFactor * axBra;
            factor = L1;
            if (vs + dv < vMin) {
                char text[160];
                snprintf(text, sizeof text,
                         shifting ? "Problems with generating speed profile. Destination speed is too small (%.1f "
                                    "km/h) -> set to 30 km/h"
                                  : "Problems with generating speed profile. Destination speed is too small (%.1f "
                                    "km/h) -> set to 20 km/h",
                         (vs + dv) * 3.6);
                report(drv, 200, {text}, "Function: KVTDrv_LearnProcLod, Phase: KVTDrv_LPhase_tPreviewAcc");
                // At the speed limit the duration is computed anew from the smaller change, so it
                // may again be shorter than twice the preview time.
                dv = vMin - vs;
                factor = std::fabs(kBraFactor * dv / axBra);
            }
        }
        const double len = factor * vs;
        const double h = 2.0 * std::max(1.0, L.tPreAcc + L.tPreBra + std::fabs(P.DevVelBraMax));
        const Change c = change(drv, vs, dv, len, h);
        P.sSecStart = c.sA + 0.5 * len;
        P.sSecEnd = c.sB;
        if (verbose(drv))
            KVTDrv_ThrowEx(10,
                           "KVTDrv_LPhase_tPreviewAcc (t=%f): DevVelAccMax=%f DevVelAccMaxLast=%f "
                           "sDevCheckStart_Max=%f sDevCheckStop=%f",
                           t, P.DevVelAccMax, P.DevVelAccMaxLast, P.sSecStart, P.sSecEnd);
        requestProfile(drv, vs, dv, len, c.sA, c.sEnd);
    }
    // DevVel counts with a negative sign here and a positive one in previewBra. As the maximum
    // starts at zero, deviations in the other direction are ignored.
    if (drv->Course.s >= P.sSecStart && drv->Course.s <= P.sSecEnd)
        P.DevVelAccMax = std::max(P.DevVelAccMax, -L.DevVel);
    if (!jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    KVTDrv_TPInit(&P.fAcc, 0.0);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    // The first round is left out, since nRound is raised only at the end of previewBra.
    if (P.nRound >= 1)
        P.DevVelAccMaxLast = std::min(P.DevVelAccMaxLast, P.DevVelAccMax);
    P.DevVelAccMax = 0.0;
    olsStep(drv) = 0;
    drv->tLearnPhaseStart = t;
    setPhase(drv, KVTDrv_LPhase_tPreviewBra);
    changeReport(P, P.nChangeAcc);
}

void previewBra(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv);
    longStep(drv);
    if (!drv->Accepted)
        return;
    const tDrvLongDyn &L = drv->LongDyn;
    if (jobIdle(drv, DrvTh_AnaFGenSpSDV) && olsStep(drv) == 1) {
        const double vs = drv->SDV.Test.vStart, axAcc = std::max(0.1, std::fabs(l.axAccG2));
        double dv = l.vG2nEng075 - vs;
        const double L1 = 2.0 * L.tPreAcc, L2 = dv * kAccFactor / axAcc;
        double factor = L2;
        // If the start speed is already at or above vG2nEng075, L2 is not positive, and with a
        // positive preview time this branch still gives a real acceleration.
        if (L1 > L2) {
            dv = L1 / kAccFactor * axAcc;
            factor = L1;
            if (vs + dv > 0.8 * l.vMax) {
                char text[200];
                snprintf(text, sizeof text,
                         "Problems with generating speed profile. Destination speed is too big (%.1f km/h) -> set to "
                         "80%% max. speed (%.1f km/h)",
                         (vs + dv) * 3.6, 0.8 * l.vMax * 3.6);
                report(drv, 200, {text}, "Function: KVTDrv_LearnProcLod, Phase: KVTDrv_LPhase_tPreviewBra");
                dv = 0.8 * l.vMax - vs;
                factor = kAccFactor * dv / axAcc;
            }
        }
        const double len = factor * vs;
        const double h = 2.0 * std::max(1.0, L.tPreAcc + L.tPreBra + std::fabs(P.DevVelAccMax));
        const Change c = change(drv, vs, dv, len, h);
        P.sSecStart = c.sA + 0.5 * len;
        P.sSecEnd = c.sB;
        if (verbose(drv))
            KVTDrv_ThrowEx(10,
                           "KVTDrv_LPhase_tPreviewBra (t=%f): DevVelBraMax=%f DevVelBraMaxLast=%f "
                           "sDevCheckStart_Max=%f sDevCheckStop=%f",
                           t, P.DevVelBraMax, P.DevVelBraMaxLast, P.sSecStart, P.sSecEnd);
        requestProfile(drv, vs, dv, len, c.sA, c.sEnd);
    }
    if (drv->Course.s >= P.sSecStart && drv->Course.s <= P.sSecEnd)
        P.DevVelBraMax = std::max(P.DevVelBraMax, L.DevVel);
    if (!jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    KVTDrv_TPInit(&P.fAcc, 0.0);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    // Without shifting the latest maximum is kept, with shifting the smallest one since the second
    // round.
    if (!shifting)
        P.DevVelBraMaxLast = P.DevVelBraMax;
    else if (P.nRound >= 1)
        P.DevVelBraMaxLast = std::min(P.DevVelBraMaxLast, P.DevVelBraMax);
    P.DevVelBraMax = 0.0;
    olsStep(drv) = 0;
    P.SBState = 0;
    drv->tLearnPhaseStart = t;
    P.nRound++;
    changeReport(P, P.nChangeBra);
    // Each half adds at most one to nQuiet, so the tests end after two rounds at the earliest,
    // with four quiet halves. Without that they stop when nRound reaches 21.
    if (P.nQuiet <= 3 && P.nRound <= 20) {
        setPhase(drv, KVTDrv_LPhase_tPreviewAcc);
        return;
    }
    P.tMan = t;
    P.JMax = -99.0;
    // NoLaDy takes precedence over VehicleLimits. The gear for the next phase is chosen here only
    // without shifting.
    if (l.NoLaDy) {
        setPhase(drv, KVTDrv_LPhase_FIN);
    } else if (l.VehicleLimits) {
        if (!shifting)
            P.Gear = 1;
        setPhase(drv, KVTDrv_LPhase_OLS_VConst_Init);
    } else {
        if (!shifting)
            P.Gear = l.G3GearNo;
        setPhase(drv, KVTDrv_LPhase_tyawpro_Init);
    }
}

} // namespace

// Runs one phase function per call. A phase set inside it takes effect at the next call, and
// phases that are not listed here are left untouched.
void longDynPhases(tKVTDrv *drv, bool shifting)
{
    switch (drv->LearnPhase) {
    case KVTDrv_LPhase_G2nEng05: settle(drv, shifting); break;
    case KVTDrv_LPhase_G2nEng05_GPSp01: gasStep(drv); break;
    case KVTDrv_LPhase_G2nEng05_GPS0: gasRelease(drv, shifting); break;
    case KVTDrv_LPhase_G2nEng05_BPKp01: brakeStep(drv); break;
    case KVTDrv_LPhase_G2nEng05_BPKm01: brakeRelease(drv, shifting); break;
    case KVTDrv_LPhase_tPreviewAcc: previewAcc(drv, shifting); break;
    case KVTDrv_LPhase_tPreviewBra: previewBra(drv, shifting); break;
    default: break;
    }
}

} // namespace learn
