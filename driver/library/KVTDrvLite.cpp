// KVTDrvLite.cpp — the lite drivers: a driver record that would run only one controller, set up
// from one compact record per maneuver. Not available in this library version: the set-up checks
// its record and says so once; the steps keep the outputs as they are.
#include "KVTDriver.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"

namespace {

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
    if (mode == 0 && points <= 0) {
        KVTDrv_ThrowEx(400, lateral ? "No course defined (ControlMode=0 and n_road=0)."
                                    : "No speed defined (ControlMode=0 and n_speed=0).");
        KVTDrv_ThrowEx(10, "Function: %s", operation);
        drv->Stopped = 1;
        return 400;
    }
    if (!drv->LiteRefused) {
        // The lite controllers come with a later library version: the maneuver runs without them.
        KVTDrv_ThrowEx(200, "Lite %s driver not available in this library version: no %s.",
                       lateral ? "lateral" : "longitudinal", lateral ? "steering" : "pedals");
        KVTDrv_ThrowEx(10, "Function: %s", operation);
        drv->LiteRefused = 1;
    }
    if (mode < 0 || mode > (lateral ? 2 : 3)) {
        KVTDrv_ThrowEx(400, "undefined ControlMode (=%d (allowed: 0,1,2).", mode);
        KVTDrv_ThrowEx(10, "Function: %s", operation);
        drv->Stopped = 1;
        return 400;
    }
    if (!lateral)
        drv->LongDyn.ControlMode = mode;
    return 0;
}

} // namespace

extern "C" {

tKVTDrvDr *KVTDrv_liteNew(const char *, int vehicleClass)
{
    tKVTDrvDr *driver = KVTDrv_New();
    if (driver == nullptr)
        return nullptr;
    tKVTDrv *drv = asDrv(driver);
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
