/* RoadSensorObj.h - sensor objects on reference lines: mounts carrying traffic signs and lights,
 * barriers, markings, paintings, guide posts, bridges, tunnels, tree strips, sign plates and
 * geometry rows. Their parameter records, the stored objects, adding and deleting, mounts and
 * the placement of their parts, the builder's update pass, mirroring on link reversal and the
 * public interface by object id. Trajectories are in RoadTrajectory.h. */
#pragma once

#include "RoadTypes.h"
#include "RoadCurve.h"
#include "RoadTrajectory.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Parameter records (angles in degrees)
 * ------------------------------------------------------------------------------------------- */
/* Mount (600): a post, gantry or cantilever carrying signs and lights. */
typedef struct tRoadMount {
    double s;
    double t;
    double reserved0; /* not read; read back as 0.0 */
    double reserved1; /* not read; read back as 5.0 */
    double roll, pitch;
    double yaw; /* against the road direction; gantries and cantilevers within +-45 */
    int sRef;
    int tRef;      /* its sign tells the side of the road */
    int reserved2; /* not read; read back as -99 */
    int type;      /* 0 free, 1-3 posts, 4 a lone sign, 5 light post, 6/7 gantry/cantilever,
                             8/9 light gantry/cantilever */
} tRoadMount;

/* A traffic sign's text block; a supplementary sign exists when its type is a non-empty text. */
typedef struct tRoadTrfSignSuppl {
    char *type;
    char *Attr;
    char *variant;     /* absent: "Default" */
    int code;          /* kept as a signed 8-bit value */
    double val0, val1; /* kept in single precision */
} tRoadTrfSignSuppl;

/* Traffic sign (601), hung on a mount. */
typedef struct tRoadTrafficSign {
    char *type; /* sign type name, entered into the road's sign type table */
    char *Attr;
    char *variant;
    int code;
    double val0, val1;
    tRoadTrfSignSuppl Suppl0;
    tRoadTrfSignSuppl Suppl1;
    int orientation; /* <= 0: -1, else +1 */
    int side;        /* +1 left, -1 right, 0 middle, other values a lane */
    double Detectability;
    double mountZ, mountY, mountX;
    double yaw, tilt1, tilt2;
    double width, height; /* board size when no display list gives one */
    char *options;
} tRoadTrafficSign;

/* Traffic light (602), hung on a mount. */
typedef struct tRoadTrafficLight {
    char *name; /* missing or empty: "TL%03d" from the road's light counter */
    int type;
    int side;
    int orientation; /* < 1: -1, else +1 */
    int code;
    int initState;       /* 0..4 */
    double phaseTime[5]; /* s */
    double mountZ, mountY, mountX;
    double yaw, tilt1, tilt2;
    char *startCond;
} tRoadTrafficLight;

/* Traffic barrier (603): guard rail, concrete barrier or wall. */
typedef struct tRoadTrafficBarrier {
    double s0, s1;
    double t;
    double width;     /* not positive: default by type */
    double height;    /* not positive: default by type */
    double segLength; /* 0.1 or less: 3.0 */
    double auxValue;  /* 0: not a line track */
    int s0Ref, s1Ref, tRef;
    int type; /* 1 GuardRail .. 7 Wall2 */
    int auxInt1;
    int interpolation; /* 0 no points, 2 spline through the points */
    int auxInt2, auxInt3;
    int auxInt4; /* handed to the line tracks */
    int auxInt5, auxInt6;
    char *GMaterial;
    double GTexScale[2];
    char *PMaterial;
    double PTexScale[2];
    int nPoints;
    double (*points)[2]; /* (ds, dt) relative to (s0, t) */
} tRoadTrafficBarrier;

/* Line types of road markings: 1 solid, 2 broken, 3 dotted, 4 double solid, 5 broken double,
 * 6 dotted double, 7/8 broken double with the broken line left/right, 9/10 dotted double with
 * the dotted line left/right, 11 and 12 without a pattern of their own. */
typedef int tLineType;

/* Road marking (604): a painted line. */
typedef struct tRoadRoadMarking {
    double s0, s1;
    double t;
    double width;
    double param1;                   /* handed to the line tracks */
    double patternLen1, patternLen2; /* broken-line pattern; dotted types: the width */
    double param2;                   /* 0: not a line track */
    int s0Ref, s1Ref, tRef;
    tLineType lineType; /* 1..12 */
    int interpolation;  /* 0 no points, 1 straight lines, 2 spline through the points */
    int flag;
    int PolygonOffset;
    int ColorIdx;
    char *material; /* colour name or "r,g,b" */
    double MatXY[2];
    int nPoints;
    double (*points)[2]; /* (ds, dt) relative to (s0, t) */
} tRoadRoadMarking;

/* Road painting (605): a symbol painted on the surface. */
typedef struct tRoadRoadPainting {
    double s, t;
    double yaw;
    double length, width;
    int sRef, tRef;
    char *material; /* required */
    char *options;
} tRoadRoadPainting;

/* Guide posts (606): a row of posts. */
typedef struct tRoadGuidePost {
    double s0, s1;
    double t;
    double distance; /* negative: 0; 0.001 or less: one post */
    int s0Ref, s1Ref, tRef;
    char *options;
} tRoadGuidePost;

/* Bridge (607) on the reference line of a link. */
typedef struct tRoadBridge {
    double s0, s1;
    double margin1, margin2; /* widths beyond the road on the two sides */
    double thickness;
    double angle0, angle1; /* skew of the start and end edge */
    int s0Ref, s1Ref;
    int bridgeType; /* 0 None, 1 Standard */
    int pillarType0, pillarType1;
    char *material;
} tRoadBridge;

/* Tunnel (608) on the reference line of a link. */
typedef struct tRoadTunnel {
    double s0, s1;
    int s0Ref, s1Ref;
    double angle0, angle1;
    int tunnelType; /* 0 Standard */
    double margin1, margin2, thickness;
    char *material;
} tRoadTunnel;

/* Tree strip (700). */
typedef struct tRoadTreeStrip {
    double s0, s1;
    double t;
    double step; /* negative: 0; 0.01 or less: 100 when trees are placed */
    double stripWidth;
    double treeSize1, treeSize2;
    double treeVar1, treeVar2;
    int s0Ref, s1Ref, tRef;
    char *options; /* kept only when not empty */
} tRoadTreeStrip;

/* Sign plate (701) standing by the road. */
typedef struct tRoadSignPlate {
    double s, t;
    double yaw;
    double plateSize1, plateSize2, plateSize3, plateSize4;
    int sRef, tRef;
    char *material; /* required */
    char *options;
} tRoadSignPlate;

/* Geometry row (702): copies of a 3D object file. */
typedef struct tRoadGeometry {
    double s0, s1;
    double t;
    double step; /* negative: 0; 0.001 or less: one copy */
    double auxValue;
    double scale[3];
    double zOffset;
    double rot[3];      /* roll, pitch, yaw */
    double reserved[7]; /* neither read nor written */
    int s0Ref, s1Ref, tRef;
    int alignToRoad;
    char *fileName; /* required */
    char *options;
} tRoadGeometry;

/* A parameter record of any kind. */
typedef union tRoadSensorObjRecord {
    tRoadMount mount;
    tRoadTrafficSign sign;
    tRoadTrafficLight light;
    tRoadTrafficBarrier barrier;
    tRoadRoadMarking marking;
    tRoadRoadPainting painting;
    tRoadGuidePost guidePost;
    tRoadBridge bridge;
    tRoadTunnel tunnel;
    tRoadTreeStrip treeStrip;
    tRoadSignPlate signPlate;
    tRoadGeometry geometry;
} tRoadSensorObjRecord;

/* ---------------------------------------------------------------------------------------------
 * Evaluated placements handed out by the getters (headings in degrees)
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadTrfSignObjSuppl {
    char *type; /* absent when there is no supplementary sign */
    char *variant;
    float val0, val1;
} tRoadTrfSignObjSuppl;

typedef struct tRoadTrfSignObj {
    double x, y, z; /* z relative to the mount */
    double heading; /* of the facing normal, [0, 360) */
    double roadDir;
    char *type;
    char *variant;
    float val0, val1;
    tRoadTrfSignObjSuppl Suppl[2];
    int valid;
} tRoadTrfSignObj;

typedef struct tRoadTrfLightObj {
    double x, y, z;
    double heading;
    double roadDir;
    int type;
    int valid;
} tRoadTrfLightObj;

typedef struct tRoadMountObj {
    double x, y, z;
    double radius, span, height;
    double heading;
    double roadDir;
    int type;
    int valid;
} tRoadMountObj;

/* One placed instance of a guide post row, geometry row or tree strip. */
typedef struct tRoadSensorObjInst {
    double x, y, z;
    double angle[3]; /* about x, y, z, degrees */
    double size[3];  /* sizes or scale factors */
    int objId;       /* the row or strip */
    char *fileName;  /* geometry rows only */
    char *options;
} tRoadSensorObjInst;

/* ---------------------------------------------------------------------------------------------
 * Stored objects (own copies of every text and point list; angles kept as given, in degrees)
 * ------------------------------------------------------------------------------------------- */
struct tRoadSensorObj;

/* A sign or light on a mount. */
typedef struct tRoadMountPart {
    int kind;                 /* 0 sign, 1 light */
    double z, y, x;           /* placement on the mount */
    double yaw, tilt1, tilt2; /* radians */
    double width, height;
    double facing;       /* facing angle used by the placement, radians */
    double yWork, zWork; /* working copies of the overlap corrections */
    struct tRoadSensorObj *obj;
} tRoadMountPart;

enum {
    ROAD_MOUNT_CORR_VERT = 0x1, /* correct vertical overlaps (roads of format 5 and older) */
    ROAD_MOUNT_CORR_LAT = 0x2   /* correct lateral overlaps of lane parts on gantries */
};

typedef struct tRoadMountState {
    double s;       /* evaluated s */
    double heading; /* road direction plus yaw, radians */
    double radius, span, height;
    int corrFlags;
    int nParts;
    int partCapacity;
    tRoadMountPart *parts; /* highest working height first */
} tRoadMountState;

typedef struct tRoadSignBoard {
    tRoadTrfSignType *typeEntry;
    int dspId; /* display list, negative for none */
    float width, height;
} tRoadSignBoard;

typedef struct tRoadSignState {
    tRoadSignBoard board[3]; /* the sign and its two supplementary signs */
    int nSuppl;              /* bit 0: Suppl0 present, bit 1: Suppl1 present */
    double partWidth, partHeight;
    struct tRoadSensorObj *mount;
    int partIdx;
    double normal[3]; /* facing normal */
} tRoadSignState;

typedef struct tRoadLightState {
    int dspId;
    float width, height; /* housing */
    struct tRoadSensorObj *mount;
    int partIdx;
    double normal[3];
} tRoadLightState;

/* Barriers and markings: points, curves and trajectories. */
typedef struct tRoadLineState {
    double tMin, tMax; /* evaluated lateral range */
    double pos1[3];    /* world position of the range's end */
    int nEval;
    double (*eval)[2];     /* evaluated (s, t) of the points */
    tRoadSpline2D *spline; /* through eval, parameter arc length */
    int nPoly;
    double (*poly)[2]; /* world x, y of the points (polyline markings) */
    tRoadTrajectoryList *trj;
} tRoadLineState;

typedef struct tRoadEdgeState { /* bridges and tunnels */
    double width;
    double edge0[2]; /* s where the start edge meets the left and right border */
    double edge1[2];
} tRoadEdgeState;

typedef struct tRoadSensorObj {
    tRoadItemHead h; /* head read by item lists; h.active is the valid flag */
    int type;
    int lineId;                /* the reference line carrying it (h.parentId may name a mount) */
    tRoadSensorObjRecord p;    /* the definition */
    double t;                  /* evaluated lateral offset */
    tRoadMaterial mat;         /* material (a barrier's rail) */
    tRoadMaterial mat2;        /* a barrier's posts */
    double bbMin[3], bbMax[3]; /* geometry rows */
    union {
        tRoadMountState mount;
        tRoadSignState sign;
        tRoadLightState light;
        tRoadLineState line;
        tRoadEdgeState edge;
    } e; /* evaluated state by kind */
} tRoadSensorObj;

/* ---------------------------------------------------------------------------------------------
 * Adding, deleting, updating and mirroring
 * ------------------------------------------------------------------------------------------- */
int RoadAddSensorObject(tRoad *road, int parentId, int type, const void *params);
/* requestedId -1: the object table chooses. A mount equal to a standing one gives that one's id. */
int roadAddSensorObject(tRoad *road, int parentId, int type, const void *params, int requestedId);
/* 0, 1 when the object's junction reference line went with it, -1 for a bad kind or parent. */
int roadDeleteSensorObj(tRoad *road, int type, tRoadSensorObj *obj);
void roadDeleteSensorObjectList(tRoad *road, tRoadItemList *lists);
int roadUpdateSensorObj(tRoad *road, tRoadObj *lineObj);
int roadReverseSensorObjectDef(tRoad *road, tRefLine *line);

/* Traffic sign types: the entry of a name, entered when new (null: table full or no memory). */
tRoadTrfSignType *roadTrfSignTypeGet(tRoad *road, const char *name, int insert);

/* Mounts and their parts */
int mountAddPart(tRoad *road, tRoadSensorObj *mount, int kind, tRoadSensorObj *obj, double z, double y, double x,
                 double yaw, double tilt1, double tilt2, double width, double height);
void mountRemovePart(tRoadSensorObj *mount, int index);
int mountUpdate(tRoad *road, tRoadSensorObj *mount);
void correctVParts(tRoadSensorObj *mount, int side);
int roadMountExists(tRoad *road, tRoadObj *lineObj, tRoadSensorObj *scratch, const tRoadMount *p);

/* ---------------------------------------------------------------------------------------------
 * Public interface by object id
 * ------------------------------------------------------------------------------------------- */
int RoadGetSensorObject(tRoad *road, int id, void *params);
int RoadSetSensorObject(tRoad *road, int id, const void *params);
int RoadDeleteSensorObject(tRoad *road, int id);
int RoadGetMountObjIds(tRoad *road, int id, int **ids);
int RoadGetTrfSignObjIds(tRoad *road, int mountId, int **ids);
int RoadGetTrfLightObjIds(tRoad *road, int mountId, int **ids);
int RoadGetTrfSignObj(tRoad *road, int id, tRoadTrfSignObj *out);
int RoadGetTrfLightObj(tRoad *road, int id, tRoadTrfLightObj *out);
int RoadGetMountObj(tRoad *road, int id, tRoadMountObj *out);
int RoadGetSensorObjectList(tRoad *road, int id, int terrain, tRoadSensorObjInst **list);
int RoadMountExists(tRoad *road, int lineId, const tRoadMount *p);
/* The pose the placement left: position, s, t, direction, height and length (object info). */
void roadSensorObjGetInfo(tRoad *road, const tRoadSensorObj *obj, tRoadObjInfo *info);

/* Objects that follow one lane or lane section of a line (road markings, barriers, bumps). */
int roadRefLineDeleteDependingObj(tRoad *road, tRefLine *line, int refId);
int roadRefLineCpyDependingObj(tRoad *road, tRefLine *line, int oldRefId, int newRefId);

#ifdef __cplusplus
}
#endif
