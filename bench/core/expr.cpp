// Run-time expressions in the cycle: evaluation of a condition on four declared quantities, of a
// filter and a history with their per-call memory, of an assignment that goes through direct
// variable access, and the compilation of a condition. "allocs" counts heap allocations per
// evaluation.
#include "DataDict.h"
#include "Log.h"
#include "UDF.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

namespace {

double qa = 1.5, qb = 0.5, qc = 0.3, qd = 2, out = 0;
int qi = 7;

void declare()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // No Zaf server runs here: the dictionary keeps the entries it cannot publish; its complaints
    // are not what is measured.
    LogOutputHook = [](int, const char *, int) { return 1; };
    DDictInit();
    DDefDouble(nullptr, "B.a", "", &qa, DVA_IO_Out);
    DDefDouble(nullptr, "B.b", "", &qb, DVA_IO_Out);
    DDefDouble(nullptr, "B.c", "", &qc, DVA_IO_Out);
    DDefDouble(nullptr, "B.d", "", &qd, DVA_IO_Out);
    DDefDouble(nullptr, "B.out", "", &out, DVA_IO_Out);
    DDefInt(nullptr, "B.i", "", &qi, DVA_IO_Out);
}

void evaluate(benchmark::State &state, const char *text)
{
    declare();
    tUDF *u = nullptr;
    if (UDF_Compile(&u, text, "bench") != 0 || u == nullptr) {
        state.SkipWithError("does not compile");
        return;
    }
    double v = 0;
    UDF_Eval(u, &v); // first evaluation outside the timing
    const long before = benchAllocations.load();
    for (auto _ : state) {
        UDF_Eval(u, &v);
        benchmark::DoNotOptimize(v);
    }
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
    UDF_Free(u);
}

void BM_Condition(benchmark::State &state)
{
    evaluate(state, "B.a*B.b+sin(B.c)>0.5 && B.d<3");
}
BENCHMARK(BM_Condition);

void BM_ConditionIntAndConstants(benchmark::State &state)
{
    evaluate(state, "B.i > 5 && (B.a - 1.5) * 2 <= 0.25 || !B.d");
}
BENCHMARK(BM_ConditionIntAndConstants);

void BM_FilterAndHistory(benchmark::State &state)
{
    evaluate(state, "LP1(B.a, 0.05) + hist(B.b, 100) + change(B.c)");
}
BENCHMARK(BM_FilterAndHistory);

void BM_AssignThroughDirectAccess(benchmark::State &state)
{
    evaluate(state, "B.out = B.a * 2 + B.b");
}
BENCHMARK(BM_AssignThroughDirectAccess);

void BM_Compile(benchmark::State &state)
{
    declare();
    for (auto _ : state) {
        tUDF *u = nullptr;
        UDF_Compile(&u, "B.a*B.b+sin(B.c)>0.5 && B.d<3", "bench");
        UDF_Free(u);
    }
}
BENCHMARK(BM_Compile);

} // namespace
