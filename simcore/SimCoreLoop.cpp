// SimCoreLoop.cpp — the real-time main loop: one pass per cycle (wait, switch state, inputs, the
// state's work, outputs, Zaf server, status messages), its pacing against real time with a signed
// time budget, and the accounting of the CPU time of every phase of a cycle. All of it reads the
// monotonic clock: setting the system time must not stall or rush the loop. The pacing reads and
// sleeps through a replaceable clock, so that its arithmetic can be checked without real time.
#include "SimCorePriv.h"

#include "DataDict.h"
#include "Log.h"
#include "ParamGet.h"
#include "SysUtils.h"
#include "Zaf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__x86_64__) || defined(_M_X64) || defined(__i386__) || defined(_M_IX86)
#if defined(_MSC_VER)
#include <intrin.h>
#else
#include <cpuid.h>
#include <x86intrin.h>
#endif
#define VQ_STAMP_COUNTER 1
#endif

double SimCore_Delay_tmp = 0.0;

namespace {

double budget = 0.0;        // signed wall-time credit, s
double activeStep = 0.001;  // the step the loop uses, s
unsigned skippedCycles = 0; // cycles held by the synchronisation
unsigned long long msNow = 0, msNextDue = 0;
double peakAccu = 0.0; // accumulated steps of the current peak window

// Running sums of the shares "In" to "Total" in benchmark mode.
constexpr int nShares = SCTS_Count;
double shareSum[nShares];
unsigned long long nSummed = 0;
double statsStart = 0.0, statsStop = 0.0;

// A run meant to keep to the wall clock (time acceleration 1 or below) that falls further behind
// than the budget's lower bound loses that lag for good: its simulated time ends late. What it
// lost, counted from the run's start.
double lagDropped = 0.0;               // s
unsigned long long lateCycles = 0;     // cycles that dropped lag
unsigned long long realTimeCycles = 0; // cycles simulated at time acceleration 1 or below

// The pacing's clock: the monotonic clock and a real sleep unless replaced.
double (*pacingNow)(void) = SysGetMonotonicTime;
void (*pacingSleep)(unsigned long microseconds) = SysUSleep;

int (*loopWaitFunc)(void) = nullptr;
int (*loopStopFunc)(void) = nullptr;
bool loopHooksSet = false;

// Whole milliseconds, rounding half up, as the Zaf server's time stamp.
double roundToMs(double t)
{
    int32_t ms = (int32_t)std::floor(t * 1000.0 + 0.5);
    return ms * 0.001;
}

bool inRun(unsigned state)
{
    return state >= SCState_StartLastCycle && state <= SCState_EndIdleSet;
}

// The start of a command-line run, which nothing but its own work delays: no idle pacing then,
// unless it waits for the front ends' animation.
bool commandLineStart(unsigned state)
{
    return SimCore.SingleRun && state >= SCState_Start && state <= SCState_StartWaitAnim &&
           (state != SCState_StartWaitAnim || SimCore.TimeWC >= SimCore.AnimWaitUntil);
}

// The time stamps of a cycle. The monotonic clock costs about 33 ns a read on a virtual machine,
// the processor's time-stamp counter 13 ns, and a cycle takes up to 14 stamps. Where the counter
// runs at a constant rate, each cycle's first stamp reads the clock and anchors the counter to it
// (with the counter read just before and after the clock, so an interrupted read is recognised),
// and the cycle's further stamps add the counter's ticks since the anchor at a rate measured
// against the clock over at least 50 ms, refined every second. A stamp then lies within half the
// anchor's two counter reads of the clock (at most 1 us, mostly some ten nanoseconds). Without
// such a counter, before a rate is known, after an interrupted anchor or more than 10 ms after the
// anchor, a stamp reads the clock. The main loop alone takes stamps.
namespace stamps {

#ifdef VQ_STAMP_COUNTER
bool counterInvariant()
{
#if defined(_MSC_VER)
    int r[4];
    __cpuid(r, (int)0x80000000u);
    if ((unsigned)r[0] < 0x80000007u)
        return false;
    __cpuid(r, (int)0x80000007u);
    return ((unsigned)r[3] >> 8 & 1u) != 0;
#else
    unsigned a, b, c, d;
    return __get_cpuid(0x80000007u, &a, &b, &c, &d) && (d >> 8 & 1u) != 0;
#endif
}

uint64_t ticks()
{
    return __rdtsc();
}
#else
bool counterInvariant()
{
    return false;
}

uint64_t ticks()
{
    return 0;
}
#endif

int usable = -1;      // the counter runs at a constant rate; -1 not yet asked
double perTick = 0.0; // s per tick, 0 until measured
double baseT = 0.0;   // the rate's reference pair
uint64_t baseTicks = 0;
bool haveBase = false;
double nextRate = 0.0;       // clock time of the next rate measurement
uint64_t maxBracket = 20000; // the most ticks between the two counter reads of a pair
uint64_t maxSpan = 0;        // the most ticks a counter stamp may lie after its anchor
double anchorT = 0.0;
uint64_t anchorTicks = 0;
uint64_t span = 0; // counter stamps below this many ticks after the anchor; 0 none

// The clock and the counter at one instant; false when the thread was interrupted in between.
bool pair(double &t, uint64_t &k)
{
    const uint64_t k0 = ticks();
    t = SysGetMonotonicTime();
    const uint64_t k1 = ticks();
    k = k0 + (k1 - k0) / 2;
    return k1 >= k0 && k1 - k0 <= maxBracket;
}

void measureRate(double t, uint64_t k)
{
    if (!haveBase) {
        baseT = t;
        baseTicks = k;
        haveBase = true;
        nextRate = t + 0.05;
        return;
    }
    if (t < nextRate || k <= baseTicks || t <= baseT)
        return;
    perTick = (t - baseT) / (double)(k - baseTicks);
    maxSpan = (uint64_t)(0.01 / perTick);
    maxBracket = (uint64_t)(2e-6 / perTick);
    nextRate = t + 1.0;
}

double anchor()
{
    if (usable < 0)
        usable = counterInvariant() ? 1 : 0;
    if (usable == 0)
        return SysGetMonotonicTime();
    double t;
    uint64_t k;
    const bool whole = pair(t, k);
    if (whole)
        measureRate(t, k);
    anchorT = t;
    anchorTicks = k;
    span = whole && perTick > 0.0 ? maxSpan : 0;
    return t;
}

double now(bool cycleStart)
{
    if (!cycleStart) {
        // A counter behind the anchor wraps to a difference above any span.
        const uint64_t dk = ticks() - anchorTicks;
        if (dk < span)
            return anchorT + (double)(int64_t)dk * perTick;
    }
    return anchor();
}

} // namespace stamps

double *stamp(int i)
{
    return &SimCore.TStamp[i];
}

void shares(double out[nShares])
{
    const double *ts = SimCore.TStamp;
    for (int i = 1; i < SCTS_Count; i++)
        out[i - 1] = ts[i] - ts[i - 1];
    out[nShares - 1] = ts[SCTS_ZafsEvalSend] - ts[SCTS_CycleStart];
}

// The cost of one time stamp: the fastest of five rounds of 1000 stamps.
double stampCost()
{
    double scratch = 0.0, best = 42000000.0;
    int saved = SimCore.TSActive;
    SimCore.TSActive = 1;
    for (int round = 0; round < 5; round++) {
        double t0 = SysGetMonotonicTime();
        for (int k = 0; k < 1000; k++)
            SimCore_TCPU_TakeTS(&scratch);
        double t = (SysGetMonotonicTime() - t0) / 1000.0;
        if (t >= 0.0 && t < best)
            best = t;
    }
    SimCore.TSActive = saved;
    return best;
}

// The budget fell below its lower bound by `lag` seconds in a cycle of the simulation: said once
// a run, summed up at its end.
void dropLag(double lag)
{
    if (lateCycles++ == 0)
        LogWarnF(EC_CycleTime,
                 "Real time not held at t=%.3f s: the simulation fell more than %g ms behind the wall clock, "
                 "which is all it catches up; the lag beyond is dropped and the run ends late (by how much, its "
                 "end says)",
                 SimCore.Time, -CycleTimer.BudgetMin * 1000.0);
    lagDropped += lag;
}

// Serves every wall-clock millisecond since the last call exactly once.
void sendStatusMessages()
{
    msNow = (unsigned long long)(SimCore.TimeWC * 1000.0);
    for (unsigned long long k = msNextDue; k < msNow; k++) {
        simCore_App()->UserMsgSend(k, TimeGlobal);
        SimCore_ZafMsg_Send(k, TimeGlobal);
    }
    if (msNow > msNextDue)
        msNextDue = msNow;
}

} // namespace

extern "C" {

void SimCore_Init_Loop(void)
{
    SimCore.TLoopStart = SimCore.TLoopLast = pacingNow();
    budget = 0.0;
    skippedCycles = 0;
    msNow = msNextDue = 0;
    lagDropped = 0.0;
    lateCycles = realTimeCycles = 0;
    if (!loopHooksSet) {
        loopWaitFunc = Default_Wait;
        loopStopFunc = nullptr;
        loopHooksSet = true;
    }
}

void SimCore_SetLoopWaitFunc(int (*func)(void))
{
    loopWaitFunc = func != nullptr ? func : Default_Wait;
    loopHooksSet = true;
}

void SimCore_SetLoopStopFunc(int (*func)(void))
{
    loopStopFunc = func;
    loopHooksSet = true;
}

void SimCore_Read_LoopParams(tInfos *inf)
{
    double dt = inf != nullptr ? iGetDblOpt(inf, "SimParam.DeltaT", 0.001) : 0.001;
    SimCore.DeltaT = std::min(std::max(dt, 1e-8), 1.0);
}

void SimCore_Take_LoopParams(void)
{
    activeStep = SimCore.DeltaT > 0.0 ? SimCore.DeltaT : 0.001;
    SimCore.TCPU.Cycle = (float)activeStep;
}

double SimCore_GetLoopStep(void)
{
    return activeStep;
}

double simCore_WallClock(void)
{
    return pacingNow() - SimCore.TLoopStart;
}

void simCore_SetPacingClock(double (*now)(void), void (*sleep)(unsigned long microseconds))
{
    pacingNow = now != nullptr ? now : SysGetMonotonicTime;
    pacingSleep = sleep != nullptr ? sleep : SysUSleep;
}

double SimCore_WaitForNextLoop(unsigned loopNo)
{
    double d = activeStep;
    SimCore.TCPU.Cycle = (float)d;
    double now = pacingNow();

    double target;
    unsigned state = SimCore.State;
    if (state == SCState_StartSim)
        target = d / 500.0;
    else if (inRun(state))
        target = d / SimCore.TAccel;
    else
        target = d / SimCore.TAccelIdle;
    // A command-line start is not paced: it neither sleeps nor leaves a debt to the run.
    const bool paced = !commandLineStart(state);
    const bool realTime = state == SCState_Simulate && SimCore.TAccel <= 1.0;
    realTimeCycles += realTime ? 1 : 0;
    if (paced)
        budget += target - (now - SimCore.TLoopLast);
    SimCore.TLoopLast = now;
    SimCore.TimeWC = now - SimCore.TLoopStart;
    if (paced && budget > CycleTimer.SleepThreshold) {
        budget = std::min(budget, CycleTimer.BudgetMax);
        pacingSleep((unsigned long)(budget * 1000000.0));
    } else if (paced && budget < CycleTimer.BudgetMin) {
        if (realTime)
            dropLag(CycleTimer.BudgetMin - budget);
        budget = CycleTimer.BudgetMin;
    }

    if (!SimCore_InSyncWithVDS()) {
        pacingSleep(500);
        skippedCycles++;
        return d;
    }
    TimeGlobal += d;
    if (state == SCState_Simulate) {
        SimCore.Time += d;
        SimCore.ZafTime = roundToMs(SimCore.Time);
    } else {
        SimCore.ZafTime = roundToMs(SimCore.ZafTime + d);
    }
    SimCore.CycleNo = loopNo - skippedCycles;
    SimCore.TSActive = SimCore.TSInterval > 0 && SimCore.CycleNo % (unsigned)SimCore.TSInterval == 0;
    return d;
}

void SimCore_TCPU_TakeTS(double *ts)
{
    const bool cycleStart = ts == stamp(SCTS_CycleStart);
    if (SimCore.TSActive)
        *ts = stamps::now(cycleStart);
    if (cycleStart && SimCore.State == SCState_Simulate && simCore.TStop >= 0.0 && SimCore.Time >= simCore.TStop) {
        Log("Tstop=%gs reached, forcing end of simulation\n", simCore.TStop);
        SimStop();
    }
}

void SimCore_TCPU_Eval(void)
{
    if (SimCore.SyncState != 0 && SimCore.State == SCState_Simulate)
        SimCore_SyncVDS_Eval2();

    peakAccu += DeltaT;
    if (peakAccu >= 0.08) {
        peakAccu = 0.0;
        simCore.DeltaTPeak = DeltaT;
    } else {
        simCore.DeltaTPeak = std::max(simCore.DeltaTPeak, DeltaT);
    }

    if (!SimCore.TSActive)
        return;
    double s[nShares];
    shares(s);
    double *tcpu = &SimCore.TCPU.In;
    for (int i = 0; i < nShares; i++)
        tcpu[i] = s[i];
    if (simCore.BenchMode && SimCore.State == SCState_Simulate) {
        for (int i = 0; i < nShares; i++)
            shareSum[i] += s[i];
        nSummed++;
    }
}

void SimCore_TCPU_StartStats(void)
{
    std::fill(shareSum, shareSum + nShares, 0.0);
    nSummed = 0;
    statsStart = statsStop = SysGetMonotonicTime();
    lagDropped = 0.0;
    lateCycles = realTimeCycles = 0;
}

void SimCore_TCPU_StopStats(void)
{
    statsStop = SysGetMonotonicTime();
    if (lateCycles > 0)
        Log("Real time not held: %.3f s of lag dropped in %llu late cycles of %llu at time acceleration 1 or "
            "below; the run ended that much late\n",
            lagDropped, lateCycles, realTimeCycles);
    // A run that ends before it simulates starts its count afresh as well.
    lagDropped = 0.0;
    lateCycles = realTimeCycles = 0;
}

void SimCore_TCPU_LogStats(void)
{
    if (!simCore.BenchMode || nSummed == 0)
        return;
    static const char *const lines[nShares - 1] = {
        "In             %5.1f us\n", "DrivMan        %5.1f us\n", "Traffic        %5.1f us\n",
        "VehicleControl %5.1f us\n", "Vehicle        %5.1f us\n", "Trailer        %5.1f us\n",
        "Brake          %5.1f us\n", "PowerTrain     %5.1f us\n", "Sensors        %5.1f us\n",
        "User           %5.1f us\n", "Out            %5.1f us\n", "ZafsPoll       %5.1f us\n",
        "ZafsEvalSend   %5.1f us\n",
    };
    double t = stampCost();
    double n = (double)nSummed;
    Log("\n");
    Log("TCPU mean values (TSInterval: %d cycles, tTS: %5.3f us):\n", SimCore.TSInterval, t * 1e6);
    for (int i = 0; i < nShares - 1; i++)
        Log(lines[i], std::max(0.0, (shareSum[i] - t * n) / n) * 1e6);
    Log("Total          %5.1f us\n", shareSum[nShares - 1] / n * 1e6);
    double running = statsStop - statsStart;
    Log("\n");
    Log("Running time    %5.1f s\n", running);
    Log("Real-time factor %.1f x\n", running > 0.0 ? SimCore.Time / running : 0.0);
}

void SimCore_TCPU_Log(void)
{
    const tSimCoreTCPU &c = SimCore.TCPU;
    const double us = 1e6;
    Log("Total=  %8.1fus  In=     %8.1fus  Out=     %8.1fus\n", c.Total * us, c.In * us, c.Out * us);
    Log("DrivMan=%8.1fus  Traffic=%8.1fus  VhclCtrl=%8.1fus\n", c.DrivMan * us, c.Traffic * us, c.VehicleControl * us);
    Log("Vehicle=%8.1fus  Trailer=%8.1fus  Brake=   %8.1fus  PowerT=  %8.1fus\n", c.Vehicle * us, c.Trailer * us,
        c.Brake * us, c.PowerTrain * us);
    Log("Sensors=%8.1fus  User=   %8.1fus  APoll=   %8.1fus  AEvalS=  %8.1fus\n", c.Sensors * us, c.User * us,
        c.ZafsPoll * us, c.ZafsEvalSend * us);
    Log("Wait=   %8.1fus\n", (SysGetMonotonicTime() - SimCore.TStamp[SCTS_ZafsEvalSend]) * us);
}

void SimCore_SimLoad(void)
{
    if (SimCore.State != SCState_Simulate || SimCore.SimLoadTime <= 0.0)
        return;
    double until;
    if (SimCore.SimLoadMode == 1) {
        until = SysGetMonotonicTime() + SimCore.SimLoadTime / 1000.0;
    } else {
        const tSimCoreTCPU &c = SimCore.TCPU;
        double previous = c.VehicleControl + c.Vehicle + c.Trailer + c.Brake + c.PowerTrain + c.Sensors + c.User +
                          c.Out + c.ZafsPoll + c.ZafsEvalSend;
        until = SimCore.TStamp[SCTS_CycleStart] + SimCore.SimLoadTime / 1000.0 - previous;
    }
    // However long the load, a stop signal ends it: the loop then acts on the signal.
    double now;
    while ((now = SysGetMonotonicTime()) < until && !simCore_SignalPending())
        SimCore_Delay_tmp += std::sin(now);
    if (SimCore.TSActive)
        SimCore.TStamp[SCTS_Traffic] = now;
}

void SimCore_WritePoint(int point, double dt)
{
    simCore_App()->PluginsCalc(point, dt, 0);
    DVA_HandleWriteAccess(point);
    simCore_App()->PluginsCalc(point, dt, 1);
}

int simCore_Loop_Cycle(unsigned i)
{
    DeltaT = SimCore_WaitForNextLoop(i);
    if (DeltaT <= 0.0)
        return 1;
    simCore_PollSignals();
    SimCore_State_Switch();
    // After the switch: the state the hand-over requests becomes current in the next cycle, so a
    // start always passes StartWait, however fast its work was.
    simCore_TakeOver();
    SimCore_TCPU_TakeTS(stamp(SCTS_CycleStart));
    DVA_SetTime(SimCore.CycleNo, SimCore.Time);

    if (LogPoll(TimeGlobal - SimCore.TimeGlobalStart) != 1 && SimCore.State > SCState_Start &&
        SimCore.State <= SCState_Simulate) {
        SimCore_State_Set(SCState_End);
        SimCore_State_Switch();
    }

    bool inSync = SimCore_InSyncWithVDS() != 0;
    if (inSync) {
        simCore_App()->InputPoint(SimCore.CycleNo);
        SimCore_Sensors_Sync(ProcessZafMessages);
    }
    SimCore_TCPU_TakeTS(stamp(SCTS_In));
    if (SimCore.TSActive)
        std::fill(stamp(SCTS_DrivMan), stamp(SCTS_User) + 1, SimCore.TStamp[SCTS_In]);

    if (!(SimCore.State == SCState_Simulate && SimCore_SyncVDS_Eval()))
        simCore_State_Work(DeltaT);

    if (inSync) {
        simCore_SessionCmds_Eval();
        simCore_App()->OutputPoint(SimCore.CycleNo);
        if (SimCore.State == SCState_Simulate)
            simCore_Simulate_Output();
    }
    SimCore_TCPU_TakeTS(stamp(SCTS_Out));
    ZafsPoll(SimCore.ZafTime);
    SimCore_TCPU_TakeTS(stamp(SCTS_ZafsPoll));
    ProcessZafMessages();
    DVA_CheckClients();
    simCore_DStore_SendEndsOfFiles();
    sendStatusMessages();
    SimCore_TCPU_TakeTS(stamp(SCTS_ZafsEvalSend));
    SimCore_TCPU_Eval();

    return simCore_Loop_Ended() ? 1 : 0;
}

void SimCore_MainLoop(void)
{
    for (unsigned i = 0;; i++)
        if (simCore_Loop_Cycle(i) != 0)
            break;
}

} // extern "C"
