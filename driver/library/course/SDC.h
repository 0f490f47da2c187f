// SDC.h — the static desired course: its construction from the road, the learning test courses,
// and the queries the controllers ask of it (position, coordinate, heading, curvature).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Builds the desired course from the road into the road splines. */
void KVTDrv_SDCInit(struct tKVTDrv *drv);
/* Corner cutting, the second half of KVTDrv_SDCInit: the racing line from the prepared road
   splines into the road splines. sS: the local start coordinate of the construction. */
void KVTDrv_SDCOptimize(struct tKVTDrv *drv, double sS);
/* Test courses of the learning procedures: a curve, a straight. */
void KVTDrv_GENSDC_Curve(struct tKVTDrv *drv);
void KVTDrv_GENSDC_Straight(struct tKVTDrv *drv);

/* Course queries. mode 2 asks the road splines (while the course is being built), any other mode
   the course splines the driver drives on. index: the caller's search hint, the interval found on
   return. */
/* Position at s and the course's left unit normal there. */
void KVTDrv_SDCGetPos(struct tKVTDrv *drv, int *index, double *x, double *y, double *nx, double *ny, double s,
                      int mode);
/* Projects (px, py) onto the tangent at the course point (cx, cy) of coordinate s (interval
   *index): the improved coordinate, the offset along the tangent, the lateral distance (left
   positive). */
void KVTDrv_SDCGetS(struct tKVTDrv *drv, int *index, double *sOut, double *alongOut, double *latOut, int mode,
                    double px, double py, double s, double cx, double cy);
double KVTDrv_SDCGetAng(struct tKVTDrv *drv, int index, int mode, double s);   /* heading, rad */
double KVTDrv_SDCGetCurv(struct tKVTDrv *drv, int *index, int mode, double s); /* 1/m, left + */
/* Position of the vehicle after T from its speed and acceleration in the travel frame. */
void KVTDrv_PosProgno(struct tKVTDrv *drv, double *x, double *y, double T);

/* Course coordinate and lateral deviation of (px, py) near sGuess, on the road splines. */
void KVTDrv_SDCZuord(struct tKVTDrv *drv, int *index, double *sOut, double *devOut, double sGuess, double px,
                     double py);
/* Lowers the speed v for crests and dips at s and scales ay with it. */
void KVTDrv_SDCGetV_ZPos(struct tKVTDrv *drv, int *index, double *ay, double *v, double s);
/* Lateral inclination angle at s (rad). */
double KVTDrv_SDCGetLatIncAngle(struct tKVTDrv *drv, double s);
/* Lateral acceleration the inclined road allows for the friction level ay (curvature: its side). */
double KVTDrv_SDCGetayLatInc(struct tKVTDrv *drv, double s, double curvature, double ay);
/* Lateral acceleration relative to the inclined road for the horizontal ay. */
double KVTDrv_SDCGetLatIncay(struct tKVTDrv *drv, double s, double side, double ay);
/* Writes the course files (.sdc, .sdc.gdl, .sdc.info) named after the parameter set. */
void KVTDrv_SDCWrite(struct tKVTDrv *drv);

/* Corrects a longitudinal acceleration for the road's slope and vertical curvature at s;
   unchanged without elevation data. index: search hint in the elevation list. */
void KVTDrv_SDCGetAx_ZPos(struct tKVTDrv *drv, int *index, double *ax, double s, double v);

#ifdef __cplusplus
}

#include <vector>

namespace drvsdc {
// The end of the corner-cutting fit after pass k: stop, and whether the course converged (the
// convergence test decides, also in the last pass the limit allows).
constexpr int kFitLoopLimit = 51;
struct FitVerdict {
    bool stop, converged;
};
FitVerdict fitLoopEnd(int k, double maxCross, int nCrossed, int n);
// The road holds pylon gates: the course is fitted through them also without corner cutting.
bool hasPylonGates(const tKVTDrv *drv);
// The targets of the points of each lane of pylon gates on the lane's path of least peak
// curvature (onPath marks them); the number of lanes with a path.
int pylonLanePaths(tKVTDrv *drv, float *xNew, float *yNew, std::vector<char> &onPath);
} // namespace drvsdc
#endif
