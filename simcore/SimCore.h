// SimCore.h — the simulation core's public interface: the core record every model reads, the
// application's identification and command-line requests, simulation parameters, core options,
// I/O configurations, kind keys and file identifications, and the model registry and user hooks.
#pragma once

#include <stdint.h>

#include "InfoUtils.h"
#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tDStore;

// Simulation states (State, NextState).
typedef enum tSimCoreState {
    SCState_Unknown = 0,
    SCState_Init = 1,
    SCState_Idle = 2,
    SCState_Start = 3,
    SCState_StartWait = 4,
    SCState_StartWaitAnim = 5,
    SCState_StartSim = 6,
    SCState_StartLastCycle = 7,
    SCState_Simulate = 8,
    SCState_End = 9,
    SCState_EndIdleGet = 10,
    SCState_EndIdleSet = 11,
    SCState_EndClean = 12,
    SCState_EndWait = 13,
    SCState_EndLastCycle = 14,
    SCState_ShutDown = 15,
    SCState_Pause = 16,
    SCState_NumStates = 17
} tSimCoreState;

// Vehicle classes (VhclClass).
enum { VhclClass_Generic = 0, VhclClass_Car, VhclClass_MCycle, VhclClass_Truck, VhclClass_Trailer, VhclClass_Trailer2 };

// CPU time stamps of one cycle (TStamp), in the order they are taken.
enum {
    SCTS_CycleStart = 0,
    SCTS_In,
    SCTS_DrivMan,
    SCTS_Traffic,
    SCTS_VehicleControl,
    SCTS_Vehicle,
    SCTS_Trailer,
    SCTS_Brake,
    SCTS_PowerTrain,
    SCTS_Sensors,
    SCTS_User,
    SCTS_Out,
    SCTS_ZafsPoll,
    SCTS_ZafsEvalSend,
    SCTS_Count
};

// The CPU-time quantities "TCPU.<name>": fifteen consecutive doubles.
typedef struct tSimCoreTCPU {
    double Cycle, In, DrivMan, Traffic, VehicleControl, Vehicle, Trailer, Brake, PowerTrain, Sensors, User, Out,
        ZafsPoll, ZafsEvalSend, Total;
} tSimCoreTCPU;

// Who owns what while a test run starts or ends. The start work ("sim_start") and the end work
// ("sim_stop") run on threads of their own while the main loop keeps cycling; each side changes
// only what it owns, and the work hands its results over when its busy flag drops (the main loop
// takes them over at the top of its next cycle).
//
//   what                                                  owner
//   ----------------------------------------------------  -------------------------------------------
//   clock and state of SimCore: State, Time, TimeWC,      main loop; the work never reads them (the
//     CycleNo, ZafTime, TSActive, TStamp, TCPU             start's bookkeeping is done before it runs)
//   start bookkeeping: StartNo, StartCycleNo, TimeWC-     main loop, before the start thread is made
//     Start, TimeGlobalStart, StartNError, FirstStart,
//     TestRunStarted reset, Time = 0, EndCycleNo
//   loop settings read from the parameters: TAccel,       main loop; the start work reads them into a
//     TAccelIdle, TSInterval, StartTimeLimit, GetIdle*,    staged copy that the hand-over puts in force
//     LogFlags, CycleTimer, the Zaf debug mask
//   the run's handles and texts (TestRun, VehicleInf,     start or end work while it runs, else main
//     trailers, ModelCheck, Snapshot, DeltaT, ...), the
//     models' records, the parameter files
//   dictionary and expression compiler                    claimed by the start or end work while it
//                                                          runs (DDictClaimOwnership), else main
//   Zaf server: poll and received messages                main loop only; messages that touch what the
//                                                          work owns ("DVAwr", "DVArd", "qaudit", ...)
//                                                          wait in a queue until the hand-over
//   status and end messages ("start", "stop", snapshot,   main loop: the work leaves a record, the
//     end of a result file), DVA release, statistics       hand-over sends it
//   sensor table, wait requests, animation requests       main loop
//   NextState, StartBusy, EndBusy                         any thread, read and written atomically
//
// The public core record. Zero-filled at start-up and written only by the core; every field
// keeps its address for the whole run (quantities point into it). Texts are owned by the core.
typedef struct tSimCore {
    unsigned State;
    int NextState;
    char *InstallDir;
    char *ProductDir;
    int EtasMode;
    int64_t StartTime1970;
    char *HostName;
    char *ConfigExt;
    char *HostDir;
    char *AppDir; // project directory; empty: the current directory
    char *DataDir;
    char *InputDir;
    char *OutputDir;
    char *LogDir; // empty: OutputDir
    char *SysLogFName;
    char *LogFName;
    char *ECUParamFName;
    tInfos *ECUParam;
    int64_t ECUParamModTime;
    unsigned char ECUParamDirty; // set by writers: written back at the next test-run start
    unsigned char ECUParamChanged;
    char *SimParamFName;
    tInfos *SimParam;
    int64_t SimParamModTime;
    unsigned char SimParamDirty;
    unsigned char SimParamChanged;
    tInfos *ConfigExport;
    int64_t DStoreBufSize; // kBytes, "-dstorebufsize"
    tInfos *ModelCheck;
    char *ModelCheckDir;
    tInfos *Snapshot;
    char *SnapshotFName;
    int64_t TestRunStartTime1970;
    char *ProjectName;
    char *UserName;
    char *TestRunName;
    char *TestRunFName;
    char *ResultFName;
    tInfos *TestRun;
    int nVecsHist;
    unsigned char StoreMode; // tDStoreMode: off, on a trigger, from the start of the run
    tInfos *VehicleInf;
    int VhclClass;
    int VhclLoad;
    tInfos *TrailerInf;
    tInfos *Trailer2Inf;
    int nTrailer;
    double DeltaT; // s
    double Time;   // s
    double TimeWC; // s
    unsigned CycleNo;
    struct tDStore *DStore;
    double AnimWaitDefault;
    double AnimWait;
    double AnimWaitUntil;
    double SyncTarget;
    double SyncTimeout;
    int SyncState;
    double ZafTime;
    double TAccel;
    double TAccelIdle;
    int TSInterval;
    int TSActive;
    int LogVerbose;
    int SingleRun;
    int StartBusy;
    int TestRunStarted;
    int FirstCalcDone;
    double TimeWCStart;
    double TimeGlobalStart;
    double StartTimeLimit;
    unsigned StartNo;
    int StartCycleNo;
    int StartNError;
    int Reconfig;
    char *ReconfigVhcl;
    double ReconfigArg[2];
    unsigned char GetIdleSkip;
    double GetIdleTimeLimit;
    double GetIdleExtend;
    int EndBusy;
    int EndCycleNo;
    double TimeWCEnd;
    int ShutDownReq; // after the run: 0 Idle, 1 shut down, 2 quick shut-down
    char *RestartDir;
    char *RestartExe;
    char **RestartArgv;
    double TStamp[SCTS_Count];
    double TLoopLast;
    double TLoopStart;
    tSimCoreTCPU TCPU;
    int ShutDownKind;
    int ShutDownState;
    int ShutDownQuick;
    unsigned SimLoadMode;
    double SimLoadTime;    // ms
    double SensorsTimeout; // s
    int nSensorInst;
    void *SensorInst;
    int FirstStart;
    int NotFirstInit;
} tSimCore;

extern tSimCore SimCore;

extern double TimeGlobal; // s, advanced by every cycle's step in every state, never reset
extern double DeltaT;     // s, the step of the current cycle

// Snapshot requests of a start (AppStartInfo.Snapshot, bits): "-snapshot" or the start message's
// mode 7 takes one at the run's end, mode 8 starts from a snapshot file.
typedef enum tSimCoreSnapshotMode { SCSnapshot_Off = 0, SCSnapshot_Take = 1, SCSnapshot_Use = 2 } tSimCoreSnapshotMode;

// The application's identification (static, from the build), then the command-line requests.
typedef struct tAppStartInfo {
    const char *App_Version; // application name
    const char *App_BuildVersion;
    const char *App_CompileUser;
    const char *App_CompileSystem;
    const char *App_CompileTime;
    const char *const *App_CompileFlags; // null-terminated lists, or null
    const char *const *App_Libs;         // "<file>\t<identification>"
    const char *const *App_Suffixes;
    const char *const *App_Keys;

    char *TestRun;      // first plain argument
    char *TestRunFName; // "-trfn"
    char *ResultFName;
    char *LogFName;          // "-logfile"
    unsigned char StoreMode; // tDStoreMode: from the start with "-store", "-dstore", "-timestat"
    int nVecsHist;
    unsigned char TimeStat;
    unsigned char Verbose;
    unsigned char CarTrace;
    unsigned char ModelCheckMode; // bit 0 before, bit 1 after the static conditions
    unsigned char Snapshot;       // tSimCoreSnapshotMode bits
    unsigned char DrvAdaption;
    unsigned char Screen;
    unsigned char ShowDict;
    unsigned char NoSignalHandler;
} tAppStartInfo;

extern tAppStartInfo AppStartInfo;

// Identification of the core library.
typedef struct tSimCoreInfo {
    int NumVersion;      // 60003
    const char *Version; // "6.0.3"
    const char *BuildNo; // "5"
    const char *Version_Plendor;
    const char *Version_Zaf;
    const char *Version_Info;
    const char *Version_ZUB;
    const char *Version_Driver;
    const char *Version_Road;
    const char *Version_Tire;
    const char *Arch; // "linux64"
    const char *CompileTime;
    const char *CompileUser;
    const char *CompileSystem;
    const char *CompileFlags; // one line
} tSimCoreInfo;

extern const tSimCoreInfo SimCoreInfo;

// Flags selecting newer behaviour ("-VQ70", "-VQ80").
extern int VQnext;
extern int VQnext2;

// Pacing of the main loop: sleep threshold and the bounds of the time budget, s.
typedef struct tCycleTimer {
    double SleepThreshold; // 0.01
    double BudgetMin;      // -0.05
    double BudgetMax;      // 0.2
} tCycleTimer;

extern tCycleTimer CycleTimer;

// ---- the application and the models, as the core reaches them -----------------------------------
// The core includes no model and no module of the application: it calls them through this record,
// which the application fills before start-up (app/, SimCore_SetAppHooks), and finds model kinds
// through the model registry. A slot left empty does nothing and reports success (a message
// hook: not taken; the shut-down hook: agreed; the vehicle source: the built-in car).
typedef struct tSimCoreRunFigures { // what the state messages show of the run
    double Distance;                // m, driven by the vehicle
    double ManTime, ManDist;        // s, m in the current maneuver
    int ManNo;
    int AdaptPhase, AdaptCode; // the driver's learning
} tSimCoreRunFigures;

typedef struct tSimCoreAppHooks {
    // application frame and its input/output layer
    void *(*TestRunStart)(void *arg);                     // App_TestRun_Start
    void *(*TestRunEnd)(void *arg);                       // App_TestRun_End
    int (*TestRunCalc)(double dt);                        // App_TestRun_Calc
    void (*InputPoint)(unsigned cycleNo);                 // external inputs, ADAS bridge, IO_In, write point 1, User_In
    void (*OutputPoint)(unsigned cycleNo);                // User_Out, write point 5, IO_Out, ADAS bridge
    void (*PluginsCalc)(int point, double dt, int after); // plug-ins around a write point
    void (*IOCleanup)(void);
    void (*InfoPrint)(void); // "-V": the application's identification
    // user hooks the core's own phases call
    int (*UserCalc)(double dt);
    int (*UserRampUp)(double dt);
    int (*UserIsIdle)(int isIdle);
    int (*UserEndFirst)(void);
    int (*UserStartFinalize)(void);
    int (*UserMsgEval)(int channel, char *msg, int len, int client); // >= 0: taken
    void (*UserMsgSend)(unsigned long long count, double time);
    int (*UserParamGet)(void);
    int (*UserParamAdd)(void);
    int (*UserShutDown)(int forced); // 1: agreed
    void (*UserPrintUsage)(const char *program);
    // the models' share of the core's messages, phases and test-run start
    int (*ModelMsgEval)(int channel, char *msg, int len, int client); // >= 0: taken
    void (*InitFirst)(void);                                          // the records the core clears at program start
    void (*TestRunPrepare)(void);    // the state Start: preparation and model-check progress
    int (*VehicleUserDefined)(void); // the vehicle is no built-in model
    void (*LapReset)(void);
    void (*FMUTestRunStart)(void);
    int (*IsAdaptionTestRun)(tInfos *testRun);
    int (*VehicleSource)(tInfos *vehicle); // 0..3
    tInfos *(*VehicleExtraData)(tInfos *vehicle);
    void (*VehicleRead)(int source, tInfos *extraData, int nTrailer);
    void (*VehicleDummyParams)(tInfos *vehicle);
    void (*AdasCheckReady)(void);
    void (*IgnitionOff)(void);
    int (*ManeuversEnd)(void); // the maneuver list ends by itself
    void (*SnapshotTake)(void);
    void (*RunFigures)(tSimCoreRunFigures *figures);
    int (*ModelCheckProgress)(void); // 0..100; read while the start work runs the checks
    void (*DriverVersions)(int out[2]);
    void (*RoadDataDirs)(const char *const *dirs); // null-terminated
    int (*PlugIFsOutdated)(const char *path);
    int (*WritePlugIFs)(const char *path); // 0, -1
} tSimCoreAppHooks;

void SimCore_SetAppHooks(const tSimCoreAppHooks *hooks); // null: every slot empty
double SimCore_VehicleDistance(void);                    // m, through the hooks

// The application frame's use of the core.
int SimCore_State_Next(void);                  // NextState, read as the start work may
void SimCore_TestRun_Start_Done(void);         // the start work is done: StartBusy cleared
void SimCore_TestRun_End_Done(void);           // the end work is done: EndBusy cleared
int SimCore_TestRun_Start_Failed(void);        // a failed start's bookkeeping (no result storing); 0
void SimCore_WritePoint(int point, double dt); // plug-ins and external writes of one write point
// A command-line test run that could not start, ended with errors or was interrupted: the
// program exits with 1 and says why. The first reason counts.
void SimCore_SingleRun_Failed(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int SimCore_SingleRun_ExitCode(void);
// Logs why a command-line run or start-up fails, with the first error logged, last in the log and
// on standard error: "<what>: exit code 1".
void SimCore_ReportExit1(const char *what);
// A command-line error: the reason in the log and on standard error, the usage, exit code 1.
void SimCore_CmdLineError(const char *program, const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3), noreturn))
#endif
    ;

// ---- program start-up and shut-down ----------------------------------------------------------------
int SimCore_Init_First(int argc, char **argv); // 0
int SimCore_Init(void);                        // 0, -1 (every check still ran and logged)
int SimCore_Init_Finalize(void);               // 0, -1 when errors were logged meanwhile
void SimCore_End(void);
void SimCore_Cleanup(void);
int App_ShutDown(int final); // asks User_ShutDown until it agrees; 0
void GetTimeAndDist(double *time, double *dist);
void ExitFcn(void);
void SpecialExit(void)
#if defined(__GNUC__)
    __attribute__((noreturn))
#endif
    ;

// ---- main loop and pacing -----------------------------------------------------------------------------
extern double SimCore_Delay_tmp;
void SimCore_Init_Loop(void);
double SimCore_WaitForNextLoop(unsigned loopNo); // the step; <= 0 ends the loop
void SimCore_MainLoop(void);                     // cycles until shut-down or a command-line run ended
void SimCore_Read_LoopParams(tInfos *inf);
void SimCore_Take_LoopParams(void);
void SimCore_SetLoopWaitFunc(int (*func)(void));
void SimCore_SetLoopStopFunc(int (*func)(void));
void SimCore_TCPU_TakeTS(double *stamp); // a field of SimCore.TStamp
void SimCore_TCPU_Eval(void);
void SimCore_TCPU_StartStats(void);
void SimCore_TCPU_StopStats(void);
void SimCore_TCPU_LogStats(void);
void SimCore_TCPU_Log(void);
void SimCore_SimLoad(void);

// ---- states, stop, shut-down, restart, signals --------------------------------------------------------
void SimCore_State_Set(int state);
void SimCore_State_Switch(void);
const char *SimCore_State_Str(unsigned state);
void SimStop(void);
void SimStop2(int quick);
void SimCore_Initiate_Stop(int quick);
void SimCore_Initiate_Shutdown(int quick, const char *workDir, const char *exe, const char *firstArg, char **argv);
void SimCore_Initiate_Restart(int quick, char **argv);
void SimCore_Restart(int quick, char **argv);
int SimCore_Handle_AppRestart(void); // 0, or 127 when the new program cannot start
int SimCore_ConfigSignalHandler(void (*exitFcn)(void));
void SimCore_MainThreadEmergency(void)
#if defined(__GNUC__)
    __attribute__((noreturn))
#endif
    ;
void SimCore_MainThreadEmergencyStep(unsigned stepNo);
int SimCore_MainThreadInEmergencyLoop(void);

// ---- test-run threads ---------------------------------------------------------------------------------
// The start and the end of a test run as the main loop makes them: the core's bookkeeping, the
// work (on its thread, or inline with threads off), the hand-over. The Run forms run everything
// inline and at once (the first initialisation).
void SimCore_TestRun_Launch(void);
void SimCore_TestRun_LaunchEnd(void);
void SimCore_TestRun_Run(void);
void SimCore_TestRun_RunEnd(void);
void ProcessZafMessages(void); // drains the received application messages and evaluates them

// ---- test-run start and end ---------------------------------------------------------------------------
extern int _SkipQuantAliases;
extern void (*PT_Cruise_TestRun_End_Func)(void);
void SimCore_TestRun_Prepare(void);
int SimCore_TestRun_Start(void);
int SimCore_Vehicle_Start(void);
void SimCore_TestRun_Start_UpdateQuants(void);
int SimCore_TestRun_Start_StaticCond_Calc(void);
int SimCore_TestRun_Start_End(void);
int SimCore_TestRun_Start_Finalize(void);
int SimCore_TestRun_End(void);
void SimCore_SetSnapshotToUse(const char *name);
void SimCore_PrepareSnapshot(const char *name);
void SimCore_SyncVDS_Restart(void);
int SimCore_SyncVDS_Eval(void); // 1 while the simulation is held
int SimCore_SyncVDS_Eval2(void);
int SimCore_InSyncWithVDS(void); // 0 while held in Simulate

// ---- core Zaf messages --------------------------------------------------------------------------------
int SimCore_Zafs_Init_First(int maxClients, int option1, int option2); // 0, -1 init, -2 broker
int SimCore_ZafMsg_Eval(int channel, char *msg, int len, int client);  // <0: not taken
void SimCore_ZafMsg_Send(unsigned long long count, double time);
void SimCore_ZafMsg_ForceSend(void);
void SimCore_UnknownZafMsgWarn(int channel, const char *msg, int len);
void SimCore_ZafLogMsg(int channel, const char *msg, int len);
void SimCore_ZafSend_SimState(void);
void SimCore_ZafSend_DStoreState(void);
void SimCore_ZafSend_SimStart(void);
void SimCore_ZafSend_SimStop(void);
void SimCore_ZafSend_Snapshot(int ok);
void SimCore_ZafSend_DrvAdaptPhase(const char *text);
void SimCore_ZafSend_TriggerPoint(const char *text, double a, double b, double c);
void SimCore_ZafSend_DStoreSimEnd(struct tDStore *store, int aborted, long long bytes, int fileCount,
                                  const char *fileName);
void SimCore_ZafSend_si(void);
void SimCore_ZafSend_sci(void);

// ---- animation, instrument and external-sensor messages -----------------------------------------------
enum { SCSensor_Disabled = 0, SCSensor_Unused, SCSensor_Assigned, SCSensor_Ready, SCSensor_Processing };

// One external sensor program instance (table SensorInst, at most 8, nSensorInst of them).
typedef struct tSimCoreSensorInst {
    int Client;  // Zaf client id of the program
    int Number;  // instance number given by the program
    char *Name;  // owned
    char *Data;  // owned: tags separated by blanks or commas
    int nUpdate; // update interval in cycles
    int nOffset; // update offset in cycles
    int State;   // SCSensor_...
    unsigned NextCycle;
    unsigned DueCycle;
    unsigned StartCycle;
    double StartTime; // monotonic time the job was sent, s
} tSimCoreSensorInst;

void SimCore_Anim_PublishMsg(int msgid, const void *data, int len);
void SimCore_Anim_PublishMsgs_Vhcl(void);
void SimCore_Anim_InvalidateMsgs(void);
void SimCore_Anim_InvalidateMsgs_Vhcl(void);
int SimCore_Anim_GetMsgCount(int vehicleStore);
void SimCore_Anim_SendMsgs(int client);
// Commands of the animation message (number 10 on channel 1); the values go out on the wire.
typedef enum tSimCoreAnimCmd {
    SCAnimCmd_SimStopped = 0,
    SCAnimCmd_SimStarted = 1,
    SCAnimCmd_GeoComplete = 2,
    SCAnimCmd_SuppressAnim = 3
} tSimCoreAnimCmd;
void SimCore_Anim_SendCmd(int command, int client); // command: tSimCoreAnimCmd
void SimCore_Anim_SendTestRunInfo(int client);
void SimCore_Anim_Cleanup(void);
void SimCore_Instr_PublishMsg(int id, const void *data, int len);
void SimCore_Instr_SendMsgs(int client);
void SimCore_Instr_InvalidateMsgs(void);
void SimCore_Instr_Cleanup(void);
tSimCoreSensorInst *SimCore_Sensors_Register(const char *name, int number, const char *data, int client);
void SimCore_Sensors_Reset(void);
void SimCore_Sensors_Assign(tSimCoreSensorInst *inst, int nupdate, int noffset);
int SimCore_Sensors_AllReady(void);
void SimCore_Sensors_Restart(void);
void SimCore_Sensors_JobStarted(tSimCoreSensorInst *inst, int first, int second);
void SimCore_Sensors_JobFinished(tSimCoreSensorInst *inst);
void SimCore_Sensors_SetState(tSimCoreSensorInst *inst, int state);
void SimCore_Sensors_SetStateByZafId(int client, int state);
int SimCore_Sensors_GetStateByZafId(int client);
void SimCore_Sensors_Disable(tSimCoreSensorInst *inst, const char *reason);
int SimCore_Sensors_HasTag(const tSimCoreSensorInst *inst, const char *tag);
void SimCore_Sensors_Sync(void (*processMessages)(void));

// ---- result naming and storing set-up -----------------------------------------------------------------
struct tDStore *SimCore_DStore_Setup(void);
void SimCore_DStore_Cleanup(void);
int SimCore_PrepareStoring_1st(void);
int SimCore_PrepareStoring_2nd(void);
const char *SimCore_GetInitialOutPath(void);
// The name of the test run's first result file (its path without the extension), claimed for the
// run now so that files written beside the results before they begin can take it, and no other
// run started meanwhile gets it; taken (may be null) passes over a name whose files beside it
// exist already. The same on a second call within the run; null when none could be claimed. An
// unused claim is given up when the run ends.
const char *SimCore_ClaimOutPath(int (*taken)(const char *pathWithoutExt, void *arg), void *arg);
const char *SimCore_GetOutPath(void);
void SimCore_SetOutPathFormat(const char *pattern);

// ---- simulation parameters -----------------------------------------------------------------------
int SimCore_Param_Update_Get(void); // 0; -1 wrong FileIdent or keys; -2 User_Param_Get failed
int SimCore_Param_Write(void);
void TestRun_Param_DummySet(void);
int SimCore_AddQuantsSelected(const char *name);
// Cycles between two screen lines of a verbose run ("Log.dtScreen"); 0 when the run is not verbose.
int SimCore_LogScreenCycles(void);
char *SimCore_GetConfigPath(const char *name); // buffer valid until the next path operation
extern int _SkipQuantOverrides;

// ---- core options, configuration export, wait requests --------------------------------------------
void SimStart(const char *project, const char *user, const char *testRun, const char *testRunFName,
              const char *resultFName);
void SimCore_SystemLog(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
int SimCore_ExportConfig(void);
int SimCore_SetMultiThreadMode(int mode);
const char *SimCore_VhclClass_Str(int vhclClass);
void SimCore_SetVhclClass(int vhclClass);
void SimCore_Option_Add(const char *text);
void SimCore_Option_Cleanup(void);
void SimCore_Wait_Reset(void);
void SimCore_Wait_MarkAsBusy(int who, double targetTime);
double SimCore_Wait_MarkAsReady(int who);
char *SimCore_cat(const char *a, const char *b); // static buffer of 4096 bytes
void SimCore_UpdateStrIfNeeded(char **field, const char *text);
int Default_Wait(void);

// Result naming: the output file name of the run (the test-run name, "/" and "\" made "_").
void SimCore_SetOutFName(const char *name);
const char *SimCore_GetOutFName(void);

// ---- command line ----------------------------------------------------------------------------------
char **SimCore_ScanCmdLine(int *argc, char **argv);
void SimCore_PrintUsage(const char *program);

// ---- kind keys and file identifications -----------------------------------------------------------
tInfos *SimCore_GetParamHandle(tInfos *inf, const char *prefix);
const char *SimCore_ParseKindKey(tInfos *inf, const char *prefix, const char *defText, int lowest, int highest,
                                 int *version);
const char *SimCore_ParseKindKeyNoLogErr(tInfos *inf, const char *prefix, const char *defText, int lowest, int highest,
                                         int *version, int *error);
int SimCore_ParseFileIdent(tInfos *inf, const char *name, int lowest, int highest, int *version);
const char *SimCore_ParseExtFileIdent(tInfos *inf, const char *className, int lowest, int highest, int *version);
const char *SimCore_ParseExtFileIdentNoLogErr(tInfos *inf, const char *className, int lowest, int highest, int *version,
                                              int *error);
int SimCore_KindKeyMeansExtFile(const char *key);
/* 1 the first time in this start that this text is said, else 0: a warning of a file that several
   models read (the four tires of a car) is given once; within its window a class's fourth warning
   counts as an error and ends the start. */
int SimCore_FirstTimeThisStart(const char *said);
const char *SimCore_GetKindInfo(tInfos *inf, int modelClass, const char *key, int lowest, int highest, int *version);

// ---- core quantities ---------------------------------------------------------------------------------
int SimCore_DeclQuants(void);

// ---- GUI command forwarding and application information ---------------------------------------
int _GuiCmd_SetGuiClient(int client); // 0 taken, -1 refused
int _GuiCmd_GetGuiClient(void);
int _GuiCmd_GetCmdClient(void);
void _GuiCmd_ForwardCommand(const char *msg, int len, int client);
void _GuiCmd_ForwardResult(const char *msg, int len, int client);
int GuiCmd_Eval(const char *text);

#ifdef __cplusplus
}
#endif
