// The TwistBeam and TwistBeamExtend multibody axles of the chassis test data on the default car's
// rear axle: one substep of their equations with the force elements (explicit and LEIF, targets 3
// and 4 us, 5 and 7 us), a cycle as the axle runs it at its oversampling rate, and the creation with
// the rest solution and the kinematics and compliance maps at the default node counts (target 0.5 s).
#include "link_axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

const linkaxlebench::Kind kTwistBeam = {"TwistBeam", false, "0.3"};
const linkaxlebench::Kind kTwistBeamExtend = {"TwistBeamExtend", false, "0.3"};

void BM_TwistBeamSubstep(benchmark::State &state, const linkaxlebench::Kind *kind, const char *integrator)
{
    linkaxlebench::substep(state, *kind, integrator);
}
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, Explicit, &kTwistBeam, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, ExtendExplicit, &kTwistBeamExtend, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, LEIF, &kTwistBeam, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, ExtendLEIF, &kTwistBeamExtend, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_TwistBeamCycle(benchmark::State &state, const linkaxlebench::Kind *kind, const char *integrator)
{
    linkaxlebench::cycle(state, *kind, integrator);
}
BENCHMARK_CAPTURE(BM_TwistBeamCycle, Explicit, &kTwistBeam, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, ExtendExplicit, &kTwistBeamExtend, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, LEIF, &kTwistBeam, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, ExtendLEIF, &kTwistBeamExtend, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_TwistBeamCreation(benchmark::State &state, const linkaxlebench::Kind *kind, const char *integrator)
{
    linkaxlebench::creation(state, *kind, integrator);
}
BENCHMARK_CAPTURE(BM_TwistBeamCreation, Explicit, &kTwistBeam, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, ExtendExplicit, &kTwistBeamExtend, "Explicit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, LEIF, &kTwistBeam, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, ExtendLEIF, &kTwistBeamExtend, "LEIF")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
