// KVTDrvVals.cpp — the values a host reads from a driver by number: addresses of doubles inside the
// driver record (a host binds its quantities to them once) and single values.
#include "KVTDriver.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "DrvSpline.h"
#include "SDC.h"
#include "SDV.h"

#include <cmath>

namespace {

// The doubles behind the selectors 1 to 24 (index 0 unused).
double *valueAddress(tKVTDrv *d, int selector)
{
    tDrvLatDyn &lat = d->LatDyn;
    tDrvLongDyn &lon = d->LongDyn;
    double *const table[25] = {
        nullptr,
        &lat.LatDev,        // 1
        &lon.DevVel,        // 2
        &lon.SlipExcess,    // 3
        &lon.SlipExcessInt, // 4
        &lon.GripCorr,      // 5
        &lon.vTarget,       // 6
        &lon.axTarget,      // 7
        &lon.tPreview,      // 8
        &lon.sPreview,      // 9
        &lat.LatDevP,       // 10: deviation at the preview point
        &lat.sP,            // 11
        &lat.tPreview,      // 12: working preview time
        &lat.K,             // 13: steering gain
        &lat.CourseAng,     // 14
        &lat.Kappa3,        // 15: course curvature ahead
        &d->Dr.StWhlTrqOut, // 16
        &lat.e,             // 17: lateral-acceleration error
        &lat.Ang,           // 18: steering angle of the controller
        &lat.Rate,          // 19
        &lat.Acc,           // 20
        &lat.Trq,           // 21: steering torque of the controller
        &lat.Integ,         // 22: delay integrator
        &lat.tPreDyn,       // 23
        &lat.tYawPro,       // 24
    };
    return selector >= 1 && selector <= 24 ? table[selector] : nullptr;
}

} // namespace

extern "C" {

double *KVTDrv_GetValsAdr(tKVTDrvDr *driver, int selector)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_GetValsAdr");
        return nullptr;
    }
    double *p = valueAddress(reinterpret_cast<tKVTDrv *>(driver), selector);
    if (p == nullptr) {
        KVTDrv_ThrowEx(400, "Wrong second parameter (set %d, allowed 1 ... 24).", selector);
        KVTDrv_ThrowEx(10, "Function: KVTDrv_GetValsAdr");
    }
    return p;
}

double KVTDrv_GetVals(tKVTDrvDr *driver, int selector)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_GetVals");
        return 0.0;
    }
    tKVTDrv *d = reinterpret_cast<tKVTDrv *>(driver);
    switch (selector) {
    case 21: return d->ReCon.DistStop;
    case 22: return (double)d->LongStartState;
    case 23: return d->ReCon.Decel;
    case 24: return (double)d->LongDyn.ShiftState;
    case 25: return d->LongDyn.vRateLim;
    default: break;
    }
    if (const double *p = valueAddress(d, selector))
        return *p;
    KVTDrv_ThrowEx(400, "Wrong second parameter (set %d, allowed 1 ... 25).", selector);
    KVTDrv_ThrowEx(10, "Function: KVTDrv_GetVals");
    return 0.0;
}

double KVTDrv_GetDevSDC(tKVTDrvDr *driver)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_GetDevSDC");
        return 0.0;
    }
    return reinterpret_cast<tKVTDrv *>(driver)->LatDyn.LatDev;
}

double KVTDrv_GetDevSDV(tKVTDrvDr *driver)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_GetDevSDV");
        return 0.0;
    }
    return reinterpret_cast<tKVTDrv *>(driver)->LongDyn.DevVel;
}

int KVTDrv_GetSDCV(tKVTDrvDr *driver, int *courseIndex, int *speedIndex, double *x, double *y, double *offset,
                   double ds, double *v)
{
    if (driver == nullptr) {
        KVTDrv_NoDriver("KVTDrv_GetSDCV");
        return 400;
    }
    tKVTDrv *d = reinterpret_cast<tKVTDrv *>(driver);
    // While learning drives its own test courses, or a lite driver steers, there is no desired
    // course of this driver to hand out.
    if (d->Learn.VehicleLimits || d->Learn.ControllerDyn || d->Dr.LiteLat)
        return 1;
    const double s = d->Course.s + ds;
    double nx, ny;
    KVTDrv_SDCGetPos(d, courseIndex, x, y, &nx, &ny, s, 1);
    int iZ = 0;
    double d1, d2;
    *offset = 0.0;
    KVTDrv_GetDevof3Points(d, d->Road.sZPos, d->Road.ZPos, d->Road.nZPos, &iZ, offset, s, &d1, &d2);
    *v = d->LongDyn.ControlMode != 0 ? -99.0 : KVTDrv_SDVGetVel(d, speedIndex, 0, s);
    // The mode logic's drive mode decides over the profile, as it does for the controller.
    const tDrvReCon &rc = d->ReCon;
    if (rc.DriveMode == DrvMode_Backward)
        *v = std::fabs(rc.Speed);
    else if (rc.DriveMode == DrvMode_Stop)
        *v = 0.0;
    else if (rc.DriveMode == DrvMode_MaxSpeed && *v > rc.Speed)
        *v = std::fabs(rc.Speed);
    return 0;
}

} // extern "C"
