// The FourLink and FourLinkExtend multibody axles of the chassis test data on the default car's rear
// axle: one substep of their equations with the force elements (explicit and LEIF; targets 10 and
// 14 us for FourLink, 13 and 18 us for FourLinkExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "FourLinkAxle.h"
#include "FourLinkExtendAxle.h"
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

void substep(benchmark::State &state, const char *kind, const char *integrator)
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
void BM_FourLinkSubstep(benchmark::State &state, const char *integrator)
{
    substep(state, "FourLink", integrator);
}
void BM_FourLinkExtendSubstep(benchmark::State &state, const char *integrator)
{
    substep(state, "FourLinkExtend", integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void cycle(benchmark::State &state, const char *kind, const char *integrator)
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
void BM_FourLinkCycle(benchmark::State &state, const char *integrator)
{
    cycle(state, "FourLink", integrator);
}
void BM_FourLinkExtendCycle(benchmark::State &state, const char *integrator)
{
    cycle(state, "FourLinkExtend", integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FourLinkExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void creation(benchmark::State &state, const char *kind, const char *integrator)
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
        state.counters["OSRate"] = a->ax.OSR.OSRate;
        dropAxle(inf, tire);
    }
}
void BM_FourLinkCreation(benchmark::State &state, const char *integrator)
{
    creation(state, "FourLink", integrator);
}
void BM_FourLinkExtendCreation(benchmark::State &state, const char *integrator)
{
    creation(state, "FourLinkExtend", integrator);
}
BENCHMARK_CAPTURE(BM_FourLinkCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FourLinkExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
