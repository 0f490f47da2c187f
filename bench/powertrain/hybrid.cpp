// Speed of one powertrain step (PowerTrain_Calc with its five sub-steps, the control once) in the
// state Simulate, driving with a third of the pedal: the battery-electric car of the tests (one
// motor without gearbox on the centre differential, the control BEV) and the parallel hybrid P2
// (engine, starter-generator, motor behind the clutch, converter gearbox, the control Parallel_P2)
// in engine drive; also the heap allocations per step, which must be 0.
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PTHybrid.h"
#include "PTHybridControl.h"
#include "PTStrategy.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"
#include "alloc_count.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

using benchutil::slurp;

// The example Compact's engine keys and the keys of one car of the tests, the first `from` of them
// replaced by `to`.
std::string carText(const char *keysFile, const std::string &from = {}, const std::string &to = {})
{
    std::istringstream in(slurp(std::string(VQ_EXAMPLES_DIR) + "/QuickStart/Data/Vehicle/Compact"));
    std::string out = "#INFOFILE1.1 - Do not remove this line!\n", line;
    bool keep = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] != '\t')
            keep = line.rfind("PowerTrain.Engine.", 0) == 0;
        if (keep)
            out += line + "\n";
    }
    std::string keys = slurp(std::string(VQ_TEST_DATA_DIR) + "/hybrid/" + keysFile);
    const size_t at = from.empty() ? std::string::npos : keys.find(from);
    if (at != std::string::npos)
        keys.replace(at, from.size(), to);
    return out + keys + "PowerTrain.Control.StartEngineWithSST = 0\n";
}

void registerKinds()
{
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    PowerTrain_Register_Dummy();
    PTControl_Register_Generic();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    PowerTrain_Register_Components();
    PowerTrain_Register_ElectricComponents();
    PowerTrain_Register_Electric();
    PowerTrain_Register_Parallel();
    PTControl_Register_BEV();
    PTControl_Register_Parallel_P2();
}

// A powertrain created from the car's keys, started by the key and driving for a second.
struct Car {
    tInfos *inf = nullptr;
    bool ok = false;

    explicit Car(const std::string &text, int mode)
    {
        registerKinds();
        VehicleStruct_Init();
        Vehicle.Cfg.nWheels = 4;
        for (int i = 0; i < 4; i++) {
            Vehicle.Cfg.Wheel_Iyy[i] = 1;
            Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
        }
        Vehicle.Cfg.WhlRadius = 0.3;
        SimCore.State = SCState_Simulate;
        SimCore.DeltaT = 0.001;
        PowerTrain_Init();
        inf = InfoNew();
        if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0 || PowerTrain_New(inf) != 0)
            return;
        VehicleControl = tVehicleControl{};
        VehicleControl.Brake = 1;
        for (int key : {1, 3, 4})
            for (int k = 0; k < 3000 && PowerTrain.PowerTrain_IF.OperationState < key; k++) {
                VehicleControl.Key = key;
                PowerTrain_Calc(0.001);
            }
        VehicleControl.Key = 3;
        VehicleControl.Brake = 0;
        VehicleControl.Gas = 0.3;
        VehicleControl.SelectorCtrl = 1;
        VehicleControl.GearNo = 1;
        ptControl.SetManual = 1; // the strategy mode measured, whatever the checks would choose
        ptControl.StrategyMode_trg = mode;
        for (int k = 0; k < 1000; k++)
            PowerTrain_Calc(0.001);
        ok = PowerTrain.PowerTrain_IF.OperationState == OperState_Drive && PowerTrain.OSRate == 5 &&
             PowerTrain.PTControl_IF.StrategyMode == mode;
    }
    ~Car()
    {
        PowerTrain_Delete();
        InfoDelete(inf);
    }
};

// The measured step on its own, so that a profiler can tell it from the steps of the car's start
// (bench/icount.sh bench_hybrid BM_BEVStep PowerTrain_Calc measuredStep).
[[gnu::noinline]] int measuredStep()
{
    return PowerTrain_Calc(0.001);
}

void measure(benchmark::State &state, const std::string &text, int mode)
{
    Car car(text, mode);
    if (!car.ok) {
        state.SkipWithError("the powertrain did not reach its mode in Drive at five sub-steps");
        return;
    }
    long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(measuredStep());
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

// The motor on the front differential of a front-wheel drive.
void BM_BEVStep(benchmark::State &state)
{
    measure(state, carText("BEVKeys", "PowerTrain.DL.Kind = Gen4WD", "PowerTrain.DL.Kind = GenFront"), SMode_ElecDrive);
}
BENCHMARK(BM_BEVStep);

// The motor on the centre differential of an all-wheel drive.
void BM_BEV4WDStep(benchmark::State &state)
{
    measure(state, carText("BEVKeys"), SMode_ElecDrive);
}
BENCHMARK(BM_BEV4WDStep);

void BM_ParallelP2Step(benchmark::State &state)
{
    measure(state, carText("ParallelKeys"), SMode_EngDrive);
}
BENCHMARK(BM_ParallelP2Step);

} // namespace
