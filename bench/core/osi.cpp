// Speed of the OSI output per cycle: the sensor data of a scene with 50 traffic vehicles in range
// and 20 lanes (ten each way, one section, a broken double centre line) built, serialised into
// the buffer handed to the FMUs and released, with the allocations per call; for the default range
// of 300 m (lanes sampled over 600 m of route) and for 100 m; with the ego standing and driving.
#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "OSI.h"
#include "ParamGet.h"
#include "Road.h"
#include "SimCore.h"
#include "Traffic.h"
#include "Vehicle.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

int quiet(int, const char *, int)
{
    return 1;
}

std::string roadText()
{
    std::string t = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = KVTRoad 6.0\n"
                    "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 1000\n"
                    "Link.0.LaneSection.0.Start = 0\n";
    for (int i = 0; i < 10; i++) {
        t += "Link.0.LaneSection.0.LaneL." + std::to_string(i) + " = 0 3.5 3.5 0 0 0 0\n";
        t += "Link.0.LaneSection.0.LaneR." + std::to_string(i) + " = 0 3.5 3.5 0 0 0 0\n";
    }
    t += "Link.0.LaneSection.0.RoadMarking.0 = 0 0 0 1 0 0 0.15 0 5 0 0 0 0 1 0 0 white\n";
    return t + "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
}

// 50 standing cars in the lanes between route s 410 and 590, within 100 m of the ego at 500.
std::string trafficText()
{
    std::string t = "Traffic.N = 50\n";
    for (int i = 0; i < 50; i++) {
        const std::string p = "Traffic." + std::to_string(i) + ".";
        t += p + "Name = T" + std::to_string(i) + "\n" + p + "ObjectKind = Movable\n" + p + "ObjectClass = Car\n" + p +
             "Basics.Dimension = 4.2 1.8 1.4\n" + p + "Init.Road = " + std::to_string(410 + 3.6 * i) + " " +
             std::to_string(-33.25 + 3.5 * (i % 20)) + "\n" + p + "Init.v = 0\n" + p + "Man.N = 1\n" + p +
             "Man.0.Limit = t 100\n" + p + "Man.0.LongDyn = v 0\n";
    }
    return t;
}

bool setUp()
{
    LogOutputHook = getenv("VQ_BENCH_LOG") != nullptr ? nullptr : quiet;
    InfoParam_Init();
    DDictInit();
    SimCore.DeltaT = 0.001;
    char path[] = "/tmp/vq_bench_osi_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return false;
    const std::string road = roadText();
    const bool written = write(fd, road.data(), road.size()) == (ssize_t)road.size();
    close(fd);
    Env.Road = RoadNew();
    const bool read = written && RoadReadInfoFile(Env.Road, path) == 0;
    unlink(path);
    if (!read)
        return false;
    Env.RouteId = RoadRouteGetIdByName(Env.Road, "Straight");
    Env.RouteLength = RoadRouteGetLength(Env.Road, Env.RouteId);
    Env.RainRate = 0.1;
    Env.VisRangeInFog = 500;
    SimCore.VehicleInf = InfoNew();
    SimCore.TestRun = InfoNew();
    const std::string trf = trafficText();
    if (InfoReadMem(nullptr, SimCore.TestRun, trf.c_str(), trf.size()) != 0 || Traffic_Init() != 0 ||
        Traffic_New(SimCore.TestRun, Env.Road) < 0 || Traffic_Calc(SimCore.DeltaT) < 0)
        return false;
    const double skin[6] = {0, 0.9, 0, 4, -0.9, 1.5};
    for (int k = 0; k < 6; k++)
        Vehicle.Cfg.OuterSkin[k] = skin[k];
    Vehicle.sRoad = 500;
    Vehicle.Fr1.t_0[0] = 500;
    Vehicle.Fr1.t_0[1] = -1.75;
    SimCore.State = SCState_StartWait;
    SimCore.Time = 12.25;
    return Init_OSI() == 0;
}

// One message per iteration at the range of the argument; with `moving` the ego drives at 30 m/s
// (3 cm a cycle of 1 ms), so the window moves every cycle: its edges are sampled anew and the lanes
// of the sections it cuts written again, else it stands and the lanes kept from the cycle before
// serve.
void measure(benchmark::State &state, bool moving)
{
    static const bool ready = setUp();
    if (!ready) {
        state.SkipWithError("set-up failed");
        return;
    }
    radius = (double)state.range(0);
    void *buf = nullptr;
    int size = 0;
    CreateSensorData(&buf, &size); // the first call warms the caches
    ReleaseSensorData(buf);
    const long allocs = benchAllocations.load();
    long k = 0;
    for (auto _ : state) {
        if (moving)
            Vehicle.sRoad = Vehicle.Fr1.t_0[0] = 500 + 0.03 * (double)(++k % 2000);
        CreateSensorData(&buf, &size);
        benchmark::DoNotOptimize(buf);
        ReleaseSensorData(buf);
    }
    Vehicle.sRoad = Vehicle.Fr1.t_0[0] = 500;
    state.counters["bytes"] = size;
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
}

void BM_OsiSensorData(benchmark::State &state)
{
    measure(state, false);
}
BENCHMARK(BM_OsiSensorData)->Arg(300)->Arg(100)->Unit(benchmark::kMicrosecond);

void BM_OsiSensorDataMoving(benchmark::State &state)
{
    measure(state, true);
}
BENCHMARK(BM_OsiSensorDataMoving)->Arg(300)->Arg(100)->Unit(benchmark::kMicrosecond);

} // namespace
