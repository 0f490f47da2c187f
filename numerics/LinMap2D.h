// LinMap2D.h — 2D linear maps: tables z(x1, x2) on a rectangular grid evaluated by bilinear
// interpolation, holding the border values outside the grid. Scalar maps have one table, layered
// maps one table per vector component. Also the binary 2D map file.
#pragma once
#include <stdio.h>
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap2D;
typedef int (*tLM2DGetCoeff)(const struct tLinMap2D *lm, double *x);

// The first thirteen fields are the header of the binary 2D map file, format 2.
typedef struct tLinMap2D {
    int Kind; // 2 for maps built in memory; a read map carries the file's format word
    float x1Min;
    float x1Max;
    float x2Min;
    float x2Max;
    float x1InvDx; // 0: explicit x1 axis; else (x1 count - 1) / (x1Max - x1Min)
    float x2InvDx;
    int nx1;  // grid points along x1
    int nx2;  // grid points along x2
    int nVec; // 1 for a scalar map, the number of layers otherwise
    int Reserved1[2];
    int LayerSize; // nx1 * nx2
    int Reserved2[5];
    float *x1;     // explicit x1 values (owned), null for an equidistant x1 axis
    float *x2;     // explicit x2 values (owned), null for an equidistant x2 axis
    float *z;      // scalar table, value (i, j) at i + j * nx1 (owned); null in a layered map
    float *Layers; // nVec tables of LayerSize values (owned); null in a scalar map
    tLM2DGetCoeff GetCoeffx1;
    tLM2DGetCoeff GetCoeffx2;
    int x1Hint; // last segments found on explicit axes (search hints only)
    int x2Hint;
} tLinMap2D;

tLinMap2D *LM2DInit(const float *x1, int nx1, const float *x2, int nx2, const float *z, int x1Aequi, int x2Aequi);
tLinMap2D *LM2DInitMD(const tMData *md, int x1Aequi, int x2Aequi);
void LM2DDelete(tLinMap2D *lm);
double LM2DEval(const tLinMap2D *lm, double x1, double x2);
double LMV2DEval(const tLinMap2D *lm, double *out, double x1, double x2); // returns the last output
tLinMap2D *LM2DCreateAequi(const tMData *md, int nx1, int nx2);
float LM2DX1GetVal(const tLinMap2D *lm, int idx);
float LM2DX2GetVal(const tLinMap2D *lm, int idx);
int LM2DX1GetDim(const tLinMap2D *lm);
int LM2DX2GetDim(const tLinMap2D *lm);
int LM2DZGetDim(const tLinMap2D *lm);
int LM2DGetCoeffx1DeltaConst(const tLinMap2D *lm, double *x);
int LM2DGetCoeffx2DeltaConst(const tLinMap2D *lm, double *x);
int LM2DGetCoeffx1(const tLinMap2D *lm, double *x);
int LM2DGetCoeffx2(const tLinMap2D *lm, double *x);

// Binary 2D map file: LM2DWrite writes format 1 in host byte order and returns the number of table
// values written; LM2DRead reads formats 1 and 2 of either byte order and returns null for an
// unknown format word or a short, corrupt or inconsistent file.
int LM2DWrite(FILE *fp, const tLinMap2D *lm);
tLinMap2D *LM2DRead(FILE *fp);

#ifdef __cplusplus
}
#endif
