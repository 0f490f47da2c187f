// GearBox.h — the gearbox component's records (main gearbox and motor gearboxes): interface record
// and configuration record with the gear ratio tables, plus the slot's reset.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Gearbox kinds (GBKind).
enum { PTGBKind_NoGearBox = 0, PTGBKind_Manual, PTGBKind_AutoWithManual, PTGBKind_AutoNoManual };

// Ratio tables hold neutral (index 0) and up to this many gears per direction.
#define PT_MAX_GEARS 42

typedef struct tPTGearBox_CfgIF {
    int    GBKind;
    int    ClKind;                      // the gearbox's own clutch
    int    nFGears;
    double iFGear[PT_MAX_GEARS + 1];    // index g: forward gear g; 0 neutral
    int    nBGears;
    double iBGear[PT_MAX_GEARS + 1];
} tPTGearBox_CfgIF;

// State of a clutch inside the gearbox.
typedef struct tPTGearBox_ClutchOut {
    double rot_in, rotv_in, rot_out, rotv_out, Trq_in, Trq_out, i_TrqIn2Out;
} tPTGearBox_ClutchOut;

typedef struct tPTGearBox_IF {
    tPTGearBox_CfgIF *CfgIF;
    int    GearNoTrg;                   // in
    int    GearNoTrg_dis;               // in
    int    set_parkBrake;               // in
    double i_trg;                       // in
    double Inert_in;                    // in, kgm^2
    double rot_out;                     // in, rad
    double rotv_out;                    // in, rad/s
    double Trq_in;                      // in, Nm
    struct { double Pos; } ClutchIn;        // in
    struct { double Pos; } Clutch_dis_In;   // in
    int    GearNo;                      // out
    int    GearNo_dis;                  // out
    double i;                           // out
    double i_TrqIn2Out;                 // out
    double rot_in;                      // out
    double rotv_in;                     // out
    double Trq_out;                     // out
    double Inert_out;                   // out
    double Trq_SuppInert;               // out
    tPTGearBox_ClutchOut ClutchOut;     // out
    tPTGearBox_ClutchOut Clutch_dis_Out;
} tPTGearBox_IF;

// Clears the main gearbox record and the gearbox's outside terms; the ratio becomes 1.
void GearBox_InitDefault(void);

#ifdef __cplusplus
}
#endif
