// The DoubleWishbone multibody axle of the chassis test data on the default car's front axle, its
// rack driven: one substep of its equations with the force elements (explicit and LEIF, targets 9
// and 12 us), a cycle as the axle runs it at its oversampling rate, and its creation with the rest
// solution and the steer&comp and compliance maps at the file's node counts (target 1 s).
#include "DoubleWishboneAxle.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

using vq::doublewishbone::DoubleWishboneAxle;
using axlebench::dropAxle;

DoubleWishboneAxle *makeAxle(const char *integrator, tInfos *&inf, tInfos *&tire)
{
    void *m = axlebench::makeAxle("DoubleWishbone", true, integrator, {{"SuspF.Spring.l0", "0.48"}}, inf, tire);
    return m != nullptr ? vq::doublewishbone::doubleWishboneOf(m) : nullptr;
}

void BM_DoubleWishboneSubstep(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    DoubleWishboneAxle *a = makeAxle(integrator, inf, tire);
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
BENCHMARK_CAPTURE(BM_DoubleWishboneSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_DoubleWishboneCycle(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    DoubleWishboneAxle *a = makeAxle(integrator, inf, tire);
    if (a == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    axlebench::driveLoop(state, "allocs/cycle", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        DoubleWishbone_Calc(static_cast<vq::linkaxle::LinkAxle *>(a), &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    });
    state.counters["substeps/cycle"] = a->ax.OSR.OSRate;
    dropAxle(inf, tire);
}
BENCHMARK_CAPTURE(BM_DoubleWishboneCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DoubleWishboneCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_DoubleWishboneCreation(benchmark::State &state, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        DoubleWishboneAxle *a = makeAxle(integrator, inf, tire);
        if (a == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(a->ax.JacQ[0]);
        state.counters["evaluations"] = a->solver.nIterationTot;
        dropAxle(inf, tire);
    }
}
BENCHMARK_CAPTURE(BM_DoubleWishboneCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_DoubleWishboneCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
