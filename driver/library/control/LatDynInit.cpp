// LatDynInit.cpp — set-up of the lateral controller from the driver's knowledge, and its restart on
// a new course.
#include "LatDyn.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LatDynPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292;
constexpr double kRadToDeg = 57.29577951;
constexpr int kMotorcycle = 2;

// Everything at or below the marker counts as missing, so a negative setting above it, such as a
// yaw preview of -0.1, stays as given.
bool notGiven(double v)
{
    return v <= KVTDRV_NOVALUE;
}

// The defaults go into the driver's knowledge record itself and not only into the controller, so
// later readers of that record see the same numbers. A value that was given is left untouched.
void defaultKnowledge(tKVTDrv *drv)
{
    auto &k = drv->Knowl.Lat;
    const bool mc = drv->VehicleClass == kMotorcycle;
    auto orDefault = [](double &v, double def) {
        if (notGiven(v))
            v = def;
    };
    orDefault(k.tPreview, mc ? 1.0 : 1.2);
    orDefault(k.tYawPro, mc ? -0.1 : 0.02);
    orDefault(k.tPreDyn, mc ? 0.1 : 0.04);
    orDefault(k.StWhlTorqueAmplify, mc ? 2.5 : 1.0);
    orDefault(k.StWhlTorqueAmplifyC, mc ? 2.5 : 1.0);
    orDefault(k.StWhlTorqueAmplifyV, 1.0);
}

// Preview time increase of heavy vehicles.
double massIncrease(double m)
{
    // Seconds added to the preview time, linear in two pieces that meet at 0.4 for 3500 kg. 2250
    // kg gives 1250 * 0.4 / 2500 = 0.2, 20750 kg gives 0.4 + 17250 * 0.6 / 34500 = 0.7. There is
    // no upper bound: the second slope simply goes on beyond 38000 kg, where it reaches 1.0.
    if (m <= 1000.0)
        return 0.0;
    if (m <= 3500.0)
        return (m - 1000.0) * 0.4 / 2500.0;
    return 0.4 + (m - 3500.0) * 0.6 / 34500.0;
}

// Both lines serve as format strings and must hold exactly one conversion for a double; the
// heading goes through "%s" and may hold any text.
void correction(tKVTDrv *drv, const char *what, const char *oldLine, double oldValue, const char *newLine,
                double newValue)
{
    KVTDrv_ThrowEx(200, "%s", what);
    KVTDrv_ThrowEx(10, oldLine, oldValue);
    KVTDrv_ThrowEx(10, newLine, newValue);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_LatDynInit");
    KVTDrv_ErrIndSet(drv, 200);
}

// Basic learning of the controller dynamics: settings that would disturb it are corrected.
void correctForBasicLearning(tKVTDrv *drv)
{
    auto &lat = drv->Lat;
    // Takes the setting by reference and clears it in the driver's record. A setting that is
    // already zero returns silently, so a repeated set-up does not report the same correction
    // twice. The new line holds no number and is printed as plain text.
    auto zero = [drv](double &v, const char *what, const char *oldLine, const char *newLine) {
        if (v == 0.0)
            return;
        const double old = v;
        v = 0.0;
        KVTDrv_ThrowEx(200, "%s", what);
        KVTDrv_ThrowEx(10, oldLine, old);
        KVTDrv_ThrowEx(10, "%s", newLine);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_LatDynInit");
        KVTDrv_ErrIndSet(drv, 200);
    };
    zero(lat.DevMax,
         "Correction of tolerated speed deviation (lateral controller): For basic learning tolerated speed "
         "deviation is set to zero",
         "  Old tolerated speed deviation = %.3f m", "  New tolerated speed deviation = 0.0 m");
    zero(lat.tReact,
         "Correction of reaction time (lateral controller): For basic learning reaction time is set to zero",
         "  Old reaction time = %.3f s", "  New reaction time = 0.0 s");
    zero(lat.DevProReact,
         "Correction of reaction deviation (lateral controller): For basic learning reaction deviation is set to zero",
         "  Old reaction deviation = %.3f m", "  New reaction deviation = 0.0 m");
    zero(lat.tDwell,
         "Correction of Dwell at steering amplitude (lateral controller): For basic learning Dwell is set to zero",
         "  Old Dwell = %.3f s", "  New Dwell = 0.0 s");
    zero(lat.tHandOverHand,
         "Correction of tHandOverHand at steering amplitude (lateral controller): For basic learning tHandOverHand "
         "is set to zero",
         "  Old tHandOverHand = %.3f s", "  New tHandOverHand = 0.0 s");
    auto &k = drv->Knowl.Lat;
    // The first member is a reference, so assigning to it changes the knowledge. Thresholds and
    // targets are in degrees while the knowledge is in radians; the threshold sits one degree
    // below the target so that rounding in the conversion cannot trigger the correction again. A
    // maximum angle of 400 deg (6.98 rad) lies below 629 deg (10.98 rad) and becomes 630 deg
    // (11.00 rad).
    const struct {
        double &value;
        double below, set;
        const char *what, *oldLine, *newLine;
    } raises[] = {
        {k.StWhlAngleMax, 629, 630,
         "Correction of max. steering vel. (lateral controller): For basic learning max. steering angle is set to 630 "
         "deg",
         "  Old Knowl.LatDyn.StWhlAngleMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleMax = %.3f deg"},
        {k.StWhlAngleVelMax, 499, 500,
         "Correction of max. steering vel. (lateral controller): For basic learning max. steering vel. is set to 500 "
         "deg/s",
         "  Old Knowl.LatDyn.StWhlAngleVelMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleVelMax = %.3f deg"},
        {k.StWhlAngleAccMax, 2999, 3000,
         "Correction of max. steering acc. (lateral controller): For basic learning max. steering acc. is set to 3000 "
         "deg/ss",
         "  Old Knowl.LatDyn.StWhlAngleAccMax = %.3f deg", "  New Knowl.LatDyn.StWhlAngleAccMax = %.3f deg"},
    };
    for (const auto &r : raises) {
        if (r.value >= r.below * kDegToRad)
            continue;
        const double old = r.value;
        r.value = r.set * kDegToRad;
        correction(drv, r.what, r.oldLine, old * kRadToDeg, r.newLine, r.value * kRadToDeg);
    }
}

// Hands the road's new splines over to the course. x and y are treated separately, and where no
// new spline waits the present one stays in use.
void moveNewCourseIn(tKVTDrv *drv)
{
    tKVTDrvRoad &road = drv->Road;
    for (auto [current, fresh] :
         {std::pair{&road.SpCourseX, &road.SpRoadX}, std::pair{&road.SpCourseY, &road.SpRoadY}}) {
        if (*fresh == nullptr)
            continue;
        // The old spline is released before its pointer is overwritten. Clearing the source
        // afterwards leaves one owner, so the next set-up does not delete the spline in use and
        // then install the same pointer again.
        KVTDrv_SpDelete(*current);
        *current = *fresh;
        *fresh = nullptr;
    }
}

// Assigns the record to the course at its s: course point and normal there.
void seatOnCourse(tKVTDrv *drv, tDrvLatZuord &rec)
{
    // rec.s must be set by the caller beforehand. The last two values are the cosine and sine of
    // the angle from the car's heading to the course normal: heading along x with the normal along
    // y gives 0 and 1.
    double x, y, nx, ny;
    KVTDrv_SDCGetPos(drv, &rec.i, &x, &y, &nx, &ny, rec.s, 1);
    rec.xc = x;
    rec.yc = y;
    const tDrvSit &sit = drv->Sit;
    rec.cosRel = sit.cosphi * nx + sit.sinphi * ny;
    rec.sinRel = ny * sit.cosphi - sit.sinphi * nx;
}

} // namespace

extern "C" {

void KVTDrv_LatDynInit(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    auto &k = drv->Knowl.Lat;
    const bool mc = drv->VehicleClass == kMotorcycle;
    // Has to come first, because the controller's parameters below are copied from this record.
    defaultKnowledge(drv);

    if (drv->Learn.ControllerDyn || drv->Lat.AccuracyCoef > 0.999) {
        L.AccTAim = 99.0;
        KVTDrv_TPInit(&L.fAccT, 0.0);
    } else {
        const double A = std::clamp(drv->Lat.AccuracyCoef, 0.0, 1.0);
        // The fourth power keeps the time constant short until the accuracy is nearly full: 0
        // gives 2 s, 0.5 gives 50 * 0.0625 + 2 = 5.125 s, 1 would give 52 s.
        L.AccTAim = 50.0 * std::pow(A, 4) + 2.0;
        // Starts below zero, at -4.125 for an accuracy of 0.5. The steering step skips the
        // relaxation until the filtered time constant is positive, so the driver does not relax
        // the wheel straight after set-up.
        KVTDrv_TPInit(&L.fAccT, 1.0 - L.AccTAim);
    }

    L.tPreview = k.tPreview;
    L.tYawPro = k.tYawPro;
    L.tPreDyn = k.tPreDyn;
    L.TrqAmp = k.StWhlTorqueAmplify;
    L.TrqAmpC = k.StWhlTorqueAmplifyC;
    L.TrqAmpV = k.StWhlTorqueAmplifyV;
    L.RiderRollAmp = k.RiderRollAmplify;

    const bool remember = drv->Learn.Remember != 0, learnDyn = drv->Learn.ControllerDyn != 0;
    const bool lateralLearning = learnDyn && !drv->Learn.NoLaDy;
    // Remembered knowledge is used as it stands unless this run is to learn the lateral dynamics;
    // learning with the lateral part excluded still counts as using it.
    if (remember && (!learnDyn || drv->Learn.NoLaDy)) {
        L.DevTol = L.tPreview * drv->Lat.DevMax;
    } else {
        // Without remembered knowledge the class defaults hold, and heavy vehicles look further.
        if (mc) {
            L.tPreview = 1.0;
            L.tYawPro = -0.1;
            L.tPreDyn = 0.1;
            L.TrqAmp = L.TrqAmpC = 2.5;
            L.TrqAmpV = 1.0;
            L.RiderRollAmp = 1.0;
        } else {
            L.tYawPro = 0.02;
            L.tPreDyn = 0.04;
            L.TrqAmp = L.TrqAmpC = L.TrqAmpV = 1.0;
        }
        L.tPreview += massIncrease(drv->Vehicle.Mass);
        k.tPreview = L.tPreview;
        k.tYawPro = L.tYawPro;
        k.tPreDyn = L.tPreDyn;
        k.StWhlTorqueAmplify = k.StWhlTorqueAmplifyC = L.TrqAmp;
        k.StWhlTorqueAmplifyV = 1.0;
        L.DevTol = L.tPreview * drv->Lat.DevMax;
        if (lateralLearning) {
            correctForBasicLearning(drv);
            // Computed again because the correction has just set DevMax to zero; the value from
            // before would keep a tolerance that learning must not have.
            L.DevTol = L.tPreview * drv->Lat.DevMax;
        }
    }

    if (drv->Course.State == 0) {
        KVTDrv_SDCInit(drv);
        moveNewCourseIn(drv);
    }
    latdyn::carInit(L);
    // Comes last: the restart derives its preview values from L.tPreview, which is final only
    // here.
    KVTDrv_LatDynInitCont(drv);
}

// Puts the whole controller state back to rest at the present steering angle. Values and their
// committed twins (names ending in C) are set alike, so the first step finds no difference between
// them and produces no false rate or acceleration.
void KVTDrv_LatDynInitCont(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const double t = drv->tDrv;

    L.Wheelbase = std::max(2.5, drv->Vehicle.LenFront + drv->Vehicle.LenRear);
    L.LearnAdj = 0;
    L.LearnCount = 0;
    L.tPreviewNew = L.tPreview;
    L.OffState = DrvOff_Normal;
    L.tOffState = t;
    L.tPreviewC = L.tPreview;
    // The preview starts at twice its nominal time, and the filter below is set to the same value
    // so that both agree.
    L.tPreviewCur = L.tPreviewCurC = L.tPreviewCurC2 = L.tPreviewTarget = 2.0 * L.tPreview;
    L.GainSample = L.GainLevel = 2.0;
    L.OffCourseBase = std::max(5.0, 10.0 * L.tPreview);
    L.iCurv[0] = L.iCurv[1] = L.iCurv[2] = 0;

    L.tGainUpd = t;
    L.tHistStart = std::max(drv->tStartActivity, t);
    KVTDrv_RBufInitAve(&L.RBAve, 101, L.tHistStart, 0.01, 0.5, 2.0);
    KVTDrv_RBufInit(&L.RBSample, 102, L.tHistStart, 0.01, 2.0);
    KVTDrv_RBufInitAve(&L.RBMin, 103, L.tHistStart, 0.01, 0.5, 2.0);

    KVTDrv_TPInit(&L.fPreviewCur, 2.0 * L.tPreview);
    for (tDrvTP *f : {&L.fKappa3, &L.fAdvance, &L.fKappa, &L.fKappaDer, &L.fErr, &L.fErrRate, &L.fMcErr, &L.fHeading,
                      &L.fLatDevPRate, &L.fLatDevPLevel, &L.fTolPre, &L.fTolOffset, &L.fErrMag, &L.fActOut, &L.fActDamp,
                      &L.fDamp, &L.fTrqW, &L.fMcAmp, &L.fRoll})
        KVTDrv_TPInit(f, 0.0);
    KVTDrv_TPInit(&L.fK, 1.0);
    // The steering limits aim this filter at 1 or more and use its output as the time constant of
    // the damping filter, so it starts at 1 and not at 0 like the others.
    KVTDrv_TPInit(&L.fDampC, 1.0);
    L.K = L.KC = L.KRaw = L.KCopy = L.KCopyC = 1.0;
    L.GainTime = drv->LatGainTime;
    L.KHold = 1.0;
    L.Advance = L.KappaF = L.CurvDDC = L.CurvDDCDer = 0.0;
    L.sPOffset = 0.0;
    L.TolState = DrvTol_Tolerated;
    L.TolSign = 1.0;
    L.TolOffset = L.WorkTol = 0.0;
    L.tTol = t;
    L.ReactState = drv->Lat.tReact < 0.01 ? DrvReact_NoTime : DrvReact_Idle;
    L.tReactStart = L.tReactDelay = 0.0;
    L.tReactEnd = -2.9;
    L.SteerLimState = DrvSteer_Free;
    L.tSteerLim = 0.0;
    // A shift left from before the restart would otherwise be added to the fresh angle history at
    // the next accepted step.
    L.PendingShift = 0.0;
    L.Fb = 1.0;
    L.BehState = 0;
    L.Activity = L.ActivityC = 0.0;
    L.tBeh = L.tCorr = t;
    // What the driver knows of the car stays over a new course; a driver record set up only here
    // (a lite driver's) starts from a common car.
    if (L.SteerKin <= 0.0)
        latdyn::carInit(L);
    L.SteerPerCurv = latdyn::steerPerCurvature(drv, sit.v);
    L.Lead = 0.0;
    L.SteerFF = L.SteerFFC = L.FFCurv = L.FFCurvC = 0.0;
    L.SteerFFPrimed = 0; // the first step takes the feed-forward over without a jump
    L.FeedForward = 0;
    L.KappaHere = L.KappaAhead = L.KappaCorr = L.KappaCorrLag = 0.0;
    KVTDrv_TPInit(&L.fKappaCorrLag, 0.0);
    KVTDrv_TPInit(&L.fKappaCorr, 0.0);
    L.InGateLane = 0;
    L.Predictive = 0;
    L.SteerPred = 0.0;
    L.PredBias = 0.0;
    L.iCurvHere = L.iCurvAhead = 0;
    // 0.4 per metre of wheelbase: the minimum of 2.5 m gives 1.0, and the cap of 5.0 is reached at
    // 12.5 m.
    L.GainSpeedFactor = std::min(5.0, 0.4 * L.Wheelbase);
    L.e = L.eC = L.eFilt = L.eFiltC = 0.0; // no error rate out of an earlier course
    L.LatDevPRate = L.LatDevPLevel = 0.0;

    // Same speed rule as in the steering step, so the angle limit starts on its aim: the full
    // angle up to 15 m/s, half at 30, a quarter from 60.
    const double speed = std::clamp(std::fabs(sit.v), 15.0, 60.0);
    L.MaxAng = L.MaxAngC = drv->Knowl.Lat.StWhlAngleMax * 15.0 / speed;
    L.SideSlipAngLim = L.MaxAng;
    KVTDrv_TPInit(&L.fMaxAng, L.MaxAng);
    L.SideSlipState = 0;
    // The side-slip limit must be exceeded for 0.25 s before the steering is held; that time
    // counts from the restart.
    L.tExcessBelow = t;

    const double angle = sit.StWhlAng;
    // Angle, integrator and both histories must start from the same value. The delayed output is
    // the old angle plus the integrator's change divided by P: with 0.3 rad, 0.3 + (0.3 - 0.3) /
    // 0.01 = 0.3, so the wheel stays where it is.
    L.Ang = L.AngC = L.Integ = L.IntegC = angle;
    L.AngDelayed = L.AngDelayedC = angle;
    L.Rate = L.RateC = L.Acc = L.AccC = L.Damp = 0.0;
    L.RateDelayed = L.RateDelayedC = L.AccDelayed = L.AccDelayedC = 0.0;
    L.RefRateC = 0.0;
    L.RefAngC = L.RefAngCorr = angle;
    KVTDrv_TPInit(&L.TPSteer, angle);
    // P is a divisor in the delay and must not start at zero.
    L.P = L.PC = 0.01;
    L.tAppend = L.tMcAppend = L.tHistStart;
    KVTDrv_RBufInit(&L.RBAng, 104, L.tHistStart, 0.01, angle);
    KVTDrv_RBufInit(&L.RBInteg, 105, L.tHistStart, 0.01, angle);
    KVTDrv_RBufInit(&L.RBTrq, 106, L.tHistStart, 0.01, 0.0);
    KVTDrv_RBufInit(&L.RBTrqInteg, 107, L.tHistStart, 0.01, 0.0);
    L.Trq = L.TrqC = L.TrqOffset = L.TrqOffsetC = L.TrqHeld = 0.0;
    L.TrqStartPhase = 0;
    L.TrqReqMove = L.TrqReqMoveC = L.TrqReqLast = L.TrqReqLastC = 0.0;
    L.McInteg = L.McIntegC = L.McTrqRate = L.RiderRoll = 0.0;
    L.RollTypeReported = 0;

    // When steering by torque, the limits on the commanded angle are widened by 200 deg/s and 50
    // deg.
    L.ExtraVel = drv->Lat.SteerByTorque ? 3.4906584 : 0.0;
    L.ExtraAng = drv->Lat.SteerByTorque ? 0.8726646 : 0.0;

    if (!drv->Learn.VehicleLimits && !drv->Learn.ControllerDyn) {
        if (drv->Course.State == 0) {
            L.Veh.i = 0;
            // Index and s are set before seating, which reads them. The assignment then works on a
            // copy of s, and the course position takes over the result before the preview point is
            // built on it.
            L.Veh.s = drv->Course.s;
            seatOnCourse(drv, L.Veh);
            double s = L.Veh.s, dLong, dLat;
            L.LatDev = L.LatDevC = KVTDrv_LatDynZuord(drv, &L.Veh, &s, &dLong, &dLat, nullptr, 0.0, sit.x, sit.y);
            drv->Course.s = s;
        }
        const double dt = drv->dt;
        L.Pre.i = L.Veh.i;
        // At least 5 m ahead, so that the preview point does not fall onto the car at standstill.
        // At 20 m/s and a step of 0.001 s the travel is only 0.02 m, and the 5 m hold.
        L.Pre.s = drv->Course.s + std::max(5.0, sit.v * dt + 0.5 * sit.a * dt * dt);
        seatOnCourse(drv, L.Pre);
    }
    L.VehC = L.Veh;
    L.PreC = L.Pre;
    L.sP = L.sPC = L.Pre.s;
    L.sPMax = L.sPMaxC = L.sP;
    // Replaces the zero set earlier, now that the preview point and the course position are both
    // known.
    L.sPOffset = L.sP - drv->Course.s;
    L.LatDevP = L.LatDevPC = 0.0;
}

void KVTDrv_LatDynDelete(tKVTDrv *) {}

} // extern "C"
