/* RoadTypes.h - every record of the road network, declared once.
 * The road handle, the object registry, element lists and their elements, reference lines with
 * nodes and segments, links, profiles, lane sections, lanes, offsets, junctions, patches, boxes. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------
 * Object types of the registry
 * ------------------------------------------------------------------------------------------- */
enum {
    ROAD_OBJ_JUNC = 20,
    ROAD_OBJ_JARM = 21,
    ROAD_OBJ_LINK = 40,
    ROAD_OBJ_REFLINE = 50,
    ROAD_OBJ_SEGMENT = 60,
    ROAD_OBJ_ZP_ELEV = 80,
    ROAD_OBJ_ZP_SLOPE = 81,
    ROAD_OBJ_ZP_CAMBER = 82,
    ROAD_OBJ_NODE1D = 90,
    ROAD_OBJ_NODE2D = 91,
    ROAD_OBJ_PATHNODE = 93,
    ROAD_OBJ_ARP = 95,
    ROAD_OBJ_LANESECTION = 100,
    ROAD_OBJ_LANE = 101,
    ROAD_OBJ_LATOFFSET = 102,
    ROAD_OBJ_BUMP_BEAM = 200,
    ROAD_OBJ_BUMP_CONE = 201,
    ROAD_OBJ_BUMP_FRICTION = 202,
    ROAD_OBJ_BUMP_MESH = 203,
    ROAD_OBJ_BUMP_LATPROFILE = 204,
    ROAD_OBJ_BUMP_WAVE = 205,
    ROAD_OBJ_MARKER_DRVSPEED = 400,
    ROAD_OBJ_MARKER_DRVSTOP = 401,
    ROAD_OBJ_MARKER_DRVPYLON = 402,
    ROAD_OBJ_MARKER_DMCMD = 420,
    ROAD_OBJ_MARKER_DMJUMP = 421,
    ROAD_OBJ_MARKER_DMTRIGGER = 422,
    ROAD_OBJ_MARKER_ENVWIND = 440,
    ROAD_OBJ_MARKER_USER = 460,
    ROAD_OBJ_MOUNT = 600,
    ROAD_OBJ_TRFSIGN = 601,
    ROAD_OBJ_TRFLIGHT = 602,
    ROAD_OBJ_TRFBARRIER = 603,
    ROAD_OBJ_ROADMARKING = 604,
    ROAD_OBJ_ROADPAINTING = 605,
    ROAD_OBJ_GUIDEPOST = 606,
    ROAD_OBJ_BRIDGE = 607,
    ROAD_OBJ_TUNNEL = 608,
    ROAD_OBJ_TREESTRIP = 700,
    ROAD_OBJ_SIGNPLATE = 701,
    ROAD_OBJ_GEOMETRY = 702,
    ROAD_OBJ_ROUTE = 1000,
    ROAD_OBJ_DRVPATH = 1001,
    ROAD_OBJ_LANEPATH = 1002,
    ROAD_OBJ_USERPATH = 1003,
    ROAD_OBJ_CONPATH = 1004,
    ROAD_OBJ_AREA = 1100,
    ROAD_OBJ_POLYGON = 1200
};

/* Flag bits of a registry entry. */
enum {
    ROAD_OBJF_UPDATE = 0x1,  /* needs update by the builder */
    ROAD_OBJF_BOXES = 0x2,   /* bounding boxes must be rebuilt */
    ROAD_OBJF_LOOKUP = 0x4,  /* treated like ROAD_OBJF_NEW by the lookup collection */
    ROAD_OBJF_NEW = 0x8,     /* newly added: lookup entries must be refreshed */
    ROAD_OBJF_TBOUNDS = 0x10 /* reference line: lateral search bounds must be refreshed */
};

/* State word bits of the road handle. */
enum {
    ROAD_STATE_READING = 0x1, /* a road file is being read */
    ROAD_STATE_SHARED = 0x2,  /* mode 1 of RoadSetMode: getters hand out internal texts */
    ROAD_STATE_FINISHING = 0x4,
    ROAD_STATE_FINISHED = 0x8, /* the builder finish has run at least once */
    ROAD_STATE_DELETING = 0x10,
    ROAD_STATE_DIRTY = 0x20,  /* unsaved changes */
    ROAD_STATE_ROUTES = 0x100 /* set whenever a route is finished */
};

/* Element list types. */
enum {
    ROAD_LIST_T1 = 1,
    ROAD_LIST_HEAD = 2,
    ROAD_LIST_ROUTESECTION = 3,
    ROAD_LIST_ROUTEPATHNODE = 4,
    ROAD_LIST_NODE1D = 5,
    ROAD_LIST_NODE2D = 6,
    ROAD_LIST_POINTDEF = 7,
    ROAD_LIST_LSPIECE = 8,
    ROAD_LIST_PATHNODE = 9
};

/* Interpolation kinds of 1D nodes. */
enum {
    ROAD_NODE1D_CUBIC = 0,
    ROAD_NODE1D_LINEAR = 1,
    ROAD_NODE1D_CONST = 2,
    ROAD_NODE1D_CONSTNEXT = 3,
    ROAD_NODE1D_GIVEN = 4
};

/* Kinds of a junction (tJunc.kind): the builder classifies a junction at its first update. */
typedef enum tRoadJuncKind {
    ROAD_JUNC_GENERAL = 0,      /* none of the others: a surface of patches between the arms */
    ROAD_JUNC_RAMP = 10,        /* main arms opposite, every arm along one of them, no distances */
    ROAD_JUNC_Y = 20,           /* three arms: both main arms at one angle, the third opposite */
    ROAD_JUNC_TWOARM = 30,      /* two arms that are not opposite */
    ROAD_JUNC_RAMP_DIST = 31,   /* a ramp whose arms keep their distances */
    ROAD_JUNC_UNCLASSIFIED = 99 /* not updated yet */
} tRoadJuncKind;

/* Segment kinds of a reference line (tRefLineSeg.kind, tRoadSegment.kind); RoadSegType2Str gives
 * the road file's names. */
typedef enum tRoadSegKind {
    ROAD_SEG_STRAIGHT = 0,
    ROAD_SEG_TURNLEFT = 1,
    ROAD_SEG_TURNRIGHT = 2,
    ROAD_SEG_CLOTHLEFT = 3,
    ROAD_SEG_CLOTHRIGHT = 4,
    ROAD_SEG_POLYNOM = 5,
    ROAD_SEG_POINTLIST = 6,
    ROAD_SEG_FILE = 7,
    ROAD_SEG_CONNECT = 8
} tRoadSegKind;

#define ROAD_NOVALUE (-999.0) /* a value that is not given (automatic node, slope to compute) */
#define ROAD_MAX_LANES 10     /* lanes per side of a lane section */
#define ROAD_MAX_JARMS 8      /* arms of a junction */
/* Segments of one reference line: building grows with the count (about 10 us and 1.5 kB each),
 * so a file of runaway size is refused instead of taking minutes and gigabytes. */
#define ROAD_MAX_SEGMENTS 500000
#define ROAD_DEFAULT_FRICTION 1.0 /* friction of a surface nobody gave one (road files' default) */

/* Lane types (tRoadLaneType) the network distinguishes. */
typedef enum tRoadLaneType {
    ROAD_LANE_DRIVING = 0,
    ROAD_LANE_BORDER = 4,   /* narrow strip at the outer lane edge */
    ROAD_LANE_ROADSIDE = 5, /* outermost lane beyond the carriageway edge */
    ROAD_LANE_TAPER = 12    /* tapering lane where a ramp merges */
} tRoadLaneType;
#define ROAD_N_ITEMLISTS 14 /* item lists of a reference line */
#define ROAD_N_SPEEDTYPES 8
#define ROAD_TRFSIGN_BUCKETS 257
#define ROAD_MARKER_MAXENTRIES 32

/* ---------------------------------------------------------------------------------------------
 * Handle-level records
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadErrEntry {
    int code;
    char *text; /* owned copy of the formatted message */
} tRoadErrEntry;

typedef struct tRoadMsgList {
    int count;
    int capacity;
    char **texts;
} tRoadMsgList;

/* Surface material: a colour or a texture file. */
typedef struct tRoadMaterial {
    char *material;         /* the material text passed in */
    char *textureFile;      /* file name when the material is a texture */
    char *unit;             /* "m" for a texture (tile size in metres) */
    float red, green, blue; /* 0..1; -1 each for a texture or no material */
    float alpha;
    float texU, texV; /* size of one texture tile; 0 for colours */
} tRoadMaterial;

/* Visualisation settings at the interface, passed by value. */
typedef struct tRoadMovie {
    double value[7]; /* in the order of the road file's "Movie" key */
    char *bgGeoFName;
    char *bgGeoOptions;
    char *terrainFName;
} tRoadMovie;

/* Visualisation settings as the handle (or a link) keeps them; the square of the third value
 * is kept after it. */
typedef struct tRoadMovieRec {
    double v[8]; /* values 0, 1, 2, square of value 2, values 3..6 */
    char *bgGeoFName;
    char *bgGeoOptions;
    char *terrainFName;
} tRoadMovieRec;

/* Height grid of a mesh bump or of an OpenCRG file. */
typedef struct tRoadMeshGrid {
    int nu, nv;
    double vOffset;
    double uExtent, vExtent;
    double *uPos;    /* nu + 1 */
    double *vPos;    /* nv + 1 */
    double *uStep;   /* nu + 1 */
    double *vStep;   /* nv + 1 */
    float **heights; /* nu rows of nv values */
} tRoadMeshGrid;

/* One data series of an external geometry file. */
typedef struct tRoadExtFDataItem {
    int point;
    double value;
} tRoadExtFDataItem;

typedef struct tRoadExtFData {
    int count, capacity;
    tRoadExtFDataItem *items;
    double slope0, slope1; /* -999.0: not given */
    int linear;            /* straight between the items (an OpenCRG centre a spline would bend) */
} tRoadExtFData;

/* One loaded external geometry file, owned by the road's table. */
typedef struct tRoadExtFile {
    char *fileName;
    int nPoints;
    int kind;
    double origin[3];
    double (*points)[2];
    double *s;
    tRoadExtFData *elev, *slope, *camber, *widthL, *widthR;
    tRoadMeshGrid *mesh;
} tRoadExtFile;

/* A growing line buffer of the external-file readers; a line longer than limit is refused. */
typedef struct tRoadLineBuf {
    char *text;
    size_t capacity;
    size_t length;
    size_t limit; /* 0: the readers' default */
} tRoadLineBuf;

/* How a curve of an external file is merged into a profile. */
typedef struct tRoadMergeParam {
    double smoothing;
    double valueFactor;
    double sFacA;
    double sOffset;
    double rangeStart, rangeEnd; /* -1: the whole file */
    double sFacB;
    int mode; /* 0 relative */
    int reversed;
    int useEndSlopes;
} tRoadMergeParam;

/* Area record (object type 1100). */
typedef struct tRoadArea {
    int type;
    int nPoints;
    double (*points)[3];
    int id;
} tRoadArea;

/* Old-to-new name mapping list of converted 5.x road files. */
typedef struct tRoadMappingList {
    int kind;
    char **oldNames; /* null-terminated, owned */
    char **newNames;
} tRoadMappingList;

#include "RoadObjectTypes.h" /* sign and marker types, item heads, lists and combs */

/* ---------------------------------------------------------------------------------------------
 * Object registry
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadObj {
    int id;
    unsigned flags; /* ROAD_OBJF_* bits and the change marks of drawing clients */
    int type;
    int userType; /* user type + 2000; 0 when never set */
    char *tag;
    void *data; /* the element record */
    struct tRoadObj *parent;
    int slotInParent; /* index in the parent's children */
    int nChildren;
    int childCapacity;
    struct tRoadObj **children; /* a removed child leaves a null slot */
    int childFreeFrom;          /* every slot below it is taken: the search for a free one starts here */
} tRoadObj;

typedef struct tRoadObjInfo {
    int type;
    int parentId;
    double pos[3];
    double dir[2];
    double height;
    double extent[6]; /* x, y, z minimum, then maximum */
    double s, t;
    double length;
} tRoadObjInfo;

typedef struct tRoadObjIdJArmInfo {
    int armId;
    int linkIdx;
    int extType;
    double angle; /* degrees */
    double dist;
} tRoadObjIdJArmInfo;

typedef struct tRoadLinkInfo {
    int linkIdx;
    int id;
    int junction0, junction1;
    int arm0, arm1;
    int speedType;
    double length;
} tRoadLinkInfo;

typedef struct tRoadObjIdInfo {
    union {
        tRoadLinkInfo link;
        struct {
            int juncIdx;
            int id;
            int nArms;
            int mainArm1, mainArm2;
            double knot[3];
            tRoadObjIdJArmInfo arms[ROAD_MAX_JARMS];
        } junc;
    } u;
} tRoadObjIdInfo;

/* ---------------------------------------------------------------------------------------------
 * Element lists
 * ------------------------------------------------------------------------------------------- */
/* Head of every element of an element list. */
typedef struct tRoadListElem {
    int id;      /* registry id, or -1 */
    int sRef;    /* 0/2 from the start, 1/3 from the end (1D and path nodes) */
    double s;    /* sort key */
    double sEnd; /* s of the next element; own s for the last */
    double len;  /* sEnd - s */
} tRoadListElem;

/* s-sorted owning list of elements. */
typedef struct tRoadList {
    int count;
    int capacity;
    int type;     /* ROAD_LIST_* */
    int parentId; /* owning object; -1: elements are not registered */
    tRoadListElem **elems;
} tRoadList;

/* 1D node (list type 5) and path node (list type 9) share one layout. */
typedef struct tNode1D {
    tRoadListElem h;
    double sIn; /* input s; -999.0 marks an automatic node */
    union {
        double value;
        double t; /* path node: lateral position */
    };
    double slope; /* -999.0: not given */
    double a[4];  /* piece to the next node in d = s - node s */
    union {
        int kind;  /* ROAD_NODE1D_* */
        int refId; /* path node: reference line, lane or link of the input s */
    };
} tNode1D;

/* Path node (list type 9): a 1D node whose value is the node's lateral position t on the link
 * (the lane's position plus the given t for a lane reference), followed by the t as given. */
typedef struct tPathNode {
    tRoadListElem h; /* sRef: s mode; s: link s */
    double sIn;      /* s value as given */
    double t;        /* lateral position on the link */
    double slope;    /* -999.0: free */
    double a[4];     /* t piece to the next node in d = link s - node s */
    int refId;       /* reference line, link or lane of the s value */
    double tIn;      /* t value as given */
} tPathNode;

/* Point definition of a point-list segment (list type 7), keyed by the point index. */
typedef struct tNode2DDef {
    tRoadListElem h;
    double x, y;
} tNode2DDef;

/* Public form of a 1D node. */
typedef struct tRoadNode1D {
    double s; /* input s */
    double value;
    double slope;  /* -999.0: not given */
    double c2, c3; /* a2, a3 of kind 4; -999.0 on output for other kinds */
    int sRef;
    int kind;
} tRoadNode1D;

/* ---------------------------------------------------------------------------------------------
 * Reference lines and segments
 * ------------------------------------------------------------------------------------------- */
struct tLink;
struct tRoadExtFile;

/* One cubic piece of a reference line (list type 6). */
typedef struct tRefLineNode {
    tRoadListElem h;
    double tMin, tMax; /* lateral search bounds */
    double x[4];       /* x(u) = ((c3 u + c2) u + c1) u + c0 */
    double y[4];
    double nx[3]; /* -dy/ds: (-c1y, -2 c2y, -3 c3y) */
    double ny[3]; /* dx/ds: (c1x, 2 c2x, 3 c3x) */
} tRefLineNode;
typedef tRefLineNode tRoadNode2D; /* the planar piece as the curve numerics name it */

/* Public parameter record of a reference line. */
typedef struct tRoadRefLine {
    double startX, startY, startZ;
    double endX, endY, endZ;
    double startHeading, endHeading; /* degrees */
    double startValue, endValue;
} tRoadRefLine;

typedef struct tSegFileData {
    char *fileName;
    int extIdx;
    struct tRoadExtFile *ext;
    int interpolation;
    char *meshMaterial;
    double meshTexU, meshTexV;
    double fileValue1, fileValue2, fileValue3, fileValue4, fileValue5;
    double fileScaleXY, fileScale2, fileScale3;
    int useMesh, useElevation, useSlope, useCamber;
    int reversed;
    int fileKind;
    int profileFlags;
    int meshBumpId; /* -1: none */
} tSegFileData;

typedef struct tRefLineSeg {
    int kind; /* tRoadSegKind */
    int slot;
    int id;
    tSegFileData *file;
    tRoadList points; /* list type 7 */
    double p[8];
    double start; /* s where the segment begins (set by the update) */
    double len;
    struct tRefLineSeg *prev, *next;
} tRefLineSeg;

/* Public segment parameter record. */
typedef struct tRoadSegment {
    int kind;
    double param[8];
    char *fileName;
    char *meshMaterial;
    double meshTexU, meshTexV;
    double fileValue1, fileValue2, fileValue3, fileValue4;
    double fileValue5;
    double fileScale3;
    double fileScaleXY;
    double fileScale2;
    int useMesh, useElevation, useSlope, useCamber;
    int interpolation;
    int reversed;
    int fileKindOut;
    int profileFlagsOut;
    int pointCount;
    double (*points)[2];
    double inlinePoints[50][2];
} tRoadSegment;

typedef struct tRefLine {
    double start[3];
    double end[3];
    double startDir[2];
    double endDir[2];
    double startValue, endValue;
    double length;
    tRoadList nodes; /* tRefLineNode pieces, list type 6 */
    int slot;
    int id;
    struct tLink *link; /* null for a junction's line */
    int nSegs;
    int segCapacity;
    tRefLineSeg **segs;
    int segFreeFrom; /* every slot below it is taken: the search for a free one starts here */
    tRefLineSeg *firstSeg, *lastSeg;
    int startFixed;
    int endFixed;
    tRoadItemList *items; /* ROAD_N_ITEMLISTS lists, made on first use */
} tRefLine;

/* Item list kinds of a reference line. */
enum {
    ROAD_ITEMS_BUMP = 0,
    ROAD_ITEMS_MARKER = 1,
    ROAD_ITEMS_MOUNT = 2,
    ROAD_ITEMS_TRFSIGN = 3,
    ROAD_ITEMS_TRFLIGHT = 4,
    ROAD_ITEMS_TRFBARRIER = 5,
    ROAD_ITEMS_ROADMARKING = 6,
    ROAD_ITEMS_TREESTRIP = 7,
    ROAD_ITEMS_GEOMETRY = 8,
    ROAD_ITEMS_GUIDEPOST = 9,
    ROAD_ITEMS_ROADPAINTING = 10,
    ROAD_ITEMS_SIGNPLATE = 11,
    ROAD_ITEMS_BRIDGE = 12,
    ROAD_ITEMS_TUNNEL = 13
};

/* ---------------------------------------------------------------------------------------------
 * Profiles, lane sections, lanes, lateral offsets
 * ------------------------------------------------------------------------------------------- */
/* Elevation, slope or camber profile of a link. */
typedef struct tRoadZP {
    int kind; /* 0 elevation, 1 slope, 2 camber */
    int id;   /* -1 while the profile does not exist */
    int absolute;
    double smoothing;
    tRoadList input; /* input 1D nodes, parent = the profile */
    tRoadList nodes; /* computed pieces, parent -1 */
} tRoadZP;

typedef struct tRoadZProfile {
    int nNodes;
    tRoadNode1D *nodes;
    int absolute;
    double smoothing;
} tRoadZProfile;

typedef struct tLatOffset {
    int id;
    tRoadList nodes; /* 1D nodes, parent = the offset */
} tLatOffset;

typedef struct tRoadLatOffset {
    int nNodes;
    tRoadNode1D *nodes;
} tRoadLatOffset;

typedef struct tLane {
    double widthStart;
    double widthEnd;
    int type; /* tRoadLaneType code; 5 roadside */
    int attr1, attr2, attr3;
    int kind;  /* interpolation kind of the start and end width nodes */
    int index; /* 0 = innermost */
    int side;  /* 0 left, 1 right */
    int id;
    int lsId;
    int lanePathId;   /* -1: none */
    tRoadList widths; /* 1D nodes, parent = the lane */
} tLane;

typedef struct tRoadLane {
    double widthStart;
    double widthEnd;
    int kind;
    int type;
    int attr1, attr2, attr3;
    int nNodes;
    tRoadNode1D *nodes;
} tRoadLane;

typedef struct tRoadLaneSection {
    double start;
} tRoadLaneSection;

/* Per-lane polynomials inside a lane-section piece. */
typedef struct tLSPieceLane {
    double w[4]; /* width */
    double t[4]; /* t of the lane centre */
} tLSPieceLane;

/* Lane-section piece (list type 8): lateral layout as cubics of the local u. */
typedef struct tLSPiece {
    tRoadListElem h;
    double border[4][4]; /* left and right carriageway edge, left and right outer edge */
    double spare[4];
    double tRef[4]; /* t of the lane reference line */
    int nLeft;
    tLSPieceLane *left;
    int nRight;
    tLSPieceLane *right;
} tLSPiece;

/* Aligned reference point. */
typedef struct tARP {
    int id;
    int row;
    int kind; /* 0x01 reversed, 0x02 inner, 0x04 centre, 0x08 outer, 0x10 left, 0x40 right */
    double x, y;
    double dir[2];
} tARP;

typedef struct tARPRow {
    tARP *slot[3]; /* inner edge, centre (always empty), outer edge */
} tARPRow;

typedef struct tARPTable {
    int nRows;
    int rowCapacity;
    tARPRow *rows;
} tARPTable;

typedef struct tLaneSection {
    int slot;
    int linkIdx;
    int id;
    double start;
    double length;
    struct tLaneSection *prev, *next;
    int nLeft;
    tLane **left; /* innermost first */
    int nRight;
    tLane **right;
    tLatOffset *latOffset;
    tRoadList pieces;      /* tLSPiece, list type 8 */
    tARPTable arpStart[2]; /* left, right */
    tARPTable arpEnd[2];
} tLaneSection;

/* ---------------------------------------------------------------------------------------------
 * Boxes and lookup tree
 * ------------------------------------------------------------------------------------------- */
struct tJunc;

typedef struct tRoadBox {
    double min[3];
    double max[3];
    int kind; /* 1 junction patch, 2 link piece */
    union {
        struct {
            int armSlot;
            struct tJunc *junc;
        } j;
        struct {
            double s0, s1;
            struct tLink *link;
        } l;
    } u;
} tRoadBox;

typedef struct tRoadLookupNode {
    int kind; /* 1 split node, 2 leaf */
    union {
        struct {
            double x, y;
            struct tRoadLookupNode *child[4]; /* lower-left, lower-right, upper-left, upper-right */
        } split;
        tRoadBox **leaf; /* null-terminated */
    } u;
} tRoadLookupNode;

/* ---------------------------------------------------------------------------------------------
 * Links
 * ------------------------------------------------------------------------------------------- */
typedef struct tLinkNode {
    int juncIdx; /* -1 (or -2 at the interface) when free */
    int armSlot;
    int autoOffset;
    int fixed;
    double jEntryDist; /* link s where the link leaves the junction area */
    double jEntryAux[2];
    double *point; /* the reference line's start or end point */
    double *dir;   /* the reference line's start or end direction */
} tLinkNode;

typedef struct tLink {
    int idx; /* slot in the link table */
    int id;
    tRoadMovieRec *movie; /* null: the road's settings apply */
    double bbox[6];
    int nBoxes;
    int boxCapacity;
    tRoadBox *boxes;
    double friction;
    tLinkNode node0;
    tARPTable arp0[2];
    tLinkNode node1;
    tARPTable arp1[2];
    tRefLine *refLine;
    tLatOffset *latOffset;
    tRoadZP zp[3]; /* elevation, slope, camber */
    int speedType;
    tRoadMaterial material;
    int nLS;
    int lsCapacity;
    tLaneSection **ls;
    tLaneSection *firstLS, *lastLS;
    int nBumpComb;
    int bumpCombCapacity;
    tRoadCombTooth *bumpComb;
    int nBumpCombSaved;
    int nMarkerComb;
    int markerCombCapacity;
    tRoadCombTooth *markerComb;
    int nMarkerCombSaved;
} tLink;

typedef struct tRoadLink {
    double node0[3];
    double node1[3];
    double heading0, heading1; /* degrees */
    double friction;
    int junction0, arm0;
    int junction1, arm1;
    int speedType;
    char *material;
} tRoadLink;

typedef struct tLinkPoint {
    double s, t;
    double dzds, dzdt;
    double xyz[3];
    double tangent[3];
    double dir[2];
    double normal[3];
} tLinkPoint;

/* ---------------------------------------------------------------------------------------------
 * Junctions, arms and surface patches
 * ------------------------------------------------------------------------------------------- */
struct tJArm;
struct tBPM;

typedef struct tBPMSeq {
    double angle1, angle2; /* radians */
    int orient;
    struct tJArm *refArm;
    struct tBPM *refPatch;
} tBPMSeq;

/* Bicubic Bezier patch of a junction surface. */
typedef struct tBPM {
    double edgeU0[12]; /* each group: 4 x, 4 y, 4 z */
    double edgeU1[12];
    double edgeV0[12];
    double edgeV1[12];
    double inner[12];
    double mx[16]; /* entry (a, b) multiplies u^(3-a) v^(3-b) */
    double my[16];
    double mz[16];
    tBPMSeq *seq;
    int valid; /* -1 not built, 1 valid, 0 invalid */
    tRefLineNode *planeRef;
} tBPM;

typedef struct tJArmLine {
    double point[3];
    double dir[3];
} tJArmLine;

typedef struct tJArm {
    struct tJArm *prev, *next;
    tRoadMaterial *material;
    int id;
    int linkId; /* object id of the connected link, -1 */
    int slot;
    int linkIdx; /* -1 when none */
    int extType;
    int userValue;
    double angle;       /* degrees in [0, 360) */
    tJArmLine lines[3]; /* edge towards the next arm, edge towards the previous, centre */
    double gapNext, gapPrev;
    double dist;
    tBPM *bpm;
} tJArm;

typedef struct tJuncComb {
    int nBumps;
    tRefLine *refLine;
    tRoadCombTooth *comb;
} tJuncComb;

typedef struct tJunc {
    double bbox[6];
    int nBoxes;
    int boxCapacity;
    tRoadBox *boxes;
    int kind; /* tRoadJuncKind */
    int speedType;
    double knot[3];
    double friction;
    int idx;
    int id;
    tBPM bpm; /* central patch */
    int nArms;
    int armCapacity;
    tJArm *mainArm1, *mainArm2;
    tJArm *firstArm, *lastArm;
    tJArm **arms; /* indexed by slot */
    int nSeq[2];
    tJArm **seq[2];
    int nRefLines;
    int refLineCapacity;
    tRefLine **refLines;
    int nConPaths;
    int conPathCapacity;
    void **conPaths;
    int nCombs;
    tJuncComb *combs;
    tRoadMaterial *material;
} tJunc;

typedef struct tRoadJunc {
    double x, y, z;
    double friction;
    int speedType;
    char *material;
} tRoadJunc;

typedef struct tRoadJArm {
    int extType;
    double dist;
    double angle; /* degrees */
    int userValue;
    int linkIdx; /* output only */
    char *material;
} tRoadJArm;

typedef struct tRoadJArmPOI {
    double pos[3];
    double spare[3];
    int linkId;
    int nLanes[2];
    int laneIds[2][ROAD_MAX_LANES];
    double refPoints[2][ROAD_MAX_LANES][3];
    double lanePoints[2][ROAD_MAX_LANES][3];
} tRoadJArmPOI;

typedef struct tRoadJuncPOI {
    double knot[3];
    int nArms;
    tRoadJArmPOI arms[ROAD_MAX_JARMS];
} tRoadJuncPOI;

typedef struct tRoadJuncInfo {
    int juncIdx;
    int id;
    int nArms;
    int linkIdx[ROAD_MAX_JARMS];
    double angle[ROAD_MAX_JARMS];
} tRoadJuncInfo;

#include "RoadRouteTypes.h" /* routes and their sections */

/* The geographic reference: one block owned by the handle. */
struct tRoadGCS;

/* ---------------------------------------------------------------------------------------------
 * The road handle
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoad {
    int verbose;
    int valid;
    unsigned state; /* ROAD_STATE_* */
    int progress;
    int fileVersion[2]; /* major, minor */
    int features;
    int compat;
    char *fileName;
    char *country;
    char *countryFB;
    int autoBridge;
    int builderUpdateCount;
    int settings;
    int nMappingLists;
    tRoadMappingList **mappingLists;
    int nOldRecs;
    int oldRecCapacity;
    void **oldRecs;
    int nErrors;
    int errCapacity;
    tRoadErrEntry *errors;
    tRoadMsgList msgs[3];
    double linkEPS;
    double juncEPS;
    int linkMaxIter;
    int juncMaxIter;
    double digSmooth[3];
    double digPtsMinDist;
    double digZScale;
    int digReverse;
    int digOptions;
    int useElev, useSlope;
    char *creator;
    char *msgPrefix;
    double networkLength;
    char *speedUnit;
    double speedByType[ROAD_N_SPEEDTYPES]; /* m/s */
    struct tRoadGCS *gcs;
    tRoadMovieRec *movie;
    double bbox[6];
    int nBoxes;
    tRoadLookupNode *lookupTree;
    int nObjs;
    int objCapacity;
    int maxUsedObjId;
    int firstFreeObjId;
    tRoadObj **objs;
    int nExtFiles;
    int extFileCapacity;
    tRoadExtFile **extFiles;
    int nJuncs;
    int juncCapacity;
    tJunc **juncs;
    int nLinks;
    int linkCapacity;
    tLink **links;
    int nBPM;
    int nInvalidBPM;
    void *terrain;
    tRoadArea **areas;
    int areaCapacity;
    int nAreas;
    int pathMode;
    int mainRoute;
    int nRoutes;
    int routeCapacity;
    tRoadRoute **routes;
    int nLanePaths, lanePathCapacity;
    void **lanePaths;
    int nUserPaths, userPathCapacity;
    void **userPaths;
    int nConPaths, conPathCapacity;
    void **conPaths;
    int nMarkerTypes;
    int markerTypeCapacity;
    tRoadMarkerTypeInfo **markerTypes;
    int16_t trfSignNextId;
    tRoadTrfSignType *trfSignTypes[ROAD_TRFSIGN_BUCKETS];
    int sensorObjCounter;
    void *drawCtx;
    int freeScanFrom; /* slots from the first free id up to here are known to be taken */
} tRoad;

#ifdef __cplusplus
}
#endif
