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

#ifdef __cplusplus
}
#endif
