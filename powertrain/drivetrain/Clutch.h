// Clutch.h — the clutch component between engine and gearbox: its interface and configuration
// records and the clutch slot that creates the kind the vehicle names, hands engine torque and
// gearbox speed to it every sub-step and passes the engine-side speed on to the starter-generator.
// Built-in kinds: "Manual" (friction clutch), "Converter" (torque converter with lock-up), "DMF"
// (dual-mass flywheel with a friction clutch), "Open", "Closed", "Dummy" and "DVA".
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

// Clutch kinds (ClKind); a gearbox's own clutch adds DualFriction.
enum { PTClKind_Closed = 0, PTClKind_Open, PTClKind_Friction, PTClKind_Converter, PTClKind_DualFriction };

typedef struct tPTClutch_CfgIF {
    int ClKind;
} tPTClutch_CfgIF;

typedef struct tPTClutch_IF {
    tPTClutch_CfgIF *CfgIF;
    double Pos;           // in: 0 engaged .. 1 disengaged
    double Inert_in;      // in, kgm^2
    double rot_out;       // in, rad
    double rotv_out;      // in, rad/s
    double Trq_in;        // in, Nm
    double rot_in;        // out, rad
    double rotv_in;       // out, rad/s
    double Trq_out;       // out, Nm
    double Inert_out;     // out, kgm^2
    double i_TrqIn2Out;   // out
    double Trq_SuppInert; // out, Nm
} tPTClutch_IF;

// The start state the powertrain kind hands to the clutch before the first simulated cycle.
typedef struct tPTClutch_PreSimIF {
    double Pos;         // initial clutch position
    double rotv_Engine; // rad/s, initial engine speed
} tPTClutch_PreSimIF;

// The operations of a clutch kind.
typedef void *(*tPTClutch_NewFunc)(struct tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindKey, const char *suffix);
typedef int (*tPTClutch_CalcFunc)(void *inst, tPTClutch_IF *IF, double dt);
typedef void (*tPTClutch_DeleteFunc)(void *inst);
typedef void (*tPTClutch_DeclQuantsFunc)(void *inst);
typedef int (*tPTClutch_ModelCheckFunc)(void *inst, struct tInfos *inf);
typedef int (*tPTClutch_PreSimSetupFunc)(void *inst, tPTClutch_PreSimIF *pre, tPTClutch_IF *IF);

// Clears the clutch interface record.
void Clutch_InitDefault(void);
int Clutch_New(struct tInfos *vehicleInf); // 0, -1 (the slot is then empty)
int Clutch_Calc(double dt);                // the kind's result, 0 without a Calc
int Clutch_Delete(void);                   // 0
void Clutch_DeclQuants(void);
// "ClKind" from "PowerTrain.Clutch<suffix>.ClKind"; 0, or -1 when an error was logged.
int Clutch_GetCfgOutIF(struct tInfos *inf, tPTClutch_CfgIF *cfg, const char *kindName, const char *suffix);

int Clutch_Register_Dummy(void);
int Clutch_Register_Open(void);
int Clutch_Register_Closed(void);
int Clutch_Register_Manual(void);
int Clutch_Register_DVA(void);
int Clutch_Register_Converter(void);
int Clutch_Register_DMF(void);

#ifdef __cplusplus
}
#endif
