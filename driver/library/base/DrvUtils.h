// DrvUtils.h — the driver library's counted allocator (so that memory never given back shows up at
// the end of a run) and the small helpers every module of the library uses: bracket searches in
// ascending float tables, the two-stage low-pass filter, travel time over a distance, and
// case-insensitive comparison.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bytes held through the counted allocator (sum of the sizes the callers stated), one count for
   the process. Updated atomically: jobs allocate on their own threads. */
extern int64_t DriverMemoryInUse;
/* Memory limit handed over by the host; recorded, never enforced. */
extern int64_t DriverSizeofMemory;

void *KVTDrv_malloc(int size);
void *KVTDrv_calloc(int count, int size);
void *KVTDrv_realloc(int oldSize, void *block, int newSize); /* null: block unchanged */
void KVTDrv_free(int size, void *block);
void KVTDrv_InitMemoryInUse(void);
void KVTDrv_CheckMemoryInUse(void *driver); /* warns when the count is not 0 */
void KVTDrv_SetSizeofMemory(long bytes);
long KVTDrv_GetSizeofMemory(void);

/* Largest i in 0 .. n-1 with table[i] <= x (x compared in single precision); 0 below table[0]. */
int KVTDrv_Locate(const float *table, int n, double x);
/* The same, trying the intervals at hint, hint+1 and hint-1 first. */
int KVTDrv_Locate_Lin(const float *table, int n, int hint, double x);

/* Two-stage low-pass filter: the committed pair is the state at the start of the step, the
   current pair what the last evaluation produced. Committed values advance only on accepted
   steps, so a repeated evaluation of one step gives the same output. */
typedef struct tDrvTP {
    double c1, c2; /* committed fast and slow stage */
    double s1, s2; /* current fast and slow stage */
} tDrvTP;

double KVTDrv_TPInit(tDrvTP *tp, double x);
void KVTDrv_TPOffset(tDrvTP *tp, double x);
/* Stages 0.1*T and 0.15*T, both driven by u; output 3*fast - 2*slow. */
double KVTDrv_TPOPVEval(tDrvTP *tp, int accepted, double u, double dt, double T);
/* The filter pair (T1, T2) of the controllers: s1 follows u with T1, s2 follows s1 with T2,
   output 2*s1 - s2. */
double DrvTP_Eval(tDrvTP *tp, int accepted, double u, double dt, double T1, double T2);
/* Output of the last evaluation, 2*s1 - s2. */
double DrvTP_Out(const tDrvTP *tp);

/* Time to cover ds from speed v under constant acceleration a (s). */
double KVTDrv_dt4ds(double ds, double v, double a);

/* ASCII comparisons folding only 'A' .. 'Z'; result -1, 0 or 1. */
int KVTDrv_strcasecmp(const char *a, const char *b);
int KVTDrv_strncasecmp(const char *a, const char *b, int n);

#ifdef __cplusplus
}
#endif
