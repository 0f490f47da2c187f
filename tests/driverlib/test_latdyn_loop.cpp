// The lateral controller in a closed loop: it steers a single-track vehicle at 20 m/s along a
// straight and into a 100 m arc, or into a 30 m arc tighter than it knows the car can take.
#include "LatFixture.h"
#include "MsgCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

using namespace drvtest;

struct LoopResult {
    double maxAngStraight = 0, maxDevStraight = 0; // on the straight, away from the arc
    double maxDevJoin = 0;                         // while entering the arc
    double maxDevArc = 0;                          // from 3 s after the join on
    double finalDev = 0, finalAngle = 0;
    bool repeatsIdentical = true;
};

// Runs the loop at 1 kHz; with `repeat` every step is evaluated a second time as a repetition of
// the same step, which must give the same outputs.
LoopResult drive(LatDriver &d, Bicycle &b, bool repeat)
{
    const double dt = 0.001;
    const bool trace = getenv("LATDYN_TRACE") != nullptr;
    const CourseStandIn &c = d.course_;
    const double settled = c.straight + 3.0 * b.u;
    LoopResult r;
    d.init(b, 0.0, dt);
    for (int k = 1;; k++) {
        const double t = k * dt;
        d.sense(b, t, dt, 1);
        KVTDrv_LatDynEval(d.drv.get());
        const tDrvLatDyn L = d.drv->LatDyn;
        if (repeat) {
            d.sense(b, t, dt, 0);
            KVTDrv_LatDynEval(d.drv.get());
            const tDrvLatDyn &R = d.drv->LatDyn;
            if (R.Ang != L.Ang || R.Rate != L.Rate || R.Acc != L.Acc || R.CurvDDC != L.CurvDDC ||
                R.LatDev != L.LatDev || R.K != L.K || R.tPreviewCur != L.tPreviewCur || R.LatDevP != L.LatDevP ||
                R.e != L.e)
                r.repeatsIdentical = false;
        }
        const double dev = exactDeviation(c, b.X, b.Y);
        const double s = d.drv->Course.s;
        if (s < c.straight - 100.0) {
            r.maxDevStraight = std::max(r.maxDevStraight, std::fabs(dev));
            r.maxAngStraight = std::max(r.maxAngStraight, std::fabs(L.Ang));
        } else if (s < settled) {
            r.maxDevJoin = std::max(r.maxDevJoin, std::fabs(dev));
        } else {
            r.maxDevArc = std::max(r.maxDevArc, std::fabs(dev));
        }
        if (trace && k % 250 == 0)
            std::printf("t=%6.2f s=%7.2f dev=%7.4f ang=%8.4f K=%6.3f curv=%8.5f tpc=%5.2f e=%7.3f\n", t, s, dev, L.Ang,
                        L.K, L.CurvDDC, L.tPreviewCur, L.e);
        b.step(L.Ang, dt);
        d.steeringFollows();
        r.finalDev = dev;
        if (s > d.drv->Road.roadlen - 70.0) // the preview point stays on the course
            break;
    }
    r.finalAngle = d.drv->LatDyn.Ang;
    return r;
}

TEST(LatDynLoop, StartOnAStraightKeepsTheSteeringAtExactlyZero)
{
    MsgCapture msgs;
    CourseStandIn course = makeCourse(400, 100, 0);
    LatDriver d(course);
    Bicycle b;
    const LoopResult r = drive(d, b, false);
    EXPECT_EQ(r.maxAngStraight, 0.0);
    EXPECT_EQ(r.maxDevStraight, 0.0);
    EXPECT_EQ(r.finalAngle, 0.0);
    EXPECT_TRUE(msgs.messages().empty());
}

TEST(LatDynLoop, FollowsAStraightAndA100mArcAt20mps)
{
    MsgCapture msgs;
    CourseStandIn course = makeCourse(300, 100, M_PI);
    LatDriver d(course);
    Bicycle b;
    const LoopResult r = drive(d, b, true);
    EXPECT_EQ(r.maxAngStraight, 0.0);
    EXPECT_EQ(r.maxDevStraight, 0.0);
    // Entering the arc the driver cuts the corner a little, as drivers do with a preview of about
    // a second; once through the join the vehicle stays on the arc.
    EXPECT_LT(r.maxDevJoin, 0.6);
    EXPECT_LT(r.maxDevArc, 0.2);
    EXPECT_LT(std::fabs(r.finalDev), 0.02);
    // Steady state on the arc: the wheel angle of the single-track model for 4 m/s^2 at 20 m/s.
    const double wheelbase = b.lf + b.lr, ay = 400.0 / 100.0;
    const double understeer = b.m / wheelbase * (b.lr / b.Cf - b.lf / b.Cr);
    EXPECT_NEAR(r.finalAngle / b.ratio, wheelbase / 100.0 + understeer * ay, 1e-3);
    EXPECT_TRUE(r.repeatsIdentical);
    for (const Msg &m : msgs.messages())
        ADD_FAILURE() << m.code << " " << m.text;
}

// A car that understeers (2 deg/g at the road wheels: at 4 m/s^2 and 20 m/s half as much steering
// again as its wheelbase asks) into a 100 m arc, the host handing over its mass, yaw inertia, axle
// distances, yaw and front slip: in the arc the driver learns the steering the car needs for its
// path's curvature, understeer included, and the car's steering ratio at the front wheels.
TEST(LatDynLoop, LearnsTheSteeringTheCarNeedsInTheArc)
{
    MsgCapture msgs;
    CourseStandIn course = makeCourse(300, 100, M_PI);
    LatDriver d(course);
    Bicycle b;
    d.knowCar(b);
    const double commonCar = 16.0 * (b.lf + b.lr);
    d.init(b, 0.0, 0.001);
    EXPECT_NEAR(d.drv->LatDyn.SteerPerCurv, commonCar, 1e-9); // before it has driven the car
    const LoopResult r = drive(d, b, true);
    EXPECT_TRUE(r.repeatsIdentical);
    const double wheelbase = b.lf + b.lr, understeer = b.m / wheelbase * (b.lr / b.Cf - b.lf / b.Cr);
    const double need = b.ratio * (wheelbase + understeer * b.u * b.u); // rad per 1/m at 20 m/s
    EXPECT_GT(need, 1.4 * commonCar);
    const tDrvLatDyn &L = d.drv->LatDyn;
    EXPECT_NEAR(L.SteerPerCurv, need, 0.005 * need);
    EXPECT_NEAR(L.SteerRatio, b.ratio, 0.01 * b.ratio);
    for (const Msg &m : msgs.messages())
        ADD_FAILURE() << m.code << " " << m.text;
}

// An arc of 30 m radius at 20 m/s needs 13.3 m/s^2, the driver knows the car to manage 8: the
// curvature it asks for stays within what it knows, unless it is driving the limits on purpose.
TEST(LatDynLoop, AsksNoMoreLateralAccelerationThanItKnowsTheCarHas)
{
    struct Case {
        bool drivesTheLimits;
        double atMost, atLeast;
    };
    for (const Case &c : {Case{false, 8.0 * 1.001, 7.5}, Case{true, 1e9, 8.5}}) {
        MsgCapture msgs;
        CourseStandIn course = makeCourse(200, 30, M_PI / 2);
        LatDriver d(course);
        d.drv->Long.DrivMaxSpeed = c.drivesTheLimits;
        Bicycle b;
        const double dt = 0.001;
        d.init(b, 0.0, dt);
        double most = 0.0;
        for (int k = 1; d.drv->Course.s < course.s.back() - 40.0 && k < 30000; k++) {
            d.sense(b, k * dt, dt, 1);
            KVTDrv_LatDynEval(d.drv.get());
            const double vx = d.drv->Sit.vx;
            most = std::max(most, std::fabs(d.drv->LatDyn.CurvDDC) * vx * vx); // its anticipation included
            b.step(d.drv->LatDyn.Ang, dt);
            d.steeringFollows();
        }
        SCOPED_TRACE(c.drivesTheLimits ? "driving the limits" : "within the limits");
        EXPECT_LE(most, c.atMost);
        EXPECT_GE(most, c.atLeast);
    }
}

} // namespace
