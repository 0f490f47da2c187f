/* RoadRead45.h - the old line-oriented text road format (version 4.5): one road from a start
 * pose and a list of segment, bump, marker and object lines, read from a file or from the lines
 * of a test run's "Road.Definition", and the road defined inside a test run. */
#pragma once

#include "RoadTypes.h"

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Text source of one read: lines (advanced as they are taken) or an open file. */
typedef struct tRoadTxtSource {
    char **lines; /* null-terminated; null when reading a file */
    FILE *file;   /* null when reading lines */
    int tabbed;   /* file lines of an infofile text block: a leading tab, maybe quoted */
} tRoadTxtSource;

/* Body lines read by the last read: 0 at the first body line. */
extern int ObjectListLineNo;

/* 0, or a negative code; -32 when the file cannot be opened. */
int RoadReadFile(tRoad *road, const char *path, const char *digFile);
/* 0, or a negative code; -1 without lines. */
int RoadReadTxt(tRoad *road, char **lines, const char *digFile);
/* The reader proper; digFile (may be null) names a digitised road file that takes precedence
 * over a "DigRoad" line. Refused (-1) while another old-format read is under way. */
int RoadReadX(tRoad *road, tRoadTxtSource *src, const char *digFile);

typedef struct tInfos tInfos;

/* The road of a test run's "Road.Definition" (old text format) with its digitised-road settings,
 * movie strips, the closing junction of a loop and the routes "Route" and "ReverseRoute":
 * 0 or more (adding the link to "Route"), or a negative code. */
int RoadReadDefIs45Inf(tRoad *road, tInfos *testRun);
/* Marks a route over the single link as a closed loop; 1 when it did, else 0. */
int check45ClosedLoop(tRoad *road, int junctionAdded, int routeId);

#ifdef __cplusplus
}
#endif
