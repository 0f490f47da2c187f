// MapInfo.h — characteristic maps as mapping key groups in infofiles ("MappingType" =
// "KVT_MAPPING_1.0 <kind>" with the kinds "MData", "LinMap" and "LinMap2D"): the key getters of
// the mapping layer, the revision check, the axis reader, and the readers and writers of map data
// containers, 1D and 2D maps. The mapping layer logs nothing; its error texts go to MThrowEx.
#pragma once
#include "InfoUtils.h"
#include "LinMap.h"
#include "LinMap2D.h"
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MAPPING_REVISION "KVT_MAPPING_1.0"

// Key getters; a key counts as missing when the infofile getter fails.
const char *MiGetStr(tInfos *inf, const char *key);
const char *MiGetStrOpt(tInfos *inf, const char *key, const char *def);
int MiGetInt(tInfos *inf, const char *key);
int MiGetIntOpt(tInfos *inf, const char *key, int def);
double MiGetDbl(tInfos *inf, const char *key);
double MiGetDblOpt(tInfos *inf, const char *key, double def);
char **MiGetTxt(tInfos *inf, const char *key); // the caller frees the array, not the lines
char **MiGetTxtOpt(tInfos *inf, const char *key);
// Exactly n numbers from a string key (separated by blanks, tabs, commas or semicolons): 0, or -1
// for a missing key or another count (the numbers read stay stored).
int MiGetDblVec(tInfos *inf, const char *key, double *vec, int n);
// Up to n numbers; returns how many were stored, -1 for a missing key.
int MiGetDblVecOpt(tInfos *inf, const char *key, double *vec, int n);
// A text key of lines "x y": *values receives a new array (free()) of 2 * *n doubles, all x
// first, then all y. 0, or -1 for a missing key or a line without two numbers (*values null).
int MiGetDblCharacteristic(tInfos *inf, const char *key, double **values, int *n);

// Error hook of the mapping layer: composes the text and discards it.
void MThrowEx(int level, const char *format, ...) INFO_PRINTF(2, 3);
void MWritePErrors(void);

// 0 when prefix + "MappingType" names the revision and the kind (any kind for a null or empty
// kind); 1 missing key, 2 other revision, 3 no or another kind.
int MapCheckRevision_f(tInfos *inf, const char *prefix, const char *kind);
int MapCheckRevision_d(tInfos *inf, const char *prefix, const char *kind);

// Vector size and axes of a group; an axis is skipped when its array address is null. Arrays are
// new (free()). 0 on success, 1 on failure (the arrays of failed axes are freed and cleared).
int MiGetxyz_f(tInfos *inf, const char *prefix, int *vecSize, float **x1, float *x1Min, float *x1InvDelta, int *x1Dim,
               float **x2, float *x2Min, float *x2InvDelta, int *x2Dim);
int MiGetxyz_d(tInfos *inf, const char *prefix, int *vecSize, double **x1, double *x1Min, double *x1InvDelta,
               int *x1Dim, double **x2, double *x2Min, double *x2InvDelta, int *x2Dim);

// Writers return 0, or -1 when the group could not be written completely.
int MDataInfoSet_f(tInfos *inf, const tMData *md, const char *prefix);
tMData *MDataInfoGet_f(tInfos *inf, const char *prefix);
int MDataInfoSet_d(tInfos *inf, const tMData_d *md, const char *prefix);
tMData_d *MDataInfoGet_d(tInfos *inf, const char *prefix);
int LMInfoSet(tInfos *inf, const tLinMap *lm, const char *prefix);
tLinMap *LMInfoGet(tInfos *inf, const char *prefix);
int LM2DInfoSet(tInfos *inf, const tLinMap2D *lm, const char *prefix);
tLinMap2D *LM2DInfoGet(tInfos *inf, const char *prefix);

#ifdef __cplusplus
}
#endif
