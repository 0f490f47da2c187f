// KVTDrvInit.cpp — the driver's initialisation before its first step: the plausibility of the
// settings, the race set-up for driving at the limit, the engine-speed check, the start state of every step value, the
// learning set-up, the controllers with the desired course and speed profile, and the preview
// knowledge a driver without knowledge starts from.
#include "KVTDriver.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "KVTDrvStep.h"
#include "LearnProc.h"
#include "LongDyn.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>

namespace {

// Prepares a driver in a fixed order, with the stages sharing one tKVTDrv. KVTDrv_Init checks and
// corrects the settings, sets the start state, sets up learning and the controllers, hands the
// resulting parameters to log and host, and writes the first outputs. Findings travel through
// ErrInd, tested between stages: 300 or more marks the driver as stopped and ends the set-up.
// KVTDrv_Init_VQ wraps this for a caller holding the tKVTDrvDr record and then replaces the
// preview times unless knowledge is remembered. Engine speeds are held in rad/s and converted for
// the log.
constexpr double kRpm = 9.549296586; // rad/s to 1/min
constexpr double kDeg = 57.29577951;

// The cast holds only while the tKVTDrvDr record Dr stands at the very start of tKVTDrv; a member
// placed before it would shift every access.
tKVTDrv *asDrv(tKVTDrvDr *driver)
{
    return reinterpret_cast<tKVTDrv *>(driver);
}

// A finding: its first line with the code, the further lines as details, the closing line.
void finding(tKVTDrv *drv, int code, const char *first, std::initializer_list<const char *> lines)
{
    KVTDrv_ThrowEx(code, "%s", first);
    for (const char *l : lines)
        KVTDrv_ThrowEx(10, "%s", l);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_PlausiCheck\n");
    // KVTDrv_Init tests the indicator after all checks have run, so one pass can log several
    // findings before an error ends the set-up.
    KVTDrv_ErrIndSet(drv, code);
}

// Driving at the limit: the driver shifts only for power, tolerates no deviation and moves its
// controls as fast as the vehicle lets it; value 2 of the switches keeps the user's inputs. The
// knowledge goes back as it was given.
void raceSetup(tKVTDrv *drv)
{
    // Either switch at 1 is enough: with DrivMaxSpeed 2 and Learn.MaxSpeed 1 the inputs are still
    // rewritten.
    if (drv->Long.DrivMaxSpeed != 1 && drv->Learn.MaxSpeed != 1)
        return;
    KVTDrv_ThrowEx(100, "race setup: ");
    for (const char *l :
         {"=========== ", "(choose 'Driving with max. speed' = 2 (DWMS2) for using the original values) ", " ",
          "Correction of inputs: ", "  Upshift r.p.m at constant-speed     [1/min] = 99999 ",
          "  Downshifting r.p.m for acceleration [1/min] = 0 ", "  Tolerated course deviation              [m] = 0 ",
          "  Tolerated speed deviation               [m] = 0 "})
        KVTDrv_ThrowEx(10, "%s", l);
    const char *tooBig = "Too big value, will be reduced, smaller value you can set without DWMS2: ";
    // These two times are only ever lowered: 0.04 s becomes 0.025 s and is logged, while 0.02 s
    // stays as it is without a message.
    if (drv->Long.dtAccBrake > 0.025) {
        drv->Long.dtAccBrake = 0.025;
        KVTDrv_ThrowEx(10, " ");
        KVTDrv_ThrowEx(10, "%s", tooBig);
        KVTDrv_ThrowEx(10, "  Duration of changing accel.-brake  [s] = 0.025 ");
    }
    if (drv->DecShift.tSwitchGear > 0.1) {
        drv->DecShift.tSwitchGear = 0.1;
        KVTDrv_ThrowEx(10, " ");
        KVTDrv_ThrowEx(10, "%s", tooBig);
        KVTDrv_ThrowEx(10, "  Time for shifting                  [s] = 0.1 ");
    }
    tKVTDrvKnowlLat &kl = drv->Knowl.Lat;
    tKVTDrvKnowlLong &ko = drv->Knowl.Long;
    // The limits are only raised. 26.179938 rad/s is 1500 deg/s and 174.53292 rad/s² is 10000
    // deg/s², so a driver given 2000 deg/s keeps that value.
    kl.StWhlAngleVelMax = std::max(kl.StWhlAngleVelMax, 26.179938);
    kl.StWhlAngleAccMax = std::max(kl.StWhlAngleAccMax, 174.53292);
    // The loop runs over addresses so that the raised values land in the knowledge itself and not
    // in copies.
    for (double *v : {&ko.ThrottleVelPush, &ko.ThrottleVelRelease, &ko.BrakeVelPush, &ko.BrakeVelRelease})
        *v = std::max(*v, 100.0);
    ko.ActuatorAccMax = std::max(ko.ActuatorAccMax, 10000.0);
    KVTDrv_ThrowEx(10, " ");
    KVTDrv_ThrowEx(10, "Correction of knowledge (Misc): ");
    KVTDrv_ThrowEx(10, "  Knowl.LatDyn.StWhlAngleVelMax  [deg/s] = %f ", kl.StWhlAngleVelMax * kDeg);
    KVTDrv_ThrowEx(10, "  Knowl.LatDyn.StWhlAngleAccMax [deg/ss] = %f ", kl.StWhlAngleAccMax * kDeg);
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.tActionMin           [s] = 0 ");
    // The log's names differ from the fields: VelMax shows the push speed and VelMin the release
    // speed, for throttle and brake alike.
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.ThrottleVelMax     [1/s] = %f ", ko.ThrottleVelPush);
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.ThrottleVelMin     [1/s] = %f ", ko.ThrottleVelRelease);
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.BrakeVelMax        [1/s] = %f ", ko.BrakeVelPush);
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.BrakeVelMin        [1/s] = %f ", ko.BrakeVelRelease);
    KVTDrv_ThrowEx(10, "  Knowl.LongDyn.ActuatorAccMax    [1/ss] = %f ", ko.ActuatorAccMax);
    for (const char *l : {" ", "Recommended inputs: ", "  Corner cutting coefficient               > 0.9 ",
                          "  G-G - Diagram: Exponent for acceleration = 2.0 ",
                          "  G-G - Diagram: Exponent for braking      ~ 1.75 ", "Function: KVTDrv_LongDynInit\n"})
        KVTDrv_ThrowEx(10, "%s", l);
    KVTDrv_ErrIndSet(drv, 100);
    tKVTDrvParamDecShift &ds = drv->DecShift;
    // Fills the whole table, not just the nFGears in use. The upshift speed lies far out of an
    // engine's reach and the downshift speed is zero.
    for (int g = 0; g < KVTDRV_NGEARS; g++) {
        ds.nEngineUpShift[g] = 10471.870780244999; // 99999 rpm
        ds.nEngineDownShift[g] = 0.0;
    }
    // A zero here also makes the steering tolerance zero in KVTDrv_Init_VQ, where it is the
    // preview time multiplied by DevMax.
    drv->Lat.DevMax = 0.0;
    drv->Long.DevMax = 0.0;
    ko.tActionMin = 0.0;
}

void plausibility(tKVTDrv *drv)
{
    const tKVTDrvParamLearn &l = drv->Learn;
    const bool longActive = drv->Long.Active != 0;
    // The limit is 100 rpm, or about 10.47 rad/s. An idle speed of 5 rad/s is reported as 47.7465
    // rpm and left unchanged.
    if (drv->PrmWork.GearHandling && drv->DecShift.nEngineIdle < 100.0 / kRpm) {
        char line[128];
        snprintf(line, sizeof line, "  -> nEngineIdle    = %g [rpm]", drv->DecShift.nEngineIdle * kRpm);
        finding(drv, 200, "Very small 'Idle speed' identified: ", {line});
    }
    if (drv->PrmWork.GearHandling && !longActive) {
        finding(drv, 200, "Gearshifting enabled, longitudinal dynamics disabled: ",
                {"-> gearshifting will be disabled  ", "\t\t  Longitudinal dynamics ", "\t\t  --------------------- ",
                 "\t\t  Switched on (1) or off (0) :        off \n", "\t\t  Declutching/Gear shifting ",
                 "\t\t  ------------------------- ", "corrected! ->\t  Switched on (1) or off (0) :        off \n"});
        // Clearing the switch here also keeps the three-gear check below and engineSpeedCheck from
        // running, so the order of these checks matters.
        drv->PrmWork.GearHandling = 0;
    }
    if ((l.ControllerDyn || l.VehicleLimits || l.MaxSpeed) && drv->VehicleClass == 2)
        finding(drv, 400, "Learning for motorcycle driver not yet implemented! ",
                {"\t\t  Learn controller dynamics:          no", "\t\t  Learn vehicle limits (OL):          no\n",
                 "\t\t  Learn maximal speed:                no\n"});
    if ((l.ControllerDyn || l.VehicleLimits) && !longActive)
        finding(drv, 400, "Basic learning needs longitudinal dynamics! ",
                {"\t\t  Learn controller dynamics:          yes", "\t\t  Learn vehicle limits (OL):          yes\n",
                 "\t\t  Longitudinal dynamics", "\t\t  ---------------------",
                 "wrong! ->\t  Switched on (1) or off (0) :        off \n"});
    if (l.VehicleLimits && drv->PrmWork.GearHandling && drv->DecShift.nFGears < 3) {
        char line[64];
        snprintf(line, sizeof line, "  -> nFGears   = %d ", drv->DecShift.nFGears);
        finding(drv, 400, "Basic learning needs at least 3 gears! ", {line});
    }
    // Learning the controller dynamics alone builds on remembered knowledge; together with the
    // vehicle limits it passes this check without any.
    if (l.ControllerDyn && !l.VehicleLimits && !l.Remember)
        finding(drv, 400, "Basic learning controller dynamics needs knowledge! ",
                {"\t\t  Learn controller dynamics:          yes",
                 "wrong! ->\t  Remember:                           no \n"});
    if (l.ControllerDyn && l.MaxSpeed)
        finding(drv, 400, "Only Basic learning, please! ",
                {"\t\t  Learn controller dynamics:          yes", "\t\t  Learn vehicle limits (OL):          yes",
                 "wrong! ->\t  Learn maximal speed:                yes\n"});
    if (l.ControllerDyn && drv->Long.DrivMaxSpeed != 0)
        finding(drv, 400, "No Race driver for Basic learning! ",
                {"\t\t  Learn controller dynamics:          yes", "\t\t  Learn vehicle limits (OL):          yes",
                 "wrong! ->\t  Driving with max. speed:            yes\n"});
    if (l.MaxSpeed && !l.Remember)
        finding(drv, 400, "Race driver needs knowledge! ",
                {"\t\t  Learn maximal speed:                yes",
                 "wrong! ->\t  Remember:                           no \n"});
    // Any value but 0 counts, so value 2, which keeps the user's inputs, needs Remember as well.
    if (drv->Long.DrivMaxSpeed != 0 && !l.Remember)
        finding(drv, 400, "Race driver needs knowledge! ",
                {"\t\t  Driving with max. speed:            yes",
                 "wrong! ->\t  Remember:                           no \n"});
}

// Findings on the shifting speeds per gear; nothing is corrected.
void engineSpeedCheck(tKVTDrv *drv)
{
    const tKVTDrvParamDecShift &ds = drv->DecShift;
    const double tol = 10.4719755; // 100 rpm
    char a[96], b[96];
    // Gears count from 1 and the tables from 0. The branches form one chain, so a gear gives at
    // most one finding, the first that fits.
    for (int g = 1; g <= ds.nFGears; g++) {
        const double nMin = ds.nEngineMin[g - 1], nMax = ds.nEngineMax[g - 1];
        // 83.775804 rad/s is 800 rpm. The top gear is left out of this test and goes on to the
        // ones below.
        if (g < ds.nFGears && nMax < 83.775804) {
            snprintf(a, sizeof a, "  -> nEngineMax[%d] = %g [rpm]", g, nMax * kRpm);
            finding(drv, 200, "Very small 'Maximal engine speed' identified: ", {a});
        } else if (g == 1) {
            // First gear is tested for this alone, so a very small minimum speed is accepted
            // there. With 100 rpm of tolerance, 3050 against 3000 rpm passes and 3150 against 3000
            // is reported.
            if (nMin - nMax > tol) {
                snprintf(a, sizeof a, "  -> nEngineMin[%d] = %g [rpm]", g, nMin * kRpm);
                snprintf(b, sizeof b, "  -> nEngineMax[%d] = %g [rpm]", g, nMax * kRpm);
                finding(drv, 200, "'Minimal engine speed' bigger than 'Maximal engine speed': ", {a, b});
            }
        } else if (nMin < 100.0 / kRpm) {
            snprintf(a, sizeof a, "  -> nEngineMin[%d] = %g [rpm]", g, nMin * kRpm);
            finding(drv, 200, "Very small 'Minimal engine speed' identified: ", {a});
        } else if (nMin - nMax > tol) {
            snprintf(a, sizeof a, "  -> nEngineMin[%d] = %g [rpm]", g, nMin * kRpm);
            snprintf(b, sizeof b, "  -> nEngineMax[%d] = %g [rpm]", g, nMax * kRpm);
            finding(drv, 200, "'Minimal engine speed' bigger than 'Maximal engine speed': ", {a, b});
        } else if (ds.nEngineIdle - nMin > tol) {
            snprintf(a, sizeof a, "  -> nEngineIdle   = %g [rpm]", ds.nEngineIdle * kRpm);
            snprintf(b, sizeof b, "  -> nEngineMin[%d] = %g [rpm]", g, nMin * kRpm);
            finding(drv, 200, "'Idle speed' bigger than 'Minimal engine speed': ", {a, b});
        }
    }
}

// Every step value at its start.
void startState(tKVTDrv *drv, double sStart)
{
    // Drops the warnings of the checks before; they are in the log but do not reach the return
    // value. Errors cannot get lost here, as KVTDrv_Init has already returned on them.
    drv->ErrInd = 0;
    drv->Dr.LongDynActive = 1;
    drv->dt = 0.001;
    drv->rdt = 1000.0;
    drv->JunctionState = -99;
    drv->Dr.vz = 0.0;
    drv->Course.s = drv->sStart = drv->sLearnStart[0] = drv->sLearnStart[1] = sStart;
    // Set one millisecond before the start of activity, so that a time difference taken at that
    // start is 0.001 s, matching dt, and not zero.
    drv->tAcc = drv->tRef = drv->tCall = drv->tStartActivity - 0.001;
    drv->OvertakeBarrier = -1.0;
    drv->ReCon.Ovt.sOnc = -1e10;
    drv->tDrv = drv->Dr.t;
    tDrvSit &S = drv->Sit;
    for (tDrvTP *f :
         {&S.fBeta, &S.fBetaPred, &S.fBetaRatePeak, &S.fVz, &S.fVzDev, &S.fAx, &S.fAy, &S.fYawAcc, &S.fStAcc})
        KVTDrv_TPInit(f, 0.0);
    // Starts at the full weight and not at zero: a mass of 1500 kg gives 14715 N. The vehicle mass
    // must therefore be set before this.
    KVTDrv_TPInit(&drv->fWeightTotal, 9.81 * drv->Vehicle.Mass);
    KVTDrv_TPInit(&S.fPreview, 1.0);
    KVTDrv_TPInit(&S.fWeight, 0.0);
    S.DrivDir = 1;
    S.TrqGain = 1.0;
    // Target and actual gear start equal, so no shift is pending.
    drv->Act.GearNo = drv->Act.GearNoTrgt = (int)drv->Dr.GearNoMan;
    drv->Act.RiseRate = drv->Act.FallRate = 1.0;
    drv->Accepted = 1;
    Input2Driver(drv);
    // The host's requests of the running maneuver as well, so that the first outputs and the
    // controllers' set-up see its shifting and its traffic.
    Input2Driver_AcceptedOnly(drv);
    DriverActSit(drv);
    // Read after the inputs and DriverActSit, so that the limited speed starts from the vehicle's
    // speed at this moment.
    drv->Act.RateLimSpeed = S.v;
    drv->Course.nLap = 0;
    drv->Course.tLap = 0.0;
    drv->Course.tLapStart = drv->Dr.t;
}

// Step 13: the outputs the host sees before the first step.
void firstOutputs(tKVTDrv *drv)
{
    // Both angles take the steering angle handed in before the outputs are written, so that the
    // controller starts from where the wheel stands.
    drv->LatDyn.Ang = drv->LatDyn.AngC = drv->In.StWhlAng;
    Driver2Output(drv);
}

} // namespace

extern "C" {

int KVTDrv_Init(tKVTDrv *drv, int, void *, double sStart)
{
    if (drv == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Init");
    DrvTh_Init(drv);
    plausibility(drv);
    raceSetup(drv);
    // The shifting speeds are checked for ordinary driving only; any learning mode or driving at
    // the limit skips this.
    if (drv->PrmWork.GearHandling && !drv->Learn.ControllerDyn && !drv->Learn.VehicleLimits && !drv->Learn.MaxSpeed &&
        drv->Long.DrivMaxSpeed == 0)
        engineSpeedCheck(drv);
    if (drv->ErrInd >= 300) {
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    if (drv->Learn.nGears == 0)
        drv->Learn.nGears = 1;

    OutInput2DriverLat(drv);
    OutInput2DriverLong(drv);
    startState(drv, sStart);
    KVTDrv_LearnSetup(drv);

    KVTDrv_LatDynInit(drv);
    if (drv->ErrInd >= 300) {
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    if (drv->Long.Active) {
        KVTDrv_LongDynInit(drv);
        if (drv->ErrInd >= 300) {
            drv->Stopped = 1;
            return drv->ErrInd;
        }
    }
    // Held on the heap for this call and freed on return, so the host's SDCVWrite may use the
    // pointer only while it runs.
    auto param = std::make_unique<tKVTDrvParam>();
    KVTDrv_ParamGet(&drv->Dr, param.get(), 1, 1, nullptr);
    if (KVTDrvLog.Everything == 1)
        KVTDrv_LogParam(param.get());
    if (drv->ErrInd >= 300) {
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    if (drv->SDCVWrite != nullptr)
        drv->SDCVWrite(&drv->Dr, param.get());
    firstOutputs(drv);
    if (drv->OperatingMode == 6666)
        KVTDrv_SumCheckReset(drv);
    // Code 102 stops the driver although it lies below the error range. Other codes under 300
    // count as success and return 0.
    if (drv->ErrInd == 102 || drv->ErrInd >= 300) {
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    return 0;
}

int KVTDrv_Init_VQ(tKVTDrvDr *driver, int unused, void *unusedPtr, double sStart)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Init_VQ");
    tKVTDrv *drv = asDrv(driver);
    drv->HostInit = 1;
    const int rc = KVTDrv_Init(drv, unused, unusedPtr, sStart);
    // A driver that remembers keeps its own preview knowledge; the rest of this function supplies
    // values for one that has none.
    if (drv->Learn.Remember)
        return rc;

    const double m = drv->Vehicle.Mass;
    // Lengthens a time with the mass, in pieces that meet at their ends. For a base of 0.65 s,
    // 1500 kg gives 0.65 + 0.4 * 500 / 2500 = 0.73 s, 3500 kg gives 1.05 s and 38000 kg gives 1.65
    // s. Beyond that it keeps growing.
    auto byMass = [m](double base) {
        if (m <= 1000.0)
            return base;
        if (m <= 3500.0)
            return base + 0.4 * (m - 1000.0) / 2500.0;
        return base + 0.4 + 0.6 * (m - 3500.0) / 34500.0;
    };
    tDrvLatDyn &lat = drv->LatDyn;
    if (!drv->Learn.ControllerDyn) {
        lat.tPreview = byMass(0.65);
        lat.tYawPro = 0.05;
        lat.tPreDyn = 0.09;
    }
    // Comes after the mass rule because it replaces its result: this class has fixed times
    // whatever the mass.
    if (drv->VehicleClass == 2) {
        lat.tPreview = 1.0;
        lat.tYawPro = -0.1;
        lat.tPreDyn = 0.1;
    }
    lat.tPreviewC = lat.tPreview;
    // Depends on the preview time, so it is worked out again after the change: 0.73 s with a
    // DevMax of 0.5 gives 0.365.
    lat.DevTol = lat.tPreview * drv->Lat.DevMax;
    drv->Knowl.Lat.tPreview = lat.tPreview;
    drv->Knowl.Lat.tYawPro = lat.tYawPro;
    drv->Knowl.Lat.tPreDyn = lat.tPreDyn;
    // Unlike the steering times, these are set for every vehicle class and also while the
    // controller dynamics are learned. At 1500 kg they are 0.98 s for accelerating and 0.735 s for
    // braking, written to the knowledge and the working values alike.
    const double tAcc = byMass(0.9);
    drv->Knowl.Long.tPreviewAcc = tAcc;
    drv->Knowl.Long.tPreviewBra = 0.75 * tAcc;
    drv->LongDyn.tPreAcc = tAcc;
    drv->LongDyn.tPreBra = 0.75 * tAcc;
    return rc;
}

} // extern "C"
