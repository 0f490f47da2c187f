// PTBase.h — what every powertrain record shares: the "no target" value, the torque vectors of the
// support torques, and the copy of a kind's descriptor that each component slot keeps.
#pragma once

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

// A target or request equal to this value (as int or double) is not set.
#define PT_NOTSET (-99999)

// Voltage levels of the electric supply.
enum { PTLevel_LV = 0, PTLevel_HV1 = 1, PTLevel_HV2 = 2 };

typedef struct tPTTrq3 {
    double rx, ry, rz;
} tPTTrq3;

typedef struct tPTTrq2 {
    double rx, ry;
} tPTTrq2;

// A slot's copy of its kind's descriptor: the version pair and the operation slots the class uses,
// eight for most classes, nine for the classes with a pre-simulation set-up.
typedef struct tPTKindOps8 {
    int VersionId, CompatVersionId;
    tModelOp Op[8];
} tPTKindOps8;

typedef struct tPTKindOps9 {
    int VersionId, CompatVersionId;
    tModelOp Op[9];
} tPTKindOps9;

// Operation slots by position (slot n of the descriptor is Op[n-1]).
enum {
    PTOp_New = 0,
    PTOp_Calc,
    PTOp_Delete,
    PTOp_DeclQuants,
    PTOp_Slot5,
    PTOp_ModelCheck,
    PTOp_Slot7,
    PTOp_Slot8,
    PTOp_Slot9
};
#define PTOp_PreSimSetup PTOp_Slot8 // classes with nine slots

#ifdef __cplusplus
}
#endif
