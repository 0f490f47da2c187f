// TransmCUAuto.h — the transmission control units of stepped automatic gearboxes: "Automatic" (the
// converter is the main clutch) and "Auto_Conv" (the converter sits in the gearbox), both shifting
// with the shift control and closing the converter's lock-up clutch from speed characteristics, and
// "Auto_AMT", which opens and closes the clutch of automated manual gearboxes around each shift.
#pragma once

#include "ShiftCtrl.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

// The clutch control of one automated manual gearbox.
typedef struct tClCtrl {
    int Phase;                                       // 0 closed, 1 opening, 2 gear change, 3 closing
    int GBIndex;                                     // -1 main gearbox, 0..7 motor gearbox
    double Pos;                                      // commanded position, 0 closed .. 1 open
    double X;                                        // integrator of the closing controller
    double Grad_open, Grad_open_minrotv, Grad_close; // 1/s
    double Clutch_lim_open;
    double Trq_lim_start; // Nm
    double I_Trq;
    double rotv_lim_ctrl; // rad/s
    double I_rotv, P_rotv;
} tClCtrl;

typedef struct tTransmCU_Automatic {
    int AutoWithMan;
    int Trq_in_off_active;
    int LockUpKind; // 1 "Linear2D", 0 none
    int LockUpRotvRef;
    int LockUpGear;
    int LockUpClosing;
    double LockUpRate;       // 1/s
    double LockUpDelay;      // s
    double LockUpPassedTime; // s
    double LockUp;           // 0 open .. 1 locked
    struct tLinMap *LockMap[PT_MAX_GEARS + 1], *LockMapB[PT_MAX_GEARS + 1];
    struct tLinMap *UnlockMap[PT_MAX_GEARS + 1], *UnlockMapB[PT_MAX_GEARS + 1];
    int GBActive;
    tShiftCtrl ShiftCtrl;
    tClCtrl ClCtrl;
    struct {
        int Active;
        tShiftCtrl ShiftCtrl;
        tClCtrl ClCtrl;
    } GB_M[8];
} tTransmCU_Automatic;

void *TransmCU_Automatic_New(struct tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey);
void *TransmCU_Auto_Conv_New(struct tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey);
int TransmCU_Automatic_Calc(void *inst, tPTTransmCU_IF *tcu, double dt);
int TransmCU_Auto_Conv_Calc(void *inst, tPTTransmCU_IF *tcu, double dt);
void TransmCU_Automatic_Delete(void *inst);
void TransmCU_Automatic_DeclQuants(void *inst);
int TransmCU_Automatic_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu);

int ClCtrl_GetParam(struct tInfos *inf, tClCtrl *cc, const char *prefix, int gbIndex);
void *TransmCU_Auto_AMT_New(struct tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey);
int TransmCU_Auto_AMT_Calc(void *inst, tPTTransmCU_IF *tcu, double dt);
void TransmCU_Auto_AMT_Delete(void *inst);
void TransmCU_Auto_AMT_DeclQuants(void *inst);
int TransmCU_Auto_AMT_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu);

#ifdef __cplusplus
}
#endif
