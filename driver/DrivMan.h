// DrivMan.h — the maneuver list of a test run: its public outputs (pedals, steering, gear, key,
// lights, operator demand) that vehicle control and the vehicle operator read every cycle, the
// maneuver records with their end conditions, labels and commands, the jumps that commands,
// expressions and front ends ask for, and the user-driver model class.
#pragma once

#include "Ctrl.h"
#include "DrivManRecord.h"
#include "VhclOperator.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;
struct tUDF;
struct tRoadEval;
struct tKVTDrvLiteSpeedReq;

// One command line of a maneuver.
typedef struct tDManCmd {
    int Done;          // executed in this run of the maneuver
    int Kind;          // 1 expression, 2 log, 3 jump, 4 replay, 5 DVA, 6 storage, 8 vehicle
    struct tUDF *Prog; // condition, or the expression block of kind 1
    double tTrigger;   // s since maneuver start, -1 none
    double sTrigger;   // m since maneuver start, -1 none
    char *Arg;         // stored form, owned; null for kind 1
} tDManCmd;

// A pedal or gear time profile of "Manual".
typedef struct tDManProfile {
    int Active, Offset;
    int Mode; // gear: 1 manual gearbox, 2 manual mode, 3 selector
    double Value, t0, t1;
    double Start, Target;
} tDManProfile;

// A steering or rider-lean step.
typedef struct tDManStep {
    int Active, Offset, Smooth;
    double A, t0, dt, t1, f;
    double s0, delta, slope;
} tDManStep;

typedef struct tDManSinus {
    double A, T, t0, n, Phase;
    int Offset, Smooth, End;
    double Base, s0, tBuildUp, tMain, tFade, Af0, Ah, EndValue;
} tDManSinus;

// A sine sweep: amplitude from A0 to A1 and frequency from f0 to f1 over n periods.
typedef struct tDManSweep {
    double A0, A1, f0, f1, t0, n;
    int Offset, Mode, End; // Mode: 0 "lin", 1 "exp", 2 "cos"
    double w0, w1, P, InvP, te, dA, h;
    double Base;
} tDManSweep;

// The course controller "SteerControl" on the route's reference line.
typedef struct tDManCCtrl {
    double Band;                 // m, dead band of the lateral deviation
    double Py, Iy, Dy;           // gains of the deviation, its integral and its rate (up to 60 km/h)
    double RateMax;              // rad/s, steering-wheel rate
    tCtrl Pid;                   // heading-rate controller
    struct tRoadEval *RoadEval;  // owned: the vehicle's position
    struct tRoadEval *AheadEval; // owned: the preview point, on a handle of its own so that each
                                 // point's search starts where that point was a cycle ago
    double Integral, DevPrev;
} tDManCCtrl;

// The PreEnd test of the reduced drivers: a measured value kept within a band around its target.
typedef struct tDManPreEnd {
    int On;
    double KeepTime, Eps; // s, band half-width
    int Running;          // within the band since tStart
    double tStart;
} tDManPreEnd;

typedef struct tDManVelCtrl {
    double Target; // m/s
    int Backward, End, AutoShift;
    double Tolerance, Sensitivity;
    tCtrl Pid, PidStart;
    int Approach; // 1 from below, -1 from above
    int Reached;
    double tReached, tKeep;
    double StartOffVel, StartOffGas;
    int StartOff;      // 1 a start-off, 2 a gear taken at speed being let in
    int StartOffCreep; // the start-off carries the car below the speed its gear turns the engine at idle
    double rotvPrev;
    int GearTrg, GearTrgState; // 0 none, 1 wait, 2 shift, 3 wait for the gear, 4 done
    int Declutched;            // the clutch pressed while braked below the engine's idle speed in gear
} tDManVelCtrl;

typedef struct tDManeuver {
    int Number;   // -1, -2 for start maneuvers
    int RunState; // 0 not started, 1 running, 2 ended
    double ManTime, TimeLimit;
    struct tUDF *EndCondition;
    double ManDist, DistLimit;
    int nCmds;
    tDManCmd *Cmds;
    int ExtInpMode;         // 0 none, 1 by a command, 2 wait, 3 enable, 4 disable, 5 restart
    int LatKind;            // 0 none, 1 Driver, 2 AccTarget, 3 Step, 4 Sinus, 5 SinusSweep, 6 SteerControl
    int SteerBy;            // 1 angle, 2 torque
    double LaneOffset;      // lateral "Driver", m
    double LatAcc, LatTime; // lateral "AccTarget"
    tDManPreEnd LatPreEnd;
    tDManStep Step, RiderStep;
    tDManSinus Sinus;
    tDManSweep Sweep;
    tDManCCtrl CCtrl;
    int LongKind; // 0 none, 1 Driver, 2 VelTarget, 3 AccTarget, 4 VelExtInput, 5 Stop,
                  // 6 Backward, 7 Manual, 8 VelControl
    int ShiftByDriver, UserDriver;
    double DriveSpeed;          // m/s of "Driver <speed>", -1 none
    double LongValue, LongTime; // VelTarget, AccTarget
    tDManPreEnd LongPreEnd;
    struct {                      // VelExtInput
        int Restart, End;         // End: the replayed data have run out
        double tEnd;              // s of maneuver time when they ran out
        double tSwitchGear;       // s
        double nShift[43][2];     // per gear {upshift, downshift} engine speed, rad/s
        double Offset, StartDist; // s, m: where the profile continues
        // The speed function the reduced longitudinal driver asks (DMan_Driver_VelCalc).
        int (*VelFunc)(struct tDManeuver *man, struct tKVTDrvLiteSpeedReq *request);
    } VelExt;
    double StopDecel, StopDist; // Stop
    double BackAcc, BackSpeed;  // Backward
    tDManProfile Gas, Brake, BrakeLever, BrakePark, Clutch, Gear;
    tDManVelCtrl VelCtrl;
    double TimeLimitGiven; // s, TimeLimit as read: a kind that ends a run early shortens that run's only
} tDManeuver;

// A virtual stop sign of a distance-referenced input file: where the recorded vehicle stood.
typedef struct tDManVStop {
    double s;     // m on the route
    double tWait; // s
} tDManVStop;

typedef struct tDManLabel {
    char Name[32];
    int ManNo;
} tDManLabel;

// Debug flags.
enum { DMDebug_Man = 0x1, DMDebug_Cmd = 0x2, DMDebug_RoadMarker = 0x4, DMDebug_ExtInp = 0x8 };

typedef struct tdrivMan {
    tDManeuver *Man; // the list
    int ManCapacity, nMan;
    int nDMan;                    // maneuvers named by the test run
    int JumpOffset;               // start maneuvers in front of maneuver 0
    int Phase;                    // 1 start the maneuver, 2 running, 4 ended
    int iMan, iManPrev, iManNext; // running, previous, requested (-1 none)
    unsigned DebugMode;
    double TimeLimit, DistLimit; // for the whole list
    int LatFull, LatLite, SteerByTrq, LongFull, LongLite;
    int OwnExtInpMode, StartManCreated;
    int nLabels, LabelCapacity;
    tDManLabel *Labels;
    struct {
        int Closed, No;
        double RouteLength, RouteStart, Length, FrontLast;
        double Time, tStart, Dist, sStart;
    } Lap;
    int nVStop, VStopCapacity, VStopInUse;
    tDManVStop *VStop; // owned
    int nFGears, nBGears;
    double iFGear[43], iBGear[43];
    double nShiftF[43][2], nShiftB[43][2];            // per gear {upshift, downshift} engine speed, rad/s
    double CtrlLong[8], CtrlLongStart[8], CtrlLat[8]; // k p i d LimitLow LimitHigh tProg tKeep
    double tClutchRelease;
    struct {
        double dtDontShift, GasReduction, dt_declutch, tKeepEnd, tEngageEnd;
        int Target; // gear being shifted to (manual) or direction (auto), 0 none
        double tStart, tLast, GasAtShift;
    } AutoShift;
    double vTrgt, vTrgt_LimitLo, vTrgt_LimitHi, vdeltaTrgt, axTrgt;
    double LaneOffsetStart, LaneOffsetCur, LaneOffsetTrg;
    double SinusFreq; // Hz
    struct {
        double Time, Dist;
        int Id;
    } TriggerPoint;
    tVhclOperatorSlot VhclOp;
    struct tUDF *TestrunCmds, *ManeuverCmds;
} tdrivMan;

extern tdrivMan drivMan;

// The user-driver model: inputs, then outputs.
typedef struct tUserDriver {
    int Active, SST;
    unsigned Key;
    int GearNo, SelectorCtrl;
    double Brake, BrakeLever, BrakePark, Clutch, Gas, Rider_RollAng, Rider_RollAngVel;
    int SST_out;
    unsigned Key_out;
    int SelectorCtrl_out, GearNo_out;
    int Reserved[2];
    double Brake_out, BrakeLever_out, BrakePark_out, Clutch_out, Gas_out, Rider_RollAng_out, Rider_RollAngVel_out;
} tUserDriver;

typedef struct tUD {
    tModelDescr MDescr;
    void *MP;
} tUD;

extern tUserDriver UserDriver;
extern tUD UD;
extern int _UserDriverDebug;

typedef void *(*tUserDriver_NewFunc)(struct tInfos *inf, const char *kindKey);
typedef int (*tUserDriver_CalcFunc)(void *instance, double dt);
typedef void (*tUserDriver_DeleteFunc)(void *instance);

// ---- life cycle --------------------------------------------------------------------------------
void DrivMan_Init(void);
void DrivMan_DeclQuants(void);
int DrivMan_New_PreVhcl(void); // 0, -1
int DrivMan_New(void);         // 0, -1; -2 the user driver cannot be created
int DrivMan_Reconfig(void);
// 0 going on, 1 the list has ended, 2 in EndIdleGet once the operator reached the idle state;
// -1 the driver model, -2 the user driver failed.
int DrivMan_Calc(double dt);
int DrivMan_Delete(void);
void DrivMan_Cleanup(void);
void DrivMan_Lap_Reset(void);

// ---- the list ------------------------------------------------------------------------------------
int DMan_New(struct tInfos *inf, tDManeuver *man, int number, const char *prefix); // 0, <0
int DMan_LabelDefine(const char *name, int number); // 0; -1 bad name, -2 exists, -3 too long
int DMan_Long_VelCtrl_CalcStart(tDManeuver *man);
// The replayed speed of "VelExtInput" at the maneuver's time plus the request's time ahead: its
// target speed and acceleration. 0, or -1 (speed and acceleration 0) when the file has none.
int DMan_Driver_VelCalc(tDManeuver *man, struct tKVTDrvLiteSpeedReq *request);
// One step of the reduced longitudinal driver of "VelTarget", "AccTarget" and "VelExtInput": the
// replayed targets, the driver's step, its outputs and the early ends. Its result (<0 failure).
int Call_Driver_LiteLong_Calc(tDManeuver *man, double dt);
int DMan_Lat_Sinus_Calc(tDManeuver *man, double dt);
int DMan_Lat_SinusSweep_Calc(tDManeuver *man, double dt);
int DMan_Lat_CCtrl_Calc(tDManeuver *man, double dt); // 0; -1 when the road evaluation fails
// Up to two maneuvers that bring the vehicle into the start state of a replayed input file; the
// number created.
int drivMan_CheckFor_StartMan(tDManeuver buffer[2]);

// ---- road markers -------------------------------------------------------------------------------
struct tRMState;
int RM_Next(struct tRMState *rm); // 1 found, 0 none ahead
void RdMarkers_Calc(void);

// ---- jumps and messages -------------------------------------------------------------------------------
// Requests a maneuver by number (clamped to the list) for the next cycle: 0, -2 outside Simulate.
int DrivMan_Jump(int manNo);
int DrivMan_JumpRel(int n);
// A number, "+n"/"-n", or a label ("Jump to undefined label '%s'" and -1 when none).
int DrivMan_JumpStr(const char *text);
// "DMjmp" and "DMsmc": 0 handled or ignored, -1 not a message of this module.
int DrivMan_ZafMsg_Eval(int channel, char *msg, int len);

// ---- commands ----------------------------------------------------------------------------------------
int DMan_TaskCmd_New_Txt(tDManeuver *man, char **lines);     // 0, -1
int CmdPrep_Log(int manNo, const char *line, char **stored); // 1 stored, 0 nothing, -1 error
int CmdPrep_DVA(int manNo, const char *line, char **stored);
int CmdPrep_DStore(int manNo, const char *line, char **stored);
int CmdHandle_DVA(const char *stored, int manNo); // 1, -1
int CmdHandle_DStore(const char *stored);         // 1, -1
void SetDebugMode(const char *text);
void SetKl15(int on);
int Str2OperationState(const char *text);

// ---- the driver model as the core asks for it -------------------------------------------------------
int Driver_Prm_IsAdaptionTestRun(struct tInfos *testRun);
int Driver_GetAdaptPhase(void);
int Driver_GetAdaptCode(void);
void Driver_GetVersions(int *out); // two ints

#ifdef __cplusplus
}
#endif
