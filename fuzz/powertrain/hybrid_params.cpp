// Fuzz target: a vehicle file whose powertrain is one of the electric or hybrid kinds (battery-
// electric, parallel, power split, axle split, serial) with its motor gearboxes and control kind:
// the powertrain module creates it from the keys, the key takes it to driving, and it is stepped
// with pedal, brake, reverse and outside torque targets for a simulated half second, then deleted.
// Input: an infofile text.
#include "PTHybrid.h"
#include "PTHybridControl.h"
#include "powertrain_setup.h"
#include "quiet_log.h"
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
    PowerTrain_Register_Electric();
    PowerTrain_Register_Parallel();
    PowerTrain_Register_PowerSplit();
    PowerTrain_Register_AxleSplit();
    PowerTrain_Register_Serial();
    PTControl_Register_BEV();
    PTControl_Register_Parallel_P1();
    PTControl_Register_Parallel_P2();
    PTControl_Register_PowerSplit();
    PTControl_Register_AxleSplit();
    PTControl_Register_Serial();
    for (int i = 0; i < 4; i++) {
        Vehicle.Cfg.Wheel_Iyy[i] = 1;
        Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
    }
    Vehicle.Cfg.WhlRadius = 0.3;
}

// The key up to power on while the core idles (the state machine then keeps no delays), the start
// simulated (an engine is cranked), then half a second of simulated driving.
void drive()
{
    VehicleControl = tVehicleControl{};
    VehicleControl.Brake = 1;
    SimCore.State = SCState_Idle;
    for (int k = 0; k < 100 && PowerTrain.PowerTrain_IF.OperationState < OperState_PowerOn; k++) {
        VehicleControl.Key = PowerTrain.PowerTrain_IF.OperationState < OperState_PowerOff ? 1 : 3;
        PowerTrain_Calc(0.001);
    }
    SimCore.State = SCState_Simulate;
    VehicleControl.Key = 4;
    for (int k = 0; k < 1000 && PowerTrain.PowerTrain_IF.OperationState < OperState_Drive; k++)
        PowerTrain_Calc(0.001);
    VehicleControl.Key = 3;
    for (int k = 0; k < 500; k++) {
        VehicleControl.Brake = k % 100 < 20 ? 0.5 : 0;
        VehicleControl.Gas = k % 100 < 20 ? 0 : 0.01 * (k % 100);
        VehicleControl.SelectorCtrl = k > 450 ? -1 : 1;
        Vehicle.Trq_DriveSrc_trg[0] = k % 50 == 0 ? 400 : PT_NOTSET;
        Vehicle.v = 0.02 * k;
        PowerTrain_Calc(0.001);
    }
    for (double &t : Vehicle.Trq_DriveSrc_trg)
        t = PT_NOTSET;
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
    if (PowerTrain_New(inf) == 0)
        drive();
    PowerTrain_Delete();
    InfoDelete(inf);
    return 0;
}
