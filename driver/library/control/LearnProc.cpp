// LearnProc.cpp — the frame of the learning procedure: the set-up at initialisation, the step frame
// of both longitudinal learning steps (distance, remembered pedals, gear, dispatch on the phase,
// background jobs, slip limiter), the lateral learning step's dispatch, the controller restart and
// the helpers the phases share.
#include "LearnProc.h"

#include "LearnProcPriv.h"
#include "LongDyn.h"
#include "LongDynOpt.h"
#include "SDV.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace learn {

// The strings are literals, so a caller may keep the pointer. A number outside the list gives a
// name too and never null, which the "%s" of the trace in setPhase needs.
const char *phaseName(int phase)
{
    switch (phase) {
    case 0: return "KVTDrv_LPhase_Inactive";
    case 1: return "KVTDrv_LPhase_Idle";
    case 10: return "KVTDrv_LPhase_Idle_Stand";
    case 20: return "KVTDrv_LPhase_Idle_Drive";
    case 30: return "KVTDrv_LPhase_IdleFin";
    case 100: return "KVTDrv_LPhase_VMAX";
    case 110: return "KVTDrv_LPhase_VMAX_RT";
    case 120: return "KVTDrv_LPhase_VMAX_CG";
    case 130: return "KVTDrv_LPhase_VMAX_Brake";
    case 140: return "KVTDrv_LPhase_VMAX_BrakeFin";
    case 200: return "KVTDrv_LPhase_G2nEng05";
    case 210: return "KVTDrv_LPhase_G2nEng05_GPSp01";
    case 220: return "KVTDrv_LPhase_G2nEng05_GPS0";
    case 230: return "KVTDrv_LPhase_G2nEng05_BPKp01";
    case 240: return "KVTDrv_LPhase_G2nEng05_BPKm01";
    case 300: return "KVTDrv_LPhase_tPreviewAcc";
    case 310: return "KVTDrv_LPhase_tPreviewBra";
    case 400: return "KVTDrv_LPhase_OLS_VConst_Init";
    case 410: return "KVTDrv_LPhase_OLS_VConst";
    case 420: return "KVTDrv_LPhase_OLS_VMax";
    case 500: return "KVTDrv_LPhase_tyawpro_Init";
    case 510: return "KVTDrv_LPhase_tyawpro_VConst";
    case 520: return "KVTDrv_LPhase_tyawpro";
    case 560: return "KVTDrv_LPhase_tdynCheck";
    case 600: return "KVTDrv_LPhase_CLS";
    case 999: return "KVTDrv_LPhase_FIN";
    default: return "KVTDrv_LPhase_unknown";
    }
}

// Task mirrors the phase during the two preview tests and is cleared on entering another phase, so
// the longitudinal controller stops treating the run as a preview test. tLearnPhaseStart is not
// touched here: tau() keeps counting from the old start unless the caller sets it.
void setPhase(tKVTDrv *drv, int phase)
{
    drv->LearnPhase = phase;
    lp(drv).Task = phase == 300 || phase == 310 ? phase : 0;
    if (verbose(drv))
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): %s\n", drv->tDrv, phaseName(phase));
}

// The first line carries the code and the following ones go out at level 10, so one warning counts
// once. With an empty list the context line is still written and the error index still set. Texts
// pass through "%s", so a percent sign in them is not read as a format.
void report(tKVTDrv *drv, int code, std::initializer_list<const char *> lines, const char *context)
{
    bool first = true;
    for (const char *l : lines) {
        KVTDrv_ThrowEx(first ? code : 10, "%s", l);
        first = false;
    }
    KVTDrv_ThrowEx(10, "%s", context);
    KVTDrv_ErrIndSet(drv, code);
}

// Text beyond 511 characters is cut by vsnprintf, still terminated. The buffer lives on this stack
// frame, so it is valid just for the call of report.
void reportf(tKVTDrv *drv, int code, const char *context, const char *format, ...)
{
    char text[512];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    report(drv, code, {text}, context);
}

// The profile is stored as time, value, time, value. It stays in force over later steps until
// demandOff clears the mode, which leaves the four numbers standing.
void demandOn(tKVTDrv *drv, double t1, double a1, double t2, double a2)
{
    tDrvLongDyn &L = drv->LongDyn;
    L.ControlMode = 1;
    L.AccProf[0] = t1;
    L.AccProf[1] = a1;
    L.AccProf[2] = t2;
    L.AccProf[3] = a2;
}

void demandOff(tKVTDrv *drv)
{
    drv->LongDyn.ControlMode = 0;
}

// The controller continues with the gear the learning engaged: its own gear, target and ratio,
// also in the state a repeated evaluation starts from.
void syncGear(tKVTDrv *drv)
{
    tDrvLongDyn &L = drv->LongDyn;
    const int g = L.Out.GearNo;
    // While a shift request is pending the controller keeps its own gear, and the alignment waits
    // until the request is gone.
    if (L.S.Gear == g || L.S.ShiftReq != 0)
        return;
    for (tDrvLongState *S : {&L.S, &L.SC}) {
        S->Gear = S->GearT = g;
        // The ratio carries the direction: gear 2 takes iFGear[2], gear -1 takes the negative of
        // iBGear[1], neutral takes 0. gearIdx keeps the index inside the tables.
        S->ratio = g > 0 ? L.iFGear[gearIdx(g)] : g < 0 ? -L.iBGear[gearIdx(-g)] : 0.0;
        S->ShiftState = S->GearSub = 0;
    }
}

void longStep(tKVTDrv *drv)
{
    // Position, profile position and gear must be in place before the evaluation, which works from
    // them.
    drv->Course.s = lp(drv).Dist;
    // The test profile's speed at the distance is the profile speed the phases read.
    drv->SDV.Test.sSt = lp(drv).Dist;
    syncGear(drv);
    KVTDrv_LongDynEval(drv);
}

// Only the outputs are written. The controller's own gear and ratio follow at the next longStep,
// through syncGear.
void setGears(tKVTDrv *drv, int gear, int selector)
{
    tDrvLongOut &o = out(drv);
    o.GearNo = gear;
    o.GearNoTrgt = selector;
}

// With idle 80 and maximum 640 rad/s the levels are 70 apart, so nEng[4] is 360. Element 0 is not
// filled. The levels are a copy and must be computed again whenever the idle or maximum speed
// changes.
void levels(tKVTDrv *drv)
{
    const double idle = drv->Learn.nEngineIdle, max = drv->Learn.nEngineMax;
    for (int k = 1; k <= 7; k++)
        lp(drv).nEng[k] = idle + k / 8.0 * (max - idle);
}

// A finished job is not idle: it has to be detached first. longitudinalStep uses this to see
// whether a detach has freed the slot.
bool jobIdle(const tKVTDrv *drv, int job)
{
    return DrvTh_GetStatus(drv, job) == DrvTh_None;
}
bool jobDone(const tKVTDrv *drv, int job)
{
    return DrvTh_GetStatus(drv, job) == DrvTh_Finished;
}

// The profile starts at the distance driven so far, and all fields are filled before the job is
// started. The change ends at sB: with sA = 300 and L = 50 that is 350.
void requestProfile(tKVTDrv *drv, double vs, double dv, double L, double sA, double sEnd)
{
    auto &T = drv->SDV.Test;
    T.Kind = 4;
    T.vBase = vs;
    T.s0 = T.sSt = lp(drv).Dist;
    T.dv = dv;
    T.L = L;
    T.sA = sA;
    T.sB = sA + L;
    T.sEnd = sEnd;
    KVTDrv_Th_Create_AnaFGenSpSDV(drv);
}

// No job is needed for a constant speed. dv is cleared so that no earlier speed change remains in
// it, while L, sA and sB keep their old values.
void constantProfile(tKVTDrv *drv, double vs, double sEnd)
{
    auto &T = drv->SDV.Test;
    T.Kind = 2;
    T.vBase = vs;
    T.s0 = T.sSt = lp(drv).Dist;
    T.dv = 0.0;
    T.sEnd = sEnd;
}

} // namespace learn

using namespace learn;

namespace {

// The lateral step of the phases without steering of their own.
void lateralStraight(tKVTDrv *drv)
{
    const int phase = drv->LearnPhase;
    tDrvLatDyn &L = drv->LatDyn;
    if (phase >= 30 && phase <= 310) {
        // Ramp mode on a lateral acceleration of 0: the vehicle runs straight.
        drv->Course.State = 1;
        // Both points of the ramp carry the value 0, so the demand is the same before, between and
        // after them.
        const double ramp[4] = {99999.0, 0.0, 100000.0, 0.0};
        std::copy(ramp, ramp + 4, drv->Course.LiteProf);
        // From phase 30 up to 99 the ramp is only prepared, and the steering angle and its
        // derivatives stay as the last step left them.
        if (phase >= 100)
            KVTDrv_LatDynEval(drv);
        return;
    }
    // Reached below phase 30 and above 310 where no other lateral function is in charge, such as
    // phase 999. The wheel is held at zero.
    L.Ang = L.Rate = L.Acc = 0.0;
}

// A phase number outside the procedure: said every step, nothing moves.
void wrongPhase(tKVTDrv *drv, bool shifting)
{
    if (verbose(drv))
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): default", drv->tDrv);
    KVTDrv_ThrowEx(200, "%s",
                   shifting ? "Wrong phase in function KVTDrv_LearnProcLod_DecSHift"
                            : "Wrong phase in function KVTDrv_LearnProcLod_NoDShift");
    KVTDrv_ThrowEx(10, "Function: %s", shifting ? "KVTDrv_LearnProcLod_DecSHift" : "KVTDrv_LearnProcLod_NoDShift");
    KVTDrv_ErrIndSet(drv, 200);
}

// Shared body of both variants. The order matters: distance first, then the phase, which writes
// pedals and gear, then the background jobs, then the slip limiter on the finished pedals, and
// last the acceptance of the distance.
int longitudinalStep(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    const int acc = drv->Accepted;
    // The distance is built on the last accepted one, so repeated evaluations of a step do not add
    // up: from 100 m at 20 m/s and dt 0.001 s each attempt gives 100.02 m.
    P.Dist = P.DistC + drv->Sit.v * drv->dt;
    // The remembered values move into their copies before the phases can change them, so the
    // copies hold the state ahead of this step.
    if (acc) {
        P.GasMemC = P.GasMem;
        P.BrakeMemC = P.BrakeMem;
        P.SlipMeasC = P.SlipMeas;
    }
    // The learning follows the engaged gear just in the normal state. During calming or recovery,
    // and from step 3 of the open-loop test on, the gear under test is kept although another may
    // be engaged.
    if (shifting && P.kritflag == 0 && olsStep(drv) < 3)
        P.Gear = out(drv).GearNo;

    const int phase = drv->LearnPhase;
    switch (phase) {
    case 1:
    case 10:
    case 20:
    case 30:
    case 100:
    case 110:
    case 120:
    case 130:
    case 140:
        // The variant without shifting has no phases 10, 20, 110 and 120.
        if (shifting || (phase != 10 && phase != 20 && phase != 110 && phase != 120)) {
            idlePhases(drv, shifting);
            break;
        }
        wrongPhase(drv, shifting);
        break;
    case 200:
    case 210:
    case 220:
    case 230:
    case 240:
    case 300:
    case 310: longDynPhases(drv, shifting); break;
    case 400:
    case 410:
    case 420:
        if (shifting || phase != 420) {
            olsPhases(drv, shifting);
            break;
        }
        wrongPhase(drv, shifting);
        break;
    case 500:
    case 510:
    case 520:
    case 560:
    case 600: latDynPhases(drv, shifting); break;
    // The final phase sets no pedals or gear here and repeats these two assignments at each step
    // for as long as it lasts.
    case 999:
        KVTDrv_ErrIndSet(drv, 328);
        drv->Learn.RaceLearnRate = 0.75;
        break;
    default: wrongPhase(drv, shifting); break;
    }

    // Results are collected on accepted steps alone, so a repeated evaluation cannot advance
    // SubMode twice.
    if (acc) {
        if (jobDone(drv, DrvTh_LearnAero)) {
            KVTDrv_Th_Detach_LearnAero(drv);
            // The optimiser moves on only if the detach really freed the slot. SubMode climbs to 3
            // and stays there.
            if (jobIdle(drv, DrvTh_LearnAero)) {
                drv->Opt.iRowMin = drv->Opt.iRowMax = -1;
                if (drv->Opt.SubMode <= 2)
                    drv->Opt.SubMode++;
            }
        }
        if (shifting && jobDone(drv, DrvTh_LearnPowerMap))
            KVTDrv_Th_Detach_LearnPowerMap(drv);
    }
    // The limiter scales the pedals the phase has just written, so it must come after the
    // dispatch. Phases up to 30 run without it.
    if (drv->LearnPhase > 30)
        KVTDrv_ASR_ABS(drv);
    if (acc)
        P.DistC = P.Dist;
    return 0;
}

} // namespace

extern "C" {

// The second stage time follows the first: T = 0.5 gives stages of 0.5 and 0.25.
double KVTDrv_TPEval(tDrvTP *filter, int accepted, double input, double dt, double T)
{
    return DrvTP_Eval(filter, accepted, input, dt, T, 0.5 * T);
}

// Exactly one side is active: a pedal of -0.3 gives gas 0 and both brake outputs 0.3. The
// controller state and the outputs are also copied to their accepted counterparts, so a repeated
// evaluation starts from the new pedal as well.
void KVTDrv_LodyReInit(tKVTDrv *drv, double pedal)
{
    tDrvLongDyn &L = drv->LongDyn;
    tDrvLongState &S = L.S;
    const double t = drv->tDrv;
    S.aTLatch = S.PDir = S.TaDir = 0;
    // The two times are put 100 s into the past, so a shorter wait measured from them counts as
    // over.
    S.PDirT = S.TaT = t - 100.0;
    S.P = S.Pt = std::max(L.tPreAcc, L.tPreBra);
    // Must be set before KVTDrv_LongDynReInitControl, which seeds the integrator and the filters
    // from it.
    S.p = pedal;
    L.Out.Gas = pedal > 0.0 ? pedal : 0.0;
    L.Out.Brake = L.Out.BrakeLever = pedal > 0.0 ? 0.0 : -pedal;
    KVTDrv_LongDynReInitControl(drv);
    S.CO = 0;
    S.Restore = 0;
    L.SC = S;
    L.OutC = L.Out;
}

// The result lies in the scaled pedal outputs and the two factors; the return value is constantly
// 0. Gas and brake are limited independently, each with its own filter.
double KVTDrv_ASR_ABS(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double dt = drv->dt;
    const double *sl = drv->Sit.LongSlip;
    if (o.Gas > 0.0) {
        const double s = std::max({std::fabs(sl[0]), std::fabs(sl[1]), std::fabs(sl[2]), std::fabs(sl[3])});
        const double x = (s - 0.2) * 5.0;
        // The largest slip of the four wheels decides. Up to 0.2 the gas is untouched, at 0.3 x is
        // 0.5 and the target factor 0.5, and from 0.38 on it stays at 0.1.
        const double f = x < 0.0 ? 1.0 : x > 0.9 ? 1.0 - 0.9 : 1.0 - x;
        P.GasFactor = KVTDrv_TPEval(&P.fGasFactor, acc, f, dt, 0.5);
        o.Gas *= P.GasFactor;
    } else {
        // With the pedal released the filter restarts at 1, so the next application begins without
        // an old reduction.
        KVTDrv_TPInit(&P.fGasFactor, 1.0);
        P.GasFactor = 1.0;
    }
    if (o.Brake > 0.0) {
        const double front = std::max(std::fabs(sl[0]), std::fabs(sl[1]));
        // Below 0.1 on the first two wheels the other two are ignored; above it the mean of both
        // pairs counts. Slips of 0.2 and 0.1 give 0.15, while 0.12 and 0 give 0.06, which falls
        // below the threshold again.
        const double meas = front < 0.1 ? front : 0.5 * (front + std::max(std::fabs(sl[2]), std::fabs(sl[3])));
        if (meas > 0.1) {
            // Rising slip is cut hard and quickly, falling slip gently and slowly: for a measure
            // of 0.15 the target is 0.5 with filter time 0.25, or 0.95 with filter time 1.
            if (meas >= P.SlipMeasC)
                P.BrakeFactor = KVTDrv_TPEval(&P.fBrakeFactor, acc, std::max(0.1, 1.0 - 10.0 * (meas - 0.1)), dt, 0.25);
            else
                P.BrakeFactor = KVTDrv_TPEval(&P.fBrakeFactor, acc, std::max(0.1, 1.0 - (meas - 0.1)), dt, 1.0);
            // Stored only above the threshold, so the next comparison is with the last measure
            // that exceeded 0.1.
            P.SlipMeas = meas;
        } else {
            P.BrakeFactor = KVTDrv_TPEval(&P.fBrakeFactor, acc, 1.0, dt, 0.1);
        }
        o.Brake *= P.BrakeFactor;
        o.BrakeLever = o.Brake;
    } else {
        KVTDrv_TPInit(&P.fBrakeFactor, 1.0);
        P.BrakeFactor = 1.0;
    }
    return 0.0;
}

// Sets the starting phase from the learning switches, then the gears, filters and distances the
// step functions rely on. Remembered values are checked at the end.
void KVTDrv_LearnSetup(tKVTDrv *drv)
{
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLearnProc &P = lp(drv);
    const bool learning = l.VehicleLimits || l.ControllerDyn;
    if (l.VehicleLimits) {
        // Minimum above maximum marks the range as still empty.
        P.CH_MinInd = KVTDRV_PM_N;
        P.CH_MaxInd = 0;
        P.PM_Hint = 0;
        // The grid runs from 500 to 50000 1/min in steps of 500, stored in rad/s: the first entry
        // is 52.36.
        for (int i = 0; i < KVTDRV_PM_N; i++)
            P.PM_n[i] = (float)((i + 1) * 500.0 / kRpm);
        for (auto &row : P.PM_P)
            std::fill(row, row + KVTDRV_PM_N, 0.0f);
    }
    if (learning) {
        drv->LearnPhase = KVTDrv_LPhase_Idle;
        KVTDrv_ThrowEx(100, "basic learning setup: ");
        for (const char *line : {"===================== ", "Correction of inputs: ",
                                 "  Minimal engine speed                [1/min] = 100 ",
                                 "  Maximal engine speed                [1/min] = 999999 ",
                                 "  Upshift r.p.m at constant-speed     [1/min] = 999999 ",
                                 "  Downshifting r.p.m for acceleration [1/min] = 0 "})
            KVTDrv_ThrowEx(10, "%s", line);
        tKVTDrvParamDecShift &ds = drv->DecShift;
        // Opens the shifting limits to the values printed above, converted to rad/s, so that they
        // do not bound the engine speeds being learned.
        for (int g = 0; g < std::clamp(ds.nFGears, 0, KVTDRV_NGEARS); g++) {
            ds.nEngineMin[g] = 100.0 / kRpm;
            ds.nEngineMax[g] = ds.nEngineUpShift[g] = 104719.650280245;
            ds.nEngineDownShift[g] = 0.0;
        }
        drv->LapDriving = 0;
        drv->Junction.LapDriving = 0;
    } else {
        drv->LearnPhase = KVTDrv_LPhase_Inactive;
    }
    levels(drv);
    drv->tLearnPhaseStart = drv->Dr.t;
    const int n = drv->DecShift.nFGears;
    if (learning || !l.Remember) {
        // Integer division picks gears at about two and three fifths of a larger gearbox: 8 gears
        // give 3 and 4, 7 give 2 and 4. Up to 6 gears it is 2 and 3. Without learning, remembered
        // gears are kept.
        l.G2GearNo = n > 6 ? 2 * n / 5 : 2;
        l.G3GearNo = n > 6 ? 3 * n / 5 : 3;
    }
    P.NoEngineSpeed = drv->PowertrainKind > 1;
    // Both start at the present engine speed, so the first difference between them is zero.
    P.nEngAcc = P.nEngPrevC = drv->Sit.rotvEngine;
    KVTDrv_TPInit(&P.fIdle, drv->Sit.rotvEngine);
    KVTDrv_TPInit(&P.fGasFactor, 1.0);
    KVTDrv_TPInit(&P.fBrakeFactor, 1.0);
    KVTDrv_TPInit(&P.fSB, 1.0);
    P.GasFactor = P.BrakeFactor = P.SBFactor = 1.0;
    P.Dist = P.DistC = drv->sLearnStart[0];
    P.Gear = 1;
    if (l.Remember && l.ControllerDyn && !l.VehicleLimits) {
        // Limit and replacement may differ: an idle speed of 150 1/min becomes 500, while 300
        // stays. A value that is not a number fails the comparison and is replaced too. The format
        // must take exactly one double, the old value in display units.
        auto fix = [drv](double &v, double below, double to, const char *format, double shown) {
            if (v >= below)
                return;
            KVTDrv_ThrowEx(200, format, shown);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_Init");
            KVTDrv_ErrIndSet(drv, 200);
            v = to;
        };
        fix(l.axAccG2, 1.0, 2.5, "Basic learning setup: Learn.axAccG2 = %g m/ss -> too small, wil be set to 2.5 m/ss",
            l.axAccG2);
        fix(l.vG2nEng025, 20.0 / 3.6, 20.0 / 3.6,
            "Basic learning setup: Learn.vG2nEng025 = %g km/h -> too small, wil be set to 20 km/h", l.vG2nEng025 * 3.6);
        fix(l.vG2nEng075, 40.0 / 3.6, 40.0 / 3.6,
            "Basic learning setup: Learn.vG2nEng075 = %g km/h -> too small, wil be set to 40 km/h", l.vG2nEng075 * 3.6);
        fix(l.nEngineIdle, 200.0 / kRpm, 500.0 / kRpm,
            "Basic learning setup: Learn.nIdle = %g rpm -> too small, wil be set to 500 rpm", l.nEngineIdle * kRpm);
        // The levels computed above used the uncorrected idle speed, so they are built again once
        // it is final.
        drv->DecShift.nEngineIdle = l.nEngineIdle;
        levels(drv);
    }
}

int KVTDrv_LearnProcLod_DecSHift(tKVTDrv *drv, double)
{
    return longitudinalStep(drv, true);
}

int KVTDrv_LearnProcLod_NoDShift(tKVTDrv *drv)
{
    return longitudinalStep(drv, false);
}

// The phase group supplies the steering angle; for phases 400 to 520 rate and acceleration are
// then derived here, while phases 560 and 600 keep what latDynLateral leaves.
int KVTDrv_LearnProcLat(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    const int phase = drv->LearnPhase;
    tDrvLatDyn &L = drv->LatDyn;
    // The last accepted values are saved before the phase overwrites them, so repeated evaluations
    // difference against the same base.
    if (drv->Accepted && phase >= 400 && phase <= 520) {
        P.StAngPrev = L.Ang;
        P.StRatePrev = L.Rate;
        P.StAccPrev = L.Acc;
        P.StTrqPrev = L.Trq;
    }
    if (phase >= 400 && phase <= 420)
        olsLateral(drv);
    else if (phase == 500 || phase == 510 || phase == 520 || phase == 560 || phase == 600)
        latDynLateral(drv);
    else
        lateralStraight(drv);
    if (phase >= 400 && phase <= 520) {
        // Backward differences, the rate before the acceleration that uses it. An angle going from
        // 0.10 to 0.12 with rdt 100 gives a rate of 2; from a previous rate of 1.5 the
        // acceleration is 50.
        L.Rate = (L.Ang - P.StAngPrev) * drv->rdt;
        L.Acc = (L.Rate - P.StRatePrev) * drv->rdt;
        // The torque is evaluated after the angle's derivatives are up to date. Phase 520 is left
        // out.
        if (phase <= 510 && drv->Lat.SteerByTorque == 1)
            KVTDrv_StWhlTorqueEval(drv);
    }
    return 0;
}

} // extern "C"
