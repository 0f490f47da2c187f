// InfoUtils.h — the infofile library: reading, querying, changing and writing parameter files
// (dotted keys, text keys, includes, substitution references, tables, matrices, binary values).
// Functions return 0 on success and -1 on failure with InfoErrno set, unless noted otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define INFO_PRINTF(f, a) __attribute__((format(printf, f, a)))
#define INFO_SENTINEL __attribute__((sentinel))
#else
#define INFO_PRINTF(f, a)
#define INFO_SENTINEL
#endif

typedef struct tInfos tInfos;       // one parameter file in memory
typedef struct tInfoIter tInfoIter; // key iterator

// One entry of a handle's parse-error list (filled by the readers, owned by the handle).
typedef struct tInfoErrMsg {
    char *Msg;        // message, " (File <path>)" appended inside included files
    int LineNo;       // line number in the file it came from; -1 for whole-file failures
    const char *Line; // raw text of the line concerned; "" for whole-file failures
    struct tInfoErrMsg *Next;
} tInfoErrMsg;

// Line kinds of a handle's lines.
enum { InfoLine_Unknown = 0, InfoLine_Comment, InfoLine_Section, InfoLine_Key, InfoLine_TextKey, InfoLine_Text };

// Error codes (InfoErrno).
enum {
    InfoErr_None = 0,
    InfoErr_Internal = 1,
    InfoErr_BadFileName = 2,
    InfoErr_FileType = 3,
    InfoErr_FileData = 4,
    InfoErr_Version = 5,
    InfoErr_Read = 6,
    InfoErr_Write = 7,
    InfoErr_BadKey = 8,
    InfoErr_BadSubkey = 9,
    InfoErr_TooManySubkeys = 10,
    InfoErr_NoKey = 11,
    InfoErr_KeyType = 12,
    InfoErr_MatType = 13,
    InfoErr_MatFormat = 14,
    InfoErr_MatHeader = 15,
    InfoErr_TableSyntax = 16,
    InfoErr_TableCount = 17,
    InfoErr_BinCorrupt = 28,
    InfoErr_BinFormat = 29
};

// Per thread, as errno: the start, end and result-writer threads use the library too.
#ifdef __cplusplus
#define INFO_THREAD_LOCAL thread_local
#else
#define INFO_THREAD_LOCAL _Thread_local
#endif
extern INFO_THREAD_LOCAL int InfoErrno;    // code of the calling thread's last failure
extern INFO_THREAD_LOCAL int InfoSysErrno; // system error number saved with it
extern int InfoInitialized;                // 1 while the library is set up
extern const char InfoVersion[];           // "1.15"
extern const int InfoNumVersion;           // 11500
extern const char InfoArch[];              // "linux64"
extern const char InfoCompFlags[];         // build flags

// ---- set-up, handles, files -------------------------------------------------------------------
void InfoSetup(void);
void InfoCleanup(void);
tInfos *InfoNew(void);
void InfoDelete(tInfos *h);
void InfoDeleteAll(void);
void InfoShowHandles(void);
const char *InfoGetFilename(const tInfos *h);
int InfoGetFormatVersion(const tInfos *h); // 1001 for format 1.1, 1000 and below for 1.0

int InfoSetDataPools(const char *const *dirs);
int InfoSetDataPoolsV(const char *dir, ...) INFO_SENTINEL;
char **InfoGetDataPools(void);
int InfoGetDataPoolsMaxLen(void);
int InfoSetFileSuffixes(const char *const *list);
char **InfoGetFileSuffixes(void);
int InfoGetFileSuffixesMaxLen(void);
char *InfoLocateFile(const char *name, int exact);

// ---- keys and lines ---------------------------------------------------------------------------
int InfoKeyKind(tInfos *h, const char *key); // 0 none, 1 string key, 2 text key
int InfoDelKey(tInfos *h, const char *key);
int InfoMoveKeyBefore(tInfos *h, const char *key, const char *other);
int InfoMoveKeyBehind(tInfos *h, const char *key, const char *other);
int InfoAddLineBefore(tInfos *h, const char *key, const char *text);
int InfoAddLineBehind(tInfos *h, const char *key, const char *text);
char **InfoListKeys(tInfos *h, const char *prefix, int type);
char **InfoKeySplit(const char *key);
char *InfoKeyJoin(const char *const *parts);
int InfoMerge(tInfos *dst, tInfos *src, int (*skip)(void *data, const char *key), void *data);
int InfoAddToCategory(tInfos *h, const char *name);
int InfoRemoveFromCategory(tInfos *h, const char *name);

// ---- reading and writing ----------------------------------------------------------------------
int InfoRead(tInfoErrMsg **errs, tInfos *h, const char *name);
int InfoReadMem(tInfoErrMsg **errs, tInfos *h, const char *text, size_t len);
int InfoReadPart(tInfos *h, const char *name, int n);
const char *InfoStrError(void);
int InfoWrite(tInfos *h, const char *name);
/* Format 1.0, which cannot hold a line feed or carriage return in a key or value: a handle whose
   changed lines hold one is not written (-1, code 7 with EINVAL). */
int InfoWrite_v1(tInfos *h, const char *name);
/* The text InfoWrite would write, for a caller who adds to it before writing it whole: malloc()ed,
   the caller's to free(); none without a handle or memory. */
char *InfoWriteString(tInfos *h);
int InfoWriteKeyOrder(tInfos *h, FILE *fp); // groups in key order, no first line

// ---- keys nobody read ---------------------------------------------------------------------------
// From InfoTraceReads on, every key asked of the handle is noted, found or not. InfoTraceReadsEnd
// stops that and gives the keys of the handle's file that nobody asked for and that differ in a
// letter or two from a key that was asked for but is not there (a misspelt key, whose reader took
// its default): "<key in the file>\t<key asked for>" lines, ending in none, for InfoFreeTxt; none
// when there are none. Keys the program set itself are left out, unless it set them from another
// file (InfoSetKeyOrigin); keys that differ only in their numbers are other entries, not
// misspellings. Deleting a traced handle ends its trace too; what it found is kept for
// InfoTraceReadsTextAll.
void InfoTraceReads(tInfos *h);
char **InfoTraceReadsEnd(tInfos *h);
// The same answer as messages, one line per file: "Keys of '<file>' that no module read: '<key>'
// (for '<asked>'?), ..." (at most 20 keys a file), malloc()ed for the caller to free(); none when
// there are none.
char *InfoTraceReadsText(tInfos *h);
// Ends every trace still open and gives, with what the traces of deleted handles found, one
// message a file (lines for InfoFreeTxt; none when there are none). A file several handles read
// is told once, without the keys one of them read.
char **InfoTraceReadsTextAll(void);
// The handles whose reads are traced now (at most max of them, in the order their traces began).
int InfoTracedHandles(tInfos **out, int max);
// The key, just set by the program, comes from another file that a reader merged into the handle
// (a property file): nobody reading it names it with that file, as name under where (its section
// there, may be empty). A look-up of the key before it was set is forgotten. 0, or -1 without
// such a key.
int InfoSetKeyOrigin(tInfos *h, const char *key, const char *file, const char *where, const char *name);
// The value of a string key of the handle's file (after substitution) without counting the key as
// read: for a check of every key of a group, which must not hide a misspelt one among them. None
// for a missing key or a text key.
const char *InfoPeekStr(tInfos *h, const char *key);

// ---- typed values -----------------------------------------------------------------------------
int InfoGetStr(const char **out, tInfos *h, const char *key);
int InfoGetStrDef(const char **out, tInfos *h, const char *key, const char *def);
int InfoSetStr(tInfos *h, const char *key, const char *value);
int InfoSetStrF(tInfos *h, const char *key, const char *fmt, ...) INFO_PRINTF(3, 4);
int InfoGetLLong(long long *out, tInfos *h, const char *key);
int InfoGetLLongDef(long long *out, tInfos *h, const char *key, long long def);
int InfoSetLLong(tInfos *h, const char *key, long long value);
int InfoGetLong(long *out, tInfos *h, const char *key);
int InfoGetLongDef(long *out, tInfos *h, const char *key, long def);
int InfoSetLong(tInfos *h, const char *key, long value);
int InfoGetInt(int *out, tInfos *h, const char *key);
int InfoGetIntDef(int *out, tInfos *h, const char *key, int def);
int InfoSetInt(tInfos *h, const char *key, int value);
int InfoGetDbl(double *out, tInfos *h, const char *key);
int InfoGetDblDef(double *out, tInfos *h, const char *key, double def);
int InfoSetDbl(tInfos *h, const char *key, double value);
int InfoGetFlt(float *out, tInfos *h, const char *key);
int InfoGetFltDef(float *out, tInfos *h, const char *key, float def);
int InfoSetFlt(tInfos *h, const char *key, float value);

// Text keys. InfoGetTxt's array belongs to the caller (free()), its texts to the handle.
int InfoGetTxt(char ***out, tInfos *h, const char *key);
int InfoGetTxtDef(char ***out, tInfos *h, const char *key, char **def);
int InfoSetTxtN(tInfos *h, const char *key, int n, const char *const *lines);
int InfoSetTxt(tInfos *h, const char *key, const char *const *lines);
int InfoSetTxtV(tInfos *h, const char *key, const char *line, ...) INFO_SENTINEL;
int InfoTxtAppendN(tInfos *h, const char *key, int n, const char *const *lines);
int InfoTxtAppendV(tInfos *h, const char *key, const char *line, ...) INFO_SENTINEL;
int InfoTxtAppendF(tInfos *h, const char *key, const char *fmt, ...) INFO_PRINTF(3, 4);

char *InfoFetchStr(tInfos *h, const char *key, int sep);
char **InfoFetchTxt(tInfos *h, const char *key);

// ---- iteration --------------------------------------------------------------------------------
tInfoIter *InfoINew(void);
int InfoIDelete(tInfoIter *it);
int InfoIStart(tInfoIter *it, tInfos *h, const char *prefix, int type);
int InfoIReset(tInfoIter *it);
int InfoIGetKey(const char **key, tInfoIter *it);
int InfoIGetStr(const char **key, const char **value, tInfoIter *it);
int InfoIGetLLong(const char **key, long long *value, tInfoIter *it);
int InfoIGetLong(const char **key, long *value, tInfoIter *it);
int InfoIGetInt(const char **key, int *value, tInfoIter *it);
int InfoIGetDbl(const char **key, double *value, tInfoIter *it);
int InfoIGetFlt(const char **key, float *value, tInfoIter *it);
int InfoIGetTxt(const char **key, char ***lines, tInfoIter *it);
int InfoIGetBin(const char **key, void **data, int *size, tInfoIter *it);

// ---- substitution values and key values -------------------------------------------------------
int InfoSetValue(const char *name, const char *value);
const char *InfoGetValue(const char *name);
int InfoUnsetValue(const char *name);
void InfoUnsetAllValues(void);
int InfoGetValueCount(void);
int InfoGetValueInfo(int i, const char **name, const char **value);
void InfoResetAllValueCounters(void);
char **InfoGetUnreferencedValues(int *n);
char **InfoListValueNames(tInfos *h);
void InfoSetValueSubstMode(int on);
int InfoGetValueSubstMode(void);
int InfoGetUnresolvedFileCount(void);
const char *InfoGetUnresolvedFile(int i);
char **InfoGetUnresolvedNames(int i, int *n); // owned by the library
void InfoClearUnresolved(void);

int InfoSetKeyValueStr(const char *spec, const char *value);
int InfoSetKeyValueTxt(const char *spec, const char *const *lines);
int InfoSetKeyValueTxtV(const char *spec, const char *line, ...) INFO_SENTINEL;
const char *InfoGetKeyValueStr(const char *spec);
char **InfoGetKeyValueTxt(const char *spec); // array owned by the caller (free())
int InfoUnsetKeyValue(const char *spec);
void InfoUnsetAllKeyValues(void);
int InfoGetKeyValueCount(void);
int InfoGetKeyValueInfo(int i, const char **spec, const char **value);
int InfoGetKeyValueInfo2(int i, const char **spec, const char **value, char ***lines);

// ---- tables and matrices ----------------------------------------------------------------------
enum {
    InfoMat_double = 1,
    InfoMat_single,
    InfoMat_uint32,
    InfoMat_int32,
    InfoMat_uint16,
    InfoMat_int16,
    InfoMat_uint8,
    InfoMat_int8
};

typedef struct tInfoMat {
    int Type;      // InfoMat_...
    int IsComplex; // 1 when Im exists
    int nDims;
    int64_t *Dims; // nDims sizes, owned
    int Count;     // product of the dimensions
    void *Re;      // Count elements, first dimension fastest
    void *Im;      // complex matrices only
    int Borrowed;  // 1: Re and Im belong to someone else
} tInfoMat;

double *InfoGetTable(tInfos *h, const char *key, int ncols, int *nrows);
double *InfoGetFixedTable(tInfos *h, const char *key, int ncols, int nrows);
double *InfoGetTableDef2(tInfos *h, const char *key, int ncols, int *nrows, double *def, int defrows);
double *InfoGetFixedTableDef2(tInfos *h, const char *key, int ncols, int nrows, double *def);
// 1 when the key's table reads as numbers of which one is NaN or infinite (why the getters above
// refused it), else 0.
int InfoTableNotFinite(tInfos *h, const char *key);

tInfoMat *InfoGetMat(tInfos *h, const char *key, int type, int ncols);
tInfoMat *InfoGetMatDef(tInfos *h, const char *key, int type, int ncols, tInfoMat *def);
int InfoSetMat(tInfos *h, const char *key, const tInfoMat *m, const char *fmt);
tInfoMat *InfoMakeMat(int type, int isComplex, int ndims, const int64_t *dims, int count, void *re, void *im,
                      int borrowed);
tInfoMat *InfoMatMakeEmpty(int type);
tInfoMat *InfoMatMakeScalar(int type, int isComplex, double re, double im);
tInfoMat *InfoMatMakeRowVector(int type, int n, const double *re, const double *im);
tInfoMat *InfoMatMakeColVector(int type, int n, const double *re, const double *im);
tInfoMat *InfoMatMakeRowVector0(int type, int isComplex, int n, ...);
tInfoMat *InfoMatMakeColVector0(int type, int isComplex, int n, ...);
int InfoMatEqual(const tInfoMat *a, const tInfoMat *b, int strict);
tInfoMat *InfoDupMat(const tInfoMat *m);
size_t InfoMatDataSize(const tInfoMat *m);
void InfoFreeMat(tInfoMat *m);

// ---- binary values ----------------------------------------------------------------------------
int InfoSetBin(tInfos *h, const char *key, const void *data, int size);
int InfoSetZBin(tInfos *h, const char *key, const void *data, int size);
int InfoGetBin(void **data, int *size, tInfos *h, const char *key);
int InfoGetBinDef(void **data, int *size, tInfos *h, const char *key, void *def, int defsize);

// ---- line arrays (NULL-terminated arrays of texts) --------------------------------------------
char **InfoMakeTxt(int nocopy, ...) INFO_SENTINEL;
void InfoFreeTxt(char **lines);
int InfoTxtLength(const char *const *lines);
char **InfoDupTxt(const char *const *lines);
int InfoTxtCompare(const char *const *a, const char *const *b);
int InfoTxtContains(const char *const *lines, const char *text);
char *InfoJoinTxt(const char *const *lines, int sep);
char **InfoSplitStr(const char *text, int sep);

#ifdef __cplusplus
}
#endif
