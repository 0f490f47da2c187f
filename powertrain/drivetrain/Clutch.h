// Clutch.h — the clutch component's records: interface record and configuration record, plus the
// slot's reset.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Clutch kinds (ClKind); a gearbox's own clutch adds DualFriction.
enum { PTClKind_Closed = 0, PTClKind_Open, PTClKind_Friction, PTClKind_Converter, PTClKind_DualFriction };

typedef struct tPTClutch_CfgIF {
    int ClKind;
} tPTClutch_CfgIF;

typedef struct tPTClutch_IF {
    tPTClutch_CfgIF *CfgIF;
    double Pos;                  // in: 0 engaged .. 1 disengaged
    double Inert_in;             // in, kgm^2
    double rot_out;              // in, rad
    double rotv_out;             // in, rad/s
    double Trq_in;               // in, Nm
    double rot_in;               // out, rad
    double rotv_in;              // out, rad/s
    double Trq_out;              // out, Nm
    double Inert_out;            // out, kgm^2
    double i_TrqIn2Out;          // out
    double Trq_SuppInert;        // out, Nm
} tPTClutch_IF;

void Clutch_InitDefault(void);

#ifdef __cplusplus
}
#endif
