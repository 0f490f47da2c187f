// ModelCheckOutQuant.h — the recorder of the vehicle model checks: a private list of output
// quantities (added directly or captured from a model's declarations), one result file with its
// info file per recording, values scaled into the units of the file, and in-memory logs.
#pragma once

#include "DataDict.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A log of one quantity's unscaled values; freed with OutQuant_FreeDoubleVec. */
typedef struct tDoubleVec {
    int nValues;
    int Capacity;
    double *Values;
} tDoubleVec;

enum { OutQuant_Erg = 1, OutQuant_Fortran = 2, OutQuant_Ascii = 3 };

int OutQuant_Init(int n);
int OutQuant_Add(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address, int doubleAsFloat);
int OutQuant_AddDbl(tDDefPrefix *prefix, const char *name, const char *unit, double *address);
int OutQuant_AddDbl4(tDDefPrefix *prefix, const char *name, const char *unit, double *address);
int OutQuant_AddFlt(tDDefPrefix *prefix, const char *name, const char *unit, float *address);
int OutQuant_AddInt(tDDefPrefix *prefix, const char *name, const char *unit, int *address);
int OutQuant_AddLng(tDDefPrefix *prefix, const char *name, const char *unit, long *address);
int OutQuant_AddDbl_3x1(tDDefPrefix *prefix, const char *name, const char *unit, double *address);
int OutQuant_AddDbl4_3x1(tDDefPrefix *prefix, const char *name, const char *unit, double *address);
int OutQuant_AddDbl4_3x1c(tDDefPrefix *prefix, const char *name, const char *unit, double *address);
/* Has the shape of a declaration: pass it to DDictRedirectDef to record a model's quantities. */
int OutQuant_DDictDef(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address, int writePoint,
                      unsigned flags, int nStates, int firstState);

int OutQuant_CreateFiles(const char *path, const char *format); /* 0; -1 cannot open or describe */
void OutQuant_PutVec(void);
int OutQuant_EnableLog(const char *name);
void OutQuant_PutLogVec(void);
tDoubleVec *OutQuant_TakeLog(const char *name);
void OutQuant_FreeDoubleVec(tDoubleVec *vector);
void OutQuant_AppendLine(const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int OutQuant_WriteInfo(const char *path);
int OutQuant_End(void); /* 0; -3 when the result or the info file could not be written completely */
void OutQuant_LogQuants(void);

#ifdef __cplusplus
}
#endif
