// The DoubleWishbone multibody axle of the chassis test data on the default car's front axle, its
// rack driven: one substep of its equations with the force elements (explicit and LEIF, targets 9
// and 12 us), a cycle as the axle runs it at its oversampling rate, and its creation with the rest
// solution and the steer&comp and compliance maps at the file's node counts (target 1 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kDoubleWishbone = {"DoubleWishbone", true, "0.48", true, false};

void BM_DoubleWishboneSubstep(benchmark::State &state, const char *integrator)
{
    linkaxlebench::substep(state, kDoubleWishbone, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_DoubleWishboneCycle(benchmark::State &state, const char *integrator)
{
    linkaxlebench::cycle(state, kDoubleWishbone, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_DoubleWishboneCreation(benchmark::State &state, const char *integrator)
{
    linkaxlebench::creation(state, kDoubleWishbone, integrator);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DoubleWishboneCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
