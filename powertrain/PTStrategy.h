// PTStrategy.h — the kit the powertrain-control kinds build their strategy from: one module per
// strategy mode (a Check with hysteresis and a Calc of the torque split), the engine start/stop
// sequencer and synchronisation, the gas-pedal interpreter, the battery management, efficiency,
// power-limit, exploited-power and consumption helpers, and the shared strategy record ptControl.
#pragma once

#include "PTControl.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// Strategy modes (StrategyMode, StrategyMode_trg).
enum {
    SMode_None = -1,
    SMode_StartStop = 0,
    SMode_RegBrake,
    SMode_RegDrag,
    SMode_Coasting,
    SMode_ElecDrive,
    SMode_LoadShift,
    SMode_Assist,
    SMode_Boost,
    SMode_EngDrive,
    SMode_EngStart,
    SMode_EngSync,
    SMode_EngStop
};

typedef struct tGasInterpret {
    int Mode; // 0 Linear, 1 Curve, 2 DVA
    double TrqZero, TrqFull, TrqRange;
    struct tLinMap *Curve; // owned
    double Trq_trg;        // Nm, "PT.Control.GasInterpret.Trq_trg"
    double rotv_idle;      // rad/s
    double v_lim_TrqDrag;  // m/s
} tGasInterpret;

typedef struct tPTConsumpValues {
    double Act, Avg, Abs;
} tPTConsumpValues;

typedef struct tPTConsump {
    int Reset;
    double StartDist; // m
    double Fuel_l2kWh, Fuel_kWh2l;
    int FuelOn;
    tPTConsumpValues Fuel; // l/100km, l
    int ElecOn;
    tPTConsumpValues Elec; // kWh/100km, kWh
    int CombFOn;
    tPTConsumpValues Comb_F;
    int CombEOn;
    tPTConsumpValues Comb_E;
} tPTConsump;

// The shared strategy record.
typedef struct tPTControl_Strategy {
    int SetManual;
    int StrategyMode;
    int StrategyMode_trg;
    int StrategyMode_next;
    double TrqRatio_f;
    double PwrExploited; // %
    double P_Eng_max;    // W, -1 without a full-load curve
    tPTConsump Consump;
    tPTControlOSM_CfgIF OSM_CfgIF;
    tPTControlOSM_IF OSM_IF;
    struct {
        tPTKindOps9 Kind;
        void *Inst;
    } OSM;
    tGasInterpret GasInterpret;
} tPTControl_Strategy;

extern tPTControl_Strategy ptControl;

// A mode module bound to one machine: -1 the starter-generator, 0..7 motor 0..7.
typedef struct tSM_Module {
    int Active;
    int MotorIdx;
    int HV; // the machine's battery is the HV battery
    double SOC_lim_in, SOC_lim_out;
    // further thresholds, by module: "in" applies while another mode runs, "out" while this one runs
    double Trq_lim_range;              // Boost, Assist, LoadShift (Nm)
    double rotv_idle;                  // LoadShift (rad/s)
    double v_lim, v_lim_in, v_lim_out; // m/s
    double Trq_lim;                    // RegBrake: Trq_RegBrake_lim; RegDrag: |Trq_RegDrag_lim|
    double TrqFac_in, TrqFac_out;      // ElecDrive
    double Gas_lim_in, Gas_lim_out;
    double Brake_lim_in, Brake_lim_out;
    double Clutch_lim_in, Clutch_lim_out;
    int SetAfterDriven;                   // StartStop
    int GBKind;                           // StartStop
    int GearLatch, Driven, LastGearNoTrg; // StartStop state
} tSM_Module;

typedef struct tSM_EngStartStop {
    int State;
    int MotorIdx;
    double tObsvStart, tObsvStop;
    double Timer;
    double P_ISG; // Nm per rad/s
} tSM_EngStartStop;

typedef struct tSM_EngSync {
    int MotorIdx;
    double Grad_Clutch; // 1/s
    double Grad_EngTrq; // Nm/s
    double rotv_idle;
    int State; // 0 speed-up, 1 close clutch, 2 torque ramp
} tSM_EngSync;

typedef struct tBattManBatt {
    double Pwr_Gen_max;      // W, negative
    double SOC_trg, SOC_min; // %
    double I_soc, I_pwr;     // integrators, W
    double I_SOC, I_Pwr;     // gains
} tBattManBatt;

typedef struct tBattMan {
    int Active;
    int MotorIdx;
    int Charge;  // charging through the machine
    int DCDC;    // charging LV through the converter
    int TrqOnly; // engine target only
    int HV;
    tBattManBatt LV, HVBatt;
    int Block; // set by the control kind while an outside torque request acts
} tBattMan;

tSM_Module *SM_Boost_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                         int motorIdx);
tSM_Module *SM_Assist_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                          int motorIdx);
tSM_Module *SM_LoadShift_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx);
tSM_Module *SM_StartStop_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx);
tSM_Module *SM_Coasting_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                            int motorIdx);
tSM_Module *SM_RegBrake_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                            int motorIdx);
tSM_Module *SM_RegDrag_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                           int motorIdx);
tSM_Module *SM_ElecDrive_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                             int motorIdx);
void SM_Boost_Delete(tSM_Module *m);
void SM_Assist_Delete(tSM_Module *m);
void SM_LoadShift_Delete(tSM_Module *m);
void SM_StartStop_Delete(tSM_Module *m);
void SM_Coasting_Delete(tSM_Module *m);
void SM_RegBrake_Delete(tSM_Module *m);
void SM_RegDrag_Delete(tSM_Module *m);
void SM_ElecDrive_Delete(tSM_Module *m);

int SM_StartStop_Check(tSM_Module *m, const tPTControl_IF *IF, int mode);
int SM_Coasting_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode);
int SM_Boost_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq);
int SM_Assist_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq);
int SM_LoadShift_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, double trq);
int SM_RegBrake_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq);
int SM_RegDrag_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq);
int SM_ElecDrive_Check(const tSM_Module *m, const tPTControl_IF *IF, int mode, int block, double trq);

int SM_Boost_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq);
int SM_Assist_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq);
int SM_LoadShift_Calc(const tSM_Module *m, tPTControl_IF *IF, double trq);
int SM_EngDrive_Calc(tPTControl_IF *IF, double trq);
// ratios: one row per machine (row 0 the starter-generator, row n+1 motor n), each 8 ratios
// machine to wheel followed by 8 effective ratios.
void SM_RegBrake_Calc(const tSM_Module *m, tPTControl_IF *IF, const double (*ratios)[16], int withDemand, int block,
                      double trq);
// The same for one of several machines sharing the demand: with the with-demand flag, a negative
// driver's torque trq lowers the machine's brake torque by its own share.
void SM_RegBrake_CalcShare(const tSM_Module *m, tPTControl_IF *IF, const double (*ratios)[16], int withDemand,
                           int block, double trq, double share);
void SM_RegDrag_Calc(const tSM_Module *m, tPTControl_IF *IF, int block, double trq);
void SM_ElecDrive_Calc(const tSM_Module *m, tPTControl_IF *IF, int block, double trq);

tSM_EngStartStop *SM_EngStartStop_New(struct tInfos *inf, const char *prefix, const char *msgPrefix,
                                      const tPTControl_CfgIF *cfg, int motorIdx);
void SM_EngStartStop_Reset(tSM_EngStartStop *s);
int SM_EngStart_Observe(tSM_EngStartStop *s, double dt);
int SM_EngStop_Observe(tSM_EngStartStop *s, double dt);
int SM_EngStart_Calc(tSM_EngStartStop *s, tPTControl_IF *IF);
int SM_EngStop_Calc(tSM_EngStartStop *s, tPTControl_IF *IF);
void SM_EngStartStop_Delete(tSM_EngStartStop *s);

tSM_EngSync *SM_EngSync_New(struct tInfos *inf, const char *prefix, const char *msgPrefix, const tPTControl_CfgIF *cfg,
                            int motorIdx);
int SM_EngSync_Calc(tSM_EngSync *s, tPTControl_IF *IF, double trq, double dt);
void SM_EngSync_Delete(tSM_EngSync *s);

int GasInterpret_New(tGasInterpret *gi, struct tInfos *inf, const char *prefix, const char *msgPrefix,
                     const tPTControl_CfgIF *cfg);
void GasInterpret_Calc(tGasInterpret *gi, const tPTControl_IF *IF);
void GasInterpret_Delete(tGasInterpret *gi);

tBattMan *BattMan_New(struct tInfos *inf, const tPTControl_CfgIF *cfg, const char *prefix, int motorIdx, int charge,
                      int dcdc, int trqOnly);
void BattMan_Calc(tBattMan *bm, tPTControl_IF *IF, int mode);
void BattMan_Delete(tBattMan *bm);
// One PI step of a battery's charging: the generating power (<= 0, W) that brings the SOC towards
// its target, from the supply power pwr (W); the step's integrators live in the battery's block.
double BattMan_PIStep(tBattManBatt *battery, double soc, double pwr);

double Calc_eta(const tPTControl_MachineIn *machine);
double Calc_BattPwr2MaxTrq(tPTControl_IF *IF, int motorIdx, int hv);
void Calc_PwrExploited(const tPTControl_IF *IF, double dt);

int Consump_New(tPTConsump *c, struct tInfos *inf, const char *prefix, const char *msgPrefix,
                const tPTControl_CfgIF *cfg, int fuelOn, int elecOn);
void Consump_Calc(tPTConsump *c, const tPTControl_IF *IF, double dt);

void ptControl_DeclQuants(void);
void ptControl_Delete(void);

#ifdef __cplusplus
}
#endif
