// VhclModel.h — what simulates the vehicle: the vehicle source named by the vehicle file's
// "FileIdent", the checks of vehicle and trailer file identifications, the switches of disabled
// subsystems, the slot of an external vehicle model (a kind of model class "Vehicle") with the
// tire slots it reaches the tire shell through, and the vehicle simulation phases.
#pragma once

#include "TireShell.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Vehicle sources (Vehicle.Source, Vehicle.SourceCfg).
enum { VhclSource_Unknown = 0, VhclSource_Car = 1, VhclSource_External = 2, VhclSource_VQ4SL = 3 };

// Vehicle simulation phases (the car's "SimPhase").
typedef enum tVhclSimPhase {
    SP_Unknown = 0,
    SP_Init,
    SP_PrepModelKO,
    SP_PrepModel,
    SP_PrepWhlPlane,
    SP_PrepOrientation,
    SP_PrepWhlRoad,
    SP_Sim,
    SP_End,
    SP_EndIdleGet,
    SP_EndIdleSet,
    SP_Idle
} tVhclSimPhase;

// Operations of a class-43 vehicle kind, as its descriptor's slots 1 to 4 hold them.
typedef void *(*tVhclModelNewFunc)(struct tInfos *inf);
typedef int (*tVhclModelCalcFunc)(void *inst, double dt);
typedef void (*tVhclModelDeleteFunc)(void *inst);
typedef void (*tVhclModelDeclQuantsFunc)(void *inst);

extern const tModelDescr *VhclModel; // the external model's kind, or null
extern void *VhclModelData;          // its instance, or null

// Tire slots by tire number 0..25: the tire and the twin tire of each wheel.
extern tTire *Tires[26];
extern tTire *TwinTires[26];

int Vehicle_DetermineSource(struct tInfos *inf); // 0..3
// 0 correct, 1 no "FileIdent", -2 wrong format, -3 wrong version (both logged).
int Vhcl_CheckFileIdent(struct tInfos *inf, int vhclClass, const char *name, int *version);
int Vehicle_SubsystemDisabled(struct tInfos *inf, const char *name); // 1 switched off
int Vehicle_RegisterMdlFrames(void);
const char *Vhcl_SimPhase_Str(int phase);

int VhclModel_New(struct tInfos *inf); // 0, -1
int VhclModel_Calc(double dt);
void VhclModel_Delete(void);
void VhclModel_DeclQuants(void);

void Tire_SetHandle(int tireNo, int twin, tTire *tire);
tTire *Tire_GetHandle(int tireNo, int twin);

// The tire interface of an external vehicle model.
int VhclModel_Tire_New(tTire *tire, struct tInfos *inf, int tireNo, int side, int twin); // 0, -1
void VhclModel_Tire_Delete(int tireNo);
int VhclModel_Tire_Calc(tTire *tire, double dt);
int VhclModel_Tire_Calc_No(int tireNo, double dt);
tTire *VhclModel_Tire_GetHandle(int tireNo);
int VhclModel_Tire_Check(int tireNo, int wantSTI); // 0, -1 (logged)

#ifdef __cplusplus
}
#endif
