// BrakeHyd.h — the hydraulic brake "Hyd" and its two sub-models: the hydraulic brake systems of
// model class 36 (PresDistrib, HydESP) and the brake control units of class 37 (HydBasic, HydHIL),
// with the configuration each sub-model starts with, and the air-brake control unit of class 39.
#pragma once

#include "Brake.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { BrakeKind_Hyd = 1, BrakeKind_Air = 2 };

// The head of every sub-model record: what a system or control kind is created with.
typedef struct tHydBrake_CfgIF {
    int VehicleClassId; // 4, 5: first, second trailer
    int nWheels;
    int BrakeKind;                           // BrakeKind_Hyd, BrakeKind_Air
    const char *KindName;                    // the owning brake kind, "Hyd"
    struct tLinMap *Trq_stat[BRAKE_NWHEELS]; // pedal (0..1) to wheel torque (Nm), from the system
} tHydBrake_CfgIF;

// Operations of the sub-model kinds (classes 36 and 37; slot 8 is ParamsChanged).
typedef void *(*tHydBrake_NewFunc)(struct tInfos *inf, tHydBrake_CfgIF *cfg, const char *kindKey);
typedef int (*tHydBrakeSys_CalcFunc)(void *instance, tHydBrakeSystem_IF *IF, double dt);
typedef int (*tHydBrakeCtrl_CalcFunc)(void *instance, tHydBrakeControl_IF *IF, double dt);
typedef void (*tHydBrake_DeleteFunc)(void *instance);
typedef void (*tHydBrake_DeclQuantsFunc)(void *instance);

// Fills the static torque maps of the configuration from "Brake.System.Wheel.<i>.Trq_stat" for a
// hydraulic system that is an FMU. 0, -1.
int HydBrakeSystem_GetCfgOutIF(struct tInfos *inf, tHydBrake_CfgIF *cfg, const char *name);

// Built-in sub-model kinds; 0 or the registry's negative code.
int BrakeHydSys_Register_PresDistrib(void);
int BrakeHydSys_Register_HydESP(void);
int BrakeHydCU_Register_HydBasic(void);
int BrakeHydCU_Register_HydHIL(void);
int BrakeAirCU_Register_AirBasic(void);

// An outside booster for HydESP data sets with "Boo.type" = "external": gets the input force (N)
// and returns the booster's output force (N); it may set Rel_SW. Install before the test run.
typedef double (*tBrakeHydESP_BoosterFct)(void *data, tHydBrakeSystem_IF *IF, double F_in, double dt);
void Brake_HydESP_SetBoosterFct(tBrakeHydESP_BoosterFct fn, void *data);

#ifdef __cplusplus
}
#endif
