// Speed of the infofile reader and of key look-up: a generated 10 MB parameter file with 100,000
// number keys, tables and text keys is read (MB/s), then every number key is looked up (ns each).
#include "InfoUtils.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

// The text is kept after writing because its size gives the byte rate; keys lists the 100,000
// number keys in file order.
struct Fixture {
    std::string path;
    std::string text;
    std::vector<std::string> keys;
};

const Fixture &fixture()
{
    // The lambda runs once, on the first call, so generating the file stays outside every timed
    // loop. The fixed seed gives each run of the same build the same numbers.
    static Fixture f = [] {
        Fixture fx;
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> val(-1000.0, 1000.0);
        std::string &t = fx.text;
        // Room for 11,534,336 bytes, a little above the finished size, so appending does not have
        // to move the text.
        t.reserve(11 << 20);
        t += "#INFOFILE1.1 - Do not remove this line!\n# generated benchmark parameter file\n\n";
        char line[160];
        for (int g = 0; g < 1000; ++g) {
            std::snprintf(line, sizeof line, "# group %d\n", g);
            t += line;
            for (int k = 0; k < 100; ++k) {
                // The tens digit of k picks the Sub and the units digit the Param, which keeps all
                // names distinct: g = 2, k = 37 gives Group0002.Sub03.Param07.
                std::snprintf(line, sizeof line, "Group%04d.Sub%02d.Param%02d = %.9g\n", g, k / 10, k % 10, val(rng));
                t += line;
                std::snprintf(line, sizeof line, "Group%04d.Sub%02d.Param%02d", g, k / 10, k % 10);
                fx.keys.emplace_back(line);
            }
            for (int tk = 0; tk < 4; ++tk) {
                std::snprintf(line, sizeof line, "Group%04d.Table%d:\n", g, tk);
                t += line;
                // The first column rises in steps of 0.25 from 0 to 9.75; the other two are
                // random.
                for (int r = 0; r < 40; ++r) {
                    std::snprintf(line, sizeof line, "\t%10.4f %12.6f %12.6f\n", r * 0.25, val(rng), val(rng));
                    t += line;
                }
            }
            std::snprintf(line, sizeof line,
                          "Group%04d.Notes:\n\tFree text describing group %d\n\t\"  kept as written \"\n", g, g);
            t += line;
        }
        fx.path = "/tmp/vq_bench_info_10mb.info";
        FILE *fp = std::fopen(fx.path.c_str(), "wb");
        std::fwrite(t.data(), 1, t.size(), fp);
        std::fclose(fp);
        return fx;
    }();
    return f;
}

void BM_InfoRead(benchmark::State &state)
{
    const Fixture &fx = fixture();
    for (auto _ : state) {
        // Each pass reads into a new handle, so no keys from the pass before are present. Creating
        // it is timed, deleting it is not.
        tInfos *h = InfoNew();
        int rc = InfoRead(nullptr, h, fx.path.c_str());
        benchmark::DoNotOptimize(rc);
        state.PauseTiming();
        InfoDelete(h);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(fx.text.size()));
    state.counters["MB"] = static_cast<double>(fx.text.size()) / 1e6;
}
BENCHMARK(BM_InfoRead)->Unit(benchmark::kMillisecond);

void lookups(benchmark::State &state, bool shuffled)
{
    const Fixture &fx = fixture();
    tInfos *h = InfoNew();
    InfoRead(nullptr, h, fx.path.c_str());
    std::vector<const char *> keys;
    // The pointers refer to strings owned by the static fixture, which outlives this call and is
    // not changed.
    for (const std::string &k : fx.keys)
        keys.push_back(k.c_str());
    // Only the pointers are shuffled, with a fixed seed; the strings stay where they are in
    // memory.
    if (shuffled)
        std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    for (auto _ : state) {
        double sum = 0, v = 0;
        for (const char *k : keys) {
            InfoGetDbl(&v, h, k);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    // An iteration looks up all keys, so the time shown is for 100,000 look-ups: 10 ms would mean
    // 100 ns each. The item rate counts single look-ups.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(keys.size()));
    InfoDelete(h);
}

void BM_InfoGetDbl_FileOrder(benchmark::State &state)
{
    lookups(state, false);
}
void BM_InfoGetDbl_RandomOrder(benchmark::State &state)
{
    lookups(state, true);
}
BENCHMARK(BM_InfoGetDbl_FileOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InfoGetDbl_RandomOrder)->Unit(benchmark::kMillisecond);

} // namespace
