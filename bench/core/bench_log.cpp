// Log calls from the real-time loop: a short line (written at once, or copied for the writer
// thread) and a warning of a class that drops it; a parameter lookup with iGetDbl. "allocs"
// counts heap allocations per call.
#include "Log.h"
#include "ParamGet.h"
#include "VQThread.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string logPath()
{
    return "/tmp/bench_log_" + std::to_string(getpid()) + ".log";
}

void openLog(bool writerThread)
{
    VQTh_Init();
    VQTh_AttribSet(VQThKind_Logging, VQThAttr_MultiThread, writerThread ? 1 : 0);
    setenv("LOG_BUF_SIZE", "16777216", 1);
    LogInit(logPath().c_str());
}

void closeLog()
{
    LogCleanup();
    VQTh_Cleanup();
    unlink(logPath().c_str());
}

void reportAllocs(benchmark::State &state, long before)
{
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
}

void BM_LogShortLine(benchmark::State &state)
{
    openLog(state.range(0) != 0);
    Log("warm up %d\n", 0);
    long before = benchAllocations.load();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Log("cycle %d done\n", i++));
    reportAllocs(state, before);
    closeLog();
}
BENCHMARK(BM_LogShortLine)->ArgName("writerThread")->Arg(0)->Arg(1);

void BM_LogSuppressedWarning(benchmark::State &state)
{
    openLog(false);
    LogDefineErrClass(40, ErrAction_Ignore, "Quiet", 0);
    LogWarnF(40, "warm up");
    long before = benchAllocations.load();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(LogWarnF(40, "tire %d overheated", i++));
    reportAllocs(state, before);
    closeLog();
}
BENCHMARK(BM_LogSuppressedWarning);

// A model reads a key of a parameter file the size of a real component file.
void BM_iGetDbl(benchmark::State &state)
{
    LogInitSingleThread("@LogBuffer@");
    tInfos *inf = InfoNew();
    for (int i = 0; i < 400; i++)
        InfoSetStrF(inf, ("Group" + std::to_string(i % 20) + ".Key" + std::to_string(i)).c_str(), "%g", i * 0.5);
    const char *key = "Group7.Key207";
    benchmark::DoNotOptimize(iGetDbl(inf, key));
    long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(iGetDbl(inf, key));
    reportAllocs(state, before);
    InfoDelete(inf);
    LogCleanup();
}
BENCHMARK(BM_iGetDbl);

} // namespace
