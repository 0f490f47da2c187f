/* RoadRouteTypes.h - records of routes: sections with their transits and path nodes. */
#pragma once
/* Included by RoadTypes.h at the place of these records; not a header of its own. */

/* ---------------------------------------------------------------------------------------------
 * Route records kept in element lists (owned by routes)
 * ------------------------------------------------------------------------------------------- */
typedef struct tRoadRoutePathNode {
    tRoadListElem h;
    double userS;
    double tOffset;
    double tCurve[4];
    int lane;
} tRoadRoutePathNode;

typedef struct tRoadRouteSection {
    tRoadListElem h;
    tRoadList pathNodes;  /* tRoadRoutePathNode, list type 4 */
    tLink *link;
    int forward;
    tJunc *junc;
    int inArm, outArm;
    double transit[2][4];
    double leftBorder[4];
    double rightBorder[4];
    double tangentFac0, tangentFac1;
    tRefLineNode transitNode;
} tRoadRouteSection;

/* A route: an ordered sequence of links driven in chosen directions. */
typedef struct tRoadRoute {
    int pathMode;
    void *drvPath;        /* driving path object, or none */
    char *name;
    double length;
    double loopStart;
    double loopLength;
    int loopSection;      /* -1: open route */
    int routeId;          /* slot in the road's route table */
    int id;
    int finished;
    tRoadList sections;   /* tRoadRouteSection, list type 3 */
} tRoadRoute;
