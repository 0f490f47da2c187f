// Traffic lights: one step of 100 automatic lights on a straight road, and the next light ahead
// on its route from positions all along it (100 entries to pass over at most). Traffic objects:
// one cycle of 10, 100 and 1000 objects on speed and lateral maneuvers on a long closed circuit,
// and of as many objects driven by the autonomous driver.
#include "DataDict.h"
#include "EnvRecord.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "Road.h"
#include "SimCore.h"
#include "Traffic.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr int kLights = 100;

struct LightRoad {
    tRoad *road = RoadNew();
    tInfos *inf = InfoNew();
    int route = -1;

    LightRoad()
    {
        InfoParam_Init();
        DDictInit();
        // No Zaf server here takes the lights' quantities: its complaints are not the bench's.
        LogOutputHook = [](int, const char *, int) { return 1; };
        std::vector<std::string> lines = {"FileIdent KVTRoad 4.5", "Straight 3100"};
        for (int i = 0; i < kLights; i++)
            lines.push_back("Marker TrfLight " + std::to_string(20 + 30 * i) + " 0 1 3 r p L" + std::to_string(i) +
                            " 3 0 0 1 " + std::to_string(1 + i % 3) + " 3 1 2 1 0 \"\"");
        std::vector<const char *> p;
        for (const std::string &l : lines)
            p.push_back(l.c_str());
        p.push_back(nullptr);
        InfoSetTxt(inf, "Road.Definition", p.data());
        RoadReadDefIs45Inf(road, inf);
        route = RoadRouteGetIdByName(road, "Route");
        Env.Road = road;
        TrfLight_Init();
        TrfLight_New();
    }
};

LightRoad &lightRoad()
{
    static LightRoad r;
    return r;
}

void BM_TrfLightCalc100(benchmark::State &state)
{
    lightRoad();
    if (TrfLight.nLights != kLights)
        state.SkipWithError("lights not read");
    const long before = benchAllocations.load();
    for (auto _ : state) {
        SimCore.Time += 0.001;
        TrfLight_Calc(0.001);
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(benchAllocations.load() - before);
}
BENCHMARK(BM_TrfLightCalc100);

void BM_TrfLightDist2Next(benchmark::State &state)
{
    const LightRoad &r = lightRoad();
    double s = 0, d = 0;
    for (auto _ : state) {
        s = s > 3090 ? 0 : s + 7.3;
        benchmark::DoNotOptimize(TrfLight_GetDist2NextTL(r.route, &d, s));
        benchmark::DoNotOptimize(d);
    }
}
BENCHMARK(BM_TrfLightDist2Next);

tRoad *circuit()
{
    static tRoad *road = nullptr;
    if (road == nullptr) {
        lightRoad();
        road = RoadNew();
        tInfos *def = InfoNew();
        const char *lines[] = {"FileIdent KVTRoad 4.5", "Straight 2000",    "TurnLeft 300 180",
                               "Straight 2000",         "TurnLeft 300 180", nullptr};
        InfoSetTxt(def, "Road.Definition", lines);
        RoadReadDefIs45Inf(road, def);
        InfoDelete(def);
        Traffic_Init();
    }
    return road;
}

// Cycles of the objects the keys describe on the circuit of 5.9 km.
void runObjects(benchmark::State &state, int n, const std::string &objectKeys)
{
    tRoad *road = circuit();
    const std::string keys =
        "#INFOFILE1.1 - Do not remove this line!\nTraffic.N = " + std::to_string(n) + "\n" + objectKeys;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, keys.c_str(), keys.size());
    tRoad *lights = Env.Road;
    Env.Road = road;
    TrfLight_New(); // none on the circuit: the drivers stop for nothing the bench does not make
    SimCore.DeltaT = 0.001;
    if (Traffic_New(inf, road) != 0)
        state.SkipWithError("objects not read");
    const long before = benchAllocations.load();
    for (auto _ : state) {
        SimCore.Time += 0.001;
        if (Traffic_Calc(0.001) != 0)
            state.SkipWithError("cycle failed");
        benchmark::ClobberMemory();
    }
    state.counters["allocs"] = static_cast<double>(benchAllocations.load() - before);
    int live = 0;
    for (int i = 0; i < n; i++)
        live += Traffic_GetByTrfId(i)->State == 1;
    state.counters["live"] = live; // every object still on the road: the cycles measured moved them all
    Traffic_Delete();
    InfoDelete(inf);
    Env.Road = lights;
    TrfLight_New();
}

std::string prefix(int i)
{
    return "Traffic." + std::to_string(i) + ".";
}

// n objects spread over a circuit, each on a speed ramp with a lateral offset, then at a constant
// speed.
void BM_TrafficObjects(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string keys;
    for (int i = 0; i < n; i++) {
        const std::string p = prefix(i);
        keys += p + "Name = T" + std::to_string(i) + "\n" + p + "Init.Road = " + std::to_string((i * 3) % 3900) + " " +
                (i % 2 ? "-1.5" : "1.5") + "\n" + p + "Init.v = 15\n" + p + "Man.N = 2\n" + p + "Man.0.Limit = t 3\n" +
                p + "Man.0.LongDyn = v 20\n" + p + "Man.0.LatDyn = y 0.5\n" + p + "Man.1.Limit = t 1000000\n" + p +
                "Man.1.LongDyn = v 15\n";
    }
    runObjects(state, n, keys);
}
BENCHMARK(BM_TrafficObjects)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

// n autonomous objects in two lanes of the circuit, 30 m apart, with desired speeds that make
// every one catch up with the one ahead: each driver searches all other objects every update.
void BM_TrafficAutoObjects(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    std::string keys;
    for (int i = 0; i < n; i++) {
        const std::string p = prefix(i);
        keys += p + "Name = A" + std::to_string(i) + "\n" + p + "Init.Road = " + std::to_string((i / 2 * 30) % 5800) +
                " " + (i % 2 ? "-1.5" : "1.5") + "\n" + p + "Init.v = 15\n" + p + "Man.N = 1\n" + p +
                "Man.0.Limit = t 1000000\n" + p + "Man.0.LongDyn = auto " + std::to_string(12 + (i / 2) % 7) + "\n";
    }
    runObjects(state, n, keys);
}
BENCHMARK(BM_TrafficAutoObjects)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace
