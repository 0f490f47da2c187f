// Scratchpad.h — typed data notes produced during a test run (a quantity audit closes, a pylon is
// hit): each note is sent at once to the Zaf clients and kept until the next test-run start, so
// that result storage can write it into the result's info file.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
typedef struct tSPadType tSPadType;
typedef struct tSPadNote tSPadNote;

/* Source of the simulation time and the driven distance that stamp a note. */
typedef void (*tSPadTimeDistFunc)(double *time, double *dist);

enum { SPadType_DontStore = 1 }; /* type flag: notes are not written into result files */
enum { SPad_TimestampIndex = 10000 };

extern int _ScratchpadDebug;

int SPad_Init(struct tInfos *simParam, int channel, tSPadTimeDistFunc timeAndDist);
int SPad_Clear(void);
void SPad_Cleanup(void);

tSPadNote *SPad_StartNote2(const char *typeName, int maxNotes, int flags, const char *const *fieldNames, double time,
                           double dist);
tSPadNote *SPad_StartNote(const char *typeName, int maxNotes, int flags, const char *const *fieldNames);
void SPadNote_AddStr(tSPadNote *note, const char *text);
void SPadNote_AddStrF(tSPadNote *note, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
void SPadNote_AddInt(tSPadNote *note, int value);
void SPadNote_AddDbl(tSPadNote *note, double value);
void SPadNote_AddIntVec(tSPadNote *note, const int *values, int count);
void SPadNote_AddFltVec(tSPadNote *note, const float *values, int count);
void SPadNote_AddDblVec(tSPadNote *note, const double *values, int count);
/* The number format of the note's type: one floating directive ("%.3f", "%12.6e"); null
   restores "%g"; anything else is refused with a warning. */
void SPadNote_SetFormat(tSPadNote *note, const char *format);
/* 0 sent and kept; -1 already finished, or dropped after an overflow (never sent). */
int SPad_FinishNote(tSPadNote *note);

int SPad_GetTypeCount(void);
tSPadType *SPad_GetType(int index);
tSPadType *SPad_LookupType(const char *name);
const char *SPadType_GetName(const tSPadType *type);
int SPadType_GetFlags(const tSPadType *type);
int SPadType_GetStoredIndex(const tSPadType *type);
void SPadType_SetStoredIndex(tSPadType *type, int index);
int SPadType_GetFieldCount(const tSPadType *type);
int SPadType_GetNoteCount(const tSPadType *type);
const char *SPadType_GetField(const tSPadType *type, int index);
const char *const *SPadType_GetFields(const tSPadType *type, int *count);
int SPadType_LookupField(const tSPadType *type, const char *name);
tSPadNote *SPadType_GetNote(tSPadType *type, int index);
tSPadType *SPadNote_GetType(const tSPadNote *note);
const char *SPadNote_GetField(const tSPadNote *note, int index);
const char *const *SPadNote_GetFields(const tSPadNote *note, int *count);

/* The simulation parameters given to SPad_Init (read by the quantity audits), or null. */
struct tInfos *SPad_GetSimParam(void);

#ifdef __cplusplus
}
#endif
