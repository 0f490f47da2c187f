// DrivMan.h — the maneuver module and the driver interface as the core drives them: the maneuver
// list of a test run stepped each cycle, the jumps that run-time expressions and front ends ask
// for, the ignition, the vehicle operator, and the driver model's adaptation state.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tDrivMan {
    int ManNo;                    // maneuver being driven ("DM.ManNo"); first field
    int nMan;                     // maneuvers in the test run's list
    int ManNoNext;                // maneuver a jump asked for, -1 none
    double ManTime;               // s since the maneuver began ("DM.ManTime")
    double ManDist;               // m since the maneuver began ("DM.ManDist")
    int ExtInpMode;               // replay of external inputs, read by the core in Simulate
    int Key;                      // ignition key: 1 off, 3 on
    int Kl15Override;             // 1: the ignition is forced to Kl15OverrideValue
    int Kl15OverrideValue;
    int OperatorActive;           // the vehicle operator drives the ignition
    unsigned OperationState_trg;  // target state of the vehicle operator
    struct tDrivManInit {         // start values of the test run
        int GearNo;
        int SelectorCtrl;
        double SteerAng;          // rad
        double Velocity;          // m/s
        double Clutch;            // 1 up to 15 km/h with a manual gearbox, else 0
    } Init;
} tDrivMan;

extern tDrivMan DrivMan;

// Registers the jumps with the run-time expressions.
void DrivMan_Init(void);
void DrivMan_DeclQuants(void);
int  DrivMan_New_PreVhcl(void);           // negative: failure
int  DrivMan_New(void);                   // negative: failure
int  DrivMan_Reconfig(void);              // negative: failure
// 0 running, positive when the maneuver list has ended (2: ended regularly), negative failure.
int  DrivMan_Calc(double dt);
int  DrivMan_Delete(void);
void DrivMan_Cleanup(void);
void DrivMan_Lap_Reset(void);
// Makes that maneuver the next one, clamped to the list: 0, or -2 outside the state Simulate or
// without a maneuver list.
int  DrivMan_Jump(int manNo);
// A number, "+n"/"-n" relative to the current maneuver, or a label: as DrivMan_Jump; an unknown
// label logs "Jump to undefined label '%s'" (error class 2) and gives -1.
int  DrivMan_JumpStr(const char *text);
int  DrivMan_ZafMsg_Eval(int channel, char *msg, int len);

// Ignition request (terminal 15): on nonzero.
void SetKl15(int on);

int  Driver_Prm_IsAdaptionTestRun(struct tInfos *testRun);
int  Driver_GetAdaptPhase(void);
int  Driver_GetAdaptCode(void);
void Driver_GetVersions(int *out);        // two ints

#ifdef __cplusplus
}
#endif
