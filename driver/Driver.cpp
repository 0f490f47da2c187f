// Driver.cpp — the driver interface in its least form: no driver model can be created yet, and the
// core's questions about its adaptation get the answers of a driver that never adapts.
#include "Driver.h"

#include "DrivMan.h"
#include "Log.h"

extern "C" {

void Driver_Init(void) {}

void Driver_DeclQuants(void) {}

int Driver_New(tInfos *)
{
    LogErrF(EC_Init, "Driver: the driver model is not available in this build");
    return -1;
}

void Driver_Delete(void) {}

void Driver_Cleanup(void) {}

int Driver_Prm_IsAdaptionTestRun(tInfos *)
{
    return 0;
}

int Driver_GetAdaptPhase(void)
{
    return 0;
}

int Driver_GetAdaptCode(void)
{
    return 0;
}

void Driver_GetVersions(int *out)
{
    if (out != nullptr) {
        out[0] = 1;
        out[1] = 5;
    }
}

} // extern "C"
