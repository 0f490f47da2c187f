// SimCorePriv.h — the core's private record and the helpers the core's own modules share; not for
// models or user code.
#pragma once

#include "SimCore.h"

#ifdef __cplusplus
extern "C" {
#endif

// Debug categories of the simulation parameter "SimCore.Log" (LogFlags).
enum {
    SCLog_SCState = 0, SCLog_DataPools, SCLog_VhclReload, SCLog_SyncVDS, SCLog_Anim, SCLog_AnmWait,
    SCLog_Raystels, SCLog_InfoParam, SCLog_Count
};

typedef struct tSimCoreOptions {
    int n;        // texts in List
    int max;      // capacity of List
    char **List;  // owned copies, null-terminated
} tSimCoreOptions;

typedef struct tSimCorePriv {
    unsigned char TestRunRead;
    unsigned char InEmergencyLoop;
    unsigned char NoZafRestart;
    double TStop;                 // s; -1 off
    double DeltaTPeak;
    char *DumpPlugIFs;
    char *DumpDict;
    int BenchMode;                // 0 off, 1 "-bench"/"-qbench", 2 "-Bench"/"-qBench"
    char *StartDir;
    int argc;
    char **argv;                  // owned copy of the command line as started
    char *ProjectDirAbs;
    int nArgs;
    char **Args;                  // owned: arguments left after the command-line scan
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

// Replaces an owned text by an owned copy (null stays null).
void simCore_SetStr(char **field, const char *text);

#ifdef __cplusplus
}
#endif
