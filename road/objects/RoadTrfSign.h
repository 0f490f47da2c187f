/* RoadTrfSign.h - traffic sign and traffic light queries: the sign evaluation handle with its
 * x- and y-sorted sign lists, the signs inside a field of view nearest first, and the lists of
 * all signs and lights of the network or along a route. */
#pragma once

#include "RoadTypes.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ROAD_TRFSIGN_LIST_MAX 40 /* signs a field-of-view query returns */
#define ROAD_TRFSIGN_AREA_MAXPNT 10

typedef struct tRoadTrfSignEval {
    tRoad *Road;
    tRoadRoute *Route;      /* kept only */
    tRoadXYItemList XYList; /* the handle's signs by x and by y (owned arrays) */
    int nTypes;             /* type filter; none when 0 or negative */
    int *TypeIds;
} tRoadTrfSignEval;

/* Field of view: a convex polygon, clockwise seen from above, and the observer. */
typedef struct tRoadTrfSignArea {
    double Pnt[ROAD_TRFSIGN_AREA_MAXPNT][2];
    int nPnt;
    double Pos[3];
} tRoadTrfSignArea;

typedef struct tRoadTrfSignBlock {
    char Type[32];
    char Attr[256];
    int TypeId;
    float val0, val1;
    int code; /* the sign's signed 8-bit code (main sign only) */
} tRoadTrfSignBlock;

typedef struct tRoadTrfSignInfo {
    int ObjId;
    int Dir; /* along a route: 1 passed in the link's direction, 0 against */
    double sRoute;
    double Pos[3];
    double Normal[3];
    double zMount; /* above the base point of the mount */
    double Dist2;
    double DistVec[3];
    float Detectability;
    tRoadTrfSignBlock Main;
    tRoadTrfSignBlock Suppl0;
    tRoadTrfSignBlock Suppl1;
} tRoadTrfSignInfo;

typedef struct tRoadTrfSignList {
    tRoadTrfSignInfo Sign[ROAD_TRFSIGN_LIST_MAX];
    int nSign;
} tRoadTrfSignList;

typedef struct tRoadTrfLightInfo {
    char *Name;      /* owned by the caller */
    char *StartCond; /* owned by the caller; empty when the light has none */
    int ObjId;
    int Type;
    int Orient; /* orientation times the direction of passage */
    int code;
    int InitState;
    double sRoute; /* along a route: the stop point */
    double Pos[3];
    double PhaseTime[5];
} tRoadTrfLightInfo;

typedef struct tRoadTrfLightPos {
    double spare0[6];
    double Pos[3];
    double Normal[3];
    double spare1[5];
} tRoadTrfLightPos;

int RoadGetTrfSignTypeId(tRoad *road, const char *name);
tRoadTrfSignEval *RoadGetTrfSignEval(tRoad *road, int routeIndex, int nTypes, const int *typeIds);
void RoadDeleteTrfSignEval(tRoadTrfSignEval *eval);
int roadCreateXYList(tRoadTrfSignEval *eval);
int RoadGetTrfSigns(tRoadTrfSignEval *eval, const tRoadTrfSignArea *area, tRoadTrfSignList *list);
/* routeIndex negative: the whole network. *list newly allocated (the caller frees it). */
int RoadGetAllTrfSigns(tRoad *road, int routeIndex, tRoadTrfSignInfo **list);
/* As for signs; the caller also frees Name and StartCond of every record. */
int RoadGetAllTrfLights(tRoad *road, int routeIndex, tRoadTrfLightInfo **list);
int RoadGetAllLinkTrfLights(tRoad *road, int linkIndex, tRoadTrfLightPos **out);

#ifdef __cplusplus
}
#endif
