// LongDyn.h — the longitudinal controller: pedals, clutch and gear from the speed profile. Its state
// is the driver record's LongDyn block; the limit curves it builds are the record's Lim slots.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

typedef struct tDrvLongDyn {
    double IntConst[4];            /* internal constants, set before any parameter is read */
    int    ControlMode;            /* 0 speed profile, 1 ramp, 2 and 3 user function */
    double Ramp[4];                /* ramp start time, start value, end time, end value */
} tDrvLongDyn;

/* Releases the controller's curves and clears their references. */
void KVTDrv_LongDynDelete(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
