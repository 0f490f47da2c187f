// The DoubleWishboneExtend multibody axle of the chassis test data on the default car's front axle:
// one substep of its 45 coordinates' equations with the force elements (explicit and LEIF, targets
// 13 and 18 us), a cycle as the axle runs it at its oversampling rate, and its creation with the
// rest solution and the kinematics and compliance maps at the default node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kDoubleWishboneExtend = {"DoubleWishboneExtend", true, "0.48"};

void BM_DoubleWishboneExtendSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kDoubleWishboneExtend, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_DoubleWishboneExtendCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kDoubleWishboneExtend, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_DoubleWishboneExtendCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kDoubleWishboneExtend, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
