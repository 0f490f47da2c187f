// Engine.h — the engine component: the interface record the engine exchanges every powertrain
// sub-step, the configuration record its kind publishes, and the engine slot that creates the kind
// the vehicle names, steps it, keeps the fuel tank and declares the engine's quantities. Built-in
// kinds: "Mapping" (characteristic maps), "Linear", "Dummy", and "DVA" and "Tolvane" whose torque
// is written from outside.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

typedef struct tPTEngine_CfgIF {
    double FuelDensity;      // set by the slot before the kind is created
    double rotv_off;         // rad/s, stall speed
    double rotv_max;         // rad/s
    double rotv_idle;        // rad/s
    double rotv_opt;         // rad/s, speed of best fuel consumption
    struct tLinMap *TrqFull; // Nm over rad/s; owned by the kind, may be null
    struct tLinMap *TrqDrag;
    struct tLinMap *TrqOpt;
} tPTEngine_CfgIF;

typedef struct tPTEngine_IF {
    tPTEngine_CfgIF *CfgIF;
    int Ignition;     // in
    int FuelCutOff;   // in
    double Load;      // in, 0..1
    double FuelLevel; // in, %
    double rot;       // in, rad
    double rotv;      // in, rad/s
    double Trq;       // out, Nm
    double Inert;     // out, kgm^2
    double FuelFlow;  // out, l/s
} tPTEngine_IF;

// The operations of an engine kind.
typedef void *(*tPTEngine_NewFunc)(struct tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindKey, const char *suffix);
typedef int (*tPTEngine_CalcFunc)(void *inst, tPTEngine_IF *IF, double dt);
typedef void (*tPTEngine_DeleteFunc)(void *inst);
typedef void (*tPTEngine_DeclQuantsFunc)(void *inst);
typedef int (*tPTEngine_ModelCheckFunc)(void *inst, struct tInfos *inf);

// The instance of the kind "Dummy": the speeds it published.
typedef struct tEngine_Dummy {
    double rotv_idle, rotv_off; // rad/s
} tEngine_Dummy;
extern tEngine_Dummy MyEngine;

// Clears the engine interface record and the engine fields behind it in PowerTrain.
void Engine_InitDefault(void);
int Engine_New(struct tInfos *vehicleInf); // 0, -1 (the slot is then empty)
int Engine_Calc(double dt);                // the kind's result, 0 without a Calc
int Engine_Delete(void);                   // 0
void Engine_DeclQuants(void);
// Configuration from "PowerTrain.Engine.*" keys, for kinds that do not compute it themselves;
// 0, or -1 when an error was logged.
int Engine_GetCfgOutIF(struct tInfos *inf, tPTEngine_CfgIF *cfg, const char *kindName);

int Engine_Register_Mapping(void);
int Engine_Register_Dummy(void);
int Engine_Register_Linear(void);
int Engine_Register_DVA(void);
int Engine_Register_Tolvane(void);

#ifdef __cplusplus
}
#endif
