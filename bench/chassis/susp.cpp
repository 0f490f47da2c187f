// One cycle of the default car's suspension as the car model runs it, with the wheels moving
// through compression, rebound and steering from step to step: KnC of both axles with joints,
// steering axes, roll and pitch centres, the carriers moved by a rigid body, force elements with
// stabilizers and buffers, loads and generalised forces.
#include "susp_cycle.h"

#include "BdyFrame.h"
#include "InfoParam.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

void BM_CarSuspensionCycle(benchmark::State &state)
{
    Model_Init();
    Susp_KnC_Register();
    BdyFrame_Init();
    InfoParam_Init();
    tInfos *inf = InfoNew();
    if (iRead2(nullptr, inf, VQ_SUSP_DATA, "bench") != 0) {
        state.SkipWithError("default car data set not read");
        return;
    }
    susptest::resetCar(4);
    if (Car_Susp_NewPre(inf) != 0 || Car_Susp_NewPost(inf) != 0) {
        state.SkipWithError("suspension not created");
        return;
    }
    for (int i = 0; i < 4; i++) {
        tSuspMod *m = car.pSuspMod[i];
        for (int k = 0; k < 3; k++)
            m->DesignPos[k] = m->WCBdy.pos[k];
        m->TireCP.Tire.FrcC[2] = 2500;
        for (int r = 0; r < 3; r++)
            m->TireCP.Tr_W[r][r] = 1;
    }
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        for (int i = 0; i < 4; i++) {
            tSuspMod *m = car.pSuspMod[i];
            m->q0 = 0.05 + 0.04 * std::sin(phase + i);
            m->q0p = 0.4 * std::cos(phase + i);
            m->q2 = i < 2 ? 0.01 * std::sin(phase) : 0;
            m->q2p = i < 2 ? 0.01 * std::cos(phase) : 0;
        }
        susptest::cycle(0.001);
        benchmark::DoNotOptimize(car.pSuspMod[0]->GenFrc[0]);
    }
    state.counters["allocs/cycle"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    Car_Susp_Delete();
    InfoParam_PurgeBindings();
    InfoDelete(inf);
    BdyFrame_CleanUp();
    Model_Cleanup();
}
BENCHMARK(BM_CarSuspensionCycle);

// The 2D map of a MapNL wheel over its own and the opposite compression (17 x 17 points, ten
// quantities): one evaluation of one wheel per iteration, values and both derivative groups.
void BM_MapNL2DWheel(benchmark::State &state)
{
    Model_Init();
    Susp_KnC_Register();
    std::string t = "FileIdent = Velmotra-SuspKnC-MapNL 2\nSusp.Kin.L.Arg = compcomp\n";
    for (const char *arg : {"Arg0", "Arg1"}) {
        t += std::string("Susp.Kin.L.") + arg + ":\n";
        for (int i = 0; i < 17; i++)
            t += "\t" + std::to_string(-0.08 + 0.01 * i) + "\n";
    }
    t += "Susp.Kin.L.Data.Name = tx ty tz rx ry rz lSpring lDamp lBuf lStabi\nSusp.Kin.L.Data:\n";
    for (int i = 0; i < 17; i++)
        for (int j = 0; j < 17; j++) {
            const double x = -0.08 + 0.01 * i, y = -0.08 + 0.01 * j;
            const double tz = x + 0.1 * y + 0.3 * x * x;
            t += "\t" + std::to_string(0.01 * x) + " " + std::to_string(0.02 * y) + " " + std::to_string(tz) + " " +
                 std::to_string(0.1 * x * y) + " " + std::to_string(0.05 * x) + " " +
                 std::to_string(0.01 + 0.2 * x - 0.1 * y) + " " + std::to_string(0.3 - tz) + " " +
                 std::to_string(0.35 - tz) + " " + std::to_string(0.1 - tz) + " " + std::to_string(tz) + "\n";
        }
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, t.data(), t.size());
    const tModelDescr *d = Model_Lookup(ModelClass_SuspKnC_Kin, "MapNL");
    tSuspKnC_CfgIF cfg{};
    tSuspKnCIF own{}, opp{};
    own.CfgIF = &cfg;
    void *mdl =
        d != nullptr ? reinterpret_cast<tSuspKnCNewFunc>(d->Std.New)(inf, &cfg, "Susp.Kin.Kind", "Susp.Kin.") : nullptr;
    if (mdl == nullptr) {
        state.SkipWithError("MapNL not created");
        return;
    }
    auto calc = reinterpret_cast<tSuspKnCCalcFunc>(d->Std.Calc);
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        benchutil::nextPhase(phase);
        own.qComp = 0.07 * std::sin(phase);
        opp.qComp = 0.07 * std::cos(phase);
        calc(mdl, &own, &opp, 0.001);
        benchmark::DoNotOptimize(own.Kin[2]);
        benchmark::DoNotOptimize(own.dqCompOpp[5]);
    }
    state.counters["allocs/eval"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    reinterpret_cast<tSuspKnCDeleteFunc>(d->Std.Delete)(mdl);
    InfoDelete(inf);
    Model_Cleanup();
}
BENCHMARK(BM_MapNL2DWheel);

} // namespace
