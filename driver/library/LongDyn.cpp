// LongDyn.cpp — the longitudinal controller's set-up, state reset and release.
#include "LongDyn.h"

#include "KVTDrvPriv.h"

extern "C" {

// Resets the longitudinal controller's outputs and releases its limit curves. The control steps
// have empty bodies and leave the record as it is, and the assignment step hands the given speed
// back as the desired speed with zero acceleration.
void KVTDrv_Init_tPreview(tKVTDrv *) {}
void KVTDrv_LongDynInit(tKVTDrv *drv) { KVTDrv_LongDynInitCont(drv); }
int KVTDrv_LongDynInitCont(tKVTDrv *drv)
{
    drv->LongDyn.Out = tDrvLongOut{};
    return 0;
}
void KVTDrv_LongDynReInitControl(tKVTDrv *) {}

void KVTDrv_LongDynDelete(tKVTDrv *drv)
{
    // Current and new curves are released together, and both slots are cleared so that no pointer
    // to a released curve stays in the record.
    for (int k = 0; k < DrvLim_N; k++) {
        KVTDrv_SpDelete(drv->Lim[k]);
        KVTDrv_SpDelete(drv->LimNew[k]);
        drv->Lim[k] = drv->LimNew[k] = nullptr;
    }
}

void KVTDrv_LongDynZuord(tKVTDrv *, int *, int, double, double, double v, double *vDes, double *aDes,
                         double *dvOut)
{
    *vDes = v;
    *aDes = 0.0;
    *dvOut = 0.0;
}
void KVTDrv_LongDynSpeedCorr(tKVTDrv *) {}
void KVTDrv_LongDynEval(tKVTDrv *) {}
void KVTDrv_LongDynAccContModifyDP(tKVTDrv *) {}
void KVTDrv_LongDynDerivsControl(tKVTDrv *, int) {}
void KVTDrv_LongDynStart_01(tKVTDrv *) {}
void KVTDrv_LongDynStart_ChooseGear(tKVTDrv *) {}
void KVTDrv_LongDynStartingLogic(tKVTDrv *) {}
void KVTDrv_LongDynDecShift(tKVTDrv *) {}

} // extern "C"
