// Speed of one powertrain frame step (PowerTrain_Calc with the output copy and the power terms)
// in the state Simulate, with the powertrain control Generic in Drive, the engine control unit
// Basic and the test engine of the powertrain tests, five sub-steps per cycle; also the heap
// allocations per step, which must be 0.
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"
#include "powertrain/pt_test_kind.h"
#include "VehicleControlRecord.h"

#include <benchmark/benchmark.h>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

// A created powertrain, started and driving.
struct Setup {
    tInfos *inf = nullptr;
    bool ok = false;

    Setup()
    {
        LogOutputHook = quiet;
        DDictInit();
        pttest::registerFrameKinds();
        VehicleStruct_Init();
        Vehicle.Cfg.nWheels = 4;
        for (int i = 0; i < 4; i++)
            Vehicle.Cfg.Wheel_Iyy[i] = 1;
        SimCore.State = SCState_Simulate;
        SimCore.DeltaT = 0.001;
        PowerTrain_Init();
        inf = InfoNew();
        InfoSetStr(inf, "PowerTrain.Kind", "TestPT");
        if (PowerTrain_New(inf) != 0)
            return;
        VehicleControl.Brake = 1;
        for (int key : {1, 3, 4})
            for (int k = 0; k < 1000 && PowerTrain.PowerTrain_IF.OperationState < key; k++) {
                VehicleControl.Key = key;
                PowerTrain_Calc(0.001);
            }
        VehicleControl.Key = 3;
        VehicleControl.Brake = 0;
        VehicleControl.Gas = 0.3;
        ok = PowerTrain.PowerTrain_IF.OperationState == 4;
    }
};

void BM_PowerTrainStep(benchmark::State &state)
{
    static Setup setup;
    if (!setup.ok) {
        state.SkipWithError("the powertrain did not reach Drive");
        return;
    }
    long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(PowerTrain_Calc(0.001));
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_PowerTrainStep);

} // namespace
