// LearnIdle.cpp — the first phases of the learning procedure: the idle engine speed, the creep in
// first gear, and with the vehicle limits the full-throttle run through the gears up to the
// maximum speed and the full braking back down. On the way: the engine-speed range, the speeds at
// half engine speed, acceleration, torque and power per gear, the drive layout and the height of
// the centre of gravity, the samples of the power map and of the limit identification.
#include "LearnProcPriv.h"

#include "LongDyn.h"
#include "LongDynOpt.h"

namespace learn {

namespace {

// Resets what the maximum-speed run collects: the per-gear maxima, the three longitudinal tables,
// the slip maxima and the sums behind the means. creepEnd calls it before the run starts, because
// vmax only ever raises the maxima and would otherwise keep values of an earlier run. PT_h_COG
// gets 0.5 as the value that stays if no height estimate is made.
void clearTables(tKVTDrv *drv, bool highSpeedRow)
{
    tKVTDrvParamLearn &l = drv->Learn;
    for (double *a : {l.vnEng05, l.axAccMax, l.PEngMax, l.N_PEngMax, l.MEngMax, l.N_MEngMax, l.NEngMin_S, l.NEngMax_S,
                      l.NEngMin_N, l.NEngMax_N})
        std::fill(a, a + KVTDRV_NGEARS + 1, 0.0);
    std::fill(l.ayMax, l.ayMax + gears(drv) + 1, 0.0);
    std::fill(l.StWhlA_ayMax, l.StWhlA_ayMax + gears(drv) + 1, 0.0);
    if (highSpeedRow)
        l.ayMax[gears(drv) + 1] = 0.0;
    tDrvLongDyn &L = drv->LongDyn;
    std::fill(L.Tab_a, L.Tab_a + KVTDRV_LONG_NTABLE, 0.0f);
    std::fill(L.Tab_d, L.Tab_d + KVTDRV_LONG_NTABLE, 0.0f);
    std::fill(L.Tab_y, L.Tab_y + KVTDRV_LONG_NTABLE, 0.0f);
    drv->Opt.iRowMin = drv->Opt.iRowMax = -1;
    drv->Opt.SubMode = 1;
    tDrvLearnProc &P = lp(drv);
    std::fill(l.PT_SlipMax, l.PT_SlipMax + 4, 0.0);
    std::fill(P.PT_Invalid, P.PT_Invalid + 4, 0);
    P.AccSum = P.FacSum = 0.0;
    P.nAccSamples = 0;
    l.axAccG2 = 0.0;
    l.PT_h_COG = 0.5;
    P.hSum = 0.0;
    P.nHeights = 0;
}

// The drive layout from the slip maxima of the wheel groups, and the height of the centre of
// gravity as the mean of its estimates.
void driveLayout(tKVTDrv *drv)
{
    tKVTDrvParamLearn &l = drv->Learn;
    const tDrvLearnProc &P = lp(drv);
    double s[4];
    // A wheel that lost contact or has a negative maximum counts as zero slip, so the -99 mark
    // cannot distort the axle mean.
    for (int k = 0; k < 4; k++)
        s[k] = P.PT_Invalid[k] || l.PT_SlipMax[k] < 0.0 ? 0.0 : l.PT_SlipMax[k];
    const double front = 0.5 * (s[0] + s[1]), rear = 0.5 * (s[2] + s[3]);
    // 0 means the rear wheels showed no slip, 1 that only the rear ones did, 2 that both did.
    // Means of 0.04 front and 0.0 rear give 0; 0.04 and 0.03 give 2. With no slip at all the
    // result is 0 as well.
    l.PT_Kind = rear < 0.001 ? 0 : front < 0.001 ? 1 : 2;
    // Without any estimate the 0.5 from clearTables stays, which also avoids a division by zero.
    if (P.nHeights > 0)
        l.PT_h_COG = P.hSum / P.nHeights;
    if (verbose(drv))
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_VMAX_RT: slip_VA = %f slip_HA = %f PT_Kind = %d h_COG = %f",
                       drv->tDrv, front, rear, l.PT_Kind, l.PT_h_COG);
}

// One estimate of the height of the centre of gravity from the load transfer at acceleration a.
void heightEstimate(tKVTDrv *drv, double a)
{
    tDrvLearnProc &P = lp(drv);
    const double *fz = drv->Sit.FzC;
    const double m = drv->Vehicle.Mass;
    // At standstill or constant speed there is no load transfer to divide by, so no estimate is
    // counted.
    if (m * a == 0.0)
        return;
    // Moment balance about the centre of gravity: the rear axle's moment minus the front's equals
    // m * a * h. With 1000 kg, 2 m/s², 5400 N rear, 4600 N front and 1.25 m to each axle this is
    // (6750 - 5750) / 2000 = 0.5 m.
    P.hSum += ((fz[2] + fz[3]) * drv->Vehicle.LenRear - (fz[0] + fz[1]) * drv->Vehicle.LenFront) / (m * a);
    P.nHeights++;
}

// Drivetrain sample of a new acceleration maximum: slip maxima of the wheel groups (-99 for one
// that lost contact) and a height estimate.
void drivetrainSample(tKVTDrv *drv, double a)
{
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLearnProc &P = lp(drv);
    for (int k = 0; k < 4; k++) {
        // A wheel below 10 N once is out for the rest of the run: PT_Invalid keeps later samples
        // from raising its -99 again.
        if (drv->Sit.FzC[k] < 10.0) {
            P.PT_Invalid[k] = 1;
            l.PT_SlipMax[k] = -99.0;
        } else if (!P.PT_Invalid[k]) {
            l.PT_SlipMax[k] = std::max(l.PT_SlipMax[k], drv->Sit.LongSlip[k]);
        }
    }
    heightEstimate(drv, a);
}

// Smooths the acceleration and then the distance of the raw value from it, which gives the noise
// level of this car's signal. The result plus 0.025 becomes axLimitstat, the acceleration below
// which vmax takes the car as no longer getting faster.
void creepNoise(tKVTDrv *drv, double a)
{
    tDrvLearnProc &P = lp(drv);
    const int acc = drv->Accepted;
    const double dt = drv->dt;
    const double af = KVTDrv_TPEval(&P.fAcc, acc, a, dt, 0.5);
    P.axLimitstat = KVTDrv_TPEval(&P.fNoise, acc, std::fabs(a - af), dt, 0.5) + 0.025;
}

// Into phase 200: the acceleration demand towards the speed of half engine speed.
void towardsHalfEngineSpeed(tKVTDrv *drv, double sign)
{
    // sign chooses between speeding up and slowing down, with the magnitude taken from axAccG2 as
    // it stands. RefAcc keeps the signed demand for the phase that follows.
    tDrvLearnProc &P = lp(drv);
    P.RefAcc = sign * drv->Learn.axAccG2;
    demandOn(drv, drv->tLearnPhaseStart + 1000.0, P.RefAcc, drv->tLearnPhaseStart + 1012.0, 0.0);
    setPhase(drv, KVTDrv_LPhase_G2nEng05);
}

// Measures the idle speed with the clutch pressed: the clutch goes down in 0.1 s, the engine speed
// is smoothed until it is steady, at the latest for 10 s, and then the next phase is chosen by
// whether the longitudinal controller reports a phase other than 0.
void idleShifting(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), ta = tau(drv), dt = drv->dt, n = drv->Sit.rotvEngine;
    // The stored speeds move on only in accepted steps, so that there the difference below spans
    // exactly from the previous accepted step to this one.
    if (acc) {
        P.nEngPrevC = P.nEngAcc;
        P.nEngAcc = n;
    }
    const double nAcc = KVTDrv_TPEval(&P.fEngAcc, acc, (n - P.nEngPrevC) / dt, dt, 0.05);
    if (ta < 0.1) {
        // Taking the maximum keeps a clutch that is already pressed from being let up by the ramp.
        o.Clutch = std::max(o.Clutch, rise(ta, 0.1));
        return;
    }
    if (ta < 10.0) {
        o.Clutch = 1.0;
        drv->Learn.nEngineIdle = drv->DecShift.nEngineIdle = KVTDrv_TPEval(&P.fIdle, acc, n, dt, 0.1);
        // Moving the phase start back by 10 s ends the measurement early once the engine speed is
        // steady: at ta = 0.8 the next call sees about 10.8 and falls through to the transition.
        // The first 0.5 s are left out because the engine is still settling after the clutch
        // opened.
        if (acc && ta > 0.5 && std::fabs(nAcc) < 10.0)
            drv->tLearnPhaseStart -= 10.0;
        return;
    }
    P.kritflag = 0;
    demandOn(drv, 100.0, 0.0, 12.0, 0.0);
    drv->tStartActivity = t;
    // The gear count is limited to 1 up to kMaxGear because the learning tables are indexed with
    // it.
    drv->Learn.nGears = std::clamp(drv->DecShift.nFGears, 1, kMaxGear);
    longStep(drv);
    if (verbose(drv))
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_Idle Learn.nIdle=%f[rpm]", t,
                       drv->Learn.nEngineIdle * kRpm);
    levels(drv);
    // The two branches meet again in IdleFin: Idle_Stand waits until the controller's phase is
    // back to 0, Idle_Drive only lets the clutch in and the car roll.
    if (drv->LongDyn.S.Phase != 0) {
        setGears(drv, 1, 1);
        setPhase(drv, KVTDrv_LPhase_Idle_Stand);
        return;
    }
    drv->tLearnPhaseStart = t;
    setPhase(drv, KVTDrv_LPhase_Idle_Drive);
    if (drv->Sit.v > 20.0)
        report(drv, 200, {"High initial vehicle speed leads to long simulation time for learning idle speed."},
               "Function: KVTDrv_LearnProcLod");
}

// Without a clutch the idle speed cannot be measured first, so this phase only gets the car moving
// in gear 1; idleFinNoShift then measures the idle speed while the car creeps.
void idleNoShift(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const double ta = tau(drv);
    setGears(drv, 1, 1);
    P.Gear = 1;
    if (ta < 10.0) {
        // 1.39 m/s is 5 km/h. Once it is reached in an accepted step, the phase start moves back
        // by 10 s and the full-throttle part ends; a car that does not reach it leaves this part
        // after 10 s.
        if (drv->Sit.v < 1.3888888888888888) {
            o.Gas = rise(ta, 0.1);
            o.Brake = o.BrakeLever = 0.0;
        } else if (drv->Accepted) {
            drv->tLearnPhaseStart -= 10.0;
        }
        return;
    }
    if (ta < 10.1) {
        o.Gas = fall(ta - 10.0, 0.1);
        return;
    }
    o.Gas = o.Brake = o.BrakeLever = 0.0;
    // The gas is already zero here, so the ramp at the start of IdleFin must begin at zero too.
    P.StartGas = 0.0;
    demandOff(drv);
    KVTDrv_TPInit(&P.fAcc, 0.0);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    drv->tLearnPhaseStart = now(drv);
    setPhase(drv, KVTDrv_LPhase_IdleFin);
}

// Lets the longitudinal controller work until its phase is back to 0. The gas it holds then goes
// into StartGas, so that IdleFin can fade it out from there without a jump.
void idleStand(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    demandOn(drv, 100.0, 6.0, 12.0, 0.0);
    longStep(drv);
    if (drv->Accepted && now(drv) > 0.0 && drv->LongDyn.S.Phase == 0) {
        drv->tLearnPhaseStart = now(drv);
        P.StartGas = out(drv).Gas;
        demandOff(drv);
        KVTDrv_TPInit(&P.fAcc, 0.0);
        KVTDrv_TPInit(&P.fNoise, 0.0);
        KVTDrv_TPInit(&P.fDrag, 0.25);
        setPhase(drv, KVTDrv_LPhase_IdleFin);
    }
}

// Lets the clutch in over 0.1 s with the pedals released and then waits until 1 s has passed, so
// that the engagement jerk does not enter the noise measurement. First gear is used when the
// vehicle limits are to be learned, otherwise second.
void idleDrive(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tDrvLongOut &o = out(drv);
    const double ta = tau(drv);
    o.Gas = o.Brake = o.BrakeLever = 0.0;
    if (ta < 0.1) {
        o.Clutch = fall(ta, 0.1);
        const int g = drv->Learn.VehicleLimits ? 1 : 2;
        setGears(drv, g, g);
        return;
    }
    o.Clutch = 0.0;
    if (ta < 1.0)
        return;
    demandOff(drv);
    P.StartGas = 0.0;
    KVTDrv_TPInit(&P.fAcc, 0.0);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    drv->tLearnPhaseStart = now(drv);
    setPhase(drv, KVTDrv_LPhase_IdleFin);
}

// The end of the creep: into the maximum-speed run, or straight to the dynamics tests.
void creepEnd(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv), n = drv->Sit.rotvEngine;
    drv->tLearnPhaseStart = t;
    // vmax uses fAcc to smooth the engine speed, no longer the acceleration, so it starts at the
    // present speed. From zero the first values of nEngineMax would be far too low.
    KVTDrv_TPInit(&P.fAcc, n);
    KVTDrv_TPInit(&P.fNoise, 0.0);
    l.tYawPro_StWhlA = kDeg10;
    if (verbose(drv)) {
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_IdleFin Learn.vIdle=%f[km/h]", t, l.vIdle * 3.6);
        KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_IdleFin axLimitstat=%f axDragG1 = %f", t, P.axLimitstat,
                       l.axDragG1);
    }
    if (l.VehicleLimits) {
        // Both start low because the run only raises them. nEngineMax has to be set before levels
        // is called.
        l.nEngineMax = n;
        l.vMax = 0.0;
        clearTables(drv, shifting);
        levels(drv);
        setPhase(drv, KVTDrv_LPhase_VMAX);
    } else {
        towardsHalfEngineSpeed(drv, 1.0);
    }
}

// Fades out the gas and lets the car creep in gear with the clutch closed, while the noise and the
// drag deceleration are measured. It ends when the engine is pulled clearly below idle, or,
// without vehicle limits, as soon as gear G2GearNo is in use after 2 s.
void idleFinShifting(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double ta = tau(drv), a = drv->Sit.ax, n = drv->Sit.rotvEngine;
    o.Gas = P.StartGas * fall(ta, 0.1);
    o.Brake = o.BrakeLever = o.Clutch = 0.0;
    drv->DecShift.UseBrakePark = 0;
    if (ta > 0.25)
        creepNoise(drv, a);
    // Only a deceleration or acceleration above the stored value feeds the filter, so axDragG1
    // follows the larger values and does not fall back.
    if (ta > 0.5 && std::fabs(a) > l.axDragG1)
        l.axDragG1 = KVTDrv_TPEval(&P.fDrag, acc, std::fabs(a), drv->dt, 0.5);
    if (!acc)
        return;
    if (ta > 2.0 && !l.VehicleLimits && P.Gear == l.G2GearNo) {
        towardsHalfEngineSpeed(drv, P.nEng[4] > n ? 1.0 : -1.0);
        // The engine-speed maximum of this gear is set out of reach, so it no longer limits the
        // gear. The table counts from 0 while gears count from 1, hence g - 1 and the check before
        // it.
        const int g = gearIdx(l.G2GearNo);
        if (g >= 1)
            drv->DecShift.nEngineMax[g - 1] = 9999999.0;
        return;
    }
    const double idle = l.nEngineIdle;
    // With an idle speed of 800 rpm the creep ends at once below 640 rpm, where the car's
    // resistance drags the engine down, and after 10 s already below 880 rpm, which is near enough
    // to steady idle.
    if (n < 0.8 * idle || (ta > 10.0 && n < 1.1 * idle)) {
        l.vIdle = drv->Sit.v;
        creepEnd(drv, true);
    }
}

void idleFinNoShift(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double ta = tau(drv), a = drv->Sit.ax, n = drv->Sit.rotvEngine;
    o.Gas = P.StartGas * fall(ta, 0.1);
    o.Brake = o.BrakeLever = 0.0;
    drv->DecShift.UseBrakePark = 0;
    if (ta > 0.25)
        creepNoise(drv, a);
    // The idle speed is smoothed during the whole creep; it is not used until 10 s have passed,
    // when the engine has come down from the pull-away.
    l.nEngineIdle = KVTDrv_TPEval(&P.fIdle, acc, n, drv->dt, 0.1);
    l.tYawPro_StWhlA = kDeg10;
    if (!acc || ta <= 10.0)
        return;
    if (!l.VehicleLimits) {
        P.Gear = l.G2GearNo;
        KVTDrv_TPInit(&P.fAcc, 0.0);
        KVTDrv_TPInit(&P.fNoise, 0.0);
        towardsHalfEngineSpeed(drv, P.nEng[4] > n ? 1.0 : -1.0);
        return;
    }
    // Without an engine speed signal there is nothing to compare, so 15 km/h is taken as the idle
    // speed of the car and a notice is given.
    if (P.NoEngineSpeed) {
        l.vIdle = 4.166666666666667;
        KVTDrv_ThrowEx(100, "Engine speed not available -> KVTDrv_LPhase_Idle used approximation");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_LearnProcLod_NoDShift");
        // Above 1.5 times idle the car is still slowing down, so the phase goes on and the test is
        // repeated in the next accepted step.
        KVTDrv_ErrIndSet(drv, 200);
    } else if (n < 1.5 * l.nEngineIdle) {
        l.vIdle = drv->Sit.v;
    } else {
        return;
    }
    creepEnd(drv, false);
    drv->DecShift.nEngineIdle = l.nEngineIdle;
}

// End of a full-throttle run in a gear.
void vmaxEnd(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    const double t = now(drv), n = drv->Sit.rotvEngine;
    const int g = P.Gear;
    drv->tLearnPhaseStart = P.tRelease = t;
    P.StartGas = out(drv).Gas;
    if (!shifting) {
        // The mean of the samples taken in vmax, or 3.0 m/s² if the run gave none.
        l.axAccG2 = P.nAccSamples > 0 ? P.AccSum / P.nAccSamples : 3.0;
        P.FacMean = P.nAccSamples > 0 ? P.FacSum / P.nAccSamples : 1.0;
        // Only a quarter of the gas factor's deviation from 1 enters: a mean factor of 0.8 gives
        // 0.2 + 0.75 = 0.95 of the measured acceleration.
        l.axAccG2 *= 0.25 * P.FacMean + 0.75;
        l.vG2nEng025 = 0.25 * l.vMax;
        // Above 100 km/h the upper speed takes a smaller share of the maximum: vMax = 50 m/s gives
        // a range of 12.5 to 20 m/s, vMax = 25 m/s one of 6.25 to 16.5 m/s.
        l.vG2nEng075 = (l.vMax > 27.77777777777778 ? 0.4 : 0.66) * l.vMax;
        // A start value below any real deceleration, because vmaxBrake takes the maximum over it.
        l.axBra_vG2nEng05 = -9999.0;
        driveLayout(drv);
        KVTDrv_Th_Create_LearnAero(drv);
        setPhase(drv, KVTDrv_LPhase_VMAX_Brake);
        return;
    }
    if (g == l.G2GearNo) {
        // If the gear ran out before level 6, the level is pulled below the speed reached: nEng[2]
        // = 200 and n = 400 give 380. Then vmaxRelease still finds the engine above it and can
        // record vG2nEng075.
        if (n < P.nEng[6])
            P.nEng[6] = P.nEng[2] + 0.9 * (n - P.nEng[2]);
        if (P.nAccSamples > 0) {
            l.axAccG2 = P.AccSum / P.nAccSamples;
            P.FacMean = P.FacSum / P.nAccSamples;
        } else {
            l.axAccG2 = 3.0;
            P.FacMean = 1.0;
        }
    }
    l.axAccG2 *= 0.25 * P.FacMean + 0.75;
    // A lower gear is followed by release and gear change; the last gear ends the run with the
    // full braking.
    if (g < gears(drv)) {
        setPhase(drv, KVTDrv_LPhase_VMAX_RT);
    } else {
        l.axBra_vG2nEng05 = -9999.0;
        driveLayout(drv);
        KVTDrv_Th_Create_LearnAero(drv);
        setPhase(drv, KVTDrv_LPhase_VMAX_Brake);
    }
    KVTDrv_nEngineMinMaxSet(drv, -1);
}

// Full throttle in one gear. Accepted steps after the first 0.5 s update the maxima of the gear,
// the acceleration samples and the power map, until the acceleration fades into the noise or the
// speed limit is passed; vmaxEnd then decides what follows.
void vmax(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double ta = tau(drv), dt = drv->dt;
    o.Gas = rise(ta, 0.1);
    o.Brake = o.BrakeLever = 0.0;
    if (shifting)
        o.Clutch = 0.0;
    if (!acc || ta <= 0.5)
        return;
    const double n = drv->Sit.rotvEngine, a = drv->Sit.ax, v = drv->Sit.v;
    const int g = gearIdx(P.Gear);
    // With shifting only first gear sets the engine-speed maximum. The filter keeps a single spike
    // from being taken in full, and levels runs before nEng[4] is read so that the gears below
    // G2GearNo get the current level.
    if ((!shifting || g == 1) && n > l.nEngineMax) {
        l.nEngineMax = KVTDrv_TPEval(&P.fAcc, acc, n, dt, 0.1);
        levels(drv);
        if (shifting)
            for (int j = 1; j < std::min(l.G2GearNo, KVTDRV_NGEARS + 1); j++)
                P.nAtVnEng05[j] = P.nEng[4];
    }
    l.NEngMax_S[g] = std::max(l.NEngMax_S[g], n);
    if (shifting) {
        if (g == l.G2GearNo && n > P.nEng[6] && n < P.nEng[7]) {
            P.AccSum += a;
            P.FacSum += P.GasFactor;
            P.nAccSamples++;
        }
        // In the last gear the values are overwritten as long as the engine is below level 4, so
        // what remains is the point just before it passes that level.
        if (g == gears(drv) && n < P.nEng[4]) {
            l.vnEng05[g] = v;
            P.nAtVnEng05[g] = n;
        }
    } else if (v > 13.88888888888889 && v < 16.666666666666668) {
        P.AccSum += a;
        P.FacSum += P.GasFactor;
        P.nAccSamples++;
        for (int k = 0; k < 4; k++)
            if (drv->Sit.FzC[k] > 100.0)
                l.PT_SlipMax[k] = std::max(l.PT_SlipMax[k], drv->Sit.LongSlip[k]);
        heightEstimate(drv, a);
    }
    l.vMax = std::max(l.vMax, v);
    if (a > l.axAccMax[g]) {
        l.axAccMax[g] = a;
        // Slip and load transfer show clearly only under strong drive, so samples come from the
        // lower half of the gears, 1 to 3 of six or 1 to 2 of five, and only above 1 m/s².
        if (shifting && g <= gears(drv) / 2 && a > 1.0)
            drivetrainSample(drv, a);
    }
    if (shifting) {
        const double r = drv->LongDyn.iFGear[g];
        // The torque that accelerates the car, taken back through both ratios: 1500 kg, 3 m/s²,
        // 0.3 m radius and ratios of 4 and 3 give 1350 / 12 = 112.5 Nm. A zero ratio gives zero
        // torque instead of a division by zero.
        const double trq = r != 0.0 && drv->LongDyn.iDiff != 0.0
                               ? drv->Vehicle.Mass * a * drv->LongDyn.rWheel / (drv->LongDyn.iDiff * r)
                               : 0.0;
        const float T = (float)trq, Pw = (float)(trq * n);
        if (Pw > l.PEngMax[g]) {
            l.PEngMax[g] = Pw;
            l.N_PEngMax[g] = n;
            // A new power maximum in first gear marks its map as not handed over, so vmaxRelease
            // starts the map job for it.
            if (g == 1)
                P.PM_FirstHanded = 0;
        }
        if (T > l.MEngMax[g]) {
            l.MEngMax[g] = T;
            l.N_MEngMax[g] = n;
        }
        powerMapSample(drv, n, Pw);
    }
    if (jobIdle(drv, DrvTh_LearnAero))
        LearnAeroIdent(drv);
    const double af = KVTDrv_TPEval(&P.fNoise, acc, a, dt, shifting ? 0.5 : 2.0);
    // fNoise now smooths the acceleration. It starts at zero or at the low value that ended the
    // previous gear, which is below axLimitstat, so the first 2 s must not end the run.
    if ((v > drv->Knowl.Vehicle.LimitSpeed || af < P.axLimitstat) && ta > 2.0)
        vmaxEnd(drv, shifting);
}

void vmaxRelease(tKVTDrv *drv)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), ta = tau(drv), v = drv->Sit.v, n = drv->Sit.rotvEngine;
    const int g = gearIdx(P.Gear);
    // The speed in multiples of the creep speed, but not more than the speed itself, so that the
    // braking stops early enough for the car not to fall back to creeping.
    const double r = std::min(v, l.vIdle > 0.0 ? v / l.vIdle : v);
    if (ta < 0.1) {
        o.Gas = P.StartGas * fall(ta, 0.1);
        o.Brake = o.BrakeLever = 0.25 * rise(ta, 0.1);
        // Renewing tRelease in every braking step lets the 0.5 s fade below start at the last of
        // them.
        P.tRelease = t;
    } else if (n > P.nEng[3] && r > 2.0) {
        o.Gas = 0.0;
        o.Brake = o.BrakeLever = 0.25;
        P.tRelease = t;
    } else if (t - P.tRelease < 0.5) {
        o.Gas = 0.0;
        o.Brake = o.BrakeLever = 0.25 * fall(t - P.tRelease, 0.5);
        if (acc && r < 2.0)
            P.tRelease -= (4.0 - r) * drv->dt;
    } else {
        o.Gas = o.Brake = o.BrakeLever = 0.0;
        if (g == l.G2GearNo) {
            // In one gear the road speed is proportional to the engine speed, so the lower speed
            // follows from the upper one: 20 m/s at level 450 gives 6.7 m/s at level 150. Being
            // below 30 km/h, that moves G2GearNo one gear up and empties the sums, so that the
            // next run samples the new gear.
            l.vG2nEng025 = P.nEng[6] != 0.0 ? l.vG2nEng075 * P.nEng[2] / P.nEng[6] : 0.0;
            if (g < gears(drv) - 1 && l.vG2nEng025 < 8.333333333333334) {
                l.G2GearNo = g + 1;
                l.axAccG2 = 0.0;
                P.AccSum = P.FacSum = 0.0;
                P.nAccSamples = 0;
                l.G3GearNo = std::max(l.G3GearNo, g + 2);
                if (verbose(drv))
                    KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_VMAX_RT: G2GearNo = %d", t, l.G2GearNo);
            }
        }
        if (drv->DecShift.nFGears > 6 && g == l.G3GearNo && g < gears(drv) && l.vnEng05[g] < 0.9 * l.vG2nEng075) {
            l.G3GearNo = g + 1;
            if (verbose(drv))
                KVTDrv_ThrowEx(10, "LearnProc (t=%f): KVTDrv_LPhase_VMAX_RT: G3GearNo = %d", t, l.G3GearNo);
        }
        // The gear change waits for the power map job, so vmax adds no samples while the job is
        // running.
        if (acc && jobIdle(drv, DrvTh_LearnPowerMap)) {
            drv->tLearnPhaseStart = t;
            P.StartGas = o.Gas;
            setPhase(drv, KVTDrv_LPhase_VMAX_CG);
        }
    }
    // Written in every step above the level, so the value that stays is the speed at which the
    // engine fell through it. The same holds for vnEng05 below.
    if (g == l.G2GearNo && n > P.nEng[6])
        l.vG2nEng075 = v;
    if (n > P.nEng[4]) {
        l.vnEng05[g] = v;
        P.nAtVnEng05[g] = n;
        // A provisional value for the last gear, which vmax replaces if that gear starts below
        // level 4.
        if (g + 1 == gears(drv)) {
            l.vnEng05[g + 1] = v;
            P.nAtVnEng05[g + 1] = n;
        }
    }
    if (g == 1 && !P.PM_FirstHanded) {
        powerMapPrint(drv, "LearnProc (t=%f): KVTDrv_LPhase_VMAX_RT:  power map 1st gear -> CH_MaxInd= %d  ");
        P.PM_Gear = 1;
        P.PM_nNow = n;
        P.PM_FirstHanded = 1;
        KVTDrv_Th_Create_LearnPowerMap(drv);
    }
}

// A fixed timetable: clutch down until 0.2 s, new gear after 0.25 s with the clutch fully pressed,
// clutch up until 0.5 s. The next full-throttle run waits until 1.5 s so that the shift jerk has
// died away.
void vmaxChangeGear(tKVTDrv *drv)
{
    tDrvLongOut &o = out(drv);
    const double ta = tau(drv);
    if (ta < 0.2) {
        o.Clutch = rise(ta, 0.2);
        // The target is raised only while it equals the present gear, so repeated calls do not
        // skip a gear.
        if (o.GearNoTrgt == o.GearNo)
            o.GearNoTrgt = o.GearNo + 1;
    } else if (ta < 0.3) {
        o.Clutch = 1.0;
        if (ta > 0.25)
            o.GearNo = o.GearNoTrgt;
    } else if (ta < 0.5) {
        o.Clutch = fall(ta - 0.3, 0.2);
    } else {
        o.Clutch = 0.0;
        if (drv->Accepted && ta >= 1.5) {
            drv->tLearnPhaseStart = now(drv);
            setPhase(drv, KVTDrv_LPhase_VMAX);
        }
    }
}

// Full braking from maximum speed with the clutch pressed, held back by the side slip. On the way
// down it records the deceleration and feeds the aerodynamics identification until the car is
// slow.
void vmaxBrake(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const int acc = drv->Accepted;
    const double t = now(drv), ta = tau(drv), v = drv->Sit.v, a = drv->Sit.ax;
    if (ta < 0.1) {
        o.Gas = P.StartGas * fall(ta, 0.1);
        o.Brake = o.BrakeLever = 0.0;
        if (shifting)
            o.Clutch = 0.0;
    } else if (ta < 0.2) {
        o.Gas = 0.0;
        o.Brake = o.BrakeLever = P.BrakeMem = rise(ta - 0.1, 0.1);
        if (shifting)
            o.Clutch = o.Brake;
    } else {
        o.Gas = 0.0;
        if (shifting)
            o.Clutch = 1.0;
        if (acc) {
            // Braking settles at the side-slip limit.
            const double beta = std::fabs(std::fabs(drv->Sit.theta) - std::fabs(drv->In.Yaw));
            // Slip above the limit lowers the brake a little in each step, slip below it lets the
            // brake grow again up to 1.
            P.BrakeMem = std::min(1.0, P.BrakeMemC * (1.0 - (beta - drv->Knowl.Lat.LimitSideSlip) * drv->dt));
        }
        o.Brake = o.BrakeLever = P.BrakeMem;
    }
    if (acc) {
        // The end speed must suit slow and fast cars alike, so the largest of the three bounds
        // decides: with vIdle = 2 and vMax = 60 m/s these are 3, 5.6 and 9 m/s, and braking ends
        // at 9.
        if (v < 1.5 * l.vIdle || v < 5.555555555555555 || v < 0.15 * l.vMax) {
            drv->tLearnPhaseStart = t;
            P.vEntry = v;
            int g = 1;
            if (shifting) {
                g = gears(drv);
                // The lowest gear whose speed at half engine speed lies above the present speed,
                // or the last gear if there is none.
                for (int k = 1; k <= gears(drv); k++)
                    if (l.vnEng05[k] > v) {
                        g = k;
                        break;
                    }
            }
            setGears(drv, g, g);
            setPhase(drv, KVTDrv_LPhase_VMAX_BrakeFin);
        }
        if (shifting) {
            // Overwritten down to the half-engine-speed point of G2GearNo, so the deceleration at
            // that speed remains. Without shifting it is the mildest deceleration within the speed
            // range.
            if (v > l.vnEng05[gearIdx(l.G2GearNo)])
                l.axBra_vG2nEng05 = a;
        } else if (v > l.vG2nEng025 && v < l.vG2nEng075) {
            l.axBra_vG2nEng05 = std::max(l.axBra_vG2nEng05, a);
        }
        if (jobIdle(drv, DrvTh_LearnAero))
            LearnAeroIdent(drv);
    }
}

void vmaxBrakeFin(tKVTDrv *drv, bool shifting)
{
    tDrvLearnProc &P = lp(drv);
    tKVTDrvParamLearn &l = drv->Learn;
    tDrvLongOut &o = out(drv);
    const double t = now(drv), ta = tau(drv);
    if (ta < 0.05) {
        o.Brake = o.BrakeLever = P.BrakeMem * fall(ta, 0.05);
        o.Gas = 0.1 * rise(ta, 0.05);
    } else {
        o.Brake = o.BrakeLever = 0.0;
        o.Gas = 0.1;
    }
    if (shifting)
        o.Clutch = 1.0;
    // The next phase needs a calm car: less than 2 m/s² in total, or a quarter of the entry speed
    // lost, in case it never becomes calm.
    if (!drv->Accepted || !((ta > 0.1 && drv->Sit.aTot < 2.0) || drv->Sit.v < 0.75 * P.vEntry))
        return;
    drv->tLearnPhaseStart = t;
    P.RefAcc = l.axAccG2;
    demandOn(drv, t + 1000.0, l.axAccG2, t + 1012.0, 0.0);
    setPhase(drv, KVTDrv_LPhase_G2nEng05);
    KVTDrv_Th_Create_LearnAero(drv);
    KVTDrv_LodyReInit(drv, o.Gas);
    drv->Knowl.Long.tStart = 0.0;
    if (!shifting) {
        // Without shifting the gearbox is worked through in five speed steps.
        P.Gear = 1;
        l.nGears = 5;
        // With vMax = 60 m/s the steps lie at 10, 20, 30, 40 and 50 m/s, so later phases can treat
        // them like gears.
        for (int k = 1; k <= 5; k++) {
            l.axAccMax[k] = 1.0;
            l.vnEng05[k] = k * l.vMax / 6.0;
        }
    }
}

} // namespace

// Calls the handler of the present phase. The usual path is Idle, IdleFin, VMAX, braking and
// BrakeFin; with shifting, VMAX, VMAX_RT and VMAX_CG repeat for each gear. Idle_Stand, Idle_Drive,
// VMAX_RT and VMAX_CG are entered only with shifting and so need no second variant. Phases not
// named here are left alone.
void idlePhases(tKVTDrv *drv, bool shifting)
{
    switch (drv->LearnPhase) {
    case KVTDrv_LPhase_Idle:
        if (shifting)
            idleShifting(drv);
        else
            idleNoShift(drv);
        break;
    case KVTDrv_LPhase_Idle_Stand: idleStand(drv); break;
    case KVTDrv_LPhase_Idle_Drive: idleDrive(drv); break;
    case KVTDrv_LPhase_IdleFin:
        if (shifting)
            idleFinShifting(drv);
        else
            idleFinNoShift(drv);
        break;
    case KVTDrv_LPhase_VMAX: vmax(drv, shifting); break;
    case KVTDrv_LPhase_VMAX_RT: vmaxRelease(drv); break;
    case KVTDrv_LPhase_VMAX_CG: vmaxChangeGear(drv); break;
    case KVTDrv_LPhase_VMAX_Brake: vmaxBrake(drv, shifting); break;
    case KVTDrv_LPhase_VMAX_BrakeFin: vmaxBrakeFin(drv, shifting); break;
    default: break;
    }
}

} // namespace learn
