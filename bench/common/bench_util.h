// bench_util.h — small pieces the benchmarks share: a log hook that keeps the expected set-up
// refusals quiet, whole files written and read, and a step measured with its allocations.
#pragma once

#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <type_traits>

namespace benchutil {

// The phase of inputs that wander from step to step: one round in 629 steps.
inline void nextPhase(double &phase)
{
    phase += 0.01;
    if (phase > 6.283)
        phase = 0;
}

// No Zaf server here: its refusals are expected.
inline int quiet(int, const char *, int)
{
    return 1;
}

inline void writeFile(const std::string &path, const std::string &text)
{
    if (FILE *f = std::fopen(path.c_str(), "w")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The whole file, empty when it cannot be read.
inline std::string slurp(const std::string &path)
{
    std::string s;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

// The step timed and its allocations per step counted; a component that could not be created
// stops the benchmark with `what`.
template <class F>
void measure(benchmark::State &state, bool ok, F step, const char *what = "the component could not be created")
{
    if (!ok) {
        state.SkipWithError(what);
        return;
    }
    const long before = benchAllocations.load();
    for (auto _ : state) {
        if constexpr (std::is_void_v<decltype(step())>)
            step();
        else
            benchmark::DoNotOptimize(step());
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

} // namespace benchutil
