// MapUtils.h — routines shared by the map and spline modules and the component models: the segment
// search on an ascending axis, number arrays formatted as infofile text lines, and the gridding of a
// scattered (x1, x2, z) table into an equidistant map data container.
#pragma once
#include "MapData.h"

#ifdef __cplusplus
extern "C" {
#endif

// Index of the segment holding x: 0 below the first value, count - 1 beyond the last one; at a value
// equal to an axis value x[k] (k >= 1) the segment that ends there.
int Mlocate_f(const float *values, int count, float x);
int Mlocate_d(const double *values, int count, double x);

// New null-terminated array of new lines ("%g" numbers separated by tabs, perLine per line; 5 when
// perLine <= 0), or null for n == 0 or no array. The caller frees every line and the array.
char **ValueArray2Txt_f(const float *values, int n, int perLine);
char **ValueArray2Txt_d(const double *values, int n, int perLine);

// Scattered (x1, x2, z) lines, x1 increasing, into an equidistant grid; null after a logged error.
tMData *GetAquiMap2D_f(char **lines, const char *mapName, const char *x1Name, const char *x2Name, const char *zName,
                       double x1Scale, double x2Scale, double zScale, double tol);

#ifdef __cplusplus
}
#endif
