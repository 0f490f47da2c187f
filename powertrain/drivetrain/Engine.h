// Engine.h — the engine component's records: the interface record the engine exchanges every
// powertrain sub-step and the configuration record its kind publishes, plus the slot's reset.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tLinMap;

typedef struct tPTEngine_CfgIF {
    double FuelDensity;          // set by the slot before the kind is created
    double rotv_off;             // rad/s, stall speed
    double rotv_max;             // rad/s
    double rotv_idle;            // rad/s
    double rotv_opt;             // rad/s, speed of best fuel consumption
    struct tLinMap *TrqFull;     // Nm over rad/s; owned by the kind, may be null
    struct tLinMap *TrqDrag;
    struct tLinMap *TrqOpt;
} tPTEngine_CfgIF;

typedef struct tPTEngine_IF {
    tPTEngine_CfgIF *CfgIF;
    int    Ignition;             // in
    int    FuelCutOff;           // in
    double Load;                 // in, 0..1
    double FuelLevel;            // in, %
    double rot;                  // in, rad
    double rotv;                 // in, rad/s
    double Trq;                  // out, Nm
    double Inert;                // out, kgm^2
    double FuelFlow;             // out, l/s
} tPTEngine_IF;

// Clears the engine interface record and the engine fields behind it in PowerTrain.
void Engine_InitDefault(void);

#ifdef __cplusplus
}
#endif
