// One simulation cycle of a TNO_MF61 tire (mode "SP Sim", one sub-step and four) around an entry
// that only fills the outputs: what the kind itself adds to the library's call, and its heap
// allocations per cycle, which must be 0.
#include "TireTNOMF61.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void entry(tTNO_MsgFunc, int *, int *, int *, double *, double *dis, double *, double *, double *, double *, double *,
           int *, double *, int *, double *, int *, char *, int64_t, tTNO_RoadFunc, int *, int *, double *ropar, int *,
           char *, int64_t, double *force, double *, double *, double *deqder, char *, int64_t, int *, double *varinf,
           int *, double *, int *, int32_t *, int *ierr)
{
    ropar[0] = 1;
    deqder[0] = 1;
    varinf[2] = 250000 * (0.3 - dis[2]);
    varinf[35] = 1;
    force[2] = varinf[2];
    *ierr = 0;
}

void BM_TNOCalcSim(benchmark::State &state)
{
    tTNO_MF61 t{};
    Tire_Head_Init(&t.Head);
    t.Head.TireNo = 0;
    t.OSRate = int(state.range(0));
    t.ndeqvr = 4;
    t.nvars = 40;
    t.nropar = 5;
    Tire_TNO_MF61_Realloc(&t);
    TNO_TYREMAIN = entry;
    tTireIF IF{};
    for (int k = 0; k < 3; k++)
        IF.C_Tr[k][k] = 1;
    IF.WC_t_0[2] = 0.29;
    IF.CalcMode = TireCalcSim;
    const long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(Tire_TNO_MF61_Calc(&t, &IF, 0.001));
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    TNO_TYREMAIN = nullptr;
    for (void *p : {(void *)t.deqvar, (void *)t.deqini, (void *)t.deqder, (void *)t.varinf, (void *)t.ropar})
        std::free(p);
}
BENCHMARK(BM_TNOCalcSim)->Arg(1)->Arg(4);

} // namespace
