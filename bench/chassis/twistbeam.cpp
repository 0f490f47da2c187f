// The TwistBeam and TwistBeamExtend multibody axles of the chassis test data on the default car's
// rear axle: one substep of their equations with the force elements (explicit and LEIF, targets 3
// and 4 us, 5 and 7 us), a cycle as the axle runs it at its oversampling rate, and the creation with
// the rest solution and the kinematics and compliance maps at the default node counts (target 0.5 s).
#include "TwistBeamAxle.h"
#include "TwistBeamExtendAxle.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

using vq::linkaxle::LinkAxle;
using axlebench::dropAxle;

LinkAxle *makeAxle(const char *kind, const char *integrator, tInfos *&inf, tInfos *&tire)
{
    void *m = axlebench::makeAxle(kind, false, integrator, {{"SuspR.Spring.l0", "0.3"}}, inf, tire);
    return m != nullptr ? vq::linkaxle::axleOf(m) : nullptr;
}

void BM_TwistBeamSubstep(benchmark::State &state, const char *kind, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    LinkAxle *a = makeAxle(kind, integrator, inf, tire);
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
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, Explicit, "TwistBeam", "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, ExtendExplicit, "TwistBeamExtend", "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, LEIF, "TwistBeam", "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamSubstep, ExtendLEIF, "TwistBeamExtend", "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_TwistBeamCycle(benchmark::State &state, const char *kind, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    LinkAxle *a = makeAxle(kind, integrator, inf, tire);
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
BENCHMARK_CAPTURE(BM_TwistBeamCycle, Explicit, "TwistBeam", "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, ExtendExplicit, "TwistBeamExtend", "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, LEIF, "TwistBeam", "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_TwistBeamCycle, ExtendLEIF, "TwistBeamExtend", "LEIF")->Unit(benchmark::kMicrosecond);

void BM_TwistBeamCreation(benchmark::State &state, const char *kind, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        LinkAxle *a = makeAxle(kind, integrator, inf, tire);
        if (a == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(a->ax.JacQ[0]);
        state.counters["evaluations"] = a->solver.nIterationTot;
        dropAxle(inf, tire);
    }
}
BENCHMARK_CAPTURE(BM_TwistBeamCreation, Explicit, "TwistBeam", "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, ExtendExplicit, "TwistBeamExtend", "Explicit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, LEIF, "TwistBeam", "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_TwistBeamCreation, ExtendLEIF, "TwistBeamExtend", "LEIF")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
