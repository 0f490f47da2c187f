// ModelLayer.h — the model registry with the FMU layer under it, as the program sets them up: with
// the FMU layer as the registry's fallback, Model_Cleanup empties the FMU proxies too, so a class
// one test registers is not registered again (with a warning) by the next test in the process.
#pragma once

#include "FMU.h"
#include "ModelManager.h"

namespace vqtest {

inline void ModelLayerInit()
{
    static const tModelFallback fmu{FMU_Init, FMU_Cleanup, FMU_LookupProxy};
    Model_SetFallback(&fmu);
    Model_Init();
}

inline void ModelLayerCleanup()
{
    Model_Cleanup();
    Model_SetFallback(nullptr);
}

} // namespace vqtest
