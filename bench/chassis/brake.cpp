// The brake step as the vehicle frame calls it every cycle (Brake_Calc: inputs, the hydraulic
// brake with its control unit and system, wheel sums and drive-source targets) for a four-wheel
// car braking with a pedal that wanders a little: with PresDistrib, and with HydESP worked by the
// blending control unit HydBasic. Also the heap allocations per step, which must be 0.
#include "Brake.h"
#include "BrakeHyd.h"
#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

bool initOnce()
{
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    Brake_Register_Hyd();
    BrakeHydCU_Register_HydBasic();
    BrakeHydSys_Register_PresDistrib();
    BrakeHydSys_Register_HydESP();
    VehicleStruct_Init();
    Vehicle.Cfg.nWheels = 4;
    for (int i = 0; i < 4; i++)
        Vehicle.Wheel[i]->Trq_BrakeReg_max = 300;
    SimCore.VhclClass = VhclClass_Car;
    SimCore.State = SCState_Simulate;
    Env.Temperature = 293.15;
    Brake_Init();
    return true;
}

// A created brake of the given kind keys, braking at half pedal.
struct Setup {
    tInfos *inf = nullptr;
    bool ok = false;

    explicit Setup(bool esp)
    {
        static bool once = initOnce();
        (void)once;
        Brake_Delete();
        inf = InfoNew();
        if (esp && InfoRead(nullptr, inf, VQ_BRAKE_DATA) != 0)
            return;
        InfoSetStr(inf, "Brake.Kind", "Hyd 1");
        if (esp) {
            InfoSetStr(inf, "Brake.System.Kind", "HydESP 4");
            InfoSetStr(inf, "Brake.Control.Mode", "Parallel");
            InfoSetStr(inf, "Brake.Control.Ratio", "0.3");
        } else {
            InfoSetStr(inf, "Brake.System.Kind", "PresDistrib 1");
            InfoSetStr(inf, "Brake.System.PedalAct2pMC", "100");
            InfoSetTxtV(inf, "Brake.System.pWB2Trq", "10", "10", "5", "5", nullptr);
        }
        if (Brake_New(inf) != 0)
            return;
        step(1000);
        ok = true;
    }
    // The pedal wanders around half, the powertrain gives the regenerative torque asked of it.
    void step(long n)
    {
        for (long k = 0; k < n; k++) {
            Brake.Pedal = 0.5 + 0.05 * std::sin(0.01 * (double)(k % 628));
            Brake_Calc(0.001);
            for (int i = 0; i < 4; i++)
                Vehicle.Wheel[i]->Trq_BrakeReg = Vehicle.Wheel[i]->Trq_BrakeReg_trg;
        }
    }
};

void runStep(benchmark::State &state, Setup &setup)
{
    if (!setup.ok) {
        state.SkipWithError("the brake could not be created");
        return;
    }
    long before = benchAllocations.load();
    long k = 0;
    for (auto _ : state) {
        Brake.Pedal = 0.5 + 0.05 * std::sin(0.01 * (double)(k++ % 628));
        benchmark::DoNotOptimize(Brake_Calc(0.001));
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

void BM_BrakeStepPresDistrib(benchmark::State &state)
{
    static Setup setup(false);
    runStep(state, setup);
}
BENCHMARK(BM_BrakeStepPresDistrib);

void BM_BrakeStepHydESP(benchmark::State &state)
{
    static Setup setup(true);
    runStep(state, setup);
}
BENCHMARK(BM_BrakeStepHydESP);

} // namespace
