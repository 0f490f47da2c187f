// Spline2D.h — bicubic splines over two arguments, computed by a tensor-product scheme from natural
// cubic splines (first along x2, then along x1 for every coefficient). Double variant (tSpline2D,
// _d) and float-storage variant (tSpline2D_f, _f); both evaluate in double.
#pragma once
#include <stdio.h>
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

// Cell value: sum over r of t2^(3-r) * (C[r][0] t1^3 + C[r][1] t1^2 + C[r][2] t1 + C[r][3]).
typedef struct tSp2DCell_d {
    double C[4][4];
} tSp2DCell_d;

typedef struct tSp2DCell_f {
    float C[4][4];
} tSp2DCell_f;

struct tSpline2D;
struct tSpline2D_f;

typedef struct tSpline2D {
    int Format;  // always 1
    int nPiece1; // x1 points - 1
    int nPiece2; // x2 points - 1
    int nComp;   // value components
    double x1Min, x1Max;
    double x2Min, x2Max;
    double invDx1; // equidistant x1: nPiece1 / (x1Max - x1Min); x1 table: 0
    double invDx2;
    int Reserved[2];
    int nCell;     // nPiece1 * nPiece2 * nComp
    double *x1Tab; // nPiece1 + 1 values, or null in equidistant x1 mode
    double *x2Tab;
    tSp2DCell_d *coeff; // cell (i1 + i2 * nPiece1) * nComp + k
    int (*locate1)(const struct tSpline2D *sp, double *x);
    int (*locate2)(const struct tSpline2D *sp, double *x);
    int x1Hint, x2Hint; // last pieces found in table mode (search hints only)
} tSpline2D;
typedef tSpline2D tSpline2D_d;

typedef struct tSpline2D_f {
    int Format;
    int nPiece1;
    int nPiece2;
    int nComp;
    double x1Min, x1Max;
    double x2Min, x2Max;
    double invDx1;
    double invDx2;
    int Reserved[2];
    int nCell;
    float *x1Tab;
    float *x2Tab;
    tSp2DCell_f *coeff;
    int (*locate1)(const struct tSpline2D_f *sp, double *x);
    int (*locate2)(const struct tSpline2D_f *sp, double *x);
    int x1Hint, x2Hint;
} tSpline2D_f;

tSpline2D *Sp2DNew_d(int count);
void Sp2DDelete_d(tSpline2D *sp);
tSpline2D *Sp2DInit_d(const double *x1, int n1, const double *x2, int n2, const double *z, int mode1, int mode2);
tSpline2D *SpV2DInit_d(const double *x1, int n1, const double *x2, int n2, const double *z, int nComp, int mode1,
                       int mode2);
tSpline2D *Sp2DInitMD_d(const tMData_d *md, int mode1, int mode2);
tSpline2D *Sp2DCreateAequi_d(const tMData_d *md, int n1, int n2);
double Sp2DEval_d(const tSpline2D *sp, double x1, double x2);
void SpV2DEval_d(const tSpline2D *sp, double *out, double x1, double x2);
double Sp2DEvalPx1_d(const tSpline2D *sp, double x1, double x2);
double Sp2DEvalPx2_d(const tSpline2D *sp, double x1, double x2);
void SpV2DEvalPx1_d(const tSpline2D *sp, double *out, double x1, double x2);
void SpV2DEvalPx2_d(const tSpline2D *sp, double *out, double x1, double x2);
double Sp2DX1GetMin_d(const tSpline2D *sp);
double Sp2DX1GetMax_d(const tSpline2D *sp);
double Sp2DX2GetMin_d(const tSpline2D *sp);
double Sp2DX2GetMax_d(const tSpline2D *sp);
int Sp2DX1GetDim_d(const tSpline2D *sp);
int Sp2DX2GetDim_d(const tSpline2D *sp);
int Sp2DZGetDim_d(const tSpline2D *sp);
double Sp2DX1GetVal_d(const tSpline2D *sp, int i);
double Sp2DX2GetVal_d(const tSpline2D *sp, int i);
int Sp2DGetCoeffx1DeltaConst_d(const tSpline2D *sp, double *x);
int Sp2DGetCoeffx1_d(const tSpline2D *sp, double *x);
int Sp2DGetCoeffx2DeltaConst_d(const tSpline2D *sp, double *x);
int Sp2DGetCoeffx2_d(const tSpline2D *sp, double *x);
int Sp2DWrite_d(FILE *fp, const tSpline2D *sp);
tSpline2D *Sp2DRead_d(FILE *fp);

tSpline2D_f *Sp2DNew_f(int count);
void Sp2DDelete_f(tSpline2D_f *sp);
tSpline2D_f *Sp2DInit_f(const float *x1, int n1, const float *x2, int n2, const float *z, int mode1, int mode2);
tSpline2D_f *SpV2DInit_f(const float *x1, int n1, const float *x2, int n2, const float *z, int nComp, int mode1,
                         int mode2);
tSpline2D_f *Sp2DInitMD_f(const tMData *md, int mode1, int mode2);
tSpline2D_f *Sp2DCreateAequi_f(const tMData *md, int n1, int n2);
double Sp2DEval_f(const tSpline2D_f *sp, double x1, double x2);
void SpV2DEval_f(const tSpline2D_f *sp, double *out, double x1, double x2);
double Sp2DEvalPx1_f(const tSpline2D_f *sp, double x1, double x2);
double Sp2DEvalPx2_f(const tSpline2D_f *sp, double x1, double x2);
void SpV2DEvalPx1_f(const tSpline2D_f *sp, double *out, double x1, double x2);
void SpV2DEvalPx2_f(const tSpline2D_f *sp, double *out, double x1, double x2);
double Sp2DX1GetMin_f(const tSpline2D_f *sp);
double Sp2DX1GetMax_f(const tSpline2D_f *sp);
double Sp2DX2GetMin_f(const tSpline2D_f *sp);
double Sp2DX2GetMax_f(const tSpline2D_f *sp);
int Sp2DX1GetDim_f(const tSpline2D_f *sp);
int Sp2DX2GetDim_f(const tSpline2D_f *sp);
int Sp2DZGetDim_f(const tSpline2D_f *sp);
double Sp2DX1GetVal_f(const tSpline2D_f *sp, int i);
double Sp2DX2GetVal_f(const tSpline2D_f *sp, int i);
int Sp2DGetCoeffx1DeltaConst_f(const tSpline2D_f *sp, double *x);
int Sp2DGetCoeffx1_f(const tSpline2D_f *sp, double *x);
int Sp2DGetCoeffx2DeltaConst_f(const tSpline2D_f *sp, double *x);
int Sp2DGetCoeffx2_f(const tSpline2D_f *sp, double *x);
int Sp2DWrite_f(FILE *fp, const tSpline2D_f *sp);
tSpline2D_f *Sp2DRead_f(FILE *fp);

#ifdef __cplusplus
}
#endif
