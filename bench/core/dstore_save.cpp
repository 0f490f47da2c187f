// Per-cycle cost of storing while the main loop writes the result file itself (the default): one
// sample vector of 20 or 440 doubles a cycle, gathered and written in pieces, as a command-line
// run with "-dstore" stores its results. The 440 lie apart from each other, as the models'
// quantities do. The file goes to a temporary directory and is removed. The time is mostly the
// kernel's write into the page cache; BM_DStoreBuffer measures the main loop's own share, the
// vectors kept in the buffer (history before a trigger) without a file, in a ring that stays in the
// cache as the inline writer's does.
#include "DStore.h"
#include "DataDict.h"
#include "VQThread.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The dictionary with n quantities "Save.v<k>" (spaced apart when there are many) and a store
// that selects them all; the file, when one is written, goes to dir.
struct Setup {
    explicit Setup(size_t n)
        : dir(std::filesystem::temp_directory_path() / ("vq_bench_dstore_" + std::to_string(getpid()))),
          spacing(n > 20 ? 9 : 1), values(n * spacing)
    {
        std::filesystem::create_directories(dir);
        VQTh_Init();
        DDictInit();
        DStoreInit();
        tDDefPrefix *p = DDefaultCreate("Save.");
        for (size_t k = 0; k < n; ++k)
            DDefDouble(p, ("v" + std::to_string(k)).c_str(), "m", &values[k * spacing], DVA_None);
        DDefaultDelete(p);
        DDictSelect("Save.*");
        store = DStoreCreate();
        DStoreSetFile(store, (dir / "save.erg").c_str());
    }
    ~Setup()
    {
        DStoreSaveEnd(store, 1);
        DStoreDelete(store);
        DStoreUninit();
        std::filesystem::remove_all(dir);
    }
    Setup(const Setup &) = delete;
    Setup &operator=(const Setup &) = delete;
    std::filesystem::path dir;
    size_t spacing;
    std::vector<double> values;
    tDStore *store = nullptr;
};

void BM_DStoreSaveInline(benchmark::State &state)
{
    Setup s(size_t(state.range(0)));
    DStoreSetMaxFileSize(64);
    if (DStoreSelectionComplete(s.store) != 0 || DStoreSaveBegin(s.store, 0, -1) != 0)
        state.SkipWithError("storing does not start");
    for (auto _ : state) {
        s.values[0] += 1;
        benchmark::DoNotOptimize(DStorePutVec(s.store));
        if (!DStoreActive(s.store)) { // the file is full: the next one
            state.PauseTiming();
            DStoreSaveBegin(s.store, 0, -1);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_DStoreSaveInline)->Arg(20)->Arg(440);

void BM_DStoreBuffer(benchmark::State &state)
{
    Setup s(size_t(state.range(0)));
    DStoreSetBufSize(s.store, 64);
    if (DStoreSelectionComplete(s.store) != 0)
        state.SkipWithError("storing does not start");
    for (auto _ : state) {
        s.values[0] += 1;
        benchmark::DoNotOptimize(DStorePutVec(s.store));
    }
}
BENCHMARK(BM_DStoreBuffer)->Arg(20)->Arg(440);

} // namespace
