// Speed of the core's cycle: a test run of 100 s simulated time at 1 kHz with the example's car
// standing on flat ground, in batch mode ("-bench" at the default time acceleration of 999, which
// no cycle of some µs reaches; start and end work inline as for a command-line run), started and
// stepped as the program does it. Reports the wall time of the simulation and the microseconds
// per cycle, once without result storage, once storing the core quantities every cycle and every
// 20 cycles (the default "DStore.dtFile"), and once storing the example project's seven
// quantities every cycle; then the example's Compact (Magic Formula 6.1 tires, mapped engine,
// five-speed gearbox) on its circuit under SteerControl and VelControl for 20 s, whose cycles
// must allocate nothing.
#include "App.h"
#include "SimCorePriv.h"

#include "Log.h"
#include "alloc_count.h"
#include "SysUtils.h"
#include "VQThread.h"
#include "common/ZafBrokerPort.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void write(const fs::path &p, const std::string &text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#INFOFILE1.1 - Do not remove this line!\n" << text;
}

// The core, started once for all runs of the benchmark on a project of its own.
struct Core {
    fs::path project;
    std::vector<std::string> args;
    std::vector<char *> argv;
    unsigned loopNo = 0;

    Core()
    {
        project = fs::temp_directory_path() / ("vq_bench_simcore_" + std::to_string(getpid()));
        fs::remove_all(project);
        write(project / "Data/Config/SimParameters",
              "FileIdent = Velmotra-SimParameters 3\nSimParam.DeltaT = 0.001\n"
              "DStore.OutQuants = Time Time.WC Time.Global DeltaT DeltaTPeak SC.* TCPU.* Log.*\n");
        // The example's car: a vehicle file must name the tires and powertrain data the car needs.
        const fs::path example = fs::path(VQ_EXAMPLES_DIR) / "QuickStart/Data";
        fs::create_directories(project / "Data/Vehicle");
        fs::copy_file(example / "Vehicle/DemoCar", project / "Data/Vehicle/Car");
        fs::copy(example / "Tire", project / "Data/Tire", fs::copy_options::recursive);
        fs::copy_file(example / "Vehicle/Compact", project / "Data/Vehicle/Compact");
        fs::create_directories(project / "Data/Road");
        fs::copy_file(example / "Road/Circuit.rd6", project / "Data/Road/Circuit.rd6");
        write(project / "Data/TestRun/CompactDrive",
              "FileIdent = Velmotra-TestRun 6\nVehicle = Compact\nRoad.FName = Circuit.rd6\n"
              "Road.VhclRoute = Circuit\nRoad.VhclStartPos = 0 0 0\nDrivMan.Init.Velocity = 50\n"
              "DrivMan.Init.GearNo = 3\nDrivMan.nDMan = 2\n"
              "DrivMan.0.TimeLimit = 10\nDrivMan.0.LatDyn = SteerControl 0 1.5\nDrivMan.0.LongDyn = VelControl 60\n"
              "DrivMan.1.TimeLimit = 10\nDrivMan.1.LatDyn = SteerControl 0 1.5\nDrivMan.1.LongDyn = VelControl 40\n");
        for (const char *name : {"Bench", "BenchStoreAll", "BenchStoreDefault", "BenchStore7"}) {
            std::string keys = "FileIdent = Velmotra-TestRun 6\nVehicle = Car\nDrivMan.nDMan = 1\n"
                               "DrivMan.0.TimeLimit = 100\nDrivMan.0.LatDyn = Step 0\n"
                               "DrivMan.0.LongDyn = Manual\n";
            if (std::string(name) == "BenchStoreAll")
                keys += "DStore.dtFile = 0.001\n";
            if (std::string(name) == "BenchStore7") // the example project's quantities, every cycle
                keys += "DStore.dtFile = 0.001\n"
                        "DStore.OutQuants = Time Time.Global DeltaT SC.State DM.ManNo DM.ManTime Vhcl.Distance\n";
            write(project / "Data/TestRun" / name, keys);
        }
        setenv("VQ_HOME", project.c_str(), 1);
        zaftest::useOwnBrokerPort();
        args = {"velmotra-app", "-bench", "-sst", "-appdir", project.string(), "-logfile", "bench.log"};
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        App_SetCoreHooks();
        VQTh_Init();
        LogInitSingleThread("@LogBuffer@");
        SimCore_Init_First((int)args.size(), argv.data());
        int n = (int)args.size();
        User_ScanCmdLine(n, SimCore_ScanCmdLine(&n, argv.data()));
        AppStartInfo.Screen = 0; // the log goes to its file, not between the benchmark lines
        SimCore_Zafs_Init_First(10, 0, -1);
        SimCore_Init();
        App_Init_Modules();
        App_Register_DeclQuants();
        App_FirstInit();
        SimCore_Init_Loop();
    }
    ~Core()
    {
        App_ShutDownSequence(0);
        if (getenv("VQ_BENCH_KEEP") == nullptr)
            fs::remove_all(project);
    }

    // One run to its end; the wall time and the cycles of the state Simulate (none when the run
    // failed at its start).
    void run(const char *testRun, bool store, double *seconds, unsigned *cycles, long *allocs)
    {
        *cycles = 0;
        SimStart("Bench", "bench", testRun, testRun, "");
        SimCore.StoreMode = store ? 2 : 0;
        double t0 = 0.0, t1 = 0.0;
        unsigned c0 = 0;
        long a0 = 0;
        while (!(SimCore.State == SCState_Idle && simCore_NextState() == SCState_Idle)) {
            simCore_Loop_Cycle(loopNo++);
            if (SimCore.State == SCState_Simulate && t0 == 0.0) {
                t0 = SysGetTime();
                c0 = SimCore.CycleNo;
                a0 = benchAllocations.load();
            }
            if (SimCore.State == SCState_Simulate)
                *allocs = benchAllocations.load() - a0; // the end work's file writing is not per cycle
            if (SimCore.State == SCState_End && t1 == 0.0 && t0 != 0.0) {
                t1 = SysGetTime();
                *cycles = SimCore.CycleNo - c0;
            }
        }
        *seconds = t1 - t0;
    }
};

Core &core()
{
    static Core c;
    return c;
}

void runOnce(benchmark::State &state, const char *testRun, bool store)
{
    double seconds = 0.0;
    unsigned cycles = 0;
    long allocs = 0;
    for (auto _ : state) {
        core().run(testRun, store, &seconds, &cycles, &allocs);
        if (cycles == 0) { // a run that failed at its start has no time to report
            state.SkipWithError("the test run did not simulate (see the benchmark project's log)");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.counters["wall_s"] = seconds;
    state.counters["us_per_cycle"] = cycles > 0 ? seconds / cycles * 1e6 : 0.0;
    state.counters["cycles"] = cycles;
    state.counters["allocs_in_simulate"] = (double)allocs;
}

void BM_StandingCarRun_NoStorage(benchmark::State &state)
{
    runOnce(state, "Bench", false);
}
void BM_StandingCarRun_StoreCoreQuantsEveryCycle(benchmark::State &state)
{
    runOnce(state, "BenchStoreAll", true);
}
void BM_StandingCarRun_StoreCoreQuantsEvery20Cycles(benchmark::State &state)
{
    runOnce(state, "BenchStoreDefault", true);
}
void BM_StandingCarRun_Store7QuantsEveryCycle(benchmark::State &state)
{
    runOnce(state, "BenchStore7", true);
}
void BM_CompactClosedLoopDrive(benchmark::State &state)
{
    runOnce(state, "CompactDrive", false);
}

BENCHMARK(BM_StandingCarRun_NoStorage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingCarRun_StoreCoreQuantsEveryCycle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingCarRun_StoreCoreQuantsEvery20Cycles)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StandingCarRun_Store7QuantsEveryCycle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompactClosedLoopDrive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
