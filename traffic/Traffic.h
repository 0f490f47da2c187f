// Traffic.h — traffic objects and traffic lights as the core and the other modules see them: the
// life cycle of both modules, the traffic record with the objects of the run and their look-ups,
// and the controlled traffic lights with the query of the next light ahead on a route.
#pragma once

#include "Envelope.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tRoad;

typedef struct tTraffic {
    int nObjs;         // traffic objects of the run
    int Freeze;        // while nonzero no object moves
    double TimeOffset; // s, added to the simulation time by the traffic motion
} tTraffic;

extern tTraffic Traffic;

enum { TrfMotion_Course = 0, TrfMotion_4Wheel, TrfMotion_2Wheel, TrfMotion_Pedestrian, TrfMotion_Ball };

typedef struct tTrafficLane {
    int LaneId; // -1: no lane
    int isRight;
    double Width;    // m
    double tMidLane; // m
    int Type;
} tTrafficLane;

// One traffic object, public part.
typedef struct tTrafficObj {
    int Id;    // traffic index
    int ObjId; // global object id: index + the traffic id offset
    int RouteId;
    int Kind;       // 0 movable, 1 static with name, 2 static without name
    int MotionKind; // TrfMotion_...
    char Name[10];
    char Info[80];
    unsigned char DetectMask;     // bit 0 sensors, bit 1 obstacle for the autonomous drivers
    double Width, Height, Length; // m
    double zOff;                  // m, underside above the road
    double lOff;                  // m
    tEnvelope Envelope;           // in the object's own frame
    double Attrib[10];
    int RCSClass;
    double InitRx, InitRy, InitRz; // rad
    double InitMat[9];
    double InitS, InitT; // m
    double InitV;        // m/s
    int State;           // 0 hidden, 1 movable, 2 static, 3 free motion
    int DetectLevel;
    double sRoad, tRoad; // m
    double Distance;     // m
    double LongVel;      // m/s
    double LongAcc;      // m/s^2
    double LatVel;       // m/s
    double r[3];         // rad
    double Mat[9];       // body frame to global frame, row-major; column 0 is the longitudinal axis
    double t[3];         // m, frame origin (rear end, mid-width)
    double GCS_Long, GCS_Lat, GCS_Elev;
    double v_0[3], a_0[3], v_1[3], a_1[3];
    double rxv, ryv, rzv;
    double omega_0[3];
    int LinkId, onJunction, JuncId, nextJuncId;
    double s2nextJunc, s2lastJunc;
    tTrafficLane LaneAct, LaneOnLeft, LaneOnRight;
    tEnvelopeFace *EnvelopeGlobal; // one per face of Envelope (owned)
} tTrafficObj;

int Traffic_Init(void);
int Traffic_New(struct tInfos *testRun, struct tRoad *road); // negative: failure
int Traffic_Calc(double dt);                                 // negative: failure
// The test run's "Traffic.N": a negative count is no traffic (0); -1 when it is no whole number.
int Traffic_ObjCount(struct tInfos *testRun);
void Traffic_Delete(void);
void Traffic_Cleanup(void);
int Traffic_ObjId2TrfId(int objId);               // traffic index, -1 none
tTrafficObj *Traffic_GetByObjId(int objId);       // null when none
tTrafficObj *Traffic_GetByTrfId(int trfId);       // null outside 0 .. nObjs - 1
tTrafficObj *Traffic_GetByName(const char *name); // null when none
int Traffic_Object_Lookup(const char *name);      // index of the first of that name, -1 none

struct tRoadLaneEvalResult;
// The lanes of a route evaluation as the road sensor picks them (the active lane and its two
// neighbours); registered by the application, the objects' lanes stay cleared while none is.
extern void (*Traffic_GetLanesFunc)(const struct tRoadLaneEvalResult *lanes, tTrafficLane *act, tTrafficLane *onLeft,
                                    tTrafficLane *onRight);

// One controlled traffic light.
typedef struct tTrfLightObj {
    char *Name;     // owned
    unsigned Mode;  // 0 automatic, 1 manual
    unsigned State; // 0 .. 4; 3 red
    int Id;         // index in Objs
    int ObjId;      // object id of the first light head of this name
    double x, y, z; // m
    double tRemain; // s left of the current state
} tTrfLightObj;

typedef struct tTrfLight {
    int nLights;
    tTrfLightObj *Objs; // owned
} tTrfLight;

// The controlled lights along one route, by their stop points.
typedef struct tTrfLightRouteEntry {
    int LightIdx;
    double sRoute; // m, the stop point
} tTrfLightRouteEntry;

typedef struct tTrfLightRoute {
    int Closed;
    double Length; // m
    int nFwd, nBwd;
    tTrfLightRouteEntry *Fwd; // along the route, ascending sRoute (owned)
    tTrfLightRouteEntry *Bwd; // against it, descending sRoute (owned)
    int ListCap;              // room of each list; grows with the heads a route passes
} tTrfLightRoute;

struct tUDF;

typedef struct tTrfLightPriv {
    int Started;
    int ManualOnly;      // fewer than two phase times
    int LastState;       // the state the timing belongs to
    double PhaseStart;   // s
    double PhaseTime[5]; // s
    struct tUDF *StartCond;
    int LastMode; // the mode of the last step, kept when outside code writes a wrong one
} tTrfLightPriv;

typedef struct ttrfLight {
    int LightCap, RouteCap;
    int nRoutes;
    tTrfLightPriv *Priv;    // parallel to TrfLight.Objs (owned)
    tTrfLightRoute *Routes; // one per route of the road (owned)
} ttrfLight;

extern tTrfLight TrfLight;
extern ttrfLight trfLight;

int TrfLight_Init(void);
int TrfLight_DeclQuants(void);
int TrfLight_New(void);       // negative: failure
int TrfLight_Calc(double dt); // negative: failure
void TrfLight_Delete(void);
void TrfLight_Cleanup(void);
int TrfLight_Object_Lookup(const char *name); // index, -1 none
// The next controlled light ahead of route position s (against the route when againstRoute is set):
// its index and the distance to its stop point, or -1 with the distance -1.
int TrfLight_GetDist2Next(int routeId, int againstRoute, double *dist, double s);
int TrfLight_GetDist2NextTL(int routeId, double *dist, double s);

#ifdef __cplusplus
}
#endif
