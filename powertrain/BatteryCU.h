// BatteryCU.h — the records of the battery control unit: the supply's powers and battery states
// in, states of charge and health out, and the batteries' limits it is configured with.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tPTBattCfg {
    double SOC_min, SOC_max; // %
    double Capacity;         // Ah
    double Voltage;          // V
} tPTBattCfg;

typedef struct tPTBatteryCU_CfgIF {
    tPTBattCfg BattLV;
    tPTBattCfg BattHV;
} tPTBatteryCU_CfgIF;

typedef struct tPTBatteryCU_IF {
    tPTBatteryCU_CfgIF *CfgIF;
    int Ignition;
    double Pwr_LV, Pwr_HV1, Pwr_HV2;
    double Voltage_LV, Voltage_HV1, Voltage_HV2;
    double Pwr_HV1toLV_trg;
    double Pwr_HV1toLV, Pwr_HV1toHV2;
    double Pwr_HV1toLV_max, Pwr_HV1toHV2_max;
    double Eta_HV1toLV, Eta_HV1toHV2;
    int Status;
    double SOC_LV, SOC_HV; // %
    double SOH_LV, SOH_HV; // %
    struct {
        double Current, AOC, Temp, Energy, Pwr_max;
    } BattLV; // temperature before energy here
    struct {
        double Current, AOC, Temp, Energy, Pwr_max;
    } BattHV;
} tPTBatteryCU_IF;

struct tInfos;

// The battery control unit slot; kind "null" (the default) creates none.
int BatteryCU_New(struct tInfos *vehicleInf); // 0, -1
int BatteryCU_Calc(double dt);                // the kind's result, 0 without one
void BatteryCU_Delete(void);
int BatteryCU_Register_LV(void);
int BatteryCU_Register_LV_HV1(void); // also as "LV_HV1_HV2"

#ifdef __cplusplus
}
#endif
