// PowerTrain.h — the powertrain module as the core and the vehicle see it: its life cycle, the
// per-cycle step with the powertrain control (where direct variable access point "PTC" is
// applied) and the power-flow balance.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tInfos tInfos;

void PowerTrain_Init(void);
int  PowerTrain_DeclQuants(void);
int  PowerTrain_New(tInfos *vehicleInf);          /* <0: failure */
int  PowerTrain_Reduced_New(tInfos *vehicleInf);  /* <0: failure */
int  PowerTrain_ModelCheck_BeforePre(tInfos *inf);
int  PowerTrain_Calc(double dt);                  /* <0: failure */
int  PowerTrain_CalcPost(double dt);
int  PowerFlow_Calc(void);
void PowerTrain_Delete(void);
void PowerTrain_Cleanup(void);

/* The powertrain control step inside PowerTrain_Calc. */
int  PTControl_Calc(double dt);

#ifdef __cplusplus
}
#endif
