// SuspExtFrcs.h — external suspension forces: a model slot of class "SuspExtFrcs" per vehicle unit
// (car, trailers) that computes extra forces for each wheel's spring, damper, buffer and
// stabilizer from their lengths and rates; the built-in kinds "Dummy" (no forces) and
// "SuspComponent" (one sub-model per element kind); and the exported pointer tables through which
// user kinds reach each wheel suspension's external inputs.
#pragma once

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// One entry per wheel in the vehicle unit's wheel order.
typedef struct tSuspExtFrcs_IF {
    double lSpring[8], vSpring[8]; // in: m, m/s
    double lDamp[8], vDamp[8];
    double lBuf[8], vBuf[8];
    double lStabi[8], vStabi[8];
    double FrcSpring[8]; // out: N
    double FrcDamp[8];
    double FrcBuf[8];
    double FrcStabi[8];
} tSuspExtFrcs_IF;

typedef struct tSuspExtFrcs_CfgIF {
    int VehicleClassId; // 1 car, 4 first trailer, 5 second trailer
    int nWheels;
} tSuspExtFrcs_CfgIF;

// Interface of a "SuspComponent" sub-model: length, rate and force per wheel.
typedef struct tSuspEF_IF {
    double l[8], v[8], Frc[8];
} tSuspEF_IF;

typedef void *(*tSuspExtFrcsNewFunc)(struct tInfos *inf, tSuspExtFrcs_CfgIF *cfg, const char *key);
typedef int (*tSuspExtFrcsCalcFunc)(void *inst, tSuspExtFrcs_IF *IF, double dt);
typedef void (*tSuspExtFrcsDeleteFunc)(void *inst);
typedef void (*tSuspExtFrcsDeclQuantsFunc)(void *inst);
typedef void *(*tSuspEFNewFunc)(struct tInfos *inf, tSuspExtFrcs_CfgIF *cfg, const char *key);
typedef int (*tSuspEFCalcFunc)(void *inst, tSuspEF_IF *IF, double dt);

typedef struct tSuspExtFrcs {
    int InUse;
    int VersionId, CompatVersionId;
    tSuspExtFrcsNewFunc New;
    tSuspExtFrcsCalcFunc Calc;
    tSuspExtFrcsDeleteFunc Delete;
    tSuspExtFrcsDeclQuantsFunc DeclQuants;
    tModelOp Op5, Op6, Op7, Op8;
    void *MP; // the kind's instance
    tSuspExtFrcs_IF IF;
} tSuspExtFrcs;

// Pointers into each wheel suspension's external inputs, one per wheel.
typedef struct tSuspExt {
    double *Ext[8];  // "tx_ext" .. "rz_ext", then the force-element lengths
    double *ExtV[8]; // their rates
    double *Frc2CExt_0[8];
    double *Frc2CExt_1[8];
    double *Frc2CExt_2[8];
    double *Trq2CExt_1[8];
    double *Trq2CExt_2[8];
} tSuspExt;

extern tSuspExt Susp_Ext;
extern tSuspExt TrSusp_Ext;
extern tSuspExt Tr2Susp_Ext;

void SuspExtFrcs_Init(tSuspExtFrcs *slot);
int SuspExtFrcs_New(struct tInfos *vhcl, tSuspExtFrcs *slot, int VehicleClassId, int nWheels); // 0, -1
int SuspExtFrcs_Calc(tSuspExtFrcs *slot, double dt);                                           // 0, -1
void SuspExtFrcs_Delete(tSuspExtFrcs *slot);
void SuspExtFrcs_Cleanup(tSuspExtFrcs *slot);
int SuspExtFrcs_Register_Dummy(void);
int SuspExtFrcs_Register_SuspComponent(void);

#ifdef __cplusplus
}
#endif
