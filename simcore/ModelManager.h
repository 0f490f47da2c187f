// ModelManager.h — the registry of model classes and their kinds: which implementations of each
// exchangeable component exist in this program run, with their accepted parameter versions and
// operations, and the fall-back to the FMU adapter of a class for names nobody registered.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

enum tModelClass {
    ModelClass_None = 0,
    ModelClass_Environment = 1,
    ModelClass_PTEngineCU = 2,
    ModelClass_PTEngine = 3,
    ModelClass_PTMotorCU = 4,
    ModelClass_PTMotor = 5,
    ModelClass_PTTransmCU = 6,
    ModelClass_PTClutch = 7,
    ModelClass_PTGearBox = 8,
    ModelClass_PTDriveLine = 9,
    ModelClass_PTDriveLineXWD = 10,
    ModelClass_PowerTrain = 11,
    ModelClass_PowerTrainXWD = 12,
    ModelClass_PTControl = 13,
    ModelClass_PTControlOSM = 14,
    ModelClass_PTGenCoupling = 15,
    ModelClass_PTBatteryCU = 16,
    ModelClass_PTBattery = 17,
    ModelClass_PTPowerSupply = 18,
    ModelClass_Steering = 19,
    ModelClass_Tire = 20,
    ModelClass_TireCPMod = 21,
    ModelClass_Aero = 22,
    ModelClass_SuspExtFrcs = 23,
    ModelClass_SuspEF_Spring = 24,
    ModelClass_SuspEF_Damper = 25,
    ModelClass_SuspEF_Buffer = 26,
    ModelClass_SuspEF_Stabi = 27,
    ModelClass_MCycleSuspFront = 28,
    ModelClass_MCycleSuspRear = 29,
    ModelClass_MCycleSuspFrcEl = 30,
    ModelClass_UserDriver = 31,
    ModelClass_VehicleControl = 32,
    ModelClass_VhclOperator = 33,
    ModelClass_PTCruiseIF = 34,
    ModelClass_Brake = 35,
    ModelClass_HydBrakeSystem = 36,
    ModelClass_HydBrakeControl = 37,
    ModelClass_AirBrakeSystem = 38,
    ModelClass_AirBrakeControl = 39,
    ModelClass_SuspKnC = 40,
    ModelClass_SuspKnC_Kin = 41,
    ModelClass_SuspKnC_Com = 42,
    ModelClass_Vehicle = 43,
    ModelClass_Generic = 44,
    ModelClass_Last = 44
};

// An operation slot. The registry stores operations untyped; each class frame casts a slot to the
// signature its class fixes.
typedef void (*tModelOp)(void);

// Named views of the nine slots, as the class table assigns them.
typedef struct tModelOpsStd { // most classes
    tModelOp New, Calc, Delete, DeclQuants, Slot5, ModelCheck, CreateAnimMsg, ParamsChanged, Slot9;
} tModelOpsStd;
typedef struct tModelOpsPT { // classes 6, 7, 8, 9, 11 and 33
    tModelOp New, Calc, Delete, DeclQuants, Slot5, ModelCheck, Slot7, PreSimSetup, ParamsChanged;
} tModelOpsPT;
typedef struct tModelOpsTire { // class 20: slot 9 holds a flag, not an operation
    tModelOp New, Calc, Delete, DeclQuants, Slot5, Slot6, Slot7, ParamsChanged;
    intptr_t OwnRoadContact;
} tModelOpsTire;
typedef struct tModelOpsCruiseIF { // class 34
    tModelOp New, CalcPre, CalcPost, Slot4, Delete, DeclQuants, Slot7, Slot8, Slot9;
} tModelOpsCruiseIF;

// The descriptor a kind registers and a lookup returns. Slots 1 to 9 are Slot[0] to Slot[8].
typedef struct tModelDescr {
    int VersionId;       // highest parameter version accepted (stored as at least 1)
    int CompatVersionId; // lowest parameter version accepted (below 1: the version)
    union {
        tModelOp Slot[9];
        tModelOpsStd Std;
        tModelOpsPT PT;
        tModelOpsTire Tire;
        tModelOpsCruiseIF CruiseIF;
    };
} tModelDescr;

// The signature of slot 4 when the registry calls it at registration (instance null).
typedef void (*tModelDeclQuantsFunc)(void *instance);
// The signature of the ParamsChanged slot (8, or 9 in the classes 6, 7, 8, 9, 11 and 33) as the
// parameter-file change detection calls it: nonzero when the instance's parameters changed.
typedef int (*tModelParamsChangedFunc)(void *instance);

int Model_Init(void);
void Model_Cleanup(void);

// The fall-back for kind names nobody registered: the FMU adapter of the class. The registry knows
// no model; the application registers the co-simulation layer's adapter here (before Model_Init,
// which starts it; Model_Cleanup ends it). Without it such names are not found.
typedef struct tModelFallback {
    void (*Init)(void);
    void (*Cleanup)(void);
    const tModelDescr *(*Lookup)(int modelClass, const char *kind);
} tModelFallback;
void Model_SetFallback(const tModelFallback *fallback);

// Class names; any other number gives "ModelClass_%u\n" in a static buffer.
const char *Model_Class2Str(unsigned modelClass);
int Model_LookupClass(const char *name); // 0 when unknown

// 0 ok, -2 class outside 1..44, -4 name already registered with an overlapping range.
int Model_RegisterKVT(int modelClass, const char *kind, const tModelDescr *descr);
int Model_Register(int modelClass, const char *kind, const tModelDescr *descr);

// text = kind word, optionally a blank and the version. Gives the stored descriptor (read only,
// valid until Model_Cleanup), the class's FMU proxy, or null. *isKVT: 1 built-in, 0 user or FMU.
const tModelDescr *Model_Lookup2(int modelClass, const char *text, int *isKVT);
const tModelDescr *Model_Lookup(int modelClass, const char *text);

int Model_ExportConfig(struct tInfos *inf);
// The stock ParamsChanged operation: never a change (the type the registry calls the slot with).
int ParamsChanged_IgnoreCheck(void *instance);

#ifdef __cplusplus
}

#include <type_traits>

// A slot as the operation type its class fixes for it: the way back to the type the kind stored
// (a call through any other type is undefined).
template <class F> F Model_Op(tModelOp op)
{
    static_assert(std::is_pointer_v<F> && std::is_function_v<std::remove_pointer_t<F>>, "a slot holds a function");
    return reinterpret_cast<F>(op);
}
#endif
