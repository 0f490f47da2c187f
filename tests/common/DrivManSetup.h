// DrivManSetup.h — the maneuver module, the vehicle operator and the vehicle-control chain set up
// as the core sets them up at program start, on empty parameter sets and without a Zaf server; and
// a test run started from text as the core starts it (its replay file, the maneuver side and the
// vehicle-control chain, with the sensor and traffic records the chain's kinds read). Shared by
// tests, benchmarks and fuzz targets.
#pragma once

#include "DataDict.h"
#include "DrivMan.h"
#include "ExtInp.h"
#include "GenLatCtrl.h"
#include "GenLongCtrl.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "ObjectSensor.h"
#include "Sensors.h"
#include "Traffic.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "VhclOperator.h"

#include <string>

namespace vqtest {

inline void DrivManSetUp()
{
    InfoParam_Init();
    DDictInit();
    Model_Init();
    SimCore.DeltaT = 0.001;
    SimCore.Time = 0;
    SimCore.State = SCState_Idle;
    SimCore.StartNo = 5;
    SimCore.VhclClass = VhclClass_Car;
    SimCore.StoreMode = 0;
    SimCore.VhclLoad = 1;
    SimCore.TestRun = InfoNew();
    SimCore.SimParam = InfoNew();
    SimCore.VehicleInf = InfoNew();
    VehicleStruct_Init();
    Vehicle_InitVhclCfg(VhclClass_Car);
    VhclOperator_Register_KVTOperator();
    VC_Register_GenLatCtrl();
    VC_Register_GenLongCtrl();
    VC_Register_AccelCtrl();
    ExtInp_Init();
    Traffic_Init();
    TrfLight_Init();
    ObjectSensor_Init();
    LineSensor_Init();
    RoadSensor_Init();
    DrivMan_Init();
    VehicleControl_Init();
    VehicleStruct_DeclQuants();
    DrivMan_DeclQuants();
    VehicleControl_DeclQuants();
}

// Replaces the parameter set with one read from the keys; 0, or the reader's result.
inline int DrivManReadKeys(tInfos *&inf, const std::string &keys)
{
    std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + keys;
    InfoDelete(inf);
    inf = InfoNew();
    return InfoReadMem(nullptr, inf, all.c_str(), all.size());
}

// The start work of the maneuver side on the current parameter sets: 0 or the failing result.
inline int DrivManStart()
{
    int rc = ExtInp_File_New();
    if (rc == 0)
        rc = DrivMan_New_PreVhcl();
    if (rc == 0)
        rc = VehicleControl_New(SimCore.TestRun);
    if (rc == 0)
        rc = DrivMan_New();
    return rc;
}

} // namespace vqtest
