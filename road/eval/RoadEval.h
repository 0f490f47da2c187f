/* RoadEval.h - road evaluation services the network model needs: projection of points onto
 * reference-line pieces and junction patches, plane curvature, simple surface points, the
 * flat-earth geographic reference of the road, routes, paths and driving paths. */
#pragma once

#include "RoadTypes.h"

#include <stdio.h>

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
 * Geographic reference (flat earth) and height-map tiles
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadGCS {
    double lat0, lon0;    /* radians, lon0 in [-pi, pi] */
    double h0;
    double xyz0[3];
    double cosLat0;
    double N;             /* radius of curvature in the prime vertical */
    double M;             /* meridian radius of curvature */
    /* Area covered by a height map: south-west and north-east corners (latitude, longitude in
     * radians, elevation; road x, y, z) and the lowest and highest height. */
    double areaLle[2][3];
    double areaXyz[2][3];
    double hMin, hMax;
    int kind;             /* 0 flat earth */
} tRoadGCS;

/* Height map: a float grid of elevation tiles around the reference. */
typedef struct tRoadGCSHM {
    tRoadGCS *gcs;        /* own reference */
    int16_t noData;       /* sample value that means "no data" */
    char *dir;            /* tile directory */
    int nLon, nLat;       /* grid size */
    double lon0, lat0;    /* grid origin (south-west sample), degrees */
    double cell;          /* sample spacing, degrees */
    float *grid;          /* nLat rows of nLon heights, row index growing with latitude */
    double heightOffset;  /* subtracted from every height */
} tRoadGCSHM;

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

/* dir: tile directory, or null for the first road data directory with a readable "HM". */
tRoadGCSHM *GCSNewHM(const char *dir, const double lle[3], const double xyz[3]);
int GCSReadHM(tRoadGCSHM *hm);
double GCSGetHM_Z(const tRoadGCSHM *hm, double x, double y);   /* 2^31: no value */
void GCSDeleteHM(tRoadGCSHM **hm);
/* One tile from an open file: the header is checked before anything is allocated. Fills the
 * tile's size, origin (degrees) and cell size; *samples (caller frees) holds rows x cols heights.
 * 0, or -1 with a message in err (at least 256 bytes) for a broken or truncated tile. */
int roadHMReadTile(FILE *fp, int *cols, int *rows, double *lon0, double *lat0, double *cell,
                   int16_t **samples, char *err);

/* ---------------------------------------------------------------------------------------------
 * Routes: links driven in chosen directions
 * ------------------------------------------------------------------------------------------- */
int roadAddRoute(tRoad *road, int requestedId);
int RoadAddRoute(tRoad *road);
int RoadRouteIdGetRouteObjId(tRoad *road, int routeIdx);
int RoadRouteIsValid(tRoad *road, int id);
int RoadGetNumOfRoutes(tRoad *road);
int RoadRouteObjSetName(tRoad *road, int id, const char *name);
int RoadRouteAddLink(tRoad *road, int id, int linkId, int reverse);
int RoadRouteRemoveLastLink(tRoad *road, int id);
/* lane in route terms (positive: left of the driving direction), s from the section start. */
int RoadRouteAddPathNode(tRoad *road, int id, int sectionIdx, int lane, double s, double tOffset);
int RoadRouteSectionSetSVFac(tRoad *road, int id, int sectionIdx, double a, double b);
int RoadRouteFinish(tRoad *road, int id);
int RoadRouteReverse(tRoad *road, int id);
int RoadRouteSetPathMode(tRoad *road, int id, int mode);
int RoadRouteAutoPath(tRoad *road, int id, int mode);
int roadRouteAddDrvPath(tRoad *road, int id, int requestedId);
int RoadRouteAddDrvPath(tRoad *road, int id);
int RoadRouteRemoveDrvPath(tRoad *road, int id);
int RoadRouteClosed(tRoad *road, int id, double *start, double *length);
int RoadRouteUpdate(tRoad *road);
void RoadDeleteRoute(tRoad *road, int id);
/* Deletes the routes that pass the link, or leave the junction through the arm (8: any arm). */
int roadRouteDeleteInvalidRoutes(tRoad *road, tLink *link, tJunc *junc, int armSlot);
int roadRouteCombat(tRoad *road);

/* ---------------------------------------------------------------------------------------------
 * Lane, user and connection paths
 * ------------------------------------------------------------------------------------------- */
int roadAddLanePath(tRoad *road, int laneId, const tRoadLanePath *def, int requestedId);
int roadAddDefaultLanePath(tRoad *road, int laneId);
int roadAutoAddLanePath(tRoad *road);
int roadAddUserPath(tRoad *road, int linkId, const tRoadUserPath *def, int requestedId);
int RoadAddUserPath(tRoad *road, int linkId, const tRoadUserPath *def);
int roadAddConPath(tRoad *road, int juncId, const tRoadConPath *def, int requestedId);
int RoadAddConPath(tRoad *road, int juncId, const tRoadConPath *def);
int roadAutoAddConPaths2Junc(tRoad *road, int juncId);
int RoadJunctionAutoConPath(tRoad *road, int juncId);
int RoadGetLanePath(tRoad *road, int id, tRoadLanePath *def);
int RoadSetLanePath(tRoad *road, int id, const tRoadLanePath *def);
int RoadGetUserPath(tRoad *road, int id, tRoadUserPath *def);
int RoadSetUserPath(tRoad *road, int id, const tRoadUserPath *def);
int RoadGetConPath(tRoad *road, int id, tRoadConPath *def);
int RoadSetConPath(tRoad *road, int id, const tRoadConPath *def);
int roadDeleteLanePath(tRoad *road, int id);
int RoadDeleteUserPath(tRoad *road, int id);
int RoadDeleteConPath(tRoad *road, int id);
/* Paths whose owner goes: the user paths of a link; every path of a road being deleted. */
void roadDeleteLinkUserPaths(tRoad *road, const tLink *link);
void roadDeleteAllPaths(tRoad *road);

int roadLanePathMvConPath2LanePath(tRoad *road, int oldId, int newId);
int roadLanePathSetUpdate(tRoad *road, int id);
/* mode 0: path s from the path's start, 1: from its end. */
int roadLanePathS2LinkS(tRoad *road, int id, int mode, double *linkS, double s);
int roadLinkS2LanePathS(tRoad *road, int id, int mode, double *pathS, double linkS);
int roadLanePathS2XY(tRoad *road, int id, int mode, double xy[2], double dir[2], double s);
int roadUserPathS2XY(tRoad *road, int id, int mode, double xy[2], double dir[2], double s);
int roadLanePathGetLinkSRange(tRoad *road, int id, double *start, double *end);
int roadUpdateLanePathGeo(tRoad *road, int id);
int roadUpdateUserPathGeo(tRoad *road, int id);
int roadUpdateConPathGeo(tRoad *road, int id);
int roadUpdateLanePathIO(tRoad *road, int id);
int roadUpdateConPathIO(tRoad *road, int id);
int roadUpdateUserPathIO(tRoad *road, int id);
int roadUpdatePaths(tRoad *road);

int roadAddPathToPathList(tRoad *road, int pathId, tRoadPathList *list, double s);
int roadRemovePathFromPathList(tRoad *road, int pathId, tRoadPathList *list);
int roadRemovePathTypeFromPathList(tRoad *road, int type, tRoadPathList *list);
/* which 0: out-list, 1: in-list; null for other object types. */
tRoadPathList *roadPathGetPathList(tRoad *road, int pathId, int which);
/* Newly allocated arrays of path ids (the caller frees them); their count. */
int roadPathGetOutPaths(tRoad *road, int pathId, int **ids, double s);
int roadPathGetInPaths(tRoad *road, int pathId, int **ids, double s);

/* ---------------------------------------------------------------------------------------------
 * Driving paths and path nodes
 * ------------------------------------------------------------------------------------------- */
int roadAddPathNode(tRoad *road, int userPathId, const tRoadPathNode *def, int requestedId);
int RoadAddPathNode(tRoad *road, int userPathId, const tRoadPathNode *def);
int RoadGetPathNode(tRoad *road, int id, tRoadPathNode *def);
int RoadSetPathNode(tRoad *road, int id, const tRoadPathNode *def);
int RoadDeletePathNode(tRoad *road, int id);
int RoadAddPath2DrvPath(tRoad *road, int drvPathId, int pathId);
int roadUpdateDrvPath(tRoad *road, int drvPathId);
int RoadPathGetPossibleOutPaths(tRoad *road, int pathId, int **ids);
int RoadDrvPathGetPossibleOutPaths(tRoad *road, int drvPathId, int **ids);
int RoadDrvPathGetPossibleInPaths(tRoad *road, int drvPathId, int **ids);

#ifdef __cplusplus
}
#endif
