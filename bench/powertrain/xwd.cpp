// Speed of the open multi-axle powertrain's step and of the couplings' per-cycle exchange, in the
// state Simulate: the kind OpenXWD's Calc with the user driveline of the tests at four sub-steps per
// cycle (engine drive with a linear engine, closed clutch and no gearbox; and the full model without
// a model, whose record the kind maps onto the frame each sub-step); one cycle of the Cruise and of
// the GT-SUITE coupling with the tests' stand-in libraries (the values copied to and from the
// library, and the stand-in's trivial step); also the heap allocations per step, which must be 0.
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PTCruise.h"
#include "PTGTSuite.h"
#include "PowerTrain.h"
#include "PowerTrainXWD.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControlRecord.h"
#include "alloc_count.h"
#include "bench_util.h"
#include "xwd_test_kinds.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

void setUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    PowerTrain_Register_Dummy();
    PTControl_Register_Generic();
    PTControlOSM_Register_Generic();
    EngineCU_Register_Basic();
    PowerTrain_Register_Components();
    PowerTrain_Register_ElectricComponents();
    PowerTrain_Register_OpenXWD();
    PowerTrain_Register_AVL_Cruise();
    PowerTrain_Register_GT();
    xwdtest::registerKinds();
    VehicleStruct_Init();
    Vehicle.Cfg.nWheels = 4;
    for (int i = 0; i < 4; i++) {
        Vehicle.Cfg.Wheel_Iyy[i] = 1;
        Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
    }
    Vehicle.Cfg.WhlRadius = 0.3;
    Vehicle.v = 10;
    SimCore.DeltaT = 0.001;
}

using benchutil::slurp;

// A powertrain created from the keys, taken to driving with a third of the pedal.
struct Powertrain {
    tInfos *inf = nullptr;
    bool ok = false;

    explicit Powertrain(const std::string &keys)
    {
        setUp();
        SimCore.State = SCState_Simulate;
        PowerTrain_Init();
        inf = InfoNew();
        const std::string text = "#INFOFILE1.1 - Do not remove this line!\n" + keys;
        if (InfoReadMem(nullptr, inf, text.c_str(), text.size()) != 0 || PowerTrain_New(inf) != 0)
            return;
        VehicleControl = tVehicleControl{};
        for (int key : {1, 3, 4})
            for (int k = 0; k < 3000 && PowerTrain.PowerTrain_IF.OperationState < key; k++) {
                VehicleControl.Key = key;
                PowerTrain_Calc(0.001);
            }
        VehicleControl.Key = 3;
        VehicleControl.Gas = 0.3;
        for (int k = 0; k < 200; k++)
            PowerTrain_Calc(0.001);
        ok = true;
    }
    ~Powertrain()
    {
        PowerTrain_Delete();
        InfoDelete(inf);
    }
};

template <class F> void measure(benchmark::State &state, const Powertrain &pt, F step)
{
    if (!pt.ok) {
        state.SkipWithError("the powertrain could not be created");
        return;
    }
    const long before = benchAllocations.load();
    for (auto _ : state)
        benchmark::DoNotOptimize(step());
    state.counters["allocs_per_step"] =
        benchmark::Counter((double)(benchAllocations.load() - before) / (double)state.iterations());
}

const char kEngineDrive[] = "PowerTrain.Kind = OpenXWD\n"
                            "PowerTrain.DL.Interface.Kind = WithEngine\n"
                            "PowerTrain.DLXWD.Kind = XWDTestDL 1\n"
                            "PowerTrain.DL.iDiff_mean = 3.9\n"
                            "PowerTrain.OSRate = 4\n"
                            "PowerTrain.Engine.Kind = Linear 1\n"
                            "PowerTrain.Engine.PowerRatio = 200\n"
                            "PowerTrain.Engine.SpeedRange = 500 8000\n"
                            "PowerTrain.Clutch.Kind = Closed 1\n"
                            "PowerTrain.GearBox.Kind = NoGearBox 1\n";

// The kind's Calc alone (its control step and four sub-steps of the components and the driveline).
void BM_OpenXWD_EngineDrive(benchmark::State &state)
{
    Powertrain pt(kEngineDrive);
    tPowerTrain_IF *IF = &PowerTrain.PowerTrain_IF;
    void *inst = powerTrain.PowerTrain.Inst;
    measure(state, pt, [&] { return PT_OpenXWD_Calc(inst, IF, 0.001); });
}

// The full model without a model: the frame's records mapped four times a cycle.
void BM_OpenXWD_FullModel(benchmark::State &state)
{
    std::string keys = slurp(std::string(VQ_TEST_DATA_DIR) + "/xwd/DVAKeys");
    keys.replace(keys.find("PowerTrain.OSRate = 2"), 21, "PowerTrain.OSRate = 4");
    Powertrain pt(keys);
    tPowerTrain_IF *IF = &PowerTrain.PowerTrain_IF;
    void *inst = powerTrain.PowerTrain.Inst;
    measure(state, pt, [&] { return PT_OpenXWD_Calc(inst, IF, 0.001); });
}

#ifdef VQ_FAKE_CRUISE
void BM_CruiseStep(benchmark::State &state)
{
    setUp();
    static std::string dir = std::string(VQ_BENCH_DIR) + "/cruise";
    std::ofstream(dir + ".prj") << slurp(std::string(VQ_TEST_DATA_DIR) + "/cruise/Car.prj");
    tInfos *sp = InfoNew();
    InfoSetStr(sp, "Cruise.LibraryPath", VQ_FAKE_CRUISE);
    SimCore.SimParam = sp;
    Powertrain pt("PowerTrain.Kind = AVL_CRUISE 1\nPowerTrain.Cruise.Project = " + dir + ".prj\n");
    tPowerTrain_IF *IF = &PowerTrain.PowerTrain_IF;
    measure(state, pt, [&] { return PT_Cruise_Calc(nullptr, IF, 0.001); });
    SimCore.SimParam = nullptr;
    InfoDelete(sp);
}
BENCHMARK(BM_CruiseStep);
#endif

#ifdef VQ_FAKE_GT
void BM_GTStep(benchmark::State &state)
{
    setUp();
    const std::string model = std::string(VQ_BENCH_DIR) + "/gt.dat";
    std::ofstream(model) << slurp(std::string(VQ_TEST_DATA_DIR) + "/gt/Car.dat");
    tInfos *sp = InfoNew();
    InfoSetStr(sp, "GT.Lib", VQ_FAKE_GT);
    SimCore.SimParam = sp;
    Powertrain pt("PowerTrain.Kind = GT_SUITE\nPowerTrain.GT.ModelName = " + model + "\n");
    tPowerTrain_IF *IF = &PowerTrain.PowerTrain_IF;
    void *inst = powerTrain.PowerTrain.Inst;
    measure(state, pt, [&] { return GTPowerTrain_Calc(inst, IF, 0.001); });
    SimCore.SimParam = nullptr;
    InfoDelete(sp);
}
BENCHMARK(BM_GTStep);
#endif

} // namespace

BENCHMARK(BM_OpenXWD_EngineDrive);
BENCHMARK(BM_OpenXWD_FullModel);
