// Speed of the drivetrain component steps at the powertrain's 0.2 ms sub-step: the kinds' own
// steps (Mapping engine from a drag and full-load pair, friction clutch slipping, stepped gearbox
// in gear) and each slot's hand-over around a kind without a step; also the heap allocations per
// step, which must be 0.
#include "DataDict.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"
#include "bench_util.h"
#include "powertrain/dt_test_chain.h"
#include "powertrain/pt_test_kind.h"

#include <benchmark/benchmark.h>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

constexpr double kDt = 0.0002;

// Created components: the chain's kinds, or kinds without a step ("Bare") for the slots alone.
struct Setup {
    bool ok = false;

    explicit Setup(bool bare)
    {
        static bool initialised = false;
        if (!initialised) {
            LogOutputHook = quiet;
            DDictInit();
            pttest::registerFrameKinds();
            dttest::registerChainKinds();
            tModelDescr none{};
            for (int cls : {ModelClass_PTEngine, ModelClass_PTClutch, ModelClass_PTGearBox, ModelClass_PTDriveLine})
                Model_Register(cls, "Bare", &none);
            VehicleStruct_Init();
            Vehicle.Cfg.nWheels = 4;
            SimCore.State = SCState_Simulate;
            SimCore.DeltaT = 0.001;
            PowerTrain_Init();
            initialised = true;
        }
        tInfos *inf = InfoNew();
        dttest::setChainKeys(inf);
        if (bare)
            for (const char *k :
                 {"PowerTrain.Engine.Kind", "PowerTrain.Clutch.Kind", "PowerTrain.GearBox.Kind", "PowerTrain.DL.Kind"})
                InfoSetStr(inf, k, "Bare");
        ok = Engine_New(inf) == 0 && Clutch_New(inf) == 0 && GearBox_New(inf) == 0 && DriveLine_New(inf) == 0;
        InfoDelete(inf);
        // Running: ignition on, half load at 2000 rpm, clutch slipping, gearbox in second gear.
        PowerTrain.EngineCU_IF.Ignition = 1;
        PowerTrain.EngineCU_IF.Load = 0.5;
        PowerTrain.Clutch_IF.rotv_in = 209.4;
        PowerTrain.TransmCU_IF.ClutchOut.Pos = 0.4;
        PowerTrain.TransmCU_IF.GearBoxOut.GearNoTrg = 2;
        PowerTrain.GearBox_IF.rotv_out = 80;
        PowerTrain.Engine_IF.Trq = 100;
        PowerTrain.Engine_IF.Inert = 0.2;
        PowerTrain.Clutch_IF.Inert_out = 1e-4;
        PowerTrain.Clutch_IF.Trq_out = 100;
    }
};

Setup &chainSetup()
{
    static Setup s(false);
    return s;
}

template <class F> void measure(benchmark::State &state, bool ok, F step)
{
    benchutil::measure(state, ok, step, "the components could not be created");
}

void BM_MappingEngineStep(benchmark::State &state)
{
    Setup &s = chainSetup();
    auto calc = reinterpret_cast<tPTEngine_CalcFunc>(powerTrain.PTEngine.Kind.Op[PTOp_Calc]);
    measure(state, s.ok, [calc] { return calc(powerTrain.PTEngine.Inst, &PowerTrain.Engine_IF, kDt); });
}
BENCHMARK(BM_MappingEngineStep);

void BM_FrictionClutchStep(benchmark::State &state)
{
    Setup &s = chainSetup();
    auto calc = reinterpret_cast<tPTClutch_CalcFunc>(powerTrain.PTClutch.Kind.Op[PTOp_Calc]);
    measure(state, s.ok, [calc] {
        PowerTrain.Clutch_IF.rotv_in = 209.4; // keep it slipping
        return calc(powerTrain.PTClutch.Inst, &PowerTrain.Clutch_IF, kDt);
    });
}
BENCHMARK(BM_FrictionClutchStep);

void BM_SteppedGearBoxStep(benchmark::State &state)
{
    Setup &s = chainSetup();
    auto calc = reinterpret_cast<tPTGearBox_CalcFunc>(powerTrain.PTGearBox.Kind.Op[PTOp_Calc]);
    PowerTrain.GearBox_IF.GearNoTrg = 2;
    measure(state, s.ok, [calc] { return calc(powerTrain.PTGearBox.Inst, &PowerTrain.GearBox_IF, kDt); });
}
BENCHMARK(BM_SteppedGearBoxStep);

// The slots around kinds without a step: copies, the fuel tank, the gear and wheel hand-over.
Setup &bareSetup()
{
    static Setup s(true);
    return s;
}

void BM_EngineSlotCopies(benchmark::State &state)
{
    measure(state, bareSetup().ok, [] { return Engine_Calc(kDt); });
}
BENCHMARK(BM_EngineSlotCopies);

void BM_ClutchSlotCopies(benchmark::State &state)
{
    measure(state, bareSetup().ok, [] { return Clutch_Calc(kDt); });
}
BENCHMARK(BM_ClutchSlotCopies);

void BM_GearBoxSlotCopies(benchmark::State &state)
{
    measure(state, bareSetup().ok, [] { return GearBox_Calc(kDt); });
}
BENCHMARK(BM_GearBoxSlotCopies);

void BM_DriveLineSlotCopies(benchmark::State &state)
{
    measure(state, bareSetup().ok, [] {
        DriveLine_Calc(kDt);
        return 0;
    });
}
BENCHMARK(BM_DriveLineSlotCopies);

} // namespace
