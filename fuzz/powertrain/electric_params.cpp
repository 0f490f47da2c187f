// Fuzz target: a vehicle file whose electric keys go through their slots: the power supply kind
// with its batteries (circuit values, voltage correction curve, power limit kind) and converters
// (efficiency maps), the battery control unit, the starter-generator and traction motors 0 and 1
// (value and table torque curves, efficiency maps). Each created component is stepped a few times
// over both directions and modes, with voltage and without, and deleted. Input: an infofile text.
#include "DataDict.h"
#include "powertrain_setup.h"
#include "quiet_log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cstdint>
#include <string>

namespace {

void setUpOnce()
{
    static bool done = false;
    powertrainSetUpOnce();
    if (!done) {
        PowerTrain_Register_ElectricComponents();
        done = true;
    }
}

void stepAll()
{
    const double loads[] = {0, 1, -1, 0.5, -0.3};
    const double speeds[] = {0, 300, -200, 0.2, 5000};
    tPTControl_IF &c = PowerTrain.PTControl_IF;
    for (int k = 0; k < 10; k++) {
        c.Ignition = k != 7;
        c.PwrSupplyOut.Pwr_HV1toLV_trg = k % 3 == 0 ? PT_NOTSET : 3000.0 * (k - 5);
        PowerTrain.MotorCU_IF.ISGOut.Load = loads[k % 5];
        PowerTrain.ISG_IF.rotv = speeds[(k + 1) % 5];
        for (int m = 0; m < 2; m++) {
            PowerTrain.MotorCU_IF.MotorOut[m].Load = loads[(k + m) % 5];
            PowerTrain.Motor_IF[m].rotv = speeds[k % 5];
        }
        for (int i = -1; i < 2; i++)
            Motor_Calc(i, 0.001);
        BatteryCU_Calc(0.001);
        PowerSupply_Calc(0.001);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    setUpOnce();
    quietLog();
    std::string text(reinterpret_cast<const char *>(data), size);
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, text.c_str(), text.size());
    PowerTrain.PowerSupply_IF = tPTPowerSupply_IF{};
    if (PowerSupply_New(inf) == 0)
        BatteryCU_New(inf);
    for (int i = -1; i < 2; i++)
        Motor_New(inf, i);
    stepAll();
    for (int i = -1; i < 2; i++)
        Motor_Delete(i);
    BatteryCU_Delete();
    PowerSupply_Delete();
    InfoDelete(inf);
    return 0;
}
