// The trailer behind the built-in car: the default car on four Dummy tires on a straight road
// towing the two-axle semitrailer of the tests (four Dummy tires), both settled in their static
// equilibrium; built as bench_trailer_compact, the example's Compact (Magic Formula tires, engine,
// gearbox, hydraulic brake) rolling at 72 km/h towing the same trailer on the Compact's tires; built
// as bench_trailer_drawbar3, the default car towing the three-axle drawbar trailer of the tests.
// One trailer step (Trailer_Calc), the car's step alone and with the trailer's, the vehicle's whole
// step (car, brakes, powertrain, power flow) with and without the trailer, the trailer's body
// equations alone, the trailer's whole static equilibrium, and the joint start of car and trailer
// from their separate equilibria. Each step reports its heap allocations per step, which must be 0.
// The steps start from the settled state and go back to it every 2000 steps.
#include "Car.h"
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "VQMem.h"
#include "Trailer.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclModel.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

#ifndef VQ_BENCH_TRAILER
#define VQ_BENCH_TRAILER "Semi2Axle"
#endif

// What the joint start changes: car and trailer as their separate equilibria left them.
struct Snapshot {
    tcar car;
    tCar Car;
    tVehicle Vehicle;
    tTrailerModel trailer;
    tTrailer Trailer;
    void take()
    {
        memcpy(static_cast<void *>(&this->car), &::car, sizeof ::car);
        memcpy(static_cast<void *>(&this->Car), &::Car, sizeof ::Car);
        memcpy(static_cast<void *>(&this->Vehicle), &::Vehicle, sizeof ::Vehicle);
        memcpy(static_cast<void *>(&this->trailer), &::trailer, sizeof ::trailer);
        memcpy(static_cast<void *>(&this->Trailer), &::Trailer, sizeof ::Trailer);
    }
    void restore() const
    {
        memcpy(static_cast<void *>(&::car), &this->car, sizeof ::car);
        memcpy(static_cast<void *>(&::Car), &this->Car, sizeof ::Car);
        memcpy(static_cast<void *>(&::Vehicle), &this->Vehicle, sizeof ::Vehicle);
        memcpy(static_cast<void *>(&::trailer), &this->trailer, sizeof ::trailer);
        memcpy(static_cast<void *>(&::Trailer), &this->Trailer, sizeof ::Trailer);
    }
};
Snapshot separate;
// Where the steps start again: the rolling Compact would otherwise leave the 1000 m road within a
// benchmark's run, and its steps would measure the errors of a car off the road.
Snapshot settled;

struct Setup {
    bool ok = false;
    Setup()
    {
        LogOutputHook = quiet;
        char prog[] = "bench";
        char *argv[] = {prog, nullptr};
        SimCore_Init_First(1, argv);
        DDictInit();
        Model_Init();
        Vhcl_Init();
        Vhcl_Register();
        Vhcl_DeclQuants();
        free(SimCore.AppDir); // the trailer's tires are the example project's
        SimCore.AppDir = VQ_StrDup(VQ_EXAMPLES_DIR "/QuickStart");
        SimCore.SimParam = InfoNew();
        SimCore.TestRun = InfoNew();
        const std::string road = (std::filesystem::temp_directory_path() / "vq_bench_trailer_straight.rd6").string();
        std::ofstream(road) << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                               "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                               "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                               "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                               "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
        InfoSetStr(SimCore.TestRun, "FileIdent", "Velmotra-TestRun 6");
        InfoSetStr(SimCore.TestRun, "Road.FName", road.c_str());
        InfoSetStr(SimCore.TestRun, "Road.VhclRoute", "Straight");
        InfoSetStr(SimCore.TestRun, "Road.VhclStartPos", "20 0 0");
#ifndef VQ_BENCH_COMPACT
        InfoSetStr(SimCore.TestRun, "~SimCore.DummyTestRun", "1"); // the car's Dummy tires without files
#endif
        if (Env_New() != 0)
            return;
        SimCore.VehicleInf = InfoNew();
        SimCore.TrailerInf = InfoNew();
        if (InfoRead(nullptr, SimCore.TrailerInf,
                     (std::string(VQ_TEST_DATA_DIR) + "/vehicle/trailer/" VQ_BENCH_TRAILER).c_str()) != 0)
            return;
#ifdef VQ_BENCH_COMPACT
        if (InfoRead(nullptr, SimCore.VehicleInf, VQ_EXAMPLES_DIR "/QuickStart/Data/Vehicle/Compact") != 0)
            return;
        for (const char *k : {"Tire.0", "Tire.1", "Tire.2", "Tire.3"})
            InfoSetStr(SimCore.TrailerInf, k, "Compact_MF61");
        const double speed = 20;
#else
        Car_Param_SetDummy(SimCore.VehicleInf);
        const double speed = 0;
#endif
        SimCore.nTrailer = Vehicle_nTrailer = 1;
        SimCore.VhclLoad = 1;
        SimCore.DeltaT = 0.001;
        Vehicle.SourceCfg = VhclSource_Car;
        if (Vhcl_New() != 0)
            return;
        SimCore.State = SCState_Start;
        DrivMan.Init.Velocity = speed;
        DrivMan.Init.GearNo = 4;
        DrivMan.Init.sRoad = 20;
        ok = Car_StaticCond_Calc() == 0 && Trailer_StaticCond_Calc() == 0;
        separate.take();
        ok = ok && CarAndTrailer_StaticCond_Calc() == 0 && Trailer.SimPhase == SP_Sim;
        SimCore.State = SCState_Simulate;
        for (int i = 0; ok && i < 2000; i++) // settled on their springs
            ok = Vhcl_Calc(0.001) == 0;
        settled.take();
    }
};

bool ready(benchmark::State &state)
{
    static Setup s;
    if (!s.ok)
        state.SkipWithError("car and trailer did not start on the road");
    return s.ok;
}

// Back to the settled state every 2000 steps (2 s, 40 m of the Compact's), outside the timing.
void every2000(benchmark::State &state, int &n)
{
    if (++n < 2000)
        return;
    state.PauseTiming();
    settled.restore();
    state.ResumeTiming();
    n = 0;
}

void perStep(benchmark::State &state, long before)
{
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

void BM_TrailerStep(benchmark::State &state)
{
    if (!ready(state))
        return;
    settled.restore();
    const long before = benchAllocations.load();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Trailer_Calc(0.001));
        every2000(state, n);
    }
    perStep(state, before);
    const bool drawbar3 = strcmp(VQ_BENCH_TRAILER, "Drawbar3Axle") == 0;
    state.SetLabel(drawbar3 ? "target <= 4 us" : "target <= 0.4 x the car alone");
}
BENCHMARK(BM_TrailerStep);

void BM_CarStepAlone(benchmark::State &state)
{
    if (!ready(state))
        return;
    settled.restore();
    const long before = benchAllocations.load();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Car_Calc(0.001));
        every2000(state, n);
    }
    perStep(state, before);
}
BENCHMARK(BM_CarStepAlone);

void BM_CarAndTrailerStep(benchmark::State &state)
{
    if (!ready(state))
        return;
    settled.restore();
    const long before = benchAllocations.load();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Car_Calc(0.001));
        benchmark::DoNotOptimize(Trailer_Calc(0.001));
        every2000(state, n);
    }
    perStep(state, before);
    state.SetLabel("target <= 1.4 x the car alone");
}
BENCHMARK(BM_CarAndTrailerStep);

void BM_VehicleStep(benchmark::State &state)
{
    if (!ready(state))
        return;
    settled.restore();
    const long before = benchAllocations.load();
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vhcl_Calc(0.001));
        every2000(state, n);
    }
    perStep(state, before);
}
BENCHMARK(BM_VehicleStep);

// The same step without stepping the trailer: the car still feels its hitch's last load.
void BM_VehicleStepWithoutTrailer(benchmark::State &state)
{
    if (!ready(state))
        return;
    settled.restore();
    const long before = benchAllocations.load();
    Vehicle_nTrailer = 0;
    int n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Vhcl_Calc(0.001));
        every2000(state, n);
    }
    Vehicle_nTrailer = 1;
    perStep(state, before);
}
BENCHMARK(BM_VehicleStepWithoutTrailer);

void BM_TrailerBodyEquations(benchmark::State &state)
{
    if (!ready(state))
        return;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        trailer.MV_Kin_Calc(&trailer);
        trailer.MV_Dyn_Calc(&trailer);
        benchmark::DoNotOptimize(trailer.Fr1.a_0[2]);
    }
    perStep(state, before);
}
BENCHMARK(BM_TrailerBodyEquations);

void BM_TrailerStaticEquilibrium(benchmark::State &state)
{
    if (!ready(state))
        return;
    SimCore.State = SCState_Start;
    for (auto _ : state)
        benchmark::DoNotOptimize(Trailer_StaticCond_Calc());
    SimCore.State = SCState_Simulate;
}
BENCHMARK(BM_TrailerStaticEquilibrium)->Unit(benchmark::kMillisecond);

// From the separate equilibria of car and trailer to their joint one (a drawbar trailer has none).
void BM_CarAndTrailerJointStart(benchmark::State &state)
{
    if (!ready(state))
        return;
    static Snapshot running;
    running.take();
    SimCore.State = SCState_Start;
    for (auto _ : state) {
        state.PauseTiming();
        separate.restore();
        state.ResumeTiming();
        benchmark::DoNotOptimize(CarAndTrailer_StaticCond_Calc());
    }
    running.restore();
    SimCore.State = SCState_Simulate;
    state.SetLabel("target <= 100 ms");
}
BENCHMARK(BM_CarAndTrailerJointStart)->Unit(benchmark::kMillisecond);

} // namespace
