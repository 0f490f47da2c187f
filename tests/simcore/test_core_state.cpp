// Tests of the simulation-state machine: the states a run passes through, pause, stop requests, the
// push of an initiated shut-down, the time-outs of the start and end threads, and the end of a run
// by a logged error or by the stop time.
#include "core_run_util.h"

#include "DrivMan.h"
#include "SimCorePriv.h"


namespace {

using coretest::CoreRun;
using coretest::CoreTest;
using coretest::stateNames;
using Names = std::vector<std::string>;

// ---- whole runs through the main loop -----------------------------------------------------------

struct RunPath {
    const char *name;
    std::string simParams;
    Names expected;
};

class StateRun : public CoreRun, public testing::WithParamInterface<RunPath> {};

TEST_P(StateRun, RunPassesTheStatesInOrder)
{
    simParams(GetParam().simParams);
    startUp();
    start("Short");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; })) << sessionLog();
    EXPECT_EQ(stateNames(states), GetParam().expected);
    std::string log = sessionLog();
    EXPECT_NE(log.find("SIM_END\tShort\t0.2s"), std::string::npos) << log;
}

const Names kRunStart = {"Idle",     "Start",          "StartWait", "StartWaitAnim",
                         "StartSim", "StartLastCycle", "Simulate",  "End"};

Names runWith(const Names &middle)
{
    Names all = kRunStart;
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"EndClean", "EndWait", "EndLastCycle", "Idle"});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Paths, StateRun,
                         testing::Values(RunPath{"GetIdleSkipped", "", runWith({"EndIdleSet"})},
                                         RunPath{"GetIdle", "GetIdle.Skip = 0\n",
                                                 runWith({"EndIdleGet", "EndIdleSet"})}),
                         [](const testing::TestParamInfo<RunPath> &i) { return std::string(i.param.name); });

struct AccelCase {
    const char *name;
    const char *taccel;
    unsigned afterStart;
};

class StateAccel : public CoreRun, public testing::WithParamInterface<AccelCase> {};

TEST_P(StateAccel, SlowAccelerationStartsPaused)
{
    simParams(std::string("SimParam.TAccel = ") + GetParam().taccel + "\n");
    startUp();
    start("Endless");
    ASSERT_TRUE(cycleUntilState(SCState_StartLastCycle));
    ASSERT_TRUE(cycleUntil([] { return SimCore.State != SCState_StartLastCycle; }));
    EXPECT_EQ(SimCore.State, GetParam().afterStart);
    double t = SimCore.Time;
    const unsigned until = loopNo + 3; // cycles, not a wall-clock span: some must run
    ASSERT_TRUE(cycleUntil([&] { return loopNo >= until; }));
    if (GetParam().afterStart == SCState_Pause) {
        EXPECT_EQ(SimCore.Time, t); // no model step, no time in Pause
    }
    SimStop();
    EXPECT_TRUE(cycleUntilState(SCState_Idle)) << sessionLog();
}

INSTANTIATE_TEST_SUITE_P(Limits, StateAccel,
                         testing::Values(AccelCase{"AtLimit", "0.01", SCState_Pause},
                                         AccelCase{"AboveLimit", "0.011", SCState_Simulate}),
                         [](const testing::TestParamInfo<AccelCase> &i) { return std::string(i.param.name); });

TEST_F(CoreRun, LoggedErrorEndsTheRunAsAborted)
{
    startUp();
    start("Endless");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Simulate && SimCore.Time > 0.05; }));
    LogErrF(EC_Sim, "Test: something broke");
    states = {SimCore.State};
    ASSERT_TRUE(cycleUntilState(SCState_Idle));
    EXPECT_EQ(stateNames(states)[1], "End") << testing::PrintToString(stateNames(states));
    std::string log = sessionLog();
    EXPECT_NE(log.find("SIM_ABORT\tEndless"), std::string::npos) << log;
    EXPECT_EQ(log.find("SIM_END\tEndless"), std::string::npos) << log;
}

// A module whose step fails ends the run as failed, with the step's code in the log (a traffic
// step failing gives -5); nothing else of the run reports it.
TEST_F(CoreRun, FailingModelStepEndsTheRunWithItsCode)
{
    startUp();
    static tSimCoreAppHooks hooks;
    hooks = *simCore_App();
    hooks.TestRunCalc = [](double dt) {
        const int rc = App_TestRun_Calc(dt);
        return SimCore.State == SCState_Simulate && SimCore.Time > 0.05 ? -5 : rc;
    };
    SimCore_SetAppHooks(&hooks);
    start("Endless");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Simulate; }));
    ASSERT_TRUE(cycleUntilState(SCState_Idle)) << sessionLog();
    EXPECT_NEAR(SimCore.Time, 0.051, 0.0015);
    const std::string log = sessionLog();
    EXPECT_NE(log.find("Model step failed (rv=-5): test run ended"), std::string::npos) << log;
    EXPECT_NE(log.find("SIM_ABORT\tEndless"), std::string::npos) << log;
}

TEST_F(CoreRun, StopTimeEndsTheRun)
{
    startUp({"-tstop", "0.3"});
    start("Endless");
    ASSERT_TRUE(cycleUntilState(SCState_End));
    EXPECT_NEAR(SimCore.Time, 0.3, 0.0015);
    EXPECT_TRUE(cycleUntilState(SCState_Idle));
    EXPECT_NE(sessionLog().find("Tstop=0.3s reached, forcing end of simulation"), std::string::npos);
}

TEST_F(CoreRun, ShutDownRequestedDuringARunClosesTheRunFirst)
{
    startUp();
    start("Endless");
    ASSERT_TRUE(cycleUntilState(SCState_Simulate));
    SimCore_Initiate_Shutdown(0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(cycleUntil([] { return false; })); // the loop ends by itself
    EXPECT_EQ(SimCore.State, (unsigned)SCState_ShutDown);
    EXPECT_NE(sessionLog().find("SIM_END\tEndless"), std::string::npos);
}

// A new run steps with the step of its own simulation parameters, so the record and the results
// never show another step than the one used.
TEST_F(CoreRun, LoopStepFollowsTheParametersOfEveryNewRun)
{
    startUp();
    start("Short");
    ASSERT_TRUE(cycleUntilState(SCState_Simulate));
    EXPECT_DOUBLE_EQ(DeltaT, 0.001);
    ASSERT_TRUE(cycleUntilState(SCState_Idle));

    simParams("SimParam.DeltaT = 0.002\n");
    start("Short");
    ASSERT_TRUE(cycleUntilState(SCState_Simulate));
    double t0 = SimCore.Time;
    cycleUntil([&] { return SimCore.Time > t0 + 0.01; });
    EXPECT_DOUBLE_EQ(SimCore.DeltaT, 0.002);
    EXPECT_DOUBLE_EQ(DeltaT, 0.002);
    EXPECT_FLOAT_EQ((float)SimCore.TCPU.Cycle, 0.002f);
    double before = SimCore.Time;
    simCore_Loop_Cycle(loopNo++);
    EXPECT_NEAR(SimCore.Time - before, 0.002, 1e-12);
    ASSERT_TRUE(cycleUntilState(SCState_Idle));
    EXPECT_NE(sessionLog().find("SIM_END\tShort\t0.2s"), std::string::npos);
}

// Requests that touch what the start work owns (here the time acceleration it reads from the
// parameters) wait while it runs and are served in order by the hand-over, so the front end's
// last word wins. A flood of them is bounded: the surplus is dropped with one line in the log.
TEST_F(CoreRun, RequestsWaitForTheStartWorkAndAreServedInOrderAfterIt)
{
    simParams("SimParam.TAccel = 5\n");
    startUp();
    start("Endless");
    ASSERT_TRUE(cycleUntil([] { return simCore_WorkOut() != 0; }));
    double before = SimCore.TAccel;
    for (int n = 1; n <= 300; n++) {
        char tacc[14] = "tacc";
        tacc[9] = 1; // acceleration n / 1, idle 1 / 1
        tacc[10] = (char)(n >> 8);
        tacc[11] = (char)(n & 0xff);
        tacc[13] = 1;
        simCore_EvalZafMsg(2, tacc, sizeof tacc, 0);
    }
    EXPECT_EQ(SimCore.TAccel, before);
    ASSERT_TRUE(cycleUntil([] { return simCore_WorkOut() == 0; }));
    EXPECT_EQ(SimCore.TAccel, 256.0);
    EXPECT_NE(sessionLog().find("dropped: too many requests while a testrun starts or ends"), std::string::npos);
}

TEST_F(CoreRun, StartOfAMissingTestRunEndsAndReturnsToIdle)
{
    startUp();
    start("NoSuchRun");
    ASSERT_TRUE(cycleUntil([] { return SimCore.State == SCState_Idle && SimCore.StartNo == 2; }));
    // StartWait lasts less than a cycle when the start work logs its error before the next log
    // poll: that poll ends the start at once.
    std::erase(states, (unsigned)SCState_StartWait);
    EXPECT_EQ(stateNames(states), (Names{"Idle", "Start", "End", "EndClean", "EndWait", "EndLastCycle", "Idle"}));
    EXPECT_EQ(SimCore.TestRunStarted, 0);
    EXPECT_NE(sessionLog().find("Testrun file doesn't exist"), std::string::npos);
}

// ---- requests on the records alone ----------------------------------------------------------------

struct StopCase {
    unsigned state;
    int quick;
    int next; // NextState afterwards; -1: unchanged
};

TEST_F(CoreTest, StopRequestTable)
{
    const StopCase cases[] = {
        {SCState_Idle, 0, -1},
        {SCState_Start, 0, SCState_End},
        {SCState_StartWait, 0, SCState_End},
        {SCState_Simulate, 0, SCState_End},
        {SCState_Pause, 0, SCState_End},
        {SCState_End, 0, -1},
        {SCState_EndIdleGet, 0, -1},
        {SCState_EndIdleGet, 1, SCState_EndIdleSet},
        {SCState_Simulate, 1, SCState_End},
        {SCState_EndWait, 1, -1},
    };
    for (const StopCase &c : cases) {
        SimCore.State = c.state;
        SimCore.NextState = (int)c.state;
        SimCore.GetIdleSkip = 0;
        SimStop2(c.quick);
        EXPECT_EQ(SimCore.NextState, c.next < 0 ? (int)c.state : c.next)
            << SimCore_State_Str(c.state) << " quick " << c.quick;
        EXPECT_EQ(SimCore.GetIdleSkip, c.quick ? 1 : 0);
    }
}

struct PushCase {
    unsigned state;
    int quick;
    unsigned after; // State after one switch
    bool skipIdle;
};

TEST_F(CoreTest, InitiatedShutDownIsPushedThroughTheRun)
{
    VQTh_Init();
    const PushCase cases[] = {
        {SCState_Idle, 0, SCState_ShutDown, false},     {SCState_StartWait, 0, SCState_EndLastCycle, false},
        {SCState_Simulate, 0, SCState_End, false},      {SCState_Simulate, 1, SCState_End, true},
        {SCState_StartWaitAnim, 1, SCState_End, true},  {SCState_EndIdleGet, 0, SCState_EndIdleSet, false},
        {SCState_EndClean, 0, SCState_EndClean, false},
    };
    for (const PushCase &c : cases) {
        SimCore.State = c.state;
        SimCore.NextState = (int)c.state;
        SimCore.GetIdleSkip = 0;
        SimCore_Initiate_Shutdown(c.quick, nullptr, nullptr, nullptr, nullptr);
        SimCore_State_Switch();
        EXPECT_EQ(SimCore.State, c.after) << SimCore_State_Str(c.state);
        EXPECT_EQ(SimCore.GetIdleSkip != 0, c.skipIdle) << SimCore_State_Str(c.state);
        EXPECT_EQ(SimCore.ShutDownReq, c.quick ? 2 : 1);
    }
    VQTh_Cleanup();
}

TEST_F(CoreTest, EndWaitsWhileTheStartThreadIsBusy)
{
    SimCore.State = SCState_End;
    SimCore.NextState = SCState_End;
    SimCore.StartBusy = 1;
    SimCore.TestRunStarted = 1;
    SimCore.GetIdleSkip = 1;
    simCore_State_Work(0.001);
    EXPECT_EQ(SimCore.NextState, SCState_End);
    SimCore.StartBusy = 0;
    simCore_State_Work(0.001);
    EXPECT_EQ(SimCore.NextState, SCState_EndIdleSet);
}

} // namespace
