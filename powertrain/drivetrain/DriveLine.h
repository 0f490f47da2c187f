// DriveLine.h — the driveline component's records: per-wheel and per-drive-source interface record
// and the configuration record, plus the slot's reset.
#pragma once

#include "PTBase.h"

#ifdef __cplusplus
extern "C" {
#endif

// Drive-source positions (ds[].Pos).
enum { PTDSPos_NoPosition = 0, PTDSPos_Center = 1, PTDSPos_Front = 2, PTDSPos_Rear = 3, PTDSPos_FL = 8,
       PTDSPos_FR = 9, PTDSPos_RL = 10, PTDSPos_RR = 11 };

typedef struct tPTDriveLine_CfgIF {
    int    nWheels;
    double Wheel_Iyy[8];                // kgm^2
    double iDiff_mean;
    struct { int Pos; } ds[8];
    int    nDriveSrc;
} tPTDriveLine_CfgIF;

typedef struct tPTDriveLine_IF {
    tPTDriveLine_CfgIF *CfgIF;
    struct { double Trq_Brake, Trq_T2W, Trq_WhlBearing; } WheelIn[8];          // in
    struct { double Inert_in, Trq_in; } DriveIn[8];                             // in
    tPTTrq3 Trq_Supp2Bdy1;                                                      // out
    tPTTrq3 Trq_Supp2Bdy1B;
    tPTTrq2 Trq_Supp2BdyEng;
    double  iDiff_mean;
    struct { double rot, rotv, Trq_B2W, Trq_Drive, Trq_Supp2WC; } WheelOut[8];
    struct { double rot_in, rotv_in, i_D2W[8]; } DriveOut[8];
} tPTDriveLine_IF;

// Clears the driveline record and the outside drive-source torques.
void DriveLine_InitDefault(void);

#ifdef __cplusplus
}
#endif
