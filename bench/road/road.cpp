// Evaluation speed of a 1D node list (an elevation profile) as road evaluation uses it: the
// caller keeps the piece used last as the hint of the next search.
#include "Road.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>

namespace {

struct Profile {
    tRoad *road = RoadNew();
    tRoadList list;
    double length = 0.0;

    explicit Profile(int nodes)
    {
        roadListInit(&list, ROAD_LIST_NODE1D, -1, 0);
        for (int i = 0; i < nodes; ++i) {
            tNode1D n;
            memset(&n, 0, sizeof(n));
            n.h.id = -1;
            n.sIn = i * 5.0;
            n.value = 3.0 * std::sin(i * 0.1);
            n.slope = ROAD_NOVALUE;
            n.kind = ROAD_NODE1D_CUBIC;
            roadListAddElement(road, &list, &n, -1, n.sIn);
        }
        roadUpdateNode1DList(road, &list, ROAD_NODE1D_CUBIC, 0.0, -1, 0, -1, 0);
        length = (nodes - 1) * 5.0;
    }
    ~Profile()
    {
        roadListDeleteElementList(road, &list);
        RoadDelete(road);
    }
};

// A vehicle moving along the profile: each step is 2 cm, so the hint is right nearly always.
void BM_Node1DEvalCachedHint(benchmark::State &state)
{
    Profile p(static_cast<int>(state.range(0)));
    int hint = -1;
    double s = 0.0, value = 0.0, deriv = 0.0;
    for (auto _ : state) {
        roadCalcNode1DListHint(&p.list, &hint, &value, &deriv, s);
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(deriv);
        s += 0.02;
        if (s > p.length)
            s = 0.0;
    }
}
BENCHMARK(BM_Node1DEvalCachedHint)->Arg(64)->Arg(4096);

// The same positions without a hint: every evaluation bisects the list.
void BM_Node1DEvalNoHint(benchmark::State &state)
{
    Profile p(static_cast<int>(state.range(0)));
    double s = 0.0, value = 0.0;
    for (auto _ : state) {
        roadCalcNode1DList(&p.list, &value, nullptr, s);
        benchmark::DoNotOptimize(value);
        s += 0.02;
        if (s > p.length)
            s = 0.0;
    }
}
BENCHMARK(BM_Node1DEvalNoHint)->Arg(64)->Arg(4096);

} // namespace
