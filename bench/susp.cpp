// One cycle of the default car's suspension as the car model runs it, with the wheels moving
// through compression, rebound and steering from step to step: KnC of both axles with joints,
// steering axes, roll and pitch centres, the carriers moved by a rigid body, force elements with
// stabilizers and buffers, loads and generalised forces.
#include "susp_cycle.h"

#include "BdyFrame.h"
#include "InfoParam.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>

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
        phase += 0.01;
        if (phase > 6.283)
            phase = 0;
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

} // namespace
