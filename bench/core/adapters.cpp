// Speed of the FMU adapters and of the ADAS bridge per cycle. The adapters: the suspension
// adapter's step (both sides' records copied into its block and back around the FMU's step), the
// engine adapter's step and that of the open multi-axle powertrain's whole model (some 600
// declared variables, two of them linked), each against the bare step of the same FMU, so that the
// difference is what the adapter adds; allocations per call. The bridge: a cycle's receive and send in the
// simulation when no datagram is due (no round at all, and a receive round that finds nothing).
#include "ADASRP.h"
#include "CarRecord.h"
#include "DataDict.h"
#include "Engine.h"
#include "FMU.h"
#include "InfoUtils.h"
#include "Log.h"
#include "PTFMU.h"
#include "PowerTrain.h"
#include "PowerTrainXWD.h"
#include "SimCore.h"
#include "SuspFMU.h"
#include "alloc_count.h"
#include "bench_util.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using benchutil::quiet;
using benchutil::slurp;
using benchutil::writeFile;

// Times three FMU adapters and the ADAS bridge inside a project built in a scratch directory. The
// first benchmark to call ready() sets up that project and the simulator's globals once for the
// process, with one gain FMU installed under three names, one per model class. susp(), engine()
// and openXWD() each create their instance on first use and keep it, so ready() has to succeed
// before they are called. The bridge benchmarks go through adasReady(), which restarts the client
// against a loopback socket. Allocation figures are differences of the global counter
// benchAllocations, taken around the timed loop.
std::string projectDir;

// The gain FMU unpacked as `name` for the class, its input u from the interface variable `from`,
// its output y to `to`, every other output of the class unlinked.
void installGain(const std::string &name, const char *cls, const char *from, const char *to,
                 const std::vector<std::string> &outputs)
{
    std::string bin = projectDir + "/Plugins/" + name + "/binaries/linux64";
    // With -p the directories above are created too, among them the one that takes the model
    // description, so this has to come before the writes below.
    if (system(("mkdir -p '" + bin + "'").c_str()) != 0)
        return;
    writeFile(projectDir + "/Plugins/" + name + ".fmu", "");
    writeFile(projectDir + "/Plugins/" + name + "/modelDescription.xml", slurp(VQ_BENCH_FMU_XML));
    writeFile(bin + "/gain2.so", slurp(VQ_BENCH_FMU_LIB));
    // One text serves all three classes: the SuspKnC and PowerTrain keys are written whatever cls
    // is. For the engine the variable parts become FMUIn.u.Rel = Load, IFOut.Trq.Link = FMUVar and
    // IFOut.Trq.Rel = y.
    std::string w = std::string("Modelclass = ") + cls + "\nFMU.Name = " + name +
                    "\nFMUIn.u.Link = IFVar\nFMUIn.u.Rel = " + from +
                    "\nFMUIn.b.Link = Value\nFMUIn.b.Rel = 1\nIFOut." + to + ".Link = FMUVar\nIFOut." + to +
                    ".Rel = y\nSuspKnC.DoubleSided = 1\nSuspKnC.Use_qSteer = 0\nSuspKnC.Use_qCompOpp = 0\n"
                    "SuspKnC.JointType = FREEZXY\nSuspKnC.FrcFrame = Fr2\nPowerTrain.PTKind = BEV\n"
                    "PowerTrain.DL.DriveSourcePos = Front\n";
    // The linked output may be in the list too and has to be left out here, or an empty link would
    // follow the one written above. With Trq linked out of Trq, Inert and FuelFlow, this adds
    // empty links for Inert and FuelFlow.
    for (const std::string &o : outputs)
        if (o != to)
            w += "IFOut." + o + ".Link =\n";
    writeFile(projectDir + "/Plugins/" + name + ".pluginfo", w);
}

// The outputs of a class as the plug-interfaces file lists them.
std::vector<std::string> outputsOf(const char *cls)
{
    // Stays empty when one of the steps below fails; installGain then writes no empty links.
    std::vector<std::string> names;
    const std::string file = projectDir + "/PlugIFs";
    tInfos *inf = InfoNew();
    char **lines = nullptr;
    // The file has to be written before it can be read. The chain stops at the first step that
    // fails, so lines is walked and freed only after InfoGetTxt has succeeded.
    if (FMU_WritePlugIFs(file.c_str()) == 0 && InfoRead(nullptr, inf, file.c_str()) == 0 &&
        InfoGetTxt(&lines, inf, (std::string("Modelclass.") + cls + ".ToVQ").c_str()) == 0) {
        // A null pointer ends the list. Each line is cut at its first space and taken whole if it
        // has none.
        for (char **l = lines; *l != nullptr; l++)
            names.emplace_back(*l, strcspn(*l, " "));
        free(lines);
    }
    InfoDelete(inf);
    return names;
}

bool setUp()
{
    // The variable only has to exist: an empty value also leaves the hook unset.
    LogOutputHook = getenv("VQ_BENCH_LOG") != nullptr ? nullptr : quiet;
    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char tmpl[] = "/tmp/vq_bench_adapters_XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        return false;
    projectDir = tmpl;
    DDictInit();
    SimCore.AppDir = strdup(projectDir.c_str());
    SimCore.SimParam = InfoNew();
    SimCore.DeltaT = 0.001;
    // The step is held in two globals. The same 0.001 goes into powerTrain.dtPT and into each calc
    // call, so a change has to reach them all.
    DeltaT = 0.001;
    tModelFallback fmu{FMU_Init, FMU_Cleanup, FMU_LookupProxy};
    Model_SetFallback(&fmu);
    Model_Init();
    SuspKnC_Register_FMU();
    PTEngine_Register_FMU();
    std::vector<std::string> suspOut, engineOut;
    // Two sides times (5 groups of 10 components, plus FrcSecSpring) give 102 names, from
    // Main.Kin.tx to Opp.FrcSecSpring.
    for (const char *side : {"Main.", "Opp."}) {
        for (const char *g : {"Kin.", "Com.", "dqComp.", "dqSteer.", "dqCompOpp."})
            for (const char *c : {"tx", "ty", "tz", "rx", "ry", "rz", "Spring", "Damp", "Buf", "Stabi"})
                suspOut.push_back(std::string(side) + g + c);
        suspOut.push_back(std::string(side) + "FrcSecSpring");
    }
    installGain("Knc", "SuspKnC", "Main.qComp", "Main.Kin.tz", suspOut);
    installGain("Eng", "PTEngine", "Load", "Trq", {"Trq", "Inert", "FuelFlow"});
    PowerTrainXWD_Register_FMU();
    installGain("PTX", "PowerTrainXWD", "Gas", "WheelOut.FL.Trq_Drive", outputsOf("PowerTrainXWD"));
    powerTrain.dtPT = 0.001;
    SimCore.State = SCState_Simulate;
    return true;
}

bool ready()
{
    // The static runs setUp once and keeps its result, so after a failure later callers get false
    // without a second attempt.
    static bool ok = setUp();
    return ok;
}

// inst is set only if d was found, so the benchmarks need to test inst alone.
struct Susp {
    const tModelDescr *d = nullptr;
    void *inst = nullptr;
    tBdy bdy{};
    tSuspKnC_CfgIF cfg{};
};

Susp &susp()
{
    static Susp s = [] {
        Susp x;
        x.d = Model_Lookup(ModelClass_SuspKnC, "Knc");
        x.cfg.WheelBdy = &x.bdy;
        tInfos *inf = InfoNew();
        InfoSetStr(inf, "SuspF.Kin.0.Kind", "Knc");
        // Std.New is stored under a general function type and has to be cast to this class's
        // signature. The compiler cannot check the cast, so it must be kept in step with the
        // adapter.
        if (x.d != nullptr)
            x.inst = reinterpret_cast<void *(*)(tInfos *, tSuspKnC_CfgIF *, const char *, const char *)>(x.d->Std.New)(
                inf, &x.cfg, "SuspF.Kin.0.Kind", "SuspF.Kin.0.");
        return x;
    }();
    return s;
}

// The adapter's step: copies in, the FMU's step on the block, copies out.
void BM_SuspensionAdapterCalc(benchmark::State &state)
{
    // The order matters: when ready() fails, susp() is not called. Its static would otherwise be
    // built without a project and keep that result for the rest of the process.
    if (!ready() || susp().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto calc = reinterpret_cast<int (*)(void *, tSuspKnCIF *, tSuspKnCIF *, double)>(susp().d->Std.Calc);
    tSuspKnCIF own{}, opp{};
    // Read after susp() has built its instance above, so the allocations of creating it are not
    // counted.
    long allocs = benchAllocations.load(), n = 0;
    for (auto _ : state) {
        own.qComp = (double)(n++ % 100) * 1e-3;
        calc(susp().inst, &own, &opp, 0.001);
        benchmark::ClobberMemory();
    }
    // The last of the 200000 inputs comes from 199999 % 100 = 99, so qComp is 0.099 and tz has to
    // be 0.198. Comparing exactly works because doubling a double loses no digits. A step that did
    // nothing would leave tz at 0 and be caught.
    if (own.Kin[SuspKin_tz] != 2 * own.qComp)
        state.SkipWithError("the FMU did not compute");
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
}
// As a multiple of 100, the count ends the input cycle on its largest value; one call more would
// end on 0, where the check above could not tell a working FMU from an idle one.
BENCHMARK(BM_SuspensionAdapterCalc)->Iterations(200000);

// Another instance of the same FMU stepped on a record of the block's size, without the copies.
void BM_SuspensionSlaveCalc(benchmark::State &state)
{
    if (!ready() || susp().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    tInfos *inf = InfoNew();
    tFMUSlave *slave = FMUSlave_New(FMU_Lookup(ModelClass_SuspKnC, "Knc"), nullptr, "SuspKnC", inf, 0.001);
    if (slave == nullptr) {
        state.SkipWithError("no instance");
        return;
    }
    // Room for one configuration, six bodies and two interface records, all zero at the start. The
    // loop does not vary the input, unlike the adapter's benchmark.
    std::vector<char> block(sizeof(tSuspKnC_CfgIF) + 6 * sizeof(tBdy) + 2 * sizeof(tSuspKnCIF));
    for (auto _ : state) {
        FMUSlave_Calc(slave, block.data(), 0.001);
        benchmark::ClobberMemory();
    }
    FMUSlave_Delete(slave);
    InfoDelete(inf);
}
BENCHMARK(BM_SuspensionSlaveCalc)->Iterations(200000);

struct Engine {
    const tModelDescr *d = nullptr;
    void *inst = nullptr;
    tPTEngine_CfgIF cfg{};
};

Engine &engine()
{
    static Engine e = [] {
        Engine x;
        x.d = Model_Lookup(ModelClass_PTEngine, "Eng");
        tInfos *inf = InfoNew();
        InfoSetStr(inf, "PowerTrain.Engine.Kind", "Eng");
        if (x.d != nullptr)
            x.inst = reinterpret_cast<void *(*)(tInfos *, tPTEngine_CfgIF *, const char *, const char *)>(x.d->Std.New)(
                inf, &x.cfg, "PowerTrain.Engine.Kind", "");
        return x;
    }();
    return e;
}

void BM_EngineAdapterCalc(benchmark::State &state)
{
    if (!ready() || engine().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto calc = reinterpret_cast<int (*)(void *, tPTEngine_IF *, double)>(engine().d->Std.Calc);
    tPTEngine_IF IF{};
    long allocs = benchAllocations.load(), n = 0;
    for (auto _ : state) {
        // Load runs from 0 to 0.99 in steps of 0.01 and starts again.
        IF.Load = (double)(n++ % 100) * 0.01;
        calc(engine().inst, &IF, 0.001);
        benchmark::ClobberMemory();
    }
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
}
BENCHMARK(BM_EngineAdapterCalc)->Iterations(200000);

void BM_EngineSlaveCalc(benchmark::State &state)
{
    if (!ready() || engine().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    tPTEngine_IF IF{};
    for (auto _ : state) {
        // The engine adapter's instance is itself an FMU slave that works on the interface record,
        // so the same instance can be stepped without the adapter's calc. It carries over the
        // state left by BM_EngineAdapterCalc if that ran before.
        FMUSlave_Calc(static_cast<tFMUSlave *>(engine().inst), &IF, 0.001);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EngineSlaveCalc)->Iterations(200000);

struct OpenXWD {
    const tModelDescr *d = nullptr;
    void *inst = nullptr;
    tPowerTrainXWD_CfgIF cfg{};
};

OpenXWD &openXWD()
{
    static OpenXWD o = [] {
        OpenXWD x;
        x.d = Model_Lookup(ModelClass_PowerTrainXWD, "PTX");
        tInfos *inf = InfoNew();
        InfoSetStr(inf, "PowerTrain.PTXWD.Kind", "PTX 1");
        if (x.d != nullptr)
            x.inst = reinterpret_cast<tPowerTrainXWD_NewFunc>(x.d->Std.New)(inf, &x.cfg, "PowerTrain.PTXWD.Kind");
        return x;
    }();
    return o;
}

void BM_OpenXWDAdapterCalc(benchmark::State &state)
{
    if (!ready() || openXWD().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    auto calc = reinterpret_cast<tPowerTrainXWD_CalcFunc>(openXWD().d->Std.Calc);
    // Static storage keeps this large record off the stack and zeroes it once.
    static tPowerTrainXWD_IF IF{};
    long allocs = benchAllocations.load(), n = 0;
    for (auto _ : state) {
        IF.Gas = (double)(n++ % 100) * 0.01;
        calc(openXWD().inst, &IF, 0.001);
        benchmark::ClobberMemory();
    }
    // Index 0 is the wheel that the link calls FL. The last Gas is 0.99, so 1.98 is expected.
    if (IF.WheelOut[0].Trq_Drive != 2 * IF.Gas)
        state.SkipWithError("the FMU did not compute");
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
}
BENCHMARK(BM_OpenXWDAdapterCalc)->Iterations(200000);

void BM_OpenXWDSlaveCalc(benchmark::State &state)
{
    if (!ready() || openXWD().inst == nullptr) {
        state.SkipWithError("set-up failed");
        return;
    }
    static tPowerTrainXWD_IF IF{};
    for (auto _ : state) {
        FMUSlave_Calc(static_cast<tFMUSlave *>(openXWD().inst), &IF, 0.001);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OpenXWDSlaveCalc)->Iterations(200000);

// The bridge linked to a silent platform on the loopback, in the simulation.
bool adasReady(double receiveInterval)
{
    static int platform = -1, port = 0;
    if (!ready())
        return false;
    if (platform < 0) {
        // Opened once and kept for later calls. Port 0 in the zeroed address lets the kernel pick
        // a free port, which getsockname reads back. Nothing here sends from this socket, so the
        // bridge has a target but gets no answer.
        platform = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(platform, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
            getsockname(platform, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return false;
        port = ntohs(a.sin_port);
    }
    // The client is stopped before its parameters change and started after them, so that a
    // benchmark does not run on with the intervals of the one before.
    ADASRP_StopClient();
    InfoSetStr(SimCore.SimParam, "ADASRP.Host", "127.0.0.1");
    InfoSetInt(SimCore.SimParam, "ADASRP.Port", port);
    InfoSetDbl(SimCore.SimParam, "ADASRP.ReceiveInterval", receiveInterval);
    SimCore.State = SCState_Simulate;
    return ADASRP_StartClient() == 0;
}

// A cycle between the receive rounds and the sent messages: the timers only.
void BM_AdasCycleNothingDue(benchmark::State &state)
{
    InfoSetDbl(SimCore.SimParam, "ADASRP.SendInterval", 1e6);
    // With 1e6 s for both intervals, about 11.6 days, neither a receive round nor a message falls
    // due again while the loop runs.
    if (!adasReady(1e6)) {
        state.SkipWithError("set-up failed");
        return;
    }
    ADASRP_Receive(); // the first cycle's round and message
    ADASRP_Send();
    long allocs = benchAllocations.load();
    for (auto _ : state) {
        ADASRP_Receive();
        ADASRP_Send();
    }
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
    ADASRP_StopClient();
}
BENCHMARK(BM_AdasCycleNothingDue)->Iterations(1000000);

// The default receive interval of 1 ms: a receive round every cycle that finds no datagram.
void BM_AdasCycleEmptyReceiveRound(benchmark::State &state)
{
    InfoSetDbl(SimCore.SimParam, "ADASRP.SendInterval", 1e6);
    if (!adasReady(0.001)) {
        state.SkipWithError("set-up failed");
        return;
    }
    // Sends the first message outside the measurement. No receive call is needed here, since the
    // receive round is what the loop measures.
    ADASRP_Send();
    long allocs = benchAllocations.load();
    for (auto _ : state) {
        ADASRP_Receive();
        ADASRP_Send();
    }
    state.counters["allocs/call"] =
        benchmark::Counter((double)(benchAllocations.load() - allocs) / (double)state.iterations());
    ADASRP_StopClient();
}
BENCHMARK(BM_AdasCycleEmptyReceiveRound)->Iterations(200000);

} // namespace
