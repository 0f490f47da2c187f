// PTHybrid.h — the electric and hybrid powertrain kinds beside the generic one: battery-electric
// ("BEV"), parallel ("HEV_Parallel", starter-generator on the crankshaft and, as P2, a motor behind
// the clutch), power split ("HEV_PowerSplit", engine, starter-generator and motor on one planetary
// gear), axle split ("HEV_AxleSplit", engine on one axle, one or two motors on the other) and
// serial ("HEV_Serial", the engine only generates); and the motor gearboxes through which the
// traction motors drive their drive sources. Every kind shares the instance record MyPTGeneric.
#pragma once

#include "PTGeneric.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// The motor gearbox of motor m (0..7): its slot, interface record PowerTrain.GearBoxM_IF[m], keys
// "PowerTrain.GearBoxM" (m = 0) or "PowerTrain.GearBoxM<m>", quantities "PT.GearBoxM.", "PT.GearBoxM<m>.".
int GearBoxM_New(struct tInfos *inf, int m); // 0, -1 (the slot is then empty)
// One step between motor m and drive source d: the kind's result, 0 without a Calc.
int GearBoxM_Calc(int m, int d, double h);
void GearBoxM_Delete(int m);

void *PT_Electric_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_Electric_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_Electric_Delete(tPTGeneric *pt);
void PT_Electric_DeclQuants(tPTGeneric *pt);
int PT_Electric_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_Electric_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_Electric(void);

void *PT_Parallel_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_Parallel_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_Parallel_Delete(tPTGeneric *pt);
void PT_Parallel_DeclQuants(tPTGeneric *pt);
int PT_Parallel_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_Parallel_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_Parallel(void);

void *PT_PowerSplit_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_PowerSplit_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_PowerSplit_Delete(tPTGeneric *pt);
void PT_PowerSplit_DeclQuants(tPTGeneric *pt);
int PT_PowerSplit_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_PowerSplit_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_PowerSplit(void);

void *PT_AxleSplit_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_AxleSplit_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_AxleSplit_Delete(tPTGeneric *pt);
void PT_AxleSplit_DeclQuants(tPTGeneric *pt);
int PT_AxleSplit_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_AxleSplit_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_AxleSplit(void);

void *PT_Serial_New(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_Serial_Calc(tPTGeneric *pt, tPowerTrain_IF *IF, double dt);
void PT_Serial_Delete(tPTGeneric *pt);
void PT_Serial_DeclQuants(tPTGeneric *pt);
int PT_Serial_ModelCheck(tPTGeneric *pt, struct tInfos *inf);
int PT_Serial_PreSimSetup(tPTGeneric *pt, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);
int PowerTrain_Register_Serial(void);

#ifdef __cplusplus
}
#endif
