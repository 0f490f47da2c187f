/* RoadTrajectory.h - trajectories of barriers and road markings: their course in world x and y
 * as chains of cubic pieces over arc length, built on request and rebuilt by the update pass,
 * and the lateral position of an offset-defined marking or barrier at a station. */
#pragma once

#include "RoadTypes.h"
#include "RoadCurve.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One cubic piece: x(v) = x[0] + x[1] v + x[2] v^2 + x[3] v^3 with v = u - u0, y alike. The
 * last piece of a trajectory has du 0 and holds the end point and the end derivative. */
typedef struct tRoadTrjPiece {
    double u0;
    double du;
    double x[4];
    double y[4];
} tRoadTrjPiece;

typedef struct tRoadTrajectory {
    double s0, s1; /* the object's evaluated range on its reference line */
    double spare;
    double length; /* arc length at the start of the last piece */
    int flag;      /* always 1 */
    int nPieces;
    tRoadTrjPiece *pieces;
} tRoadTrajectory;

typedef struct tRoadTrajectoryList {
    double length; /* sum of the trajectory lengths */
    int count;
    tRoadTrajectory *trj;
    int capacity;
} tRoadTrajectoryList;

struct tRoadSensorObj;

/* Lateral position t of an offset-defined marking or barrier at station s. */
double roadGetTrackT(tRoad *road, const tRoadObj *lineObj, int objId, const struct tRoadSensorObj *obj, double s);
/* 0; -1 without a spline or knots (pieces freed, count 0); -4 without memory. */
int cpSpline2Trj(const tRoadSpline2D *spline, tRoadTrajectory *trj);
/* 0, or -1 when u lies outside the trajectory. tangent and curvature may be null (curvature
 * needs the tangent). */
int roadEvalTrajectory(tRoad *road, const tRoadTrajectory *trj, double xy[2], double tangent[2], double *curvature,
                       double u);
/* The trajectory at u projected onto the road: xyz[2] holds the height hint on entry. */
int roadGeoEvalTrajectory(tRoad *road, const tRoadTrajectory *trj, double xyz[3], double normal[3], double tangent[3],
                          double lateral[3], double u, double *curvature);
/* 1 built by sampling, 0 from the object's points, -1 wrong kind, interpolation or failed
 * spline, -4 without memory. */
int roadCreateSensorObjTrajectory(tRoad *road, int objId, double step);
void roadDeleteTrajectoryList(tRoadTrajectoryList **list);
/* Sum of the lengths (mode 1: s extents); *lengths newly allocated, one per trajectory. */
double roadTrajectoryListLen(const tRoadTrajectoryList *list, int mode, int *count, double **lengths);

#ifdef __cplusplus
}
#endif
