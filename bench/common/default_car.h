// default_car.h — the default car (Dummy tires, no powertrain keys) created on a kilometre of
// straight road of its own and brought into its static start state, as the car benchmarks start
// it: the example's road is a circuit.
#pragma once

#include "Car.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclModel.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace benchcar {

inline int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

// True when the car stands in its start state; roadFile names the road file written below the
// temporary directory.
inline bool startDefaultCarOnStraight(const char *roadFile)
{
    LogOutputHook = quiet;
    char prog[] = "bench";
    char *argv[] = {prog, nullptr};
    SimCore_Init_First(1, argv);
    DDictInit();
    Model_Init();
    Vhcl_Init();
    Vhcl_Register();
    Vhcl_DeclQuants();
    SimCore.SimParam = InfoNew();
    SimCore.TestRun = InfoNew();
    const std::string road = (std::filesystem::temp_directory_path() / roadFile).string();
    std::ofstream(road) << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                           "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                           "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                           "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                           "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
    InfoSetStr(SimCore.TestRun, "FileIdent", "Velmotra-TestRun 6");
    InfoSetStr(SimCore.TestRun, "Road.FName", road.c_str());
    InfoSetStr(SimCore.TestRun, "Road.VhclRoute", "Straight");
    InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1"); // Dummy tires without files
    if (Env_New() != 0)
        return false;
    SimCore.VehicleInf = InfoNew();
    Car_Param_SetDummy(SimCore.VehicleInf);
    SimCore.VhclLoad = 1;
    SimCore.DeltaT = 0.001;
    Vehicle.SourceCfg = VhclSource_Car;
    if (Vhcl_New() != 0)
        return false;
    SimCore.State = SCState_Simulate;
    DrivMan.Init.Velocity = 0;
    return Car_StaticCond_Calc() == 0 && Vehicle.RigMode == 0;
}

} // namespace benchcar
