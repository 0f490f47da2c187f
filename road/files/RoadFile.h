/* RoadFile.h - reading the road of a test run (a road file it names or the road keys it holds).
 * In this build the reader is not there yet: RoadReadInf refuses every road with a clear error. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;

/* A test run (naming a road file or holding the road keys behind "Road.") or a road file.
 * 0, or the code of the first fatal failure (recorded in the road's error list). */
int RoadReadInf(tRoad *road, tInfos *inf);

#ifdef __cplusplus
}
#endif
