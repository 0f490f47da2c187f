// LongDynOpt.h — the speed-profile optimisation of limit driving, as far as the longitudinal
// controller uses it: the course angle ahead that lengthens the preview.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

typedef struct tDrvLongOpt {
    double CourseAng;              /* how far the course turns within the preview, rad */
} tDrvLongOpt;

/* One step of the optimisation. */
void KVTDrv_LongDynOptimize(struct tKVTDrv *drv);

#ifdef __cplusplus
}
#endif
