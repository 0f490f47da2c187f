// GearBox.h — the gearbox component (main gearbox and motor gearboxes): interface and
// configuration records with the gear ratio tables, and the gearbox slot that creates the kind the
// vehicle names and hands the transmission control unit's requests and the clutch's torque to it
// every sub-step. Built-in kinds: "Manual" (stepped, with gear shifting), "Automatic" and
// "Auto_Conv" (stepped automatics behind or with a torque converter), "Auto_AMT" (automated manual
// with its own friction clutch), "DCT" (dual clutch), "CVT" (continuously variable), "NoGearBox", "DVA"
// and "Dummy".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Gearbox kinds (GBKind).
enum { PTGBKind_NoGearBox = 0, PTGBKind_Manual, PTGBKind_AutoWithManual, PTGBKind_AutoNoManual };

// Ratio tables hold neutral (index 0) and up to this many gears per direction.
#define PT_MAX_GEARS 42

typedef struct tPTGearBox_CfgIF {
    int GBKind;
    int ClKind; // the gearbox's own clutch
    int nFGears;
    double iFGear[PT_MAX_GEARS + 1]; // index g: forward gear g; 0 neutral
    int nBGears;
    double iBGear[PT_MAX_GEARS + 1];
} tPTGearBox_CfgIF;

// State of a clutch inside the gearbox.
typedef struct tPTGearBox_ClutchOut {
    double rot_in, rotv_in, rot_out, rotv_out, Trq_in, Trq_out, i_TrqIn2Out;
} tPTGearBox_ClutchOut;

typedef struct tPTGearBox_IF {
    tPTGearBox_CfgIF *CfgIF;
    int GearNoTrg;     // in
    int GearNoTrg_dis; // in
    int set_parkBrake; // in
    double i_trg;      // in
    double Inert_in;   // in, kgm^2
    double rot_out;    // in, rad
    double rotv_out;   // in, rad/s
    double Trq_in;     // in, Nm
    struct {
        double Pos;
    } ClutchIn; // in
    struct {
        double Pos;
    } Clutch_dis_In;                // in
    int GearNo;                     // out
    int GearNo_dis;                 // out
    double i;                       // out
    double i_TrqIn2Out;             // out
    double rot_in;                  // out
    double rotv_in;                 // out
    double Trq_out;                 // out
    double Inert_out;               // out
    double Trq_SuppInert;           // out
    tPTGearBox_ClutchOut ClutchOut; // out
    tPTGearBox_ClutchOut Clutch_dis_Out;
} tPTGearBox_IF;

// The start state the powertrain kind hands to the gearbox before the first simulated cycle.
typedef struct tPTGearBox_PreSimIF {
    int GearNo;       // start gear
    double rotv_out;  // rad/s
    double ClutchPos; // clutch in front of the gears: 0 closed .. 1 open
    double rotv_in;   // rad/s, input speed while that clutch is open
} tPTGearBox_PreSimIF;

// The operations of a gearbox kind.
typedef void *(*tPTGearBox_NewFunc)(struct tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindKey, const char *suffix);
typedef int (*tPTGearBox_CalcFunc)(void *inst, tPTGearBox_IF *IF, double dt);
typedef void (*tPTGearBox_DeleteFunc)(void *inst);
typedef void (*tPTGearBox_DeclQuantsFunc)(void *inst);
typedef int (*tPTGearBox_ModelCheckFunc)(void *inst, struct tInfos *inf);
typedef int (*tPTGearBox_PreSimSetupFunc)(void *inst, tPTGearBox_PreSimIF *pre, tPTGearBox_IF *IF);

// Clears the main gearbox record and the gearbox's outside terms; the ratio becomes 1.
void GearBox_InitDefault(void);
int GearBox_New(struct tInfos *vehicleInf); // 0, -1 (the slot is then empty)
int GearBox_Calc(double dt);                // the kind's result, 0 without a Calc
int GearBox_Delete(void);                   // 0
void GearBox_DeclQuants(void);
// Kind, clutch kind and ratios from "PowerTrain.GearBox<suffix>.*" keys; 0, or -1 when an error
// was logged.
int GearBox_GetCfgOutIF(struct tInfos *inf, tPTGearBox_CfgIF *cfg, const char *kindName, const char *suffix);

int GearBox_Register_Manual(void);
int GearBox_Register_NoGearBox(void);
int GearBox_Register_DVA(void);
int GearBox_Register_Dummy(void);
int GearBox_Register_Automatic(void);
int GearBox_Register_Auto_Conv(void);
int GearBox_Register_Auto_AMT(void);
int GearBox_Register_DCT(void);
int GearBox_Register_CVT(void);

#ifdef __cplusplus
}
#endif
