// The FourLink and FourLinkExtend multibody axles of the chassis test data on the default car's rear
// axle: one substep of their equations with the force elements (explicit and LEIF; targets 10 and
// 14 us for FourLink, 13 and 18 us for FourLinkExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kFourLink = {"FourLink", false, "0.3", false, true};
const linkaxlebench::Kind kFourLinkExtend = {"FourLinkExtend", false, "0.3", false, true};

void BM_FourLinkSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kFourLink, integrator);
}
void BM_FourLinkExtendSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kFourLinkExtend, integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_FourLinkCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kFourLink, integrator);
}
void BM_FourLinkExtendCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kFourLinkExtend, integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_FourLinkCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kFourLink, integrator);
}
void BM_FourLinkExtendCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kFourLinkExtend, integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
