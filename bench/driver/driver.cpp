// The maneuver side of one model step: DrivMan_Calc (with the vehicle operator inside) and
// VehicleControl_Calc/CalcPost, in Simulate, with 10 commands waiting for their trigger, the test
// run's two expression programs and an empty vehicle-control chain; and DrivMan_New reading 100
// maneuvers. "allocs" counts heap allocations per iteration.
#include "common/DrivManSetup.h"

#include "DataDict.h"
#include "DrivMan.h"
#include "InfoParam.h"
#include "InfoUtils.h"
#include "Log.h"
#include "SimCore.h"
#include "Vehicle.h"
#include "VehicleControl.h"
#include "VhclOperator.h"
#include "alloc_count.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

double count = 0;

void setUpOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // No Zaf server runs here: the dictionary's publishing complaints are not what is measured.
    LogOutputHook = [](int, const char *, int) { return 1; };
    vqtest::DrivManSetUp();
    DDefDouble(nullptr, "B.Count", "", &count, DVA_DM);
}

void read(tInfos *&inf, const std::string &text)
{
    vqtest::DrivManReadKeys(inf, text);
}

std::string maneuvers(int n)
{
    std::string tr = "DrivMan.nDMan = " + std::to_string(n) + "\n";
    for (int i = 0; i < n; i++) {
        std::string p = "DrivMan." + std::to_string(i) + ".";
        tr += p + "Label = M" + std::to_string(i) + "\n" + p + "TimeLimit = 1e7\n" + p +
              "EndCondition = DM.ManTime > 1e6 && Vhcl.v < 1\n" + p + "LatDyn = Step 0\n" + p + "LongDyn = Manual\n" +
              p + "Gas = 0.5 0 1\n" + p + "Cmds:\n";
        for (int k = 0; k < 10; k++)
            tr += "\tTime=" + std::to_string(1000000 + k) + " Log \"late\"\n";
    }
    return tr;
}

int startRun(int n)
{
    read(SimCore.TestRun, "DrivMan.Cmds:\n\tB.Count = B.Count + 1\n" + maneuvers(n));
    read(SimCore.SimParam, "TestrunCmds:\n\tDM.ManTime > 1e6 ? B.Count = 0\n");
    DrivMan_Delete();
    return vqtest::DrivManStart();
}

void BM_ManeuverStep(benchmark::State &state)
{
    setUpOnce();
    if (startRun(1) != 0) {
        state.SkipWithError("the test run does not start");
        return;
    }
    Vehicle.OperationState = 4; // the powertrain reports drive: the operator is done
    SimCore.State = SCState_StartSim;
    for (int i = 0; i < 10; i++)
        DrivMan_Calc(0.001);
    SimCore.State = SCState_StartLastCycle;
    DrivMan_Calc(0.001);
    SimCore.State = SCState_Simulate;
    DrivMan_Calc(0.001);
    const long before = benchAllocations.load();
    for (auto _ : state) {
        DrivMan_Calc(0.001);
        VehicleControl_Calc();
        VehicleControl_CalcPost();
        SimCore.Time += 0.001;
    }
    state.counters["allocs"] =
        benchmark::Counter((double)(benchAllocations.load() - before), benchmark::Counter::kAvgIterations);
    if (!drivMan.VhclOp.Finished || drivMan.Man[0].Cmds[0].Done || count <= 0)
        state.SkipWithError("not the measured path");
}
BENCHMARK(BM_ManeuverStep);

void BM_DrivManNew100(benchmark::State &state)
{
    setUpOnce();
    std::string tr = "DrivMan.Cmds:\n\tB.Count = B.Count + 1\n" + maneuvers(100);
    for (auto _ : state) {
        state.PauseTiming();
        read(SimCore.TestRun, tr);
        DrivMan_Delete();
        state.ResumeTiming();
        if (DrivMan_New() != 0)
            state.SkipWithError("the list does not read");
    }
}
BENCHMARK(BM_DrivManNew100)->Unit(benchmark::kMillisecond);

} // namespace
