// LearnOLS.cpp — the open-loop learning of the vehicle limits: gear by gear the vehicle holds the
// speed of half engine speed while the steering wheel turns slowly to a large angle; the largest
// lateral acceleration, its steering angle, the wheel side-slip angles and the side-slip limit are
// recorded. A supervisor takes over when the vehicle slides, tips, stalls or becomes too slow, and
// a steer-back turns the vehicle towards the x axis afterwards.
#include "LearnProcPriv.h"

#include "LongDyn.h"
#include "LongDynOpt.h"

#include <cstdio>

namespace learn {

namespace {

constexpr double kDeg5 = 0.08726645999999999, kDeg20 = 0.34906583999999996, kDeg45 = 0.78539814;
constexpr double kDeg25 = 0.43633229999999995, kDeg1 = 0.017453292;
// A half-cosine of height R that lasts R / rate * pi / 2 has this rate as its steepest slope,
// which is how openLoop sizes its falls: 1 rad at 500 deg/s takes 0.18 s.
constexpr double kRate500 = 8.726645999999999; // 500 deg/s
constexpr double kRate250 = 4.363322999999999;

// The row of the per-gear tables the maneuver of this phase works on.
int olsIndex(const tKVTDrv *drv)
{
    const int g = gearIdx(drv->LearnProc.Gear);
    // The top-speed run writes one row above the current gear, so with a further row in the table
    // the last gear keeps the results of its own run.
    return drv->LearnPhase == KVTDrv_LPhase_OLS_VMax ? std::min(g + 1, KVTDRV_NGEARS) : g;
}

// Freezes the gas and the steering angle at the moment of detection, because the later falls start
// from these values. P.tCrit then times the pedals in critSit, and P.tMan times the steering in
// openLoop.
void enterCrit(tKVTDrv *drv, bool shifting, const char *line)
{
    tDrvLearnProc &P = lp(drv);
    P.kritflag = 1;
    P.tCrit = now(drv);
    P.StartGas = out(drv).Gas;
    // The open-loop steering falls back from where it stands.
    P.OLSAmp = std::fabs(drv->LatDyn.Ang);
    P.tMan = now(drv);
    if (verbose(drv))
        KVTDrv_ThrowEx(10, line, now(drv));
    (void)shifting;
}

void critSit(tKVTDrv *drv, bool shifting)
{
    // P.kritflag goes 0 (watching), 1 (calming), 2 (recovering) and back to 0. During recovery
    // P.tCrit serves as a program counter: each stage is a window of tc, and setting P.tCrit = t -
    // x jumps to the stage that contains x.
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), dt = drv->dt, v = drv->Sit.v;
    const tDrvIn &in = drv->In;
    // The gear it drives in: in the top-speed run behind the last gear, too (whose own row the run
    // is only filling).
    const int idx = gearIdx(P.Gear);
    const char *const prefix = shifting ? "KVTDrv_LearnProcCritSit" : "KVTDrv_LearnProcCritSit_NoDShift";
    char line[128];

    // Detection, tipping.
    const double psi = in.Yaw, c = std::cos(psi), s = std::sin(psi);
    // Acceleration and velocity are turned from the fixed axes into the vehicle's heading; at a
    // yaw of 90 deg, vx is in.vy. The product g is the lateral acceleration that a steady turn at
    // this yaw rate would have.
    const double ay = c * in.ay - s * in.ax, vx = c * in.vx + s * in.vy, g = in.YawRate * vx;
    if (acc && P.kritflag == 0) {
        // Sliding needs a gap between measured and steady-turn acceleration larger than the gear's
        // ayMax (taken as at least 1), equal signs and more than 5 deg of side-slip. With ayMax 8,
        // ay 3 and g 12, the ratio is 9 / 8 = 1.125, which counts.
        const bool slides = std::fabs(ay - g) / std::max(std::fabs(l.ayMax[idx]), 1.0) > 1.0 && g * ay > 0.0 &&
                            std::fabs(drv->Sit.Beta) > kDeg5;
        const bool slow = vx < 0.5 * l.vnEng05[idx];
        const bool stalls = !P.NoEngineSpeed && drv->Sit.rotvEngine < 1.1 * l.nEngineIdle;
        snprintf(line, sizeof line, "%s (t=%%f): kritflag = 1", prefix);
        if (slides || slow || stalls) {
            enterCrit(drv, shifting, line);
        } else {
            const double *fz = drv->Sit.FzC;
            // The large starting value keeps the wheel-load test quiet while |ay| is at most 1, so
            // in nearly straight driving the roll angle alone decides about tipping.
            double inner = 1e10;
            if (ay > 1.0)
                inner = fz[0] + fz[2];
            else if (ay < -1.0)
                inner = fz[1] + fz[3];
            if (inner < 100.0 || std::fabs(in.Roll) > kDeg20) {
                snprintf(line, sizeof line, "%s (t=%%f, roll): kritflag = 1", prefix);
                enterCrit(drv, shifting, line);
            }
        }
    }
    // Tested in each state of P.kritflag and on steps not yet accepted, too. The phase set here
    // makes olsRun return directly after the supervisor.
    if (std::fabs(in.Roll) > kDeg45) {
        setPhase(drv, KVTDrv_LPhase_FIN);
        KVTDrv_ThrowEx(400, "LearnProc (t=%f, roll angle > 45deg (%f)): procedure will be stopped -> KVTDrv_LPhase_FIN",
                       t, in.Roll * kDeg);
        KVTDrv_ThrowEx(10, "Function: %s", prefix);
        KVTDrv_ErrIndSet(drv, 400);
        return;
    }

    // Measured from a detection of this very step, too.
    const double tc = t - P.tCrit;
    if (P.kritflag == 1) {
        // Calming: off the pedals, clutch pressed, until the steering is back and the car is calm.
        o.Brake = o.BrakeLever = 0.0;
        o.Gas = P.StartGas * fall(tc, 0.2);
        if (shifting)
            o.Clutch = tc < 0.1 ? rise(tc, 0.1) : 1.0;
        // Calming ends on an accepted step once the gas has had its 0.2 s to fall, the steering
        // wheel is within 0.001 rad of straight and |ay| is below 2.
        if (tc < 0.2 || !acc || std::fabs(drv->Sit.StWhlAng) >= 0.001 || std::fabs(drv->Sit.ay) >= 2.0)
            return;
        P.kritflag = 2;
        // Recovery starts at tc = 2, so that rise(tc - 2.0, 2.0) below begins at its start.
        P.tCrit = t - 2.0;
        P.StartGas = 0.0;
        P.ClutchLevel = 1.0;
        P.BrakeMem = P.CritBrake = 0.0;
        KVTDrv_LodyReInit(drv, 0.0);
        if (shifting) {
            KVTDrv_nEngineMinMaxSet(drv, -1);
            // SDV.Test.vStart is the speed the recovery has to exceed before it ends. The
            // top-speed phase takes that of row 3 instead of the speed of its own profile.
            if (drv->LearnPhase == KVTDrv_LPhase_OLS_VMax)
                drv->SDV.Test.vStart = l.vnEng05[3];
        }
        if (verbose(drv))
            KVTDrv_ThrowEx(10, "%s (t=%f): kritflag = 2", prefix, t);
        return;
    }
    if (P.kritflag != 2)
        return;

    // Recovery: braked to the speed of a gear that fits, then accelerated again.
    o.Gas = 0.0;
    // Picks the last gear whose half-engine-speed velocity lies below v. With 10, 20 and 30 m/s
    // for gears 1 to 3 and v = 25, m is 2; below 10 m/s it stays 1.
    int m = 1;
    if (shifting) {
        for (int k = 1; k <= gears(drv); k++)
            if (l.vnEng05[k] < v)
                m = k;
    } else {
        m = gearIdx(P.Gear);
    }
    const bool forward = drv->Sit.DrivDir > 0;
    if (tc < 4.0) {
        if (shifting) {
            o.GearNoTrgt = m;
            o.Clutch = P.ClutchLevel;
        }
        // The applied brake is remembered in P.CritBrake, because the following stages hold and
        // then release exactly this value.
        o.Brake = o.BrakeLever = P.CritBrake = rise(tc - 2.0, 2.0);
        // Once the brake is past one half and the car is slow enough, the rest of the build-up is
        // skipped. The extra 0.001 puts tc clearly beyond the 4 s boundary, so the next step lands
        // in the holding stage.
        if (acc && o.Brake > 0.5 && v < l.vnEng05[m] && forward)
            P.tCrit = t - 4.001;
        return;
    }
    if (tc < 12.0) {
        if (shifting) {
            o.GearNo = o.GearNoTrgt;
            o.Clutch = P.ClutchLevel;
        }
        o.Brake = o.BrakeLever = P.CritBrake;
        // The second condition, 1 km/h, also ends the braking when the car no longer drives
        // forward and the first one cannot hold.
        if (acc && ((v < l.vnEng05[m] && forward) || v < 0.2777777777777778))
            P.tCrit = t - 12.001;
        return;
    }
    if (tc < 12.25) {
        if (shifting)
            setGears(drv, 1, 1);
        o.Brake = o.BrakeLever = P.CritBrake * fall(tc - 12.0, 0.25);
        return;
    }
    const double aCrit = l.axAccG2 * P.FacMean;
    // A stage of a single pass: it places the acceleration demand at the current distance and
    // moves tc to 15.5, past its own window. The start procedure is needed only when the car is in
    // first gear and hardly faster than its idle speed.
    if (tc < 15.0) {
        o.Brake = o.BrakeLever = 0.0;
        demandOn(drv, t + 1000.0, aCrit, t + 1012.0, 0.0);
        drv->Course.s = P.Dist;
        P.tCrit = t - 15.5;
        if (shifting && o.GearNo == 1 && v < 1.2 * l.vIdle) {
            KVTDrv_LongDynStart_01(drv);
            KVTDrv_LongDynStart_ChooseGear(drv);
        }
        return;
    }
    if (v < -0.1 && tc < 25.5) {
        const double step = 10.0 * dt;
        // Against rolling backwards the brake moves towards 0.25 by at most 10 per second: from 0
        // with dt = 0.001 it reaches 0.01 in one step.
        o.Brake = o.BrakeLever = std::clamp(0.25, o.Brake - step, o.Brake + step);
        return;
    }
    // From here tc equals the time itself, which beyond 25.5 s lies past all the windows above, so
    // later steps come straight to this part.
    P.tCrit = 0.0;
    const double x = std::fabs(drv->Sit.ay) - 2.0;
    // The acceleration is cut while the car still corners: |ay| = 2.5 gives x = 0.5 and a target
    // factor of 0.5, and above 2.9 the target is at most 0.1. The minimum with the last factor
    // keeps the target from rising again until |ay| is below 2.
    if (x >= 0.0)
        P.CritLatF = KVTDrv_TPEval(&P.fCritLat, acc, std::min(P.CritLatF, x > 0.9 ? 0.1 : 1.0 - x), dt, 0.25);
    else
        P.CritLatF = KVTDrv_TPEval(&P.fCritLat, acc, 1.0, dt, 1.0);
    // Above vStart the demand is zero, which lets the acceleration settle to what the exit
    // condition below asks for.
    const double demand = (v < drv->SDV.Test.vStart ? aCrit : 0.0) * P.CritLatF;
    demandOn(drv, t + 1000.0, demand, t + 1012.0, 0.0);
    longStep(drv);
    const tDrvLongState &S = drv->LongDyn.S;
    if (acc && S.Phase == 0 && drv->LongDyn.ShiftState == 0 && (P.SBState == 0 || P.SBState == 99) &&
        v > drv->SDV.Test.vStart && std::fabs(drv->Sit.ax) < P.axLimitstat + 0.1) {
        P.kritflag = 0;
        demandOff(drv);
        // The interrupted maneuver is not repeated. Sub-step 3 makes olsRun go on with the
        // steer-back, using the values recorded up to the detection.
        olsStep(drv) = 3;
        P.tCrit = t;
        P.StartGas = out(drv).Gas;
        const int step = P.Gear;
        // The next ramp aims at the full steering angle in the first two gears, later at the angle
        // the gear before reached, provided it exceeds 1 rad. In gear 4 that is row 3.
        if (step < 3) {
            P.OLSAmp = drv->Knowl.Lat.StWhlAngleMax;
        } else if (l.StWhlA_ayMax[gearIdx(step - 1)] > 1.0) {
            P.OLSAmp = l.StWhlA_ayMax[gearIdx(step - 1)];
        } else if (verbose(drv)) {
            KVTDrv_ThrowEx(10, "%s (t=%f): StWhlA_ayMax[%d] = %f (<1)", prefix, t, step - 1,
                           l.StWhlA_ayMax[gearIdx(step - 1)]);
        }
        if (verbose(drv))
            KVTDrv_ThrowEx(10, "%s (t=%f): kritflag = 0", prefix, t);
    }
}

// Phase 400: the speeds of half engine speed spread over the gears that follow, and the profile to
// the current gear's.
void olsInit(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv);
    if (!drv->Accepted)
        return;
    // The speed profile comes from a background job. The first accepted step computes the speeds
    // and requests it, the steps in between leave the function below, and the step that finds the
    // job done sets up the phase.
    if (jobIdle(drv, DrvTh_AnaFGenSpSDV)) {
        const int i = gearIdx(P.Gear), n = gears(drv);
        double a = std::max(0.1, std::fabs(l.axAccG2));
        if (shifting) {
            // The copy must be taken before the speeds are spread: the correction below takes its
            // limits from it, and olsFinish restores from it.
            std::copy(l.vnEng05, l.vnEng05 + KVTDRV_NGEARS + 1, P.vnEng05Backup);
            // Within a gear the road speed is proportional to the engine speed, so these ratios
            // turn the velocity at nEng[4] into those at nEng[1] and nEng[7]. With nEng[1] = 75
            // and nEng[4] = 300 the ratio is 0.25, and 60 m/s becomes 15 m/s.
            const double r0125 = P.nEng[4] != 0.0 ? P.nEng[1] / P.nEng[4] : 0.0;
            const double r0875 = P.nEng[4] != 0.0 ? P.nEng[7] / P.nEng[4] : 0.0;
            l.vnEng05[i] = std::max(13.88888888888889, l.vnEng05[i] * r0125);
            // The rest up to vMax is split evenly, leaving one step free at the top. From 15 m/s
            // in gear 2 of 5 with vMax = 60 the step is 45 / 5 = 9, and rows 3 to 6 get 24, 33, 42
            // and 51. Row n + 1 is for the top-speed run.
            const double step = (l.vMax - l.vnEng05[i]) / (n - i + 2);
            for (int g = i + 1; g <= std::min(n + 1, KVTDRV_NGEARS); g++) {
                l.vnEng05[g] = l.vnEng05[g - 1] + step;
                if (verbose(drv))
                    KVTDrv_ThrowEx(10, "LearnProc (t=%f): vnEng05[%d] = %f ", t, g, l.vnEng05[g] * 3.6);
            }
            // The even spread ignores what a gear can drive, so each speed is brought back between
            // that gear's own velocities at nEng[1] and nEng[7].
            for (int j = i; j <= n; j++) {
                const double lo = P.vnEng05Backup[j] * r0125, hi = P.vnEng05Backup[j] * r0875;
                if (l.vnEng05[j] < lo) {
                    l.vnEng05[j] = lo;
                    if (verbose(drv))
                        KVTDrv_ThrowEx(10, "LearnProc (t=%f): min corr. vnEng05[%d] = %f ", t, j, l.vnEng05[j] * 3.6);
                } else if (l.vnEng05[j] > hi) {
                    l.vnEng05[j] = hi;
                    if (verbose(drv))
                        KVTDrv_ThrowEx(10, "LearnProc (t=%f): max corr. vnEng05[%d] = %f ", t, j, l.vnEng05[j] * 3.6);
                }
            }
        } else {
            a = std::max(0.1, std::fabs(l.axAccG2 * P.FacMean));
        }
        const double vs = drv->SDV.Test.vStart, dv = l.vnEng05[i] - vs;
        // A sine-shaped speed change of dv with peak acceleration a lasts pi / 2 * dv / a. For vs
        // = 20, dv = 10 and a = 2 that is 7.85 s, or 157 m at vs. The profile begins two seconds
        // ahead of the car and runs on for ten seconds at the new speed.
        const double len = std::fabs(kPi / 2.0 * dv / a) * vs;
        const double sA = P.Dist + 2.0 * vs;
        requestProfile(drv, vs, dv, len, sA, sA + len + 10.0 * (vs + dv));
    }
    if (!jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    olsStep(drv) = 0;
    P.SBState = 99;
    drv->tLearnPhaseStart = P.tMan = P.tImprove = t;
    setPhase(drv, KVTDrv_LPhase_OLS_VConst);
    if (shifting)
        KVTDrv_nEngineMinMaxSet(drv, l.G2GearNo);
    KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
    P.SlipSineMax = 0.0f;
    P.OLSAmp = drv->Knowl.Lat.StWhlAngleMax;
    drv->Opt.iRowMin = drv->Opt.iRowMax = -1;
    drv->Opt.SubMode = 3;
    P.JMax = -99.0;
    tKVTDrvKnowlLong &kl = drv->Knowl.Long;
    // The side-slip entries start at 1 deg, so openLoop replaces them only when a rear wheel slips
    // more than that.
    for (int k = 0; k <= std::min(gears(drv), KVTDRV_NSLIPMAX - 1); k++) {
        kl.SlipMax.v[k] = -99.0f;
        kl.SlipMax.Long[k] = 0.0f;
        kl.SlipMax.Side[k] = (float)kDeg1;
    }
    kl.nSlipMax = 0;
    drv->Knowl.Lat.LimitSideSlip = kDeg1;
    // Without shifting, P.Gear is merely a counter of table rows; olsRun raises it to 1 just
    // before the first steering.
    if (!shifting)
        P.Gear = 0;
}

// End of the open-loop runs (the spread speeds of half engine speed go back to the measured ones;
// the variant without shifting never spread them).
void olsFinish(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    olsStep(drv) = 0;
    drv->tLearnPhaseStart = P.tMan = now(drv);
    KVTDrv_Th_Create_LearnAero(drv);
    if (l.ControllerDyn) {
        if (shifting)
            std::copy(P.vnEng05Backup, P.vnEng05Backup + KVTDRV_NGEARS + 1, l.vnEng05);
        setPhase(drv, KVTDrv_LPhase_tyawpro_Init);
    } else {
        setPhase(drv, KVTDrv_LPhase_FIN);
    }
    KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
}

void olsRun(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv);
    const bool vmaxPhase = drv->LearnPhase == KVTDrv_LPhase_OLS_VMax;
    drv->Course.s = P.Dist;
    // Sub-steps below 2 drive the speed profile, 2 steers, 3 and 4 steer back towards the x axis,
    // and 5 waits for the profile of the next gear.
    if (olsStep(drv) < 2 && P.kritflag == 0) {
        longStep(drv);
        P.StartGas = out(drv).Gas;
    }
    if (olsStep(drv) == 2 || P.kritflag != 0) {
        if (shifting)
            KVTDrv_LearnProcCritSit(drv, 0.0);
        else
            critSitNoShift(drv);
        if (drv->LearnPhase == KVTDrv_LPhase_FIN)
            return;
    }
    if (!drv->Accepted)
        return;
    const int g = gearIdx(P.Gear);
    if (jobIdle(drv, DrvTh_AnaFGenSpSDV) && P.kritflag == 0) {
        int &sub = olsStep(drv);
        if (sub == 1) {
            // The speed is not steady yet: the test is lengthened by the distance of one second at
            // the target speed (20 + 10 gives 30 m) and sub-step 0 runs again, so the steering
            // starts from a settled state.
            if (std::fabs(drv->LongDyn.DevVel) > 1.0 || drv->Sit.ax > P.axLimitstat) {
                sub = 0;
                drv->SDV.Test.sEnd += drv->SDV.Test.vBase + drv->SDV.Test.dv;
            } else {
                sub = 2;
                P.SBState = 0;
                drv->tLearnPhaseStart = P.tMan = t;
                if (!shifting)
                    P.Gear++;
            }
        } else if (sub == 3) {
            sub = 4;
            P.SBState = 0;
        } else if (sub == 4 && P.SBState == 99) {
            // P.SBState 99 means the steer-back has ended. It goes back to 0 so that the next one
            // can start afresh.
            sub = 5;
            P.SBState = 0;
            P.JMax = -99.0;
            if (vmaxPhase) {
                olsFinish(drv, shifting);
                return;
            }
            const double vs = drv->Sit.v;
            const int next = std::min(g + 1, KVTDRV_NGEARS);
            const double dv = l.vnEng05[next] - vs;
            // When the next speed is not above the present one, or the variant without shifting
            // has used up its rows, no further run is made.
            if (dv < 0.0 || (!shifting && g >= gears(drv))) {
                olsFinish(drv, shifting);
                return;
            }
            const double a = shifting ? l.axAccMax[g] * P.FacMean : l.axAccG2 * P.FacMean;
            const double len = std::fabs(kPi / 2.0 * dv / (std::fabs(a) > 0.1 ? a : 0.1)) * vs;
            const double sA = P.Dist + 2.0 * vs;
            requestProfile(drv, vs, dv, len, sA, sA + len + 10.0 * (dv + vs));
        }
    }
    if (vmaxPhase || !jobDone(drv, DrvTh_AnaFGenSpSDV))
        return;
    KVTDrv_Th_Detach_AnaFGenSpSDV(drv);
    olsStep(drv) = 0;
    P.SBState = 0;
    drv->tLearnPhaseStart = P.tMan = t;
    if (!shifting) {
        KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
    } else if (g < gears(drv)) {
        // Moving the engine speed limits to gear g + 1 is what makes the controller shift up for
        // the next run. In the last gear the limits stay and the phase changes, so olsIndex then
        // selects the next row.
        KVTDrv_nEngineMinMaxSet(drv, g + 1);
        KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
        if (verbose(drv))
            KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_OLS_VConst Gear=%d", t, g + 1);
    } else {
        KVTDrv_nEngineMinMaxSet(drv, g);
        setPhase(drv, KVTDrv_LPhase_OLS_VMax);
        KVTDrv_LodyReInit(drv, drv->LongDyn.S.p);
    }
}

// The open-loop steering of the maneuver (sub-step 2) and outside it; the angle before the
// steering direction.
double openLoop(tKVTDrv *drv, int l)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &lr = drv->Learn;
    const int acc = drv->Accepted;
    const double t = now(drv), dt = drv->dt, D = drv->PrmWork.tRampOLSteer, R = P.OLSAmp, dir = stepDir(drv);
    const double tm = t - P.tMan;
    if (olsStep(drv) != 2 || P.kritflag != 0) {
        const double T = R / kRate500 * kPi / 2.0;
        if (P.kritflag == 1 && tm < T)
            return R * fall(tm, T);
        // Outside the maneuver a remaining angle decays by half of itself per second, a time
        // constant of about 2 s. Multiplying by dir takes the direction out of the stored angle,
        // as the caller applies it again.
        const double prev = P.StAngPrev * dir;
        return std::fabs(prev) > 1e-6 ? prev * (1.0 - 0.5 * dt) : 0.0;
    }
    if (tm < D) {
        const double st = R * (1.0 - std::cos(kPi * tm / std::max(0.001, D))) / 2.0;
        // The angle the ramp has reached, whatever the entry held before the maneuver.
        lr.StWhlA_ayMax[l] = std::fabs(st);
        if (!acc)
            return st;
        if (jobIdle(drv, DrvTh_LearnAero))
            LearnAeroIdent(drv);
        const double J = KVTDrv_TPEval(&P.fJerk, acc, drv->Sit.ayJerk, dt, 0.1) * dir;
        // Up to 10 deg nothing is evaluated. Renewing P.tImprove here keeps the time-outs below
        // from starting before the evaluation does.
        if (std::fabs(st) <= 0.17452006980802792) {
            P.tImprove = t;
            return st;
        }
        if (std::fabs(J) > P.JMax) {
            P.JMax = std::fabs(J);
            if (gearIdx(P.Gear) == lr.G3GearNo)
                lr.tYawPro_StWhlA = 0.25 * std::fabs(st);
        }
        const double *fz = drv->Sit.FzC, *ss = drv->Sit.SideSlip;
        const bool lifted = drv->VehicleClass == 1 && std::min({fz[0], fz[1], fz[2], fz[3]}) < 100.0;
        const double minSlip = std::min({std::fabs(ss[0]), std::fabs(ss[1]), std::fabs(ss[2]), std::fabs(ss[3])});
        if (lifted) {
            // A truck's wheel off the ground ends the ramp at once, not once it is down again.
            P.tImprove = t - 99.0;
            // Sets tm to D + 2.25, inside the hold that ends at D + 2.5. The wheel therefore stays
            // 0.25 s at the angle just recorded and then returns.
            P.tMan = t - (D + 2.25);
        } else if (minSlip <= kDeg25 && t - P.tImprove < 2.0 && J > P.JMax * lr.JerkYRed) {
            // Reached while some wheel slips no more than 25 deg, the last improvement is under 2
            // s old and the jerk is still above the share JerkYRed of its maximum. A new largest
            // ay renews that time.
            const double ay = std::fabs(drv->Sit.ay);
            if (ay > lr.ayMax[l]) {
                lr.ayMax[l] = ay;
                P.tImprove = t;
            }
            if (drv->LearnPhase == KVTDrv_LPhase_OLS_VConst)
                P.YawRateMax[l] = std::max(P.YawRateMax[l], std::fabs(drv->In.YawRate));
            // Side-slip is read from the outer wheels: 1 and 3 at positive yaw rate, the opposite
            // side to the one critSit checks for lifting.
            const bool right = drv->In.YawRate >= 0.0;
            const double rear = std::fabs(ss[right ? 3 : 2]), front = std::fabs(ss[right ? 1 : 0]);
            tKVTDrvKnowlLong &kl = drv->Knowl.Long;
            // Rows count gears from 1, the slip table from 0. Its three values are replaced
            // together, so that an entry describes a single moment.
            const int e = std::clamp(l - 1, 0, KVTDRV_NSLIPMAX - 1);
            if (rear > kl.SlipMax.Side[e]) {
                kl.SlipMax.v[e] = (float)drv->Sit.v;
                kl.SlipMax.Long[e] = (float)std::sin(rear);
                kl.SlipMax.Side[e] = (float)rear;
                kl.nSlipMax = std::max(kl.nSlipMax, e + 1);
                P.SlipSineMax = std::max(P.SlipSineMax, (float)std::sin(rear));
            }
            drv->Knowl.Lat.LimitSideSlip = std::max(drv->Knowl.Lat.LimitSideSlip, 1.5 * front);
        } else if (t - P.tImprove > 1.5 || lr.JerkYRed != 0.0) {
            // With a jerk threshold set, a failed condition above ends the ramp at once; with
            // JerkYRed = 0 it takes 1.5 s without improvement.
            P.tMan = t - (D + 2.25);
        }
        return st;
    }
    const double hold = lr.StWhlA_ayMax[l];
    if (tm < D + 2.5)
        return hold;
    // After the hold the wheel returns at no more than about 250 deg/s: from 3 rad this takes 1.08
    // s. It then stays straight until D + 10, which gives the car time to calm down before
    // sub-step 3.
    const double G = hold / kRate250 * kPi / 2.0;
    const double st = tm - D - 2.5 < G ? hold * fall(tm - D - 2.5, G) : 0.0;
    if (acc && tm >= D + 10.0) {
        olsStep(drv) = 3;
        if (hold > 1.0)
            P.OLSAmp = hold;
        else if (verbose(drv))
            KVTDrv_ThrowEx(10, "KVTDrv_LearnProcLat (t=%f): StWhlA_ayMax[%d] = %f (<1)", t, l, hold);
    }
    return st;
}

} // namespace

void olsPhases(tKVTDrv *drv, bool shifting)
{
    if (drv->LearnPhase == KVTDrv_LPhase_OLS_VConst_Init)
        olsInit(drv, shifting);
    else
        olsRun(drv, shifting);
}

void critSitNoShift(tKVTDrv *drv)
{
    critSit(drv, false);
}

void olsLateral(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLatDyn &L = drv->LatDyn;
    const double dir = stepDir(drv);
    drv->Course.State = 0;
    const int phase = drv->LearnPhase, idx = olsIndex(drv);
    if (phase == KVTDrv_LPhase_OLS_VConst_Init) {
        L.Ang = openLoop(drv, idx) * dir;
        return;
    }
    const int sub = olsStep(drv), krit = P.kritflag;
    // Open-loop steering applies during calming in sub-step 4, and in the other sub-steps unless
    // the car is recovering. What remains, the recovery and the undisturbed sub-step 4, steers
    // back.
    if ((sub == 4 && krit == 1) || (sub != 4 && krit != 2)) {
        // A steer-back already under way is carried on. Its amplitude argument is read in state 0
        // alone, so the 0.0 has no effect here.
        if (P.SBState != 0 && P.SBState != 99) {
            KVTDrv_SteerBackToX(drv, 0.0);
            L.Ang = P.SBSteer * dir;
        } else {
            L.Ang = openLoop(drv, idx) * dir;
        }
        return;
    }
    if (P.SBState == 99) {
        L.Ang = openLoop(drv, idx) * dir;
        return;
    }
    const int g = gearIdx(P.Gear);
    // The steer-back uses half the learned angle, reduced by the ratio of the speeds of this gear
    // and the next: 20 and 25 m/s give 0.8, so 3 rad becomes 1.2 rad. It does not go below 10 deg.
    double u = 1.0;
    if (g + 1 <= KVTDRV_NGEARS && l.vnEng05[g + 1] > 1.0 && g <= drv->DecShift.nFGears)
        u = l.vnEng05[g] / l.vnEng05[g + 1];
    KVTDrv_SteerBackToX(drv, std::max(kDeg10, 0.5 * l.StWhlA_ayMax[g] * u));
    L.Ang = P.SBSteer * dir;
}

} // namespace learn

extern "C" {

int KVTDrv_LearnProcCritSit(tKVTDrv *drv, double)
{
    learn::critSit(drv, true);
    return drv->LearnProc.kritflag;
}

int KVTDrv_SteerBackToX(tKVTDrv *drv, double amplitude)
{
    using namespace learn;
    tDrvLearnProc &P = lp(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), dt = drv->dt;
    const auto &T = drv->SDV.Test;
    // The lateral offset is added as a small target slope. At y = 100 m on a 1000 m test e is
    // 0.05, so heading becomes zero when the car points slightly back towards the axis, not
    // parallel to it.
    const double e = std::clamp(drv->In.y / ((T.sEnd - T.s0) + 1000.0), -0.9, 0.9);
    const double heading = e + std::sin(drv->Sit.theta);
    double st = 0.0;
    switch (P.SBState) {
    case 0:
        P.SBState = 1;
        P.SBtRef = t;
        P.SBAmp = amplitude;
        KVTDrv_TPInit(&P.fSB, 1.0);
        P.SBFactor = 1.0;
        P.SBayRef = drv->Learn.ayMax[gearIdx(P.Gear)];
        if (P.SBayRef == 0.0) {
            reportf(drv, 200, "Function: KVTDrv_SteerBackToX", "OLS_ayMax = 0 changed to 10 (t = %f, Gear = %d)", t,
                    P.Gear);
            P.SBayRef = 10.0;
        }
        // Within 15 deg, or with the option off, the steer-back counts as done without steering.
        if (std::fabs(heading) < 0.26179937999999997 || !drv->Learn.MinimizeYFlag)
            P.SBState = 99;
        break;
    case 1:
        st = P.SBAmp * rise(t - P.SBtRef, 4.0);
        if (acc && t - P.SBtRef >= 4.0)
            P.SBState = 2;
        break;
    case 2:
        st = P.SBAmp;
        // P.SBtRef still holds the start of the ramp here, so the 100 s limit includes the 4 s of
        // state 1. It ends the steering if the heading is never reached.
        if (acc && (std::fabs(heading) < kDeg10 || t - P.SBtRef > 100.0)) {
            P.SBtRef = t;
            P.SBState = 3;
        }
        break;
    case 3:
        st = P.SBAmp * fall(t - P.SBtRef, 2.0);
        if (acc && t - P.SBtRef > 2.0) {
            P.SBtRef = t;
            P.SBState = 4;
        }
        break;
    case 4:
        if (acc && t - P.SBtRef > 5.0) {
            P.SBState = 99;
            P.SBtRef = t;
        }
        break;
    default: break;
    }
    // Near the lateral limit the steer-back steers less.
    const double x = (std::fabs(drv->Sit.ay) / (P.SBayRef > 0.0 ? P.SBayRef : 10.0) - 0.5) * 4.0;
    // The cut begins at half the reference acceleration. With a reference of 8, |ay| = 5 gives x =
    // 0.5 and a target factor of 0.5; above 5.8 it is at most 0.1.
    if (x >= 0.0 && !(1.0 - x > 0.999))
        P.SBFactor = KVTDrv_TPEval(&P.fSB, acc, std::min(P.SBFactor, x > 0.9 ? 0.1 : 1.0 - x), dt, 0.25);
    else
        P.SBFactor = KVTDrv_TPEval(&P.fSB, acc, 1.0, dt, 1.0);
    P.SBSteer = st * P.SBFactor;
    return P.SBState;
}

} // extern "C"
