// Env.h — the environment of a test run: its road, where the vehicle starts on it, the ambient
// conditions (date and time of day, temperature, air, sun, rain, fog), the wind at the vehicle and
// its trailers, the geographic reference, the one id space of the scene's objects, and an
// optional environment model kind that may replace the ambient values and the wind each cycle.
#pragma once

#include "EnvRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tRoad;
struct tInfos;
struct tRoadRouteEvalResult;

extern const tEnvironment DefAmb; // the defaults Env returns to at start, end and clean-up


extern int GCSOn;                 // 1 when the road has a geographic reference
extern double GCSPos_RefPoint[3]; // its longitude, latitude (degrees) and elevation

// The record exchanged with an environment model kind each cycle (names as an FMU sees them).
typedef struct tEnvironment_IF {
    int YearDay;
    double Time;            // hours
    double PoI_GCS[3];      // longitude, latitude (rad), elevation (m) of the vehicle
    double sRoad;           // m, -1 on links
    double AeroMarker_0[3]; // the body's aerodynamic reference point, m, frame 0
    double Temperature, AirDensity, AirPressure, AirHumidity, SolarRadiation;
    double WindVel_0[3]; // m/s
} tEnvironment_IF;

typedef void (*tEnvObserver)(void *data, int event); // event 0: environment ready, 1: road goes

int Env_Init(void);
void Env_Register_Generic(void);
int Env_DeclQuants(void);
int Env_New(void);       // 0; -3 road or start position, -4/-5 wind markers, -1 wind kind,
                         // animation message or environment keys out of range
int Env_Calc(double dt); // negative: the model kind's step failed
void Env_Delete(void);
void Env_Cleanup(void);
void Env_Observers_Add(tEnvObserver fn, void *data);
void Env_Observers_Delete(tEnvObserver fn, void *data);
int Env_CreateAnimMsg(void); // 0, -1 when a route point could not be evaluated
int Env_NoRoad(void);        // 1 while the test run names no road: the vehicle stands on flat ground

// The vehicle's start point, shifted by sOffset along the route and tOffset across it (route
// start only), with the forward (ex), lateral (ey) and normal (ez) unit axes turned by the start
// angle; any output may be null. 0, or -1 after logging with the message prefix. Without a road
// in the test run the start is the origin heading +x.
int GetStartPos(const char *msgPrefix, double pos[3], double ex[3], double ey[3], double ez[3], double sOffset,
                double tOffset);
// The start position on the route, raised to the minimum (with a warning naming the reason);
// 0 without a route.
double CorrectStartPos_Route(const char *reason, double minimum, double tOffset);
// One route point at (s, t) with a handle made and deleted for it; usePath measures t from the
// route's path, options is the handle's output mask. Any output may be null; extra, when given,
// receives the whole route result. 0, or -1 after logging with the prefix.
int RoadRouteEvalWithST_once(int routeId, int usePath, int options, const char *msgPrefix, double pos[3],
                             double forward[3], double s, double t, double lateral[3], double normal[3],
                             struct tRoadRouteEvalResult *extra);
// Type of a scene object id: 0 road object, 1 vehicle, 2 trailer, 3 traffic; the index in its
// kind, or -1 (type untouched) for an id beyond them.
int ObjId_GetTypeId(int objId, int *type);

// Where Env_New gets the test run's road from: the road file reader unless a test replaces it.
extern int (*Env_RoadReader)(struct tRoad *road, struct tInfos *testRun);

#ifdef __cplusplus
}
#endif
