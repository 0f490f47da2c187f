// The identification scan of a 50 MB library file whose identification stands at its end, after
// bytes like a program's (many a 'D' among them).
#include "TireTNOMF61.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string makeFile()
{
    const std::string path = "/tmp/vq_bench_tno_ident_" + std::to_string(getpid()) + ".dll";
    FILE *f = std::fopen(path.c_str(), "wb");
    std::string block(1 << 20, '\0');
    unsigned x = 12345;
    for (char &c : block) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    for (int i = 0; i < 50; i++)
        std::fwrite(block.data(), 1, block.size(), f);
    std::fputs("DELFT-TYRE MF-Tyre/MF-Swift 6.2 (64 bit)", f);
    std::fclose(f);
    return path;
}

void BM_TNOScanIdent50MB(benchmark::State &state)
{
    static const std::string path = makeFile();
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        char version[TNO_VERSION_SIZE];
        benchmark::DoNotOptimize(TNO_ScanIdent(f, version));
        std::fclose(f);
        if (std::string(version) != "6.2")
            state.SkipWithError("identification not found");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * (50 << 20));
}
BENCHMARK(BM_TNOScanIdent50MB)->Unit(benchmark::kMillisecond);

} // namespace
