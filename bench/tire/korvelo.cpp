// Korvelo speed: one step of a library tire on the synthetic data set at 20 m/s and 4 kN while its
// slips wander a little from step to step as they do while driving (warm-started contact solve,
// slip relaxation, heat balance); and one step of a TASS_MF tire on the tests' stand-in library,
// which measures the kind's call overhead around the entry.
#include "Korvelo.h"
#include "SimCore.h"
#include "Tire.h"

#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

void BM_KorveloStep(benchmark::State &state)
{
    const int h = korvelo_init(VQ_KORVELO_DATA, 0);
    if (h < 0) {
        state.SkipWithError(korvelo_errstr());
        return;
    }
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    double out[12], phase = 0, time = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        const double s = std::sin(phase);
        time += 0.001;
        IF.P_v0_W[0] = 20;
        IF.P_v0_W[1] = 0.6 * s;
        korvelo_use(h, &IF, out, 0, 0, 0, 0.001, (20 + 0.4 * s) / 0.31, 2.2, 4000 + 300 * s, 0.01, 1, 20, 20, time, 0);
        benchmark::DoNotOptimize(out[1]);
    }
    state.counters["allocs/step"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    korvelo_end(h);
}
BENCHMARK(BM_KorveloStep);
// The same over exactly two rounds of the wandering slips (629 steps each), so that instruction
// counts of two builds cover the same steps.
BENCHMARK(BM_KorveloStep)->Name("BM_KorveloStep/TwoRounds")->Iterations(1258);

// A car's four tires in one step: left and right sides, front tires steered, loads shifting
// between the axles and sides with the wandering slips as in a weave.
void BM_KorveloFourTires(benchmark::State &state)
{
    int h[4];
    for (int i = 0; i < 4; i++) {
        h[i] = korvelo_init(VQ_KORVELO_DATA, i % 2);
        if (h[i] < 0) {
            state.SkipWithError(korvelo_errstr());
            return;
        }
    }
    tTireIF IF[4];
    std::memset(IF, 0, sizeof IF);
    double out[4][12], phase = 0, time = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        const double s = std::sin(phase);
        time += 0.001;
        for (int i = 0; i < 4; i++) {
            const double side = i % 2 ? -1 : 1, front = i < 2 ? 1 : 0;
            IF[i].P_v0_W[0] = 20;
            IF[i].P_v0_W[1] = (0.4 + 0.3 * front) * s;
            korvelo_use(h[i], &IF[i], out[i], 0, 0, 0, 0.001, (20 + 0.4 * s * side) / 0.31, 2.2,
                        (front ? 4300 : 3700) + 400 * s * side, 0.01 * side, 1, 20, 20, time, 0);
        }
        benchmark::DoNotOptimize(out[0][1]);
        benchmark::DoNotOptimize(out[3][1]);
    }
    state.counters["allocs/step"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    for (int i = 0; i < 4; i++)
        korvelo_end(h[i]);
}
BENCHMARK(BM_KorveloFourTires);

#ifdef VQ_FAKE_MFTYRE
void BM_TassMFStep(benchmark::State &state)
{
    const std::string simText =
        std::string("#INFOFILE1.1 - Do not remove this line!\nTASS_MF.LibPath = ") + VQ_FAKE_MFTYRE + "\n";
    const std::string tireText = "#INFOFILE1.1 - Do not remove this line!\nFileIdent = Velmotra-Tire-TASS_MF 1\n"
                                 "AdamsPropertyFile = Compact_205_60R15.tir\n";
    tInfos *sim = InfoNew(), *inf = InfoNew();
    InfoReadMem(nullptr, sim, simText.c_str(), simText.size());
    InfoReadMem(nullptr, inf, tireText.c_str(), tireText.size());
    SimCore.SimParam = sim;
    void *t = Tire_TASS_MF_New(inf, VQ_EXAMPLES_DIR "/QuickStart/Data/Tire", 0, 1, 0);
    if (t == nullptr) {
        state.SkipWithError("TASS_MF tire not created");
    } else {
        tTireIF IF;
        std::memset(&IF, 0, sizeof IF);
        IF.CalcMode = TireCalcPrepWhlPlane; // a mode whose road function answers without a road
        IF.WC_t_0[2] = 0.29;
        IF.WC_v_C[0] = 20;
        IF.Rim_rotv = 66;
        for (int k = 0; k < 3; k++)
            IF.C_Tr[k][k] = 1;
        const long before = benchAllocations.load();
        for (auto _ : state) {
            Tire_TASS_MF_Calc(t, &IF, 0.001);
            benchmark::DoNotOptimize(IF.FrcC[2]);
        }
        state.counters["allocs/step"] =
            benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
        Tire_TASS_MF_Delete(t);
    }
    SimCore.SimParam = nullptr;
    InfoDelete(inf);
    InfoDelete(sim);
}
BENCHMARK(BM_TassMFStep);
#endif

} // namespace
