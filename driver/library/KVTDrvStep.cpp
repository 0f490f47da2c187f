// KVTDrvStep.cpp — the driver's step, its initialisation, the course view for the host and the lite
// drivers in their least form: a host can already run its whole exchange against them; the driver
// holds its outputs (no steering, no pedals) until the controllers are wired into the step.
#include "KVTDriver.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

namespace {

// Gives a host the driver's entry points over an opaque handle, which is cast to the internal
// record once it is known not to be null. The two lite set-ups share liteSetup and differ only in
// its lateral flag, and both lite end calls finish the driver in the same way. Errors reach the
// host as return codes, after a report through the log; ErrInd in the record carries an error from
// one call to the next.
tKVTDrv *asDrv(tKVTDrvDr *driver)
{
    return reinterpret_cast<tKVTDrv *>(driver);
}

// The lite set-up's checks that do not need the controllers: a course or a speed profile given
// where the mode asks for one, and a known mode.
int liteSetup(tKVTDrv *drv, const tKVTDrvLite *lite, bool lateral, const char *operation)
{
    if (lite == nullptr)
        return KVTDrv_NoDriver(operation);
    const int mode = lite->ControlMode;
    const int points = lateral ? lite->n_road : lite->n_speed;
    // Only mode 0 needs points: mode 1 with n_road=0 passes, mode 0 with n_road=0 stops the
    // driver.
    if (mode == 0 && points <= 0) {
        KVTDrv_ThrowEx(400, lateral ? "No course defined (ControlMode=0 and n_road=0)."
                                    : "No speed defined (ControlMode=0 and n_speed=0).");
        KVTDrv_ThrowEx(10, "Function: %s", operation);
        drv->Stopped = 1;
        return 400;
    }
    // Mode 3 exists only for the longitudinal side, so it passes with lateral false and is refused
    // with lateral true.
    if (mode < 0 || mode > (lateral ? 2 : 3)) {
        KVTDrv_ThrowEx(400, "undefined ControlMode (=%d (allowed: 0,1,2).", mode);
        KVTDrv_ThrowEx(10, "Function: %s", operation);
        drv->Stopped = 1;
        return 400;
    }
    // Stored only after the checks, so a refused set-up leaves the previous longitudinal mode in
    // place. The lateral mode is checked but not kept.
    if (!lateral)
        drv->LongDyn.ControlMode = mode;
    return 0;
}

} // namespace

extern "C" {

int KVTDrv_Init_VQ(tKVTDrvDr *driver, int, void *, double)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Init_VQ");
    tKVTDrv *drv = asDrv(driver);
    drv->HostInit = 1;
    driver->LongDynActive = 1;
    // Returns the record's error as it stands, so one raised before this call also shows up here.
    return drv->ErrInd;
}

int KVTDrv_Eval(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_Eval");
    // Only codes from 300 up count as a failed step: 102 (end of road) gives 0, while 400 is
    // returned as 400.
    return asDrv(driver)->ErrInd >= 300 ? asDrv(driver)->ErrInd : 0;
}

int KVTDrv_SDCGetnCourse(tKVTDrvDr *driver)
{
    return driver != nullptr ? asDrv(driver)->Road.nCourse : 0;
}

void KVTDrv_SDCGetInfo(tKVTDrvDr *driver, int i, double *s, double *x, double *y, double *z, double *dz,
                       double *ddz, double *curv, double *weight, double *lWidth, double *rWidth, double *lx,
                       double *ly, double *cx, double *cy, double *rx, double *ry)
{
    // Every output is zeroed first, so a null driver or an index outside 0..nCourse-1 still leaves
    // defined values. The pointers are written without a test: the caller must supply storage for
    // all of them.
    double *all[] = {s, x, y, z, dz, ddz, curv, weight, lWidth, rWidth, lx, ly, cx, cy, rx, ry};
    for (double *p : all)
        *p = 0.0;
    if (driver == nullptr)
        return;
    const tKVTDrvRoad &road = asDrv(driver)->Road;
    if (i < 0 || i >= road.nCourse)
        return;
    *s = road.s[i];
    *x = *lx = *cx = *rx = road.x[i];
    *y = *ly = *cy = *ry = road.y[i];
    if (road.WidthLeft != nullptr)
        *lWidth = road.WidthLeft[i];
    // The right width is handed out with its sign turned, so a stored 3.5 becomes -3.5, while the
    // left width keeps its sign. Without a width array the zero from above stays.
    if (road.WidthRight != nullptr)
        *rWidth = -road.WidthRight[i];
}

void KVTDrv_SDVGetInfo(tKVTDrvDr *, double *v, double *ax, double)
{
    *v = 0.0;
    *ax = 0.0;
}

tKVTDrvDr *KVTDrv_liteNew(const char *, int vehicleClass)
{
    tKVTDrvDr *driver = KVTDrv_New();
    if (driver == nullptr)
        return nullptr;
    tKVTDrv *drv = asDrv(driver);
    // The record is marked as lite right after creation; the first argument of this call is not
    // used.
    drv->VehicleClass = vehicleClass;
    drv->Lite = 1;
    return driver;
}

int KVTDrv_IniLad(tKVTDrvDr *driver, tKVTDrvLite *lite, int)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_IniLad");
    return liteSetup(asDrv(driver), lite, true, "KVTDrv_IniLad");
}

int KVTDrv_IniLod(tKVTDrvDr *driver, tKVTDrvLite *lite, int, void *, double)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_IniLod");
    return liteSetup(asDrv(driver), lite, false, "KVTDrv_IniLod");
}

int KVTDrv_FunLad(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_FunLad");
    return 0;
}

int KVTDrv_FunLod(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_FunLod");
    return 0;
}

int KVTDrv_EndLod(tKVTDrvDr *driver)
{
    if (driver == nullptr)
        return KVTDrv_NoDriver("KVTDrv_EndLod/KVTDrv_EndLad");
    // Any result but 0 from KVTDrv_Finish becomes 400 for the host. The report names both end
    // calls because KVTDrv_EndLad comes through here too.
    if (KVTDrv_Finish(driver) != 0) {
        KVTDrv_ThrowEx(400, "Problems in finish procedure.");
        KVTDrv_ThrowEx(10, "Function: KVTDrv_EndLod/KVTDrv_EndLad");
        return 400;
    }
    return 0;
}

int KVTDrv_EndLad(tKVTDrvDr *driver)
{
    return KVTDrv_EndLod(driver);
}

} // extern "C"
