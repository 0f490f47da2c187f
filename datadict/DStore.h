// DStore.h — result storage: sample vectors of the selected quantities, buffered in a ring (the
// history before a trigger) and written into result files (erg, FORTRAN records or ASCII tables)
// with a companion infofile, inline in the main loop or on the "dstore" writer thread.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;
typedef struct tDStore tDStore;

/* States of a store. */
enum { DStore_Idle = 0, DStore_Ready = 1, DStore_Open = 2, DStore_Write = 3, DStore_Close = 4 };

/* Storing modes of a run's results (the core's StoreMode): when the store saves what it buffers. */
typedef enum tDStoreMode {
    DStoreMode_Off = 0,       /* nothing is stored */
    DStoreMode_OnTrigger = 1, /* vectors kept in the buffer, saved on a trigger ("DStore Save") */
    DStoreMode_FromStart = 2  /* saved from the start of the run ("-dstore") */
} tDStoreMode;

#define DSTORE_MAXFILES 16

/* The file name for the file-count-th file of the store (without or with its extension). */
typedef const char *(*tDStoreFNameFunc)(tDStore *store, int fileCount);
/* After a file was closed: aborted is 1 when the file was removed. */
typedef void (*tDStoreEndHook)(tDStore *store, int aborted, long long bytesWritten, int fileCount,
                               const char *fileName);
/* Before the final companion infofile is written; keys added to info end up in it. */
typedef int (*tDStoreInfoEndHook)(tDStore *store, tInfos *info);
/* Value of the macro letter; may set *sanitize to mark the value as a single name. Null: no value. */
typedef const char *(*tDStoreMacroFunc)(int letter, int *sanitize, int prefixChar, int position);

extern int _DStoreDebug;

int DStoreInit(void);
void DStoreUninit(void);
int DStoreDeclQuants(void);

tDStore *DStoreCreate(void);
void DStoreDelete(tDStore *store);

int DStoreSetFormat(tDStore *store, const char *text);
void DStoreSetRate(tDStore *store, int rate);
int DStoreGetRate(tDStore *store);
void DStoreSetBufSize(tDStore *store, long kB);
long DStoreGetBufSize(tDStore *store);
void DStoreSetWriteSize(int bytes);
void DStoreSetWriteTaskDelay(int us);
void DStoreSetMaxFileSize(int MB);
void DStoreSetDataExt(tDStore *store, const char *ext);
/* The extension its result files get: the one set, else the format's (".erg", ".dat"). */
const char *DStoreGetFileExt(tDStore *store);
int DStoreSetFile(tDStore *store, const char *name);
void DStoreSetPath(tDStore *store, const char *text);
const char *DStoreGetPath(tDStore *store);
void DStoreSetFileFunc(tDStore *store, tDStoreFNameFunc func);
tDStoreFNameFunc DStoreGetFileFunc(tDStore *store);
void DStoreSetStoreEndHook(tDStore *store, tDStoreEndHook hook);
void DStoreSetStoreInfoEndHook(tDStore *store, tDStoreInfoEndHook hook);

tInfos *DStoreGetInfo(tDStore *store);
void DStoreClearInfo(tDStore *store);
void DStoreAppendInfo(tDStore *store, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
int DStoreGetFileCount(tDStore *store);
int DStoreGetVecItems(tDStore *store);
int DStoreGetVecSize(tDStore *store);

/* The name of the first file of the store's coming results (its next selection), claimed before
   they begin so that files written earlier beside it (the driver's course) can take its name: the
   file and its infofile are created now, empty and exclusively, as a save creates them, and a name
   that exists already is passed over for the next number. taken, when given, is asked about each
   name so made (the path without the extension) and can pass it over as well (files of an earlier
   run beside it). The save that follows writes into the claimed file. Gives the claimed path
   without the extension, the same on a second call; null when none could be made (logged). */
typedef int (*tDStoreNameTaken)(const char *pathWithoutExt, void *arg);
const char *DStoreClaimFile(tDStore *store, tDStoreNameTaken taken, void *arg);
/* Gives up a claim no save took: its empty files are removed. */
void DStoreReleaseClaim(tDStore *store);

/* 0; -1 while saving; -3 buffer allocation failed; -4 vector larger than the write size;
   -5 vector too large for the erg head (more than 65535 bytes). */
int DStoreSelectionComplete(tDStore *store);
void DStoreFlush(tDStore *store);
int DStorePutVec(tDStore *store); /* -1: saving aborted, the buffer was full */
int DStorePutVecNow(tDStore *store);
int DStoreSaveBegin(tDStore *store, int nVecsHist, int nVecsFollow);
int DStoreSaveEnd(tDStore *store, int abort);
int DStoreActive(tDStore *store);
/* 1 when the last save lost results (a write failed, the file was removed while written): the
   run's results are incomplete even though the save ended. */
int DStoreSaveFailed(tDStore *store);
void DStoreExtSaveStatus(tDStore *store, int *vecSize, long long *ringBytes, long long *bytesBuffered,
                         long long *written, int *rate, int *active);
void DStoreInfoPrint(tDStore *store);
/* Writes the vectors gathered but not yet written by every store whose file the main thread
   writes, and removes the empty files of claims no save took; for the program's way out of a
   signal handler (async-signal-safe: write() and unlink() only). */
void DStoreWriteOut(void);
/* For a signal handler that is to end the program: 1 when a result file is being finished (its
   save was ended and its final infofile is not yet written); the last of them calls exitNow once
   it is complete, and the handler returns. 0 when none is: the caller ends the program itself.
   Async-signal-safe. */
int DStoreExitWhenFinished(void (*exitNow)(void));

/* The result file specification with its macros expanded; a new text the caller frees (free()).
   The values of u (user), t (output file name), f, V and W (test run and vehicle names) are always
   single names: they cannot add directory levels to the path. */
char *DStoreExpandMacros(const char *spec, tDStoreMacroFunc valueFunction);

#ifdef __cplusplus
}
#endif
