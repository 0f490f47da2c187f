// TransmCUDCT.h — the transmission control unit "DCT" of dual-clutch gearboxes: it chooses the gear
// to preselect on the idle clutch, decides when to change over, and runs the launch, the driving on
// either clutch and the hand-over between them (torque first or speed first, "Basic" or
// "Advanced").
#pragma once

#include "TransmCU.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tLinMap;

typedef struct tDClutch {
    double Pos;               // 0 closed .. 1 open, commanded
    double rotv_in, rotv_out; // rad/s, engine side and gear side
    double Trq_in, Trq_out;   // Nm
} tDClutch;

typedef struct tTransmCU_DCT {
    tDClutch Clutch1, Clutch2;
    int DClPhase;      // 0 launch/neutral, 1 and 2 driving on clutch 1 or 2, 3 and 4 change-over
    double Pos1, Pos2; // positions of the previous step
    double X1, X2;     // position integrators
    double Grad_open, Grad_open_minrotv, Grad_close, Grad_close_Basic; // 1/s
    double P_Trq, I_Trq, I_Trq_hard, D_Trq, I_ClSlip_Basic;
    double rotv_lim_ctrl; // rad/s
    double SpeedTol;      // rad/s
    double rota_trg;
    double Trq_ShiftStart;                 // Nm
    double DrvSrc_Trq_trg;                 // Nm, PT_NOTSET none
    double DrvSrc_Trq_min, DrvSrc_Trq_max; // Nm
    double TrqErr;                         // Nm
    int Advanced;
    int nFGears, nBGears;
    double iGear[PT_MAX_GEARS + 1]; // index 0: gear 1
    int GearNoTrg;
    int PredetGear;
    int ShiftFlag;
    int Kind, RotvRef;
    int ShiftingType; // 0 none, 1 torque first, 2 speed first
    int ShiftingPhase;
    double ShiftDelay;                                     // s
    double UpSpeed[PT_MAX_GEARS], DownSpeed[PT_MAX_GEARS]; // rad/s, index 0: gear 1
    struct tLinMap *UpMap[PT_MAX_GEARS + 1], *DownMap[PT_MAX_GEARS + 1];
    struct tLinMap *UpMapB[PT_MAX_GEARS + 1], *DownMapB[PT_MAX_GEARS + 1];
    double rotv_min, rotv_max;         // rad/s
    double PassedTime, PassedTime_dis; // s
    double RotvRefSpeed;               // rad/s
} tTransmCU_DCT;

void *TransmCU_DCT_New(struct tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindKey);
int TransmCU_DCT_Calc(void *inst, tPTTransmCU_IF *tcu, double dt);
void TransmCU_DCT_Delete(void *inst);
void TransmCU_DCT_DeclQuants(void *inst);
int TransmCU_DCT_PreSimSetup(void *inst, const int *startGears, tPTTransmCU_IF *tcu);

#ifdef __cplusplus
}
#endif
