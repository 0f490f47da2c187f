// Fuzz target of the brake parameters: the input is a vehicle parameter file; the brake module
// creates its kind from it (for "Hyd" the system and control unit with all their tables and maps)
// and, when it succeeds, brakes for a while with a pedal that rises and falls, then deletes it.
#include "Brake.h"
#include "BrakeHyd.h"
#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "quiet_log.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool setUp()
{
    quietLog();
    DDictInit();
    Model_Init();
    Brake_Register_Dummy();
    Brake_Register_Hyd();
    BrakeHydCU_Register_HydBasic();
    BrakeHydCU_Register_HydHIL();
    BrakeHydSys_Register_PresDistrib();
    BrakeHydSys_Register_HydESP();
    VehicleStruct_Init();
    SimCore.VhclClass = VhclClass_Car;
    SimCore.State = SCState_Simulate;
    // Separate files named by the input are looked for where there are none.
    static char appDir[] = "/nonexistent-fuzz-project", dataDir[] = "Data";
    SimCore.AppDir = appDir;
    SimCore.DataDir = dataDir;
    Env.Temperature = 263;
    Brake_Init();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static bool ready = setUp();
    (void)ready;
    tInfos *inf = InfoNew();
    if (size > 0)
        InfoReadMem(nullptr, inf, reinterpret_cast<const char *>(data), (int)size);
    Vehicle.Cfg.nWheels = iGetIntOpt(inf, "Fuzz.nWheels", 4);
    for (int i = 0; i < 8; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 200;
    if (Brake_New(inf) == 0) {
        for (int k = 0; k < 400; k++) {
            Brake.Pedal = k < 200 ? k / 200.0 : (400 - k) / 200.0;
            Brake.Park = k > 300 ? 1 : 0;
            if (Brake_Calc(0.001) > 0)
                abort();
            for (int i = 0; i < 8; i++)
                Vehicle.Wheel[i]->Trq_BrakeReg = Vehicle.Wheel[i]->Trq_BrakeReg_trg;
        }
    }
    Brake_Delete();
    InfoParam_PurgeBindings();
    InfoDelete(inf);
    return 0;
}
