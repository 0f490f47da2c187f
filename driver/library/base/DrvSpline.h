// DrvSpline.h — the driver library's one-dimensional curves: smoothing cubic splines (course,
// speed profiles, learned characteristics), normalised splines, piecewise-linear tables, and
// derivative estimates straight from sampled tables. Samples are single precision, the arithmetic
// double. Arrays come from the counted allocator.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* A smoothing spline or a linear table. Spline: on [x_i, x_i+1] the value is
   ((d_i t + c_i) t + b_i) t + a_i with t = x - x_i, in normalised units (x' = x / xScale -
   xOffset, value = (v + yOffset) * yScale). Table: a the ordinates, b the slope of the interval
   starting at the sample (0 at the last), c and d null. */
typedef struct tDrvSpline {
    int n;    /* number of samples, at least 1 */
    int hint; /* last interval found by an evaluation (a search hint only) */
    float *x; /* abscissae owned by the record, or null: evaluated on the caller's */
    float *a, *b, *c, *d;
    float xScale, yScale;   /* 1 unless normalised */
    float xOffset, yOffset; /* 0 unless normalised */
} tDrvSpline;

void KVTDrv_SortData(float *keys, float *companion, int n);

tDrvSpline *KVTDrv_SpNew(int n);                 /* a, b, c, d allocated; null for n <= 0 */
void KVTDrv_SpDelete(tDrvSpline *sp);            /* null: nothing */
tDrvSpline *KVTDrv_SpCopy(const tDrvSpline *sp); /* coefficients and scales, no abscissae */
/* The natural cubic spline minimising sum w_j (y_j - g(x_j))^2 + integral g''^2 over ascending x;
   the larger w_j, the closer. Without abscissae of its own. flag: not used. */
tDrvSpline *KVTDrv_GenApproxSpline(int n, const float *x, const float *y, const float *w, int flag);
/* A smoothing spline over normalised samples (n >= 5), owning its abscissae. flag: not used. */
tDrvSpline *KVTDrv_SpGen(int n, const float *x, const float *y, int flag);
/* Value and derivatives at x; constant (derivatives 0) outside the samples. knots: the abscissae
   for a spline without its own. Derivative outputs may be null or the same variable. A linear
   table is evaluated as KVTDrv_LinIntEval does. */
void KVTDrv_SpEval(const tDrvSpline *sp, const float *knots, double *value, double *d1, double *d2, double x);

tDrvSpline *KVTDrv_LinIntNew(int n);                                 /* x, a, b allocated */
tDrvSpline *KVTDrv_LinIntGen(int n, const float *x, const float *y); /* null for n <= 1 */
/* Value and slope at x (constant outside, slope 0); a null table leaves both untouched. */
void KVTDrv_LinIntEval(tDrvSpline *table, double *value, double *slope, double x);
void KVTDrv_LinIntDelete(tDrvSpline *table);

/* Value at s0 by linear interpolation and first and second derivative averaged over samples
   within 1.5 wheelbases of it; all 0 for n <= 4. hint: in/out search hint. */
void KVTDrv_GetDevof3Points(struct tKVTDrv *drv, const float *s, const float *y, int n, int *hint, double *value,
                            double s0, double *d1, double *d2);
/* Central-difference first derivative at the sample nearest below x0; 0 for n <= 2. */
void KVTDrv_GetDev1of3Points(const float *x, const float *y, int n, int *hint, double *d, double x0);
/* Unsigned angle between the segments (k-2 -> k-1) and (k-1 -> k); 0 for k <= 1. */
double KVTDrv_CalcAngle(const float *x, const float *y, int k);
/* Radius of the circle through three points; 1000 when they are collinear. */
double KVTDrv_GetRoadRadius(double x1, double y1, double x2, double y2, double x3, double y3);
/* The cubic through four points (Newton form) at x. */
double KVTDrv_Newtip3(const double xs[4], const double ys[4], double x);
/* The point (x, y) along and across the line P1 -> P2; 0, or 400 when P1 and P2 coincide. */
int KVTDrv_GetDistfrom2P(struct tKVTDrv *drv, double x, double y, double x1, double y1, double x2, double y2,
                         double *along, double *across);
/* Centred moving averages, half-width int(k * value at the centre); 1 when out of memory. */
int KVTDrv_VelSmooth(float *values, int n, double k);

#ifdef __cplusplus
}
#endif
