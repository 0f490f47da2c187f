// The mode logic on a driver record: the acceleration modes and their leaving, stopping at a station
// ahead and behind, the gap band of following a vehicle ahead, calls that are not accepted, and the
// course and speed-profile jobs it starts after a junction choice and a new driving character.
#include "DrvRecord.h"
#include "StepFixture.h"

#include "ReCon.h"

#include <gtest/gtest.h>

namespace {

using drvtest::DrvPtr;

struct ReConDriver {
    DrvPtr drv = drvtest::newRecord();
    ReConDriver()
    {
        drv->tDrv = 1.0;
        drv->dt = 0.001;
        drv->Accepted = 1;
        drv->Long.dtAccBrake = 0.0;
        drv->ReCon.Long = {0.0, 3.0, 8.0, 6.0, 1.5, 20.0, 0.0, 0, 0, 0, 0, 1};
        drv->Dr.ReCon.StopDist = -1.0;
        drv->ReCon.In.StopTime = -1.0;
        drv->ReCon.In.Accel = drv->ReCon.In.Decel = 2.0;
    }
    void at(double s, double v)
    {
        drv->Course.s = s;
        drv->Sit.v = drv->Sit.vact = v;
    }
    void pass() { KVTDrv_ReCon(drv.get()); }
    tDrvReCon &R() { return drv->ReCon; }
};

TEST(DrvReCon, AnAccelerationModeSwitchesTheControlModeAndGivesItBack)
{
    ReConDriver d;
    d.drv->LongDyn.ControlMode = 2;
    d.R().In.DriveMode = 4;
    d.drv->Dr.ReCon.Accel = -2.0;
    d.pass();
    EXPECT_EQ(d.R().Task, 4);
    EXPECT_EQ(d.drv->LongDyn.ControlMode, 1);
    EXPECT_EQ(d.R().Accel, -2.0);
    EXPECT_EQ(d.R().DriveMode, 4);
    d.R().In.DriveMode = 0;
    d.pass();
    EXPECT_EQ(d.R().Task, 0);
    EXPECT_EQ(d.drv->LongDyn.ControlMode, 2);
}

TEST(DrvReCon, StopAtAStationAheadBrakesWhenTheRemainingDistanceIsUsedUp)
{
    ReConDriver d;
    d.R().In.DriveMode = 6;
    d.drv->Dr.ReCon.StopDist = 100.0;
    d.at(40.0, 10.0); // 60 m before the station: 30 m to go before braking
    d.pass();
    EXPECT_EQ(d.R().Task, 28);
    EXPECT_EQ(d.R().DriveMode, 1);
    EXPECT_NEAR(d.R().BrakeDist, 30.0, 1e-9);
    EXPECT_NEAR(d.R().RemainDist, 30.0, 1e-9);
    d.at(70.0, 10.0); // 30 m before: braking begins with 0.525 v^2 / d
    d.pass();
    EXPECT_EQ(d.R().Task, 30);
    EXPECT_EQ(d.R().DriveMode, 2);
    EXPECT_NEAR(d.R().DecelRaw, 1.75, 1e-9);
    EXPECT_EQ(d.R().Wait, 1);
    d.at(99.95, 0.05);
    d.pass();
    EXPECT_EQ(d.R().Task, 31);
}

// The host's stop (drive mode 2 with a stop distance that shrinks as the car drives): the driver
// drives on as before the request in every pass until braking must begin, then brakes to the point.
TEST(DrvReCon, AStopAtADistanceDrivesOnUntilBrakingMustBegin)
{
    ReConDriver d;
    d.R().In.DriveMode = 1;
    d.R().In.Speed = 14.0;
    d.at(0.0, 14.0);
    d.pass();
    d.R().In.DriveMode = 2;
    d.R().In.Speed = 0.0;
    d.R().In.Decel = 3.0;
    d.R().In.StopTime = 1.0;
    // Braking distance at 14 m/s: 0.525 v^2 / 3 + 0.25 v = 37.8 m.
    for (double left : {80.0, 79.986, 60.0, 40.0, 38.0}) {
        d.drv->Dr.ReCon.StopDist = left;
        d.pass();
        EXPECT_EQ(d.R().StopTask, 0) << left;
        EXPECT_EQ(d.R().DriveMode, 1) << left;
        EXPECT_EQ(d.R().Speed, 14.0) << left;
    }
    d.drv->Dr.ReCon.StopDist = 37.5;
    d.pass();
    EXPECT_EQ(d.R().StopTask, 1);
    EXPECT_EQ(d.R().DriveMode, 2);
    EXPECT_EQ(d.R().Wait, 1);
    EXPECT_NEAR(d.R().DecelRaw, 3.0, 1e-9); // the asked deceleration while the brake is not on
}

TEST(DrvReCon, AStationBehindAStandingVehicleIsReachedBackwards)
{
    ReConDriver d;
    d.R().Long.Standstill = 1;
    d.R().In.DriveMode = 6;
    d.drv->Dr.ReCon.StopDist = 20.0;
    d.at(50.0, 0.0);
    d.pass();
    EXPECT_EQ(d.R().Task, 29);
    EXPECT_EQ(d.R().DriveMode, 3);
}

TEST(DrvReCon, FollowingStartsInsideTheGapBand)
{
    ReConDriver d;
    tKVTDrvParamTraffic &t = d.drv->Traffic;
    t.TimeGapMin = 1.8;
    t.TimeGapMax = 3.6;
    t.DistMin = 6.0;
    t.DistMax = 250.0;
    d.R().In.DriveMode = 0;
    d.R().In.Trf_Consider = 1;
    d.R().In.FOL = {1, 30.0, 0.0};
    d.at(0.0, 20.0);
    d.pass();
    EXPECT_NEAR(d.R().DistStop, -6.0, 1e-9); // margin: 30 m less the minimal gap of 36 m
    EXPECT_GE(d.R().Task, 11);
    EXPECT_LE(d.R().Task, 25);
    EXPECT_EQ(d.R().DriveMode == 1 || d.R().DriveMode == 2, true);
    // Without a vehicle ahead following ends.
    d.R().In.FOL.Targ_Dtct = 0;
    d.pass();
    EXPECT_EQ(d.R().Task, 0);
}

// A vehicle 60 m ahead, 5 m/s slower; the driver at 20 m/s follows it already (task 11).
struct FollowingDriver : ReConDriver {
    FollowingDriver()
    {
        tKVTDrvParamTraffic &t = drv->Traffic;
        t.TimeGapMin = t.TimeGapMax = 1.8;
        t.DistMin = 6.0;
        t.DistMax = 250.0;
        R().In.DriveMode = 1;
        R().In.Speed = 30.0;
        R().In.Trf_Consider = 1;
        R().In.FOL = {1, 60.0, -5.0};
        R().Task = 11;
        at(0.0, 20.0);
    }
};

// A following speed that falls by more than a fifth while the car slows is remembered a little
// above the fall; the speed handed on is the following speed itself, at once when no blend runs.
TEST(DrvReCon, ASuddenDropOfTheFollowingSpeedIsRememberedAboveIt)
{
    FollowingDriver d;
    d.R().FollowState = 1;
    d.R().Long.ax = -1.0;
    d.R().VRemembered = 30.0;
    d.pass();
    EXPECT_EQ(d.R().Task, 18);
    EXPECT_GT(d.R().Speed, 15.0);
    EXPECT_LT(d.R().Speed, 20.0);
    EXPECT_NEAR(d.R().VRemembered, 1.251 * d.R().Speed, 1e-9);
}

// A stop at a distance beyond the vehicle ahead gives way to following once its braking can wait
// longer than the braking behind that vehicle; the gap margin alone is not what is compared.
TEST(DrvReCon, AStopBeyondTheVehicleAheadGivesWayToFollowing)
{
    FollowingDriver d;
    d.drv->Long.dtAccBrake = 0.5;
    d.R().FollowState = 2;
    d.R().VRemembered = 5.0;
    d.R().StopTask = 1;
    d.R().StopDistLast = 100.0;
    d.drv->Dr.ReCon.StopDist = 65.0;
    d.pass();
    ASSERT_EQ(d.R().Task, 13);
    ASSERT_LT(d.R().FollowRemain, d.R().RemainDist);
    ASSERT_LT(d.R().RemainDist, d.R().DistStop);
    EXPECT_EQ(d.R().StopTask, 0);
    EXPECT_EQ(d.R().DriveMode, 1);
}

TEST(DrvReCon, ACallThatIsNotAcceptedChangesNoTask)
{
    ReConDriver d;
    d.R().In.DriveMode = 6;
    d.drv->Dr.ReCon.StopDist = 100.0;
    d.at(40.0, 10.0);
    d.drv->Accepted = 0;
    d.pass();
    EXPECT_EQ(d.R().Task, 0);
    EXPECT_EQ(d.R().StopTask, 0);
}

// The jobs on a whole driver: a junction choice rebuilds the course and then the speed profile, a
// new driving character the speed profile, each started once.
TEST(DrvReCon, JunctionAndDrivingCharacterStartTheirJobsOnce)
{
    drvtest::StepDriver d("driverlib/CircuitPylons.rd6", "Circuit");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      p->LapDriving = 1;
                      p->Long.Active = 1;
                      p->GearBoxKind = 0;
                  },
                  5, 10),
              0);
    for (int k = 0; k < 50; k++)
        ASSERT_EQ(d.step(), 0);
    tKVTDrv *r = d.rec();
    const tDrvSpline *courseX = r->Road.SpCourseX, *speed = r->SDV.Sp;
    d.drv->ReCon.JunDir = 1;
    ASSERT_EQ(d.step(), 0); // inline: the course job ran and was taken over, the profile's too
    EXPECT_NE(r->Road.SpCourseX, courseX);
    EXPECT_NE(r->SDV.Sp, speed);
    EXPECT_EQ(d.drv->ReCon.JunDir, 0);
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDC), DrvTh_None);
    EXPECT_EQ(DrvTh_GetStatus(r, DrvTh_GenSDV), DrvTh_None);

    speed = r->SDV.Sp;
    d.drv->ReCon.DriveChar.iChange = 1;
    d.drv->ReCon.DriveChar.CF_axy = 0.8;
    d.drv->ReCon.DriveChar.CF_GGExp = 1.0;
    ASSERT_EQ(d.step(), 0);
    EXPECT_NE(r->SDV.Sp, speed);
    EXPECT_EQ(r->SDV.CF_axy, 0.8);
    EXPECT_EQ(d.drv->ReCon.DriveChar.iChange, 0);
    speed = r->SDV.Sp;
    for (int k = 0; k < 20; k++)
        ASSERT_EQ(d.step(), 0);
    EXPECT_EQ(r->SDV.Sp, speed); // once
}

} // namespace
