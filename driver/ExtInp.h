// ExtInp.h — replay of measured driver inputs from a text file: the channels of the file are kept as
// sampled vectors referenced to time or to the distance driven along the route, and each cycle in
// Simulate the active channels are interpolated into ExtInp_IF, from which the maneuver list takes
// the driver controls. Whole channels and values at given times are also handed out.
#pragma once

#include "ExtInpRecord.h"

#ifdef __cplusplus
extern "C" {
#endif

// Channel indexes of the channel table.
enum {
    ExtInpCh_Time = 0,
    ExtInpCh_StWhlAngle = 1,
    ExtInpCh_StWhlTrq = 2,
    ExtInpCh_Gas = 3,
    ExtInpCh_Brake = 4,
    ExtInpCh_BrakeLever = 5,
    ExtInpCh_BrakePark = 6,
    ExtInpCh_Clutch = 7,
    ExtInpCh_GearNo = 8,
    ExtInpCh_SelectorCtrl = 9,
    ExtInpCh_pMC = 10,
    ExtInpCh_pMCPedal = 11,
    ExtInpCh_pMCLever = 12,
    ExtInpCh_Velocity = 13,
    ExtInpCh_Velocity_LimitLo = 14,
    ExtInpCh_Velocity_LimitHi = 15,
    ExtInpCh_User1 = 16,    // User1 .. User30: 16 .. 45
    ExtInpCh_pBrakeFL = 46, // FL, FR, RL, RR, RL2, RR2, FL2, FR2: 46 .. 53
    ExtInpCh_ShiftUpDown = 54,
    ExtInpCh_TEngine = 55,
    ExtInpCh_Dist = 56,
    ExtInpCh_sRoute = 57,
    ExtInpCh_Count = 58
};

// One entry of the channel table: name, target in ExtInp_IF (none for the time), index; the
// table ends with index -1.
typedef struct tExtInp_ChDef {
    const char *Name;
    tExtInpCh *Target;
    int Index;
} tExtInp_ChDef;

extern const tExtInp_ChDef ExtInp_Ch_Lst[ExtInpCh_Count + 1];

extern int ExtInp_File_Enabled;            // a file is loaded and in use
extern int ExtInp_File_RefCh;              // reference channel: 0 time, 56 distance
extern int ExtInp_File_ConsiderRoadSigns;  // road stop markers count beside the virtual stops
extern int ExtInp_File_BrakePedalFromPres; // the brake pedal comes from the pressure channel "pMC"

int ExtInp_Init(void);
void ExtInp_Cleanup(void);
int ExtInp_File_New(void); // 0, or -1 after a logged error
void ExtInp_File_Delete(void);
// Per cycle in Simulate: the maneuver list's replay mode, the simulation time, the route position.
void ExtInp_File_Calc2(int mode, double time, double routePos);
void ExtInp_File_Calc(int mode, double time);
double ExtInp_File_Restart(double t);
// Value and slope of a channel t seconds after the file start: 0 inside the data, 2 after its end,
// 1 (zeros) without a file or channel, -1 for a channel outside the table.
int ExtInp_File_CalcQuant(int ch, double *value, double *slope, double t);
// Value of a channel where the reference channel (0, 56, 57) has the value x; results as above.
int ExtInp_File_CalcQuant_ixCh(int refCh, int ch, double *value, double x);
int ExtInp_File_ChannelExist(int ch);
int ExtInp_File_GetChStart_ixCh(int ch, double *v);
int ExtInp_File_GetChEnd_ixCh(int ch, double *v);
double ExtInp_File_GetTEnd(void);
// A copy of the channel's samples that the caller frees, or null.
double *ExtInp_File_GetChVector(int ch, int *n);
void ExtInp_File_GetStartValues(double *velocity, double *steerAngle, double *brakePark, double *gasMax, int *gearNo);
void ExtInp_Log(void);

#ifdef __cplusplus
}
#endif
