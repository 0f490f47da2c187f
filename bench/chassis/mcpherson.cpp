// The McPherson and McPhersonExtend multibody axles of the chassis test data on the default car's
// front axle: one substep of their equations with the force elements (explicit and LEIF; targets
// 10 and 15 us for McPherson, 12 and 16 us for McPhersonExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kMcPherson = {"McPherson", true, "0.3734", true, true};
const linkaxlebench::Kind kMcPhersonExtend = {"McPhersonExtend", true, "0.3734", true, true};

void BM_McPhersonSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kMcPherson, integrator);
}
void BM_McPhersonExtendSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kMcPhersonExtend, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_McPhersonCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kMcPherson, integrator);
}
void BM_McPhersonExtendCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kMcPhersonExtend, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_McPhersonCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kMcPherson, integrator);
}
void BM_McPhersonExtendCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kMcPhersonExtend, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
