// The car's model checks: the six kinematics-and-compliance sweeps of the default car (101 steps
// each, wheel travel, steering, braking, driving and side force; target: 1 s or less), the tire
// characteristic check of the example's Magic Formula tire with its default ranges (target: 3 s or
// less), and one step of the suspension-parameter rig on the default car with free plates while the
// body rises (target: 15 us or less), with its reduced body equations alone; both must allocate
// nothing. The result files go to a directory of their own below the temporary directory.
#include "CarMCPriv.h"
#include "CarSPMM.h"
#include "CarSPMMPriv.h"
#include "Car.h"
#include "CarRecord.h"
#include "Car_Susp.h"
#include "DataDict.h"
#include "DrivMan.h"
#include "Env.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "TireShell.h"
#include "Vehicle.h"
#include "Vhcl.h"
#include "VhclMV.h"
#include "VhclModel.h"

#include "alloc_count.h"

#include "default_car.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Setup {
    bool ok = false;
    Setup()
    {
        ok = benchcar::startDefaultCarOnStraight("vq_bench_mc_straight.rd6");
        static std::string dir = (std::filesystem::temp_directory_path() / "vq_bench_modelcheck").string();
        std::filesystem::create_directories(dir);
        SimCore.ModelCheckDir = dir.data();
    }
};

// True when the car stands settled on the road; otherwise the benchmark is skipped.
bool carReady(benchmark::State &state)
{
    static Setup s;
    if (!s.ok)
        state.SkipWithError("the car did not start on the road");
    return s.ok;
}


tInfos *mcParams(const std::string &text)
{
    tInfos *inf = InfoNew();
    const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + text;
    InfoReadMem(nullptr, inf, all.c_str(), all.size());
    return inf;
}

void BM_SuspKnC(benchmark::State &state)
{
    if (!carReady(state))
        return;
    std::string keys = "SuspKnC.DoIt = 1\nSuspKnC.Steering.qSteer = -0.05 0.05\nSuspKnC.Brake.Frc_Brake = 0 -5000\n"
                       "SuspKnC.Accel.Frc_Accel = 0 3000\nSuspKnC.Side.Frc_Side = -3000 3000\n";
    for (const char *w : {"FL", "FR", "RL", "RR"})
        keys += std::string("SuspKnC.Parallel.Susp") + w + ".q0 = -0.08 0.08\nSuspKnC.AntiParallel.Susp" + w +
                ".q0 = -0.05 0.05\n";
    tInfos *mc = mcParams(keys);
    for (auto _ : state)
        benchmark::DoNotOptimize(DoMC_SuspKnC(mc));
    InfoDelete(mc);
    state.SetLabel("target <= 1 s");
}
BENCHMARK(BM_SuspKnC)->Unit(benchmark::kMillisecond);

void BM_TireCheckMF(benchmark::State &state)
{
    if (!carReady(state))
        return;
    static tTire mf;
    static const int rc = Tire_New(&mf, VQ_EXAMPLES_DIR "/QuickStart/Data/Tire/Compact_MF61", 0, 1, 0);
    if (rc != 0 || mf.Calc == nullptr) {
        state.SkipWithError("the Magic Formula tire was not created");
        return;
    }
    tTire *own = car.pTire[0];
    car.pTire[0] = &mf;
    tInfos *mc = mcParams("Tire.DoIt = 1\n");
    for (auto _ : state)
        benchmark::DoNotOptimize(DoMC_Tire(mc));
    InfoDelete(mc);
    car.pTire[0] = own;
    state.SetLabel("target <= 3 s");
}
BENCHMARK(BM_TireCheckMF)->Unit(benchmark::kMillisecond);

// The car on the rig as a test drives it: plates free in x, y and about z, the body rising at
// 3 mm/s; the car is handed back as it was.
class OnRig {
public:
    OnRig() : saved_(car), phase_((int)Car.SimPhase)
    {
        car_SimPhase_Set(SP_Sim);
        Vehicle.SPMMActive = Vehicle.SPMMPASMode = 1;
        car.Fr1.v_0[2] = 0.003;
        demand.FxOn = demand.FyOn = demand.MzOn = 1;
    }
    ~OnRig()
    {
        car = saved_;
        car_SimPhase_Set(phase_);
        Vehicle.SPMMActive = Vehicle.SPMMPASMode = 0;
    }
    OnRig(const OnRig &) = delete;
    OnRig &operator=(const OnRig &) = delete;
    tSPMMDemand demand{};

private:
    tcar saved_;
    int phase_;
};

void BM_SPMMRigStep(benchmark::State &state)
{
    if (!carReady(state))
        return;
    OnRig rig;
    const long before = benchAllocations.load();
    for (auto _ : state) {
        Vehicle_SPMM_Calc(&rig.demand);
        benchmark::DoNotOptimize(car.pSuspMod[0]->q0);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
    state.SetLabel("target <= 15 us");
}
BENCHMARK(BM_SPMMRigStep)->Unit(benchmark::kMicrosecond);

void BM_SPMMBodyEquations(benchmark::State &state)
{
    if (!carReady(state))
        return;
    OnRig rig;
    Vehicle_SPMM_Calc(&rig.demand);
    const long before = benchAllocations.load();
    for (auto _ : state) {
        Vhcl_CarSPMM_MV_Kin_Calc();
        Vhcl_CarSPMM_MV_Dyn_Calc();
        benchmark::DoNotOptimize(car.pSuspMod[0]->q0pp);
    }
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}
BENCHMARK(BM_SPMMBodyEquations)->Unit(benchmark::kMicrosecond);

} // namespace
