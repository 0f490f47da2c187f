// MapData.h — map data containers: the raw table of a characteristic curve or map (one or two
// argument axes, a vector of values per grid point) as it travels between parameter tables,
// mapping keys and the map and spline constructors. Single (tMData, _f) and double (_d) precision.
#pragma once
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tMData {
    int x1Dim;        // grid points along x1
    int x2Dim;        // grid points along x2; 1 for one-dimensional data
    int zDim;         // values per grid point (vector size)
    float x1Min;      // first x1
    float x1Max;      // last x1
    float x2Min;      // first x2
    float x2Max;      // last x2
    float x1InvDelta; // 0: explicit x1 values; else 1 / step of an equidistant axis
    float x2InvDelta; // the same for x2
    float *x1;        // x1Dim explicit x1 values (owned)
    float *x2;        // x2Dim explicit x2 values (owned)
    float *z;         // x1Dim * x2Dim * zDim values, vector component fastest, then x1, then x2
} tMData;

typedef struct tMData_d {
    int x1Dim;
    int x2Dim;
    int zDim;
    double x1Min;
    double x1Max;
    double x2Min;
    double x2Max;
    double x1InvDelta;
    double x2InvDelta;
    double *x1;
    double *x2;
    double *z;
} tMData_d;

tMData *MDataNew_f(int x1Dim, int x2Dim, int zDim);
int MDataSetArrayType_f(tMData *md, int x1Type, int x2Type);
void MDataDelete_f(tMData *md);
void MDataSetVal_f(tMData *md, int i, int j, int k, float val);
void MDataX1SetVal_f(tMData *md, int idx, float val);
void MDataX2SetVal_f(tMData *md, int idx, float val);
float MDataGetVal_f(const tMData *md, int i, int j, int k);
float MDataX1GetVal_f(const tMData *md, int idx);
float MDataX2GetVal_f(const tMData *md, int idx);
int MDataX1GetDim_f(const tMData *md);
int MDataX2GetDim_f(const tMData *md);
int MDataZGetDim_f(const tMData *md);
int MDataPrint_f(FILE *fp, const tMData *md);
void MDataResize_f(tMData **pmd, int dx1, int dx2, int dz);
void MDataShift_f(tMData *md, int sx1, int sx2, int sz);

tMData_d *MDataNew_d(int x1Dim, int x2Dim, int zDim);
int MDataSetArrayType_d(tMData_d *md, int x1Type, int x2Type);
void MDataDelete_d(tMData_d *md);
void MDataSetVal_d(tMData_d *md, int i, int j, int k, double val);
void MDataX1SetVal_d(tMData_d *md, int idx, double val);
void MDataX2SetVal_d(tMData_d *md, int idx, double val);
double MDataGetVal_d(const tMData_d *md, int i, int j, int k);
double MDataX1GetVal_d(const tMData_d *md, int idx);
double MDataX2GetVal_d(const tMData_d *md, int idx);
int MDataX1GetDim_d(const tMData_d *md);
int MDataX2GetDim_d(const tMData_d *md);
int MDataZGetDim_d(const tMData_d *md);
int MDataPrint_d(FILE *fp, const tMData_d *md);
void MDataResize_d(tMData_d **pmd, int dx1, int dx2, int dz);
void MDataShift_d(tMData_d *md, int sx1, int sx2, int sz);

#ifdef __cplusplus
}
#endif
