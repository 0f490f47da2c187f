// Battery.h — the batteries of the power supply (one on the low-voltage level "LV", one on the
// high-voltage level "HV"): configuration and interface records, the record around one battery
// instance, and its creation from the kind its parameters name.
#pragma once

#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tPTBattery_CfgIF {
    double SOC_init, SOC_min, SOC_max; // %
    double Capacity;                   // Ah
    double Voltage;                    // V, open-circuit
} tPTBattery_CfgIF;

typedef struct tPTBattery_IF {
    tPTBattery_CfgIF *CfgIF;
    double Current; // in, A, positive discharges
    double Voltage; // out, V, terminal voltage
    double AOC;     // Ah, charge contained; writable from outside
    double Energy;  // out, kWh
    double Temp;    // out, K
    double Pwr_max; // out, W; writable from outside
} tPTBattery_IF;

// One battery the power supply owns.
typedef struct tPTBattery {
    char Name[8]; // "LV" or "HV"
    tPTBattery_CfgIF CfgIF;
    tPTBattery_IF IF;
    tPTKindOps8 Kind;
    void *Inst;
} tPTBattery;

typedef void *(*tPTBattery_NewFunc)(struct tInfos *inf, tPTBattery_CfgIF *cfg, const char *kindKey, const char *name);
typedef int (*tPTBattery_CalcFunc)(void *inst, tPTBattery_IF *IF, double dt);

// The battery "PowerTrain.PowerSupply.Batt<name>" (kind key required), or null after a message.
tPTBattery *Battery_New(struct tInfos *inf, const char *name);
// One step with the current in IF.Current.
int Battery_Calc(tPTBattery *b, double dt);
// Moves its quantities to a placeholder, deletes the instance and frees the record; null is fine.
void Battery_Delete(tPTBattery *b);
int Battery_GetCfgOutIF(struct tInfos *inf, tPTBattery_CfgIF *cfg, const char *fmuName, const char *name);
int Battery_Register_Chen(void);

#ifdef __cplusplus
}
#endif
