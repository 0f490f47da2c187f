// Junction.h — rewriting the road point list at crossings the course passes more than once (from
// the junction table, or on the running driver's request), the cutting point of two polyline
// segments, and the repetition of s-indexed lists over the laps of a course driven in laps.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tKVTDrv;

/* Rewrites the road points by the junction table; errors go to the error index. */
void KVTDrv_Junction(struct tKVTDrv *drv);

/* Where segment B (points iB, iB+1 of xB, yB) crosses the line of segment A (iA, iA+1 of xA, yA):
   side +1 when B runs to the left of A, -1 to the right, 0 parallel; ahead 0 when B starts on the
   side it moves to. 0, or 1 when both segments are degenerate. */
int KVTDrv_GetCuttingPoint(struct tKVTDrv *drv, const float *xA, const float *yA, const float *xB, const float *yB,
                           int iA, int iB, double *xc, double *yc, int *side, int *ahead);

/* Repeats the first-lap part of an s-indexed list (counted arrays of *count entries) over the
   following laps, each lapLength further, up to the end of the road points. */
void KVTDrv_AddPoints(struct tKVTDrv *drv, float **sList, float **vList, int *count, double lapLength);

#ifdef __cplusplus
}
#endif
