// PowerTrainXWD.h — the open multi-axle powertrain: the powertrain kind "OpenXWD" and the records
// of its two open model classes, PowerTrainXWD (the whole powertrain) and PTDriveLineXWD (a
// driveline from one gearbox to up to eight wheels), which no built-in kind fills: an FMU or a
// user kind does. The field lists are a contract with those models (FMU variables bind to them by
// name), so their order and names do not change.
#pragma once

#include "GearBox.h"
#include "PowerSupply.h"
#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// ---- PTDriveLineXWD (class 10) ------------------------------------------------------------------

typedef struct tPTDriveLineXWD_CfgIF {
    int nWheels;       // 1..8, set by the OpenXWD kind before the model is created
    double iDiff_mean; // "PowerTrain.DL.iDiff_mean"
} tPTDriveLineXWD_CfgIF;

typedef struct tPTXWD_PowerDeltaDL {
    double PlanetGear, Diffs, Shafts, Spring_DL, Inert_DL; // W
} tPTXWD_PowerDeltaDL;

typedef struct tPTDriveLineXWD_IF {
    tPTDriveLineXWD_CfgIF *CfgIF;
    struct {
        double Inert_in, Trq_in;
    } DriveIn; // in: the driving gearbox's output
    struct {
        double rot, rotv;
    } WheelIn[8];          // in
    tPTTrq3 Trq_Supp2Bdy1; // out
    tPTTrq3 Trq_Supp2Bdy1B;
    tPTTrq2 Trq_Supp2BdyEng;
    double iDiff_mean;
    struct {
        double rot_in, rotv_in;
    } DriveOut;
    struct {
        double Inert_in, Trq_Drive, Trq_Supp2WC;
    } WheelOut[8];
    tPTXWD_PowerDeltaDL PowerDelta;
} tPTDriveLineXWD_IF;

// ---- PowerTrainXWD (class 12) -------------------------------------------------------------------

// One machine (starter-generator or traction motor). Speeds in rad/s.
typedef struct tPTXWD_MotorCfg {
    int Level;    // 0 LV, 1 HV1, 2 HV2
    double Ratio; // machine shaft to driven shaft
    struct {
        struct tLinMap *TrqMap;
    } Mot; // largest motor torque, Nm over rad/s
    double rotv_Mot_max;
    struct {
        struct tLinMap *TrqMap;
    } Gen; // largest generator torque
    double rotv_Gen_max;
} tPTXWD_MotorCfg;

typedef struct tPowerTrainXWD_CfgIF {
    int nWheels;
    int PTKind;
    int ClKind;
    int nMotor;      // 0..8
    int nGearBoxM;   // 0..8
    int nPlanetGear; // 0..1
    struct {
        double iDiff_mean;
        struct {
            int Pos;
        } ds[8];
    } DriveLine;
    tPTGearBox_CfgIF GearBox; // the frame's gearbox record, copied as a whole
    tPTGearBox_CfgIF GearBoxM[8];
    struct {
        double Ratio;
    } PlanetGear; // ring to sun
    tPTBattCfg BattLV, BattHV;
    struct {
        double Fuel_l2kWh; // kWh/l
        double rotv_off, rotv_max, rotv_idle, rotv_opt;
        struct tLinMap *TrqFull, *TrqDrag, *TrqOpt; // owned by the OpenXWD instance
    } Engine;
    tPTXWD_MotorCfg ISG;
    tPTXWD_MotorCfg Motor[8];
} tPowerTrainXWD_CfgIF;

typedef struct tPTXWD_MachineIn {
    double Load, Trq_trg, rotv_trg;
} tPTXWD_MachineIn;

typedef struct tPTXWD_ClutchTrg {
    double Pos, rotv_out_trg, Trq_out_trg;
} tPTXWD_ClutchTrg;

typedef struct tPTXWD_GearBoxIn {
    int GearNoTrg, GearNoTrg_dis, set_ParkBrake;
    double i_trg, rotv_in_trg, Trq_out_trg;
    tPTXWD_ClutchTrg Clutch;
    tPTXWD_ClutchTrg Clutch_dis;
} tPTXWD_GearBoxIn;

typedef struct tPTXWD_MachineOut {
    double rotv, Trq, TrqMot_max, TrqGen_max, PwrElec;
    double i_M2W[8];
} tPTXWD_MachineOut;

typedef struct tPTXWD_ClutchState {
    double Pos, rotv_in, rotv_out, Trq_in, Trq_out, i_TrqIn2Out;
} tPTXWD_ClutchState;

typedef struct tPTXWD_GearBoxOut {
    int GearNo, GearNo_dis;
    double Trq_DriveSrc_trg, i, rotv_in, rotv_out, Trq_in, Trq_out;
    tPTXWD_ClutchState Clutch;
    tPTXWD_ClutchState Clutch_dis;
} tPTXWD_GearBoxOut;

typedef struct tPTXWD_BattOut {
    double SOC, SOH, Current, AOC, Temp, Energy, Pwr_max; // %, %, A, Ah, K, kWh, W
} tPTXWD_BattOut;

typedef struct tPowerTrainXWD_IF {
    tPowerTrainXWD_CfgIF *CfgIF;
    // inputs, written by the OpenXWD kind before each step
    int Ignition;
    double Gas;
    int SelectorCtrl;
    double Velocity; // m/s
    struct {
        int set_ISC, FuelCutOff;
        double Load, Trq_trg, rotv_trg;
    } EngineIn;
    tPTXWD_MachineIn ISGIn;
    tPTXWD_MachineIn MotorIn[8];
    tPTXWD_ClutchTrg ClutchIn;
    tPTXWD_GearBoxIn GearBoxIn;
    tPTXWD_GearBoxIn GearBoxM_In[8];
    struct {
        double Pwr_HV1toLV_trg;
    } PwrSupplyIn;
    struct {
        double rot, rotv;
    } WheelIn[8];
    // outputs, written by the model
    int ECU_Status;
    struct {
        int EngineOn;
        double rotv, Trq, TrqDrag, TrqFull, TrqOpt, FuelFlow;
    } EngineOut;
    int MCU_Status;
    tPTXWD_MachineOut ISGOut;
    tPTXWD_MachineOut MotorOut[8];
    int TCU_Status;
    tPTXWD_ClutchState ClutchOut;
    tPTXWD_GearBoxOut GearBoxOut;
    tPTXWD_GearBoxOut GearBoxM_Out[8];
    int BCU_Status;
    tPTXWD_BattOut BattLVOut, BattHVOut;
    struct {
        double Pwr_LV, Pwr_HV1, Pwr_HV2, Voltage_LV, Voltage_HV1, Voltage_HV2;
        double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max, Eta_HV1toLV, Eta_HV1toHV2;
    } PwrSupplyOut;
    tPTTrq3 Trq_Supp2Bdy1;
    tPTTrq3 Trq_Supp2Bdy1B;
    tPTTrq2 Trq_Supp2BdyEng;
    double DL_iDiff_mean;
    struct {
        double Inert_in, Trq_Drive, Trq_Supp2WC;
    } WheelOut[8];
    struct {
        double PlanetGear, Diffs, Shafts, Spring_DL, Inert_DL, Inert, PowerSupply;
    } PowerDelta;
} tPowerTrainXWD_IF;

// ---- the operations of the two classes, as the OpenXWD kind calls them ---------------------------
struct tPowerTrain_PreSimIF;

typedef void *(*tPowerTrainXWD_NewFunc)(struct tInfos *inf, tPowerTrainXWD_CfgIF *cfg, const char *kindKey);
typedef int (*tPowerTrainXWD_CalcFunc)(void *inst, tPowerTrainXWD_IF *IF, double dt);
typedef void (*tPowerTrainXWD_DeleteFunc)(void *inst);
typedef void (*tPowerTrainXWD_DeclQuantsFunc)(void *inst);
typedef int (*tPowerTrainXWD_PreSimSetupFunc)(void *inst, struct tPowerTrain_PreSimIF *pre, tPowerTrainXWD_IF *IF);

typedef void *(*tPTDriveLineXWD_NewFunc)(struct tInfos *inf, tPTDriveLineXWD_CfgIF *cfg, const char *kindKey);
typedef int (*tPTDriveLineXWD_CalcFunc)(void *inst, tPTDriveLineXWD_IF *IF, double dt);
typedef void (*tPTDriveLineXWD_DeleteFunc)(void *inst);
typedef void (*tPTDriveLineXWD_DeclQuantsFunc)(void *inst);
// rotv: the first nWheels start wheel speeds, rad/s.
typedef int (*tPTDriveLineXWD_PreSimSetupFunc)(void *inst, const double *rotv, tPTDriveLineXWD_IF *IF);

// The configuration of a PowerTrainXWD model from "PowerTrain." keys: 0, or -1 when an error was
// logged or counted. The maps it builds belong to the active OpenXWD instance (callers pass that
// instance's record); messages name "PowerTrainXWD <name>".
int PowerTrainXWD_GetCfgOutIF(struct tInfos *inf, tPowerTrainXWD_CfgIF *cfg, const char *name);
// "PowerTrain.DL.iDiff_mean" (default 3) into the driveline model's record: 0, or -1.
int DriveLineXWD_GetCfgOutIF(struct tInfos *inf, tPTDriveLineXWD_CfgIF *cfg, const char *name);

// ---- the kind "OpenXWD" -------------------------------------------------------------------------
struct tPowerTrain_CfgIF;
struct tPowerTrain_IF;

void *PT_OpenXWD_New(struct tInfos *inf, struct tPowerTrain_CfgIF *cfg, const char *kindKey);
int PT_OpenXWD_Calc(void *inst, struct tPowerTrain_IF *IF, double dt);
int PT_OpenXWD_PreSimSetup(void *inst, struct tPowerTrain_PreSimIF *pre, struct tPowerTrain_IF *IF);
void PT_OpenXWD_Delete(void *inst);
int PowerTrain_Register_OpenXWD(void);

#ifdef __cplusplus
}
#endif
