// Speed of the automatic transmission components at the powertrain's 0.2 ms sub-step (oversampling
// 5): the torque converter open, the dual-mass flywheel with its clutch engaged, and one step of
// each automatic gearbox kind in gear, its own clutch slipping; also the heap allocations per step,
// which must be 0.
#include "Clutch.h"
#include "DataDict.h"
#include "GearBox.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

constexpr double kDt = 0.0002;
using Keys = std::vector<std::pair<const char *, const char *>>;

// Has to run before a component is created by its kind name, since the kinds are registered here.
// The benchmarks share one process and its global powerTrain, so the static flag lets only the
// first call do the setup. The log hook is set first, which keeps the messages of the later steps
// quiet too.
void init()
{
    static bool done = false;
    if (done)
        return;
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    PowerTrain_Register_Components();
    VehicleStruct_Init();
    Vehicle.Cfg.Engine_rotv_max = 680;
    SimCore.State = SCState_Simulate;
    PowerTrain_Init();
    done = true;
}

// Builds the parameter set a component is created from. A value with a line break is stored as a
// text of several lines, as the tables are, and one without as a plain string. The caller owns the
// result and frees it with InfoDelete.
tInfos *params(const Keys &keys)
{
    tInfos *inf = InfoNew();
    for (const auto &[k, v] : keys) {
        if (std::string(v).find('\n') == std::string::npos) {
            InfoSetStr(inf, k, v);
            continue;
        }
        std::vector<std::string> lines;
        std::string s = v;
        // Splits at the line breaks: for "0 8e-5\n0.5 5e-5\n1 0" the first break is at 6, giving
        // "0 8e-5" and p = 7. The last line has no break after it, so the rest is taken and p
        // becomes npos, which ends the loop.
        for (size_t p = 0; p != std::string::npos;) {
            size_t q = s.find('\n', p);
            lines.push_back(s.substr(p, q == std::string::npos ? q : q - p));
            p = q == std::string::npos ? q : q + 1;
        }
        // The pointers are collected only once lines is complete, because a growing vector moves
        // its strings and would leave earlier c_str() pointers dangling. The null pointer marks
        // the end, as no count is passed.
        std::vector<const char *> ptrs;
        for (const std::string &l : lines)
            ptrs.push_back(l.c_str());
        ptrs.push_back(nullptr);
        InfoSetTxt(inf, k, ptrs.data());
    }
    return inf;
}

using benchutil::measure;

const char *const kKE = "0 8e-5\n0.5 5e-5\n1 0";
const char *const kMue = "0 2\n0.5 1.8\n0.85 1\n1 1";
// The second ratio, 2.1, is also the current ratio set in gearBoxBench for gear 2, so the two have
// to change together.
const char *const kGears = "3.5\n2.1\n1.4\n1.0\n0.8";

// Calc is named by the caller and must match the signature of the kind's calc function, as the
// cast below is unchecked. IF is deduced, which is why the callers put a plus before their
// lambdas: it turns them into the function pointer that keep needs. keep runs before every step
// and restores or advances the inputs.
template <class Calc, class IF>
void clutchBench(benchmark::State &state, const Keys &keys, double pos, IF &c, void (*keep)(IF &))
{
    init();
    tInfos *inf = params(keys);
    const bool ok = Clutch_New(inf) == 0;
    InfoDelete(inf);
    auto calc = reinterpret_cast<Calc>(powerTrain.PTClutch.Kind.Op[PTOp_Calc]);
    c.Pos = pos;
    measure(state, ok, [&] {
        keep(c);
        return calc(powerTrain.PTClutch.Inst, &c, kDt);
    });
}

void BM_ConverterStep(benchmark::State &state)
{
    static tPTClutch_IF c{};
    c.Inert_in = 0.15;
    c.Trq_in = 100;
    clutchBench<tPTClutch_CalcFunc>(
        state,
        {{"PowerTrain.Clutch.Kind", "Converter"},
         {"PowerTrain.Clutch.Adjust", "1"},
         {"PowerTrain.Clutch.k_E", kKE},
         {"PowerTrain.Clutch.mue", kMue}},
        0.45, c, +[](tPTClutch_IF &i) {
            i.rotv_in = 200;
            i.rotv_out = 120;
        });
}
BENCHMARK(BM_ConverterStep);

// Both sides start at speed 200, and the output angle advances by 200 * 0.0002 = 0.04 per step to
// stay consistent with that speed.
void BM_DMFStep(benchmark::State &state)
{
    static tPTClutch_IF c{};
    c.Inert_in = 0.15;
    c.Trq_in = 100;
    c.rotv_in = c.rotv_out = 200;
    clutchBench<tPTClutch_CalcFunc>(
        state, {{"PowerTrain.Clutch.Kind", "DMF"}, {"PowerTrain.Clutch.DMF.n_mass", "3"}}, 0, c,
        +[](tPTClutch_IF &i) { i.rot_out += 200 * kDt; });
}
BENCHMARK(BM_DMFStep);

void gearBoxBench(benchmark::State &state, const Keys &keys, double clutchPos, double iTrg)
{
    init();
    tInfos *inf = params(keys);
    const bool ok = GearBox_New(inf) == 0;
    InfoDelete(inf);
    static tPTGearBox_IF g;
    // The record is static and the benchmark library may call a benchmark function several times,
    // so it is cleared to start each run from the same state.
    g = tPTGearBox_IF{};
    g.GearNoTrg = g.GearNo = 2;
    g.GearNoTrg_dis = 3;
    g.i = 2.1;
    g.i_trg = iTrg;
    g.Inert_in = 0.15;
    g.Trq_in = 100;
    // At ratio 2.1 this output speed corresponds to 168 on the input side, against the 250 held at
    // the clutch, which leaves a difference of 82 to slip.
    g.rotv_out = 80;
    g.ClutchIn.Pos = clutchPos;
    g.Clutch_dis_In.Pos = 1;
    g.ClutchOut.rotv_in = 250;
    auto calc = reinterpret_cast<tPTGearBox_CalcFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_Calc]);
    measure(state, ok, [calc] {
        g.ClutchOut.rotv_in = 250; // keep its clutch slipping
        return calc(powerTrain.PTGearBox.Inst, &g, kDt);
    });
}

void BM_AutomaticStep(benchmark::State &state)
{
    gearBoxBench(state,
                 {{"PowerTrain.GearBox.Kind", "Automatic"},
                  {"PowerTrain.Clutch.Kind", "Converter"},
                  {"PowerTrain.GearBox.iForwardGears", kGears}},
                 1, 0);
}
BENCHMARK(BM_AutomaticStep);

// Uses the same converter tables and position 0.45 as BM_ConverterStep, here under the gearbox's
// own keys.
void BM_AutoConvStep(benchmark::State &state)
{
    gearBoxBench(state,
                 {{"PowerTrain.GearBox.Kind", "Auto_Conv"},
                  {"PowerTrain.GearBox.iForwardGears", kGears},
                  {"PowerTrain.GearBox.Conv.Adjust", "1"},
                  {"PowerTrain.GearBox.Conv.k_E", kKE},
                  {"PowerTrain.GearBox.Conv.mue", kMue}},
                 0.45, 0);
}
BENCHMARK(BM_AutoConvStep);

void BM_AutoAMTStep(benchmark::State &state)
{
    gearBoxBench(state, {{"PowerTrain.GearBox.Kind", "Auto_AMT"}, {"PowerTrain.GearBox.iForwardGears", kGears}}, 0.3,
                 0);
}
BENCHMARK(BM_AutoAMTStep);

void BM_DCTStep(benchmark::State &state)
{
    gearBoxBench(state,
                 {{"PowerTrain.GearBox.Kind", "DCT"},
                  {"PowerTrain.GearBox.iForwardGears", kGears},
                  {"PowerTrain.GearBox.iBackwardGears", "-3.2"}},
                 0.3, 0);
}
BENCHMARK(BM_DCTStep);

// The only kind here given a target ratio: 1.5, while the current ratio starts at 2.1, so the two
// differ when the run begins.
void BM_CVTStep(benchmark::State &state)
{
    gearBoxBench(state,
                 {{"PowerTrain.GearBox.Kind", "CVT"},
                  {"PowerTrain.GearBox.EtaMap_rotv", "0 0.9\n1 0.95"},
                  {"PowerTrain.GearBox.EtaMap_TrqRatio", "0 0.5 0.9\n0 2.5 0.92\n1 0.5 0.93\n1 2.5 0.95"}},
                 0, 1.5);
}
BENCHMARK(BM_CVTStep);

} // namespace
