// Car.h — the built-in car model as the vehicle frame calls it: start-up, per-run creation (full
// or keeping the previous run's objects), the step, static conditions, snapshots and model checks.
#pragma once

#include "CarRecord.h"
#include "PowerFlowRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// ---- life cycle -----------------------------------------------------------------------------------
int Car_Init(void);
void car_Reset(void);
int Car_DeclQuants(void);
void Car_Param_SetDummy(struct tInfos *vehicleInf);
int Car_New(struct tInfos *vehicleInf);     // 0; -1 .. -5 (the failing stage)
int Car_SoftNew(struct tInfos *vehicleInf); // 0, -1
int Car_Calc(double dt);                    // 0, -1 when steering or suspension failed
void Car_SoftDelete(void);
void Car_Delete(void);
void Car_Cleanup(void);
void VhclModel_SetFcns(void);
void car_SimPhase_Set(int phase);
void Set_UserCarMVPreFunc(void (*fn)(double *rec));
void Set_UserCarMVPostFunc(void (*fn)(double *rec));

// The selected body variant's equations (null until a variant is chosen, or when the vehicle asks
// for one that does not exist).
extern void (*Vhcl_MV_Kin_Calc)(void);
extern void (*Vhcl_MV_Dyn_Calc)(void);
extern void (*Vhcl_MV_Fr1_Tr2Fr0_Calc)(void);
extern void (*Vhcl_Log_AnB)(const char *title);
extern void (*User_CarMVPreFunc)(double *rec);
extern void (*User_CarMVPostFunc)(double *rec);

// Development outputs for user code; cleared at each creation.
typedef struct tVhclDevOut {
    double d[32];
} tVhclDevOut;
extern tVhclDevOut VhclDevOut;

// ---- data set ---------------------------------------------------------------------------------------
int car_New_A(struct tInfos *vehicleInf); // 0, -1
struct tLinMap;
int car_CarFlex_iGetSpringMap(struct tInfos *vehicleInf, const char *key, struct tLinMap **map);
void car_calc_Body1Bodies(void);

// ---- step and signals -------------------------------------------------------------------------------
void car_Signals_Kin_Calc(void);
void car_Signals_Dyn_Calc(void);
int car_Aero_Calc(double dt);
void car_PowerTrain2car(void);
void car_Trailer2car(void);
void car_Steering2car(void);
void car_Loads2car(void);
void Car_UpdateOutputs(void);

// ---- frames and road sensing ------------------------------------------------------------------------
int Vhcl_Frames_New(struct tInfos *vehicleInf);
int Vhcl_Frames_DeclQuants(void);
void Vhcl_Frames_FrX_Calc(void);
void Vhcl_Frames_FrH_Calc(void);
int Vhcl_Frames_FrR_Calc(void);
void Vhcl_Frames_Delete(void);

// ---- elastically mounted bodies -----------------------------------------------------------------
int car_EMB_New(struct tInfos *vehicleInf); // 0, -1
void car_EMB_DeclQuants(void);
void car_EMB_Calc(void);
void car_EMB_Delete(void);
const char *EMB_Str(int i); // "Cab", "Plf", "Eng"; "" for any other index
// User force functions of the mounted bodies' force elements (ids 0..19), read at car creation:
// force from the step size, the deflection and its rate.
typedef double (*tEMBFrcElFunc)(double dt, double l, double v);
extern tEMBFrcElFunc User_CabFrcElFunc[20];
extern tEMBFrcElFunc User_PlfFrcElFunc[20];
extern tEMBFrcElFunc User_EngFrcElFunc[20];
void Set_UserCabFrcElFunc(tEMBFrcElFunc fn, int id);
void Set_UserPlfFrcElFunc(tEMBFrcElFunc fn, int id);
void Set_UserEngFrcElFunc(tEMBFrcElFunc fn, int id);

// ---- log and animation --------------------------------------------------------------------------
void Car_Print(const char *message);   // the car's dynamic state into the session log
int Car_Comments(const char *comment); // files, geometry, loads, masses; 0
void Car_CreateAnimMsg(struct tInfos *vehicleInf);
void Car_Tire2Cfg(int wheel);

// ---- start conditions, snapshots, model checks ---------------------------------------------------
int Car_StartCond_New(struct tInfos *inf);        // 0, -1
int Car_StaticCond_Calc(void);                    // negative: failure
int Car_Snapshot_Take(void);                      // 0
int Car_Snapshot_Export2Inf(void);                // 0
int Car_ModelCheck_BeforePre(struct tInfos *inf); // 0, -1
int Car_ModelCheck_AfterPre(struct tInfos *inf);  // 0, -1

#ifdef __cplusplus
}
#endif
