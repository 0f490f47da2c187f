// Steering as the car model calls it every step: the frame's pre-step, the kind's step and the
// post-step, with a steering-wheel angle that sweeps back and forth and the wheels' rack loads.
#include "CarRecord.h"
#include "DataDict.h"
#include "DrivManRecord.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ModelManager.h"
#include "Steering.h"
#include "alloc_count.h"
#include "VehicleControlRecord.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

namespace {

int quiet(int, const char *, int)
{
    return 1;
} // no Zaf server here; the set-up warnings are expected

// Ends in a newline so that BM_PfefferEPSapa_e can append its keys directly; without it the first
// added key would run into the last table row.
const char *const kPfeffer = "Steering.Kind = Pfeffer\nSteering.Rack2StWhl = 60\nSteering.Mech.TorsBar.k = 2\n"
                             "Steering.Hyd.BoostCurve:\n\t-5 20\n\t0 0\n\t5 20\n";

void runSteering(benchmark::State &state, const std::string &keys)
{
    LogOutputHook = quiet;
    DDictInit();
    Model_Init();
    Steering_Register_GenAngle();
    Steering_Register_Pfeffer();
    Steering_Init();
    Steering_DeclQuants();
    const std::string all = "#INFOFILE1.1 - Do not remove this line!\n" + keys;
    tInfos *inf = InfoNew();
    InfoReadMem(nullptr, inf, all.c_str(), all.size());
    Car.SimPhase = 7;
    DrivMan.SteerBy = 1;
    if (Steering_New(inf) != 0) {
        // No early return here: the timed loop sits in the else branch, so the clean-up below runs
        // after a failed creation too and the log hook is reset.
        state.SkipWithError("steering not created");
    } else {
        double t = 0;
        Steering.L.Inert = Steering.R.Inert = 40;
        // Read after creation, so the allocations of the set-up stay out of the per-step figure.
        const long before = benchAllocations.load();
        for (auto _ : state) {
            t += 0.001;
            // The rate set below is the exact derivative of this angle, 0.5 * 2 * cos(2t) =
            // cos(2t), so the two inputs stay consistent. One sweep takes pi seconds, about 3142
            // steps.
            VehicleControl.Steering.Ang = 0.5 * std::sin(2 * t);
            VehicleControl.Steering.AngVel = std::cos(2 * t);
            // The load acts like a spring against the rack, using the travel left by the previous
            // step: q = 0.01 gives -40 on each side. It must be set before Steering_Calc to count
            // in this step.
            Steering.L.Frc = Steering.R.Frc = -4000 * Steering.L.q;
            Steering_Calc(0.001);
            benchmark::DoNotOptimize(Steering.L.q);
        }
        state.counters["allocs/step"] =
            benchmark::Counter(double(benchAllocations.load() - before) / double(state.iterations()));
    }
    Steering_Delete();
    InfoDelete(inf);
    Model_Cleanup();
    DDictUninit();
    LogOutputHook = nullptr;
}

void BM_GenAngleTable(benchmark::State &state)
{
    runSteering(state, "Steering.Kind = GenAngle\nSteering.Rack2StWhl:\n\t-500 50\n\t0 100\n\t500 50\n");
}
BENCHMARK(BM_GenAngleTable);

void BM_PfefferHPS(benchmark::State &state)
{
    runSteering(state, kPfeffer);
}
BENCHMARK(BM_PfefferHPS);

void BM_PfefferEPSapa_e(benchmark::State &state)
{
    runSteering(state,
                std::string(kPfeffer) + "Steering.PAM.Kind = EPSapa_e\nSteering.Elec.BoostCurve:\n\t0 0\n\t5 40\n");
}
BENCHMARK(BM_PfefferEPSapa_e);

} // namespace
