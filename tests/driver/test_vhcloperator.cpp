// test_vhcloperator.cpp — the vehicle operator with the built-in kind on a test powertrain that
// reports operation states: from absent to drive by key with its waits, the start waiting for it,
// switching off with and without braking to a standstill, the steering wheel turned straight first,
// user states (refused at the start), an inactive operator and an unknown kind.
#include "dm_fixture.h"

#include <utility>
#include <vector>

namespace {

using dmtest::DMRun;

class Operator : public DMRun {
protected:
    void SetUp() override
    {
        DMRun::SetUp();
        ASSERT_EQ(start("DrivMan.nDMan = 1\nDrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"), 0) << errors();
    }
    void demand(int state)
    {
        DrivMan.OperatorActive = 1;
        DrivMan.OperationState_trg = (unsigned)state;
    }
    // Cycles in Simulate until the operator reports the demanded state; the time it took.
    double untilFinished(double limit = 10)
    {
        double t0 = SimCore.Time;
        for (int i = 0; i < (int)(limit / dt); i++) {
            cycle();
            if (drivMan.VhclOp.Finished)
                break;
        }
        return SimCore.Time - t0;
    }
};

TEST_F(Operator, FromAbsentToDriveByKeyWithWaitsInSimulate)
{
    SimCore.State = SCState_Simulate;
    demand(4);
    std::vector<std::pair<double, int>> keys; // each key position the vehicle saw, with its time
    for (int i = 0; i < 3000 && !drivMan.VhclOp.Finished; i++) {
        cycle();
        if (keys.empty() || keys.back().second != VehicleControl.Key)
            keys.emplace_back(SimCore.Time, VehicleControl.Key);
        if (VehicleControl.Key == 4) {
            EXPECT_EQ(VehicleControl.Brake, 1); // the starting set: brake and clutch pressed
            EXPECT_EQ(VehicleControl.Clutch, 1);
        }
    }
    ASSERT_EQ(keys.size(), 5u);
    int expected[] = {1, 2, 3, 4, 3};
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(keys[k].second, expected[k]);
    EXPECT_NEAR(keys[0].first, 0.001, 1e-9); // poweroff controls at once
    for (int k = 1; k < 4; k++)              // then 0.5 s of waiting after each state change
        EXPECT_NEAR(keys[k].first - keys[k - 1].first, 0.502, 0.0015) << k;
    EXPECT_EQ(Vehicle.OperationState, 4);
    EXPECT_EQ(VehicleControl.GearNo, 1); // the driving set on the manual gearbox
    EXPECT_EQ(VehicleControl.Brake, 0);
    EXPECT_EQ(VehicleControl.BrakePark, 0);
    // Reached: the kind is no longer called and the maneuver's controls pass untouched.
    DrivMan.Gas = 0.4;
    cycle();
    EXPECT_EQ(VehicleControl.Gas, 0.4);
}

TEST_F(Operator, TheStartWaitsForTheDemandedState)
{
    int startCycles = 0;
    for (; startCycles < 100; startCycles++) {
        cycle(SCState_StartSim);
        if (SimCore.FirstCalcDone)
            break;
    }
    EXPECT_GT(startCycles, 4); // four state changes, each with its action one call later
    EXPECT_LT(startCycles, 100);
    EXPECT_EQ(Vehicle.OperationState, 4);
    // An inactive operator holds nothing up.
    pt = {};
    Vehicle.OperationState = 0;
    DrivMan.Init.OperatorActive = 0;
    cycle(SCState_StartSim);
    EXPECT_EQ(SimCore.FirstCalcDone, 1);
    EXPECT_EQ(VhclOperator_Calc(dt), 0);
}

TEST_F(Operator, SwitchingOffBrakesToAStandstillOnlyAtLowSpeed)
{
    startSim();
    ASSERT_EQ(Vehicle.OperationState, 4);
    struct Case {
        double kmh, steerAng;
        bool brakes;
    } cases[] = {{3, 0.5, true}, {50, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kmh);
        startSim();
        Vehicle.v = Vehicle.PoI_v_1[0] = c.kmh / 3.6;
        DrivMan.Steer.Ang = c.steerAng;
        demand(1);
        double maxBrake = 0, vAtKey = -1, tStraight = -1, t0 = SimCore.Time;
        for (int i = 0; i < 5000 && (i == 0 || !drivMan.VhclOp.Finished); i++) {
            cycle();
            if (vAtKey < 0 && VehicleControl.Key == 1)
                vAtKey = Vehicle.v;
            if (vAtKey < 0)
                maxBrake = std::max(maxBrake, VehicleControl.Brake);
            if (VehicleControl.Steering.Ang > 0)
                EXPECT_EQ(VehicleControl.Brake, 0); // the wheel is turned straight first
            else if (tStraight < 0 && c.steerAng > 0)
                tStraight = SimCore.Time - t0;
        }
        EXPECT_TRUE(drivMan.VhclOp.Finished);
        EXPECT_EQ(Vehicle.OperationState, 1);
        if (c.brakes) {
            EXPECT_DOUBLE_EQ(maxBrake, 0.7);
            EXPECT_LT(vAtKey, 0.1 / 3.6);
            // 0.5 s of waiting, then 30 deg/s for 0.5 rad.
            EXPECT_NEAR(tStraight, 0.5 + 0.5 / (30 * 0.017453292), 0.01);
        } else {
            EXPECT_EQ(maxBrake, 0);
            EXPECT_NEAR(vAtKey, 50 / 3.6, 0.1);
        }
    }
}

TEST_F(Operator, UserStatesAreNeverReachedAndTouchNothing)
{
    startSim();
    SimCore.State = SCState_Simulate;
    demand(6);
    DrivMan.Gas = 0.3;
    DrivMan.Key = 3;
    EXPECT_GT(untilFinished(1), 0.99);
    EXPECT_FALSE(drivMan.VhclOp.Finished);
    EXPECT_EQ(VehicleControl.Gas, 0.3);
    EXPECT_EQ(VehicleControl.Key, 3);
}

// The built-in operator has no way into a user state: demanded at the start, the start would wait
// for it until its time-out; it ends at once, saying why.
TEST_F(Operator, AUserStateDemandedAtTheStartEndsTheStartAtOnce)
{
    DrivMan.Init.OperationState = 7;
    cycle(SCState_StartSim);
    EXPECT_TRUE(log.has("DrivMan.VhclOperator: KVTOperator can't bring the vehicle into the user state 2 demanded "
                        "at the start; the start can't finish",
                        LogKind_Err));
    EXPECT_EQ(SimCore.FirstCalcDone, 0);
}

// A powertrain that never reports its engine running holds the start until the core's time-out of
// minutes: after 30 s of the start the operator tells why, once, and the start keeps waiting.
TEST_F(Operator, AnEngineThatNeverRunsHoldsTheStartNamingTheCause)
{
    pt.starts = false;
    Vehicle.OperationState = 0;
    demand(4);
    for (double waited = 0; waited < 60; waited += dt) {
        ASSERT_EQ(cycle(SCState_StartSim), 0);
        ASSERT_EQ(SimCore.FirstCalcDone, 0) << waited;
    }
    const std::string message = "DrivMan.VhclOperator: the vehicle is not in the demanded state 'drive' after 30 s of "
                                "the start: the powertrain reports 'poweron' (its engine never runs); the start waits "
                                "for it until 'SimStart.TimeLimit'";
    EXPECT_TRUE(log.has(message, LogKind_Warn)) << errors();
    EXPECT_EQ(log.count(message), 1);
    // An engine that runs at last finishes the start.
    pt.starts = true;
    startSim(30);
    EXPECT_EQ(Vehicle.OperationState, 4);
}

// The instance outlives the test run's end (the next start replaces it); the program's end frees it.
TEST_F(Operator, OutlivesTheRunAndIsFreedAtTheProgramEnd)
{
    DrivMan_Delete();
    EXPECT_NE(drivMan.VhclOp.MP, nullptr);
    DrivMan_Cleanup();
    EXPECT_EQ(drivMan.VhclOp.MP, nullptr);
}

TEST_F(Operator, AnUnknownKindFailsTheStart)
{
    DrivMan_Delete();
    InfoDelete(SimCore.TestRun);
    SimCore.TestRun = InfoNew();
    EXPECT_EQ(start("DrivMan.VhclOperator.Kind = Magic 2\nDrivMan.nDMan = 1\n"
                    "DrivMan.0.LatDyn = Step 0\nDrivMan.0.LongDyn = Manual\n"),
              -1);
    EXPECT_TRUE(log.has("DrivMan.VhclOperator: Unknown kind 'Magic', version 2", LogKind_Err));
    EXPECT_EQ(VhclOperator_Calc(dt), 0); // an empty slot does nothing
}

} // namespace
