// PTCruise.h — the powertrain kind "AVL_CRUISE": the whole powertrain handed to a vehicle model of
// the outside powertrain-simulation library (CruiseLib.h), loaded at run time; and the kinds of
// the model class PTCruiseIF that exchange signals with the model's interface modules, the vehicle
// interface "KVT_IF_Velmotra" and the generic "VQ-DVA". One coupling per program.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tPowerTrain_CfgIF;
struct tPowerTrain_IF;

// Registers both interface module kinds and the kind "AVL_CRUISE" (nothing when the environment
// variable VQ_CRUISE_SKIPREGISTER is set); with "Cruise.InitAtStartup" the library starts here.
void PowerTrain_Register_AVL_Cruise(void);
void *PT_Cruise_New(struct tInfos *inf, struct tPowerTrain_CfgIF *cfg, const char *kindKey); // 1 or null
int PT_Cruise_Calc(void *inst, struct tPowerTrain_IF *IF, double dt);                        // 0, -1
void PT_Cruise_Delete(void *inst);
void PT_Cruise_DeclQuants(void *inst);
// At each test-run end (the core's hook PT_Cruise_TestRun_End_Func): the library publishes its
// results when the run reached Simulate.
void PT_Cruise_TestRun_End(void);

// The log functions handed to the library: information lines of the session log.
int LogCruiseMsg(const char *format, ...);
int LogCruiseWarn(const char *format, ...);
int LogCruiseErr(const char *format, ...);

int CruiseIf_Car_Register(void);
int CruiseIf_DVA_Register(void);

#ifdef __cplusplus
}
#endif
