// fuzz_core.h — the core a vehicle-level fuzz target needs (records, dictionary, model registry,
// parameter-file registry), started once with its log swallowed.
#pragma once

#include "DataDict.h"
#include "InfoParam.h"
#include "quiet_log.h"
#include "SimCore.h"

inline void fuzzCoreInit()
{
    quietLog();
    char prog[] = "fuzz";
    char *argv[] = {prog, nullptr};
    SimCore_Init_First(1, argv);
    DDictInit();
    Model_Init();
    InfoParam_Init();
}
