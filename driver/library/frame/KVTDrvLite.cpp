// KVTDrvLite.cpp — the lite drivers: a driver record that runs only its lateral or only its
// longitudinal controller, set up at the start of each maneuver from one compact record instead of
// the full parameters and road. The lateral one steers along a given course (placed at the
// vehicle), a lateral-acceleration ramp or a user function; the longitudinal one drives a given
// speed profile, an acceleration ramp or a user function.
#include "KVTDriver.h"

#include "GetRoadPriv.h"
#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "KVTDrvStep.h"
#include "LatDyn.h"
#include "LongDyn.h"
#include "SDC.h"
#include "SDV.h"

#include <algorithm>
#include <cmath>
#include <memory>

int ilwd_active = 0;

namespace {

constexpr double kPi = 3.14159265358979323846;

using drvroad::freeArray;
using drvroad::resizeArray;

tKVTDrv *asDrv(tKVTDrvDr *driver)
{
    return reinterpret_cast<tKVTDrv *>(driver);
}

int failWith(tKVTDrv *drv, int code, const char *text, const char *operation, bool stop)
{
    KVTDrv_ThrowEx(code, "%s", text);
    KVTDrv_ReportEnd(drv, code, operation);
    if (stop)
        drv->Stopped = 1;
    return code;
}

int undefinedMode(tKVTDrv *drv, int mode, const char *operation)
{
    KVTDrv_ThrowEx(400, "undefined ControlMode (=%d (allowed: 0,1,2).", mode);
    KVTDrv_ReportEnd(drv, 400, operation);
    drv->Stopped = 1;
    return 400;
}

// The ramp of control mode 1: start time, start value, end time (at least half a second after the
// start), end value.
void ramp(const tKVTDrvLite &l, double *to)
{
    to[0] = l.tStart;
    to[1] = l.StartValue;
    to[2] = std::max(l.tEnd, l.tStart + 0.5);
    to[3] = l.Target;
}

// ---- The lateral lite driver -----------------------------------------------------------------

void freeCourse(tKVTDrvRoad &r)
{
    const int n = r.nCourse;
    for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight, &r.w})
        freeArray(*a, n);
    freeArray(r.PointFlags, n);
    r.nCourse = 0;
    r.Valid = 0;
}

// The given course placed at the vehicle: its first point on the vehicle's position, its first
// segment along the vehicle's heading; the stations from the start station on along the points.
// Points on top of the one before are left out, so that the stations rise.
int placeCourse(tKVTDrv *drv, const tKVTDrvLite &l)
{
    tKVTDrvRoad &r = drv->Road;
    freeCourse(r);
    const int n = l.n_road;
    if (l.CourseX == nullptr || l.CourseY == nullptr)
        return failWith(drv, 400, "No course defined (ControlMode=0 and n_road=0).", "KVTDrv_IniLad", true);
    if (!resizeArray(r.s, 0, n) || !resizeArray(r.x, 0, n) || !resizeArray(r.y, 0, n) ||
        !resizeArray(r.WidthLeft, 0, n) || !resizeArray(r.WidthRight, 0, n)) {
        r.nCourse = n;
        freeCourse(r);
        return failWith(drv, 401, "Not enough memory for the course.", "KVTDrv_IniLad", true);
    }
    r.nCourse = n;
    const double *cx = l.CourseX, *cy = l.CourseY;
    int second = 1;
    while (second < n && std::hypot(cx[second] - cx[0], cy[second] - cy[0]) < 1e-6)
        second++;
    const double rot = drv->Dr.Yaw - (second < n ? std::atan2(cy[second] - cy[0], cx[second] - cx[0]) : 0.0);
    const double c = std::cos(rot), sn = std::sin(rot);
    int m = 0;
    double s = l.StartStation, xPrev = 0.0, yPrev = 0.0;
    for (int i = 0; i < n; i++) {
        const double dx = cx[i] - cx[0], dy = cy[i] - cy[0];
        const double x = drv->Dr.x + dx * c - dy * sn, y = drv->Dr.y + dx * sn + dy * c;
        if (m > 0) {
            const double d = std::hypot(x - xPrev, y - yPrev);
            if (d < 1e-6)
                continue;
            s += d;
        }
        r.s[m] = (float)s;
        r.x[m] = (float)x;
        r.y[m] = (float)y;
        r.WidthLeft[m] = r.WidthRight[m] = 0.0f;
        xPrev = x, yPrev = y;
        m++;
    }
    if (m < n) { // shrink to the points kept
        for (float **a : {&r.s, &r.x, &r.y, &r.WidthLeft, &r.WidthRight})
            resizeArray(*a, n, m);
        r.nCourse = m;
    }
    r.Valid = 1;
    r.roadstart = r.s[0];
    r.roadlen = r.s[m - 1];
    drv->sStart = l.StartStation;
    drv->Course.s = l.StartStation;
    return 0;
}

// The desired course from the placed points, moved into the course slots the steering reads.
int buildCourse(tKVTDrv *drv)
{
    if (drv->Course.State != 0)
        return 0;
    KVTDrv_SDCInit(drv);
    tKVTDrvRoad &r = drv->Road;
    for (auto [current, fresh] : {std::pair{&r.SpCourseX, &r.SpRoadX}, std::pair{&r.SpCourseY, &r.SpRoadY}}) {
        if (*fresh == nullptr)
            continue;
        KVTDrv_SpDelete(*current);
        *current = *fresh;
        *fresh = nullptr;
    }
    drv->Course.Length = r.roadlen;
    if (drv->ErrInd >= 300) {
        drv->Stopped = 1;
        return drv->ErrInd;
    }
    return 0;
}

void lateralSetup(tKVTDrv *drv, const tKVTDrvLite &l)
{
    tKVTDrvDr &d = drv->Dr;
    drv->AccTStep = l.AccTStep;
    drv->Long.Active = 0;
    d.LiteLat = 1;
    tKVTDrvParamLat &lat = drv->Lat;
    lat.DevMax = l.Lat_DevMax;
    lat.tReact = l.Lat_tReact;
    lat.DevProReact = l.Lat_DevProReact;
    lat.tDwell = l.Lat_tDwell;
    lat.StAHandOverHand = l.Lat_StAHandOverHand;
    lat.tHandOverHand = l.Lat_tHandOverHand;
    lat.AccuracyCoef = l.Lat_AccuracyCoef;
    lat.SteerByTorque = l.Lat_SteerByTorque;
    lat.RiderRollType = (int)l.Lat_RiderRollType;
    tKVTDrvKnowlLat &k = drv->Knowl.Lat;
    k.tPreview = l.Lat_tPreview;
    k.tYawPro = l.tYawPro;
    k.tPreDyn = l.tPreDyn;
    k.StWhlTorqueAmplify = l.StWhlTorqueAmplify;
    k.StWhlTorqueAmplifyC = l.StWhlTorqueAmplifyC;
    k.StWhlTorqueAmplifyV = l.StWhlTorqueAmplifyV;
    k.RiderRollAmplify = l.RiderRollAmplify;
    k.LimitSideSlip = l.LimitSideSlip;
    k.StWhlAngleMax = l.StWhlAngleMax;
    k.StWhlAngleVelMax = l.StWhlAngleVelMax;
    k.StWhlAngleAccMax = l.StWhlAngleAccMax;
    k.StWhlTorqueMax = l.StWhlTorqueMax;
    k.StWhlTorqueVelMax = l.StWhlTorqueVelMax;

    tDrvLatDyn &L = drv->LatDyn;
    L.tPreview = L.tPreviewC = k.tPreview;
    L.tYawPro = k.tYawPro;
    L.tPreDyn = k.tPreDyn;
    L.TrqAmp = k.StWhlTorqueAmplify;
    L.TrqAmpC = k.StWhlTorqueAmplifyC;
    L.TrqAmpV = k.StWhlTorqueAmplifyV;
    L.RiderRollAmp = k.RiderRollAmplify;
    L.DevTol = L.tPreview * lat.DevMax;
    const double c = lat.AccuracyCoef;
    if (c > 0.999) {
        L.AccTAim = 99.0;
        KVTDrv_TPInit(&L.fAccT, 0.0);
    } else {
        L.AccTAim = 50.0 * std::pow(std::clamp(c, 0.0, 1.0), 4) + 2.0;
        KVTDrv_TPInit(&L.fAccT, 1.0 - L.AccTAim);
    }

    drv->Act.StWhlAng = d.StWhlAngMan;
    drv->Act.StWhlTrq = d.StWhlTrqMan;
    drv->tStartActivity = d.t;
    drv->Vehicle.Mass = l.Vehicle_Mass;
    drv->Vehicle.LenFront = l.Vehicle_LenFront;
    drv->Vehicle.LenRear = l.Vehicle_LenRear;
    tKVTDrvKnowlVehicle &kv = drv->Knowl.Vehicle;
    kv.xJerkMax = l.xJerkMax;
    kv.yJerkMax = l.yJerkMax;
    kv.psiJerkMax = l.psiJerkMax;
    kv.t_TPacc = l.t_TPacc;
    kv.LimitSpeed = l.LimitSpeed;
    d.vz = 0.0;
    drv->Knowl.Long.AccPosMax = drv->Knowl.Long.BrakePedalFMax = drv->Knowl.Long.BrakeLeverFMax = 1.0;
    drv->dt = 0.001;
    drv->rdt = 1000.0;
    drv->tRef = drv->tCall = d.t - 0.001;
}

// ---- The longitudinal lite driver ------------------------------------------------------------

// The given speed profile, at least five points (filled up with the last speed every 10 m), as the
// live speed spline over stations of its own.
int speedProfile(tKVTDrv *drv, const tKVTDrvLite &l)
{
    const int given = l.n_speed, n = std::max(5, given);
    if (l.ProfileS == nullptr || l.ProfileV == nullptr)
        return failWith(drv, 400, "No speed defined (ControlMode=0 and n_speed=0).", "KVTDrv_IniLod", true);
    float *s = nullptr, *v = nullptr, *we = nullptr;
    if (!resizeArray(s, 0, n) || !resizeArray(v, 0, n) || !resizeArray(we, 0, n)) {
        freeArray(s, n);
        freeArray(v, n);
        freeArray(we, n);
        return failWith(drv, 401, "Can't allocate 'we'.", "KVTDrv_IniLod", false);
    }
    for (int i = 0; i < n; i++) {
        if (i < given) {
            s[i] = (float)(l.ProfileS[i] + l.StartStation);
            v[i] = (float)l.ProfileV[i];
        } else {
            s[i] = s[i - 1] + 10.0f;
            v[i] = v[i - 1];
        }
        we[i] = 0.01f;
    }
    tDrvSpline *sp = KVTDrv_GenApproxSpline(n, s, v, we, 0);
    freeArray(v, n);
    freeArray(we, n);
    if (sp == nullptr) {
        freeArray(s, n);
        return failWith(drv, 400, "Can't generate spline.", "kvtdrv_lodyini", false);
    }
    sp->x = s; // the profile's own stations: the lite driver has no course
    KVTDrv_SpDelete(drv->SDV.Sp);
    drv->SDV.Sp = sp;
    if (drv->OutSdcv)
        KVTDrv_SDVWrite(drv);
    return 0;
}

// Preview times lengthen with the vehicle's mass; unchanged up to 1000 kg.
double byMass(double base, double m)
{
    if (m <= 1000.0)
        return base;
    if (m <= 3500.0)
        return base + 0.4 * (m - 1000.0) / 2500.0;
    return base + 0.4 + 0.6 * (m - 3500.0) / 34500.0;
}

void longitudinalSetup(tKVTDrv *drv, const tKVTDrvLite &l)
{
    tKVTDrvDr &d = drv->Dr;
    tDrvLongDyn &L = drv->LongDyn;
    tKVTDrvParamLong &lo = drv->Long;
    drv->MultiStep = 1;
    drv->AccTStep = l.AccTStep;
    lo.Active = 1;
    d.LongDynActive = 1;
    L.Reduced = 1;
    // The gear decisions compare the wheel slip with twice this reference; left at 0 no slip is
    // below it, and the reduced driver would shift down only at idle, never at its downshift speed.
    drv->LearnProc.SlipRef = 0.05;
    lo.DevMax = l.Long_DevMax;
    lo.tReact = l.Long_tReact;
    lo.SmoothCoef = l.Long_SmoothCoef;
    L.SmoothTerm = std::pow(std::clamp(l.Long_SmoothCoef, 0.0, 1.0), 0.2);
    lo.SmoothThrottleLimit = l.Long_SmoothThrottleLimit;
    lo.TractionControl = l.Long_TractionControl;
    lo.DriveCycle_Coef = l.Long_DriveCycle_Coef;
    lo.DriveCycle_Tol = l.Long_DriveCycle_Tol;
    lo.AccuracyCoef = l.Long_AccuracyCoef;
    L.AccGain =
        l.Long_AccuracyCoef > 0.999 ? 99.0 : 50.0 * std::pow(std::clamp(l.Long_AccuracyCoef, 0.0, 1.0), 4) + 2.0;
    drv->Vehicle.Mass = l.Vehicle_Mass;
    drv->Vehicle.LenFront = l.Vehicle_LenFront;
    drv->Vehicle.LenRear = l.Vehicle_LenRear;
    tKVTDrvKnowlVehicle &kv = drv->Knowl.Vehicle;
    kv.xJerkMax = l.xJerkMax;
    kv.yJerkMax = l.yJerkMax;
    kv.psiJerkMax = l.psiJerkMax;
    kv.t_TPacc = l.t_TPacc;
    kv.LimitSpeed = l.LimitSpeed;
    tKVTDrvKnowlLong &k = drv->Knowl.Long;
    k.ThrottleVelRelease = l.ThrottleVelRelease;
    k.ThrottleVelPush = l.ThrottleVelPush;
    k.BrakeVelRelease = l.BrakeVelRelease;
    k.BrakeVelPush = l.BrakeVelPush;
    k.ActuatorAccMax = l.ActuatorAccMax;
    k.AccPosMax = l.AccPosMax;
    k.BrakePedalFMax = l.BrakePedalFMax;
    k.BrakeLeverFMax = l.BrakeLeverFMax;
    k.StartRpmOffset = l.StartRpmOffset;
    k.tActionMin = l.tActionMin;
    k.tPreStart = l.tPreStart;
    k.dtSwitchGear = l.dtSwitchGear;
    k.tPreviewAcc = byMass(l.tPreviewAcc, l.Vehicle_Mass);
    k.tPreviewBra = byMass(l.tPreviewBra, l.Vehicle_Mass);
    L.tPreAcc = k.tPreviewAcc;
    L.tPreBra = k.tPreviewBra;
    k.tPreEngDyn = l.tPreEngDyn;
    k.tPreBraDyn = l.tPreBraDyn;
    L.tPreEng = k.tPreEngDyn;
    L.tPreBraD = k.tPreBraDyn;
    k.ThrottleAmp = l.ThrottleAmp;
    k.BrakeAmp = l.BrakeAmp;
    k.ClutchAmp = l.ClutchAmp;
    drv->PrmWork.ThrottleAmp = l.ThrottleAmp;
    drv->PrmWork.BrakeAmp = l.BrakeAmp;
    lo.dtAccBrake = l.Long_dtAccBrake;
    lo.dtAccBrakeKind = l.Long_dtAccBrakeKind;

    // Shift timing: clutch pressed, gear changed, clutch held.
    const double T = l.tSwitchGear, a = std::clamp(l.tSwitchGear_asCoef, -0.99, 0.99);
    drv->DecShift.tSwitchGear = T;
    drv->DecShift.tSwitchGear_asCoef = a;
    if (a > 0.0) {
        L.tA = 0.4 * T * (1.0 + 1.5 * a);
        L.tB = 0.5 * T * (1.0 + a);
        L.tC = 0.6 * T * (1.0 + 2.0 * a / 3.0);
    } else {
        L.tA = 0.4 * T * (1.0 + a);
        L.tB = 0.5 * T * (1.0 + a);
        L.tC = 0.6 * T * (1.0 + a);
    }
    drv->DecShift.tSSNeutralGear = l.tSSNeutralGear;
    lo.CruisingSpeed = 9999.0;
    OutInput2DriverLong(drv);
    drv->tStartActivity = d.t;
    drv->PowertrainKind = l.PowertrainKind;
    drv->GearBoxKind = l.GearBoxKind;
    drv->PrmWork.GearHandling = l.GearBoxKind == 1 || l.GearBoxKind == 2;
    drv->DecShift.UseBrakePark = l.UseBrakePark;
    k.tStart = l.Long_tStart;

    tKVTDrvParamDecShift &ds = drv->DecShift;
    const int nF = std::clamp((int)l.nFGears, 0, KVTDRV_NGEARS), nB = std::clamp((int)l.nBGears, 0, KVTDRV_NGEARS);
    ds.nFGears = nF;
    ds.nBGears = nB;
    ds.nEngineIdle = l.nEngineIdle;
    kv.rWheel = L.rWheel = l.rWheel;
    kv.iDiff = L.iDiff = l.iDiff;
    kv.nFGear = nF;
    kv.nBGear = nB;
    for (int g = 1; g <= nF; g++) {
        kv.iFGear[g] = L.iFGear[g] = l.iFGear[g];
        ds.nEngineMin[g - 1] = ds.nEngineDownShift[g - 1] = l.nEngineMin[g];
        ds.nEngineMax[g - 1] = ds.nEngineUpShift[g - 1] = l.nEngineMax[g];
    }
    for (int g = 1; g <= nB; g++)
        kv.iBGear[g] = L.iBGear[g] = l.iBGear[g];
    d.AcceptedIn = 1;
    d.LiteLat = d.LiteLong = 1;
    drv->Learn.vIdle = l.vIdle;
    drv->dt = 0.001;
    drv->rdt = 1000.0;
    drv->tRef = drv->tCall = d.t - 0.001;
}

// The result of a lite step: a stop (102 or an error) stops the driver, which then fades out.
int liteResult(tKVTDrv *drv)
{
    const int e = drv->ErrInd;
    if (e == 102 || e >= 300) {
        drv->Stopped = 1;
        return e;
    }
    return 0;
}

double fade(const tKVTDrv *drv)
{
    const double dt = drv->Dr.t - drv->Act.FadeT;
    return dt < 2.0 ? 0.5 * (1.0 + std::cos(kPi * dt / 2.0)) : 0.0;
}

} // namespace

extern "C" {

tKVTDrvDr *KVTDrv_liteNew(const char *name, int vehicleClass)
{
    tKVTDrvDr *driver = KVTDrv_New();
    if (driver == nullptr)
        return nullptr;
    tKVTDrv *drv = asDrv(driver);
    drv->VehicleClass = vehicleClass;
    drv->Lite = 1;
    // The controllers read parameters the compact record does not carry: the library's defaults.
    auto defaults = std::make_unique<tKVTDrvParam>();
    KVTDrv_SetParamDefaults(nullptr, defaults.get());
    defaults->VehicleClass = vehicleClass;
    KVTDrv_ParamSet(driver, defaults.get());
    drv->Long.Active = 0;
    if (ilwd_active)
        return driver;
    ilwd_active = 1;
    KVTDrv_LogLogo(0);
    snprintf(drv->DrvFName, sizeof drv->DrvFName, "%s", name != nullptr ? name : "./KVTDriver-lite");
    if (KVTDrvLog.Active)
        return driver;
    if (KVTDrv_LogInit(drv->DrvFName) == 0) {
        KVTDrv_ThrowEx(0, " KVTDrv-LogFile: '%s'\n\n", drv->DrvFName);
        return driver;
    }
    KVTDrv_ThrowEx(401, "Can't allocate new driver (II).");
    KVTDrv_ThrowEx(10, "Function: KVTDrv_liteNew");
    // Nothing of the driver may stay behind: its record, its count among the live drivers, and the
    // mark of a log that was never opened.
    ilwd_active = 0;
    KVTDrv_Delete(driver);
    Drv_nlwd_active--;
    if (Drv_nlwd_active == 0)
        KVTDrv_CheckMemoryInUse(nullptr);
    return nullptr;
}

int KVTDrv_IniLad(tKVTDrvDr *driver, tKVTDrvLite *lite, int first)
{
    if (driver == nullptr || lite == nullptr)
        return KVTDrv_NoDriver("KVTDrv_IniLad");
    tKVTDrv *drv = asDrv(driver);
    const tKVTDrvLite &l = *lite;
    drv->Course.State = l.ControlMode;
    switch (l.ControlMode) {
    case 0:
        if (l.n_road <= 0)
            return failWith(drv, 400, "No course defined (ControlMode=0 and n_road=0).", "KVTDrv_IniLad", true);
        if (int rc = placeCourse(drv, l); rc != 0)
            return rc;
        break;
    case 1: ramp(l, drv->Course.LiteProf); break;
    case 2:
        drv->Course.LatFunc = l.LatUserFunc;
        drv->Course.LatData = l.LatUserData;
        break;
    default: return undefinedMode(drv, l.ControlMode, "KVTDrv_IniLad");
    }
    if (first != 1)
        return buildCourse(drv);
    lateralSetup(drv, l);
    Input2Driver(drv);
    DriverActSit(drv);
    if (int rc = buildCourse(drv); rc != 0)
        return rc;
    KVTDrv_LatDynInitCont(drv);
    tDrvLatDyn &L = drv->LatDyn;
    L.Integ = L.IntegC = L.McInteg = L.McIntegC = 0.0;
    return 0;
}

int KVTDrv_FunLad(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_FunLad");
    tKVTDrv *drv = asDrv(driver);
    tKVTDrvDr &d = drv->Dr;
    drv->ErrInd = 0;
    OutInput2DriverLat(drv);
    Input2Driver(drv);
    if (drv->Stopped) {
        tDrvAct &a = drv->Act;
        d.StWhlAngOut = a.FadeAng * fade(drv);
        d.StWhlAngVelOut = d.StWhlAngAccOut = 0.0;
        d.StWhlTrqOut = a.FadeTrq;
        d.RiderRollAng = a.FadeRoll;
        d.ErrIndOut = drv->ErrInd;
        return drv->ErrInd;
    }
    // No longitudinal control: its speeds are the vehicle's.
    drv->LongDyn.vTarget = drv->LongDyn.vRateLim = drv->Act.RateLimSpeed = drv->Sit.v;
    // The first step takes the set-up over, as the longitudinal one does: from now on the host
    // hands in the steering and takes the driver's.
    d.LiteLat = 0;

    const double t = d.t;
    drv->Accepted = drv->AccTStep == 1 ? d.AcceptedIn != 0 : t - drv->tRef > 0.01;
    if (drv->Accepted && t > drv->tCall) {
        Input2Driver_AcceptedOnly(drv);
        drv->tRef = drv->tCall;
    }
    const double dt = std::max(t - drv->tRef, 1e-10);
    drv->dt = dt;
    drv->rdt = 1.0 / dt;
    drv->tCall = t;
    drv->tDrv = t;
    if (drv->Accepted)
        drv->tAcc = t;

    DriverActSit(drv);
    KVTDrv_LatDynEval(drv);

    tDrvAct &a = drv->Act;
    a.FadeAng = drv->LatDyn.Ang;
    a.FadeTrq = drv->LatDyn.Trq;
    a.FadeRoll = drv->LatDyn.RiderRoll;
    a.FadeT = t;
    Driver2Output(drv);
    d.LiteXchg = drv->Course.s;
    return liteResult(drv);
}

int KVTDrv_IniLod(tKVTDrvDr *driver, tKVTDrvLite *lite, int first, void *, double)
{
    if (driver == nullptr || lite == nullptr)
        return KVTDrv_NoDriver("KVTDrv_IniLod");
    tKVTDrv *drv = asDrv(driver);
    const tKVTDrvLite &l = *lite;
    tDrvLongDyn &L = drv->LongDyn;
    L.ControlMode = L.ModeCopy = l.ControlMode;
    switch (l.ControlMode) {
    case 0:
        if (l.n_speed <= 0)
            return failWith(drv, 400, "No speed defined (ControlMode=0 and n_speed=0).", "KVTDrv_IniLod", true);
        if (int rc = speedProfile(drv, l); rc != 0)
            return rc;
        break;
    case 1: ramp(l, L.AccProf); break;
    case 2:
    case 3:
        L.UserFunc = l.LongUserFunc;
        L.UserData = l.LongUserData;
        break;
    default: return undefinedMode(drv, l.ControlMode, "KVTDrv_IniLod");
    }
    if (first != 1)
        return 0;
    longitudinalSetup(drv, l);
    Input2Driver(drv);
    DriverActSit(drv);
    KVTDrv_LongDynInitCont(drv);
    return 0;
}

int KVTDrv_FunLod(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_FunLod");
    tKVTDrv *drv = asDrv(driver);
    tKVTDrvDr &d = drv->Dr;
    OutInput2DriverLong(drv);
    Input2Driver(drv);
    drv->Course.s = d.LiteXchg; // the host hands the station in
    if (drv->Stopped) {
        const tDrvAct &a = drv->Act;
        const double f = fade(drv);
        d.Gas = a.FadeGas * f;
        d.Brake = a.FadeBrake * f;
        d.BrakeLever = a.FadeLever * f;
        d.ErrIndOut = drv->ErrInd;
        return drv->ErrInd;
    }
    const double t = d.t;
    drv->Accepted = drv->AccTStep == 1 ? d.AcceptedIn != 0 : t - drv->tRef > 0.01;
    tDrvLongDyn &L = drv->LongDyn;
    if (d.LiteLong == 1) {
        // The engine-speed filter starts from what the wheels turn the engine at in this gear.
        d.LiteLong = 0;
        const int gear = (int)std::lround(d.GearNoAct);
        const double ratio = gear > 0   ? L.iFGear[std::min(gear, KVTDRV_NGEARS)]
                             : gear < 0 ? -L.iBGear[std::min(-gear, KVTDRV_NGEARS)]
                                        : 0.0;
        const double n = L.rWheel != 0.0 ? drv->Sit.v / L.rWheel * L.iDiff * ratio : 0.0;
        L.S.nW = n;
        KVTDrv_TPInit(&L.S.fnW, n);
        L.SC = L.S;
    }
    if (drv->Accepted && t > drv->tCall) {
        Input2Driver_AcceptedOnly(drv);
        drv->tRef = drv->tCall;
    }
    // A host time that does not advance gives no step of zero length.
    const double dt = std::max(t - drv->tRef, 1e-10);
    drv->dt = dt;
    drv->rdt = 1.0 / dt;
    drv->tCall = t;
    drv->tDrv = t;
    if (drv->Accepted)
        drv->tAcc = t;

    DriverActSit(drv);
    KVTDrv_LongDynEval(drv);

    tDrvAct &a = drv->Act;
    a.FadeT = t;
    if (drv->Accepted) {
        const double target = L.vTarget;
        a.RateLimSpeed = std::clamp(target, a.RateLimSpeed - L.S.aLimB * dt, a.RateLimSpeed + L.S.aLimA * dt);
        L.vRateLim = a.RateLimSpeed;
    }
    Driver2Output(drv);
    a.FadeGas = d.Gas;
    a.FadeBrake = d.Brake;
    a.FadeLever = d.BrakeLever;
    return liteResult(drv);
}

int KVTDrv_EndLod(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_EndLod/KVTDrv_EndLad");
    if (KVTDrv_Finish(driver) != 0) {
        KVTDrv_ThrowEx(400, "Problems in finish procedure.");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_EndLod/KVTDrv_EndLad");
        return 400;
    }
    if (ilwd_active && Drv_nlwd_active == 0)
        ilwd_active = 0;
    return 0;
}

int KVTDrv_EndLad(tKVTDrvDr *driver)
{
    return KVTDrv_EndLod(driver);
}

} // extern "C"
