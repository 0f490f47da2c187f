// LongDyn.cpp — the longitudinal controller. Only its release is part of this build: the limit
// curves it owns (current and newly learned) go with it.
#include "LongDyn.h"

#include "KVTDrvPriv.h"

extern "C" {

void KVTDrv_LongDynDelete(tKVTDrv *drv)
{
    for (int k = 0; k < DrvLim_N; k++) {
        KVTDrv_SpDelete(drv->Lim[k]);
        KVTDrv_SpDelete(drv->LimNew[k]);
        drv->Lim[k] = drv->LimNew[k] = nullptr;
    }
}

} // extern "C"
