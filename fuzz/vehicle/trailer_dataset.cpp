// Fuzz target of a trailer's creation: the input is a trailer data set (when it does not parse, the
// two-axle semitrailer of the tests with the raw bytes as the value of its hitch, body, variant,
// trapezoid, turntable, axle-count and brake keys); the trailer is created from it behind the
// default car on a straight road (tires of the example project) with its brake, brought into its
// start state, the car and the trailer started together, stepped with its brake for a few cycles
// of the simulation and deleted. Creation failures must log, never crash, leak or hang.
#include "Aero.h"
#include "BdyFrame.h"
#include "BrakeHyd.h"
#include "CarRecord.h"
#include "Car.h"
#include "DrivManRecord.h"
#include "Env.h"
#include "InfoUtils.h"
#include "SimCore.h"
#include "VQMem.h"
#include "Steering.h"
#include "Susp.h"
#include "SuspExtFrcs.h"
#include "Tire.h"
#include "Trailer.h"
#include "Vehicle.h"
#include "VhclModel.h"
#include "fuzz_core.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string fixture;
bool ready = false;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    fuzzCoreInit();
    VehicleStruct_Init();
    Car_Init();
    Trailer_Init();
    Susp_KnC_Register();
    SuspExtFrcs_Register_Dummy();
    Tire_Register_Dummy();
    Aero_Register_Dummy();
    Aero_Register_Coeff6x1();
    Brake_Register_NoBrake();
    Brake_Register_Overrun();
    Brake_Register_OverrunFric();
    Brake_Register_Hyd();
    BrakeHydCU_Register_HydBasic();
    BrakeHydSys_Register_TrPresDistrib();
    TrBrake_Init();
    Steering_Register_Dummy();
    Steering_Register_GenAngle();
    free(SimCore.AppDir); // the trailer's tires are the example project's
    SimCore.AppDir = VQ_StrDup(VQ_EXAMPLES_DIR "/QuickStart");
    std::ifstream in(std::string(VQ_TEST_DATA_DIR) + "/vehicle/trailer/Semi2Axle");
    std::stringstream ss;
    ss << in.rdbuf();
    fixture = ss.str();
    SimCore.SimParam = InfoNew();
    SimCore.TestRun = InfoNew();
    const std::string road = (std::filesystem::temp_directory_path() / "vq_fuzz_trailer_straight.rd6").string();
    std::ofstream(road) << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                           "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                           "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                           "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                           "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
    InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1"); // the car's Dummy tires without files
    InfoSetStr(SimCore.TestRun, "Road.FName", road.c_str());
    InfoSetStr(SimCore.TestRun, "Road.VhclRoute", "Straight");
    InfoSetStr(SimCore.TestRun, "Road.VhclStartPos", "30 0 0");
    SimCore.DeltaT = 0.001;
    SimCore.VhclClass = VhclClass_Car;
    Vehicle.Source = Vehicle.SourceCfg = VhclSource_Car;
    Vehicle_nTrailer = SimCore.nTrailer = 1;
    if (Env_New() != 0)
        return;
    SimCore.VehicleInf = InfoNew();
    Car_Param_SetDummy(SimCore.VehicleInf);
    SimCore.VhclLoad = 1;
    SimCore.State = SCState_Start;
    DrivMan.Init.Velocity = 5;
    DrivMan.Init.sRoad = 30;
    ready = Car_New(SimCore.VehicleInf) == 0 && Car_StaticCond_Calc() == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    if (!ready)
        return 0;
    const std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        InfoDelete(inf);
        inf = InfoNew();
        InfoReadMem(nullptr, inf, fixture.c_str(), fixture.size());
        const std::string value = text.substr(0, text.find('\0'));
        for (const char *k :
             {"Hitch.pos", "Body.pos", "Body.mass", "VehicleModel", "Hitch.Kind", "Hitch.Trapez.b1", "Hitch.nTPoints",
              "Hitch2.pos", "Pvt.Joint.pos", "nAxle", "Brake.Kind", "Brake.Delay", "Brake.System.pMC2Trq"})
            InfoSetStr(inf, k, value.c_str());
        InfoSetStr(inf, "Hitch.Trapez.b2", "1");
        InfoSetStr(inf, "Hitch.Trapez.ab", "0.6");
    }
    SimCore.TrailerInf = inf;
    SimCore.State = SCState_Start;
    if (trailer_New(inf, &Trailer, &trailer, 0) == 0) {
        const bool braked = TrBrake_New() == 0;
        Trailer_StaticCond_Calc();
        // The joint start moves the car: each input starts from the car the set-up left.
        static tcar carStart;
        static tCar carOut;
        static tVehicle vehicleStart;
        memcpy(static_cast<void *>(&carStart), &car, sizeof car);
        memcpy(static_cast<void *>(&carOut), &Car, sizeof Car);
        memcpy(static_cast<void *>(&vehicleStart), &Vehicle, sizeof Vehicle);
        CarAndTrailer_StaticCond_Calc();
        memcpy(static_cast<void *>(&car), &carStart, sizeof car);
        memcpy(static_cast<void *>(&Car), &carOut, sizeof Car);
        memcpy(static_cast<void *>(&Vehicle), &vehicleStart, sizeof Vehicle);
        SimCore.State = SCState_Simulate;
        trailer_SimPhase_Set(&Trailer, SP_Sim); // stepped as in the simulation, whatever the start gave
        TrBrake.Pedal = 0.8;
        for (int k = 0; k < 5; k++) {
            SimCore.Time += 0.001;
            Trailer_Calc(0.001);
            if (braked)
                TrBrake_Calc(0.001);
        }
        TrBrake_Delete();
    } else {
        SimCore.State = SCState_Simulate;
        Trailer_Calc(0.001); // a trailer that failed to start steps nothing missing
    }
    Trailer_Delete();
    BdyFrame_Delete(); // the next creation registers the trailer's frames again
    InfoParam_PurgeBindings();
    SimCore.TrailerInf = nullptr;
    InfoDelete(inf);
    return 0;
}
