// Fuzz target: a vehicle file whose engine, clutch and gearbox keys go through the drivetrain
// slots: kind keys, the engine's measured torque table, drag and full-load tables, fuel and
// intake-manifold maps, the friction clutch's curve and the gear and efficiency tables; each
// created component is stepped a few times and deleted. Input: an infofile text; when it does not
// parse, the raw bytes are the engine's measured torque table.
#include "DataDict.h"
#include "Log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdint>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;  // swallowed: the readers' messages would only fill the log buffer
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    PowerTrain_Register_Components();
    VehicleStruct_Init();
    Vehicle.Cfg.nWheels = 4;
    SimCore.State = SCState_Simulate;
}

void stepAll()
{
    PowerTrain.EngineCU_IF.Ignition = 1;
    PowerTrain.TransmCU_IF.ClutchOut.Pos = 0.5;
    const double loads[] = {0, 0.5, 1};
    const int gears[] = {1, 2, -1, 0, 7};
    for (int k = 0; k < 5; k++) {
        PowerTrain.EngineCU_IF.Load = loads[k % 3];
        PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = gears[k];
        PowerTrain.GearBox_IF.rotv_out = 20.0 * k - 10;
        SimCore.Time += 0.001;
        SimCore.CycleNo++;
        Engine_Calc(0.001);
        Clutch_Calc(0.001);
        GearBox_Calc(0.001);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    LogOutputHook = quiet;
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0) {
        InfoDelete(inf);
        inf = InfoNew();
        InfoSetStr(inf, "PowerTrain.Engine.Kind", "Mapping 1");
        InfoSetStr(inf, "PowerTrain.Engine.Mapping.Kind", "Linear2D");
        InfoSetStr(inf, "PowerTrain.Engine.rotvOff", "10");
        InfoSetStr(inf, "PowerTrain.Engine.Mapping.Data", text.substr(0, text.find('\0')).c_str());
    }
    Engine_InitDefault();
    Clutch_InitDefault();
    GearBox_InitDefault();
    Engine_New(inf);
    Clutch_New(inf);
    GearBox_New(inf);
    stepAll();
    Engine_Delete();
    Clutch_Delete();
    GearBox_Delete();
    InfoDelete(inf);
    return 0;
}
