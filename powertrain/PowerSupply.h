// PowerSupply.h — the records of the power supply: level powers and voltages, converter powers and
// battery states, the batteries' limits, and the consumer lists of the three voltage levels.
#pragma once

#include "BatteryCU.h"
#include "Motor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef tPTBatteryCU_CfgIF tPTPowerSupply_CfgIF;   // same four values per battery

typedef struct tPTPowerSupply_IF {
    tPTPowerSupply_CfgIF *CfgIF;
    double Pwr_HV1toLV_trg;
    double Pwr_LV, Pwr_HV1, Pwr_HV2;
    double Pwr_HV1toLV, Pwr_HV1toHV2;
    double Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
    double Eta_HV1toLV, Eta_HV1toHV2;
    double Voltage_LV, Voltage_HV1, Voltage_HV2;
    struct { double Current, AOC, Energy, Temp, Pwr_max; } BattLV;   // energy before temperature here
    struct { double Current, AOC, Energy, Temp, Pwr_max; } BattHV;
    double Pwr_LV_aux, Pwr_HV1_aux, Pwr_HV2_aux;
} tPTPowerSupply_IF;

// The consumers and sources of one voltage level; the power supply owns the array.
typedef struct tPwrElmList {
    tPwrElm *Elm;
    int n;
    int capacity;
} tPwrElmList;

struct tInfos;

// The power supply slot; kind "null" (the default) leaves the network without supply (voltages
// 0), while machines still register their power elements.
int  PowerSupply_New(struct tInfos *vehicleInf);   // 0, -1
int  PowerSupply_Calc(double dt);                  // the kind's result, 0 without one
void PowerSupply_Delete(void);                     // also releases the consumer lists
// A new power element on voltage level 0..2 (LV, HV1, HV2); null when the level is unknown or
// its list is full. The element keeps its address until PowerSupply_Delete.
tPwrElm *PowerSupply_AddPwrElm(int level);

#ifdef __cplusplus
}
#endif
