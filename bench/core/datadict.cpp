// Speed of the dictionary's per-cycle paths: copying one sample vector of 2,000 quantities into the
// storage ring, looking a quantity up by name in a dictionary of 5,000, and applying the write
// points of direct variable access when no write is pending.
#include "DataDict.h"
#include "Log.h"
#include "VQThread.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

// The six vectors from d to uc hold the 2,000 quantities of the sample vector (1000 + 400 + 300 +
// 100 + 100 + 100); others brings the dictionary to 5,000. The declarations hand over element
// addresses, so none of these vectors may be resized later.
struct Setup {
    std::vector<double> d = std::vector<double>(1000);
    std::vector<float> f = std::vector<float>(400);
    std::vector<int> i = std::vector<int>(300);
    std::vector<long long> ll = std::vector<long long>(100);
    std::vector<short> s = std::vector<short>(100);
    std::vector<unsigned char> uc = std::vector<unsigned char>(100);
    std::vector<double> others = std::vector<double>(3000);
    std::vector<std::string> names;
    tDStore *store = nullptr;

    Setup()
    {
        LogOutputHook = quiet;
        VQTh_Init();
        DDictInit();
        DStoreInit();
        tDDefPrefix *p = DDefaultCreate("Bench.");
        auto n = [&](const char *k, size_t x) {
            names.push_back(std::string("Bench.") + k + std::to_string(x));
            return std::string(k) + std::to_string(x);
        };
        // Every third one, d0 to d999, goes through DDefDouble4: 334 of the 1,000. All d
        // quantities carry DVA_DM, and as the first declared they take names[0] to names[999].
        for (size_t x = 0; x < d.size(); ++x)
            (x % 3 ? DDefDouble : DDefDouble4)(p, n("d", x).c_str(), "m", &d[x], DVA_DM);
        for (size_t x = 0; x < f.size(); ++x)
            DDefFloat(p, n("f", x).c_str(), "", &f[x], DVA_None);
        for (size_t x = 0; x < i.size(); ++x)
            DDefInt(p, n("i", x).c_str(), "", &i[x], DVA_None);
        for (size_t x = 0; x < ll.size(); ++x)
            DDefLLong(p, n("l", x).c_str(), "", &ll[x], DVA_None);
        for (size_t x = 0; x < s.size(); ++x)
            DDefShort(p, n("s", x).c_str(), "", &s[x], DVA_None);
        for (size_t x = 0; x < uc.size(); ++x)
            DDefUChar(p, n("u", x).c_str(), "", &uc[x], DVA_None);
        // The pattern does not match the Other.Module names declared next, so those enlarge the
        // dictionary but not the sample vector.
        DDictSelect("Bench.*");
        DDefaultDelete(p);
        p = DDefaultCreate("Other.Module.");
        for (size_t x = 0; x < others.size(); ++x)
            DDefDouble(p, n("q", x).c_str(), "", &others[x], DVA_None);
        DDefaultDelete(p);
        store = DStoreCreate();
        DStoreSelectionComplete(store);
        LogOutputHook = nullptr;
    }
};

// Built on the first call and shared by all benchmarks here, so whatever one of them leaves
// behind, such as pending write jobs, is met by the next.
Setup &setup()
{
    static Setup s;
    return s;
}

void BM_DStorePutVec2000(benchmark::State &state)
{
    Setup &s = setup();
    for (auto _ : state) {
        s.d[0] += 1;
        benchmark::DoNotOptimize(DStorePutVecNow(s.store));
    }
    state.counters["items"] = DStoreGetVecItems(s.store);
    state.counters["vecBytes"] = DStoreGetVecSize(s.store);
}
BENCHMARK(BM_DStorePutVec2000);

void BM_DDictGetEntry(benchmark::State &state)
{
    Setup &s = setup();
    size_t k = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DDictGetEntry(s.names[k].c_str()));
        // 977 shares no factor with the 5,000 names, so k visits every index before it repeats, in
        // wide jumps: 0, 977, up to 4885, then 862.
        k = (k + 977) % s.names.size();
    }
    state.counters["entries"] = DDictGetCount();
}
BENCHMARK(BM_DDictGetEntry);

void BM_DVAWritePointsNonePending(benchmark::State &state)
{
    setup();
    // Clears jobs left from earlier, since the loop must find none pending.
    DVA_QuantDelete("*");
    for (auto _ : state) {
        DVA_HandleWriteAccess(DVA_DM);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DVAWritePointsNonePending);

void BM_DVAWritePointWithJobsElsewhere(benchmark::State &state)
{
    Setup &s = setup();
    // These names are d0 to d19, declared with DVA_DM; the loop below serves DVA_VC, so the jobs
    // stay queued while it is timed.
    for (size_t x = 0; x < 20; ++x)
        DVA_WriteRequest(s.names[x].c_str(), 0, -1, 0, 0, 1); // twenty jobs at point DM
    for (auto _ : state) {
        DVA_HandleWriteAccess(DVA_VC);
        benchmark::ClobberMemory();
    }
    DVA_QuantDelete("*");
}
BENCHMARK(BM_DVAWritePointWithJobsElsewhere);

} // namespace
