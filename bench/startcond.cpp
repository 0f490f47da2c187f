// The car's start: the whole static equilibrium of the default car (target: 20 ms or less) at its
// start on the example's circuit, and one residual evaluation of the body stages (the car model
// evaluated with time step 0) and of the wheel stages (the tires alone), which must allocate
// nothing.
#include "Car.h"
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "TireShell.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclModel.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Brings up the simulation core, road and car once per process, then times three calculations on
// that one shared car. The benchmarks reach it through setup(), and each gives up with an error if
// the car did not start. The two residual benchmarks switch the global simulation phase before
// their loop and put it back to SP_Sim afterwards, because the car and its phase outlive each
// benchmark.
int quiet(int, const char *, int) { return 1; }   // no Zaf server here: its refusals are expected

struct Setup {
    bool ok = false;
    Setup()
    {
        // The hook is installed first so that it is already in place for messages logged during
        // initialisation.
        LogOutputHook = quiet;
        char prog[] = "bench";
        char *argv[] = {prog, nullptr};
        SimCore_Init_First(1, argv);
        DDictInit();
        Model_Init();
        Vhcl_Init();
        Vhcl_Register();
        Vhcl_DeclQuants();
        SimCore.SimParam = InfoNew();
        SimCore.TestRun = InfoNew();
        const std::string road = std::string(VQ_EXAMPLES_DIR) + "/QuickStart/Data/Road/Circuit.rd6";
        InfoSetStr(SimCore.TestRun, "FileIdent", "Velmotra-TestRun 6");
        InfoSetStr(SimCore.TestRun, "Road.FName", road.c_str());
        InfoSetStr(SimCore.TestRun, "Road.VhclRoute", "Circuit");
        InfoSetStr(SimCore.TestRun, "Road.VhclStartPos", "10 -1.75 0");
        InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1");   // Dummy tires without files
        // An early return leaves ok false, which the benchmarks test before they touch the car.
        if (Env_New() != 0)
            return;
        SimCore.VehicleInf = InfoNew();
        // The vehicle data must be filled in before Vhcl_New below creates the car.
        Car_Param_SetDummy(SimCore.VehicleInf);
        SimCore.VhclLoad = 1;
        SimCore.DeltaT = 0.001;
        Vehicle.SourceCfg = VhclSource_Car;
        // 50 km/h, about 13.9 m/s.
        DrivMan.Init.Velocity = 50 / 3.6;
        if (Vhcl_New() != 0)
            return;
        SimCore.State = SCState_Simulate;
        // The equilibrium is solved once here, so the timed runs start from a car that has already
        // been solved.
        ok = Car_StaticCond_Calc() == 0 && Vehicle.RigMode == 0;
    }
};

Setup &setup()
{
    // Constructed on the first call only; a failed start is therefore kept and not tried again by
    // later benchmarks.
    static Setup s;
    return s;
}

void BM_StaticEquilibrium(benchmark::State &state)
{
    if (!setup().ok) {
        state.SkipWithError("the car did not start on the road");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_StaticCond_Calc());
    state.SetLabel("target <= 20 ms");
}
BENCHMARK(BM_StaticEquilibrium)->Unit(benchmark::kMillisecond);

void BM_BodyResidual(benchmark::State &state)
{
    if (!setup().ok) {
        state.SkipWithError("the car did not start on the road");
        return;
    }
    car_SimPhase_Set(SP_PrepModel);
    const long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Car_Calc(0));
    state.counters["allocs_per_eval"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    car_SimPhase_Set(SP_Sim);
}
BENCHMARK(BM_BodyResidual);

void BM_WheelResidual(benchmark::State &state)
{
    if (!setup().ok) {
        state.SkipWithError("the car did not start on the road");
        return;
    }
    car_SimPhase_Set(SP_PrepWhlRoad);
    const long before = benchAllocations.load();
    // One iteration covers all four wheels, so both the time and allocs_per_eval are for the set,
    // not for a single tire.
    for (auto _ : state)
        for (int i = 0; i < 4; i++)
            Tire_Calc(car.pSuspMod[i], car.pTire[i], Env.Road, 0);
    state.counters["allocs_per_eval"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    car_SimPhase_Set(SP_Sim);
}
BENCHMARK(BM_WheelResidual);

} // namespace
