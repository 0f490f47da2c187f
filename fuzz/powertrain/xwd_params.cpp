// Fuzz target: a vehicle file whose powertrain is the open multi-axle kind "OpenXWD" (full model
// without a model, engine drive or single electric drive with the user driveline of the tests):
// the configuration reader on the file, then the powertrain module creates the kind, steps it
// through the start, a simulated tenth of a second and the end states, and deletes it.
// Input: an infofile text.
#include "PTHybrid.h"
#include "PTHybridControl.h"
#include "PowerTrainXWD.h"
#include "powertrain_setup.h"
#include "quiet_log.h"
#include "xwd_test_kinds.h"

#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    static bool done = false;
    powertrainSetUpOnce();
    if (done)
        return;
    done = true;
    PowerTrain_Register_Dummy();
    PTControl_Register_Generic();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    PowerTrain_Register_ElectricComponents();
    PTControl_Register_BEV();
    PowerTrain_Register_OpenXWD();
    xwdtest::registerKinds();
    for (int i = 0; i < 4; i++) {
        Vehicle.Cfg.Wheel_Iyy[i] = 1;
        Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
    }
    Vehicle.Cfg.WhlRadius = 0.3;
}

void drive()
{
    VehicleControl = tVehicleControl{};
    const unsigned states[] = {SCState_StartSim,   SCState_StartLastCycle, SCState_Simulate,    SCState_End,
                               SCState_EndIdleGet, SCState_EndIdleSet,     SCState_EndLastCycle};
    for (unsigned s : states) {
        SimCore.State = s;
        for (int k = 0; k < (s == SCState_Simulate ? 100 : 3); k++) {
            VehicleControl.Gas = 0.01 * (k % 100);
            VehicleControl.Brake = k % 50 < 5 ? 0.3 : 0;
            Vehicle.v = 0.1 * k;
            PowerTrain_Calc(0.001);
        }
    }
    SimCore.State = SCState_Simulate;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, text.c_str(), text.size());
    PowerTrain_Init();
    tPowerTrainXWD_CfgIF cfg{};
    PowerTrainXWD_GetCfgOutIF(inf, &cfg, "Fuzz");
    PT_OpenXWD_Delete(nullptr); // the maps the reader built
    if (PowerTrain_New(inf) == 0)
        drive();
    PowerTrain_Delete();
    InfoDelete(inf);
    return 0;
}
