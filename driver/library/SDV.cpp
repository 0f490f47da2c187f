// SDV.cpp — the static desired speed profile. Its generation is not part of this build yet: no
// new profile is made, and the query answers from the current profile when there is one.
#include "SDV.h"

#include "KVTDrvPriv.h"

extern "C" {

void KVTDrv_SDVInit(tKVTDrv *, double) {}

double KVTDrv_SDVGetVel(tKVTDrv *drv, int *, int, double s)
{
    if (drv->SDV.Sp == nullptr)
        return 0.0;
    double v;
    KVTDrv_SpEval(drv->SDV.Sp, drv->Road.s, &v, nullptr, nullptr, s);
    return v;
}

void KVTDrv_SDVDriveNewLap(tKVTDrv *) {}
void KVTDrv_AnaFGenSpSDV(tKVTDrv *) {}

} // extern "C"
