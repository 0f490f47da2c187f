// link_axle_bench.h — the benchmarks every link-axle kind of the chassis test data runs on the
// default car: one substep of its equations with the force elements, a cycle as the axle runs it at
// its oversampling rate, and its creation with the rest solution and the maps.
#pragma once

#include "LinkAxle.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace linkaxlebench {

using vq::linkaxle::LinkAxle;

// A kind's file on the front or rear axle with its spring's length l0, and the counters its
// benchmarks report beside the time.
struct Kind {
    const char *file;
    bool front;
    const char *springL0;
    bool cycleSubsteps = false;  // "substeps/cycle" with the cycle
    bool creationOSRate = false; // "OSRate" with the creation
};

inline LinkAxle *makeAxle(const Kind &k, const char *integrator, tInfos *&inf, tInfos *&tire)
{
    void *m = axlebench::makeAxle(k.file, k.front, integrator,
                                  {{k.front ? "SuspF.Spring.l0" : "SuspR.Spring.l0", k.springL0}}, inf, tire);
    return m != nullptr ? vq::linkaxle::axleOf(m) : nullptr;
}

inline void substep(benchmark::State &state, const Kind &k, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    LinkAxle *a = makeAxle(k, integrator, inf, tire);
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
    axlebench::dropAxle(inf, tire);
}

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
inline void cycle(benchmark::State &state, const Kind &k, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    LinkAxle *a = makeAxle(k, integrator, inf, tire);
    if (a == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    axlebench::driveLoop(state, "allocs/cycle", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        LinkAxle_Calc(a, &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    });
    if (k.cycleSubsteps)
        state.counters["substeps/cycle"] = a->ax.OSR.OSRate;
    axlebench::dropAxle(inf, tire);
}

inline void creation(benchmark::State &state, const Kind &k, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        LinkAxle *a = makeAxle(k, integrator, inf, tire);
        if (a == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(a->ax.JacQ[0]);
        state.counters["evaluations"] = a->solver.nIterationTot;
        if (k.creationOSRate)
            state.counters["OSRate"] = a->ax.OSR.OSRate;
        axlebench::dropAxle(inf, tire);
    }
}

} // namespace linkaxlebench

// A kind's six benchmarks: BM_<Name>Substep, BM_<Name>Cycle and BM_<Name>Creation, each with the
// explicit and the LEIF integrator.
#define VQ_LINKAXLE_BENCHMARKS(Name, kind)                                                                      \
    void BM_##Name##Substep(benchmark::State &state, const char *integrator)                                    \
    {                                                                                                           \
        linkaxlebench::substep(state, kind, integrator);                                                        \
    }                                                                                                           \
    BENCHMARK_CAPTURE(BM_##Name##Substep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);                 \
    BENCHMARK_CAPTURE(BM_##Name##Substep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);                         \
    void BM_##Name##Cycle(benchmark::State &state, const char *integrator)                                      \
    {                                                                                                           \
        linkaxlebench::cycle(state, kind, integrator);                                                          \
    }                                                                                                           \
    BENCHMARK_CAPTURE(BM_##Name##Cycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);                   \
    BENCHMARK_CAPTURE(BM_##Name##Cycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);                           \
    void BM_##Name##Creation(benchmark::State &state, const char *integrator)                                   \
    {                                                                                                           \
        linkaxlebench::creation(state, kind, integrator);                                                       \
    }                                                                                                           \
    BENCHMARK_CAPTURE(BM_##Name##Creation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3); \
    BENCHMARK_CAPTURE(BM_##Name##Creation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
