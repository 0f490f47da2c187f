// Spline.h — interpolating natural cubic splines over one argument, scalar or vector-valued, in a
// double variant (tSpline, _d) and a float-storage variant (tSpline_f, _f) that evaluates in double.
// Other modules read xMin, xMax, nComp, invDx and coeff and call locate for their own extrapolation.
#pragma once
#include <stdio.h>
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

// One piece: S(t) = d t^3 + c t^2 + b t + a, t the local coordinate of the piece.
typedef struct tSpCoeff_d {
    double d, c, b, a;
} tSpCoeff_d;

typedef struct tSpCoeff_f {
    float d, c, b, a;
} tSpCoeff_f;

struct tSpline;
struct tSpline_f;

typedef struct tSpline {
    int Format; // always 1
    int nPiece; // points - 1 (1 for a one-point spline)
    int nComp;  // value components
    int Reserved;
    double xMin;
    double xMax;
    double invDx;                                       // equidistant: nPiece / (xMax - xMin); x-table mode: 0
    int nCoeff;                                         // nPiece * nComp
    double *xTab;                                       // nPiece + 1 x values (x-table mode only)
    tSpCoeff_d *coeff;                                  // piece i, component k at i * nComp + k
    int (*locate)(const struct tSpline *sp, double *x); // piece index; x becomes the local coordinate
    int SegHint;                                        // last piece found in x-table mode (a search hint only)
} tSpline;
typedef tSpline tSpline_d;

typedef struct tSpline_f {
    int Format;
    int nPiece;
    int nComp;
    int Reserved;
    double xMin;
    double xMax;
    double invDx;
    int nCoeff;
    float *xTab;
    tSpCoeff_f *coeff;
    int (*locate)(const struct tSpline_f *sp, double *x);
    int SegHint;
} tSpline_f;

tSpline *SpNew_d(int count);
void SpDelete_d(tSpline *sp);
tSpline *SpInit_d(const double *x, const double *y, int count, int mode);
tSpline *SpVInit_d(const double *x, int count, const double *y, int nComp, int mode);
tSpline *SpInitMD_d(const tMData_d *md, int mode);
tSpline *SpCreateAequi_d(const tMData_d *md, int count);
double SpEval_d(const tSpline *sp, double x);
void SpVEval_d(const tSpline *sp, double *out, double x);
double SpEvalDerive_d(const tSpline *sp, double x);
void SpVEvalDerive_d(const tSpline *sp, double *out, double x);
double SpXGetMin_d(const tSpline *sp);
double SpXGetMax_d(const tSpline *sp);
int SpXGetDim_d(const tSpline *sp);
int SpZGetDim_d(const tSpline *sp);
double SpXGetVal_d(const tSpline *sp, int i);
int SpGetCoeffx1DeltaConst_d(const tSpline *sp, double *x);
int SpGetCoeffx1_d(const tSpline *sp, double *x);
int SpWrite_d(FILE *fp, const tSpline *sp);
tSpline *SpRead_d(FILE *fp);

tSpline_f *SpNew_f(int count);
void SpDelete_f(tSpline_f *sp);
tSpline_f *SpInit_f(const float *x, const float *y, int count, int mode);
tSpline_f *SpVInit_f(const float *x, int count, const float *y, int nComp, int mode);
tSpline_f *SpInitMD_f(const tMData *md, int mode);
tSpline_f *SpCreateAequi_f(const tMData *md, int count);
double SpEval_f(const tSpline_f *sp, double x);
void SpVEval_f(const tSpline_f *sp, double *out, double x);
double SpEvalDerive_f(const tSpline_f *sp, double x);
void SpVEvalDerive_f(const tSpline_f *sp, double *out, double x);
double SpXGetMin_f(const tSpline_f *sp);
double SpXGetMax_f(const tSpline_f *sp);
int SpXGetDim_f(const tSpline_f *sp);
int SpZGetDim_f(const tSpline_f *sp);
double SpXGetVal_f(const tSpline_f *sp, int i);
int SpGetCoeffx1DeltaConst_f(const tSpline_f *sp, double *x);
int SpGetCoeffx1_f(const tSpline_f *sp, double *x);
int SpWrite_f(FILE *fp, const tSpline_f *sp);
tSpline_f *SpRead_f(FILE *fp);

#ifdef __cplusplus
}
#endif
