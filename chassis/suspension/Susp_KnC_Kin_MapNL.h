// Susp_KnC_Kin_MapNL.h — the kinematics kind "MapNL": the motion of a wheel carrier and its element
// lengths as one to three characteristic maps over the own compression, the steering rack and the
// opposite wheel's compression, read from a KnC parameter file (or made by the legacy mapping-file
// reader), mirrored to the other wheel side where needed and evaluated as equidistant splines.
#pragma once

#include "MapData.h"
#include "Spline.h"
#include "Spline2D.h"
#include "Susp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One wheel side's instance; it owns its splines (ten components, kinematic-quantity order, the
   first argument of every 2D map the own compression). */
typedef struct tSuspKnC_Kin_MapNL {
    int UseSteer;   /* layouts 2 and 4: the second argument is the steering rack, else q1 */
    int SteerFirst; /* layouts 3 and 6: the steering map comes before the q1 - q0 map */
    int OldArgForm; /* version-1 three-word form: the second 1D map reads keys with suffix 2 */
    int Type;       /* map layout 1..8; 0 evaluates nothing */
    tSpline_f *Map1D[3];
    tSpline2D_f *Map2D[2];
} tSuspKnC_Kin_MapNL;

tSuspKnC_Kin_MapNL *KnC_Kin_MapNL_Init(int type); /* zero-filled, with Type */

/* The map readers fill Map1D[m] or Map2D[m] of an instance whose layout is set; 0, or -1 after
   their message with the slot left empty. */
int Read_Susp_KnC_MapNL_1D(int m, tSuspKnC_Kin_MapNL *mdl, const char *msgpre, struct tInfos *inf, tSuspKnC_Prep prep);
int Read_Susp_KnC_MapNL_2D(int m, tSuspKnC_Kin_MapNL *mdl, const char *msgpre, struct tInfos *inf, tSuspKnC_Prep prep);

/* The map of one side turned into the other side's (ty, rx, rz negated); reverse also reflects the
   second axis (a steering-rack argument). The handle then refers to a new data set. */
void Kin_Mirror_Self2Opposite(tMData **md, int reverse);
/* Re-samples a map of ten values per point on an equidistant grid (at least 17 points per axis)
   through a cubic spline. 0; -1 after a message, with the data set deleted. */
int MakeAquiMap(tMData **md, const char *msgpre);

#ifdef __cplusplus
}
#endif
