// TransmCU.h — the transmission control unit slot: creates, steps and deletes whatever TCU kind the
// vehicle names ("null" for none), and copies the clutch and gearbox states and the powertrain
// control's requests into the unit's interface record each sub-step.
#pragma once

#include "GearBox.h"
#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tPTTransmCU_ClutchIn {
    double rotv_in, rotv_out, rotv_out_trg, Trq_in, Trq_out, Trq_out_trg, i_TrqIn2Out;
} tPTTransmCU_ClutchIn;

typedef struct tPTTransmCU_GBIn {
    int GearNo, GearNo_dis;
    double i, rotv_in, rotv_in_trg, rotv_out, Trq_in, Trq_out, Trq_out_trg;
    tPTTransmCU_ClutchIn Clutch;
    tPTTransmCU_ClutchIn Clutch_dis;
} tPTTransmCU_GBIn;

typedef struct tPTTransmCU_GBOut {
    int GearNoTrg, GearNoTrg_dis, set_ParkBrake;
    double Trq_DriveSrc_trg; // PT_NOTSET none, 0 cut
    double i_trg;
    struct {
        double Pos;
    } Clutch;
    struct {
        double Pos;
    } Clutch_dis;
} tPTTransmCU_GBOut;

typedef struct tPTTransmCU_GBCfg {
    int GBKind, ClKind, nFGears;
    double iForwardGears[PT_MAX_GEARS + 1];
    int nBGears;
    double iBackwardGears[PT_MAX_GEARS + 1];
} tPTTransmCU_GBCfg;

typedef struct tPTTransmCU_CfgIF {
    int ClKind;    // main clutch
    int nGearBoxM; // set by the powertrain kind
    tPTTransmCU_GBCfg GearBox;
    tPTTransmCU_GBCfg GearBoxM[8];
    int AutoWithMan; // written by the unit
} tPTTransmCU_CfgIF;

typedef struct tPTTransmCU_IF {
    tPTTransmCU_CfgIF *CfgIF;
    int Ignition;
    int SelectorCtrl;
    double Load;
    tPTTransmCU_ClutchIn ClutchIn;
    tPTTransmCU_GBIn GearBoxIn;
    tPTTransmCU_GBIn GearBoxM_In[8];
    int Status;
    struct {
        double Pos;
    } ClutchOut;
    tPTTransmCU_GBOut GearBoxOut;
    tPTTransmCU_GBOut GearBoxM_Out[8];
} tPTTransmCU_IF;

// A unit kind's start: startGears holds the start gear of the main gearbox, then those of the eight
// motor gearboxes.
typedef int (*tPTTransmCU_PreSimSetupFunc)(void *inst, const int *startGears, tPTTransmCU_IF *tcu);

int TransmCU_New(struct tInfos *vehicleInf); // 0 (also without a unit), -1
int TransmCU_Calc(double dt);                // the kind's result, 0 without one
void TransmCU_Delete(void);
int TransmCU_GetCfgOutIF(struct tInfos *inf, tPTTransmCU_CfgIF *cfg, const char *kindName);

int TransmCU_Register_Automatic(void);
int TransmCU_Register_Auto_Conv(void);
int TransmCU_Register_Auto_AMT(void);
int TransmCU_Register_DCT(void);
int TransmCU_Register_CVT(void);

#ifdef __cplusplus
}
#endif
