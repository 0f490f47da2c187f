// The longitudinal controller at standstill and in the clutch's hand: the gear goes in only with
// the clutch down, a gear asked for at standstill, as the speed rises and during the launch, the
// readiness to start, the clutch held down shifting into the lowest gears on the way to a stop, the
// gain off the course and the parking brake's release.
#include "LongFixture.h"

#include <gtest/gtest.h>

using namespace drvtest;

// Standing in neutral with the clutch up when the driver takes over: the start gear (or the one
// the host asks for) goes in only once the clutch is down, never against a clutch that is up.
TEST(LongStart, GearGoesInOnlyWithTheClutchDown)
{
    for (int request : {-99, 2}) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Dr.GearNoAct = 0;
        d->Dr.ClutchMan = 0.0;
        KVTDrv_LongDynInit(d);
        d->Dr.SetGearNo = request;
        double clutchAtEngage = -1.0;
        for (int i = 0; i < 3000; i++) {
            rig.step();
            const tDrvLongOut &o = d->LongDyn.Out;
            if (o.GearNo != 0 && clutchAtEngage < 0.0)
                clutchAtEngage = o.Clutch;
        }
        EXPECT_GT(clutchAtEngage, 0.99) << request;
        EXPECT_EQ(d->LongDyn.Out.GearNo, request > 0 ? request : 1) << request;
        EXPECT_LT(rig.car.v, 0.01);
        EXPECT_FALSE(rig.car.stalled);
    }
}

// Ready to start in gear, the host asks for neutral (the clutch comes up) and, as the speed to
// follow rises, for first gear: the clutch goes down, the gear goes in through it and the car pulls
// away at once, not waiting with the clutch pressed until the host asks for another gear.
TEST(LongStart, AGearAskedForAsTheSpeedRisesIsTakenThroughTheClutchAndTheCarPullsAway)
{
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    d->Knowl.Long.tStart = 0.0; // as the replay's driver: no time of its own until starting
    d->Dr.SetGearNo = 1;
    rig.run(3.0);
    ASSERT_EQ(rig.state().Sub, 3); // ready, standing in gear
    d->Dr.SetGearNo = 0;
    rig.run(3.0);
    ASSERT_EQ(d->LongDyn.Out.GearNo, 0);
    ASSERT_LT(d->LongDyn.Out.Clutch, 0.01);
    rig.prof.v1 = 15 * kKmh;
    rig.run(1.0); // the speed to follow rises; the host still asks for neutral
    EXPECT_EQ(d->LongDyn.Out.GearNo, 0);
    d->Dr.SetGearNo = 1;
    double clutchAtEngage = -1.0, tMoving = -1.0;
    const double asked = rig.t;
    for (int i = 0; i < 5000; i++) {
        rig.step();
        if (d->LongDyn.Out.GearNo != 0 && clutchAtEngage < 0.0)
            clutchAtEngage = d->LongDyn.Out.Clutch;
        if (rig.car.v > 1.0 && tMoving < 0.0)
            tMoving = rig.t;
    }
    EXPECT_GT(clutchAtEngage, 0.99);
    EXPECT_EQ(d->LongDyn.Out.GearNo, 1);
    ASSERT_GT(tMoving, 0.0) << "the car still stands " << rig.t - asked << " s after first gear was asked for";
    EXPECT_LT(tMoving - asked, 2.5);
    EXPECT_FALSE(rig.car.stalled);
}

// A gear asked for while the launch lets the clutch in (a gear list giving second gear soon after
// the pull-away) is shifted to once the clutch is in, with a timed shift and with an instant one;
// the launch is not stopped with the clutch half in.
TEST(LongStart, AGearAskedForDuringTheLaunchFollowsOnceTheClutchIsIn)
{
    for (double T : {1.0, 0.01}) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->DecShift.tSwitchGear = T;
        KVTDrv_LongDynInit(d);
        rig.prof.v1 = 30 * kKmh;
        d->Dr.SetGearNo = 1;
        bool asked = false;
        for (int i = 0; i < 12000; i++) {
            rig.step();
            const tDrvLongState &S = rig.state();
            if (!asked && S.Phase == 2 && S.c < 0.9)
                d->Dr.SetGearNo = 2, asked = true;
        }
        ASSERT_TRUE(asked) << T;
        EXPECT_EQ(rig.state().Phase, 0) << T;
        EXPECT_EQ(d->LongDyn.Out.GearNo, 2) << T;
        EXPECT_LT(d->LongDyn.Out.Clutch, 0.01) << T;
        EXPECT_NEAR(rig.car.v, 30 * kKmh, 1 * kKmh) << T;
    }
}

// Standing, the driver gets ready to start after the start time, unless the mode logic keeps him
// behind another vehicle (tasks 12 to 25) or the host's wait flag holds him.
TEST(LongStart, ReadyToStartUnlessStandingBehindAnotherOrWaiting)
{
    const struct {
        int task, wait;
        bool ready;
    } cases[] = {{0, 0, true}, {21, 0, false}, {12, 0, false}, {26, 0, true}, {0, 1, false}};
    for (const auto &c : cases) {
        LongRig rig; // the profile stays at 0: the driver stands
        rig.drv->Dr.ReCon.Task = c.task;
        rig.drv->Dr.Wait = c.wait;
        rig.run(4.0);
        EXPECT_EQ(rig.state().Phase, 1) << c.task;
        EXPECT_EQ(rig.state().Sub >= 3, c.ready) << c.task << " " << c.wait;
    }
}

// Shifting down into gear 1 on the way to a stop (stop task 1, off the throttle) the clutch stays
// down after the gear change; into gear 2 too, unless the driver brakes with the engine's drag.
TEST(LongStart, ClutchStaysDownShiftingIntoTheLowestGearsForAStop)
{
    const struct {
        int from, stopTask, dragBraking;
        bool held;
    } cases[] = {
        {2, 1, 0, true}, {3, 1, 0, true}, {3, 1, 1, false}, {2, 0, 0, false}, {4, 1, 0, false},
    };
    for (const auto &c : cases) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Dr.ReCon.StopTask = c.stopTask;
        d->Long.DragTorqueBraking = c.dragBraking;
        tDrvLongState &S = d->LongDyn.S;
        S.Gear = S.GearT = c.from;
        S.c = S.cRaw = 0.0;
        S.ShiftReq = -1, S.ShiftStep = 1, S.ShiftState = 0;
        S.p = S.p1 = 0.0;
        for (int i = 1; i <= 1500; i++) {
            d->tDrv = d->tAcc = rig.dt * i;
            d->Accepted = 1;
            KVTDrv_LongDynDecShift(d);
        }
        EXPECT_EQ(S.Gear, c.from - 1) << c.from << " " << c.stopTask << " " << c.dragBraking;
        EXPECT_EQ(S.c == 1.0, c.held) << c.from << " " << c.stopTask << " " << c.dragBraking;
        EXPECT_EQ(S.ShiftReq != 0, c.held) << c.from << " " << c.stopTask << " " << c.dragBraking;
    }
}

// Slowing down off the course (state 1 of the lateral controller) the driver works the brake with
// a gain of at most 0.5.
TEST(LongStart, GainIsLowWhileSlowingDownOffTheCourse)
{
    double gain[2];
    for (int off = 0; off < 2; off++) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        rig.prof.v1 = 50 * kKmh;
        rig.run(25.0);
        d->LatDyn.OffState = off ? DrvOff_SlowDown : DrvOff_Normal;
        d->ReCon.DriveMode = 2, d->ReCon.Decel = 6.0;
        double most = 0.0;
        for (int i = 0; i < 3000; i++) {
            rig.step();
            most = std::max(most, rig.state().KT);
        }
        gain[off] = most;
    }
    EXPECT_GT(gain[0], 0.6);
    EXPECT_LE(gain[1], 0.5);
}

// The parking brake released from a lever that its filter's rise had cut at 1: the release begins
// from 1, on the step after, and falls from there.
TEST(LongStart, ParkingBrakeReleaseBeginsWhereTheLeverStands)
{
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    d->DecShift.UseBrakePark = 1;
    rig.prof.v1 = 30 * kKmh;
    rig.car.v = 5.0;
    tDrvLongState &S = d->LongDyn.S;
    S.Phase = 0, S.Park = 0;
    S.fPark = tDrvTP{0.9, 0.8, 0.9, 0.8}; // output 1.0, the committed fast stage at 0.9
    d->LongDyn.Out.BrakePark = 1.0;
    d->LongDyn.SC = S, d->LongDyn.OutC = d->LongDyn.Out;
    rig.step();
    EXPECT_DOUBLE_EQ(d->LongDyn.Out.BrakePark, 1.0);
    double last = 1.0;
    for (int i = 0; i < 5; i++) {
        rig.step();
        const double out = d->LongDyn.Out.BrakePark;
        EXPECT_LT(out, last);
        EXPECT_GT(out, 0.9);
        last = out;
    }
}

// The launch's release gain fades by one lag step after each clutch rule that leaves the clutch
// releasing, and when the clutch is pressed again past its engagement start or by the brake: a
// releasing clutch fades it once per step, a brake pressed on a release or an engine dying under
// a clutch already past its start twice.
TEST(LongStart, TheLaunchReleaseGainFadesOncePerRuleThatCallsForIt)
{
    const struct {
        const char *what;
        int shiftState;
        double rpm, pedal, clutch, fades;
    } cases[] = {{"clutch releasing", 5, 2000, 0.5, 0.3, 1},
                 {"brake pressed on a release", 3, 2000, -0.03, 0.3, 2},
                 {"engine dying, clutch past its start", 3, 700, 0.5, 0.6, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        tDrvLongState &S = d->LongDyn.S;
        d->tDrv = d->tAcc = 5.0;
        d->Accepted = 1;
        d->Sit.v = 1.0, d->Sit.ax = 0.0;
        S.Phase = 2, S.ShiftState = c.shiftState, S.Gear = S.GearT = 1;
        S.n = S.n0 = c.rpm * kRpm, S.nd = 0.0, S.nW = 0.0, S.vTs = 5.0;
        S.p = c.pedal, S.c = S.cRaw = c.clutch, S.c0 = 0.5;
        KVTDrv_TPInit(&S.fz, 0.5);
        KVTDrv_TPInit(&S.fG, 1.0);
        tDrvTP expect = S.fG;
        const double gainIn = c.shiftState == 5 ? 1.0 : S.nS / d->DecShift.nEngineIdle;
        double G = LongDyn_Lag(&expect, gainIn, d->dt, 2.0, 1.0);
        for (int k = 0; k < c.fades; k++)
            G = LongDyn_Lag(&expect, 0.0, d->dt, 0.5, 0.25);
        KVTDrv_LongDynDecShift(d);
        EXPECT_NEAR(S.G, G, 1e-12);
    }
}
