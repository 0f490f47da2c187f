// Traffic.h — traffic objects and traffic lights as the core and the other modules see them: the
// life cycle of both modules, the traffic record with the objects of the run and their look-ups,
// and the controlled traffic lights with the query of the next light ahead on a route.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tRoad;

typedef struct tTraffic {
    int nObjs;          // traffic objects of the run
} tTraffic;

extern tTraffic Traffic;

// One traffic object, public part.
typedef struct tTrafficObj {
    int Id;             // traffic index
    int ObjId;          // global object id: index + the traffic id offset
    double LongVel;     // m/s
    double LongAcc;     // m/s^2
    double Mat[9];      // body frame to global frame, row-major; column 0 is the longitudinal axis
} tTrafficObj;

int  Traffic_Init(void);
int  Traffic_New(struct tInfos *testRun, struct tRoad *road);   // negative: failure
int  Traffic_Calc(double dt);                                   // negative: failure
void Traffic_Delete(void);
void Traffic_Cleanup(void);
int  Traffic_ObjId2TrfId(int objId);                            // traffic index, -1 none
tTrafficObj *Traffic_GetByObjId(int objId);                     // null when none
tTrafficObj *Traffic_GetByTrfId(int trfId);                     // null outside 0 .. nObjs - 1

// One controlled traffic light.
typedef struct tTrfLightObj {
    char *Name;         // owned
    unsigned Mode;      // 0 automatic, 1 manual
    unsigned State;     // 0 .. 4; 3 red
    int Id;             // index in Objs
    int ObjId;          // object id of the first light head of this name
    double x, y, z;     // m
    double tRemain;     // s left of the current state
} tTrfLightObj;

typedef struct tTrfLight {
    int nLights;
    tTrfLightObj *Objs; // owned
} tTrfLight;

// The controlled lights along one route, by their stop points.
typedef struct tTrfLightRouteEntry {
    int LightIdx;
    double sRoute;      // m, the stop point
} tTrfLightRouteEntry;

typedef struct tTrfLightRoute {
    int Closed;
    double Length;      // m
    int nFwd, nBwd;
    tTrfLightRouteEntry *Fwd;   // along the route, ascending sRoute (owned)
    tTrfLightRouteEntry *Bwd;   // against it, descending sRoute (owned)
} tTrfLightRoute;

typedef struct ttrfLight {
    int LightCap, RouteCap;
    int nRoutes;
    tTrfLightRoute *Routes;     // one per route of the road (owned)
} ttrfLight;

extern tTrfLight TrfLight;
extern ttrfLight trfLight;

int  TrfLight_Init(void);
int  TrfLight_DeclQuants(void);
int  TrfLight_New(void);                                        // negative: failure
int  TrfLight_Calc(double dt);                                  // negative: failure
void TrfLight_Delete(void);
void TrfLight_Cleanup(void);
// The next controlled light ahead of route position s (against the route when againstRoute is set):
// its index and the distance to its stop point, or -1 with the distance -1.
int  TrfLight_GetDist2Next(int routeId, int againstRoute, double *dist, double s);
int  TrfLight_GetDist2NextTL(int routeId, double *dist, double s);

#ifdef __cplusplus
}
#endif
