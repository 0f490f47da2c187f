/* RoadCRG.h - OpenCRG road surface files: the reading state of one file with its includes, and
 * the reader that reduces a file to a resampled reference line, the elevation series of its centre
 * long section and a height grid relative to that centre line. */
#pragma once

#include "RoadTypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One option or modifier, indexed by its id. */
typedef struct tRoadCRGOpt {
    int id;
    int isInt;
    double dValue;
    int iValue;
    int set;
} tRoadCRGOpt;

typedef struct tRoadCRGOptList {
    int count;
    tRoadCRGOpt *entries;
} tRoadCRGOptList;

/* One long section: heights at a fixed lateral position v, one per data record. */
typedef struct tRoadCRGLongSection {
    double v; /* position; the key while sections are defined by number */
    int channel;
    double *values;
} tRoadCRGLongSection;

/* One channel of the reference line (x, y, u, heading, slope or banking). */
typedef struct tRoadCRGChannel {
    int present;
    int channel;
    double start, end; /* header values */
    double increment;  /* u only */
    double *values;
} tRoadCRGChannel;

/* Header flag bits. */
enum {
    CRG_END_X = 1,
    CRG_END_Y = 2,
    CRG_LS_AT_V = 4,
    CRG_LS_BY_NUMBER = 8,
    CRG_END_SLOPE = 16,
    CRG_END_BANKING = 32,
    CRG_END_Z = 64,
    CRG_START_Z = 128,
    CRG_END_PHI = 256,
    CRG_START_PHI = 512
};

/* Option and modifier ids that change the result. */
enum {
    CRG_MOD_SCALE_Z_GRID = 21,
    CRG_MOD_SCALE_SLOPE = 22,
    CRG_MOD_SCALE_BANKING = 23,
    CRG_MOD_SCALE_LENGTH = 24,
    CRG_MOD_SCALE_WIDTH = 25
};

typedef struct tRoadCRG {
    int nChannels;
    int recordSize; /* bytes or characters of one data record */
    int isDouble;
    int isFormatted;
    int section; /* header section being read */
    int nRecords;
    int capacity;      /* of every per-record array */
    double *recValues; /* values of the current record, one per channel */
    unsigned char *binRecord;
    unsigned flags; /* CRG_* header flags */
    int nLongSections;
    int longSectionCapacity;
    tRoadCRGLongSection *longSections; /* ascending v */
    double vRight, vLeft, vIncrement;
    tRoadCRGChannel x, y, u, phi, slope, banking;
    double startZ, endZ;
    double *elevation; /* reference elevation, one per record */
    tRoadCRGOptList options;
    tRoadCRGOptList modifiers;
    /* running values of the data block */
    double distMin, distMax, distTotal;
    double uDiffMin, uDiffMax;
    /* the first failure of the file, for the message of the reader */
    int lineNo;
    char error[256];
} tRoadCRG;

/* Reads an OpenCRG file into an external file record: 0, -1 (file refused), -11 (no grid). */
int readCRGFile(tRoad *road, FILE *fp, tRoadExtFile *rec);
/* Parses header and data of one file (includes read into the same state): 0 or -1. */
int crg_AddFile(FILE *fp, tRoadCRG *crg);
/* Mode 0 appends a line to the include name, mode 1 reads the named file; other modes do nothing. */
int crg_IncludeFile(tRoadCRG *crg, const char *text, int mode);
/* Position just after word (case-insensitive, before any '!'), leading blanks skipped; or null. */
const char *crg_FindToken(const char *text, const char *word);
int crg_SetOptMode(tRoadCRG *crg, int id, const char *value);
int crg_SetOptModeInt(tRoadCRGOptList *list, int id, int value);
void crg_InitOptMode(tRoadCRGOptList *list);
void crg_Delete(tRoadCRG *crg);

#ifdef __cplusplus
}
#endif
