// DrvGG.h — the g-g diagram of the virtual driver: speed-dependent limits of longitudinal
// (driving, braking) and lateral acceleration, with a superellipse X^n + Y^n = 1 between them
// whose exponent is a table over speed. No state, no allocation.
#pragma once

#include "DrvSpline.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* The demand (ax, ay) scaled onto the axes by its combined use of the diagram at v. */
void KVTDrv_CalcAccEllipse(double *axOut, double *ayOut, const tDrvSpline *ayMax, const tDrvSpline *axMaxDrive,
                           const tDrvSpline *axMaxBrake, tDrvSpline *expDrive, double v, double ax, double ay,
                           tDrvSpline *expBrake);
/* Longitudinal acceleration left at v while ay uses part of the lateral limit ayMax. */
double KVTDrv_GetAccEllipse(struct tKVTDrv *drv, const tDrvSpline *axMax, tDrvSpline *exponent, int *hint, double s,
                            double v, double ay, double ayMax);
/* Exponent of the diagram through (ax, ay), signed by ax; 0 when it cannot be determined. */
double KVTDrv_GetGGExpEllipse(double ax, double ay, double axMax, double ayMax);
/* 0 inside the diagram; outside 1 when driving, -1 when braking. */
int KVTDrv_CheckAccEllipse(const tDrvSpline *axMaxDrive, const tDrvSpline *axMaxBrake, tDrvSpline *expDrive,
                           tDrvSpline *expBrake, double v, double ax, double ay, double ayMax);

#ifdef __cplusplus
}
#endif
