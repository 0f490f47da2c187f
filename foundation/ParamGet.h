// ParamGet.h — the typed parameter getters that every model uses: required reads log a class-1
// error naming key and file and count it (GetInfoErrorCount), optional reads return the caller's
// default silently; a number that is not entirely one, or had to be clamped, is taken with a
// warning naming key and file. Plus file reads with logged reports, key renaming, key listings
// and the front end's messages that set substitution and key values.
#pragma once

#include <stdio.h>

#include "InfoUtils.h"
#include "TxtArray.h"

#ifdef __cplusplus
extern "C" {
#endif

int GetInfoErrorCount(void);

/* Scalars */
char *iGetStr(tInfos *inf, const char *key);
char *iGetStrOpt(tInfos *inf, const char *key, const char *def);
long iGetLong(tInfos *inf, const char *key);
long iGetLongOpt(tInfos *inf, const char *key, long def);
int iGetInt(tInfos *inf, const char *key);
int iGetIntOpt(tInfos *inf, const char *key, int def);
/* A count read from a file: a whole number from 0 to max; anything else is a counted error
   naming key and file, and gives -1 (the caller fails). Missing or empty: def. */
int iGetCountOpt(tInfos *inf, const char *key, int def, int max);
int iGetBool(tInfos *inf, const char *key);
int iGetBoolOpt(tInfos *inf, const char *key, int def);
double iGetDbl(tInfos *inf, const char *key);
double iGetDblOpt(tInfos *inf, const char *key, double def);
double iGetDblPercOpt(tInfos *inf, const char *key, double ref, double def);
/* The array is the caller's (free it alone); its texts belong to the handle. */
char **iGetTxt(tInfos *inf, const char *key);
char **iGetTxtOpt(tInfos *inf, const char *key);

/* A value that no body or part can have, refused: one counted error naming key, value and file,
   "'<key>' = <value> <need>, file '<file>'" (need says what the value must be: "must not be
   negative"). A null value shows the key's value as the file writes it. */
void iLogBadValue(tInfos *inf, const char *key, const char *value, const char *need);

/* Lists of handles, null-terminated; the last handle holding the key wins. */
tInfos *iGetInfV(tInfos **list, const char *key, tInfos *fallback);
char *iGetStrOptV(tInfos **list, const char *key, const char *def);
double iGetDblOptV(tInfos **list, const char *key, double def);
long iGetLongOptV(tInfos **list, const char *key, long def);
int iGetIntOptV(tInfos **list, const char *key, int def);

/* Tables (owned by the caller) */
double *iGetTable2(tInfos *inf, const char *key, int ncols, int *nrows);
float *iGetTableFlt2(tInfos *inf, const char *key, int ncols, int *nrows);
int iGetTable(tInfos *inf, const char *key, double *dest, int capacity, int ncols, int *nrows);
double *iGetFixedTable2(tInfos *inf, const char *key, int ncols, int nrows);
double *iGetTableOpt2(tInfos *inf, const char *key, double *def, int ncols, int *nrows);
float *iGetTableFltOpt2(tInfos *inf, const char *key, float *def, int ncols, int *nrows);
double *iGetFixedTableOpt2(tInfos *inf, const char *key, double *def, int ncols, int nrows);
double *iGetTableOpt3(tInfos *inf, const char *key, double *def, int ncols, int *nrows);
/* 0 copied; 1 no value; -1 empty or larger than the capacity (counted); -2 a value that is no
   table, such as a word that is no number (counted and logged naming key and file). */
int iGetTableOpt(tInfos *inf, const char *key, double *dest, int capacity, int ncols, int *nrows);

/* Keys nobody read: every parameter file a start reads has its reads traced (InfoTraceReads); at
   the end, one warning per file names its keys that no module read while a module asked for a key
   a letter or two away (a misspelt key silently gives its default). iReportUnreadKeys ends the
   trace of one handle and warns at once (a file read outside a start); a traced handle deleted
   during the start keeps what it found for iReportUnreadKeysAll, which ends every trace at the end
   of a start, telling a file's keys once however many handles read it. */
void iReportUnreadKeys(tInfos *inf);
void iReportUnreadKeysAll(void);

/* Key tests and setters */
int iEntryExists(tInfos *inf, const char *key);
int iEntryHasValue(tInfos *inf, const char *key);
const char *iGetFilename(tInfos *inf);
int iSetFStr(tInfos *inf, const char *key, const char *format, ...) __attribute__((format(printf, 3, 4)));
int iSetStrOpt(tInfos *inf, const char *key, const char *value);
int iSetFStrOpt(tInfos *inf, const char *key, const char *format, ...) __attribute__((format(printf, 3, 4)));
int iSetTxtOpt(tInfos *inf, const char *key, char **lines);
int iPreprocess_Entry(tInfos *inf, const char *oldKey, const char *newKey);

/* Files */
int iRead(tInfoErrMsg **errs, tInfos *inf, const char *path);
int iWrite(tInfos *inf, const char *path);
int iRead2(tInfoErrMsg **errs, tInfos *inf, const char *path, const char *name);
int iRead2Extensions(tInfoErrMsg **errs, tInfos *inf, const char *path, const char *name);
void LogPErrors(tInfoErrMsg *list);
void WritePErrors(FILE *stream, tInfoErrMsg *list);
int iLog(tInfos *inf, const char *key, const char *title);
int iIterLog(tInfos *inf, const char *prefix, const char *title);

/* Front-end messages "ifnval", "ifkval" and "ifkvalt": 0 taken, -1 not one of them. */
int InfoUtils_ZafMsg_Eval(const char *msg, int len);
void InfoUtils_Cleanup(void);

#ifdef __cplusplus
}
#endif
