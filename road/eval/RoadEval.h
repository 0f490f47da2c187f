/* RoadEval.h - road evaluation services the network model needs: projection of points onto
 * reference-line pieces and junction patches, plane curvature, simple surface points, and the
 * flat-earth geographic reference of the road. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Projection onto reference lines and junction patches
 * ------------------------------------------------------------------------------------------- */
/* Foot point of xy on one piece: st = (b, t). margins (left, right) widen the piece's lateral
 * range and may be null. Result: iterations used (1 or more), -1 not found, -2 t outside the
 * widened range. */
int roadNode2Dxy2st(const tRoadNode2D *node, int maxIter, const double margins[2],
                    const double xy[2], double st[2], double tol, double start);
/* xy onto a reference line; sHint (or null) names the piece to try first; margin < 0: no lateral
 * limit. 0 found, -1 otherwise. */
int roadRefLineXY2ST(const tRefLine *line, const double xy[2], double st[2], const double *sHint,
                     double margin);
/* Outer limits of the link that owns the line at s: left t, right t. */
int roadRefLineGetLatLimits(tRoad *road, const tRefLine *line, double *left, double *right,
                            double s);
/* Plane curvature (1/m, positive to the left) of a piece at a = piece start s - s. */
double roadCalcCurveXY(const tRoadNode2D *node, double a);

int roadBPMxy2uv(const tBPM *bpm, int maxIter, const double uv0[2], const double xy[2],
                 double uv[2], double tol);
int roadCalcBPM(const tBPM *bpm, double xyz[3], double normal[3], double u, double v);
int roadCalcdBPMdu(const tBPM *bpm, double out[3], double u, double v);
int roadCalcdBPMdv(const tBPM *bpm, double out[3], double u, double v);
int roadCalcdBPMdu_2D(const tBPM *bpm, double out[2], double u, double v);
int roadCalcdBPMdv_2D(const tBPM *bpm, double out[2], double u, double v);

/* Points without lanes, slopes or bumps: heading is (dx, dy, 0). */
int roadRefLineGetSimpleXYZ(tRoad *road, const tRefLine *line, double xyz[3], double normal[3],
                            double heading[3], double s, double t);
int roadLinkGetSimpleXYZ(tRoad *road, const tLink *link, double xyz[3], double normal[3],
                         double heading[3], double s, double t);
int roadJuncGetBPMSimpleXYZ(const tJunc *junc, const tBPM *bpm, double xyz[3], double normal[3],
                            double u, double v);

/* ---------------------------------------------------------------------------------------------
 * Geographic reference (flat earth)
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadGCS {
    double lat0, lon0;    /* radians */
    double h0;
    double xyz0[3];
    double cosLat0;
    double N;             /* radius of curvature in the prime vertical */
    double M;             /* meridian radius of curvature */
    int kind;             /* 0 flat earth */
} tRoadGCS;

/* lle: latitude and longitude in degrees, elevation. */
tRoadGCS *GCSNew(const double xyz[3], const double lle[3], int kind);
void GCSDelete(tRoadGCS *gcs);
int roadlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3]);   /* radians; lle wrapped */
int roadxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3]);
int GCSlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3]);    /* lle turned to radians */
int GCSxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3]);
int RoadSetGCS(tRoad *road, int kind, const double xyz[3], const double lle[3]);
int RoadGetGCS(const tRoad *road, int *kind, double xyz[3], double lle[3]);
void RoadDeleteGCS(tRoad *road);
int Roadlle2xyz(tRoad *road, double lle[3], double xyz[3]);
int Roadxyz2lle(tRoad *road, const double xyz[3], double lle[3]);

/* ---------------------------------------------------------------------------------------------
 * Routes: links driven in chosen directions
 * ------------------------------------------------------------------------------------------- */
int roadAddRoute(tRoad *road, int requestedId);
int RoadAddRoute(tRoad *road);
int RoadRouteIdGetRouteObjId(tRoad *road, int routeIdx);
int RoadRouteIsValid(tRoad *road, int id);
int RoadGetNumOfRoutes(tRoad *road);
int RoadRouteObjSetName(tRoad *road, int id, const char *name);
int RoadRouteAddLink(tRoad *road, int id, int linkId, int backwards);
int RoadRouteReverse(tRoad *road, int id);
int RoadRouteSectionSetSVFac(tRoad *road, int id, int sectionIdx, double a, double b);
int RoadRouteFinish(tRoad *road, int id);
int RoadRouteClosed(tRoad *road, int id, double *start, double *length);
int RoadRouteUpdate(tRoad *road);
void RoadDeleteRoute(tRoad *road, int id);
/* Deletes the routes that pass the link or the junction arm (slot 8: any arm); 0. */
int roadRouteDeleteInvalidRoutes(tRoad *road, tLink *link, tJunc *junc, int armSlot);

/* ---------------------------------------------------------------------------------------------
 * Lane and connection paths the network keeps in step with lanes and junctions
 * ------------------------------------------------------------------------------------------- */
int roadAddDefaultLanePath(tRoad *road, int laneId);
int roadDeleteLanePath(tRoad *road, int lanePathId);
int roadLanePathMvConPath2LanePath(tRoad *road, int fromId, int toId);
int roadAutoAddConPaths2Junc(tRoad *road, int juncId);
int RoadDeleteConPath(tRoad *road, int id);
int roadUpdatePaths(tRoad *road);

#ifdef __cplusplus
}
#endif
