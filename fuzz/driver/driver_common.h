// driver_common.h — the maneuver module set up once for its fuzz targets the way the core sets it
// up, without a Zaf server; test runs start and step as the core starts and steps them.
#pragma once

#include "common/DrivManSetup.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "quiet_log.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "VhclOperator.h"

#include <string>

namespace drivfuzz {

inline void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    vqtest::DrivManSetUp();
}

// Starts a test run read from the text; 0 when it started.
inline int startRun(const char *text, size_t len)
{
    if (vqtest::DrivManReadKeys(SimCore.TestRun, std::string(text, len)) != 0)
        return -1;
    return vqtest::DrivManStart();
}

inline void step(unsigned state, int cycles)
{
    SimCore.State = state;
    for (int i = 0; i < cycles; i++) {
        DrivMan_Calc(SimCore.DeltaT);
        VehicleControl_Calc();
        VehicleControl_CalcPost();
        SimCore.Time += SimCore.DeltaT;
        Vehicle.Distance += 0.01;
    }
}

inline void endRun()
{
    DrivMan_Delete();
    DVA_QuantDelete("*");
    SimCore.State = SCState_Idle;
    SimCore.StoreMode = 0;
}

} // namespace drivfuzz
