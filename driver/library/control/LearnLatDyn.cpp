// LearnLatDyn.cpp — the learning of the lateral controller dynamics: at constant speed in the
// yaw-test gear a steering step gives the yaw response times and the lateral preview time; then the
// lateral controller drives generated test courses, its response times are reduced while the
// steering oscillates (with steering by torque, its torque amplification is identified), and
// closed-loop laps on a curved course lengthen the preview time while the largest deviation of a
// lap stays small.
#include "LearnProcPriv.h"

#include "LongDyn.h"
#include "SDC.h"

#include <cstdio>

namespace learn {

namespace {

// The peak speed of the steering step in yawStep, and with steering by torque the wheel speed at
// which the torque stops building up.
constexpr double kRate500 = 8.726645999999999; // 500 deg/s

void takeNewCourse(tKVTDrv *drv);

// Brings the car to the speed of the yaw test. It waits for the running jobs, requests a speed
// profile from the present to the target speed, and goes on when that profile is ready. While the
// job is neither idle nor done nothing happens, so the profile is requested once.
void yawInit(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    if (!drv->Accepted)
        return;
    if (jobIdle(drv, DrvTh_LearnAero) && jobIdle(drv, DrvTh_AnaFGenSpSDV)) {
        const double v = drv->Sit.v;
        // The start speed is kept above the creep speed so that the profile does not begin where
        // the car can hardly follow.
        const double vs = shifting ? std::max(1.5 * l.vIdle, v) : v;
        const double dv = l.vnEng05[gearIdx(shifting ? l.G3GearNo : l.G2GearNo)] - vs;
        // The learned acceleration or braking sets the length of the transition. No speed
        // difference, or a value near zero, gives length zero instead of a division by zero. From
        // 10 to 15 m/s at 2 m/s² the length is 2 pi * 2.5 * 10 = 157 m.
        const double a = dv > 0.0 ? l.axAccG2 : dv < 0.0 ? l.axBra_vG2nEng05 : 0.0;
        const double len = std::fabs(a) > 1e-6 ? std::fabs(2.0 * kPi * dv / a) * vs : 0.0;
        // The change begins two seconds of travel ahead, and the profile ends ten seconds of
        // travel at the target speed after it.
        const double sA = P.Dist + 2.0 * vs;
        requestProfile(drv, vs, dv, len, sA, sA + len + 10.0 * (vs + dv));
    }
    if (!jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    setPhase(drv, KVTDrv_LPhase_tyawpro_VConst);
    if (shifting)
        KVTDrv_nEngineMinMaxSet(drv, l.G3GearNo);
    KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
}

// Holds the speed until the profile part is finished and the steering is back, which latDynLateral
// signals through SBState 99. Only then is the steering step prepared, since leftover steering
// would distort the measured response.
void yawHold(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    auto &T = drv->SDV.Test;
    const double t = now(drv);
    longStep(drv);
    if (!drv->Accepted || olsStep(drv) != 1 || P.SBState != 99)
        return;
    // More than 1 m/s off the wanted speed, the hold is repeated with one more second of travel.
    if (std::fabs(drv->LongDyn.DevVel) > 1.0) {
        olsStep(drv) = 0;
        T.sEnd += T.vBase;
        return;
    }
    // Step 2 is what latDynLateral waits for before it calls yawStep.
    olsStep(drv) = 2;
    P.SBState = 0;
    setPhase(drv, KVTDrv_LPhase_tyawpro);
    drv->tLearnPhaseStart = P.tMan = t;
    const double vp = T.vStart;
    // Fifty seconds of constant speed leave room for the waiting times of the step sequence and
    // the course jobs after it.
    constantProfile(drv, vp, P.Dist + 50.0 * vp);
    KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
    P.PeakPassed = 0;
    P.YtAmp = drv->Learn.tYawPro_StWhlA;
    P.MaxStep = -99.0;
    const double dir = stepDir(drv);
    P.PeakAy = P.PeakYawRate = P.PeakYawAcc = -99.0 * dir;
    P.QMax = 0.0;
    P.ManState = 0;
    if (!shifting)
        P.Gear = 3;
}

// Only keeps the speed while yawStep steers. When yawStep sets the step to 1, the test course is
// ready, and the state of the oscillation check is set up here.
void yawTest(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    const double t = now(drv);
    longStep(drv);
    if (!drv->Accepted || olsStep(drv) != 1)
        return;
    olsStep(drv) = 0;
    setPhase(drv, KVTDrv_LPhase_tdynCheck);
    drv->tLearnPhaseStart = P.tMan = t;
    KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
    drv->SDV.Test.sEnd = P.Dist + 500.0 * drv->SDV.Test.vStart;
    P.Adjusted = 0;
    P.nQuiet = 0;
    drv->Course.State = 0;
    KVTDrv_TPInit(&P.fHfLow, 0.0);
    // The measured oscillation starts at 10 degrees, far above the limit, so the steering counts
    // as quiet only after the filter has really seen little movement.
    KVTDrv_TPInit(&P.fHf, kDeg10);
    P.Hf = kDeg10;
    // These filters start at the times just identified, because dynCheckLateral lowers the times
    // by letting the filters run towards almost zero.
    KVTDrv_TPInit(&P.fTYawPro, drv->Knowl.Lat.tYawPro);
    KVTDrv_TPInit(&P.fTPreDyn, drv->Knowl.Lat.tPreDyn);
    P.HfNoted = 0;
    drv->LatDyn.TrqAmp = 1.0;
}

// Keeps the speed until dynCheckLateral has a new curved course in place and sets the step to 1;
// then the laps begin with round 0.
void checkRun(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    longStep(drv);
    if (!drv->Accepted || olsStep(drv) != 1)
        return;
    olsStep(drv) = 0;
    P.nRound = 0;
    drv->tLearnPhaseStart = P.tMan = now(drv);
    setPhase(drv, KVTDrv_LPhase_CLS);
}

// A limit of an identified lateral time with its notice.
void limitTime(tKVTDrv *drv, double &value, bool below, double bound, double replace, bool keep, const char *name,
               int n, const char *boundText, const char *replaceText, const char *what)
{
    // A value on the bound is accepted. With below set, bound is the smallest allowed value,
    // otherwise the largest.
    if (below ? value >= bound : value <= bound)
        return;
    char head[128], line[160], repl[200];
    snprintf(head, sizeof head, "Learnprocedure: problems with identification of Knowl.LatDyn.%s (%d)", name, n);
    // The texts are built before the value is replaced, so they show what was identified.
    snprintf(line, sizeof line, "value = %fs seems to be too %s, typically it's %s", value, below ? "small" : "big",
             boundText);
    snprintf(repl, sizeof repl, "%s, please check the vehicle %s before time %fs", replaceText, what, now(drv));
    KVTDrv_ThrowEx(100, "%s", head);
    KVTDrv_ThrowEx(10, "%s", line);
    KVTDrv_ThrowEx(10, "%s", repl);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_LearnProcLat, Phase: KVTDrv_LPhase_tyawpro");
    KVTDrv_ErrIndSet(drv, 100);
    // With keep the notice is all that happens: a preview time of 3.4 s is reported and stays,
    // while 0.25 s becomes 0.3 s.
    if (!keep)
        value = replace;
}

// Evaluation of the yaw test: preview, yaw response and compensation times within their ranges.
void yawEvaluation(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvKnowlLat &k = drv->Knowl.Lat;
    // The time to the yaw-rate peak plus the yaw response time, formed before the response time is
    // limited below.
    k.tPreview = P.tPeakYawRate + k.tYawPro;
    limitTime(drv, k.tPreview, true, 0.3, 0.3, false, "tPreview", 1, "bigger than 0.3s", "value will be set to 0.3s",
              "lat. acceleration");
    limitTime(drv, k.tPreview, false, 3.0, 3.0, true, "tPreview", 2, "smaller than 3s", "value will be kept",
              "lat. acceleration");
    limitTime(drv, k.tYawPro, true, 0.01, 0.01, false, "tYawPro", 1, "bigger than 0.01s", "value will be set to 0.01",
              "yaw acceleration");
    limitTime(drv, k.tYawPro, false, 0.2, 0.2, false, "tYawPro", 2, "smaller than 0.2s", "value will be set to 0.2",
              "yaw acceleration");
    limitTime(drv, k.tPreDyn, true, 0.02, 0.02, false, "tPreDyn", 1, "bigger than 0.02s", "value will be set to 0.02s",
              "yaw acceleration");
    limitTime(drv, k.tPreDyn, false, 0.25, 0.25, false, "tPreDyn", 2, "smaller than 0.25s", "value will be set to 0.25",
              "yaw acceleration");
    // The times are read from single solver steps, so with coarse steps they are no finer than the
    // step; this only gives a notice.
    if (P.MaxStep > 0.011) {
        char line[128];
        snprintf(line, sizeof line, "solver step size was bigger (%fs) than 0.011s, should be limited to 0.01s.",
                 P.MaxStep);
        KVTDrv_ThrowEx(200, "Learnprocedure: problems with identification of Knowl.LatDyn.tPreDyn and .tYawPro");
        KVTDrv_ThrowEx(10, "%s", line);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_LearnProcLat, Phase: KVTDrv_LPhase_tyawpro");
        KVTDrv_ErrIndSet(drv, 100);
    }
    drv->Course.State = 0;
    drv->Th.RoadReset = 0;
    tDrvLatDyn &L = drv->LatDyn;
    // The running controller gets the limited times before the course jobs start, since
    // takeNewCourse and the later phases work with them.
    L.tPreview = L.tPreviewC = k.tPreview;
    L.tYawPro = k.tYawPro;
    L.tPreDyn = k.tPreDyn;
    P.MaxStep = -99.0;
    KVTDrv_Th_Create_GENSDC_Straight(drv);
}

// The steering step of the yaw test; angle and torque before the steering direction.
void yawStep(tKVTDrv *drv, double &ang, double &trq)
{
    tDrvLearnProc &P = lp(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), tm = t - P.tMan, amp = P.YtAmp;
    const bool byTorque = drv->Lat.SteerByTorque != 0;
    // The ramp lasts just long enough for the half cosine to peak at 500 deg/s: 10 degrees give 10
    // / 500 * pi / 2 = 0.031 s. With steering by torque the time is fixed.
    const double v = byTorque ? 0.02 : amp / kRate500 * kPi / 2.0;
    const tDrvIn &in = drv->In;
    P.YtStep = v;
    ang = trq = 0.0;
    // States 1 to 3 are the step by angle, 101 to 106 the step by torque. Both lead to 4, where
    // the straight-course job must be idle, then to the evaluation in 5 and the wait for the new
    // course in 6.
    switch (P.ManState) {
    case 0:
        // One second of straight driving first, so that the response starts from rest.
        if (acc && tm > 1.0) {
            P.tMan = t;
            P.tRem = drv->tAcc;
            P.ManState = byTorque ? 101 : 1;
        }
        break;
    case 1:
        ang = amp * (1.0 - std::cos(kPi * tm / std::max(0.001, v))) / 2.0;
        if (acc && tm >= v)
            P.ManState = 2;
        break;
    case 2:
        // tMan still marks the start of the ramp, so v is subtracted to begin the slow return at
        // the full angle. It returns slowly enough to leave the response of the fast ramp visible.
        ang = amp * (1.0 + std::cos(kPi * (tm - v) / 3.0)) / 2.0;
        if (acc && tm >= 3.0) {
            P.ManState = 3;
            P.tMan = t;
            P.YawRem = in.YawRate;
        }
        break;
    case 3:
        // Five seconds with straight steering let the car settle before the next job.
        if (acc && tm > 5.0) {
            P.ManState = 4;
            P.tMan = t;
        }
        break;
    case 4:
        if (acc && jobIdle(drv, DrvTh_GENSDC_Straight)) {
            P.ManState = 5;
            P.tMan = t;
        }
        break;
    case 5:
        if (acc) {
            yawEvaluation(drv);
            P.ManState = 6;
            P.tMan = t;
        }
        break;
    case 6:
        // The straight part has to be finished before the course is generated from it. Setting the
        // step to 1 at the end tells yawTest that the controller can take over.
        if (acc && jobDone(drv, DrvTh_GENSDC_Straight)) {
            KVTDrv_Th_Detach_GENSDC_Straight(drv);
            KVTDrv_Th_Create_GenSDC(drv);
        }
        if (jobDone(drv, DrvTh_GenSDC)) {
            takeNewCourse(drv);
            KVTDrv_LatDynInitCont(drv);
            olsStep(drv) = 1;
        }
        break;
    case 101:
        // The second term adds torque while the wheel is slower than 500 deg/s and takes it away
        // when it is faster, so the wheel comes up to the wanted speed.
        trq = 5.0 * (1.0 - std::cos(kPi * std::min(v, tm) / std::max(0.001, v))) / 2.0 + (kRate500 - in.StWhlAngVel);
        if (acc && (std::fabs(in.StWhlAngVel) > kRate500 || std::fabs(in.StWhlAng) > amp)) {
            P.HoldTrq = trq;
            P.ManState = 102;
            P.tManRef = t;
        }
        break;
    case 102:
        trq = P.HoldTrq;
        if (acc && (std::fabs(in.StWhlAng) > amp || std::fabs(in.StWhlAngVel) > kRate500)) {
            P.ManState = 103;
            P.tManRef = t;
        }
        break;
    case 103:
        // The cosine runs from 1 to -1 within 0.01 s and reverses the torque, which brakes the
        // wheel. The reversed torque is then held until the wheel turns back towards the middle.
        trq = P.HoldTrq * std::cos(kPi * std::min(t - P.tManRef, 0.01) / 0.01);
        if (acc && t - P.tManRef > 0.01) {
            P.QMax = 0.0;
            P.HoldTrq = trq;
            P.ManState = 104;
            P.tRem = drv->tAcc;
            P.YawRem = in.YawRate;
        }
        break;
    case 104:
        trq = P.HoldTrq;
        // Speed and angle of opposite sign mean that the wheel is on its way back.
        if (acc && in.StWhlAngVel * in.StWhlAng < 0.0) {
            P.ManState = 105;
            P.tManRef = t;
        }
        break;
    case 105:
        trq = P.HoldTrq * fall(t - P.tManRef, 0.01);
        if (acc && t - P.tManRef > 0.01) {
            P.ManState = 106;
            P.tManRef = t;
        }
        break;
    case 106:
        if (acc && t - P.tManRef > 3.0)
            P.ManState = 4;
        break;
    default:
        report(drv, 100, {"Learnprocedure: problems with manoever definition!!!"},
               "Function: KVTDrv_LearnProcLat, Phase: KVTDrv_LPhase_tyawpro");
        KVTDrv_ErrIndSet(drv, 200);
        return;
    }
    if (!acc)
        return;
    // The responses of the step.
    const double dir = stepDir(drv), yawRate = in.YawRate;
    const int s = P.ManState;
    if (s == 2 && t > P.tRem) {
        const double q = std::fabs(yawRate - P.YawRem) / (t - P.tRem);
        if (q > P.QMax) {
            P.QMax = q;
            drv->Knowl.Lat.tPreDyn = t - P.tRem;
        }
    } else if (s > 103 && s <= 106) {
        // Follows the yaw rate up to its first peak. As soon as it stops growing, QMax becomes
        // 1e10, which blocks later peaks from replacing the time.
        if (std::fabs(yawRate) > P.QMax && P.QMax < 1e10) {
            P.QMax = std::fabs(yawRate);
            drv->Knowl.Lat.tPreDyn = t - P.tRem;
        } else {
            P.QMax = 1e10;
        }
    }
    if (s == 2 || (s >= 102 && s <= 106)) {
        // All response times count from tMan, which marks the start of the steering in both kinds
        // of step.
        const double tmNow = t - P.tMan;
        if (drv->Sit.ay * dir > P.PeakAy) {
            P.PeakAy = drv->Sit.ay * dir;
            P.tPeakAy = tmNow;
        }
        if (yawRate * dir > P.PeakYawRate) {
            P.PeakYawRate = yawRate * dir;
            P.tPeakYawRate = tmNow;
        }
        // The search skips the first 0.015 s and stops after 0.5 s or at the first value that no
        // longer grows, so later swings do not count. The largest step size is taken over the same
        // window because it limits the accuracy.
        if (!P.PeakPassed && tmNow > 0.015 && tmNow < 0.5) {
            P.MaxStep = std::max(P.MaxStep, drv->dt);
            if (in.YawAcc * dir > P.PeakYawAcc) {
                P.PeakYawAcc = in.YawAcc * dir;
                drv->Learn.tYawPro_YawAcc = P.PeakYawAcc;
                // Half the ramp is taken off so that the time counts from the middle of the
                // steering step: a peak at 0.080 s with a ramp of 0.031 s gives about 0.064 s.
                drv->Knowl.Lat.tYawPro = tmNow - 0.5 * v;
            } else {
                P.PeakPassed = 1;
            }
        }
    }
}

// While a course job runs: the steering stays where it is.
bool courseJobsBusy(tKVTDrv *drv)
{
    if (jobIdle(drv, DrvTh_GENSDC_Curve) && jobIdle(drv, DrvTh_GenSDC))
        return false;
    tDrvLatDyn &L = drv->LatDyn;
    // The angle stays at AngC with zero rate and acceleration, as there is no valid course to
    // evaluate until the job is done.
    L.Ang = L.AngC;
    L.Rate = L.Acc = 0.0;
    return true;
}

// A new course starts at the vehicle: the controller's preview point goes ahead of it there, as a
// new course of normal driving puts it, so that the course is not taken for one driven off.
void takeNewCourse(tKVTDrv *drv)
{
    // At 20 m/s and 0.5 s of preview the point lies 10 m ahead; at low speed it is at least 5 m.
    drv->LatDyn.sPOffset = std::max(5.0, drv->Sit.v * drv->LatDyn.tPreview);
    KVTDrv_Th_Detach_GenSDC(drv);
}

// Chains the two jobs: a finished curve starts the course generation, and a finished course is
// taken over. With reinit the controller is also set up anew and the step set to 1, which ends
// checkRun; the laps do without this and just drive on.
void courseJobsPoll(tKVTDrv *drv, bool reinit)
{
    if (drv->Accepted && jobDone(drv, DrvTh_GENSDC_Curve)) {
        KVTDrv_Th_Detach_GENSDC_Curve(drv);
        KVTDrv_Th_Create_GenSDC(drv);
    }
    if (jobDone(drv, DrvTh_GenSDC)) {
        takeNewCourse(drv);
        if (reinit) {
            KVTDrv_LatDynInitCont(drv);
            olsStep(drv) = 1;
        }
    }
}

// Drives the test course and watches for oscillating steering. By torque it searches for the
// amplification, by angle it reduces the response times while the oscillation lasts. Either way it
// ends by requesting a curved course, and the poll then hands over to the laps.
void dynCheckLateral(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLatDyn &L = drv->LatDyn;
    const int acc = drv->Accepted;
    const double t = now(drv), dt = drv->dt;
    if (courseJobsBusy(drv)) {
        courseJobsPoll(drv, true);
        return;
    }
    KVTDrv_LatDynEval(drv);
    if (!acc)
        return;
    const bool beyond = L.Veh.s > P.sCheck;
    if (drv->Lat.SteerByTorque) {
        // The slow part of the torque belongs to the course. What remains after subtracting it is
        // oscillation, and its smoothed size is compared with the limit.
        const double low = KVTDrv_TPEval(&P.fHfLow, acc, L.TrqC, dt, 0.05);
        P.Hf = KVTDrv_TPEval(&P.fHf, acc, std::fabs(L.TrqC - low), dt, 0.5);
        bool halved = false;
        // A change of the amplification gets one second to show its effect before the next
        // decision.
        if (t - P.tMan >= 1.0) {
            P.tMan = t;
            double &G = L.TrqAmp;
            // The amplification rises by 1 per second until the steering oscillates or 100 would
            // be passed, then a quarter of G + 1 is kept as a margin: 7 gives 2. Oscillation
            // already near 1 halves it and the search goes on.
            if (G < 1.1 && P.Hf > 0.25) {
                G *= 0.5;
                halved = true;
            } else if (P.Hf > 0.25 || G + 1.0 > 100.0) {
                G = (1.0 + G) * 0.25;
                if (!P.HfNoted) {
                    char line[128];
                    snprintf(line, sizeof line,
                             "Steering torque amplification identified (hfs = %g, StWhlTorqueAmplify = %g).", P.Hf, G);
                    KVTDrv_ThrowEx(100, "Learn procedure (t=%gs):", t);
                    KVTDrv_ThrowEx(10, "%s", line);
                    KVTDrv_ThrowEx(10, "Function: KVTDrv_LearnProcLat, Phase: KVTDrv_LPhase_tdynCheck");
                    KVTDrv_ErrIndSet(drv, 200);
                    P.HfNoted = 1;
                }
                KVTDrv_Th_Create_GENSDC_Curve(drv);
            } else {
                G += 1.0;
            }
        }
        // After halving, the search continues even at the end of the check distance, so that the
        // lower amplification is tried first.
        if (!halved && beyond)
            KVTDrv_Th_Create_GENSDC_Curve(drv);
        return;
    }
    const double low = KVTDrv_TPEval(&P.fHfLow, acc, L.AngC, dt, 0.5);
    P.Hf = KVTDrv_TPEval(&P.fHf, acc, std::fabs(L.AngC - low), dt, 0.5);
    // The filters need 2.5 s before their value says anything about the steering.
    if (t - P.tMan < 2.5)
        return;
    // Ends below 0.5 degrees of oscillation, or at the check distance even if the steering is not
    // quiet yet.
    if (P.Hf < 0.008726646 || beyond) {
        KVTDrv_Th_Create_GENSDC_Curve(drv);
        return;
    }
    tKVTDrvKnowlLat &k = drv->Knowl.Lat;
    if (!P.HfNoted) {
        char a[96], b[128];
        snprintf(a, sizeof a, "High frequency in steering identified (hfs = %gdeg).", P.Hf * kDeg);
        snprintf(b, sizeof b, "Knowl.LatDyn.tYawPro (%gs) and .tPreDyn (%gs) will be reduced.", k.tYawPro, k.tPreDyn);
        KVTDrv_ThrowEx(200, "Learn procedure (t=%gs):", t);
        KVTDrv_ThrowEx(10, "%s", a);
        KVTDrv_ThrowEx(10, "%s", b);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_LearnProcLat, Phase: KVTDrv_LPhase_tdynCheck");
        KVTDrv_ErrIndSet(drv, 200);
        P.HfNoted = 1;
    }
    // Both times sink gradually towards 0.0001 s, step by step as long as the oscillation lasts.
    // Writing them to the controller too makes the effect show at once in the next steps.
    L.tYawPro = k.tYawPro = KVTDrv_TPEval(&P.fTYawPro, acc, 0.0001, dt, 10.0);
    L.tPreDyn = k.tPreDyn = KVTDrv_TPEval(&P.fTPreDyn, acc, 0.0001, dt, 10.0);
}

// Drives laps on the curved course and looks at the largest deviation after each one. A small
// deviation leaves room for a longer preview time; the laps end after two in a row without a
// change, or after the 21st.
void lapsLateral(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLatDyn &L = drv->LatDyn;
    const int acc = drv->Accepted;
    const double t = now(drv);
    const bool busy = courseJobsBusy(drv);
    if (!busy) {
        KVTDrv_LatDynEval(drv);
        // Deviations count only where e and LatDev have the same sign and e is more than marginal.
        if (std::fabs(L.e) > 0.001 && L.e * L.LatDev > 0.0)
            P.dyMax = std::max(P.dyMax, std::fabs(L.LatDev));
    }
    if (acc && !busy && L.Veh.s > P.sCheck) {
        const double v = drv->Sit.v;
        // The allowed deviation is 0.1 m up to 25 m/s and grows from there without a jump, to 0.2
        // m at 50 m/s.
        const double d = v < 25.0 ? 0.1 : 0.004 * v;
        tKVTDrvKnowlLat &k = drv->Knowl.Lat;
        if (d > P.dyMax) {
            // The unused part of the allowance is added in seconds: 0.1 allowed and 0.04 reached
            // give 0.06 s more, 0.09 reached gives the smallest step of 0.025 s. The preview time
            // is capped at 5 s.
            k.tPreview = L.tPreview = L.tPreviewC = std::min(5.0, k.tPreview + std::max(0.025, d - P.dyMax));
            if (verbose(drv))
                KVTDrv_ThrowEx(1, "KVTDrv_LearnProcLat: +++ t=%f, tPreview=%f dy_max=%f", t, k.tPreview, P.dyMax);
            P.Adjusted++;
        }
        // Each lap is judged by its own maximum.
        P.dyMax = 0.0;
        P.nRound++;
        const bool changed = P.Adjusted != 0;
        if (changed) {
            P.Adjusted = 0;
            P.nQuiet = 0;
        } else {
            P.nQuiet++;
        }
        // One quiet lap is confirmed by another, and a change starts the count again. The round
        // limit ends the learning even if the preview time keeps growing.
        if ((changed || P.nQuiet == 1) && P.nRound < 21) {
            KVTDrv_Th_Create_GENSDC_Curve(drv);
        } else {
            olsStep(drv) = 0;
            setPhase(drv, KVTDrv_LPhase_FIN);
            P.tMan = t;
        }
    }
    courseJobsPoll(drv, false);
}

} // namespace

// The speed side of these phases; latDynLateral is the steering side. The two run on the same
// phase and hand over through olsStep: the steering sets it to 1 when its part is done, and the
// handler here changes the phase. Only the laps are ended from the steering side.
void latDynPhases(tKVTDrv *drv, bool shifting)
{
    switch (drv->LearnPhase) {
    case KVTDrv_LPhase_tyawpro_Init: yawInit(drv, shifting); break;
    case KVTDrv_LPhase_tyawpro_VConst: yawHold(drv, shifting); break;
    case KVTDrv_LPhase_tyawpro: yawTest(drv); break;
    case KVTDrv_LPhase_tdynCheck: checkRun(drv); break;
    case KVTDrv_LPhase_CLS: longStep(drv); break;
    default: break;
    }
}

// Sets the steering for the present phase. Angles and torques are worked out for one direction and
// multiplied by dir, so the step can go to either side.
void latDynLateral(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLatDyn &L = drv->LatDyn;
    const double dir = stepDir(drv);
    switch (drv->LearnPhase) {
    case KVTDrv_LPhase_tyawpro_Init:
    case KVTDrv_LPhase_tyawpro_VConst: {
        const int sub = olsStep(drv), krit = P.kritflag;
        const bool running = P.SBState != 0 && P.SBState != 99;
        // In these cases no new steering back is started, but one already running is finished so
        // that the wheel does not stop halfway.
        if ((sub < 2 && krit == 1) || (sub >= 2 && krit != 2)) {
            if (running) {
                KVTDrv_SteerBackToX(drv, 0.0);
                L.Ang = P.SBSteer * dir;
            }
        } else if (running) {
            KVTDrv_SteerBackToX(drv, 0.0);
            L.Ang = P.SBSteer * dir;
        } else if (P.SBState == 0) {
            // The table is read one gear above the present one, limited to its last gear. Half of
            // that steering angle is passed when the steering back starts; later calls pass 0.
            const int g = std::min(gearIdx(P.Gear) + 1, KVTDRV_NGEARS);
            KVTDrv_SteerBackToX(drv, 0.5 * drv->Learn.StWhlA_ayMax[g]);
            P.ManState = 0;
            L.Ang = P.SBSteer * dir;
        }
        break;
    }
    case KVTDrv_LPhase_tyawpro: {
        double ang = 0.0, trq = 0.0;
        // Outside step 2 angle and torque stay zero, so the car runs straight before and after the
        // test.
        if (olsStep(drv) == 2)
            yawStep(drv, ang, trq);
        L.Ang = ang * dir;
        if (drv->Lat.SteerByTorque)
            L.Trq = trq * dir;
        break;
    }
    case KVTDrv_LPhase_tdynCheck: dynCheckLateral(drv); break;
    case KVTDrv_LPhase_CLS: lapsLateral(drv); break;
    default: break;
    }
}

} // namespace learn
