// The DoubleWishboneExtend multibody axle of the chassis test data on the default car's front axle:
// one substep of its 45 coordinates' equations with the force elements (explicit and LEIF, targets
// 13 and 18 us), a cycle as the axle runs it at its oversampling rate, and its creation with the
// rest solution and the kinematics and compliance maps at the default node counts (target 1 s).
#include "DoubleWishboneExtendAxle.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

using vq::dwbext::DoubleWishboneExtendAxle;
using axlebench::dropAxle;

DoubleWishboneExtendAxle *makeAxle(const char *integrator, tInfos *&inf, tInfos *&tire)
{
    void *m = axlebench::makeAxle("DoubleWishboneExtend", true, integrator, {{"SuspF.Spring.l0", "0.48"}}, inf, tire);
    return m != nullptr ? vq::dwbext::doubleWishboneExtendOf(m) : nullptr;
}

void BM_DoubleWishboneExtendSubstep(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    DoubleWishboneExtendAxle *a = makeAxle(integrator, inf, tire);
    if (a == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    const double dt = 0.001 / a->ax.OSR.OSRate;
    axlebench::driveLoop(state, "allocs/step", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        a->step(&L, &R, 1, dt);
        benchmark::DoNotOptimize(L.Kin[SuspKin_tz]);
    });
    state.counters["substeps/cycle"] = a->ax.OSR.OSRate;
    dropAxle(inf, tire);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_DoubleWishboneExtendCycle(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    DoubleWishboneExtendAxle *a = makeAxle(integrator, inf, tire);
    if (a == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    axlebench::driveLoop(state, "allocs/cycle", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        LinkAxle_Calc(a, &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    });
    dropAxle(inf, tire);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_DoubleWishboneExtendCreation(benchmark::State &state, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        DoubleWishboneExtendAxle *a = makeAxle(integrator, inf, tire);
        if (a == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(a->ax.JacQ[0]);
        state.counters["evaluations"] = a->solver.nIterationTot;
        dropAxle(inf, tire);
    }
}
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DoubleWishboneExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
