// PowerSupply.h — the records of the power supply: level powers and voltages, converter powers and
// battery states, the batteries' limits, and the consumer lists of the three voltage levels.
#pragma once

#include "BatteryCU.h"
#include "Motor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef tPTBatteryCU_CfgIF tPTPowerSupply_CfgIF; // same four values per battery

typedef struct tPTPowerSupply_IF {
    tPTPowerSupply_CfgIF *CfgIF;
    double Pwr_HV1toLV_trg;
    double Pwr_LV, Pwr_HV1, Pwr_HV2;
    double Pwr_HV1toLV, Pwr_HV1toHV2;
    double Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
    double Eta_HV1toLV, Eta_HV1toHV2;
    double Voltage_LV, Voltage_HV1, Voltage_HV2;
    struct {
        double Current, AOC, Energy, Temp, Pwr_max;
    } BattLV; // energy before temperature here
    struct {
        double Current, AOC, Energy, Temp, Pwr_max;
    } BattHV;
    double Pwr_LV_aux, Pwr_HV1_aux, Pwr_HV2_aux;
} tPTPowerSupply_IF;

// The consumers and sources of one voltage level, in blocks that are never moved: an owner keeps
// the pointer to its element for the whole test run. The power supply owns the blocks.
typedef struct tPwrElmBlock {
    struct tPwrElmBlock *Next;
    int n; // elements in use
    int capacity;
    tPwrElm *Elm; // the block's elements, allocated with it
} tPwrElmBlock;

typedef struct tPwrElmList {
    tPwrElmBlock *First, *Last;
    int n; // elements of all blocks
    int capacity;
} tPwrElmList;

// The power supply instance of the built-in kinds.
struct tPTBattery;
struct tLinMap;
typedef struct tPwrSupply_DCDC {
    double Pwr_max, Pwr_max_inv; // W, 1/W (0 when Pwr_max is 0)
    double Eta;
    double fac_Voltage;     // output voltage / input voltage
    struct tLinMap *EtaMap; // efficiency over |P| / Pwr_max, or null; owned
} tPwrSupply_DCDC;

typedef struct tPowerSupply {
    struct tPTBattery *BattLV;
    struct tPTBattery *BattHV; // null for kind LV
    tPwrSupply_DCDC HV1toLV;
    tPwrSupply_DCDC HV1toHV2;
} tPowerSupply;

struct tInfos;

// The power supply slot; kind "null" (the default) leaves the network without supply (voltages
// 0), while machines still register their power elements.
int PowerSupply_New(struct tInfos *vehicleInf); // 0, -1
int PowerSupply_Calc(double dt);                // the kind's result, 0 without one
void PowerSupply_Delete(void);                  // also releases the consumer lists
// A new power element on voltage level 0..2 (LV, HV1, HV2), zeroed; null when the level is
// unknown or no memory is left (the elements registered before stay). The element keeps its
// address until PowerSupply_Delete.
tPwrElm *PowerSupply_AddPwrElm(int level);
int PowerSupply_GetCfgOutIF(struct tInfos *inf, tPTPowerSupply_CfgIF *cfg, const char *kindName);
int PowerSupply_Register_LV(void);
int PowerSupply_Register_LV_HV1(void);
int PowerSupply_Register_LV_HV1_HV2(void);

#ifdef __cplusplus
}
#endif
