// The McPherson and McPhersonExtend multibody axles of the chassis test data on the default car's
// front axle: one substep of their equations with the force elements (explicit and LEIF; targets
// 10 and 15 us for McPherson, 12 and 16 us for McPhersonExtend), a cycle as the axle runs it at its
// oversampling rate, and its creation with the rest solution and the kinematics and compliance maps
// at the default node counts (target 1 s).
#include "susp_cycle.h"

#include "BdyFrame.h"
#include "InfoParam.h"
#include "McPhersonExtendPriv.h"
#include "McPhersonPriv.h"
#include "ModelManager.h"
#include "ParamGet.h"
#include "SimCore.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using vq::mcpherson::tSuspMBSModel;
using ExtAxle = vq::mcphext::tSuspMBSModel;

namespace fs = std::filesystem;

// A project of the benchmark's own: the axle files as the test data have them, and their twins for
// the explicit integrator.
const std::string &appDir()
{
    static std::string dir;
    if (dir.empty()) {
        char name[] = "/tmp/vq_bench_mcpherson.XXXXXX";
        if (mkdtemp(name) == nullptr)
            return dir = "/tmp";
        dir = name;
        std::atexit([] { fs::remove_all(dir); });   // the project goes with the program
        fs::create_directories(fs::path(dir) / "Data/Chassis");
        for (const std::string kind : {"McPherson", "McPhersonExtend"}) {
            const fs::path axle = fs::path(VQ_CHASSIS_DATA) / "Data/Chassis" / kind;
            const fs::path explicitAxle = fs::path(dir) / "Data/Chassis" / (kind + "_Explicit");
            fs::copy_file(axle, fs::path(dir) / "Data/Chassis" / kind, fs::copy_options::overwrite_existing);
            fs::copy_file(axle, explicitAxle, fs::copy_options::overwrite_existing);
            std::ofstream(explicitAxle, std::ios::app) << "Integrator = Explicit\n";
        }
    }
    return dir;
}

// The default car with the kind's axle on its front; the axle, or null after an error.
template <class M> M *makeAxle(const char *integrator, tInfos *&inf, tInfos *&tire)
{
    Model_Init();
    Susp_KnC_Register();
    BdyFrame_Init();
    InfoParam_Init();
    SimCore.AppDir = const_cast<char *>(appDir().c_str());
    SimCore.DeltaT = 0.001;
    inf = InfoNew();
    if (iRead2(nullptr, inf, VQ_CHASSIS_DATA "/Data/Vehicle/DefaultCar", "bench") != 0)
        return nullptr;
    const std::string kind = vq::mcpherson::Kind<M>::Name;
    InfoSetStr(inf, "SuspF.Kin.0.FName", (integrator[0] == 'L' ? kind : kind + "_Explicit").c_str());
    InfoSetStr(inf, "SuspF.Spring.l0", "0.3734");
    InfoSetTxtV(inf, "SuspF.Damp_Push", "0.0 0.0", "1.0 2500.0", nullptr);
    InfoSetTxtV(inf, "SuspF.Damp_Pull", "0.0 0.0", "1.0 2500.0", nullptr);
    InfoSetStr(inf, "SuspF.Buf_Push.tz0", "0.09");
    InfoSetStr(inf, "SuspF.Buf_Pull.tz0", "-0.09");
    susptest::resetCar(4);
    tire = InfoNew();
    InfoSetStr(tire, "NomRadius", "0.3");
    InfoSetStr(tire, "RimRadius", "0.19");
    InfoSetStr(tire, "Radial.Stiffness", "200000");
    for (int i = 0; i < 4; i++)
        car.pTire[i]->Param = tire;
    if (Car_Susp_NewPre(inf) != 0 || Car_Susp_NewPost(inf) != 0)
        return nullptr;
    return static_cast<M *>(car.AxleF.KinModels.Entries[0].MdlLeft);
}

void dropAxle(tInfos *inf, tInfos *tire)
{
    Car_Susp_Delete();
    for (int i = 0; i < 4; i++)
        car.pTire[i]->Param = nullptr;
    InfoDelete(tire);
    InfoDelete(inf);
    BdyFrame_CleanUp();
    InfoParam_PurgeBindings();
    Model_Cleanup();
}

// The records of both wheels as a driven axle sees them: travel, rack and side forces changing
// from one step to the next, the force elements' last values.
void driveRecords(tSuspKnCIF &L, tSuspKnCIF &R, double phase)
{
    tSuspKnCIF *rec[2] = {&L, &R};
    for (int s = 0; s < 2; s++) {
        tSuspKnCIF &f = *rec[s];
        f.qComp = 0.02 * std::sin(phase + s);
        f.qpComp = 0.2 * std::cos(phase + s);
        f.qSteer = 0.01 * std::sin(0.5 * phase);
        f.qpSteer = 0.005 * std::cos(0.5 * phase);
        f.Frc2WC[0] = 300 * std::sin(phase);
        f.Frc2WC[1] = -1500 * std::sin(0.5 * phase);
        f.FrcSpring = 3000 + 500 * std::sin(phase + s);
        f.FrcDamp = 100 * std::cos(phase + s);
        f.FrcStabi = 50 * std::sin(phase);
    }
}

template <class M> void substep(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    M *m = makeAxle<M>(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    SimCore.State = SCState_Simulate;
    tSuspKnCIF L{}, R{};
    const double dt = 0.001 / m->OSR.OSRate;
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        phase += 0.001;
        driveRecords(L, R, phase);
        vq::mcpherson::calcStep(m, &L, &R, 1, dt);
        benchmark::DoNotOptimize(L.Kin[SuspKin_tz]);
    }
    state.counters["allocs/step"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    state.counters["substeps/cycle"] = m->OSR.OSRate;
    SimCore.State = SCState_Idle;
    dropAxle(inf, tire);
}
void BM_McPhersonSubstep(benchmark::State &state, const char *integrator)
{
    substep<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendSubstep(benchmark::State &state, const char *integrator)
{
    substep<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendSubstep, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

// One 1 ms cycle of the axle: its substeps and the split of the result by the maps.
template <class M> void cycle(benchmark::State &state, const char *integrator)
{
    tInfos *inf = nullptr, *tire = nullptr;
    M *m = makeAxle<M>(integrator, inf, tire);
    if (m == nullptr) {
        state.SkipWithError("axle not created");
        return;
    }
    SimCore.State = SCState_Simulate;
    tSuspKnCIF L{}, R{};
    double phase = 0;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        phase += 0.001;
        driveRecords(L, R, phase);
        vq::mcpherson::calcCycle(m, &L, &R, 0.001);
        benchmark::DoNotOptimize(L.Com[SuspKin_tz]);
    }
    state.counters["allocs/cycle"] =
        benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    SimCore.State = SCState_Idle;
    dropAxle(inf, tire);
}
void BM_McPhersonCycle(benchmark::State &state, const char *integrator)
{
    cycle<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendCycle(benchmark::State &state, const char *integrator)
{
    cycle<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, Explicit, "Explicit")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_McPhersonExtendCycle, LEIF, "LEIF")->Unit(benchmark::kMicrosecond);

template <class M> void creation(benchmark::State &state, const char *integrator)
{
    for (auto _ : state) {
        tInfos *inf = nullptr, *tire = nullptr;
        M *m = makeAxle<M>(integrator, inf, tire);
        if (m == nullptr) {
            state.SkipWithError("axle not created");
            return;
        }
        benchmark::DoNotOptimize(m->JacQ[0]);
        state.counters["evaluations"] = vq::mcpherson::solverOf(m).nIterationTot;
        state.counters["OSRate"] = m->OSR.OSRate;
        dropAxle(inf, tire);
    }
}
void BM_McPhersonCreation(benchmark::State &state, const char *integrator)
{
    creation<tSuspMBSModel>(state, integrator);
}
void BM_McPhersonExtendCreation(benchmark::State &state, const char *integrator)
{
    creation<ExtAxle>(state, integrator);
}
BENCHMARK_CAPTURE(BM_McPhersonCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, Explicit, "Explicit")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_McPhersonExtendCreation, LEIF, "LEIF")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
