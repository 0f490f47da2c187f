/* RoadFile.h - road files in the current infofile format: reading a road file, a test run that
 * names one or holds the road keys itself, the value tokenizer of the format, the readers of the
 * network, paths, routes, areas and placed objects, and the writer. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;

/* ---------------------------------------------------------------------------------------------
 * Reading
 * ------------------------------------------------------------------------------------------- */
/* A test run (naming a road file or holding the road keys behind "Road.") or a road file.
 * 0, or the code of the first fatal failure (recorded in the road's error list).
 * Limits of a link, beyond which it is refused with a message naming it: a reference line of at
 * most 1000 km, at most ROAD_MAX_SEGMENTS (500,000) segments, turns of at most 3600 degrees. */
int RoadReadInf(tRoad *road, tInfos *inf);
/* A road file by name, found through the road data directories. */
int RoadReadInfoFile(tRoad *road, const char *path);

/* 1 accepted, 0 refused with the reason in message (at least 256 bytes). prefix may be null. */
int checkFileIdent(tRoad *road, tInfos *inf, const char *prefix, const char *product, char *message);
int readGeneral(tRoad *road, tInfos *inf, const char *prefix);
/* The object id of "<key>.ID" when bit 0 of the feature word is set; -1 otherwise. */
int getId2Use(int features, tInfos *inf, const char *key);

/* Value tokenizer: each call takes one value at *cursor and moves the cursor behind it. */
int readString(char **out, char **cursor);
int readStrVal(char **out, char **cursor);
int readIntVal(int *out, char **cursor);
int readDblVal(double *out, char **cursor);

/* Network, paths, routes and objects (keys are whole keys of the element). */
int readJunctionRefLines(tRoad *road, tInfos *inf, const char *juncKey, int juncId);
int readSegment(tRoad *road, tInfos *inf, const char *segKey, int lineId);
int readLanes(tRoad *road, tInfos *inf, const char *sectionKey, int lsId, int side);
int readLateralOffset(tRoad *road, tInfos *inf, const char *key, int parentId);
void readLinkZProfile(tRoad *road, tInfos *inf, const char *linkKey, int linkId, int kind);
int readBumps(tRoad *road, tInfos *inf, const char *parentKey, int parentId);
int readMarker(tRoad *road, tInfos *inf, const char *parentKey, int parentId);
int readSensorObjects(tRoad *road, tInfos *inf, const char *parentKey, int parentId);
int readBridge(tRoad *road, tInfos *inf, const char *key, int parentId);
int readTunnel(tRoad *road, tInfos *inf, const char *key, int parentId);

/* Older forms (the conversion of 5.x networks, old sign names and the road inside a test run)
 * are declared in RoadLegacyConvert.h and RoadRead45.h. */

/* ---------------------------------------------------------------------------------------------
 * Writing
 * ------------------------------------------------------------------------------------------- */
/* The road's keys into an infofile handle, behind "<prefix>." when prefix is given. 0, or -1
 * when a key could not be set or a value did not fit (the road's error list says which). */
int RoadWriteInf(tRoad *road, tInfos *inf, const char *prefix);
/* A whole road file; -1 when it cannot be written. */
int RoadWriteFile(tRoad *road, const char *path, const char *prefix);
/* Rewrites a test run with its road as "Road." keys; 0, or 1 with the old file left as it was. */
int RoadConvertInfoFile(const char *path);

#ifdef __cplusplus
}
#endif
