// driver_common.h — the maneuver module set up once for its fuzz targets the way the core sets it
// up, without a Zaf server; test runs start and step as the core starts and steps them.
#pragma once

#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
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
    LogOutputHook = [](int, const char *, int) { return 1; };   // refusals would only fill the log
    InfoParam_Init();
    DDictInit();
    Model_Init();
    SimCore.DeltaT = 0.001;
    SimCore.StartNo = 5;
    SimCore.VhclClass = VhclClass_Car;
    SimCore.TestRun = InfoNew();
    SimCore.SimParam = InfoNew();
    SimCore.VehicleInf = InfoNew();
    VehicleStruct_Init();
    Vehicle_InitVhclCfg(VhclClass_Car);
    VhclOperator_Register_KVTOperator();
    DrivMan_Init();
    VehicleControl_Init();
    VehicleStruct_DeclQuants();
    DrivMan_DeclQuants();
    VehicleControl_DeclQuants();
}

// Starts a test run read from the text; 0 when it started.
inline int startRun(const char *text, size_t len)
{
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    std::string all = "#INFOFILE1.1 - Do not remove this line!\n";
    all.append(text, len);
    if (InfoReadMem(nullptr, SimCore.TestRun, all.c_str(), all.size()) != 0)
        return -1;
    int rc = DrivMan_New_PreVhcl();
    if (rc == 0)
        rc = VehicleControl_New(SimCore.TestRun);
    if (rc == 0)
        rc = DrivMan_New();
    return rc;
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
