// Speed of the FMU host: one generic plug-in call (the plug-ins' lock, the FMU's input links, the
// tunable check, sending, one FMI 2.0 step, fetching 7 outputs and a quantity link) per cycle, with
// the allocations per call; and an instance of the unpacked FMU created and deleted.
#include "DataDict.h"
#include "FMU.h"
#include "InfoUtils.h"
#include "Log.h"
#include "ParamGet.h"
#include "Plugins.h"
#include "SimCore.h"
#include "alloc_count.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using benchutil::quiet;
using benchutil::slurp;
using benchutil::writeFile;

double benchU = 0, benchY = 0;

// A project in a scratch directory with the FMU "Gain" unpacked in its "Plugins" and declared as
// a plug-in after the input point in its simulation parameters.
bool setUp()
{
    LogOutputHook = getenv("VQ_BENCH_LOG") != nullptr ? nullptr : quiet;
    char tmpl[] = "/tmp/vq_bench_cosim_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return false;
    std::string dir = tmpl;
    std::string bin = dir + "/Plugins/Gain/binaries/linux64";
    if (system(("mkdir -p '" + bin + "'").c_str()) != 0)
        return false;
    writeFile(dir + "/Plugins/Gain.fmu", "");
    writeFile(dir + "/Plugins/Gain/modelDescription.xml", slurp(VQ_BENCH_FMU_XML));
    writeFile(bin + "/gain2.so", slurp(VQ_BENCH_FMU_LIB));
    writeFile(dir + "/Plugins/Gain.pluginfo", "Modelclass = Generic\nFMU.Name = Gain\n"
                                              "FMUIn.u.Link = DDictVar\nFMUIn.u.Rel = Bench.u\n"
                                              "FMUIn.b.Link = Value\nFMUIn.b.Rel = 1\n"
                                              "DDict.Links:\n\tBench.y\nDDict.Bench.y.Link = FMUVar\n"
                                              "DDict.Bench.y.Rel = y\n");
    std::string sp = dir + "/SimParameters";
    writeFile(sp, "GenericPlugin.Gain.AbsPlace = IO_In\n");
    DDictInit();
    DDefDouble(nullptr, "Bench.u", "", &benchU, DVA_None);
    DDefDouble(nullptr, "Bench.y", "", &benchY, DVA_None);
    SimCore.AppDir = strdup(dir.c_str());
    SimCore.SimParam = InfoNew();
    if (InfoRead(nullptr, SimCore.SimParam, sp.c_str()) != 0)
        return false;
    SimCore.DeltaT = 0.001;
    tModelFallback fmu{FMU_Init, FMU_Cleanup, FMU_LookupProxy};
    Model_SetFallback(&fmu);
    Model_Init();
    Plugins_Init();
    if (Plugins_New() != 0)
        return false;
    SimCore.State = SCState_Simulate;
    atexit([] {
        Plugins_Cleanup();
        Model_Cleanup();
        InfoDelete(SimCore.SimParam);
        DDictUninit();
    });
    return true;
}

bool ready()
{
    static bool ok = setUp();
    return ok;
}

void BM_GenericPluginCall(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    long allocs = benchAllocations.load();
    long n = 0;
    for (auto _ : state) {
        benchU = (double)(n++ % 100);
        Plugins_CalcAfter(DVA_IO_In, 0.001);
        benchmark::DoNotOptimize(benchY);
    }
    if (benchY != 2 * benchU)
        state.SkipWithError("the plug-in did not compute");
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
}
BENCHMARK(BM_GenericPluginCall);

void BM_InstantiateUnpackedFmu(benchmark::State &state)
{
    if (!ready()) {
        state.SkipWithError("set-up failed");
        return;
    }
    tFMU *fmu = FMU_Lookup(ModelClass_Generic, "Gain");
    tInfos *inf = SimCore.SimParam;
    for (auto _ : state) {
        tFMUSlave *s = FMUSlave_New(fmu, "Bench", "GenericPlugin.Gain", inf, 0.001);
        if (s == nullptr) {
            state.SkipWithError("no instance");
            return;
        }
        FMUSlave_Delete(s);
    }
}
BENCHMARK(BM_InstantiateUnpackedFmu)->Unit(benchmark::kMillisecond);

} // namespace
