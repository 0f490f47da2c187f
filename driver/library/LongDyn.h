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

    /* Values a host reads (KVTDrv_GetValsAdr, KVTDrv_GetVals) */
    double DevVel;                 /* deviation from the desired speed, m/s */
    double SlipExcess, SlipExcessInt, GripCorr;   /* grip utilisation */
    double vTarget, axTarget;      /* target speed and acceleration of the gear-shift look-ahead */
    double tPreview;               /* preview time of the current step */
    double sPreview;               /* look-ahead position on the course */
    int    ShiftState;             /* not 0 while a gear change runs */
    double vRateLim;               /* rate-limited target speed */
} tDrvLongDyn;

/* Releases the controller's curves and clears their references. */
void KVTDrv_LongDynDelete(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
