/* RoadRouteTypes.h - records of routes (sections with their transits and path nodes), of lane,
 * user and connection paths with their in- and out-lists, and of driving paths. */
#pragma once
/* Included by RoadTypes.h at the place of these records; not a header of its own. */

/* ---------------------------------------------------------------------------------------------
 * Route records kept in element lists (owned by routes)
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadRoutePathNode {
    tRoadListElem h;  /* s: position relative to the section start */
    double userS;     /* s the caller gave; -1 for nodes the finishing generated */
    double tOffset;   /* added to the lane reference (m) */
    double tCurve[4]; /* t(d) to the next node, d = s - node s */
    int lane;         /* lane reference number in link terms (0: none) */
} tRoadRoutePathNode;

/* One link of a route, plus the closing element of a finished route (all zero). The transit
 * node is laid out like a reference-line piece: h.s holds the link part length, h.sEnd the
 * section length, h.len the transit length; tMin/tMax the lowest right and highest left border. */
typedef struct tRoadRouteSection {
    tRoadListElem h;
    tRoadList pathNodes; /* tRoadRoutePathNode, list type 4 */
    tLink *link;
    int forward; /* 1: along the link's s */
    tJunc *junc; /* junction passed at the end of the section, or null */
    int inArm, outArm;
    double transit[2][4]; /* x(u), y(u) of the transit for u in [0, 1] */
    double leftBorder[4]; /* left and right limit t over the transit, in transit s */
    double rightBorder[4];
    double tangentFac0, tangentFac1; /* -1: not set (acts as 1) */
    tRefLineNode transitNode;
} tRoadRouteSection;

struct tDrvPath;

/* A route: an ordered sequence of links driven in chosen directions. */
typedef struct tRoadRoute {
    int pathMode;             /* -1 right, 0 none, 1 left */
    struct tDrvPath *drvPath; /* driving path, or none */
    char *name;
    double length;
    double loopStart;
    double loopLength;
    int loopSection; /* -1: open route */
    int routeId;     /* slot in the road's route table */
    int id;
    int finished;
    tRoadList sections; /* tRoadRouteSection, list type 3 */
} tRoadRoute;

/* ---------------------------------------------------------------------------------------------
 * Paths: lane, user and connection paths, chained by driving paths
 * ------------------------------------------------------------------------------------------- */
/* One entry of a path's in-list or out-list, sorted by s. */
typedef struct tRoadPathListEntry {
    double s; /* position on the owning path */
    int pathId;
    int pos; /* position in the list */
} tRoadPathListEntry;

typedef struct tRoadPathList {
    int count;
    tRoadPathListEntry *entries;
} tRoadPathList;

/* Flag bits of a lane path. */
enum {
    ROAD_LANEPATH_STARTHOLDS = 0x1, /* the width test holds at the path start */
    ROAD_LANEPATH_ATLEAST = 0x2,    /* the test holds where the lane is at least w_min wide */
    ROAD_LANEPATH_OUTSIDE = 0x4,    /* the lane section lies outside the link */
    ROAD_LANEPATH_ALONG = 0x8       /* the path runs along increasing s */
};

/* Lane path (object type 1002): follows one lane through its lane section. */
typedef struct tLanePath {
    double param[3];   /* kept and handed back, not interpreted */
    double wMin;       /* minimum width of the width test */
    double start, end; /* link s range in driving direction */
    int id, slot;
    unsigned flags; /* ROAD_LANEPATH_* */
    tRoadPathList in, out;
    int nToggles;
    double *toggles;          /* path s where the width test changes */
    int laneId;               /* object id of its lane */
    double lsStart, lsLength; /* extent of its lane section when its geometry was made */
} tLanePath;

/* User path (object type 1003): a lateral course through path nodes on one link. */
typedef struct tUserPath {
    double param[2];
    int id, slot;
    tRoadPathList in, out;
    tRefLine *refLine;
    tRoadList nodes; /* tPathNode, list type 9, parent = the path */
} tUserPath;

/* Connection path (object type 1004): a plane cubic from a point on one path to one on another. */
typedef struct tConPath {
    double fromS, toS;
    double fac0, fac1; /* tangent factors */
    double x[4], y[4]; /* x(s), y(s) for s in [0, length] */
    double length;     /* chord length */
    double valueA, valueB;
    int fromId, toId, id;
    int fromMode, toMode; /* 0: measured from the path's start, 1: from its end */
    tRoadPathList in, out;
    int slot;
    int flags;
} tConPath;

/* Element of a driving path: the stretch [from, to] of one path. */
typedef struct tDrvPathElem {
    double s;        /* start on the driving path */
    double from, to; /* measured from the element path's start */
    int pathId;
    int pos;
} tDrvPathElem;

/* Driving path (object type 1001): the chain of paths one route follows. */
typedef struct tDrvPath {
    double length;
    int id;
    int spare;
    int count;
    int capacity;
    tDrvPathElem *elems;
} tDrvPath;

/* Public definition records of the paths and path nodes. */
typedef struct tRoadLanePath {
    double param[3];
    double wMin;
} tRoadLanePath;

typedef struct tRoadUserPath {
    double param[2];
} tRoadUserPath;

typedef struct tRoadConPath {
    double fromS, toS;
    double fac0, fac1;
    double valueA, valueB;
    int fromMode, toMode;
    int fromId, toId;
    int flags;
} tRoadConPath;

typedef struct tRoadPathNode {
    double s; /* s value in the s mode of the reference object */
    double t;
    double slope; /* -999: free */
    int sMode;
    int refId; /* reference line, link or lane */
} tRoadPathNode;
