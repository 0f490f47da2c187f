// SDC.h — the static desired course: its construction from the road, the learning test courses,
// and the queries the controllers ask of it (position, coordinate, heading, curvature).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Builds the desired course from the road into the road splines. */
void KVTDrv_SDCInit(struct tKVTDrv *drv);
/* Test courses of the learning procedures: a curve, a straight. */
void KVTDrv_GENSDC_Curve(struct tKVTDrv *drv);
void KVTDrv_GENSDC_Straight(struct tKVTDrv *drv);

/* Corrects a longitudinal acceleration for the road's slope and vertical curvature at s;
   unchanged without elevation data. index: search hint in the elevation list. */
void KVTDrv_SDCGetAx_ZPos(struct tKVTDrv *drv, int *index, double *ax, double s, double v);

#ifdef __cplusplus
}
#endif
