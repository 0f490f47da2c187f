// Vhcl.h — the vehicle frame: the thin layer between the core and the vehicle-level modules (the
// built-in car or an external vehicle model, brake, powertrain, trailers and their brakes, model
// checks), called in a fixed order at each phase of the program and of a test run, skipping
// disabled subsystems; it also registers the built-in model kinds at start-up.
#pragma once

#include "Vehicle.h" // BrakeDisabled, PowerTrainDisabled, TrBrakeDisabled: set here, read by the models

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

int Vhcl_Init(void);
int Vhcl_Register(void);
int Vhcl_DeclQuants(void);
void Vhcl_Param_SetDummy(struct tInfos *vehicleInf);
int Vhcl_New(void); // 0, negative: failure mask
int Vhcl_ModelCheck_BeforePre(struct tInfos *inf);
int Vhcl_ModelCheck_AfterPre(struct tInfos *inf);
int Vhcl_StaticCond_Calc(void); // 0, negative: failing step
int Vhcl_Calc(double dt);       // 0, negative: failing step
void Vhcl_Snapshot_Take(void);
int Vhcl_Snapshot_Export2Inf(void);
int Vhcl_Delete(int soft);
int Vhcl_TestRun_End_Delete(void);
void Vhcl_Cleanup(void);

#ifdef __cplusplus
}
#endif
