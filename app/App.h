// App.h — the application: the composition root above the core and every model. The program's
// start-up and shut-down, the application frame that wires all modules into the phases of a test
// run, its input/output layer and I/O configurations, and the hooks through which the core calls
// all of them.
#pragma once

#include "SimCore.h"
#include "User.h"

#ifdef __cplusplus
extern "C" {
#endif

// ---- program start-up and shut-down ----------------------------------------------------------------
int App_Main(int argc, char **argv);    // the whole program; its exit code
void App_SetCoreHooks(void);            // the core's hooks into this application
void App_Init_Modules(void);            // every module's _Init, in order
int App_Register_DeclQuants(void);      // kinds, quantities, finalisation; 0 or -1
void App_FirstInit(void);               // the in-memory test run started and ended once
void App_Start_CmdLineRun(void);        // the test run named on the command line
int App_ShutDownSequence(int exitCode); // teardown; the program's exit code

// ---- application frame: test-run work and the model step -------------------------------------------
void *App_TestRun_Start(void *arg);
void *App_TestRun_End(void *arg);
int App_TestRun_Calc(double dt); // 0; 1 or 3 the maneuvers ended; negative: failing module
int IO_Init_First(void);
int IO_Init(void);
int IO_Init_Finalize(void);
int IO_Param_Get(void);
void IO_In(unsigned cycleNo);
void IO_Out(unsigned cycleNo);
void IO_Cleanup(void);

// ---- I/O configurations ----------------------------------------------------------------------------
typedef struct tIOConfig {
    int *Selected; // the configuration's selection flag
    const char *Name;
    const char *Description;
} tIOConfig; // tables end with an entry whose Selected is null

#define IO_NAMES_BUFSIZE 256 // size of the buffer IO_ListNames fills

extern int IO_None; // 1: no I/O configuration selected

void IO_SetConfigurations(tIOConfig *table);
tIOConfig *IO_GetConfigurations(void);
tIOConfig *IO_LookupConfig(const char *name);
int IO_Select(const char *list);
int IO_SelectDefault(const char *list);
void IO_SelectNone(void);
int IO_CountSelected(void);
char *IO_ListNames(char *buffer, int onlySelected); // buffer: IO_NAMES_BUFSIZE bytes, or null
const char *IO_GetDefault(void);
void SimCore_ZafSend_IOConfig(void); // "sioc": the names of the selected ones

// ---- application information ----------------------------------------------------------------------
void App_InfoPrint(void);
int App_ExportConfig(void);

#ifdef __cplusplus
}
#endif
