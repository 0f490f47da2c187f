// KVTTire speed: the kind's step on the Compact's grid tire (road contact on flat ground, slips,
// characteristics, lags, friction limit, frames) while its slips wander a little from step to step
// as they do while driving; and a grid tire file of two- or three-input grids loaded into the tire
// pool and released again, with the file's size as the bytes processed.
#include "KVTTire.h"
#include "Tire.h"

#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

tInfos *params(const std::string &text)
{
    tInfos *inf = InfoNew();
    const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
    InfoReadMem(nullptr, inf, all.c_str(), all.size());
    return inf;
}

void BM_KVTTireStep(benchmark::State &state)
{
    tInfos *inf = params("FileIdent = Velmotra-Tire-KVTTIRE 2\nITFName = compact_205_60R15.itf\n");
    void *t = Tire_KVT_New(inf, VQ_KVTTIRE_DATA_DIR, 0, 1, 0);
    if (t == nullptr) {
        state.SkipWithError("KVTTIRE tire not created");
        InfoDelete(inf);
        return;
    }
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    // A wheel centre 0.295 m above flat ground (about 3.9 kN), slightly cambered, at 20 m/s.
    const double g = 0.02;
    IF.C_Tr[0][0] = 1;
    IF.C_Tr[1][1] = IF.C_Tr[2][2] = std::cos(g);
    IF.C_Tr[1][2] = -std::sin(g);
    IF.C_Tr[2][1] = std::sin(g);
    IF.WC_t_0[2] = 0.295;
    IF.WC_v_C[0] = 20;
    IF.WC_omega_C[2] = 0.3;
    IF.CalcMode = TireCalcSim;
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        const double s = std::sin(phase);
        IF.WC_v_C[1] = 2 * s;
        IF.Rim_rotv = (20 + 1.5 * s) / 0.304;
        Tire_KVT_Calc(t, &IF, 0.001);
        benchmark::DoNotOptimize(IF.TrqC[2]);
    }
    state.counters["allocs/eval"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    Tire_KVT_Delete(t);
    InfoDelete(inf);
}
BENCHMARK(BM_KVTTireStep);
// The same over exactly two rounds of the wandering slips (629 steps each), so that instruction
// counts of two builds cover the same steps.
BENCHMARK(BM_KVTTireStep)->Name("BM_KVTTireStep/TwoRounds")->Iterations(1258);

// A grid tire file of Fx and of Fy, Mz and Mx: 21 loads, 101 slips and 11 inclinations, or with
// two inputs 41 loads and 401 slips.
std::string writeGridFile(int ndim)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_kvttire_" + std::to_string(getpid()) + ".itf")).string();
    FILE *fp = std::fopen(path.c_str(), "w");
    std::fprintf(fp, "**MODELPARAMETERS\nOVALLDIA                                          0.627\n");
    const int n[3] = {ndim == 3 ? 21 : 41, ndim == 3 ? 101 : 401, ndim == 3 ? 11 : 1};
    const char *blocks[2][3] = {{"FXC       Longitudinal Force            N", nullptr, nullptr},
                                {"FYC       Lateral Force                 N",
                                 "MZC       Aligning Torque               N",
                                 "MXC       Camber Torque                 N"}};
    for (int b = 0; b < 2; b++) {
        std::fprintf(fp, "\n**MODELDEFINITION\n\nMODELREF  KVT-TIRE                                4.3       KVT\n");
        for (const char *c : blocks[b])
            if (c != nullptr)
                std::fprintf(fp, "%s\n", c);
        const double slip = b == 0 ? 1.0 : 0.5;
        if (ndim == 3)
            std::fprintf(fp,
                         "\n**MODELCOEFFICIENTS\n\niaddparam  = 0\nrho   =  0.000e+00\nndim  = 3\n"
                         "n_val =   %d   %d   %d\n\nx_val_min    [1 ... ndim] = %e %e %e \n"
                         "x_val_max    [1 ... ndim] = %e %e %e \n\n",
                         n[0], n[1], n[2], 0.0, -slip, -0.2, 10000.0, slip, 0.2);
        else
            std::fprintf(fp,
                         "\n**MODELCOEFFICIENTS\n\niaddparam  = 0\nrho   =  0.000e+00\nndim  = 2\n"
                         "n_val =   %d   %d\n\nx_val_min    [1 ... ndim] = %e %e \n"
                         "x_val_max    [1 ... ndim] = %e %e \n\n",
                         n[0], n[1], 0.0, -slip, 10000.0, slip);
        for (int grid = 0; grid < (b == 0 ? 1 : 3); grid++) {
            std::fprintf(fp, "f_values\n\n");
            int onLine = 0;
            for (int i = 0; i < n[0]; i++)
                for (int j = 0; j < n[1]; j++)
                    for (int k = 0; k < n[2]; k++) {
                        const double fz = 10000.0 * i / (n[0] - 1), s = -slip + 2 * slip * j / (n[1] - 1);
                        const double c = ndim == 3 ? -0.2 + 0.04 * k : 0;
                        std::fprintf(fp, "%e ", fz * std::sin(1.5 * std::atan(10 * s)) * (1 + (grid + 1) * c));
                        if (++onLine == 5) {
                            std::fprintf(fp, "\n");
                            onLine = 0;
                        }
                    }
            std::fprintf(fp, "\n\n");
        }
    }
    std::fprintf(fp, "**END\n");
    std::fclose(fp);
    return path;
}

void BM_KVTTireLoadGridFile(benchmark::State &state)
{
    const std::string path = writeGridFile((int)state.range(0));
    const auto bytes = (int64_t)std::filesystem::file_size(path);
    for (auto _ : state) {
        tITTire *t = TireCreate(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (t == nullptr) {
            state.SkipWithError("grid tire not read");
            break;
        }
        TireDelete(t); // the file's last tire: the pool entry goes with it
    }
    state.SetBytesProcessed(bytes * (int64_t)state.iterations());
    state.counters["file_MB"] = double(bytes) / 1e6;
    std::filesystem::remove(path);
}
BENCHMARK(BM_KVTTireLoadGridFile)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond); // inputs per grid

} // namespace
