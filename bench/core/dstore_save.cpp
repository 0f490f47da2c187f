// Per-cycle cost of storing while the main loop writes the result file itself (the default): one
// sample vector of 20 or 440 doubles a cycle, gathered and written in pieces, as a command-line
// run with "-dstore" stores its results. The 440 lie apart from each other, as the models'
// quantities do. The file goes to a temporary directory and is removed.
#include "DStore.h"
#include "DataDict.h"
#include "VQThread.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void BM_DStoreSaveInline(benchmark::State &state)
{
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vq_bench_dstore_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    VQTh_Init();
    DDictInit();
    DStoreInit();
    const size_t n = size_t(state.range(0)), spacing = n > 20 ? 9 : 1;
    std::vector<double> values(n * spacing);
    tDDefPrefix *p = DDefaultCreate("Save.");
    for (size_t k = 0; k < n; ++k)
        DDefDouble(p, ("v" + std::to_string(k)).c_str(), "m", &values[k * spacing], DVA_None);
    DDefaultDelete(p);
    DDictSelect("Save.*");
    tDStore *store = DStoreCreate();
    DStoreSetFile(store, (dir / "save.erg").c_str());
    DStoreSetMaxFileSize(64);
    if (DStoreSelectionComplete(store) != 0 || DStoreSaveBegin(store, 0, -1) != 0)
        state.SkipWithError("storing does not start");
    for (auto _ : state) {
        values[0] += 1;
        benchmark::DoNotOptimize(DStorePutVec(store));
        if (!DStoreActive(store)) {   // the file is full: the next one
            state.PauseTiming();
            DStoreSaveBegin(store, 0, -1);
            state.ResumeTiming();
        }
    }
    DStoreSaveEnd(store, 1);
    DStoreDelete(store);
    DStoreUninit();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DStoreSaveInline)->Arg(20)->Arg(440);

} // namespace
