// LinMap.h — 1D linear maps: characteristic curves evaluated by piecewise-linear interpolation with
// linear extrapolation on both sides. Every row stores the value and slope of its segment, so an
// evaluation is one segment search and one multiply-add. Also the binary 1D map file and the
// smooth resampling and combination of maps.
#pragma once
#include <stdio.h>
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tLMCoeff {
    float Val;   // value at the row's grid point
    float Slope; // per x unit (explicit axis) or per grid step (equidistant axis)
} tLMCoeff;

struct tLinMap;
typedef int (*tLMGetCoeff)(const struct tLinMap *lm, double *x);

// The first nine fields are, byte for byte, the header of the binary 1D map file.
typedef struct tLinMap {
    int Kind;    // 2 for maps built in memory
    float xMin;  // first grid x
    float xMax;  // last grid x
    float InvDx; // 0: explicit axis; else (points - 1) / (xMax - xMin)
    int nRows;   // coefficient rows
    int nVec;    // values per x (1 for scalar maps)
    int Reserved1;
    int nCoeff; // nRows * nVec
    int Reserved2[2];
    float *x;             // nRows grid x values (explicit axis only, owned)
    tLMCoeff *Coeff;      // row r, component k at r * nVec + k (owned)
    tLMGetCoeff GetCoeff; // segment locator: LMGetCoeffx1DeltaConst or LMGetCoeffx1
    int SegHint;          // last segment found on an explicit axis (a search hint only)
} tLinMap;

tLinMap *LMInit(const float *x, const float *y, int n, int aequi);
tLinMap *LMVInit(const float *x, int n, const float *y, int nVec, int aequi);
tLinMap *LMInitMD(const tMData *md, int aequi);
tLinMap *LMCopy(const tLinMap *lm);
void LMDelete(tLinMap *lm);

double LMEval(const tLinMap *lm, double x);
void LMVEval(const tLinMap *lm, double *out, double x);
double LMEvalDerive(const tLinMap *lm, double x);
void LMVEvalDerive(const tLinMap *lm, double *out, double x);
double LMEvalInv(const tLinMap *lm, double y);
float LMXGetVal(const tLinMap *lm, int idx);
int LMXGetDim(const tLinMap *lm);
int LMZGetDim(const tLinMap *lm);
int LMGetCoeffx1DeltaConst(const tLinMap *lm, double *x);
int LMGetCoeffx1(const tLinMap *lm, double *x);

tLinMap *LMResizeAequi(const tLinMap *lm, int n);
tLinMap *LMCreateAequi(const tMData *md, int n);

// Binary 1D map file at the stream's current position. LMRead returns null for a short, corrupt or
// inconsistent file and reads files of either byte order.
int LMWrite(FILE *fp, const tLinMap *lm);
tLinMap *LMRead(FILE *fp);

// Smooth resampling and combination of scalar maps.
int LM_CreateAequiMaps(float *x, float *y, int n, int *nOut, int adaptive, tLinMap **valueMap, double scale,
                       double tangentFac, tLinMap **integralMap, tLinMap **deriveMap);
tLinMap *LMAddZDim(const tLinMap *p, const tLinMap *q);
tLinMap *LMAddXDim(const tLinMap *p, const tLinMap *q);
void LMAddFac(tLinMap *lm, double fac);
void LMAddXOffset(tLinMap **plm, int origin, double offset);

#ifdef __cplusplus
}
#endif
