// Car_Susp_KnC_MapNL_ASCII.h — the reader of legacy kinematics-and-compliance mapping files
// ("Velmotra-KnCMapping 3", also versions 1 and 2 and the words "SuspMapping" and "ChassisMapping"):
// tables of both wheels of one axle measured on a rig, turned into one "MapNL" kinematics model and,
// with compliance data, one "CoeffConstFr1"/"CoeffConstFr2" compliance model of the axle.
// Car_SuspMod_KnC_New_SuspMapping_ASCII (Susp.h) is the entry; reads must not overlap.
#pragma once

#include <stdio.h>

#include "Susp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* fileName relative to the project's "Chassis" directory. 0; -1 failure, -2 the identification
   names another kind of file, -3 an unsupported version. Needs the line buffer of the entry. */
int Read_SuspMapping_ASCII(struct tInfos *inf, tSuspAxle *axle, const char *fileName);
/* The next line that is neither blank nor a comment, without its line end; null at the end. */
char *get_next_line(FILE *fp);
/* -1 (after its messages) when count1 <= 1, or when minCount2 >= 0 and count2 < minCount2; else 0. */
int CheckDim(int count1, int count2, int minCount2, const char *name, const char *fileName);

#ifdef __cplusplus
}
#endif
