// Tests of the main loop's pacing: real time held with a signed time budget that absorbs short
// overruns but forgets long ones (and says so where a run is to keep real time), faster targets
// during StartSim, which clocks advance in which state, a command-line start without pacing, the
// millisecond stamp for the Zaf server, and the limits of the step size. The pacing runs on a
// simulated clock that only its sleeps and the test move, so the figures are exact whatever the
// load of the machine. And the time stamps of a cycle against the real monotonic clock.
#include "simcore_test_util.h"

#include "SysUtils.h"

namespace {

using coretest::CoreTest;

double simulatedNow = 0.0;

double simulatedClock()
{
    return simulatedNow;
}

void simulatedSleep(unsigned long microseconds)
{
    simulatedNow += microseconds * 1e-6;
}

class Pacing : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        simulatedNow = 1000.0;
        simCore_SetPacingClock(simulatedClock, simulatedSleep);
        savedTimer = CycleTimer;
        CycleTimer.SleepThreshold = 0.00001; // the finest timer: the figures below hold to 10 us
        SimCore.DeltaT = 0.001;
        SimCore_Take_LoopParams();
        SimCore.State = SCState_Simulate;
        SimCore.TAccel = 1.0;
        SimCore_Init_Loop();
    }
    void TearDown() override
    {
        simCore_SetPacingClock(nullptr, nullptr);
        CycleTimer = savedTimer;
        CoreTest::TearDown();
    }
    // Elapsed time of n cycles, with a pause of `hiccup` seconds after half of them.
    double cycles(int n, double hiccup = 0.0)
    {
        double t0 = simulatedNow;
        for (int i = 0; i < n; i++) {
            SimCore_WaitForNextLoop(loopNo++);
            if (i == n / 2)
                simulatedNow += hiccup;
        }
        return simulatedNow - t0;
    }
    // The loop sleeps only once the budget passes the threshold: the elapsed time of a stretch of
    // cycles misses the exact figure by at most the budget still owed at its start or its end.
    static double owed() { return CycleTimer.SleepThreshold + 1e-9; }
    unsigned loopNo = 0;
    tCycleTimer savedTimer{};
};

TEST_F(Pacing, HoldsRealTimeAndCatchesUpShortOverruns)
{
    cycles(20); // settle the budget
    EXPECT_NEAR(cycles(200), 0.2, owed());
    // 30 ms late: made up by the following cycles, the run keeps its pace.
    EXPECT_NEAR(cycles(200, 0.03), 0.2, owed());
    // 100 ms late: only 50 ms are made up (the late cycle's own step of 1 ms falls on either side
    // of the cut).
    EXPECT_NEAR(cycles(200, 0.1), 0.25, 0.001 + owed());
}

TEST_F(Pacing, TargetsByState)
{
    struct Case {
        unsigned state;
        double accel, idle;
        int bench;
        double expected; // elapsed time of 100 cycles of 1 ms
    };
    // A case a line: each comment belongs to its case.
    // clang-format off
    const Case cases[] = {
        {SCState_StartSim, 1.0, 1.0, 0, 0.0002},     // 500 times faster than real time
        {SCState_Simulate, 2.0, 1.0, 0, 0.05},
        {SCState_Simulate, 2.0, 1.0, 1, 0.05},       // a benchmark keeps the time acceleration
        {SCState_EndIdleGet, 2.0, 1.0, 2, 0.05},
        {SCState_EndIdleGet, 2.0, 1.0, 0, 0.05},
        {SCState_Idle, 2.0, 0.5, 0, 0.2},
        {SCState_Pause, 2.0, 0.5, 0, 0.2},          // Pause waits like Idle
    };
    // clang-format on
    for (const Case &c : cases) {
        SimCore.State = c.state;
        SimCore.TAccel = c.accel;
        SimCore.TAccelIdle = c.idle;
        simCore.BenchMode = c.bench;
        SimCore_Init_Loop();
        cycles(10);
        EXPECT_NEAR(cycles(100), c.expected, owed()) << SimCore_State_Str(c.state) << " bench " << c.bench;
    }
    simCore.BenchMode = 0;
}

// A run at time acceleration 1 or below that falls more than the budget's 50 ms behind loses the
// rest for good: the first such cycle warns (class "CycleTime"), and the run's end says how much
// was lost in how many cycles. Faster runs, runs that keep up, catch up or end, say nothing.
TEST_F(Pacing, ARunThatCannotHoldRealTimeSaysSo)
{
    struct Case {
        const char *name;
        unsigned state;
        double accel, work, hiccup; // the work of each cycle, a pause after half of them, s
        double lag;                 // dropped, s; 0 says nothing
        unsigned late;              // cycles that dropped lag
    };
    // A case a line: each comment belongs to its case.
    // clang-format off
    const Case cases[] = {
        {"1.2 ms a 1 ms cycle", SCState_Simulate, 1.0, 0.0012, 0.0, 0.15, 750},  // 0.2 s late, 50 ms caught up
        {"2.1 ms at 0.5", SCState_Simulate, 0.5, 0.0021, 0.0, 0.05, 500},
        {"a 100 ms hiccup", SCState_Simulate, 1.0, 0.0005, 0.1, 0.0495, 1},
        {"a 30 ms hiccup", SCState_Simulate, 1.0, 0.0005, 0.03, 0.0, 0},          // caught up
        {"keeps up", SCState_Simulate, 1.0, 0.0009, 0.0, 0.0, 0},
        {"twice real time", SCState_Simulate, 2.0, 0.0012, 0.0, 0.0, 0},
        {"the run's end", SCState_EndIdleGet, 1.0, 0.0012, 0.0, 0.0, 0},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        capture->clear();
        SimCore.TAccel = c.accel;
        SimCore_TCPU_StartStats();
        SimCore.State = c.state;
        SimCore_Init_Loop();
        for (int i = 0; i < 1000; i++) {
            SimCore_WaitForNextLoop(loopNo++);
            simulatedNow += c.work + (i == 500 ? c.hiccup : 0.0);
        }
        SimCore_TCPU_StopStats();
        const std::vector<std::string> problems = capture->problems();
        double lag = 0.0;
        unsigned late = 0, of = 0;
        const std::string info = capture->infoText();
        const size_t at = info.find("Real time not held: ");
        if (c.late == 0) {
            EXPECT_TRUE(problems.empty()) << problems[0];
            EXPECT_EQ(at, std::string::npos) << info;
            continue;
        }
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0].rfind("W3 Real time not held at t=", 0), 0u) << problems[0];
        ASSERT_NE(at, std::string::npos) << info;
        ASSERT_EQ(sscanf(info.c_str() + at, "Real time not held: %lf s of lag dropped in %u late cycles of %u", &lag,
                         &late, &of),
                  3)
            << info;
        EXPECT_NEAR(lag, c.lag, 0.0015);
        EXPECT_NEAR(late, c.late, 3);
        EXPECT_EQ(of, 1000u);
    }
}

// A command-line run starts at once: its start cycles do not sleep (unless front ends' animation
// holds the start), and the work they did is no debt the run catches up on afterwards.
TEST_F(Pacing, CommandLineStartIsNotPaced)
{
    struct Case {
        unsigned state;
        int singleRun;
        double animWaitUntil, expected; // elapsed time of 100 cycles of 1 ms
    };
    // A case a line: each comment belongs to its case.
    // clang-format off
    const Case cases[] = {
        {SCState_Start, 1, 0.0, 0.0},
        {SCState_StartWait, 1, 0.0, 0.0},
        {SCState_StartWaitAnim, 1, 0.0, 0.0},
        {SCState_StartWaitAnim, 1, 1e9, 0.2},   // waiting for the animation
        {SCState_Start, 0, 0.0, 0.2},           // a front end's start
        {SCState_Idle, 1, 0.0, 0.2},
    };
    // clang-format on
    SimCore.TAccel = 1.0;
    SimCore.TAccelIdle = 0.5;
    for (const Case &c : cases) {
        SimCore.State = c.state;
        SimCore.SingleRun = c.singleRun;
        SimCore.AnimWaitUntil = c.animWaitUntil;
        SimCore_Init_Loop();
        cycles(10);
        EXPECT_NEAR(cycles(100), c.expected, owed()) << SimCore_State_Str(c.state) << " " << c.singleRun;
    }
    // 30 ms of start work, then the run keeps real time from its first cycle on.
    SimCore.State = SCState_Start;
    SimCore_Init_Loop();
    cycles(10, 0.03);
    SimCore.State = SCState_Simulate;
    EXPECT_NEAR(cycles(100), 0.1, owed());
    SimCore.SingleRun = 0;
    SimCore.AnimWaitUntil = 0.0;
}

TEST_F(Pacing, ClocksOfEachState)
{
    SimCore.TAccel = SimCore.TAccelIdle = 1000.0;
    SimCore.State = SCState_Idle;
    TimeGlobal = 0.0;
    SimCore.Time = 0.0;
    SimCore.ZafTime = 0.0;
    for (int i = 0; i < 5; i++)
        SimCore_WaitForNextLoop(loopNo++);
    EXPECT_NEAR(TimeGlobal, 0.005, 1e-12); // global time runs in every state
    EXPECT_EQ(SimCore.Time, 0.0);          // simulation time only in Simulate
    EXPECT_DOUBLE_EQ(SimCore.ZafTime, 0.005);

    SimCore.State = SCState_Simulate;
    SimCore.Time = 0.0014;
    SimCore_WaitForNextLoop(loopNo++);
    EXPECT_DOUBLE_EQ(SimCore.ZafTime, 0.002); // 2.4 ms rounded to whole milliseconds
    SimCore.Time = 0.0;
    SimCore_WaitForNextLoop(loopNo++);
    EXPECT_DOUBLE_EQ(SimCore.ZafTime, 0.001);
    EXPECT_EQ(SimCore.CycleNo, loopNo - 1);

    // Held by the synchronisation: no time advances, the cycle does not count.
    SimCore.SyncState = 2;
    SimCore.SyncTarget = SimCore.TimeWC + 100.0;
    double t = SimCore.Time, g = TimeGlobal;
    unsigned cycle = SimCore.CycleNo;
    SimCore_WaitForNextLoop(loopNo++);
    EXPECT_EQ(SimCore.Time, t);
    EXPECT_EQ(TimeGlobal, g);
    SimCore.SyncState = 0;
    SimCore_WaitForNextLoop(loopNo++);
    EXPECT_EQ(SimCore.CycleNo, cycle + 1);
}

TEST_F(CoreTest, StepSizeLimits)
{
    struct Case {
        const char *keys;
        double step;
    };
    const Case cases[] = {{"", 0.001},
                          {"SimParam.DeltaT = 0\n", 1e-8},
                          {"SimParam.DeltaT = 5\n", 1.0},
                          {"SimParam.DeltaT = 0.0005\n", 0.0005}};
    for (const Case &c : cases) {
        tInfos *inf = InfoNew();
        ASSERT_EQ(InfoReadMem(nullptr, inf, c.keys, strlen(c.keys)), 0);
        SimCore_Read_LoopParams(inf);
        EXPECT_DOUBLE_EQ(SimCore.DeltaT, c.step) << c.keys;
        InfoDelete(inf);
    }
}

// The stamps of a cycle lie where the monotonic clock says, whether they read it or count from the
// cycle's first stamp: shortly after the start, once the counter's rate is known, and long after
// the cycle's first stamp; and they never run backwards within a cycle.
TEST_F(CoreTest, TimeStampsFollowTheMonotonicClock)
{
    const int savedActive = SimCore.TSActive;
    SimCore.TSActive = 1;
    double *ts = SimCore.TStamp;
    for (int round = 0; round < 160; round++) {
        double t0 = SysGetMonotonicTime();
        SimCore_TCPU_TakeTS(&ts[SCTS_CycleStart]);
        double t1 = SysGetMonotonicTime();
        EXPECT_LE(t0, ts[SCTS_CycleStart]);
        EXPECT_GE(t1, ts[SCTS_CycleStart]);
        SysUSleep(round == 159 ? 20000 : 1000);
        double previous = ts[SCTS_CycleStart];
        for (int k = SCTS_In; k <= SCTS_Out; k++) {
            t0 = SysGetMonotonicTime();
            SimCore_TCPU_TakeTS(&ts[k]);
            t1 = SysGetMonotonicTime();
            EXPECT_GE(ts[k], t0 - 2e-6) << "round " << round;
            EXPECT_LE(ts[k], t1 + 2e-6) << "round " << round;
            EXPECT_GE(ts[k], previous) << "round " << round;
            previous = ts[k];
        }
    }
    SimCore.TSActive = savedActive;
}

} // namespace
