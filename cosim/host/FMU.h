// FMU.h — the FMU host as the rest of the program sees it: start-up and clean-up of the FMU layer,
// the FMU adapter ("proxy") of each model class, and the OSMP inputs that feed sensor-model FMUs.
#pragma once

#include "ModelManager.h"

#ifdef __cplusplus
extern "C" {
#endif

void FMU_Init(void);
void FMU_Cleanup(void);

// Registers or replaces the FMU adapter of a model class (its New, Calc and Delete).
void FMU_RegisterProxy(int modelClass, const tModelDescr *descr);
// The class's adapter when one is registered and an FMU of that name can be fetched, else null.
const tModelDescr *FMU_LookupProxy(int modelClass, const char *name);

// The plug-in interface description: written as an infofile with the program's numeric version
// ("FileVersion"); outdated (1) when that version is missing or lower, else 0.
int FMU_WritePlugIFs(const char *path);      // 0, -1 when the file cannot be written
int FMU_PlugIFsOutdated(const char *path);
// FMU host preparation at every real test-run start.
void FMU_TestRun_Start(void);

// Variables of a class's adapter, bound to an absolute address or to an offset into the interface
// record handed to FMUSlave_Calc (exactly one of the two). 0, or -1 after logging.
int FMU_AddInput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);
int FMU_AddOutput(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);
int FMU_AddParam(int modelClass, const char *name, const char *unit, int type, void *addr, long offset);

// Running FMUs: an unpacked FMU registered for a class, and one instance of it. This build runs no
// FMU yet: the look-up finds none, so no instance is ever created.
typedef struct tFMU tFMU;
typedef struct tFMUSlave tFMUSlave;
tFMU      *FMU_Lookup(int modelClass, const char *name);
tFMUSlave *FMUSlave_New(tFMU *fmu, void *reserved, const char *instanceName, struct tInfos *inf, double dt);
int        FMUSlave_Calc(tFMUSlave *slave, void *interfaceRecord, double dt);   // 0, -1
void       FMUSlave_Delete(tFMUSlave *slave);
void       FMUSlave_SetContext(tFMUSlave *slave, void *context);
int        FMUSlave_SetAddr(tFMUSlave *slave, const char *name, void *addr);

typedef void (*tOSMPCreateFunc)(void **buffer, int *size);
typedef void (*tOSMPReleaseFunc)(void *buffer);
// 0, or -1 after logging: null functions or a name registered before.
int FMU_Register_OSMP_Input(tOSMPCreateFunc create, tOSMPReleaseFunc release, const char *name);

#ifdef __cplusplus
}
#endif
