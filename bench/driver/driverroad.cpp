// Road acquisition and parameter transfer of the driver library. The route is a 10 km road of
// straights and alternating curves (150 m radius), written as a road file and read by the road
// library; the acquisition's time includes the host's route evaluations (the program's callbacks).
// "evals" counts route evaluations, "points" the road points per acquisition.
#include "DrvHost.h"
#include "alloc_count.h"

#include "IOStruct.h"
#include "KVTDriver.h"
#include "KVTDrvPriv.h"
#include "SDC.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using drvtest::Host;
using drvtest::TestRoad;

// 16 times: 200 m straight, 60 degrees left, 100 m straight, 60 degrees right; then straight to
// 10 km. Speed limits at every fourth curve.
std::string writeLongRoad()
{
    const std::string path = "/tmp/bench_driverroad_" + std::to_string(getpid()) + ".rd6";
    std::ofstream f(path);
    f << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
      << "Link.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n";
    int seg = 0;
    auto segment = [&](const char *type, const std::string &param) {
        f << "Link.0.Seg." << seg << ".Type = " << type << "\nLink.0.Seg." << seg << ".Param = " << param << "\n";
        seg++;
    };
    double length = 0.0;
    const double arc = 150.0 * M_PI / 3.0;
    for (int k = 0; k < 16; k++) {
        segment("Straight", "200");
        segment("TurnLeft", "150 60");
        segment("Straight", "100");
        segment("TurnRight", "150 60");
        length += 300.0 + 2 * arc;
    }
    segment("Straight", std::to_string(10000.0 - length));
    f << "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
      << "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n";
    for (int k = 0; k < 4; k++)
        f << "Link.0.Marker." << k << ".Type = DrvSpeed\nLink.0.Marker." << k << ".Param = " << 500 + 2400 * k << " 0 "
          << 900 + 2400 * k << " 0 0 0 1 1 60 kmh\n";
    f << "Route.0.Name = Long\nRoute.0.LinkList:\n\t0 0\n";
    return path;
}

void BM_RoadAcquisition10km(benchmark::State &state)
{
    const std::string file = writeLongRoad();
    TestRoad road(file, "Long");
    Host host(&road);
    if (host.start() != 0)
        state.SkipWithError("acquisition failed");
    const int evalsBefore = host.evalCalls;
    const long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(KVTDrv_RoadGet(host.drv, 0));
    state.counters["evals"] =
        benchmark::Counter((double)(host.evalCalls - evalsBefore), benchmark::Counter::kAvgIterations);
    state.counters["points"] = host.rec()->Road.nCourse;
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
    host.finish();
    std::remove(file.c_str());
}
BENCHMARK(BM_RoadAcquisition10km)->Unit(benchmark::kMillisecond);

// The course through a lane of pylon gates (an obstacle-avoidance double lane change on a 700 m
// straight, laid out for a car 2.24 m wide): the road's acquisition with its gates marked, then the
// lane's path and the fit of the desired course to it. "acquire_ms" is the acquisition's share.
void BM_PylonLaneCourse(benchmark::State &state)
{
    TestRoad road("driverlib/LaneChangePylons.rd6", "Straight");
    Host host(&road);
    host.reader = [](tKVTDrvParam *p) {
        p->LapDriving = 0;
        p->Vehicle.Drv2CarEndLeft = p->Vehicle.Drv2CarEndRight = 1.12;
        p->Vehicle.Drv2CarEndFront = 2.1;
        p->Vehicle.Drv2CarEndRear = 1.9;
        return 0;
    };
    if (host.start() != 0) {
        state.SkipWithError("driver did not start");
        return;
    }
    tKVTDrv *d = host.rec();
    double acquire = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        KVTDrv_RoadGet(host.drv, 0);
        acquire += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        KVTDrv_SDCInit(d);
    }
    state.counters["acquire_ms"] = benchmark::Counter(acquire, benchmark::Counter::kAvgIterations);
    state.counters["points"] = d->Road.nCourse;
    host.finish();
}
BENCHMARK(BM_PylonLaneCourse)->Unit(benchmark::kMillisecond);

// A parameter record with 32 gears, 50 limit rows and 34 slip rows taken over into a driver.
void BM_ParamSet(benchmark::State &state)
{
    Host host;
    host.drv = KVTDrv_New();
    host.listen();
    KVTDrv_LogNothing();
    auto p = std::make_unique<tKVTDrvParam>();
    KVTDrv_SetParamDefaults(nullptr, p.get());
    p->DecShift.nFGears = p->Knowl.Vehicle.nFGear = p->Learn.nGears = 32;
    p->Knowl.Vehicle.Aero.n = 50;
    p->Knowl.Long.nSlipMax = 34;
    p->Long.nGGExp = 20;
    p->Junction.No = 50;
    const long before = benchAllocations.load();
    for (auto _ : state)
        KVTDrv_ParamSet(host.drv, p.get());
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ParamSet)->Unit(benchmark::kMicrosecond);

// The host's whole parameter call: defaults, the host's reader, the transfer.
void BM_ParamRead(benchmark::State &state)
{
    Host host;
    host.create();
    KVTDrv_LogNothing();
    for (auto _ : state)
        benchmark::DoNotOptimize(KVTDrv_ParamRead(host.drv, "TestRun"));
}
BENCHMARK(BM_ParamRead)->Unit(benchmark::kMicrosecond);

} // namespace
