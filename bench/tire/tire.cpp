// Tire evaluation as the tire shell calls it every step: the kind's Calc on a tire interface record
// whose slips wander a little from step to step, as they do while driving. MF 6.1 with combined
// slip and turn slip (with and without relaxation), alone and a car's four tires in one call (the
// time given per tire), and RTTire with linear maps.
#include "Tire.h"

#include "LinMap2D.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

tInfos *params(const std::string &text)
{
    tInfos *inf = InfoNew();
    const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
    InfoReadMem(nullptr, inf, all.c_str(), all.size());
    return inf;
}

tTireIF drivingState(double r)
{
    tTireIF IF;
    std::memset(&IF, 0, sizeof IF);
    IF.P_v0_W[0] = 20;
    IF.Rim_rotv = 20.6 / r;
    IF.Frc_W[2] = 4200;
    IF.muRoad = 1;
    IF.rLoaded = 0.29;
    IF.InclinAngle = 0.02;
    IF.Rim_turnv = 0.3;
    IF.CalcMode = TireCalcSim;
    return IF;
}

// Runs Calc with a slip angle and a wheel speed that vary over the loop.
template <class Calc> void runTire(benchmark::State &state, void *inst, Calc calc)
{
    const double r = static_cast<const tTireHead *>(inst)->KinRollRadius;
    tTireIF IF = drivingState(r);
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        const double s = std::sin(phase);
        IF.P_v0_W[1] = 2 * s;
        IF.Rim_rotv = (20 + 1.5 * s) / r;
        IF.Frc_W[2] = 4200;
        calc(inst, &IF, 0.001);
        benchmark::DoNotOptimize(IF.Trq_W[2]);
    }
    state.counters["allocs/eval"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
}

void BM_MF61CombinedTurnSlip(benchmark::State &state)
{
    const std::string text = "FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = mf61_b.tir\nModel.USE_MODE = " +
                             std::to_string(state.range(0)) + "\n";
    tInfos *inf = params(text);
    void *t = MagicFormula_New_61(inf, VQ_TIRE_DATA_DIR, 0, 1, 0);
    if (t == nullptr) {
        state.SkipWithError("MF61 tire not created");
        InfoDelete(inf);
        return;
    }
    runTire(state, t, MagicFormula_Calc);
    MagicFormula_Delete(t);
    InfoDelete(inf);
}
BENCHMARK(BM_MF61CombinedTurnSlip)->Arg(5)->Arg(15); // USE_MODE: without and with relaxation

// The four tires of a car (front left, front right, rear left, rear right) stepped together, each
// at its own slips, as the tire shell steps them; "per_tire" is the time of one tire's evaluation.
void BM_MF61CombinedTurnSlip4(benchmark::State &state)
{
    const std::string text = "FileIdent = Velmotra-Tire-MF61 1\nAdamsPropertyFile = mf61_b.tir\nModel.USE_MODE = " +
                             std::to_string(state.range(0)) + "\n";
    tInfos *inf[4];
    void *t[4];
    tTireIF IF[4];
    tTireIF *ifs[4];
    for (int i = 0; i < 4; ++i) {
        inf[i] = params(text); // a kind's New writes into its parameters
        t[i] = MagicFormula_New_61(inf[i], VQ_TIRE_DATA_DIR, i, i % 2 == 0 ? 0 : 1, 0);
        if (t[i] == nullptr) {
            state.SkipWithError("MF61 tire not created");
            for (int k = 0; k < i; ++k)
                MagicFormula_Delete(t[k]);
            for (int k = 0; k <= i; ++k)
                InfoDelete(inf[k]);
            return;
        }
        IF[i] = drivingState(static_cast<const tTireHead *>(t[i])->KinRollRadius);
        ifs[i] = &IF[i];
    }
    const double r = static_cast<const tTireHead *>(t[0])->KinRollRadius;
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        for (int i = 0; i < 4; ++i) {
            const double s = std::sin(phase + 0.4 * i);
            IF[i].P_v0_W[1] = (i < 2 ? 2 : 1.5) * s;
            IF[i].Rim_rotv = (20 + 1.5 * s) / r;
            IF[i].Frc_W[2] = i < 2 ? 4200 : 3400;
        }
        MagicFormula_CalcN(t, ifs, 4, 0.001);
        benchmark::DoNotOptimize(IF[3].Trq_W[2]);
    }
    const long allocs = benchAllocations.load() - before; // before the counters' own allocations
    state.counters["per_tire"] =
        benchmark::Counter(4.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["allocs/eval"] = benchmark::Counter(double(allocs) / (4.0 * double(state.iterations())));
    for (int i = 0; i < 4; ++i) {
        MagicFormula_Delete(t[i]);
        InfoDelete(inf[i]);
    }
}
BENCHMARK(BM_MF61CombinedTurnSlip4)->Arg(5)->Arg(15);

// A characteristic file of five linear maps (load x slip, 6 x 41 points) in a scratch directory.
std::string writeRTFile()
{
    std::vector<float> loads = {0, 1500, 3000, 4500, 6000, 9000}, slips;
    for (int i = 0; i <= 40; ++i)
        slips.push_back(-1 + i * 0.05f);
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("bench_tire_" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(dir);
    FILE *fp = std::fopen((dir + "/rt.bin").c_str(), "wb");
    unsigned char head[180] = {};
    const int magic = int(0x88223303u), version = 2, kind = 1;
    std::memcpy(head, &magic, 4);
    std::memcpy(head + 4, "KVT-TIRE/RT", 12);
    std::memcpy(head + 84, &version, 4);
    std::memcpy(head + 168, &kind, 4);
    std::memset(head + 172, 1, 5);
    std::fwrite(head, 1, sizeof head, fp);
    for (int slot = 0; slot < 5; ++slot) {
        std::vector<float> z;
        for (float s : slips)
            for (float fz : loads)
                z.push_back(fz * (slot == 4 ? 0.02f : 1.2f) * s / (1 + 3 * std::fabs(s)));
        tLinMap2D *lm = LM2DInit(loads.data(), int(loads.size()), slips.data(), int(slips.size()), z.data(), 0, 1);
        LM2DWrite(fp, lm);
        LM2DDelete(lm);
    }
    std::fclose(fp);
    return dir;
}

void BM_RTTire(benchmark::State &state)
{
    const std::string dir = writeRTFile();
    tInfos *inf = params("FileIdent = Velmotra-Tire-RTTire 3\nBinFName = rt.bin\nmuRoad = 1\n"
                         "TurnSlip.MzMax = 40\nTurnSlip.cMz = 200\nTurnSlip.Alpha2Mz = 1\n");
    void *t = Tire_RT_New(inf, dir.c_str(), 0, 1, 0);
    std::filesystem::remove_all(dir);
    if (t == nullptr) {
        state.SkipWithError("RTTire not created");
        InfoDelete(inf);
        return;
    }
    runTire(state, t, Tire_RT_Calc);
    Tire_RT_Delete(t);
    InfoDelete(inf);
}
BENCHMARK(BM_RTTire);

} // namespace
