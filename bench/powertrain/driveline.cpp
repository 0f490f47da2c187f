// Speed of the generic driveline at the powertrain's 0.2 ms sub-step: one step of the kinds
// GenFront, GenRear and Gen4WD with rigid shafts through the driveline slot; one 1 ms cycle of
// the generic powertrain with a conventional chain (Mapping engine, friction clutch, five-speed
// gearbox, GenFront) in third gear at oversampling 5, on the stand-in vehicle of the tests; and the
// creation of a flexible GenRear with its oversampling search. The steps must not allocate.
#include "DataDict.h"
#include "DriveLineGen.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PTGeneric.h"
#include "PowerTrain.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "alloc_count.h"
#include "bench_util.h"
#include "powertrain/pt_generic_car.h"
#include "powertrain/pt_test_kind.h"
#include "VehicleControlRecord.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here: its refusals are expected

constexpr double kDt = 0.0002;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    LogOutputHook = quiet;
    DDictInit();
    pttest::registerFrameKinds();
    ptgen::registerGenericKinds();
    VehicleStruct_Init();
    Vehicle.Cfg.nWheels = 4;
    for (int i = 0; i < 4; i++) {
        Vehicle.Cfg.Wheel_Iyy[i] = 1;
        Vehicle.Cfg.Wheel[i].NomRadius = 0.3;
    }
    SimCore.State = SCState_Simulate;
    SimCore.DeltaT = 0.001;
    PowerTrain_Init();
    PowerTrain.OSRate = 5;
}

void set(tInfos *inf, std::initializer_list<std::pair<const char *, const char *>> keys)
{
    for (const auto &[k, v] : keys)
        dttest::setKey(inf, k, v);
}

// A driveline of the kind with two axles of ratio 4 (and a center differential), rolling.
bool createDriveLine(const char *kind, std::initializer_list<std::pair<const char *, const char *>> more = {})
{
    setUpOnce();
    DriveLine_Delete();
    tInfos *inf = InfoNew();
    set(inf, {{"PowerTrain.DL.Kind", kind},
              {"PowerTrain.DL.FDiff.i", "4"},
              {"PowerTrain.DL.FDiff.I_in", "0.01"},
              {"PowerTrain.DL.FDiff.I_out", "0.01"},
              {"PowerTrain.DL.RDiff.i", "4"},
              {"PowerTrain.DL.RDiff.I_in", "0.01"},
              {"PowerTrain.DL.RDiff.I_out", "0.01"},
              {"PowerTrain.DL.CDiff.i_in2cent", "1"},
              {"PowerTrain.DL.CDiff.TrqRatio_front", "0.4"}});
    set(inf, more);
    tPTDriveLine_CfgIF &cfg = powerTrain.PTDriveLine.CfgIF;
    cfg = tPTDriveLine_CfgIF{};
    cfg.nWheels = 4;
    for (int w = 0; w < 4; w++)
        cfg.Wheel_Iyy[w] = 1;
    const bool ok = DriveLine_New(inf) == 0;
    InfoDelete(inf);
    tPowerTrain_IF &ptIF = PowerTrain.PowerTrain_IF;
    for (int w = 0; w < 4; w++) {
        ptIF.WheelIn[w].Trq_T2W = -80;
        PowerTrain.DriveLine_IF.WheelOut[w].rotv = 40;
    }
    PowerTrain.GearBox_IF.Trq_out = 100;
    PowerTrain.GearBox_IF.Inert_out = 0.05;
    Vehicle.v = 12;
    return ok;
}

template <class F> void measure(benchmark::State &state, bool ok, F step)
{
    benchutil::measure(state, ok, step, "could not be created");
}

void subStep()
{
    DriveTrq_Reset();
    DriveLine_Calc(kDt);
    benchmark::DoNotOptimize(PowerTrain.DriveLine_IF.WheelOut[0].rotv);
}

void BM_GenFrontSubStep(benchmark::State &state)
{
    measure(state, createDriveLine("GenFront"), subStep);
}
BENCHMARK(BM_GenFrontSubStep);

void BM_GenRearSubStep(benchmark::State &state)
{
    measure(state, createDriveLine("GenRear"), subStep);
}
BENCHMARK(BM_GenRearSubStep);

void BM_Gen4WDSubStep(benchmark::State &state)
{
    measure(state, createDriveLine("Gen4WD", {{"PowerTrain.DL.CDiff.Cpl.Kind", "Locked"}}), subStep);
}
BENCHMARK(BM_Gen4WDSubStep);

// The creation of a flexible GenRear (five shaft ends) with the search from rate 1.
void BM_OSRateSearchAtNew(benchmark::State &state)
{
    bool ok = true;
    for (auto _ : state) {
        ok = createDriveLine("GenRear", {{"PowerTrain.DL.FlexShaft", "1"},
                                         {"PowerTrain.DL.TrqExt2DiffOn", "1"},
                                         {"PowerTrain.DL.RDiff.DriveShaft.c", "200000"},
                                         {"PowerTrain.DynOSRate.OSRateInit", "1"}}) &&
             ok;
        state.counters["rate_found"] = MyPTGeneric.OSR.OSRate;
    }
    DriveLine_Delete();
    DynOSRate_Delete(&MyPTGeneric.OSR);
    if (!ok)
        state.SkipWithError("could not be created");
}
BENCHMARK(BM_OSRateSearchAtNew)->Unit(benchmark::kMillisecond);

// The conventional car started, third gear, clutch engaged, half gas on the stand-in vehicle.
struct Car {
    ptgen::Road road;
    bool ok = false;

    Car()
    {
        setUpOnce();
        DriveLine_Delete();
        tInfos *inf = InfoNew();
        ptgen::setCarKeys(inf);
        Vehicle.v = 0;
        if (PowerTrain_New(inf) != 0) {
            InfoDelete(inf);
            return;
        }
        InfoDelete(inf);
        VehicleControl.Brake = 1;
        VehicleControl.Clutch = 1;
        for (int key : {1, 3, 4})
            for (int k = 0; k < 3000 && PowerTrain.PowerTrain_IF.OperationState < key; k++) {
                VehicleControl.Key = key;
                road.cycle();
            }
        VehicleControl.Key = 3;
        VehicleControl.Brake = 0;
        VehicleControl.GearNo = 1;
        VehicleControl.Gas = 0.5;
        for (int k = 0; k <= 1000; k++) {
            VehicleControl.Clutch = 1 - k / 1000.0;
            road.cycle();
        }
        for (int gear = 2; gear <= 3; gear++) {
            for (int k = 0; k < 1500; k++)
                road.cycle();
            VehicleControl.Clutch = 1;
            for (int k = 0; k < 50; k++)
                road.cycle();
            VehicleControl.GearNo = gear;
            for (int k = 0; k <= 300; k++) {
                VehicleControl.Clutch = std::max(0.0, 1 - k / 200.0);
                road.cycle();
            }
        }
        ok = PowerTrain.PowerTrain_IF.OperationState == OperState_Drive && PowerTrain.GearBox_IF.GearNo == 3;
    }
};

void BM_ConventionalChainCycle(benchmark::State &state)
{
    static Car car;
    measure(state, car.ok && PowerTrain.OSRate == 5, [] {
        car.road.cycle(); // the stand-in's tires and motion cost a few ns of it
        benchmark::DoNotOptimize(PowerTrain.PowerTrain_IF.WheelOut[0].rotv);
    });
    state.counters["speed_kmh"] = car.road.car.v * 3.6;
}
BENCHMARK(BM_ConventionalChainCycle);

} // namespace
