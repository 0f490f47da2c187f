/* RoadBinDig.h - the binary digitised-road file ("DIGROAD"): conversion from a text point list,
 * reading its points into an external file record, and reading its descriptive header. All
 * numbers of the file are big-endian. */
#pragma once

#include "RoadTypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Descriptive header of a binary digitised-road file. */
typedef struct tRoadBinFileInfo {
    double gcsFr0[3];   /* geo reference position in the road frame */
    double gcsWgs84[3]; /* the same position in WGS84 */
    double widthLeft;
    double widthRight;
    double startDir;
    double smooth[3];
    int gcsMode; /* -1 for none or unknown */
    int nPoints; /* the count word of the first block */
    char name[32];
    char version[8];
    char txt[256];
} tRoadBinFileInfo;

/* Converts a text source into a binary file: 0, -32 (a file cannot be opened or written), -1 (no
 * usable column line). The target is replaced only by a complete file. Texts may be empty; each
 * non-empty one, and each width and start direction of 0 or more, replaces the source's. */
int roadCreateBinDigFile(const char *srcPath, const char *dstPath, float widthLeft, float widthRight,
                         const char *version, const char *name, const char *txt, float startDir, const char *lic);
/* Reads the points of an open binary file (at its start) into a record: 0, or -36 for a header
 * that is refused or a file cut short. */
int roadReadBinDigFile(tRoad *road, FILE *fp, tRoadExtFile *rec);
/* 0, -32 when the file cannot be opened, -36 when it is no readable binary digitised road. */
int RoadGetBinFileInfo(const char *path, tRoadBinFileInfo *info);

#ifdef __cplusplus
}
#endif
