// PTControl.h — the powertrain control: the slot that collects every component's state into one
// record, lets the control kind set the targets of engine, machines, clutch, gearboxes and supply,
// and offers them to plug-ins and outside writes ("PTC") before the components read them; kind
// "Generic" for a conventional powertrain; and the operation state machine that turns key and
// start/stop button into operation states and requests for the control kind.
#pragma once

#include "BatteryCU.h"
#include "GearBox.h"
#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// Powertrain kinds (PTKind).
enum {
    PTKind_Generic = 0,
    PTKind_HEV_Parallel_P1,
    PTKind_HEV_Parallel_P2,
    PTKind_HEV_AxleSplit,
    PTKind_HEV_PowerSplit,
    PTKind_HEV_Serial,
    PTKind_BEV,
    PTKind_HEV_Any
};

// Operation states and state-machine functions.
enum { OperState_Absent = 0, OperState_PowerOff, OperState_PowerAcc, OperState_PowerOn, OperState_Drive };
enum {
    OSMFunc_None = 0,
    OSMFunc_Absent,
    OSMFunc_PowerOff,
    OSMFunc_PowerAcc,
    OSMFunc_PowerOn,
    OSMFunc_Start,
    OSMFunc_SkipStart,
    OSMFunc_Drive,
    OSMFunc_Count
};

typedef struct tPTControl_MachineCfg {
    int Level;
    double Ratio;
    struct tLinMap *MotTrqMap;
    double rotv_Mot_max;
    struct tLinMap *GenTrqMap;
    double rotv_Gen_max;
} tPTControl_MachineCfg;

typedef struct tPTControl_CfgIF {
    int PTKind, ClKind, nMotor, nGearBoxM, nPlanetGear, nWheels;
    double WheelRadius, Aero_Frcx, DL_iDiff_mean;
    struct {
        int Pos;
    } DriveSource[8];
    tPTBattCfg BattLV, BattHV;
    struct {
        double Fuel_l2kWh; // kWh/l
        double rotv_max, rotv_idle, rotv_opt;
        struct tLinMap *TrqFull, *TrqDrag, *TrqOpt; // the engine's, not owned
    } Engine;
    tPTControl_MachineCfg ISG;
    tPTControl_MachineCfg Motor[8];
    tPTGearBox_CfgIF GearBox;
    tPTGearBox_CfgIF GearBoxM[8];
    struct {
        double Ratio;
    } PlanetGear;
    int StartEngineWithSST;
    double Velocity_max; // m/s
} tPTControl_CfgIF;

typedef struct tPTControl_MachineIn {
    double rotv, Trq, TrqMot_max, TrqGen_max, PwrElec;
    double i_M2W[8]; // machine to wheel, per wheel
} tPTControl_MachineIn;

typedef struct tPTControl_ClutchIn {
    double Pos, rotv_in, rotv_out, Trq_in, Trq_out, i_TrqIn2Out;
} tPTControl_ClutchIn;

typedef struct tPTControl_GBIn {
    int GearNo, GearNo_dis;
    double Trq_DriveSrc_trg, i, rotv_in, rotv_out, Trq_in, Trq_out;
    tPTControl_ClutchIn Clutch;
    tPTControl_ClutchIn Clutch_dis;
} tPTControl_GBIn;

typedef struct tPTControl_BattIn {
    double SOC, SOH;                            // %
    double Current, AOC, Temp, Energy, Pwr_max; // A, Ah, K, kWh, W
} tPTControl_BattIn;

typedef struct tPTControl_MachineOut {
    double Load, Trq_trg, rotv_trg;
} tPTControl_MachineOut;

typedef struct tPTControl_ClutchOut {
    double Pos, rotv_out_trg, Trq_out_trg;
} tPTControl_ClutchOut;

typedef struct tPTControl_GBOut {
    int GearNoTrg, GearNoTrg_dis, set_ParkBrake;
    double i_trg, rotv_in_trg, Trq_out_trg;
    tPTControl_ClutchOut Clutch;
    tPTControl_ClutchOut Clutch_dis;
} tPTControl_GBOut;

typedef struct tPTControl_IF {
    tPTControl_CfgIF *CfgIF;
    // driver
    int Key, SST, SelectorCtrl, GearNoTrg;
    double Clutch, Gas, Brake, Velocity;
    int UserSignal[5];
    // engine
    int ECU_Status;
    struct {
        int Engine_on;
        double rotv, Trq, TrqDrag, TrqFull, TrqOpt, FuelFlow;
    } EngineIn;
    // machines
    int MCU_Status;
    tPTControl_MachineIn ISGIn;
    tPTControl_MachineIn MotorIn[8];
    // transmission
    int TCU_Status;
    tPTControl_ClutchIn ClutchIn;
    tPTControl_GBIn GearBoxIn;
    tPTControl_GBIn GearBoxM_In[8];
    // electric supply
    int BCU_Status;
    tPTControl_BattIn BattLVIn, BattHVIn;
    struct {
        double Pwr_LV, Pwr_HV1, Pwr_HV2, Voltage_LV, Voltage_HV1, Voltage_HV2;
        double Pwr_HV1toLV, Pwr_HV1toHV2, Pwr_HV1toLV_max, Pwr_HV1toHV2_max, Eta_HV1toLV, Eta_HV1toHV2;
    } PwrSupplyIn;
    // wheels
    struct {
        double Trq_BrakeReg_trg;
    } WheelIn[8];
    struct {
        double Trq_trg;
    } DriveSrcIn[8];
    // states (out)
    int OperationState, OperationError, StrategyMode, Ignition;
    // targets (out)
    struct {
        int set_ISC, FuelCutOff;
        double Load, Trq_trg, rotv_trg;
    } EngineOut;
    tPTControl_MachineOut ISGOut;
    tPTControl_MachineOut MotorOut[8];
    tPTControl_ClutchOut ClutchOut;
    tPTControl_GBOut GearBoxOut;
    tPTControl_GBOut GearBoxM_Out[8];
    struct {
        double Pwr_HV1toLV_trg;
    } PwrSupplyOut;
    struct {
        double Trq_BrakeReg, Trq_BrakeReg_max;
    } WheelOut[8];
} tPTControl_IF;

typedef struct tPTControlOSM_CfgIF {
    int StartEngineWithSST;
    int GBKind;
    int Func_used[OSMFunc_Count];
} tPTControlOSM_CfgIF;

typedef struct tPTControlOSM_IF {
    tPTControlOSM_CfgIF *CfgIF;
    int Key, SST, SelectorCtrl, GearNoTrg;
    double Clutch, Gas, Brake, Velocity;
    int UserSignal[5];
    int FuncReturn;                              // in: written by the control kind
    int OperationState, OperationError, OSMFunc; // out
} tPTControlOSM_IF;

// The instance of the control kind "Generic".
typedef struct tPTControl_Generic {
    int GBKind;
    int GasInterpret_Active;
} tPTControl_Generic;

// The instance of the state machine kind "Generic".
typedef struct tPTControlOSM_Generic {
    double timer; // s
    int step;
    int GBKind;
    int StartEngineWithSST;
    int Func_used[OSMFunc_Count];
    struct {
        double tOff2Acc, tAcc2On, tAcc2Off, tOn2Off, tOn2Acc;
        double tDrive2Off_Stand, tDrive2Off_Drive, tDrive2Acc_Stand, tDrive2Acc_Drive;
    } Key;
    struct {
        double tOff2Acc, tAcc2On, tOn2Off, tOff2Drive, tAcc2Drive, tOn2Drive;
        double tDrive2Off_Stand, tDrive2Off_Drive;
    } SST;
    double vStand; // m/s
    double Clutch_lim, Brake_lim;
} tPTControlOSM_Generic;

int PTControl_New(struct tInfos *vehicleInf); // 0, -1
int PTControl_Calc(double dt);                // the kind's result, 0 without one
void PTControl_Delete(void);
int PTControl_GetCfgOutIF(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *name);
int PTControl_Register_Generic(void);
int PTControl_Register_Micro(void); // the micro hybrid's strategy
double Calc_Velocity_max(const tPTControl_CfgIF *cfg);

int PTControlOSM_New(struct tInfos *vehicleInf); // 0, -1
int PTControlOSM_Calc(double dt);
void PTControlOSM_Delete(void);
int PTControlOSM_Register_Generic(void);

#ifdef __cplusplus
}
#endif
