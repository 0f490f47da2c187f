// KVTDrvStat.h — the runtime statistics of a driver (operating mode 6666): sums of the driver's
// outputs and of its situation over the run, and the wall-clock time of each step, reported when
// the driver is finished.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

typedef struct tDrvSumCheck {
    double StWhlAngle, StWhlTorque, RiderRollAngle; /* sums of magnitudes */
    double gps, kps, bpk, bhk;                      /* gas, clutch, brake, brake lever */
    double GearNo, Dt, vact, ax_l, ay_l, LatDev, DevVel;
    double Longitudinal, Lateral, all; /* totals */
    int nCalls;
    uint64_t tSum_Eval;                               /* µs */
    unsigned dtMin_Eval, dtMax_Eval, dtMax1_Eval;     /* µs */
    double T_dtMin_Eval, T_dtMax_Eval, T_dtMax1_Eval; /* driver time when they were seen */
    double tMeas_Eval, tMeasRef;                      /* measured time, s */
} tDrvSumCheck;

/* Microseconds from `from` to `to` of the 32-bit wall clock (SysGetUTime), across its wrap. */
unsigned KVTDrv_UTimeDiff(unsigned from, unsigned to);

/* Start values of a run: sums 0, minimum 9999999 µs, one call. */
void KVTDrv_SumCheckReset(struct tKVTDrv *drv);
/* One step, after its outputs: adds them and the controllers' deviations to the sums, and the step's
   time (µs, from KVTDrv_UTimeDiff) to the timing. */
void KVTDrv_SumCheckAdd(struct tKVTDrv *drv, unsigned callUs);
/* The report at the end of the run. */
void KVTDrv_SumCheckReport(const struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
