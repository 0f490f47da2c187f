// SimCorePriv.h — the core's private record and the helpers the core's own modules share; not for
// models or user code.
#pragma once

#include "SimCore.h"

#ifdef __cplusplus
extern "C" {
#endif

// The application's hooks, every slot filled (SimCoreHooks.cpp).
const tSimCoreAppHooks *simCore_App(void);

// Debug categories of the simulation parameter "SimCore.Log" (LogFlags).
enum {
    SCLog_SCState = 0,
    SCLog_DataPools,
    SCLog_VhclReload,
    SCLog_SyncVDS,
    SCLog_Anim,
    SCLog_AnmWait,
    SCLog_Raystels,
    SCLog_InfoParam,
    SCLog_Count
};

typedef struct tSimCoreOptions {
    int n;       // texts in List
    int max;     // capacity of List
    char **List; // owned copies, null-terminated
} tSimCoreOptions;

typedef struct tSimCorePriv {
    unsigned char TestRunRead;
    unsigned char InEmergencyLoop;
    unsigned char NoZafRestart;
    double TStop; // s; -1 off
    double DeltaTPeak;
    char *DumpPlugIFs;
    char *DumpDict;
    int BenchMode; // 0 off, 1 "-bench"/"-qbench", 2 "-Bench"/"-qBench"
    char *StartDir;
    int argc;
    char **argv; // owned copy of the command line as started
    char *ProjectDirAbs;
    int nArgs;
    char **Args; // owned: arguments left after the command-line scan
    int CycleNoStateChange;
    unsigned char TimeStatDeferred;
    unsigned char DictReady;
    unsigned char StateChanged;
    int nZafDefs;
    int LogScreenCycles;
    unsigned MemFree, MemUsed, MemUsedTRNo;
    int ReloadChkSum[21];
    int ChkSumNamedValues[2];
    unsigned char StopByUser;
    unsigned char ReleaseDVAAtEnd;
    double EndTimeLimit;
    unsigned char AnimGeoMsgCompat, AnimTireMsgCompat, AnimClass, AnimType;
    unsigned char LogFlags[SCLog_Count];
    tSimCoreOptions Options;
} tSimCorePriv;

extern tSimCorePriv simCore;

// Clears SimCore and simCore, sets their defaults and creates the core's parameter handles
// (the record part of the core's first initialisation).
void simCore_Records_Init(int argc, char **argv);
// Frees every text and handle of both records.
void simCore_Records_Cleanup(void);

// Closes the system log file (opened by the first SimCore_SystemLog).
void simCore_SystemLog_Close(void);

// The simulation-parameter handle, or an empty one when its identification was wrong.
tInfos *simCore_SimParamKeys(void);

// Applies the "SimCore.Log" value to LogFlags (and "FMU.Debug").
void simCore_SetLogFlags(const char *value);

// Back to the state of a program start: the dictionary overrides may be read again.
void simCore_Param_Reset(void);

// Resets CycleTimer and applies the simulation parameter "OfficeCycleTimer".
void simCore_Set_OfficeCycleTimer(void);

// The version texts of the core ("Velmotra.Version" and its parts) into a parameter handle.
void simCore_SetVersionKeys(tInfos *inf, int withZUB);

// Replaces an owned text by an owned copy (null stays null).
void simCore_SetStr(char **field, const char *text);

// ---- shared by the core's own modules (start-up, loop, states, test run, messages) -------------------

// NextState and the busy flags are written by the start and end threads: read and written whole.
int simCore_NextState(void);
void simCore_SetBusy(int *flag, int value);
int simCore_Busy(const int *flag);

int simCore_Loop_Cycle(unsigned loopNo); // one pass of the main loop; 1 when the loop ends
void simCore_State_Work(double dt);      // the work of the current state
int simCore_Loop_Ended(void);
void simCore_State_Reset(void);

// The core's share at the end of the start work; after a failed start only its bookkeeping, no
// result storing.
int simCore_TestRun_Start_End(int startFailed);

// The test run below the data directory (searched through the data pools), else the name itself,
// read into handle: 0, or -1 (logged when loud).
int simCore_GetTestRunInf(tInfos *handle, int loud);
// Whether this start reads the vehicle parameters again (SimCoreReload.cpp): 1 or 0; *mode: 0
// always, 1 skip, 2 auto.
int simCore_DecideReload(int *mode);
void simCore_StoreNamedValueSums(void); // after a start, for the next decision
void simCore_AddPseudoQuantities(void); // VQ_QUANTLIST (SimCorePseudoQuants.cpp)

// ---- the start and end work beside the main loop (ownership table in SimCore.h) -----------------
// The main loop's share of a start, before the work: numbers, clocks, log reset, Zaf restart,
// sensor table, "start" message. A failure here makes the start work fail at once.
void simCore_TestRun_Begin(void);
void simCore_TestRun_EndBegin(void); // the end's share: the end cycle
// The hand-overs on the main loop: the staged loop settings, the state the start leads to and the
// start's messages; the end's messages, DVA release and statistics.
void simCore_TestRun_StartHandOver(void);
void simCore_TestRun_EndHandOver(void);
int simCore_StartOnThread(void); // the start work runs on its thread (read by that thread too)
int simCore_StartPending(void);  // start work busy or not yet handed over
int simCore_EndPending(void);
int simCore_WorkOut(void);   // start or end work on its thread, not handed over yet
void simCore_TakeOver(void); // main loop, after each state switch: hands over finished work
void simCore_Work_Cancelled(int kind);
// A message that must wait for the hand-over (it touches what the work owns) is queued: 1.
int simCore_DeferMsg(int channel, const char *msg, int len, int client);
void simCore_Work_Reset(void);

// The loop settings of the parameters (see the ownership table): the start work reads them into
// a staged copy; Stage makes the copy equal to the settings in force, Apply puts it in force.
void simCore_LoopSettings_Stage(void);
void simCore_LoopSettings_Apply(void);
int simCore_StagedLogFlag(int flag); // a debug category as the parameters read last say
// SimCore.State for code that may run beside the main loop.
unsigned simCore_State(void);
// Wall-clock seconds since the loop started, as TimeWC, for code beside the main loop.
double simCore_WallClock(void);
// The clock the loop's pacing reads and the sleep it waits with (null: the monotonic clock and a
// real sleep); tests put in a simulated one.
void simCore_SetPacingClock(double (*now)(void), void (*sleep)(unsigned long microseconds));

void simCore_PollSignals(void);  // a signal taken by the handler, acted on in the loop
int simCore_SignalPending(void); // a stop signal the loop has not acted on yet
void simCore_SetSignalLogFile(const char *path);

const char *simCore_ProgramName(void); // the program's file name, for messages on the terminal
void simCore_SingleRun_Reset(void);

void simCore_EvalZafMsg(int channel, char *msg, int len, int client); // user hook, core, unknown
// A message nobody understood: logged once per client and kind, never counted as a warning (a
// buggy client must not end someone else's test run through the warning limit).
void simCore_UnknownZafMsgFrom(int client, int channel, const char *msg, int len);
void simCore_ZafLogLine(const char *format, ...);
unsigned simCore_AnmWaitSimNo(void);
int simCore_StateCode(void); // state code of "ss2" and "stop"
void simCore_ZafSend_Reset(void);
void simCore_ZafSend_TakeFigures(void); // the run's figures the state messages show meanwhile
void simCore_ZafSend_si(int client);
void simCore_ZafSend_slog(int client);
void simCore_ZafSend_sci(int client);
void simCore_Sensors_Cleanup(void);

// The core's result storage and the data modules around it.
typedef struct tSimCoreDStoreStatus {
    int BufSize; // vectors
    int BufVecs; // vectors in the buffer
    int State;
    long long VecsWritten;
    double DataRate; // bytes/s
    int Busy;
} tSimCoreDStoreStatus;

int simCore_DStore_Init(void); // DStoreInit and the core storage; 0 or -1 after logging
int simCore_DStore_Active(void);
void simCore_DStore_Status(tSimCoreDStoreStatus *status);
int simCore_DStore_FileCount(void); // result files the run made and kept, 0 while its store is not selected
// The run's first result file kept (else its first made, else the name its path gives), without
// the extension; valid until the next call.
const char *simCore_DStore_RunPath(void);
void simCore_DStore_RunBegins(void); // a start forgets the last run's result path and file count
void simCore_DStore_AtEnd(void);     // the storing of the state End
void simCore_DStore_Abort(void);
long simCore_DStore_WritingSize(void); // size written so far, -1 when no file is being written
void simCore_DStore_Flush(void);
void simCore_DStore_SendEndsOfFiles(void); // main loop: what closed result files left to send
int simCore_DStore_BeginRun(void);         // storing from the start of the run
void simCore_DStore_SaveDeferred(void);    // "-timestat": the whole buffer at the end
void simCore_DStore_RecordMsg(const char *cls, unsigned id, const void *data, int len);
void simCore_DStore_ResetMsgCount(void);
int simCore_DStore_MsgStart(int nVecsHist, int nVecsFollow);
int simCore_DStore_MsgStop(int abort);
long long simCore_BufSizeMax_kB(void); // the largest results buffer: the machine's memory
void simCore_Simulate_Output(void);    // audits and one sample vector, in Simulate
void simCore_Init_DataModules(void);   // scratchpad, quantity audits, session commands
void simCore_Cleanup_DataModules(void);
void simCore_DataModules_TestRunClear(void);
void simCore_DataModules_TestRunBegin(void);
void simCore_DataModules_FollowSimParam(void);
void simCore_SessionCmds_Prepare(void);
void simCore_SessionCmds_Eval(void);
void simCore_QuantAudit_Observe(void);
void simCore_QuantAudit_Finish(void);
void simCore_SPad_WriteNotes(tInfos *info); // notes not yet written, into a result file's info
int simCore_QuantAudit_EvalMsg(char *msg, int len, int client);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
// <AppDir>/<DataDir>/<sub>/<name>.
std::string simCore_DataPath(const char *sub, const char *name);

inline const char *orEmpty(const char *s)
{
    return s != nullptr ? s : "";
}
inline bool emptyText(const char *s)
{
    return s == nullptr || *s == '\0';
}
#endif
