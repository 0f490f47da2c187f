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

typedef void (*tOSMPCreateFunc)(void **buffer, int *size);
typedef void (*tOSMPReleaseFunc)(void *buffer);
// 0, or -1 after logging: null functions or a name registered before.
int FMU_Register_OSMP_Input(tOSMPCreateFunc create, tOSMPReleaseFunc release, const char *name);

#ifdef __cplusplus
}
#endif
