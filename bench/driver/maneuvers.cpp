// The per-cycle work of the maneuver kinds that follow the route and replay inputs, with the test
// run started as the core starts it on a 2 km straight road with a few markers: the course
// controller "SteerControl" (two route evaluations), the road markers and stops when none is due
// (with the speed-limit and traffic-light queries), ExtInp_File_Calc2 per replayed channel, and
// ExtInp_File_New reading a replay file (bytes per second). "allocs" counts heap allocations per
// iteration.
#include "common/DrivManSetup.h"

#include "DrivManPriv.h"
#include "Env.h"
#include "ExtInp.h"
#include "Log.h"
#include "Road.h"
#include "RoadEval.h"
#include "RoadFile.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

std::string tmpFile(const std::string &name, const std::string &text)
{
    std::string path = "/tmp/vq_bench_maneuvers_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path) << text;
    return path;
}

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LogOutputHook = [](int, const char *, int) { return 1; };
    vqtest::DrivManSetUp();
    std::string road =
        "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
        "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
        "Link.0.Seg.1.Type = TurnLeft\nLink.0.Seg.1.Param = 200 90\nLink.0.Seg.2.Type = Straight\n"
        "Link.0.Seg.2.Param = 700\nLink.0.LaneSection.0.Start = 0\n"
        "Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\nLink.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
        "Link.0.Marker.0.Type = DrivManCmd\nLink.0.Marker.0.Param = 1500 0 1 \"FST\"\n"
        "Link.0.Marker.1.Type = DrvStop\nLink.0.Marker.1.Param = 1800 0 0 0 0 1 2\n"
        "Link.0.Marker.2.Type = DrvSpeed\nLink.0.Marker.2.Param = 10 0 1900 0 0 0 1 1 80 kmh\n"
        "Route.0.Name = R\nRoute.0.LinkList:\n\t0 0\n";
    std::string path = tmpFile("road.rd6", road);
    Env.Road = RoadNew();
    RoadReadInfoFile(Env.Road, path.c_str());
    remove(path.c_str());
    Env.RouteId = RoadRouteGetIdByName(Env.Road, "R");
    Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
    Env.StartS = 100;
}

// The test run (its replay file when given) started and brought to its first running cycle.
bool startRun(const std::string &keys)
{
    DrivMan_Delete();
    vqtest::DrivManReadKeys(SimCore.TestRun, "DrivMan.Init.OperatorActive = 0\n" + keys);
    if (vqtest::DrivManStart() != 0)
        return false;
    SimCore.State = SCState_Simulate;
    Vehicle.OperationState = 4;
    Vehicle.sRoad = 100;
    DrivMan_Calc(0.001);
    return true;
}

void allocs(benchmark::State &state, long before)
{
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

// Per cycle of "SteerControl": the vehicle 0.4 m left of the route at 20 m/s, turning slightly.
void BM_SteerControl(benchmark::State &state)
{
    setUpOnce();
    if (!startRun("DrivMan.nDMan = 1\nDrivMan.0.LatDyn = SteerControl 0.1\nDrivMan.0.LongDyn = Manual\n")) {
        state.SkipWithError("the test run does not start");
        return;
    }
    tDManeuver *m = &drivMan.Man[0];
    Vehicle.PoI[0] = 300;
    Vehicle.PoI[1] = 0.4;
    Vehicle.sRoad = 300;
    Vehicle.PoI_v_1[0] = 20;
    Vehicle.YawRate = 0.01;
    const long before = benchAllocations.load();
    int rc = 0;
    for (auto _ : state) {
        rc |= DMan_Lat_CCtrl_Calc(m, 0.001);
        benchmark::DoNotOptimize(DrivMan.Steer.Ang);
    }
    allocs(state, before);
    if (rc != 0)
        state.SkipWithError("the route evaluation failed");
}
BENCHMARK(BM_SteerControl);

// The route's share of a cycle with no marker due: laps, markers, stops, speed limit, lights.
void BM_MarkersNoneDue(benchmark::State &state)
{
    setUpOnce();
    if (!startRun("DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n")) {
        state.SkipWithError("the test run does not start");
        return;
    }
    const long before = benchAllocations.load();
    double s = 200;
    for (auto _ : state) {
        Vehicle.sRoad = s;
        s += 0.02; // 20 m/s
        if (s > 1400)
            s = 200;
        dman::routeStep();
    }
    allocs(state, before);
    if (DrivMan.StopDist != -1 || DrivMan.SpeedLimit <= 0)
        state.SkipWithError("not the measured path");
}
BENCHMARK(BM_MarkersNoneDue);

std::string replayFile(int channels, int samples)
{
    std::string text = "#Name Time";
    for (int c = 1; c <= channels; c++)
        text += " User" + std::to_string(c);
    text += "\n";
    char buf[32];
    for (int k = 0; k < samples; k++) {
        snprintf(buf, sizeof buf, "%.3f", k * 0.01);
        text += buf;
        for (int c = 1; c <= channels; c++) {
            snprintf(buf, sizeof buf, " %.6g", 0.1 * c + 0.001 * (k % 997));
            text += buf;
        }
        text += "\n";
    }
    return text;
}

std::string replayKeys(const std::string &path, int channels)
{
    std::string q;
    for (int c = 1; c <= channels; c++)
        q += " User" + std::to_string(c);
    return "DrivMan.OW.Active = 1\nDrivMan.OW.FName = " + path + "\nDrivMan.OW.Quantities =" + q +
           "\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n";
}

// ExtInp_File_Calc2 in replay, per channel: 30 channels of 100 s at 100 Hz, the time moving on.
void BM_ReplayPerChannel(benchmark::State &state)
{
    setUpOnce();
    const int channels = 30;
    std::string path = tmpFile("replay.dat", replayFile(channels, 10000));
    bool ok = startRun(replayKeys(path, channels));
    remove(path.c_str());
    if (!ok) {
        state.SkipWithError("the test run does not start");
        return;
    }
    const long before = benchAllocations.load();
    double t = 1;
    for (auto _ : state) {
        ExtInp_File_Calc2(2, t, 0);
        t += 0.001;
        if (t > 99)
            t = 1;
        benchmark::DoNotOptimize(ExtInp_IF.User[29].Value);
    }
    allocs(state, before);
    state.SetItemsProcessed((int64_t)state.iterations() * channels); // items: channels replayed
    if (!ExtInp_IF.User[0].Active)
        state.SkipWithError("not the measured path");
}
BENCHMARK(BM_ReplayPerChannel);

// ExtInp_File_New on a file of 10 channels and 200000 lines.
void BM_ReplayFileRead(benchmark::State &state)
{
    setUpOnce();
    const int channels = 10;
    std::string text = replayFile(channels, 200000);
    std::string path = tmpFile("read.dat", text);
    vqtest::DrivManReadKeys(SimCore.TestRun, replayKeys(path, channels));
    for (auto _ : state)
        if (ExtInp_File_New() != 0)
            state.SkipWithError("the file does not read");
    remove(path.c_str());
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
}
BENCHMARK(BM_ReplayFileRead)->Unit(benchmark::kMillisecond);

} // namespace
