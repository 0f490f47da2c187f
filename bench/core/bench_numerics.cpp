// Evaluation speed of linear maps and splines as the models use them each cycle: arguments that
// move a little from call to call (the cached interval search) and arguments in random order.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Numerics.h"
#include "alloc_count.h"

namespace {

// Times 1D and 2D linear maps and splines on tables of 20 points per axis. Each benchmark builds
// its table and its arguments first, then reads the allocation counter, and in the loop only
// evaluates and advances an index. The table is deleted after the counter has been reported.
constexpr int kPoints = 20;

// Arguments for one sweep: a slow drift across the range (the cycle-to-cycle case) or random.
std::vector<double> arguments(double lo, double hi, bool random)
{
    // The length has to stay 4096, a power of two, because the loops wrap their index with & 4095.
    std::vector<double> xs(4096);
    // The fixed seed gives the same random sequence in each run and for each call of this
    // function.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> any(lo, hi);
    // The drift starts mid-range and moves by at most 0.5 % of the range per call. From -1 to 20
    // that is about 0.1, less than most table intervals.
    for (size_t i = 0; i < xs.size(); ++i)
        xs[i] = random ? any(rng) : lo + (hi - lo) * (0.5 + 0.5 * std::sin(i * 0.01));
    return xs;
}

std::vector<float> explicitAxis(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    // For n = 20 the points are 0, 0.053, 0.21 and so on up to 19, with intervals growing from
    // 0.053 to 1.95. n has to be at least 2, or the division is 0 / 0.
    for (int i = 0; i < n; ++i)
        x[i] = float(i * i) / float(n - 1); // uneven spacing: an explicit axis
    return x;
}

void reportAllocs(benchmark::State &state, long before)
{
    state.counters["allocs/eval"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
}

void BM_LMEval(benchmark::State &state)
{
    const bool aequi = state.range(0), random = state.range(1);
    std::vector<float> x = explicitAxis(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i)
        y[i] = std::sin(float(i));
    tLinMap *lm = LMInit(x.data(), y.data(), kPoints, aequi);
    // Reaches 1 beyond both ends of the axis, so evaluation outside the table is timed as well.
    const std::vector<double> xs = arguments(-1, x.back() + 1, random);
    size_t i = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LMEval(lm, xs[i]));
        i = (i + 1) & 4095;
    }
    reportAllocs(state, before);
    LMDelete(lm);
}
BENCHMARK(BM_LMEval)->ArgNames({"aequi", "random"})->Args({1, 0})->Args({0, 0})->Args({0, 1});

void BM_LM2DEval(benchmark::State &state)
{
    const bool aequi = state.range(0), random = state.range(1);
    std::vector<float> x1 = explicitAxis(kPoints), x2 = explicitAxis(kPoints), z(kPoints * kPoints);
    // The first axis runs fastest: i = 3, j = 2 lands at index 43.
    for (int j = 0; j < kPoints; ++j)
        for (int i = 0; i < kPoints; ++i)
            z[i + j * kPoints] = std::sin(float(i)) * std::cos(float(j));
    tLinMap2D *lm = LM2DInit(x1.data(), kPoints, x2.data(), kPoints, z.data(), aequi, aequi);
    const std::vector<double> a = arguments(-1, x1.back() + 1, random), b = arguments(0, x2.back(), random);
    size_t i = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        // Both vectors come from the same sequence, so equal indices would move both arguments in
        // step. The factor 7 breaks this, and being odd it still reaches all 4096 entries.
        benchmark::DoNotOptimize(LM2DEval(lm, a[i], b[(i * 7) & 4095]));
        i = (i + 1) & 4095;
    }
    reportAllocs(state, before);
    LM2DDelete(lm);
}
BENCHMARK(BM_LM2DEval)->ArgNames({"aequi", "random"})->Args({1, 0})->Args({0, 0})->Args({0, 1});

void BM_SpEval(benchmark::State &state)
{
    const int mode = int(state.range(0));
    std::vector<double> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = double(i * i) / (kPoints - 1);
        y[i] = std::sin(double(i));
    }
    tSpline *sp = SpInit_d(x.data(), y.data(), kPoints, mode);
    const std::vector<double> xs = arguments(-1, x.back() + 1, false);
    size_t i = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SpEval_d(sp, xs[i]));
        i = (i + 1) & 4095;
    }
    reportAllocs(state, before);
    SpDelete_d(sp);
}
BENCHMARK(BM_SpEval)->ArgName("aequi")->Arg(1)->Arg(0);

void BM_Sp2DEval(benchmark::State &state)
{
    const int mode = int(state.range(0));
    std::vector<double> x(kPoints), z(kPoints * kPoints);
    for (int i = 0; i < kPoints; ++i)
        x[i] = double(i * i) / (kPoints - 1);
    for (int p = 0; p < kPoints * kPoints; ++p)
        z[p] = std::sin(0.1 * p);
    tSpline2D *sp = Sp2DInit_d(x.data(), kPoints, x.data(), kPoints, z.data(), mode, mode);
    const std::vector<double> a = arguments(-1, x.back() + 1, false);
    size_t i = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        // Both arguments come from one vector, so both axes are also evaluated beyond their ends.
        benchmark::DoNotOptimize(Sp2DEval_d(sp, a[i], a[(i * 7) & 4095]));
        i = (i + 1) & 4095;
    }
    reportAllocs(state, before);
    Sp2DDelete_d(sp);
}
BENCHMARK(BM_Sp2DEval)->ArgName("aequi")->Arg(1)->Arg(0);

} // namespace
