// Env.h — the environment of a test run: its road, the ambient conditions and the wind, created at
// every test-run start and stepped with the models.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tRoad;

typedef struct tEnvironment {
    struct tRoad *Road;       // the road of the test run, none outside a run
    int RouteId;              // -1: the vehicle starts on a link
    double Temperature;       // K
    double AirDensity;        // kg/m^3
    double AirPressure;       // bar
    double WindVel_tot[3];    // m/s, frame 0
} tEnvironment;

extern tEnvironment Env;

int  Env_Init(void);
int  Env_DeclQuants(void);
int  Env_New(void);           // negative: failure
int  Env_Calc(double dt);     // negative: failure
void Env_Delete(void);
void Env_Cleanup(void);

// The vehicle's start point, shifted by sOffset along the road and tOffset across it, with the
// forward (ex), lateral (ey) and normal (ez) unit axes there; any output may be null. 0, or -1
// after logging with the message prefix. Without a road the start is the origin heading +x.
int GetStartPos(const char *msgPrefix, double pos[3], double ex[3], double ey[3], double ez[3],
                double sOffset, double tOffset);
// The start position on the route, raised to the minimum (with a warning naming the reason);
// 0 without a route.
double CorrectStartPos_Route(const char *reason, double minimum, double tOffset);

#ifdef __cplusplus
}
#endif
