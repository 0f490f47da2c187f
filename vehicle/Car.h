// Car.h — the built-in car model as the vehicle frame calls it: start-up, per-run creation (full
// or keeping the previous run's objects), the step, static conditions, snapshots and model checks.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

int  Car_Init(void);
int  Car_DeclQuants(void);
void Car_Param_SetDummy(struct tInfos *vehicleInf);
int  Car_New(struct tInfos *vehicleInf);       // negative: failure
int  Car_SoftNew(struct tInfos *vehicleInf);   // negative: failure
int  Car_Calc(double dt);                      // negative: failure
int  Car_StaticCond_Calc(void);                // negative: failure
void Car_Snapshot_Take(void);
int  Car_Snapshot_Export2Inf(void);
void Car_ModelCheck_BeforePre(struct tInfos *inf);
void Car_ModelCheck_AfterPre(struct tInfos *inf);
void Car_SoftDelete(void);
void Car_Delete(void);
void Car_Cleanup(void);

#ifdef __cplusplus
}
#endif
