/* RoadCurve.h - curve numerics of the road library: cubic pieces and Bezier control values,
 * 1D, planar and spatial road splines, the interpolating and smoothing spline solvers and the
 * spline front ends the network uses to build profiles and reference-line nodes. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Cubic piece a0 + a1 u + a2 u^2 + a3 u^3, u from the piece start. */
typedef double tRoadCubicCoeff[4];
/* Control values P0..P3 of one coordinate of a cubic Bezier curve over [0, 1]. */
typedef double tRoadBezierCtrl[4];

/* ---------------------------------------------------------------------------------------------
 * Cubic pieces and Bezier pieces
 * ------------------------------------------------------------------------------------------- */
void roadGet1DCPCoeff(tRoadCubicCoeff out, double p0, double p1, double t0, double t1);
/* Each out[i] is a full cubic of four doubles, one per coordinate, so the caller must supply eight
   doubles here and twelve for the 3D form. The array bounds in these parameter lists are not
   checked by the language. */
void roadGet2DCPCoeff(const double p0[2], const double p1[2], const double t0[2], const double t1[2],
                      tRoadCubicCoeff out[2]);
void roadGet3DCPCoeff(const double p0[3], const double p1[3], const double t0[3], const double t1[3],
                      tRoadCubicCoeff out[3]);
void get2CPCoeff(const double pt0[2], const double pt1[2], const double pt2[2], tRoadCubicCoeff c1, tRoadCubicCoeff c2,
                 double m0, double m2);
/* u runs over [0, 1] for control values, whereas the power form of a road piece counts u from the
   piece start in the units of the node parameter. Mixing the two gives wrong points without any
   error. */
double roadCalc1DBezier(const tRoadBezierCtrl ctrl, double u);
void roadCalc2DBezier(const tRoadBezierCtrl cx, const tRoadBezierCtrl cy, double out[2], double u);
/* On [0, 1] the two forms are tied by a0 = P0, a1 = 3(P1 - P0), a2 = 3(P0 - 2 P1 + P2) and a3 = P3
   - 3 P2 + 3 P1 - P0. Control values {0, 1, 2, 3} therefore match the straight line {0, 3, 0, 0}. */
void roadBezier2Poly(const tRoadBezierCtrl ctrl, tRoadCubicCoeff out);
/* The inverse relation is P1 = a0 + a1/3, P2 = a0 + 2 a1/3 + a2/3 and P3 = a0 + a1 + a2 + a3,
   again for a piece of unit length. */
void roadPoly2Bezier(const tRoadCubicCoeff c, tRoadBezierCtrl out);
void road2DBezier2Poly(const tRoadBezierCtrl cx, const tRoadBezierCtrl cy, tRoadNode2D *node);
void road2DPoly2Bezier(const tRoadNode2D *node, tRoadBezierCtrl cx, tRoadBezierCtrl cy);
void roadGet1DCubicBezier(tRoadBezierCtrl out, double p0, double p1, double t0, double t1);
void roadGet2DCubicBezier(const double p0[2], const double p1[2], const double t0[2], const double t1[2],
                          tRoadBezierCtrl out[2]);
void roadGet3DCubicBezier(const double p0[3], const double p1[3], const double t0[3], const double t1[3],
                          tRoadBezierCtrl out[3]);
int road2DCPDoIntersect(void);
/* A polynomial of a given degree has degree + 1 coefficients, so a cubic needs four doubles in
   both in and out. */
int RoadMovePolynom(int degree, const double *in, double *out, double a, double b);
void RoadScalePolynom(int degree, const double *in, double *out, double a, double b);
void RoadMirrorPolynom(int degree, const double *in, double *out, double length);
/* Over an interval, a cubic has its extremes at the two ends or where a1 + 2 a2 u + 3 a3 u^2 is
   zero, so at most four positions can matter. */
int RoadGetCubicPolynomExtrema(const double c[4], double *min, double *max, double length);
/* d0 and d1 are not const, unlike p0 and p1. Pass copies if the directions are needed unchanged
   afterwards. */
double roadGetNode2DCoefficients(const double p0[2], const double p1[2], double d0[2], double d1[2], int chordScaling,
                                 tRoadNode2D *node);
/* Five coefficients leave room for degree 4 at most. */
int roadDiscretePolynomEstimation(int degree, int n, const double (*points)[3], double coeff[5]);

/* ---------------------------------------------------------------------------------------------
 * Road splines
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadSpline {
    /* Number of nodes, one more than the number of pieces: n = 4 means pieces 0 to 2. */
    int n;
    /* Piece i runs from x[i] to x[i + 1], and its cubic is evaluated at u = x - x[i]. With nodes
       {0, 10, 25}, position 12 lies in piece 1 at u = 2. */
    double *x;
    int type;
    tRoadCubicCoeff *c; /* n - 1 pieces */
} tRoadSpline;

typedef struct tRoadSpline2D {
    int n;
    /* One parameter axis serves both coordinates, so a single piece index and a single u evaluate
       cx and cy together. */
    double *s;
    int type;
    tRoadCubicCoeff *cx;
    tRoadCubicCoeff *cy;
} tRoadSpline2D;

typedef struct tRoadSpline3D {
    int n;
    double *s;
    int type;
    tRoadCubicCoeff *cx;
    tRoadCubicCoeff *cy;
    tRoadCubicCoeff *cz;
} tRoadSpline3D;

/* At this size the pieces of one coordinate take about 160 MB (4999999 times 32 bytes), and a 3D
   spline holds three such arrays. */
#define ROAD_SPLINE_MAXNODES 5000000

tRoadSpline *SplineNew(int n, const double *x, const double *y, int type, const double *weights, double startValue,
                       double endValue);
/* Takes the address of the caller's pointer, not the pointer itself, as do the 2D and 3D forms. */
int SplineDelete(tRoadSpline **spline);
tRoadSpline2D *Spline2DNewExt(int n, const double (*points)[2], const double *s, int type, int kind,
                              const double *weights, const double *dir0, const double *dir1);
/* Has no s argument, so the node parameters can only come from the points, while Spline2DNewExt
   lets the caller give them. */
tRoadSpline2D *Spline2DNew(int n, const double (*points)[2], int type, int kind, const double *weights,
                           const double *dir0, const double *dir1);
int Spline2DDelete(tRoadSpline2D **spline);
tRoadSpline3D *Spline3DNewExt(int n, const double (*points)[3], const double *s, int type, int kind,
                              const double *weights, const double *dir0, const double *dir1);
tRoadSpline3D *Spline3DNew(int n, const double (*points)[3], int type, int kind, const double *weights,
                           const double *dir0, const double *dir1);
int Spline3DDelete(tRoadSpline3D **spline);

double SplineLength(const tRoadSpline *spline);
double Spline2DLength(const tRoadSpline2D *spline);
double Spline3DLength(const tRoadSpline3D *spline);
int SplineGetNumOfNodes(const tRoadSpline *spline);
int SplineGetNodeCount(const tRoadSpline *spline);
int Spline2DNumOfNodes(const tRoadSpline2D *spline);
int Spline2DNodeCount(const tRoadSpline2D *spline);
int Spline3DNumOfNodes(const tRoadSpline3D *spline);
int Spline3DNodeCount(const tRoadSpline3D *spline);
int SplineGetSByIdx(const tRoadSpline *spline, int idx, double *x);
int SplineGetCoeffByIdx(const tRoadSpline *spline, int idx, tRoadCubicCoeff piece);

int SplineCalc(const tRoadSpline *spline, double *value, double x);
/* The returned cubic counts from its piece start, so evaluate it at *u and not at x. Its slope
   there is a1 + 2 a2 u + 3 a3 u^2. */
int SplineGetCoefficients(const tRoadSpline *spline, double *u, tRoadCubicCoeff piece, double x);
int SplineGetInclination(const tRoadSpline *spline, double *slope, double x);
int Spline2DCalc(const tRoadSpline2D *spline, double point[2], double *tangent, double s);
int Spline2DGetCoefficients(const tRoadSpline2D *spline, double *u, tRoadCubicCoeff cx, tRoadCubicCoeff cy, double s);
/* normal has three components even for a planar curve, so a two-element point buffer is too small
   for it. */
int Spline2DGetNormVecAndCurvature(const tRoadSpline2D *spline, double normal[3], double *curvature, double s);
int calcSpline2Dline_2(const tRoadSpline2D *spline, double point[2], double *tangent, int normalise, double *curvature,
                       double s);
int Spline3DCalc(const tRoadSpline3D *spline, double point[3], double *tangent, double s);
int Spline3DGetCoefficients(const tRoadSpline3D *spline, double *u, tRoadCubicCoeff cx, tRoadCubicCoeff cy,
                            tRoadCubicCoeff cz, double s);
int Spline3DGetNormVecAndCurvature(const tRoadSpline3D *spline, double normal[3], double *curvature, double s);

int calcSplinePtsFixDT(const tRoadSpline *spline, int *count, double **pts, double step);
int calcSplinePtsFixN(const tRoadSpline *spline, int n, double *pts);
/* The extra pointer level means the point array comes back through pts, while
   calcSpline2DlinePtsFixN writes to rows the caller already has. */
int calcSpline2DlinePtsFixDT(const tRoadSpline2D *spline, int *count, double (**pts)[2], double step);
int calcSpline2DlinePtsFixN(const tRoadSpline2D *spline, int n, double (*pts)[2]);
/* The buffer belongs to the caller, and capacity is the only argument that tells how much room it
   has. */
int calcSpline2DlinePtsIdx(const tRoadSpline2D *spline, int idx, int capacity, int *count, double (*pts)[2],
                           double step, double tol);
int calcSpline3DlinePtsFixDT(const tRoadSpline3D *spline, int *count, double (**pts)[3], double step);
int calcSpline3DlinePtsFixN(const tRoadSpline3D *spline, int n, double (*pts)[3]);
int calcSpline3DlinePtsIdx(const tRoadSpline3D *spline, int idx, int capacity, int *count, double (*pts)[3],
                           double step, double tol);
int checkSpline2DCurvature(const tRoadSpline2D *spline, double normal[3], double *curvature, int *idx, double step,
                           double limit);
int checkSpline3DCurvature(const tRoadSpline3D *spline, double normal[3], double *curvature, int *idx, double step,
                           double limit);

/* Expects x and y as separate arrays, while Spline2DNew takes rows of pairs, so points have to be
   split first. */
int roadCalc2DParametrization(int n, const double *x, const double *y, int kind, double *s);
int roadCalc3DParametrization(int n, const double *x, const double *y, const double *z, int kind, double *s);
/* Parameters and coefficients are both writable because they must change together. If a piece is
   stretched by k, a1, a2 and a3 must be divided by k, k^2 and k^3 to keep its shape: for k = 2,
   {0, 4, 4, 8} becomes {0, 2, 1, 1}. */
void reCalcParametrization(int n, double *s, tRoadCubicCoeff *cx, tRoadCubicCoeff *cy, tRoadCubicCoeff *cz);

/* ---------------------------------------------------------------------------------------------
 * Spline solvers (one coordinate per call; work arrays of n doubles allocated by the caller)
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadSplineFactors {
    int n;
    int type;
    double *h;     /* steps */
    /* L has a unit diagonal and needs no storage for it. Solving divides by these entries, so none
       of them may be zero. */
    double *d;     /* diagonal of L D L^T */
    double *l1;    /* first sub-diagonal ratios */
    double *l2;    /* second sub-diagonal ratios (smoothing) */
    double *e;     /* reduced first off-diagonal (smoothing) */
    double *f;     /* second off-diagonal (smoothing) */
    /* A larger weight gives a smaller sigma, for example 3 for w = 2, and a weight of zero has no
       finite value. */
    double *sigma; /* 6 / w */
    /* Nodes {0, 2, 5} give steps 2 and 3, hence 1/2 + 1/3 = 0.8333 at the middle node. Two equal
       neighbouring nodes would make a step zero and this term infinite. */
    double *g;     /* 1/h_i + 1/h_(i+1) */
    double A[4];   /* end corrections of type 7 */
    /* Index 2 is a gap, kept so that B3 and B4 sit at their own numbers. */
    double B[5];   /* B0, B1, -, B3, B4 */
    double Ps, Pe;
} tRoadSplineFactors;

/* Takes no y values, so one factorisation can serve every coordinate that shares the same nodes
   and type. */
int factorisationTriDiagonalMatrix(int type, const double *x, int n, tRoadSplineFactors *f);
/* Needs factors already built for the same nodes, type and n. pieces receives n - 1 cubics. */
int calcInterpolatingSplineCoefficients(int type, const double *y, const tRoadSplineFactors *f, double startValue,
                                        double endValue, int n, tRoadCubicCoeff *pieces);
int factorisationPentaDiagonalMatrix(int type, const double *x, const double *w, int n, tRoadSplineFactors *f);
/* w must be the weights the factors were built with, since sigma in f already depends on them. */
int calcApproxSplineCoeff_GivenBorderCurvature(const double *y, const double *w, const tRoadSplineFactors *f,
                                               double dd0, double dd1, int n, tRoadCubicCoeff *pieces);
int calcApproxSplineCoeff_GivenBorderTangent(const double *y, const double *w, const tRoadSplineFactors *f, double t0,
                                             double t1, int n, tRoadCubicCoeff *pieces);
void roadSplineFactorsFree(tRoadSplineFactors *f);

/* ---------------------------------------------------------------------------------------------
 * Spline front ends of the network
 * ------------------------------------------------------------------------------------------- */
double *roadGetWeightFactor(int n, double smoothing);
double *roadGetSParametrizationForXY(int n, const double (*points)[2], const double *dir0, const double *dir1,
                                     double smoothing);
/* dir0 and dir1 are writable here, though const in Spline2DNew, so pass copies if they are needed
   later. */
int roadGetNode2DListCoefficients(tRoad *road, const double (*points)[2], const double *s, int type, int kind,
                                  const double *weights, double tOffset, int n, int startIdx, const double tRange[2],
                                  double dir0[2], double dir1[2], tRoadList *list);

#ifdef __cplusplus
}
#endif
