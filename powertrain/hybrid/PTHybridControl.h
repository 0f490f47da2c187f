// PTHybridControl.h — the powertrain-control kinds of the electric and hybrid drives: "BEV" (one to
// four traction motors), "Parallel_P1" and "Parallel_P2" (starter-generator, and a motor behind the
// clutch), "PowerSplit" (engine speed held by the starter-generator on the planetary gear),
// "AxleSplit" (engine axle and electric axle meeting at the road) and "Serial" (motors drive, the
// engine generates). Each builds its strategy from the modules of PTStrategy.h, carries out the
// operation state machine's requests and, while driving, chooses the strategy mode, splits the
// driver's torque and reports the regenerative brake torque each wheel can take.
#pragma once

#include "PTStrategy.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// The ratio table of the regenerative braking: row 0 the starter-generator, row n+1 motor n; per
// row 8 machine-to-wheel ratios, then the same times the clutch factor of the machine's gearbox.
typedef double tPTRatioTable[9][16];

// The controls with motor rows hold four of them (the drives they serve have at most four motors).
#define PTCTRL_MAX_MOTORS 4

typedef struct tPTControl_BEV {
    int nWheels;
    int nMotor;
    int twoDifferentials; // two motors, on the front and on the rear differential
    int DriveSourcePos[PTCTRL_MAX_MOTORS];
    int GBKind;
    int MotorClKind[PTCTRL_MAX_MOTORS];
    tSM_Module *RegBrake[PTCTRL_MAX_MOTORS];
    tSM_Module *RegDrag[PTCTRL_MAX_MOTORS];
    tSM_Module *ElecDrive[PTCTRL_MAX_MOTORS];
    tBattMan *BattMan;
    tPTRatioTable Ratios;
    double TrqSplit[PTCTRL_MAX_MOTORS]; // share of the driver's torque per motor
} tPTControl_BEV;

typedef struct tPTControl_Parallel {
    int nWheels;
    int GearReqMode;
    int K0ClKind;      // 0 closed (P1), 2 friction (P2)
    int GearBoxClKind; // 2 friction, 3 converter
    int GearBoxFriction;
    int ClCtrl_Active; // P2: launch control of the K0 clutch running
    tSM_Module *Boost, *Assist, *LoadShift, *StartStop, *Coasting;
    tSM_EngStartStop *EngStartStop;
    tSM_EngSync *EngSync;
    tSM_Module *RegBrake, *RegDrag, *ElecDrive;
    tBattMan *BattMan;
    tPTRatioTable Ratios;
    double Engine_rotv_idle; // rad/s
    double ClCtrl_I_Trq;
    double K0_Pos; // P2: state of the launch control
    int P2;
} tPTControl_Parallel;

typedef struct tPTControl_PowerSplit {
    int nWheels;
    int nMotor;
    tSM_Module *Boost, *LoadShift, *StartStop, *Coasting;
    tSM_EngStartStop *EngStartStop;
    tSM_Module *RegBrake, *RegDrag, *ElecDrive;
    tBattMan *BattMan;
    tPTRatioTable Ratios;
    double m;                                   // ring to sun
    double k_f;                                 // filtered torque factor of the planetary gear
    double t_filter_PG_Eta;                     // s
    double m_1m;                                // m / (1 + m)
    double r;                                   // share of the carrier torque that reaches the ring
    double rotv_idle, rotv_min;                 // rad/s
    double n_best;                              // rad/s, engine speed of the largest power on the operating curve
    double n_f;                                 // rad/s, filtered engine speed target
    double P_max;                               // W
    double slope;                               // W s/rad
    const struct tLinMap *OpCurve;              // the engine's, not owned
    double P_add;                               // W, filtered power of the other HV2 users
    double rotv_ISG_lim, rotv_Mot_lim;          // rad/s
    double t_filter_rotv_opt, t_filter_Pwr_add; // s
    double c_Trq_v_max;                         // Nm s/rad
    int SunFree; // 1 while the engine rests and the starter-generator lets the sun turn freely
} tPTControl_PowerSplit;

typedef struct tPTControl_AxleSplit {
    int nWheels;
    int nMotor; // 1 + the electric motors 1 and 2
    int DriveSourcePos[3];
    int GBKind, ClKind, GearBoxClKind;
    int MotorClKind[3];
    tSM_Module *Boost, *Assist, *LoadShift, *StartStop, *Coasting;
    tSM_EngStartStop *EngStartStop;
    tSM_Module *RegBrake[3], *RegDrag[3], *ElecDrive[3];
    tBattMan *BattMan;
    tPTRatioTable Ratios;
    double i_Eng2M_theo;
    struct {
        int State;
        double rotv_lim;
        double rotv_rest; // rad/s, the decoupled motor's speed target on its way to rest
        int AtRest;       // decoupled and at rest: the motor turns freely
    } MotorClutch[3];     // overspeed decoupling, state 0..4
    int syncPhase;
    double Engine_rotv_idle; // rad/s
    double t_filter_Pwr_add; // s
    double PwrHV1_filt;      // W
} tPTControl_AxleSplit;

typedef struct tPTControl_Serial {
    int nWheels, nMotor, twoDifferentials;
    int DriveSourcePos[PTCTRL_MAX_MOTORS];
    int GBKind;
    int MotorClKind[PTCTRL_MAX_MOTORS];
    tSM_Module *Boost, *LoadShift;
    tSM_EngStartStop *EngStartStop;
    tSM_Module *RegBrake[PTCTRL_MAX_MOTORS], *RegDrag[PTCTRL_MAX_MOTORS], *ElecDrive[PTCTRL_MAX_MOTORS];
    tBattMan *BattMan;
    tPTRatioTable Ratios;
    double TrqSplit[PTCTRL_MAX_MOTORS];
    double slope_opt;                           // W s/rad
    double rotv_min, rotv_Pmax;                 // rad/s
    double rotv_opt_filt;                       // rad/s
    const struct tLinMap *OpCurve;              // the engine's, not owned
    double t_filter_rotv_opt, t_filter_Pwr_add; // s
    double PwrHV1_filt;                         // W
} tPTControl_Serial;

tPTControl_BEV *PTControl_BEV_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
int PTControl_BEV_Calc(tPTControl_BEV *c, tPTControl_IF *IF, double dt);
void PTControl_BEV_Delete(tPTControl_BEV *c);
void PTControl_BEV_DeclQuants(tPTControl_BEV *c);
int PTControl_Register_BEV(void);

tPTControl_Parallel *PTControl_Parallel_P1_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
tPTControl_Parallel *PTControl_Parallel_P2_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
int PTControl_Parallel_P1_Calc(tPTControl_Parallel *c, tPTControl_IF *IF, double dt);
int PTControl_Parallel_P2_Calc(tPTControl_Parallel *c, tPTControl_IF *IF, double dt);
void PTControl_Parallel_Delete(tPTControl_Parallel *c);
void PTControl_Parallel_DeclQuants(tPTControl_Parallel *c);
int PTControl_Register_Parallel_P1(void);
int PTControl_Register_Parallel_P2(void);

tPTControl_PowerSplit *PTControl_PowerSplit_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
int PTControl_PowerSplit_Calc(tPTControl_PowerSplit *c, tPTControl_IF *IF, double dt);
void PTControl_PowerSplit_Delete(tPTControl_PowerSplit *c);
void PTControl_PowerSplit_DeclQuants(tPTControl_PowerSplit *c);
int PTControl_Register_PowerSplit(void);

tPTControl_AxleSplit *PTControl_AxleSplit_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
int PTControl_AxleSplit_Calc(tPTControl_AxleSplit *c, tPTControl_IF *IF, double dt);
void PTControl_AxleSplit_Delete(tPTControl_AxleSplit *c);
void PTControl_AxleSplit_DeclQuants(tPTControl_AxleSplit *c);
int PTControl_Register_AxleSplit(void);

tPTControl_Serial *PTControl_Serial_New(struct tInfos *inf, tPTControl_CfgIF *cfg, const char *kindKey);
int PTControl_Serial_Calc(tPTControl_Serial *c, tPTControl_IF *IF, double dt);
void PTControl_Serial_Delete(tPTControl_Serial *c);
void PTControl_Serial_DeclQuants(tPTControl_Serial *c);
int PTControl_Register_Serial(void);

#ifdef __cplusplus
}
#endif
