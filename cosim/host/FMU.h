// FMU.h — the FMU host as the rest of the program sees it: the catalogue of the project's FMUs
// (FMI 1.0 and 2.0 co-simulation), the FMU adapter ("proxy") of each model class with its
// interface variables, the running FMU instances ("slaves"), the OSMP inputs and outputs that feed
// sensor-model FMUs, the plug-interfaces file and the FMU logging settings.
#pragma once

#include <stdio.h>

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

struct tInfos;

typedef struct tFMU tFMU;           // one imported FMU
typedef struct tFMUVar tFMUVar;     // one of its ScalarVariables
typedef struct tFMUSlave tFMUSlave; // one running instance
typedef struct tFMUProxy tFMUProxy; // the FMU adapter of a model class

/* ---- catalogue -------------------------------------------------------------------------------- */
void FMU_Init(void);
void FMU_Cleanup(void);
void FMU_TestRun_Start(void); // the "FMU." keys of the simulation parameters

// The current record of the FMU N for that class, read (again) when needed; null when there is
// none, it cannot be used or its wiring file names another class.
tFMU *FMU_Fetch(int modelClass, const char *name);
tFMU *FMU_Lookup(int modelClass, const char *name); // no file is read
tFMUVar *FMU_LookupVarRef(tFMU *fmu, int type, unsigned valueRef);
int FMU_LoadLibrary(tFMU *fmu); // 0, -1
void FMU_UnloadLibrary(tFMU *fmu);
const char *FMU_GetName(const tFMU *fmu);
const char *FMU_GetFMIVersion(const tFMU *fmu);
struct tInfos *FMU_GetPluginfo(const tFMU *fmu);
const char *FMU_GetAuxiliaryModel(const tFMU *fmu);

void FMU_AddInstanceMapping(void *instance, tFMU *fmu);
void FMU_DelInstanceMapping(void *instance);
tFMU *FMU_MapInstance(void *instance);

// 1 when the category equals one line of the null-terminated list, else 0.
int FMU_IsMatchingLoggingCateg(char **list, const char *category);

// Logging settings of the simulation parameters, read by the FMUs' log callback.
extern int _FMUDebug;
extern double FMU_LoggingStart;
extern char **FMU_LoggingCategs;
extern FILE *FMU_LogFp;
extern int FMU_SuppressedLogCount;
// A user filter: 0 drops the message. Null after FMU_Init.
extern int (*FMU_LoggingFilterHook)(const char *instanceName, const char *category, const char *message);
extern char **FMU_LocationFormat;

/* ---- proxies of the model classes ------------------------------------------------------------ */
// Registers or replaces the FMU adapter of a model class (its New, Calc and Delete).
void FMU_RegisterProxy(int modelClass, const tModelDescr *descr);
// The class's adapter when one is registered and an FMU of that name can be fetched, else null.
const tModelDescr *FMU_LookupProxy(int modelClass, const char *name);
tFMUProxy *FMU_GetProxy(int modelClass);

// Interface variables of a class's adapter, bound to an absolute address or to an offset into the
// interface record handed to FMUSlave_Calc (not both). 0, or -1 after logging.
int FMU_AddInput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);
int FMU_AddOutput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);
int FMU_AddParam(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);
// Documented configuration keys of a class: the key, then documentation lines, ended by null.
int FMU_AddConfigStr(int modelClass, const char *key, ...);
int FMU_AddConfigTxt(int modelClass, const char *key, ...);

// The plug-interfaces file: every proxy's variables and keys, with the program's numeric version
// ("FileVersion"); outdated (1) when that version is missing or lower, else 0.
int FMU_WritePlugIFs(const char *path); // 0, or the writer's nonzero result
int FMU_PlugIFsOutdated(const char *path);

/* ---- running FMUs ----------------------------------------------------------------------------- */
// An instance of a fetched FMU. suffix: null for the default instance name; keyPrefix: the prefix
// of the instance's parameter keys; inf: the owner's parameter handle; dt: the caller's step (0 or
// less for changing steps).
tFMUSlave *FMUSlave_New(tFMU *fmu, const char *suffix, const char *keyPrefix, struct tInfos *inf, double dt);
int FMUSlave_Calc(tFMUSlave *slave, void *interfaceRecord, double dt); // 0, -1
void FMUSlave_Delete(tFMUSlave *slave);
void FMUSlave_SetContext(tFMUSlave *slave, void *context);
void *FMUSlave_GetContext(tFMUSlave *slave);
int FMUSlave_SetAddr(tFMUSlave *slave, const char *name, void *addr); // 0, -1

/* ---- OSMP: serialised OSI messages handed to and taken from sensor-model FMUs -------------------- */
typedef void (*tOSMPCreateFunc)(void **buffer, int *size);
typedef void (*tOSMPReleaseFunc)(void *buffer);
typedef void (*tOSMPReceiveFunc)(void *buffer, int size);
typedef struct tFMU_OSMP tFMU_OSMP; // the connections of one FMU

// 0, or -1 after logging.
int FMU_Register_OSMP_Input(tOSMPCreateFunc create, tOSMPReleaseFunc release, const char *identifier);
int FMU_Register_OSMP_Output(tOSMPReceiveFunc receive, const char *identifier);
int FMU_Connect_OSMP(tFMU_OSMP **connections, const char *identifier, int index);
int FMU_OSMP_InputConnected(const char *identifier); // 1 when an FMU's buffer is wired to the input
void FMU_Init_OSMP(void);
void FMU_Cleanup_OSMP(void);

#ifdef __cplusplus
}
#endif
