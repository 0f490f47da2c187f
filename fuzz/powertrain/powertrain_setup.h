// powertrain_setup.h — the start of the powertrain fuzz targets: the dictionary, the model
// registry with the powertrain's kinds, a four-wheeled vehicle record and the core in simulation
// at 1 ms, once per process.
#pragma once

#include "DataDict.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "quiet_log.h"

inline void powertrainSetUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    quietLog();
    DDictInit();
    Model_Init();
    PowerTrain_Register_Components();
    VehicleStruct_Init();
    Vehicle.Cfg.nWheels = 4;
    SimCore.State = SCState_Simulate;
    SimCore.DeltaT = 0.001;
}
