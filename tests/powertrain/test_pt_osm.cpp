// Tests of the operation state machine, kind Generic, stepped directly with a control kind that
// answers every request at once: key and start/stop-button modes, the start condition, aborted
// starts, skipped functions and the delays outside a simulating run.
#include "pt_test_util.h"

#include <string>
#include <vector>

using pttest::PTTest;

namespace {

// Tests play the driver by writing to "in"; cycle() plays the control kind by answering the
// machine's request. Both work on the module's global structures, so a test changes the inputs
// simply by assigning to "in".
class OSM : public PTTest {
protected:
    // The state machine with the given functions implemented, gearbox kind and mode.
    void create(int gbKind, bool sstMode, std::vector<int> used = {1, 2, 3, 4, 5, 6, 7})
    {
        // The reset drops flags left by an earlier create(), so "used" is the complete set of
        // implemented functions.
        ptControl.OSM_CfgIF = tPTControlOSM_CfgIF{};
        ptControl.OSM_CfgIF.GBKind = gbKind;
        ptControl.OSM_CfgIF.StartEngineWithSST = sstMode;
        for (int f : used)
            ptControl.OSM_CfgIF.Func_used[f] = 1;
        ASSERT_EQ(PTControlOSM_New(inf), 0) << testing::PrintToString(capture->problems());
    }
    // One cycle: the machine steps, the control kind reports the request done (a start only once
    // the engine runs) and records it.
    void cycle()
    {
        // The machine steps before the answer is written, so it sees the FuncReturn for a request
        // one cycle later at the earliest.
        PTControlOSM_Calc(0.001);
        int f = ptControl.OSM_IF.OSMFunc;
        // A request held over many cycles is recorded once, when it first appears. None and Drive
        // are left out, so the lists hold only the transitions.
        if (f != lastFunc && f != OSMFunc_None && f != OSMFunc_Drive)
            requests.push_back(f);
        lastFunc = f;
        ptControl.OSM_IF.FuncReturn = f == OSMFunc_None || f == OSMFunc_Drive ? 0 : f == OSMFunc_Start ? engineOn : 1;
    }
    int state() const { return ptControl.OSM_IF.OperationState; }
    // Returns the seconds stepped before the target state was seen: 0 if it already holds, -1 if
    // the limit runs out. Callers check for >= 0 to catch a timeout.
    double until(int target, double limit = 5)
    {
        for (int k = 0; k < (int)(limit * 1000); k++) {
            if (state() == target)
                return k * 0.001;
            cycle();
        }
        return -1;
    }
    void steps(int n)
    {
        for (int k = 0; k < n; k++)
            cycle();
    }
    tPTControl_IF &in = PowerTrain.PTControl_IF;
    // Set to 0, it leaves a start request unanswered, so that a test can release the key or button
    // in the middle of a start.
    int engineOn = 1;
    int lastFunc = OSMFunc_None;
    std::vector<int> requests;
};

TEST_F(OSM, KeyModeTurnsOffAccessoryOnAtTheKeyTimes)
{
    create(PTGBKind_NoGearBox, false);
    in.Key = 1;
    ASSERT_GE(until(OperState_PowerOff), 0);
    requests.clear();
    in.Key = 3; // from 1 to 3 in one cycle
    EXPECT_NEAR(until(OperState_PowerAcc), 0.3, 0.005);
    // Counting restarts with each until(), so this is the second delay alone; the whole way from
    // PowerOff takes about 0.6 s.
    EXPECT_NEAR(until(OperState_PowerOn), 0.3, 0.005);
    EXPECT_EQ(requests, (std::vector<int>{OSMFunc_PowerAcc, OSMFunc_PowerOn}));
    in.Key = 2;
    EXPECT_NEAR(until(OperState_PowerAcc), 0.3, 0.005);
    in.Key = 0;
    ASSERT_GE(until(OperState_PowerOff), 0);
    steps(2);
    EXPECT_EQ(state(), OperState_Absent);
}

TEST_F(OSM, KeyStartNeedsTheBrakeAndAbortsWhenTheKeyIsReleased)
{
    create(PTGBKind_AutoNoManual, false);
    in.Key = 3;
    ASSERT_GE(until(OperState_PowerOn), 0);
    in.Key = 4;
    steps(100);
    EXPECT_EQ(state(), OperState_PowerOn); // no brake: no start
    in.Brake = 1;
    engineOn = 0;
    steps(5);
    EXPECT_EQ(ptControl.OSM_IF.OSMFunc, OSMFunc_Start);
    // Drops the start request already recorded, so the list below holds only what the release
    // causes.
    requests.clear();
    in.Key = 3; // released before the engine ran
    steps(10);
    EXPECT_EQ(state(), OperState_PowerOn);
    EXPECT_EQ(requests, (std::vector<int>{OSMFunc_SkipStart, OSMFunc_PowerOn}));
    engineOn = 1;
    in.Key = 4;
    // The limit of 0.1 s allows 100 cycles: with the brake pressed and the engine running, the
    // start has no long delay.
    ASSERT_GE(until(OperState_Drive, 0.1), 0);
    in.SelectorCtrl = 1;
    in.Key = 1; // standing: off after "Key.tDrive2Off_Stand"
    EXPECT_NEAR(until(OperState_PowerOff), 0.3, 0.01);
}

TEST_F(OSM, ButtonWithAGearEngagedOnlyPowersTheAccessories)
{
    create(PTGBKind_Manual, true);
    in.Key = 1;
    ASSERT_GE(until(OperState_PowerOff), 0);
    in.Brake = 1;
    in.Clutch = 1;
    // Brake and clutch are both pressed, so the target gear is the input that decides between a
    // start and accessories only.
    in.GearNoTrg = 1;
    in.SST = 1;
    requests.clear();
    EXPECT_NEAR(until(OperState_PowerAcc), 0.3, 0.005); // "SST.tOff2Acc", not a start
    EXPECT_EQ(requests, (std::vector<int>{OSMFunc_PowerAcc}));
}

TEST_F(OSM, ButtonStartAbortedByReleaseReturnsToWhereItStarted)
{
    struct Case {
        const char *label;
        int from;
        std::vector<int> requests; // after the start request
    } cases[] = {{"from PowerOff", OperState_PowerOff, {OSMFunc_SkipStart, OSMFunc_PowerOff}},
                 {"from PowerAcc", OperState_PowerAcc, {OSMFunc_SkipStart, OSMFunc_PowerAcc}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both cases share one fixture, so the machine, its interface and the driver's inputs are
        // cleared before each.
        PTControlOSM_Delete();
        ptControl.OSM_IF = tPTControlOSM_IF{};
        in = tPTControl_IF{};
        create(PTGBKind_NoGearBox, true);
        in.Key = 1;
        ASSERT_GE(until(OperState_PowerOff), 0);
        if (c.from == OperState_PowerAcc) {
            in.SST = 1;
            ASSERT_GE(until(OperState_PowerAcc), 0);
            // One cycle with the button up makes the later press a new one.
            in.SST = 0;
            steps(1);
        }
        engineOn = 0;
        in.Brake = 1;
        in.SST = 1;
        // Waits for the request and not for a state, which until() cannot do; bounded at 2000
        // cycles, or 2 s.
        for (int k = 0; k < 2000 && ptControl.OSM_IF.OSMFunc != OSMFunc_Start; k++)
            cycle();
        ASSERT_EQ(ptControl.OSM_IF.OSMFunc, OSMFunc_Start);
        requests.clear();
        in.SST = 0;
        steps(10);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(state(), c.from);
        engineOn = 1;
    }
}

TEST_F(OSM, UnimplementedFunctionsAreSkippedOneCallPerStep)
{
    // Drive stays in the set because the machine refuses a configuration without it.
    create(PTGBKind_NoGearBox, false, {OSMFunc_Drive});
    in.Key = 1;
    steps(3); // Absent: skip, key seen, skip
    EXPECT_EQ(state(), OperState_Absent);
    steps(1);
    EXPECT_EQ(state(), OperState_PowerOff);
    // Skipped functions never show up as requests, although the state still advances.
    EXPECT_TRUE(requests.empty());
}

TEST_F(OSM, OutsideARunEveryDelayIsTwoMilliseconds)
{
    SimCore.State = SCState_Idle;
    create(PTGBKind_NoGearBox, false);
    in.Key = 3;
    ASSERT_GE(until(OperState_PowerOff), 0);
    // Timed from PowerOff, this covers two delays that take 0.3 s each in a simulating run. The
    // check for > 0 also rules out the -1 of a timeout.
    double t = until(OperState_PowerOn);
    EXPECT_GT(t, 0);
    EXPECT_LT(t, 0.015);
}

TEST_F(OSM, KindWithoutDriveFunctionIsRefused)
{
    // An empty configuration has no function flagged, Drive included. create() is not used here
    // because it asserts success.
    ptControl.OSM_CfgIF = tPTControlOSM_CfgIF{};
    EXPECT_EQ(PTControlOSM_New(inf), -1);
    EXPECT_TRUE(
        capture->has("PowerTrain.ControlOSM Generic: failed to initialize operation state machine", LogKind_Err));
    set("PowerTrain.ControlOSM.Kind", "Fancy 2");
    EXPECT_EQ(PTControlOSM_New(inf), -1);
    EXPECT_TRUE(capture->has("PowerTrain.ControlOSM: Unknown kind 'Fancy', version 2", LogKind_Err));
}

} // namespace
