// The driver interface as the maneuver list uses it, on a 5 km route of straights and alternating
// curves read by the road library: Driver_Calc per cycle (the host's exchange and the library's
// step, multi-step 2) and Driver_New with Driver_Delete (parameters, road acquisition through the
// host's callbacks, initialisation). "allocs" counts heap allocations per iteration.
#include "alloc_count.h"
#include "common/DrivManSetup.h"

#include "DrivMan.h"
#include "Driver.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "Road.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Writes the road file and returns its path; the caller has to delete it. The process id in the
// name keeps benchmark processes running at the same time from overwriting each other's file.
std::string writeRoad5km()
{
    const std::string path = "/tmp/bench_driverhost_" + std::to_string(getpid()) + ".rd6";
    std::ofstream f(path);
    f << "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
      << "Link.0.Junctions = -1 -1 -1 -1\nLink.0.Node0 = 0 0 0 0\n";
    int seg = 0;
    double length = 0.0;
    // Length of one curve: 60 degrees is pi/3, so a radius of 150 m gives about 157.08 m.
    const double arc = 150.0 * M_PI / 3.0;
    for (int k = 0; k < 8; k++) {
        for (const char *s : {"Straight 200", "TurnLeft 150 60", "Straight 100", "TurnRight 150 60"}) {
            std::string t = s;
            // Splits at the first blank only, so "TurnLeft 150 60" becomes the type "TurnLeft" and
            // the parameter "150 60".
            const size_t b = t.find(' ');
            f << "Link.0.Seg." << seg << ".Type = " << t.substr(0, b) << "\nLink.0.Seg." << seg
              << ".Param = " << t.substr(b + 1) << "\n";
            seg++;
        }
        length += 300.0 + 2 * arc;
    }
    // The closing straight fills up to 5000 m: eight passes of 614.16 m make 4913.27 m, which
    // leaves about 86.73 m for segment 32.
    f << "Link.0.Seg." << seg << ".Type = Straight\nLink.0.Seg." << seg << ".Param = " << 5000.0 - length << "\n";
    f << "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
      << "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
      << "Route.0.Name = Long\nRoute.0.LinkList:\n\t0 0\n";
    return path;
}

// The maneuver side set up once with a "Driver" maneuver on the 5 km route.
struct Setup {
    std::string road;
    // Stays false when the road, the keys or the start fails; both benchmarks check it before they
    // measure.
    bool ok = false;
    Setup()
    {
        LogOutputHook = [](int, const char *, int) { return 1; };
        vqtest::DrivManSetUp();
        road = writeRoad5km();
        Env.Road = RoadNew();
        if (RoadReadInfoFile(Env.Road, road.c_str()) != 0)
            return;
        Env.RouteId = RoadRouteGetIdByName(Env.Road, "Long");
        Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
        ok = vqtest::DrivManReadKeys(SimCore.TestRun, "DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Driver\n"
                                                      "DrivMan.0.LongDyn = Driver\n") == 0 &&
             vqtest::DrivManStart() == 0;
    }
    ~Setup() { std::remove(road.c_str()); }
};

Setup &setup()
{
    // Built on the first call and shared by both benchmarks, also when the library calls them
    // again with more iterations. The destructor therefore removes the road file only at program
    // exit.
    static Setup s;
    return s;
}

void BM_DriverCalc5km(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok || driver.Drv == nullptr) {
        state.SkipWithError("driver not created");
        return;
    }
    SimCore.State = SCState_Simulate;
    tDManeuver *m = &drivMan.Man[0];
    // Read after the set-up, so that only allocations made in the loop are counted.
    const long before = benchAllocations.load();
    for (auto _ : state) {
        SimCore.Time += 0.001;
        // 2 cm per 1 ms step, which is 20 m/s.
        Vehicle.Distance += 0.02;
        benchmark::DoNotOptimize(Driver_Calc(m, 0.001));
    }
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DriverCalc5km);

void BM_DriverNew5km(benchmark::State &state)
{
    Setup &s = setup();
    if (!s.ok) {
        state.SkipWithError("set-up failed");
        return;
    }
    for (auto _ : state) {
        // A driver already exists here, from the set-up or the previous iteration, so each
        // iteration times one deletion and one creation.
        Driver_Delete();
        if (Driver_New(SimCore.TestRun) != 0) {
            state.SkipWithError("Driver_New failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
}
BENCHMARK(BM_DriverNew5km)->Unit(benchmark::kMillisecond);

} // namespace
