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
int roadNode2Dxy2st(const tRoadNode2D *node, int maxIter, const double margins[2], const double xy[2], double st[2],
                    double tol, double start);
/* xy onto a reference line; sHint (or null) names the piece to try first; margin < 0: no lateral
 * limit. 0 found, -1 otherwise. */
int roadRefLineXY2ST(const tRefLine *line, const double xy[2], double st[2], const double *sHint, double margin);
/* Carriageway borders of the link that owns the line at s: left t, right t. */
int roadRefLineGetLatLimits(tRoad *road, const tRefLine *line, double *left, double *right, double s);
/* Plane curvature (1/m, positive to the left) of a piece at a = piece start s - s. */
double roadCalcCurveXY(const tRoadNode2D *node, double a);

int roadBPMxy2uv(const tBPM *bpm, int maxIter, const double uv0[2], const double xy[2], double uv[2], double tol);
int roadCalcBPM(const tBPM *bpm, double xyz[3], double normal[3], double u, double v);
int roadCalcdBPMdu(const tBPM *bpm, double out[3], double u, double v);
int roadCalcdBPMdv(const tBPM *bpm, double out[3], double u, double v);
int roadCalcdBPMdu_2D(const tBPM *bpm, double out[2], double u, double v);
int roadCalcdBPMdv_2D(const tBPM *bpm, double out[2], double u, double v);

/* Points without lanes, slopes or bumps: heading is (dx, dy, 0). */
int roadRefLineGetSimpleXYZ(tRoad *road, const tRefLine *line, double xyz[3], double normal[3], double heading[3],
                            double s, double t);
int roadLinkGetSimpleXYZ(tRoad *road, const tLink *link, double xyz[3], double normal[3], double heading[3], double s,
                         double t);
int roadJuncGetBPMSimpleXYZ(const tJunc *junc, const tBPM *bpm, double xyz[3], double normal[3], double u, double v);

/* ---------------------------------------------------------------------------------------------
 * Interpolation kernels on grids: the caller gathers the samples around the query point
 * ------------------------------------------------------------------------------------------- */
/* Corners: z0 at (x0, y0), z1 at (x1, y0), z2 at (x0, y1), z3 at (x1, y1). */
double roadBilinearInterpolation(const double xb[2], const double yb[2], const double z[4], double x, double y);
/* Catmull-Rom through samples at -1, 0, 1, 2; t runs from p[1] (0) to p[2] (1). */
double roadCubicInterpolation(const double p[4], double t);
/* grid[row][column]: a runs along the rows (over a row's four entries), b across the rows. */
double roadBiCubicInterpolation(const double grid[4][4], double a, double b);
double roadTriCubicInterpolation(const double grids[4][4][4], double a, double b, double c);
/* Here a runs across the rows and b along them; derivatives per unit of the cell coordinate. */
double roadBiCubicInterpolationAndSlope(const double grid[4][4], double *dA, double *dB, double a, double b);
/* Hermite records (f0, f1, g0, g1): values at 0 and 1, then derivatives there. */
double roadCubicInterpolation_fm(const double f[4], double t);
double roadBiCubicInterpolation_fm(const double f[4][4], double a, double b);
double roadBiCubicInterpolationAndSlope_fm(const double f[4][4], double *dA, double *dB, double a, double b);

/* ---------------------------------------------------------------------------------------------
 * Evaluation handles: where on the road a user's points lie and what the road is like there
 * ------------------------------------------------------------------------------------------- */
/* Output mask bits of a handle. */
enum {
    ROAD_EVAL_NORMAL = 0x001,
    ROAD_EVAL_TANGENT = 0x002,
    ROAD_EVAL_LATERAL = 0x004,
    ROAD_EVAL_SLOPE = 0x008,
    ROAD_EVAL_CAMBER = 0x010,
    ROAD_EVAL_CURVEXY = 0x020,
    ROAD_EVAL_CURVEZ = 0x040,
    ROAD_EVAL_FRICTION = 0x080,
    ROAD_EVAL_WIDTH = 0x100,
    ROAD_EVAL_LANES = 0x200
};

/* Bump mask bits of a handle. */
enum {
    ROAD_BUMPS_ALL = 0x01,
    ROAD_BUMPS_FRICTION = 0x02,
    ROAD_BUMPS_BEAM = 0x04,
    ROAD_BUMPS_WAVE = 0x08,
    ROAD_BUMPS_CONE = 0x10,
    ROAD_BUMPS_MESHFILE = 0x20,
    ROAD_BUMPS_MESH = 0x40,
    ROAD_BUMPS_LATPROFILE = 0x80,
    ROAD_BUMPS_NOELEV = 0x400,
    ROAD_BUMPS_NOSLOPE = 0x800,
    ROAD_BUMPS_NOCAMBER = 0x1000
};

/* Error codes of the evaluation calls. */
enum {
    ROAD_EVAL_ERR_NOHANDLE = -111,
    ROAD_EVAL_ERR_NOROAD = -110,
    ROAD_EVAL_ERR_NOROUTE = -112,
    ROAD_EVAL_ERR_NOTFOUND = -120,
    ROAD_EVAL_ERR_LINKID = -121,
    ROAD_EVAL_ERR_REFLINEID = -122,
    ROAD_EVAL_ERR_UNFINISHED = -6
};

/* Projection kept per junction arm by the bump evaluation inside a junction. */
typedef struct tRoadEvalArmCache {
    int node; /* reference-line piece of the arm's link, -1: unknown */
    double s, t;
} tRoadEvalArmCache;

typedef struct tRoadEvalSpare {
    void *ref;
    int value;
} tRoadEvalSpare;

/* A user's evaluation handle. Places: nowhere (no link, no junction), on a link, in a junction. */
typedef struct tRoadEval {
    tRoad *road;       /* not owned */
    char *name;        /* owned copy */
    int bumpMask;      /* > 0: bumps after every found point; ROAD_BUMPS_* */
    int outMask;       /* ROAD_EVAL_* */
    int derivs;        /* outMask & 0x3f: height derivatives wanted */
    unsigned nEval;    /* evaluation calls */
    unsigned nGlobal;  /* global searches */
    int heightSel;     /* the global search chooses overlapping candidates by height */
    int dirHint;       /* 1: moving towards increasing s (or left the link at its end) */
    int onRoad;        /* 0 beyond the outer limits, 1 on the road, 2 left, 3 right margin */
    double xyz[3];     /* last point: query x, y and the road height */
    double heading[3]; /* unit direction of travel (dx, dy, 0) */
    double dzdx, dzdy; /* height gradient in the plane */
    double gradSpare[2];
    double tLeft, tRight;   /* carriageway borders at the point */
    double dtLeft, dtRight; /* their slopes in s */
    double tLeftM, tRightM; /* outer limits */
    double margin[2];       /* lateral acceptance beyond a piece's range: left, right */
    tJunc *junc;            /* current junction, none on a link */
    int lastJuncId;         /* index of the junction last found */
    tBPM *bpm;              /* current surface patch */
    int arm;                /* current arm slot, -1 */
    double u, v;            /* patch parameters of the last point in a junction */
    double bpmHeading;      /* rad, heading of the patch v-direction (curvatures wanted) */
    tRoadEvalArmCache armCache[ROAD_MAX_JARMS];
    double lsS, subS; /* s offsets in the lane section and in its piece */
    double tOffset;   /* t of the lane offset line */
    int lastLinkId;   /* index of the link last found */
    tLink *link;      /* current link, none in a junction */
    tLaneSection *ls;
    tLSPiece *sub;
    int lsSlot, subIdx; /* the last lane section's slot in its link and its piece, -1 */
    int node;           /* current reference-line piece, -1 */
    int zpIdx[3];       /* last elevation, slope and camber piece */
    double s, t;        /* on the current link's reference line */
    double dzds, dzdt;
    double curvS, curvT; /* vertical curvature along s and across */
    tRoadEvalSpare spare[5];
    /* route state */
    tRoadRoute *route;
    int section;     /* current route section, -1 */
    int pathIdx;     /* current path node of that section, -1 */
    int against;     /* 1: the current section runs against its link */
    int forwardMove; /* the last placement moved towards increasing route s */
    double routeS, routeT;
    double pathT;     /* path offset at route s (path flag) */
    double pathSlope; /* its slope dt/ds */
    int pathMode;     /* 1: t measured from the route's path */
    double friction;
} tRoadEval;

typedef struct tRoadGeoEvalResult {
    double xyz[3];
    double normal[3];
    int onRoad;
    int inJunction;
    double friction;
} tRoadGeoEvalResult;

typedef struct tRoadGeoEvalExtResult {
    double xyz[3];
    double st[2];
    double normal[3];
    double forward[3];
    double lateral[3];
    double friction;
    int onRoad;
    int inJunction;
    int linkId;
    int juncId;
} tRoadGeoEvalExtResult;

typedef struct tRoadGlobalEvalResult {
    double xyz[3];
    double normal[3];
    int onRoad;
    int inJunction;
    double friction;
    int id; /* junction index in a junction, else link index; -1 neither */
} tRoadGlobalEvalResult;

typedef struct tRoadLinkGeoEvalPos {
    int id;     /* link index, or the object id of a reference line */
    int stMode; /* not 0: at st, 0: at xyz */
    double st[2];
    double xyz[3];
} tRoadLinkGeoEvalPos;

typedef struct tRoadLinkGeoEvalResult {
    double xyz[3];
    double normal[3];
    double tangent[3];
    double lateral[3];
    double st[2];
    double curveXY;
    double widthLeft, widthRight;
    int onRoad;
    double slope;
    double camber;
    double curveZ;
} tRoadLinkGeoEvalResult;

typedef struct tRoadLaneEvalPos {
    double xyz[3];
    double dir[2]; /* direction of travel; only its sign against the line matters */
} tRoadLaneEvalPos;

typedef struct tRoadLaneEvalLane {
    double width;
    double tCentre; /* to the left of the direction of travel */
    int type;
    int index;
} tRoadLaneEvalLane;

typedef struct tRoadLaneEvalResult {
    int nLeft, nRight;
    int laneIdx;
    int rightSide;
    int linkObjId;
    int lsObjId;
    int laneObjId;
    double dsToEnd;
    double dsFromStart;
    double distLeft, distRight;
    tRoadLaneEvalLane left[ROAD_MAX_LANES];
    tRoadLaneEvalLane right[ROAD_MAX_LANES];
} tRoadLaneEvalResult;

typedef struct tRoadBumpEvalIn {
    double a, b; /* relative position in the bump, each in [0, 1] */
    int bumpId;
    int alone; /* evaluate that bump kind only, without the profiles */
} tRoadBumpEvalIn;

typedef struct tRoadBumpEvalResult {
    double xyz[3];
    double normal[3];
} tRoadBumpEvalResult;

typedef struct tRoadLimEvalIn {
    double xyz[3];
    double dir[2]; /* direction the limits are seen in */
} tRoadLimEvalIn;

/* Lateral limits beside a point from the line tracks (markings, barriers) of its link. */
typedef struct tRoadLimEvalResult {
    double s, t;
    double dist[2];    /* distances to the two limits, 0 where there is none */
    double tangent[3]; /* direction of the reference line */
    double lateral[3]; /* to its left */
    int objId[2];      /* the objects making the limits, -1 where there is none */
} tRoadLimEvalResult;

tRoadEval *RoadNewRoadEval(tRoad *road, int bumpMask, int outMask, const char *name);
void RoadDeleteRoadEval(tRoadEval *h);
void RoadResetRoadEval(tRoadEval *h, tRoad *road);
void RoadResetMaskRoadEval(tRoadEval *h, tRoad *road, int bumpMask, int outMask);
int RoadEvalGetStat(const tRoadEval *h, unsigned stat[2]);

int RoadGeoEval(tRoadEval *h, const char *prefix, const double xyz[3], tRoadGeoEvalResult *res);
int RoadGeoEvalExt(tRoadEval *h, const char *prefix, const double xyz[3], tRoadGeoEvalExtResult *res);
int RoadLinkGeoEval(tRoadEval *h, const char *prefix, const tRoadLinkGeoEvalPos *pos, tRoadLinkGeoEvalResult *res);
int RoadRefLineGeoEval(tRoadEval *h, const char *prefix, const tRoadLinkGeoEvalPos *pos, tRoadLinkGeoEvalResult *res);
int RoadGlobalEval(tRoad *road, const double xyz[3], tRoadGlobalEvalResult *res);
int RoadLaneEval(tRoadEval *h, const char *prefix, const tRoadLaneEvalPos *pos, tRoadLaneEvalResult *res);
int RoadBumpEval(tRoadEval *h, const tRoadBumpEvalIn *in, tRoadBumpEvalResult *res);
/* The nearest limit on either side of the point; the first is the one on the left when the
 * direction points to the left of the reference line (or along it), else the one on the right.
 * 0, -1 when the point is not found, -111, -110, -6. */
int RoadLimEval(tRoadEval *h, const tRoadLimEvalIn *in, tRoadLimEvalResult *res);

/* ---------------------------------------------------------------------------------------------
 * Route evaluation on the route bound to a handle
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadRouteEvalIn {
    double s, t;    /* st mode: the point; point mode: s is the estimate */
    double x, y, z; /* point mode */
} tRoadRouteEvalIn;

typedef struct tRoadRouteLane {
    double width;
    double tCentre; /* route terms */
    int type;
    int direction; /* +1: traffic in the route direction */
    int index;
} tRoadRouteLane;

typedef struct tRoadRouteEvalResult {
    double xyz[3];
    double normal[3];
    double tangent[3];
    double lateral[3];
    double st[2]; /* route s and t (t from the path with the path flag) */
    double curveXY;
    double widthLeft, widthRight;
    int onRoad;
    double slope;
    double camber;
    double curveZ;
    double friction;
    int laneCountLeft, laneCountRight;
    int laneIndex;
    int onRightSide;
    tRoadRouteLane lanesLeft[ROAD_MAX_LANES];
    tRoadRouteLane lanesRight[ROAD_MAX_LANES];
} tRoadRouteEvalResult;

typedef struct tRoadRouteEvalExtResult {
    double xyz[3];
    double normal[3];
    double tangent[3];
    double lateral[3];
    double st[2];
    double curveXY;
    double widthLeft, widthRight;
    double slope;
    double camber;
    double curveZ;
    double friction;
    double pathT;
    double distToLinkEnd; /* negative inside a junction transit */
    double sInSection;
    double sectionS;
    double linkEndS;
    int onRoad;
    tRoadLaneEvalResult lanes;
    int inJunction;
    int linkId;
    int juncId;
    int nextJuncId;
} tRoadRouteEvalExtResult;

/* The fields of tRoadRouteEvalResult before its lane lists, in the same order. */
typedef struct tRoadRoutePointResult {
    double xyz[3];
    double normal[3];
    double tangent[3];
    double lateral[3];
    double st[2];
    double curveXY;
    double widthLeft, widthRight;
    int onRoad;
    double slope;
    double camber;
    double curveZ;
    double friction;
} tRoadRoutePointResult;

/* Binds a route (route id) to a handle; pathFlag: t measured from the route's path. 0, or 1 when
 * the path flag is set but the route has no sections (bound without path). */
int RoadEvalSetRoute(tRoadEval *h, int routeId, int pathFlag);
int RoadEvalGetRoute(const tRoadEval *h);
/* mode 1 or 2: the route point at x, y, z near the estimate s; else the point at (s, t). */
int RoadRouteEval(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in, tRoadRouteEvalResult *res);
/* RoadRouteEval for a caller that takes no lane lists: the same values as its result's first
   fields, without filling (and clearing) the lists. */
int RoadRouteEvalPoint(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in,
                       tRoadRoutePointResult *res);
int RoadRouteEvalExt(tRoadEval *h, const char *prefix, int mode, const tRoadRouteEvalIn *in,
                     tRoadRouteEvalExtResult *res);
/* RoadRouteEvalExt on h, then RoadRouteEvalPoint on the second handle (with its own masks and
   driving path) at the same input, for a position (modes 1 and 2) with h's route s as the estimate.
   On the same route the second handle takes over the place h found instead of searching again.
   Returns h's result; *pathRc gets the second evaluation's, or h's failure when that one did not run. */
int RoadRouteEvalExtAndPath(tRoadEval *h, tRoadEval *path, const char *prefix, const char *pathPrefix, int mode,
                            const tRoadRouteEvalIn *in, tRoadRouteEvalExtResult *res, tRoadRoutePointResult *pathRes,
                            int *pathRc);
int RoadRouteGetWidth(tRoadEval *h, double out[2], double s);
int RoadRouteGetBorderT(tRoadEval *h, double out[2], double s);
double RoadRouteGetDistToNextJunction(const tRoadEval *h);

/* ---------------------------------------------------------------------------------------------
 * Speed limits along a route: a ring of three limits from speed markers and road-type speeds
 * ------------------------------------------------------------------------------------------- */
struct tRoadMarker;

typedef struct tRoadSpeedEntry {
    double speed;        /* road-type speeds in m/s; marker speeds as the marker holds them */
    double sBegin, sEnd; /* route s range of the limit */
    int valid;
    int section;                      /* -1: none */
    int comb, item;                   /* position of the marker in its link's comb, -1 */
    tLink *link;                      /* none in a junction transit */
    const struct tRoadMarker *marker; /* none for a road-type speed */
} tRoadSpeedEntry;

typedef struct tRoadSpeedEval {
    tRoad *road;
    char *name;
    double lookAhead; /* m */
    int markerType;   /* 0: driver speed markers */
    int listWord;     /* direction word of the section list search */
    tRoadRoute *route;
    int current; /* ring entry at the current position */
    tRoadSpeedEntry entries[3];
} tRoadSpeedEval;

typedef struct tRoadSpeedLimit {
    double speed;
    double s; /* route s from which the limit applies */
} tRoadSpeedLimit;

tRoadSpeedEval *RoadRouteGetSpeedEval(tRoad *road, int routeId, const char *name, double lookAhead);
tRoadSpeedEval *RoadRouteObjGetSpeedEval(tRoad *road, int routeObjId, const char *name, double lookAhead);
int RoadRouteResetSpeedEval(tRoadSpeedEval *h, int routeObjId, double lookAhead);
void RoadRouteDeleteSpeedEval(tRoadSpeedEval *h);
/* The limits from s up to the look-ahead, ordered along the route: count written (0 to 3). */
int RoadRouteGetSpeed(tRoadSpeedEval *h, tRoadSpeedLimit out[3], double s);

/* ---------------------------------------------------------------------------------------------
 * Route queries. Route ids are slots of the road's route table; "Obj" functions take the route's
 * object id. Lists are allocated here and freed by the caller.
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadRouteLinkInfo {
    int forward;
    double sStart, sEnd; /* route s of the section's link part */
    int linkId;          /* index in the link table */
    int linkObjId;
    int startJuncId, endJuncId; /* -1: open end */
    int startArm, endArm;
    int spare;
    double refLineLength;
} tRoadRouteLinkInfo;

typedef struct tRoadRouteJuncInfo {
    int juncId;
    int juncObjId;
    int armCount;
    int armLinkIds[ROAD_MAX_JARMS];
    double armAngles[ROAD_MAX_JARMS];
    int inArm, outArm;
    int linkId;
    int nextLinkId; /* -1 after the last real section */
} tRoadRouteJuncInfo;

int RoadGetRouteCount(tRoad *road);
double RoadRouteGetLength(tRoad *road, int routeId);
double RoadRouteObjGetLength(tRoad *road, int routeObjId);
/* 1 closed (loop start and length written where given), 0 open, -21 invalid. */
int RoadRouteClosed(tRoad *road, int routeId, double *start, double *length);
int RoadRouteObjClosed(tRoad *road, int routeObjId, double *start, double *length);
int RoadRouteGetNumOfLinks(tRoad *road, int routeId);
int RoadRouteGetLinkCount(tRoad *road, int routeId);
int RoadRouteObjGetLinkCount(tRoad *road, int routeObjId);
int RoadRouteGetJuncCount(tRoad *road, int routeId);
int RoadRouteObjGetJuncCount(tRoad *road, int routeObjId);
const char *RoadRouteGetNameById(tRoad *road, int routeId);
const char *RoadRouteGetNameByObjId(tRoad *road, int routeObjId);
int RoadRouteGetIdByName(tRoad *road, const char *name);
int RoadRouteGetObjIdByName(tRoad *road, const char *name);
int RoadRouteSetName(tRoad *road, int routeId, const char *name);
int RoadRouteObjIdGetRouteId(tRoad *road, int routeObjId);
int RoadRouteGetRouteObjIds(tRoad *road, int **ids);
int RoadRouteGetLinkList(tRoad *road, int routeId, tRoadRouteLinkInfo **list);
int RoadRouteObjGetLinkList(tRoad *road, int routeObjId, tRoadRouteLinkInfo **list);
int RoadRouteGetJuncList(tRoad *road, int routeId, tRoadRouteJuncInfo **list);
int RoadRouteObjGetJuncList(tRoad *road, int routeObjId, tRoadRouteJuncInfo **list);
int RoadRouteGetMain(tRoad *road);
int RoadRouteSetMain(tRoad *road, int routeObjId);
int RoadRouteGetPathT(tRoad *road, int routeObjId, double *t, double s);
int RoadRouteGetPossibleLinks(tRoad *road, int routeObjId, int **linkObjIds);

/* Projection of xy onto the handle's current link from its current piece (walk: and its
 * neighbours); 0 found within the outer limits, -1 otherwise. */
int linkNode2Dxy2st(tRoadEval *h, int walk, const double xy[2], double tol, double start);
/* Height, slopes, curvatures and friction of the handle's point on link; -1 when s lies outside
 * a profile in use. Runs the bumps when the bump mask is above 0. */
int calcLinkZ(tRoadEval *h, const tLink *link);
/* Adds the bumps at the handle's point and sets the friction they decide. */
void calcBumps(tRoadEval *h);
/* Cell i with a[i] <= x < a[i+1] of the ascending a[0..n], starting with *cell; -1 below a[0],
 * n - 1 above a[n - 1]. 0, or -1 (cell -1) when no cell holds x. */
int getMeshIndex(const double *a, int n, int *cell, double x);
/* Lanes of the handle's lane section at its point; along: travelling with the reference line. */
void getLanes(tRoadEval *h, int along, tRoadLaneEvalResult *res);

/* ---------------------------------------------------------------------------------------------
 * Geographic reference (flat earth) and height-map tiles
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadGCS {
    double lat0, lon0; /* radians, lon0 in [-pi, pi] */
    double h0;
    double xyz0[3];
    double cosLat0;
    double N; /* radius of curvature in the prime vertical */
    double M; /* meridian radius of curvature */
    /* Area covered by a height map: south-west and north-east corners (latitude, longitude in
     * radians, elevation; road x, y, z) and the lowest and highest height. */
    double areaLle[2][3];
    double areaXyz[2][3];
    double hMin, hMax;
    int kind; /* 0 flat earth */
} tRoadGCS;

/* Height map: a float grid of elevation tiles around the reference. */
typedef struct tRoadGCSHM {
    tRoadGCS *gcs;       /* own reference */
    int16_t noData;      /* sample value that means "no data" */
    char *dir;           /* tile directory */
    int nLon, nLat;      /* grid size */
    double lon0, lat0;   /* grid origin (south-west sample), degrees */
    double cell;         /* sample spacing, degrees */
    float *grid;         /* nLat rows of nLon heights, row index growing with latitude */
    double heightOffset; /* subtracted from every height */
} tRoadGCSHM;

/* lle: latitude and longitude in degrees, elevation. */
tRoadGCS *GCSNew(const double xyz[3], const double lle[3], int kind);
void GCSDelete(tRoadGCS *gcs);
int roadlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3]); /* radians; lle wrapped */
int roadxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3]);
int GCSlle2xyz(const tRoadGCS *gcs, double lle[3], double xyz[3]); /* lle turned to radians */
int GCSxyz2lle(const tRoadGCS *gcs, const double xyz[3], double lle[3]);
int RoadSetGCS(tRoad *road, int kind, const double xyz[3], const double lle[3]);
int RoadGetGCS(const tRoad *road, int *kind, double xyz[3], double lle[3]);
void RoadDeleteGCS(tRoad *road);
int Roadlle2xyz(tRoad *road, double lle[3], double xyz[3]);
int Roadxyz2lle(tRoad *road, const double xyz[3], double lle[3]);

/* dir: tile directory, or null for the first road data directory with a readable "HM". */
tRoadGCSHM *GCSNewHM(const char *dir, const double lle[3], const double xyz[3]);
int GCSReadHM(tRoadGCSHM *hm);
double GCSGetHM_Z(const tRoadGCSHM *hm, double x, double y); /* 2^31: no value */
void GCSDeleteHM(tRoadGCSHM **hm);
/* One tile from an open file: the header is checked before anything is allocated. Fills the
 * tile's size, origin (degrees) and cell size; *samples (caller frees) holds rows x cols heights.
 * 0, or -1 with a message in err (at least 256 bytes) for a broken or truncated tile. */
int roadHMReadTile(FILE *fp, int *cols, int *rows, double *lon0, double *lat0, double *cell, int16_t **samples,
                   char *err);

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
