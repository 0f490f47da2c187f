// The longitudinal controller's target speed and acceleration: the cap the vehicle's acceleration
// limit puts on the target, the throttle slip reduction, the speed source of the profile and its
// refusal of an unknown source, the targets of the reaction control and of the reduced
// controller's time profile, and the preview stretched in limit driving.
#include "LatFixture.h"
#include "LongFixture.h"

#include "LongDynOpt.h"
#include "MsgCapture.h"
#include "SDV.h"

#include <gtest/gtest.h>

#include <vector>

using namespace drvtest;

namespace {

// One accepted evaluation of the standard target at the speed v (no pedal chain, no vehicle).
void targetAt(LongRig &rig, double v)
{
    tKVTDrv *d = rig.drv.get();
    rig.t += rig.dt;
    d->tDrv = d->tAcc = rig.t;
    d->Accepted = 1;
    d->Sit.v = v, d->Sit.ax = 0.0, d->Course.s = rig.car.s;
    KVTDrv_LongDynSpeedCorr(d);
}

// The slip reduction on, the accelerator at 0.5, a profile of 10 m/s; every wheel slipping at the
// given multiple of the table's maximal slip (0.2).
void tractionControl(LongRig &rig, double slipOverTable)
{
    tKVTDrv *d = rig.drv.get();
    d->Long.TractionControl = 1;
    d->LongDyn.S.p1 = 0.5;
    rig.prof.v1 = 10.0;
    for (double &sl : d->Sit.LongSlip)
        sl = 0.2 * slipOverTable;
}

// The course stand-in as the driver's current course.
struct CourseOn {
    CourseStandIn c;
    tKVTDrv *drv;
    CourseOn(tKVTDrv *d, double straight, double radius, double angle) : c(makeCourse(straight, radius, angle)), drv(d)
    {
        tKVTDrvRoad &r = d->Road;
        r.nCourse = (int)c.s.size();
        r.s = c.s.data();
        r.x = c.x.data();
        r.y = c.y.data();
        r.roadstart = 0.0;
        r.roadlen = c.s.back();
        const std::vector<float> w(c.s.size(), 1e4f);
        r.SpCourseX = KVTDrv_GenApproxSpline(r.nCourse, r.s, r.x, w.data(), 0);
        r.SpCourseY = KVTDrv_GenApproxSpline(r.nCourse, r.s, r.y, w.data(), 0);
    }
    ~CourseOn()
    {
        KVTDrv_SpDelete(drv->Road.SpCourseX);
        KVTDrv_SpDelete(drv->Road.SpCourseY);
        drv->Road.SpCourseX = drv->Road.SpCourseY = nullptr;
    }
};

} // namespace

// Standing with a profile speed of 10 m/s, a preview of 1.5 s and an acceleration limit of 3 m/s²:
// the target is capped at 4.5 m/s and asks for 3 m/s², not min(2·3, 10/1.5); the cap moves up with
// the speed and lets go once the profile lies within it. At full throttle no new cap is set.
TEST(LongTarget, AccelerationLimitCapsTheTarget)
{
    const struct {
        std::vector<double> speeds; // evaluated in turn
        int fullThrottle;
        double vT, aT;
        int limited;
    } cases[] = {
        {{0.0}, 0, 4.5, 3.0, 1},
        {{0.0, 3.0}, 0, 7.5, 3.0, 1},
        {{0.0, 3.0, 6.0}, 0, 10.0, 4.0 / 1.5, 0},
        {{0.0}, 1, 10.0, 6.0, 0},
    };
    for (const auto &c : cases) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Long.axMax = 3.0;
        KVTDrv_LongDynInit(d);
        rig.prof.v1 = 10.0;
        d->LongDyn.S.FullThrottle = c.fullThrottle;
        for (double v : c.speeds)
            targetAt(rig, v);
        const tDrvLongState &S = rig.state();
        ASSERT_DOUBLE_EQ(S.P, 1.5);
        EXPECT_NEAR(S.vT, c.vT, 1e-3) << c.speeds.back();
        EXPECT_NEAR(S.aT, c.aT, 1e-3) << c.speeds.back();
        EXPECT_EQ(S.AccLimited, c.limited) << c.speeds.back();
    }
}

// The driven wheels' slip beyond the table (0.2 here) cuts the target: twice the table value by a
// fifth, six times to nothing. The note comes once per activation.
TEST(LongTarget, ThrottleSlipReductionCutsTheTarget)
{
    const struct {
        double slipOverTable, factor;
        int on;
    } cases[] = {
        {1.0, 1.0, 0}, {2.0, 0.8, 1}, {3.5, 0.5, 1}, {6.0, 0.0, 1}, {7.0, 0.0, 1},
    };
    double aT0 = 0.0;
    for (const auto &c : cases) {
        MsgCapture msgs;
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        tractionControl(rig, c.slipOverTable);
        targetAt(rig, 5.0);
        if (c.slipOverTable == 1.0)
            aT0 = rig.state().aT;
        ASSERT_GT(aT0, 1.0);
        EXPECT_NEAR(rig.state().aT, c.factor * aT0, 1e-6) << c.slipOverTable;
        EXPECT_EQ(rig.state().SlipRed, c.on) << c.slipOverTable;
        EXPECT_EQ(msgs.count("Slip reduction (ASR) active", 100), c.on) << c.slipOverTable;
        // Only the driven axle counts when the knowledge names it: slipping rear wheels of a
        // front-driven car cut nothing.
        d->Learn.Remember = 1, d->Learn.PT_Kind = 0;
        d->Sit.LongSlip[0] = d->Sit.LongSlip[1] = 0.0;
        d->LongDyn.S.SlipRed = 0;
        targetAt(rig, 5.0);
        EXPECT_NEAR(rig.state().aT, aT0, 1e-6) << c.slipOverTable;
    }
    // No reduction without the switch, on a pedal of 0.05 or less, or in a start.
    for (int k = 0; k < 3; k++) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        tractionControl(rig, 4.0);
        d->Long.TractionControl = k == 0 ? 0 : 1;
        d->LongDyn.S.p1 = k == 1 ? 0.05 : 0.5;
        d->LongDyn.S.Phase = k == 2 ? 2 : 0;
        targetAt(rig, 5.0);
        EXPECT_EQ(rig.state().SlipRed, 0) << k;
        EXPECT_GT(rig.state().aT, 1.0) << k;
    }
}

// Once on, the reduction stays on for 5 s after its activation; a wheel that spins again beyond
// the cut-off activates it anew.
TEST(LongTarget, SlipReductionHoldsFiveSecondsFromTheLastActivation)
{
    MsgCapture msgs;
    LongRig rig;
    auto slip = [&rig](double overTable) { tractionControl(rig, overTable); };
    slip(2.0);
    targetAt(rig, 5.0);
    ASSERT_EQ(rig.state().SlipRed, 1);
    slip(1.0);
    while (rig.t < 3.0)
        targetAt(rig, 5.0);
    EXPECT_EQ(rig.state().SlipRed, 1);
    slip(7.0);
    targetAt(rig, 5.0);
    slip(1.0);
    while (rig.t < 7.9)
        targetAt(rig, 5.0);
    EXPECT_EQ(rig.state().SlipRed, 1);
    while (rig.t < 8.1)
        targetAt(rig, 5.0);
    EXPECT_EQ(rig.state().SlipRed, 0);
    EXPECT_EQ(msgs.count("Slip reduction (ASR) active", 100), 1);
}

// The speed profile's own acceleration v·dv/ds: on a profile of constant acceleration 2 m/s² that
// starts slowly, a forward difference over a metre would say 1.8 at 3 m/s.
TEST(LongTarget, ProfileSourceGivesTheProfilesAcceleration)
{
    LongRig rig;
    tKVTDrv *d = rig.drv.get();
    std::vector<float> s, v;
    for (int i = 0; i <= 200; i++) {
        s.push_back(0.25f * (float)i);
        v.push_back((float)std::sqrt(1.0 + 4.0 * 0.25 * i));
    }
    d->SDV.Sp = KVTDrv_SpGen((int)s.size(), s.data(), v.data(), 0);
    ASSERT_NE(d->SDV.Sp, nullptr);
    d->LongDyn.ControlMode = 0;
    int st = 0;
    double vDes, aDes, dv;
    KVTDrv_LongDynZuord(d, &st, 0, 2.0, 0.0, 2.5, &vDes, &aDes, &dv);
    EXPECT_NEAR(vDes, 3.0, 0.01);
    EXPECT_NEAR(aDes, 2.0, 0.05);
    EXPECT_NEAR(dv, 2.5 - vDes, 1e-12);
    KVTDrv_SpDelete(d->SDV.Sp);
    d->SDV.Sp = nullptr;
}

// A speed source other than the profile and the two user functions is fatal and leaves the
// outputs as they were.
TEST(LongTarget, UnknownSpeedSourceIsFatal)
{
    for (int mode : {1, 4, 7, -1}) {
        MsgCapture msgs;
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->LongDyn.ControlMode = mode;
        int st = 0;
        double vDes = -7.0, aDes = -7.0, dv = -7.0;
        KVTDrv_LongDynZuord(d, &st, 1, 10.0, 0.1, 5.0, &vDes, &aDes, &dv);
        EXPECT_EQ(vDes, -7.0) << mode;
        EXPECT_EQ(aDes, -7.0) << mode;
        EXPECT_EQ(dv, -7.0) << mode;
        EXPECT_EQ(msgs.count("Confusion in lod->ControlMode.", 400), 1) << mode;
        EXPECT_EQ(msgs.count("Function: KVTDrv_LongDynZuord", 10), 1) << mode;
        EXPECT_EQ(d->ErrInd, 400) << mode;
    }
}

// The targets of the reduced controller's time profile, and of a stop: the shift look-ahead of the
// time profile reaches a shift's duration (1 s) beyond the preview outside a start; a stop while
// reversing, like the backward modes, asks for no acceleration and keeps the reverse selected.
TEST(LongTarget, TimeProfileAndStopTargets)
{
    const struct {
        int controlMode, driveMode, phase, dir;
        double v, vTarget, aT;
        int gear;
    } cases[] = {
        {4, 0, 0, 1, 10.0, 10.0 + (1.5 + 1.0) * 1.0, 1.0, 1},
        {4, 0, 3, 1, 10.0, 10.0 + 1.5 * 1.0, 1.0, 1},
        {2, 2, 0, 1, 2.0, 0.0, -2.0, 1},
        {2, 2, 0, -1, 2.0, 0.0, 0.0, -1},
    };
    for (const auto &c : cases) {
        LongRig rig(false);
        tKVTDrv *d = rig.drv.get();
        d->LongDyn.ControlMode = c.controlMode;
        const double prof[4] = {0.0, 1.0, 0.0, 1.0}; // 1 m/s² from the start on
        std::copy(prof, prof + 4, d->LongDyn.AccProf);
        d->ReCon.DriveMode = c.driveMode, d->ReCon.Decel = 2.0;
        d->LongDyn.S.Phase = d->LongDyn.SC.Phase = c.phase;
        d->Sit.DrivDir = c.dir;
        rig.car.v = c.v;
        rig.step();
        EXPECT_NEAR(d->LongDyn.vTarget, c.vTarget, 1e-9) << c.controlMode << " " << c.phase << " " << c.dir;
        EXPECT_NEAR(rig.state().aT, c.aT, 1e-9) << c.controlMode << " " << c.phase << " " << c.dir;
        EXPECT_EQ(d->LongDyn.Out.GearNo, c.gear) << c.controlMode << " " << c.phase << " " << c.dir;
    }
}

// In limit driving the preview stretches where the course turns by more than 60° within it: a
// 10 m arc 5 m ahead turns the course by some 2.5 rad over the 30 m of a 1.5 s preview at 20 m/s
// (2.6 by the eight samples of its measure).
TEST(LongTarget, LimitDrivingStretchesThePreviewInTightTurns)
{
    const struct {
        double straight;
        int limitDriving;
        double theta; // expected course angle, 0 when not evaluated
    } cases[] = {
        {5.0, 1, 2.6},
        {200.0, 1, 0.0},
        {5.0, 0, 0.0},
    };
    for (const auto &c : cases) {
        LongRig rig;
        tKVTDrv *d = rig.drv.get();
        d->Long.DrivMaxSpeed = c.limitDriving;
        KVTDrv_LongDynInit(d);
        CourseOn course(d, c.straight, 10.0, 3.0);
        rig.prof.v1 = 25.0;
        targetAt(rig, 20.0);
        const tDrvLongState &S = rig.state();
        EXPECT_NEAR(d->Opt.CourseAng, c.theta, 0.1) << c.straight << " " << c.limitDriving;
        const double theta = c.limitDriving ? d->Opt.CourseAng : 0.0;
        const double stretch = 1.0 + std::max(0.0, 2.0 * (theta - 1.04719752)) * 0.25;
        EXPECT_NEAR(S.Peff, S.P * stretch, 1e-12) << c.straight << " " << c.limitDriving;
        EXPECT_EQ(S.Peff > 1.5 * S.P, c.theta > 2.0) << c.straight << " " << c.limitDriving;
        // The target acceleration divides by the stretched preview.
        EXPECT_NEAR(S.aT, std::min(2.0 * S.aLimA, (S.vT - 20.0) / S.Peff), 1e-9);
    }
}

// When the target turns to braking the preview moves at 1 s/s from the accelerating preview to the
// braking one and ends on it, not a step short; a time step that does not divide the way lands on
// the bound too. Back to accelerating it returns to the accelerating preview.
TEST(LongTarget, PreviewMovesOntoTheOtherPreview)
{
    const struct {
        double dt;
        double profile; // m/s, the car rolls at 10 m/s
        double P;       // preview after 0.5 s
    } cases[] = {
        {0.001, 0.0, 1.125},
        {0.0007, 0.0, 1.125},
        {0.001, 20.0, 1.5},
    };
    for (const auto &c : cases) {
        LongRig rig(false);
        tKVTDrv *d = rig.drv.get();
        rig.dt = d->dt = c.dt, d->rdt = 1.0 / c.dt;
        d->LongDyn.S.Pt = d->LongDyn.SC.Pt = c.profile > 10.0 ? 1.125 : 1.5;
        rig.car.v = 10.0;
        rig.prof.v1 = c.profile;
        rig.run(0.5);
        EXPECT_DOUBLE_EQ(rig.state().Pt, c.P) << c.dt << " " << c.profile;
        EXPECT_EQ(rig.state().PDir, 0) << c.dt << " " << c.profile;
    }
}
