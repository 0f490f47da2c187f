// PowerTrain.h — the powertrain module: the vehicle's bridge to the powertrain kind. The public
// record PowerTrain gathers every component's interface record, the private record powerTrain the
// component slots with their kinds and configuration records. Once per test run the module selects
// and creates the kind the vehicle names; each cycle it hands driver commands and wheel loads to
// it, steps it and copies engine, gear, operation state, support torques and wheel outputs back
// into the vehicle; outside the simulating states idle controllers hold the wheels at the
// vehicle's speed. Also the power-flow balance of the vehicle.
#pragma once

#include "BatteryCU.h"
#include "Clutch.h"
#include "Ctrl.h"
#include "DriveLine.h"
#include "Engine.h"
#include "EngineCU.h"
#include "GearBox.h"
#include "Motor.h"
#include "MotorCU.h"
#include "PTBase.h"
#include "PTControl.h"
#include "PowerSupply.h"
#include "TransmCU.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tPowerTrain_CfgIF {
    int nWheels;
    double Iyy[8];      // kgm^2
    double WheelRadius; // m
    double Aero_Frcx;
    int StartEngineWithSST;
    int PTKind;
    int GBKind;
    int nFGears;
    double iFGear[PT_MAX_GEARS + 1]; // index g: forward gear g; 0 not used
    int nBGears;
    double iBGear[PT_MAX_GEARS + 1];
    double DL_iDiff_mean;
    double Engine_rotv_max;  // rad/s
    double Engine_rotv_idle; // rad/s
    double Velocity_max;     // m/s
} tPowerTrain_CfgIF;

typedef struct tPowerTrain_IF {
    tPowerTrain_CfgIF *CfgIF;
    int Key; // 0..4
    int SST;
    int SelectorCtrl;
    int GearNoTrg;
    double Clutch, Gas, Brake; // 0..1
    double Velocity;           // m/s
    int UserSignal[5];
    struct {
        double Trq_Brake, Trq_BrakeReg_trg, Trq_T2W, Trq_WhlBearing;
    } WheelIn[8];
    struct {
        double Trq_trg;
    } DriveSrcIn[8];
    int Ignition;       // out
    int OperationState; // out, 0..4
    int OperationError; // out, -1..1
    int GearNo;         // out
    double Engine_rotv; // out
    tPTTrq3 Trq_Supp2Bdy1;
    tPTTrq3 Trq_Supp2Bdy1B;
    tPTTrq2 Trq_Supp2BdyEng;
    double DL_iDiff_mean;
    struct {
        double rot, rotv, Trq_B2W, Trq_Drive, Trq_Supp2WC, Trq_BrakeReg, Trq_BrakeReg_max;
    } WheelOut[8];
} tPowerTrain_IF;

// The start state handed to the kind's pre-simulation set-up.
typedef struct tPowerTrain_PreSimIF {
    int GearNo;
    double WheelRotv[8]; // rad/s
    double rotv_in;      // rad/s, gearbox input and engine
    double rotv_out;     // rad/s, gearbox output
    double Clutch;       // start clutch pedal
} tPowerTrain_PreSimIF;

typedef struct tPTRetarder {
    int Stage;
    double Trq_R2GB_In, Trq_R2GB_Out; // Nm
} tPTRetarder;

// The public record.
typedef struct tPowerTrain {
    tPTEngineCU_IF EngineCU_IF;
    tPTEngine_IF Engine_IF;
    double Trq_Ext2E;    // Nm, outside torque on the engine shaft
    double FuelFlow_ext; // l/s into the tank from outside
    double FuelLevel;    // %, kept by the engine slot
    tPTMotorCU_IF MotorCU_IF;
    tPTMotor_IF ISG_IF;
    tPTMotor_IF Motor_IF[8];
    tPTTransmCU_IF TransmCU_IF;
    tPTClutch_IF Clutch_IF;
    tPTGearBox_IF GearBox_IF;
    tPTGearBox_IF GearBoxM_IF[8];
    double Trq_Ext2GB_In, Trq_Ext2GB_Out, Inert_ExtIn, Inert_ExtOut, i_Ext;
    tPTRetarder Retarder;
    tPTDriveLine_IF DriveLine_IF;
    double Trq_ext[8]; // Nm per drive source, from outside
    tPTBatteryCU_IF BatteryCU_IF;
    tPTPowerSupply_IF PowerSupply_IF;
    int OSRate; // sub-steps per cycle
    tPTControl_IF PTControl_IF;
    tPowerTrain_IF PowerTrain_IF;
} tPowerTrain;

typedef struct tPTMotorSlot {
    tPTKindOps8 Kind;
    void *Inst;
    tPTMotor_CfgIF CfgIF;
    tPwrElm *PwrElm;
} tPTMotorSlot;

typedef struct tPTGearBoxSlot {
    tPTKindOps9 Kind;
    void *Inst;
    tPTGearBox_CfgIF CfgIF;
    double PwrI, PwrO; // W
} tPTGearBoxSlot;

// The private record: one slot per component class, then the frame's own state.
typedef struct tPowerTrain_Priv {
    struct {
        tPTKindOps9 Kind;
        void *Inst;
        tPowerTrain_CfgIF CfgIF;
    } PowerTrain;
    struct {
        tPTKindOps8 Kind;
        void *Inst;
        tPTControl_CfgIF CfgIF;
    } PTControl;
    struct {
        tPTKindOps8 Kind;
        void *Inst;
        tPTEngineCU_CfgIF CfgIF;
    } PTEngineCU;
    struct {
        tPTKindOps9 Kind;
        void *Inst;
        tPTEngine_CfgIF CfgIF;
        double PwrO; // W, engine power
        double FuelDensity, FuelHeatValue, TankVolume, TankVolume_inv, FuelVolume;
        double Fuel_l2kWh; // FuelHeatValue * FuelDensity
    } PTEngine;
    struct {
        tPTKindOps8 Kind;
        void *Inst;
        tPTMotorCU_CfgIF CfgIF;
    } PTMotorCU;
    tPTMotorSlot PTMotor[9]; // the starter-generator, then motors 0..7
    struct {
        tPTKindOps9 Kind;
        void *Inst;
        tPTTransmCU_CfgIF CfgIF;
    } PTTransmCU;
    struct {
        tPTKindOps9 Kind;
        void *Inst;
        tPTClutch_CfgIF CfgIF;
        double PwrI, PwrO;
    } PTClutch;
    tPTGearBoxSlot PTGearBox;
    tPTGearBoxSlot PTGearBoxM[8];
    struct {
        tPTKindOps9 Kind;
        void *Inst;
        tPTDriveLine_CfgIF CfgIF;
    } PTDriveLine;
    struct {
        tPTKindOps8 Kind;
        void *Inst;
        tPTBatteryCU_CfgIF CfgIF;
    } PTBatteryCU;
    struct {
        tPTKindOps8 Kind;
        void *Inst;
        tPTPowerSupply_CfgIF CfgIF;
        tPwrElmList Levels[3];
    } PTPowerSupply;
    double WheelVxMin[8]; // m/s
    tCtrl IdleCtrl[8];    // wheel idle controllers
    double dtPT;          // s, powertrain step; -1 with a flexible driveline shaft
} tPowerTrain_Priv;

extern tPowerTrain PowerTrain;
extern tPowerTrain_Priv powerTrain;

// The kind operations as the frame calls them.
typedef void *(*tPowerTrain_NewFunc)(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *kindKey);
typedef int (*tPowerTrain_CalcFunc)(void *inst, tPowerTrain_IF *IF, double dt);
typedef void (*tPowerTrain_DeleteFunc)(void *inst);
typedef void (*tPowerTrain_DeclQuantsFunc)(void *inst);
typedef int (*tPowerTrain_ModelCheckFunc)(void *inst, struct tInfos *inf);
typedef int (*tPowerTrain_PreSimSetupFunc)(void *inst, tPowerTrain_PreSimIF *pre, tPowerTrain_IF *IF);

void PowerTrain_Init(void);
int PowerTrain_DeclQuants(void);
int PowerTrain_New(struct tInfos *vehicleInf);         // 0, -1 (the Dummy kind stands in)
int PowerTrain_Reduced_New(struct tInfos *vehicleInf); // 0, -1
// One step of the reduced powertrain: its wheels roll free (brake torque as given, no drive)
// unless outside code writes their speeds; then PowerTrain_CalcPost. 0.
int PowerTrain_Reduced_Calc(double dt);
void PowerTrain_New_IdleCtrl(struct tInfos *inf);
int PowerTrain_Calc(double dt); // the kind's result, or -1
int PowerTrain_CalcPost(double dt);
int PowerTrain_Delete(void); // 0
void PowerTrain_Cleanup(void);
int PowerTrain_ModelCheck_BeforePre(struct tInfos *inf);

// The powertrain model check steps the vehicle operator and the vehicle-control chain, which live
// above the powertrain; the program registers them here.
typedef struct tPowerTrain_MCHooks {
    int (*VhclOperator_Calc)(double dt);
    int (*VehicleControl_Calc)(void);
} tPowerTrain_MCHooks;
void PowerTrain_SetModelCheckHooks(const tPowerTrain_MCHooks *hooks);
// The steady-state drive characteristic: 1 skipped, 0 done, -1 failed.
int DoMC_PowerTrain(struct tInfos *mc);
// One series of target speeds in a strategy mode (8 engine, 7 boost, 4 electric) and direction
// (+1, -1) from the start speed (m/s): 0, -1 when the result file cannot be set up.
int Calc_PT(int mode, int direction, double vStart);
int PowerTrain_TargetOperationState(void);
void PT_Wheels_GetIdle(double dt);
// For a kind that integrates the wheel speeds itself (multi-axle): per wheel the inertia to use in
// this step (enlarged at low vehicle speed), the brake torque that only holds the wheel (written to
// WheelOut Trq_B2W) and the sum of the outside torques on it. dt 0 counts as 1 ms.
void PT_Wheels_UpdateTrq(const double *inertia_in, double *inertia_out, double *torque_out, double dt);
int PowerTrain_GetCfgOutIF(struct tInfos *inf, tPowerTrain_CfgIF *cfg, const char *name);

// The vehicle's power-flow balance, after the powertrain step.
int PowerFlow_Calc(void);

// The "Dummy" powertrain kind, the fallback when the named kind cannot be created.
int PowerTrain_Register_Dummy(void);
// The built-in engine, clutch, gearbox, driveline, coupling and transmission control unit kinds.
void PowerTrain_Register_Components(void);
// The built-in electric kinds: machines, motor and battery control units, batteries, power supplies.
void PowerTrain_Register_ElectricComponents(void);

#ifdef __cplusplus
}
#endif
