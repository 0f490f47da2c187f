// The McPherson and McPhersonExtend multibody axles of the chassis test data on the default car's
// front axle: one substep of their equations with the force elements (explicit and LEIF; targets
// 10 and 15 us for McPherson, 12 and 16 us for McPhersonExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "McPhersonExtendPriv.h"
#include "McPhersonPriv.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

using vq::mcpherson::tSuspMBSModel;
using ExtAxle = vq::mcphext::tSuspMBSModel;
using axlebench::dropAxle;

// The default car with the kind's axle on its front; the axle, or null after an error.
template <class M> M *makeAxle(const char *integrator, tInfos *&inf, tInfos *&tire)
{
    return static_cast<M *>(axlebench::makeAxle(vq::mcpherson::Kind<M>::Name, true, integrator,
                                                {{"SuspF.Spring.l0", "0.3734"}}, inf, tire));
}

template <class M> void substep(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    M *m = makeAxle<M>(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    const double dt = 0.001 / m->OSR.OSRate;
    axlebench::driveLoop(state, "allocs/step", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        vq::mcpherson::calcStep(m, &L, &R, 1, dt);
        benchmark::DoNotOptimize(L.Kin[SuspKin_tz]);
    });
    state.counters["substeps/cycle"] = m->OSR.OSRate;
    dropAxle(inf, tire);
}

void BM_McPhersonSubstep(benchmark::State &state, const char *integrator)
{
    substep<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendSubstep(benchmark::State &state, const char *integrator)
{
    substep<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
template <class M> void cycle(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    M *m = makeAxle<M>(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    axlebench::driveLoop(state, "allocs/cycle", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        vq::mcpherson::calcCycle(m, &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    });
    dropAxle(inf, tire);
}
void BM_McPhersonCycle(benchmark::State &state, const char *integrator)
{
    cycle<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendCycle(benchmark::State &state, const char *integrator)
{
    cycle<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

template <class M> void creation(benchmark::State &state, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        M *m = makeAxle<M>(integrator, inf, tire);
        if (m == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(m->JacQ[0]);
        state.counters["evaluations"] = vq::mcpherson::solverOf(m).nIterationTot;
        state.counters["OSRate"] = m->OSR.OSRate;
        dropAxle(inf, tire);
    }
}
void BM_McPhersonCreation(benchmark::State &state, const char *integrator)
{
    creation<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendCreation(benchmark::State &state, const char *integrator)
{
    creation<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
