// Traffic.h — traffic objects and traffic lights as the core drives them: the life cycle of both
// modules, the traffic record with the number of objects of the run, and its step in Simulate.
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

int  Traffic_Init(void);
int  Traffic_New(struct tInfos *testRun, struct tRoad *road);   // negative: failure
int  Traffic_Calc(double dt);                                   // negative: failure
void Traffic_Delete(void);
void Traffic_Cleanup(void);

int  TrfLight_Init(void);
int  TrfLight_DeclQuants(void);
int  TrfLight_New(void);                                        // negative: failure
int  TrfLight_Calc(double dt);                                  // negative: failure
void TrfLight_Delete(void);
void TrfLight_Cleanup(void);

#ifdef __cplusplus
}
#endif
