// DataDict.h — the quantity dictionary: named, typed, unit-carrying simulation variables that every
// module declares once and that front ends, result storage, direct variable access and expressions
// read and write by name; plus overrides, selection for storage, validation and the dump.
#pragma once

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;
struct tDVAJob;

/* Type codes of quantities. */
enum {
    DDType_Double = 0,
    DDType_Float = 1,
    DDType_LLong = 2,
    DDType_ULLong = 3,
    DDType_Long = 4,
    DDType_ULong = 5,
    DDType_Int = 6,
    DDType_UInt = 7,
    DDType_Short = 8,
    DDType_UShort = 9,
    DDType_Char = 10,
    DDType_UChar = 11,
    DDType_Count = 12
};

/* Write points of direct variable access. */
enum { DVA_None = 0, DVA_IO_In = 1, DVA_DM = 2, DVA_VC = 3, DVA_PTC = 4, DVA_IO_Out = 5, DVA_Private = 6 };

/* Entry flags: bits 0..15 are attributes (DDefAttrib), the rest belong to the dictionary. */
#define DDICT_ATTRIB_MASK 0xFFFFu
#define DDICT_ATTR_TIME 0x1u          /* time and counter quantities */
#define DDICT_ATTR_DS 0x2u            /* "ds" of road segments */
#define DDICT_FLAG_DOUBLE4 0x10000u   /* a double stored as float in Zaf and result files */
#define DDICT_FLAG_FAKED 0x20000u     /* placeholder until the owner declares the name */
#define DDICT_FLAG_NONFINITE 0x40000u /* DDictValidate reported a non-finite value */

typedef double (*tDDictGetFunc)(const void *var);
/* Writes the value converted to the variable's type; returns what was stored, as a double. */
typedef double (*tDDictSetFunc)(void *var, double value);

typedef struct tDDTypeInfo {
    const char *Name; /* "double", "float", ...; null in the closing row */
    int Size;         /* bytes */
    tDDictGetFunc Get;
    tDDictSetFunc Set;
} tDDTypeInfo;

extern const tDDTypeInfo DDTypeInfo[DDType_Count + 1];

/* One quantity. Allocated singly and never moved: callers may keep the address for the whole
   program run. */
typedef struct tDDictEntry {
    void *Var; /* the module's variable (dictionary storage when faked) */
    tDDictGetFunc GetFunc;
    tDDictSetFunc SetFunc;
    struct tDVAJob *DVAJob; /* pending direct-access job, owned by DVA */
    char *Name;             /* prefix followed by the declared name */
    char *Unit;             /* never null, may be empty */
    int Type;               /* DDType_... */
    int nStates;
    int FirstState;
    unsigned Flags;
    int DVAPlace;            /* write point 0..6 */
    int Selected;            /* selected for result storage */
    unsigned PrivWriteCycle; /* cycle of the last value applied at "Private" */
    unsigned PrivWriteCycleHi;
    double PrivWriteValue;
} tDDictEntry;

/* The dictionary record. Entries is sorted by Name in unsigned byte order. */
typedef struct tDDict {
    int nEntries;
    int Capacity;
    tDDictEntry **Entries;
    int ExplicitMode;                       /* set by the first new entry of a declaration phase */
    unsigned long long Dummy[DDType_Count]; /* DDictUndef points entries here, one per type */
} tDDict;

extern tDDict DDict;
extern int DDictInitialized;
extern int SendingDisabled;
extern int _DDictDebug;

/* Name prefix of the quantities of one module or object ("Vhcl.", "TrfLight.%s."). */
typedef struct tDDefPrefix {
    char *Prefix; /* formatted, at most 255 characters */
    int PrefixLen;
    char *NameBuf; /* prefix followed by the last composed name */
    int NameBufSize;
} tDDefPrefix;

/* Receives every declaration while set (DDictRedirectDef); the name is without prefix. */
typedef int (*tDDictDefHook)(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address,
                             int writePoint, unsigned flags, int nStates, int firstState);
extern tDDictDefHook DDictDefHook;

#if defined(__GNUC__)
#define DDICT_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define DDICT_PRINTF(f, a)
#endif

/* ---- set-up and publishing ------------------------------------------------------------------ */
int DDictInit(void);
void DDictUninit(void);
/* The dictionary and the expression compiler are changed by one thread at a time: the main loop,
   or the test-run start or end thread while it works. The thread about to work claims them;
   debug and test builds check each declaration and compilation against the claim. */
void DDictClaimOwnership(void);
void DDictReleaseOwnership(void);
int DDictReady(void); /* 0; -2 when the Zaf server rejects the commit */
void DDictDisableSending(void);
void DDictEnableSending(void);
int DDictGetCount(void);

/* ---- types and write points ------------------------------------------------------------------ */
int DDictStr2Type(const char *name);   /* 12 for an unknown name */
int DDictStr2Place(const char *text);  /* -1 for an unknown name, 0 for "" */
const char *DDictPlace2Str(int point); /* "unknown" outside 0..6 */

double DDictGetDouble(const void *var);
double DDictSetDouble(void *var, double v);
double DDictGetFloat(const void *var);
double DDictSetFloat(void *var, double v);
double DDictGetLLong(const void *var);
double DDictSetLLong(void *var, double v);
double DDictGetULLong(const void *var);
double DDictSetULLong(void *var, double v);
double DDictGetLong(const void *var);
double DDictSetLong(void *var, double v);
double DDictGetULong(const void *var);
double DDictSetULong(void *var, double v);
double DDictGetInt(const void *var);
double DDictSetInt(void *var, double v);
double DDictGetUInt(const void *var);
double DDictSetUInt(void *var, double v);
double DDictGetShort(const void *var);
double DDictSetShort(void *var, double v);
double DDictGetUShort(const void *var);
double DDictSetUShort(void *var, double v);
double DDictGetChar(const void *var);
double DDictSetChar(void *var, double v);
double DDictGetUChar(const void *var);
double DDictSetUChar(void *var, double v);

/* ---- prefixes and names ---------------------------------------------------------------------- */
tDDefPrefix *DDefaultCreate(const char *format, ...) DDICT_PRINTF(1, 2);
char *DDefPrefix(tDDefPrefix *prefix, const char *format, ...) DDICT_PRINTF(2, 3);
void DDefaultDelete(tDDefPrefix *prefix);
const char *DDefFullname(tDDefPrefix *prefix, const char *name);

/* ---- declaring -------------------------------------------------------------------------------- */
tDDictEntry *DDictAddEntry(tDDefPrefix *prefix, const char *name, const char *unit, int type, void *address,
                           int writePoint, unsigned flags, int nStates, int firstState);

tDDictEntry *DDefDouble(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
tDDictEntry *DDefDouble4(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
tDDictEntry *DDefFloat(tDDefPrefix *p, const char *name, const char *unit, float *var, int writePoint);
tDDictEntry *DDefLLong(tDDefPrefix *p, const char *name, const char *unit, long long *var, int writePoint);
tDDictEntry *DDefULLong(tDDefPrefix *p, const char *name, const char *unit, unsigned long long *var, int writePoint);
tDDictEntry *DDefLong(tDDefPrefix *p, const char *name, const char *unit, long *var, int writePoint);
tDDictEntry *DDefULong(tDDefPrefix *p, const char *name, const char *unit, unsigned long *var, int writePoint);
tDDictEntry *DDefInt(tDDefPrefix *p, const char *name, const char *unit, int *var, int writePoint);
tDDictEntry *DDefUInt(tDDefPrefix *p, const char *name, const char *unit, unsigned *var, int writePoint);
tDDictEntry *DDefShort(tDDefPrefix *p, const char *name, const char *unit, short *var, int writePoint);
tDDictEntry *DDefUShort(tDDefPrefix *p, const char *name, const char *unit, unsigned short *var, int writePoint);
tDDictEntry *DDefChar(tDDefPrefix *p, const char *name, const char *unit, signed char *var, int writePoint);
tDDictEntry *DDefUChar(tDDefPrefix *p, const char *name, const char *unit, unsigned char *var, int writePoint);

/* Three components of a 3-vector: "_3x1" appends ".x" ".y" ".z", "_3x1c" appends "x" "y" "z".
   0 when all three were declared; -3 when z failed, else -2 when y failed, else -1. */
int DDefDouble_3x1(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
int DDefDouble_3x1c(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
int DDefDouble4_3x1(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
int DDefDouble4_3x1c(tDDefPrefix *p, const char *name, const char *unit, double *var, int writePoint);
int DDefFloat_3x1(tDDefPrefix *p, const char *name, const char *unit, float *var, int writePoint);
int DDefFloat_3x1c(tDDefPrefix *p, const char *name, const char *unit, float *var, int writePoint);

tDDictEntry *DDefStates(tDDictEntry *entry, int nStates, int firstState);
tDDictEntry *DDefAttrib(tDDictEntry *entry, unsigned attributes);

/* What the quantities of the next declaration call mean, in a few plain words, written on the line
   before that call: the quantity reference (docs/quantities.md, "-VD") is made from them, with the
   source file that declared them. The next declaration call takes it, whether it declares one
   quantity or the three components of a vector, and whether it succeeds or not. */
void DDefMeaningAt(const char *meaning, const char *sourceFile);
#define DDefMeaning(meaning) DDefMeaningAt((meaning), __FILE__)
const char *DDictGetMeaning(const tDDictEntry *entry);  /* "" when it has none */
const char *DDictGetDeclarer(const tDDictEntry *entry); /* source file below the source tree, "" */

/* ---- looking up ------------------------------------------------------------------------------- */
tDDictEntry *DDictGetEntry(const char *name);
void *DDictGetVar(const char *name, int *type, tDDictGetFunc *readFn, tDDictSetFunc *writeFn);
tDDictEntry *DDictGetEntryOrFake(const char *name);
int DDictEntryIsFaked(const tDDictEntry *entry);
int DDictWarningUponFakedEntry(const tDDictEntry *entry, const char *who);
int DDictErrorUponFakedEntry(const tDDictEntry *entry, const char *who);
int DDictComp(const void *a, const void *b); /* two tDDictEntry ** */

/* ---- changing --------------------------------------------------------------------------------- */
void DDictRedirectDef(tDDictDefHook hook);
int DDictUndef(const char *name); /* 0; -1 not initialized; -2 unknown name */

/* ---- overrides, selection, dump, print, validation ------------------------------------------ */
void DDictOverrides_Read(char **lines);
int DDictSelect(const char *text);
int DDictSelectFromFile(const char *path);
int DDictSelectFromInfoKey(tInfos *inf, const char *key);
/* As the two above; every name or pattern that selects nothing is handed to unmatched, so that
   the caller can report it. */
typedef void (*tDDictUnmatchedFunc)(void *context, const char *name);
int DDictSelectFromFileR(const char *path, tDDictUnmatchedFunc unmatched, void *context);
int DDictSelectFromInfoKeyR(tInfos *inf, const char *key, tDDictUnmatchedFunc unmatched, void *context);
tDDictEntry **DDictGetSelected(int *count); /* malloc'ed; the caller frees it */
void DDictSelectionReset(void);
int StrMatch(const char *name, const char *pattern);
int DDictDumpDict(const char *path, const char *testRun); /* 0 written, 1 not */
void DDictInfoPrint(void);
/* The dictionary for a reader on a terminal: the count, then per entry name, unit, type, meaning. */
void DDictPrint(FILE *out);
int DDictValidate(int all, double time);
void DDictValidate_Restart(void);

/* ---- direct variable access ------------------------------------------------------------------- */
#define DVA_MAXJOBS 2048

typedef struct tDVAJob {
    int Mode; /* 0..7 */
    tDDictEntry *Entry;
    int Count; /* applications left; negative: until released */
    int RampCycles;
    int RampLeft;
    int First; /* take the start value from the quantity at the next application */
    int Poke;  /* made by DVA_Poke */
    double Factor;
    double Offset;
    double StartFactor;
    double StartOffset;
    double StartValue;
    int Client; /* the Zaf client whose write message made it, 0 for the program's own */
} tDVAJob;

extern tDVAJob DVAJobs[DVA_MAXJOBS];
extern int nDVAJobs;

int DVA_WriteRequest(const char *name, int mode, int count, int rampCycles, double factor, double offset);
int DVA_QuantDelete(const char *name); /* "*" releases every job */
void DVA_HandleWriteAccess(int point);
double DVA_HandlePrivateWrite(tDDictEntry *entry, double value);
void DVA_Poke(tDDictEntry *entry, double value);
double DVA_PokeSL(tDDictEntry *entry, double value); /* the value as stored */
void DVA_SetTime(unsigned cycleNo, double time);
int DVA_DeclQuants(void);
/* DVA_WriteRequest for a Zaf client (above 0): the job is held on its behalf, for the warning of
   DVA_CheckClients. */
int DVA_WriteRequestFrom(const char *name, int mode, int count, int rampCycles, double factor, double offset,
                         int client);
/* Warns once for each Zaf client that has left while writes it made are still held (they stay,
   as every write does, until released or their count ends); the number of clients warned for. For
   the main loop, every cycle: without such writes it only reads a counter. */
int DVA_CheckClients(void);

/* Binary "DVAwr"/"DVArd" messages. The ...From forms take the sending Zaf client: a write from a
   client (id above 0) is honoured only when the Zaf server allows that peer; 0 or below means the
   program itself. Messages from the network must come through the ...From forms. */
int DVA_HandleWriteRequest(const char *message, int length);
int DVA_HandleWriteRequestFrom(const char *message, int length, int client);
int DVA_HandleReadRequest(const char *message, int length);
int DVA_HandleReadRequestFrom(const char *message, int length, int client);

#ifdef __cplusplus
}
#endif

/* The storage and model-check recorder interfaces belong to the same folder. */
#include "DStore.h"
#include "ModelCheckOutQuant.h"
