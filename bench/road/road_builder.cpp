// Builder finish of a generated grid network: 20 x 20 junctions 100 m apart with four arms each,
// their neighbours joined by links, and free links leaving the grid east and west (400 junctions,
// 800 links). Reports the time of RoadBuilderFinish and the memory the finished network holds.
#include "Road.h"
#include "road_grid.h"

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <vector>
#include <sys/resource.h>

namespace {

using namespace benchgrid;

void BM_BuilderFinishGrid(benchmark::State &state)
{
    long peakKiB = 0;
    double heldBytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        size_t before = mallinfo2().uordblks;
        tRoad *road = buildGrid();
        state.ResumeTiming();
        int rv = RoadBuilderFinish(road);
        state.PauseTiming();
        if (rv != 0 || road->nJuncs != gridSize * gridSize || road->nLinks != 800)
            state.SkipWithError("grid network did not finish");
        heldBytes = static_cast<double>(mallinfo2().uordblks - before);
        state.counters["boxes"] = road->nBoxes;
        state.counters["patches"] = road->nBPM;
        state.counters["invalidPatches"] = road->nInvalidBPM;
        RoadDelete(road);
        state.ResumeTiming();
    }
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    peakKiB = ru.ru_maxrss;
    state.counters["networkMiB"] = heldBytes / (1024.0 * 1024.0);
    state.counters["peakRssMiB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_BuilderFinishGrid)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
