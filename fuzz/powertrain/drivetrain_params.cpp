// Fuzz target: a vehicle file whose engine, clutch, gearbox and driveline keys go through the
// drivetrain slots: kind keys, the engine's measured torque table, drag and full-load tables, fuel
// and intake-manifold maps, the friction clutch's curve, the gear and efficiency tables, and the
// generic driveline's differentials, center differential, hang-on element, couplings with their
// characteristics, flexible shafts with the oversampling search and drive sources; each created
// component is stepped a few times and deleted. Input: an infofile text; when it does not parse,
// the raw bytes are the engine's measured torque table.
#include "DataDict.h"
#include "powertrain_setup.h"
#include "quiet_log.h"
#include "PTGeneric.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    powertrainSetUpOnce();
}

// The driveline as the generic powertrain creates it: four wheels, the frame's rate 5.
int newDriveLine(tInfos *inf)
{
    MyPTGeneric = tPTGeneric{};
    PowerTrain.OSRate = 5;
    PowerTrain.PowerTrain_IF = tPowerTrain_IF{};
    tPTDriveLine_CfgIF &cfg = powerTrain.PTDriveLine.CfgIF;
    cfg = tPTDriveLine_CfgIF{};
    cfg.nWheels = 4;
    for (int w = 0; w < 4; w++)
        cfg.Wheel_Iyy[w] = 1;
    return DriveLine_New(inf);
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
        for (int w = 0; w < 4; w++) {
            PowerTrain.PowerTrain_IF.WheelIn[w].Trq_T2W = -20.0 * (w + 1) * (k - 2);
            PowerTrain.PowerTrain_IF.WheelIn[w].Trq_Brake = k == 3 ? 500 : 0;
        }
        for (int d = 1; d < 4; d++)
            PowerTrain.Trq_ext[d] = 10.0 * d;
        DriveTrq_Reset();
        DriveLine_Calc(0.0002);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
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
    DriveLine_InitDefault();
    Engine_New(inf);
    Clutch_New(inf);
    GearBox_New(inf);
    newDriveLine(inf);
    stepAll();
    Engine_Delete();
    Clutch_Delete();
    GearBox_Delete();
    DriveLine_Delete();
    DynOSRate_Delete(&MyPTGeneric.OSR);
    InfoDelete(inf);
    return 0;
}
