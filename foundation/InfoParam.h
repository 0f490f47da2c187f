// InfoParam.h — parameter-file ids: which handle holds each parameter set, from which file and
// when it was modified, and which model uses it (to decide at test-run start what must be read
// again); plus registered parameter vectors kept in two copies for switching at one instant.
#pragma once

#include "InfoUtils.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    InfoParam_SimParameters = 0,
    InfoParam_ECUParameters,
    InfoParam_TestRun,
    InfoParam_Vehicle,
    InfoParam_VehicleExtraData,
    InfoParam_Aero,
    InfoParam_Brake,
    InfoParam_BrakeSystem,
    InfoParam_BrakeControl,
    InfoParam_Steering,
    InfoParam_SuspF,
    InfoParam_SuspR,
    InfoParam_SuspR2,
    InfoParam_SuspF2,
    InfoParam_SuspExtFrcs,
    InfoParam_TireFL,
    InfoParam_TireFR,
    InfoParam_TireRL,
    InfoParam_TireRR,
    InfoParam_TireRL2,
    InfoParam_TireRR2,
    InfoParam_TireFL2,
    InfoParam_TireFR2,
    InfoParam_PTControl,
    InfoParam_PTControlOSM,
    InfoParam_PowerTrain,
    InfoParam_PowerTrainXWD,
    InfoParam_PTEngineCU,
    InfoParam_PTEngine,
    InfoParam_PTMotorCU,
    InfoParam_PTMotorISG,
    InfoParam_PTMotor,
    InfoParam_PTMotor1,
    InfoParam_PTMotor2,
    InfoParam_PTMotor3,
    InfoParam_PTMotor4,
    InfoParam_PTMotor5,
    InfoParam_PTMotor6,
    InfoParam_PTMotor7,
    InfoParam_PTTransmCU,
    InfoParam_PTClutch,
    InfoParam_PTGearBox,
    InfoParam_PTGearBoxM,
    InfoParam_PTGearBoxM1,
    InfoParam_PTGearBoxM2,
    InfoParam_PTGearBoxM3,
    InfoParam_PTGearBoxM4,
    InfoParam_PTGearBoxM5,
    InfoParam_PTGearBoxM6,
    InfoParam_PTGearBoxM7,
    InfoParam_PTDriveLine,
    InfoParam_PTDriveLineXWD,
    InfoParam_PTBatteryCU,
    InfoParam_PTPowerSupply,
    InfoParam_PTGenCoupling_Front,
    InfoParam_PTGenCoupling_Rear,
    InfoParam_PTGenCoupling_Center,
    InfoParam_PTGenCoupling_Rear2,
    InfoParam_PTGenCoupling_Front2,
    InfoParam_PTGenCoupling_HangOn,
    InfoParam_PTGenCoupling_CenterFront,
    InfoParam_PTGenCoupling_CenterRear,
    InfoParam_UserDriver,
    InfoParam_VehicleControl,
    InfoParam_VhclOperator,
    InfoParam_Trailer,
    InfoParam_TrAero,
    InfoParam_TrBrake,
    InfoParam_TrBrakeSystem,
    InfoParam_TrBrakeControl,
    InfoParam_TrSuspF,
    InfoParam_TrSuspR,
    InfoParam_TrSuspM,
    InfoParam_TrSuspExtFrcs,
    InfoParam_TrTireFL,
    InfoParam_TrTireFR,
    InfoParam_TrTireRL,
    InfoParam_TrTireRR,
    InfoParam_TrTireML,
    InfoParam_TrTireMR,
    InfoParam_Trailer2,
    InfoParam_Tr2Aero,
    InfoParam_Tr2Brake,
    InfoParam_Tr2BrakeSystem,
    InfoParam_Tr2BrakeControl,
    InfoParam_Tr2SuspF,
    InfoParam_Tr2SuspR,
    InfoParam_Tr2SuspM,
    InfoParam_Tr2SuspExtFrcs,
    InfoParam_Tr2TireFL,
    InfoParam_Tr2TireFR,
    InfoParam_Tr2TireRL,
    InfoParam_Tr2TireRR,
    InfoParam_Tr2TireML,
    InfoParam_Tr2TireMR,
    InfoParam_nFileIds
};

struct tModelDescr; /* model kind descriptor of the model registry */

/* The model registry answers the parameters-changed question: it calls operation slot 8 or 9 of
   the descriptor with the stored argument and returns its result, or 1 for an empty slot. */
typedef int (*tInfoParam_ParamsChangedFunc)(struct tModelDescr *descr, int slot, void *arg);
extern tInfoParam_ParamsChangedFunc InfoParam_ParamsChangedFunc;

/* Trace lines on standard output; the core sets it when "SimCore.Log" asks for "InfoParam". */
extern int InfoParam_Trace;

typedef struct tInfoParamBinding {
    tInfos *inf;                /* the handle holding the set, or none */
    char *FName;                /* file the handle was read from (owned) */
    int Marked;                 /* 1: the binding owns the handle */
    long ModTime;               /* the file's modification time when bound */
    struct tModelDescr *MDescr; /* kind that uses the set, or none */
    void *MArg;                 /* argument of its parameters-changed operation */
} tInfoParamBinding;

typedef struct tInfoParam {
    int FileId;
    char *Key;        /* owned */
    int vi;           /* index of the current copy, 0 or 1 */
    double *Vec[2];   /* the two copies */
    double *DefVec;   /* the default vector */
    double *Defaults; /* DefVec when defaults were given, else none */
    int veclen;
    int size; /* bytes of one vector */
} tInfoParam;

void InfoParam_Init(void);
void InfoParam_Cleanup(void);
const char *InfoParam_FileId2Str(int id);
int InfoParam_Str2FileId(const char *name);
tInfos *InfoParam_GetInf(int id);
void InfoParam_Bind(int id, tInfos *inf);
void InfoParam_GetModelDescr(int id, struct tModelDescr *descr, void *arg);
void InfoParam_MarkForDeletion(int id);
void InfoParam_PurgeBindings(void);
int InfoParam_CheckModFName(int id, const char *fname);
int InfoParam_CheckModTime(int id);
int InfoParam_CheckParamsChanged(int id);

tInfoParam *InfoParam_Create(int fileId, const char *key, int veclen, const double *defaults, int nDefaults);
void InfoParam_Destroy(tInfoParam *param);
int InfoParam_Register(tInfoParam *param);
double *InfoParam_ReadKey(int id, const char *key, int count, const double *defaults);
int InfoParam_Read(tInfoParam *param, int flag);
int InfoParam_ReadRegistered(void);
void InfoParam_SwitchValues(void);
double *InfoParam_GetVec(tInfoParam *param, int *len);

#ifdef __cplusplus
}
#endif
