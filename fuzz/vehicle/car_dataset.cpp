// Fuzz target of the built-in car's creation: the input is a vehicle data set (when it does not
// parse, the default car with the raw bytes as the value of its body's keys and of start
// conditions); the car is created from it on the tires of the start-up run, brought into its
// start state and stepped for a few cycles of the simulation when that succeeded, and deleted. Creation failures must log, never crash, leak or hang.
#include "Aero.h"
#include "BdyFrame.h"
#include "Car.h"
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "fuzz_core.h"
#include "SimCore.h"
#include "Steering.h"
#include "Susp.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "Vehicle.h"
#include "VhclModel.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzzCoreInit();
    VehicleStruct_Init();
    Car_Init();
    Susp_KnC_Register();
    SuspExtFrcs_Register_Dummy();
    Tire_Register_Dummy();
    Aero_Register_Dummy();
    Aero_Register_Coeff6x1();
    Steering_Register_Dummy();
    Steering_Register_GenAngle();
    SimCore.SimParam = InfoNew();
    SimCore.TestRun = InfoNew();
    InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1");
    SimCore.DeltaT = 0.001;
    Env.RouteId = -1;
    Vehicle.Source = Vehicle.SourceCfg = VhclSource_Car;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    const std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        InfoDelete(inf);
        inf = InfoNew();
        Car_Param_SetDummy(inf);
        const std::string value = text.substr(0, text.find('\0'));
        for (const char *k : {"Body.pos", "Body.I", "WheelCarrier.fl.pos", "VehicleModel", "VhclStartCond.Kind",
                              "VhclStartCond.Fr1.r_zyx", "VhclStartCond.SuspFL.q"})
            InfoSetStr(inf, k, value.c_str());
    }
    BdyFrame_Delete();
    SimCore.VehicleInf = inf;
    SimCore.VhclLoad = 1;
    SimCore.State = SCState_StartSim;
    DrivMan.Init.Velocity = 10;
    if (Car_New(inf) == 0) {
        SimCore.State = SCState_Simulate;
        Car_StaticCond_Calc();
        for (int k = 0; k < 5; k++)
            Car_Calc(0.001);
    } else {
        SimCore.State = SCState_Simulate;
        Car_Calc(0.001); // a car that failed to start steps nothing missing
    }
    Car_Delete();
    InfoParam_PurgeBindings();
    SimCore.VehicleInf = nullptr;
    InfoDelete(inf);
    return 0;
}
