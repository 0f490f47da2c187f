// The McPherson multibody axle of the chassis test data on the default car's front axle: one
// substep of its equations with the force elements (explicit and LEIF, targets 10 and 15 us), a
// cycle as the axle runs it at its oversampling rate, and its creation with the rest solution and
// the kinematics and compliance maps at the default node counts (target 1 s).
#include "McPhersonPriv.h"
#include "axle_bench.h"

#include <benchmark/benchmark.h>

namespace {

using vq::mcpherson::tSuspMBSModel;
using axlebench::dropAxle;

// The default car with the McPherson front axle; the axle, or null after an error.
tSuspMBSModel *makeAxle(const char *integrator, tInfos *&inf, tInfos *&tire)
{
    return static_cast<tSuspMBSModel *>(
        axlebench::makeAxle("McPherson", true, integrator, {{"SuspF.Spring.l0", "0.3734"}}, inf, tire));
}

void BM_McPhersonSubstep(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    tSuspMBSModel *m = makeAxle(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    const double dt = 0.001 / m->OSR.OSRate;
    axlebench::driveLoop(state, "allocs/step", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        vq::mcpherson::McPherson_Calc_Step(m, &L, &R, 1, dt);
        benchmark::DoNotOptimize(L.Kin[SuspKin_tz]);
    });
    state.counters["substeps/cycle"] = m->OSR.OSRate;
    dropAxle(inf, tire);
}
BENCHMARK_CAPTURE(BM_McPhersonSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
void BM_McPhersonCycle(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    tSuspMBSModel *m = makeAxle(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    axlebench::driveLoop(state, "allocs/cycle", [&](tSuspKnCIF &L, tSuspKnCIF &R) {
        McPherson_Calc(m, &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    });
    dropAxle(inf, tire);
}
BENCHMARK_CAPTURE(BM_McPhersonCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

void BM_McPhersonCreation(benchmark::State &state, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        tSuspMBSModel *m = makeAxle(integrator, inf, tire);
        if (m == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(m->JacQ[0]);
        state.counters["evaluations"] = vq::mcpherson::solverOf(m).nIterationTot;
        dropAxle(inf, tire);
    }
}
BENCHMARK_CAPTURE(BM_McPhersonCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
