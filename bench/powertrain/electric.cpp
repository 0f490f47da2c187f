// Speed of the electric components at the powertrain's 0.2 ms sub-step (oversampling 5): one step
// of a traction motor of kind Mapping (with an efficiency map), one step of the equivalent-circuit
// battery, and one power supply step (two batteries, both converters) over twelve power elements;
// also the heap allocations per step, which must be 0.
#include "Battery.h"
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
}

constexpr double kDt = 0.0002;

void init()
{
    static bool done = false;
    if (done)
        return;
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    PowerTrain_Register_ElectricComponents();
    VehicleStruct_Init();
    SimCore.State = SCState_Simulate;
    PowerTrain_Init();
    done = true;
}

tInfos *params(const std::string &text)
{
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, text.c_str(), text.size());
    return inf;
}

using benchutil::measure;

const char *const kSupply = "PowerTrain.PowerSupply.Kind = LV_HV1_HV2 1\n"
                            "PowerTrain.PowerSupply.BattLV.Kind = Chen 1\n"
                            "PowerTrain.PowerSupply.BattHV.Kind = Chen 1\n"
                            "PowerTrain.PowerSupply.BattHV.Voltage_oc = 400\n"
                            "PowerTrain.PowerSupply.BattHV.Capacity = 40\n"
                            "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaKind = Map\n"
                            "PowerTrain.PowerSupply.DCDC_HV1_LV.EtaMap:\n\t0 0.8\n\t0.5 0.95\n\t1 0.9\n";

// A motor in motor mode, half load, above its corner speed, its efficiency from a map.
void BM_MotorMapping(benchmark::State &state)
{
    init();
    tInfos *inf = params("PowerTrain.Motor.VoltageLevel = HV1\nPowerTrain.Motor.Mot.EtaKind = Map\n"
                         "PowerTrain.Motor.Mot.EtaMap:\n\t0 0 0.8\n\t0 1 0.85\n\t0.5 0 0.9\n\t0.5 1 0.95\n"
                         "\t1 0 0.88\n\t1 1 0.9\n");
    const bool ok = Motor_New(inf, 0) == 0;
    if (ok) {
        powerTrain.PTMotor[1].PwrElm->Voltage = 400;
        PowerTrain.Motor_IF[0].rotv = 400;
        PowerTrain.MotorCU_IF.MotorOut[0].Load = 0.5;
    }
    measure(state, ok, [] { return Motor_Calc(0, kDt) + PowerTrain.Motor_IF[0].PwrElec; });
    Motor_Delete(0);
    PowerSupply_Delete();
    InfoDelete(inf);
}
BENCHMARK(BM_MotorMapping);

// The battery under a steady discharge current.
void BM_BatteryChen(benchmark::State &state)
{
    init();
    tInfos *inf = params("PowerTrain.PowerSupply.BattLV.Kind = Chen 1\n"
                         "PowerTrain.PowerSupply.BattLV.Capacity = 1e9\n");
    tPTBattery *b = Battery_New(inf, "LV");
    if (b != nullptr)
        b->IF.Current = 50;
    measure(state, b != nullptr, [b] { return Battery_Calc(b, kDt) + b->IF.Voltage; });
    Battery_Delete(b);
    InfoDelete(inf);
}
BENCHMARK(BM_BatteryChen);

// The power supply slot over twelve elements on its three levels, ignition on, the HV1-to-LV
// converter requested.
void BM_PowerSupply12(benchmark::State &state)
{
    init();
    tInfos *inf = params(std::string(kSupply) + "PowerTrain.PowerSupply.BattLV.Capacity = 1e9\n"
                                                "PowerTrain.PowerSupply.BattHV.Capacity = 1e9\n");
    const bool ok = PowerSupply_New(inf) == 0;
    for (int k = 0; ok && k < 12; k++)
        PowerSupply_AddPwrElm(k % 3)->Pwr = 100.0 * (k + 1);
    PowerTrain.BatteryCU_IF.Ignition = 1;
    PowerTrain.BatteryCU_IF.Pwr_HV1toLV_trg = 800;
    measure(state, ok, [] { return PowerSupply_Calc(kDt) + PowerTrain.PowerSupply_IF.Voltage_LV; });
    PowerSupply_Delete();
    InfoDelete(inf);
}
BENCHMARK(BM_PowerSupply12);

} // namespace
