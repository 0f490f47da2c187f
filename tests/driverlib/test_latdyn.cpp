// The lateral controller's set-up, course control and steering step, case by case: the vehicle
// state is written into the driver record directly (open loop) unless a case needs the vehicle
// to answer.
#include "LatDynPriv.h"
#include "LatFixture.h"
#include "MsgCapture.h"

#include "KVTDriverLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace drvtest;

// The controller on a course, with the vehicle's motion given by the test.
class OpenLoop {
public:
    explicit OpenLoop(CourseStandIn c) : course(std::move(c)), d(course) {}

    tKVTDrv *drv() { return d.drv.get(); }
    tDrvLatDyn &lat() { return d.drv->LatDyn; }

    void motion(double x, double y, double phi, double v, double ay = 0.0)
    {
        tDrvSit &sit = d.drv->Sit;
        sit.x = x;
        sit.y = y;
        sit.phi = phi;
        sit.cosphi = std::cos(phi);
        sit.sinphi = std::sin(phi);
        sit.v = sit.vx = v;
        sit.vy = sit.a = sit.ax = 0.0;
        sit.ay = sit.ay_act = ay;
    }
    void init()
    {
        d.drv->tDrv = t;
        d.drv->tAcc = t - dt;
        d.drv->dt = dt;
        d.drv->rdt = 1.0 / dt;
        d.drv->Accepted = 1;
        d.drv->Course.s = d.drv->Sit.x;
        KVTDrv_LatDynInit(d.drv.get());
    }
    // n accepted steps; the vehicle moves along its direction of travel when `move` is set.
    void run(int n, bool move = false)
    {
        tKVTDrv *dr = d.drv.get();
        for (int k = 0; k < n; k++) {
            t += dt;
            dr->tDrv = dr->tAcc = t;
            dr->Accepted = 1;
            if (move) {
                dr->Sit.x += dr->Sit.v * dr->Sit.cosphi * dt;
                dr->Sit.y += dr->Sit.v * dr->Sit.sinphi * dt;
            }
            KVTDrv_LatDynEval(dr);
        }
    }

    CourseStandIn course;
    LatDriver d;
    double t = 0.0, dt = 0.001;
};

TEST(LatDynSetUp, PreviewTimeAndKnowledgeDefaultsByVehicle)
{
    struct Case {
        int vehicleClass;
        double mass;
        int remember;
        double tPreview, tYawPro, tPreDyn, amplify;
    };
    const Case cases[] = {
        {0, 2250, 0, 1.4, 0.02, 0.04, 1.0},                              // car without knowledge
        {1, 20000, 0, 1.2 + 0.4 + 16500 * 0.6 / 34500, 0.02, 0.04, 1.0}, // truck
        {2, 250, 0, 1.0, -0.1, 0.1, 2.5},                                // motorcycle
        {0, 2250, 1, 1.2, 0.02, 0.04, 1.0},                              // remembered: no mass term
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vehicleClass * 100000 + c.mass);
        OpenLoop o(makeCourse(200, 100, 0));
        o.drv()->VehicleClass = c.vehicleClass;
        o.drv()->Vehicle.Mass = c.mass;
        o.drv()->Learn.Remember = c.remember;
        o.drv()->Lat.DevMax = 0.5;
        o.motion(10, 0, 0, 20);
        o.init();
        const tDrvLatDyn &L = o.lat();
        EXPECT_NEAR(L.tPreview, c.tPreview, 1e-9);
        EXPECT_NEAR(L.tYawPro, c.tYawPro, 1e-12);
        EXPECT_NEAR(L.tPreDyn, c.tPreDyn, 1e-12);
        EXPECT_EQ(L.TrqAmp, c.amplify);
        EXPECT_NEAR(o.drv()->Knowl.Lat.tPreview, c.tPreview, 1e-9); // written back
        EXPECT_EQ(o.drv()->Knowl.Lat.StWhlTorqueAmplifyC, c.amplify);
        EXPECT_NEAR(L.DevTol, 0.5 * c.tPreview, 1e-9);
        EXPECT_NEAR(L.tPreviewCur, 2 * c.tPreview, 1e-9);
        EXPECT_NEAR(L.OffCourseBase, std::max(5.0, 10 * c.tPreview), 1e-9);
    }
}

TEST(LatDynSetUp, AccuracyAndSteeringAngleLimitBySpeed)
{
    const struct {
        double coef;
        int learnDyn;
        double aim, start;
    } accuracy[] = {{0.5, 0, 5.125, 1 - 5.125}, {1.0, 0, 99, 0}, {0.5, 1, 99, 0}, {-3, 0, 2, -1}};
    for (const auto &a : accuracy) {
        OpenLoop o(makeCourse(200, 100, 0));
        o.drv()->Lat.AccuracyCoef = a.coef;
        o.drv()->Learn.ControllerDyn = a.learnDyn;
        o.drv()->Learn.NoLaDy = 1;
        o.motion(10, 0, 0, 20);
        o.init();
        EXPECT_DOUBLE_EQ(o.lat().AccTAim, a.aim) << a.coef;
        EXPECT_DOUBLE_EQ(DrvTP_Out(&o.lat().fAccT), a.start) << a.coef;
    }
    const struct {
        double v, share;
    } speeds[] = {{10, 1.0}, {30, 0.5}, {100, 0.25}};
    for (const auto &sp : speeds) {
        OpenLoop o(makeCourse(200, 100, 0));
        o.motion(10, 0, 0, sp.v);
        o.init();
        EXPECT_NEAR(o.lat().MaxAng, 630 * kDeg * sp.share, 1e-9) << sp.v;
    }
}

TEST(LatDynSetUp, BasicLearningCorrectsDisturbingSettings)
{
    MsgCapture msgs;
    OpenLoop o(makeCourse(200, 100, 0));
    o.drv()->Learn.ControllerDyn = 1;
    o.drv()->Learn.Remember = 0;
    o.drv()->Lat.DevMax = 0.5;
    o.drv()->Lat.tReact = 0.3;
    o.drv()->Knowl.Lat.StWhlAngleMax = 540 * kDeg;
    o.motion(10, 0, 0, 20);
    o.init();
    EXPECT_NEAR(o.drv()->Knowl.Lat.StWhlAngleMax, 630 * kDeg, 1e-9);
    EXPECT_EQ(o.drv()->Lat.DevMax, 0.0);
    EXPECT_EQ(o.drv()->Lat.tReact, 0.0);
    EXPECT_EQ(o.lat().DevTol, 0.0);
    EXPECT_EQ(msgs.count("For basic learning max. steering angle is set to 630 deg", 200), 1);
    EXPECT_EQ(msgs.count("  Old Knowl.LatDyn.StWhlAngleMax = 540.000 deg", 10), 1);
    EXPECT_EQ(msgs.count("  New Knowl.LatDyn.StWhlAngleMax = 630.000 deg", 10), 1);
    EXPECT_EQ(msgs.count("  Old tolerated speed deviation = 0.500 m", 10), 1);
    EXPECT_EQ(msgs.count("  Old reaction time = 0.300 s", 10), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_LatDynInit", 10), 3);
    EXPECT_EQ(msgs.count("Correction of max. steering vel."), 1); // the others were large enough
    EXPECT_EQ(o.drv()->ErrInd, 200);
}

TEST(LatDynCourse, StraightCourseWithToleranceLeavesTheGainAtZero)
{
    OpenLoop o(makeCourse(400, 100, 0));
    o.drv()->Lat.DevMax = 0.5;
    o.motion(10, 0.3, 0, 20); // 0.3 m beside the course, parallel to it
    o.init();
    o.run(2000, true);
    const tDrvLatDyn &L = o.lat();
    EXPECT_NEAR(L.LatDev, 0.3, 1e-6);
    EXPECT_EQ(L.TolState, DrvTol_Tolerated);
    EXPECT_LT(L.K, 1e-3);
    EXPECT_EQ(L.ReactState, DrvReact_NoTime);

    OpenLoop on(makeCourse(400, 100, 0));
    on.motion(10, 0, 0, 20);
    on.init();
    on.run(500, true);
    EXPECT_EQ(on.lat().LatDev, 0.0);
    EXPECT_EQ(on.lat().CurvDDC, 0.0);
}

TEST(LatDynCourse, ToleratedDeviationIsCorrectedAfterTheReaction)
{
    OpenLoop o(makeCourse(400, 100, 0));
    o.drv()->Lat.DevMax = 0.5;
    o.drv()->Lat.tReact = 1.0;
    o.motion(10, 0.6, 0, 20);
    o.init();
    o.run(1, true);
    const tDrvLatDyn &L = o.lat();
    EXPECT_NEAR(L.WorkTol, 0.6, 1e-6); // follows the preview deviation while waiting
    EXPECT_EQ(L.ReactState, DrvReact_Waiting);
    EXPECT_NEAR(L.tReactDelay, 0.2, 1e-6); // (2 x 0.4 - 0.6) x tReact
    const double seen = L.tReactStart;
    o.run(195, true);
    EXPECT_EQ(L.TolState, DrvTol_Tolerated);
    o.run(10, true);
    EXPECT_EQ(L.TolState, DrvTol_Correcting);
    EXPECT_EQ(L.ReactState, DrvReact_Reacting);
    EXPECT_NEAR(o.t - seen, 0.205, 0.006);
    o.run(300, true);
    EXPECT_GT(L.K, 0.5); // correcting
}

TEST(LatDynCourse, PreviewTimeOnAnArcAndAtLowSpeed)
{
    OpenLoop arc(makeCourse(0, 100, M_PI));
    arc.motion(0, 0, 0, 20, 4);
    arc.init();
    arc.run(50);
    EXPECT_NEAR(arc.lat().GainSample, 2.0, 0.01);
    EXPECT_LT(arc.lat().CurvChange, 1e-5);
    EXPECT_NEAR(arc.lat().tPreviewTarget, std::min(3.0, 1.8 * arc.lat().tPreview), 0.01);

    const struct {
        double v, atLeast, atMost;
    } slow[] = {{0.1, 10, 10}, {1.0, 2.5, 10}, {0.2, 10, 10}};
    for (const auto &c : slow) {
        OpenLoop o(makeCourse(200, 100, 0));
        o.motion(10, 0, 0, c.v);
        o.init();
        o.run(20);
        EXPECT_GE(o.lat().tPreviewTarget, c.atLeast - 1e-9) << c.v;
        EXPECT_LE(o.lat().tPreviewTarget, c.atMost + 1e-9) << c.v;
    }
}

// Over the speed range the gain's lower bound is 1 up to 15 m/s and falls with the square of the
// speed beyond (its formula asks for less there on a straight with a small error); along the
// course the preview grows from 12 m/s on to 3 s at 30 m/s.
TEST(LatDynCourse, GainBoundAndPreviewOverTheSpeedRange)
{
    const struct {
        double v, gain, previewAtLeast;
    } cases[] = {{10, 1.0, 0.0}, {15, 1.0, 0.5}, {20, 0.5625, 4.0 / 3.0}, {30, 0.25, 3.0}, {40, 0.140625, 3.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.v);
        OpenLoop o(makeCourse(3000, 100, 0));
        o.motion(10, 0.05, 0, c.v); // 5 cm beside the course: a small error, the gain computed
        o.init();
        o.run(30000);
        EXPECT_NEAR(o.lat().KRaw, c.gain, 1e-3 * c.gain);
        EXPECT_NEAR(o.lat().K, c.gain, 0.02 * c.gain);
        EXPECT_GE(o.lat().tPreviewTarget, std::min(3.0, c.previewAtLeast) - 1e-9);
        EXPECT_LE(o.lat().tPreviewTarget, 3.0 + 1e-9);
    }
}

// Braking to a stop the prognosis ends where the car stops and the preview point stays 2.5 m
// ahead: nearer, the curvature to it swung with every centimetre of deviation.
TEST(LatDynCourse, BrakingToAStopThePreviewPointStaysAhead)
{
    for (const double v : {4.0, 2.0, 0.5}) {
        OpenLoop o(makeCourse(400, 100, 0));
        o.motion(10, 0.02, 0, v);
        o.drv()->Sit.a = o.drv()->Sit.ax = -6.0;
        o.init();
        o.run(1);
        EXPECT_NEAR(o.lat().dxProg, std::max(2.5, v * v / 12.0), 1e-6) << v;
        EXPECT_LT(std::fabs(o.lat().CurvDDC), 0.02) << v; // 2 cm off at 2.5 m: 2 dy / dx^2
    }
}

// On an arc, with the car on it: the course's curvature is the demand and, as a steering angle of
// a car of the driver's wheelbase, fed forward; the preview rule's correction is nil.
TEST(LatDynCourse, TheCourseCurvatureIsFedForward)
{
    OpenLoop arc(makeCourse(0, 100, M_PI));
    arc.motion(100 * std::sin(0.5), 100 * (1 - std::cos(0.5)), 0.5, 20, 4); // halfway round
    arc.init();
    arc.run(200);
    const tDrvLatDyn &L = arc.lat();
    EXPECT_EQ(L.FeedForward, 1);
    EXPECT_NEAR(L.KappaHere, 0.01, 5e-4);
    EXPECT_NEAR(L.CurvDDC, 0.01, 5e-4);
    EXPECT_LT(std::fabs(L.KappaF), 5e-4);
    EXPECT_NEAR(L.SteerFF, 16.0 * L.Wheelbase * 0.01, 0.01);
    // Against the course (allowed) nothing is fed forward.
    OpenLoop contra(makeCourse(0, 100, M_PI));
    contra.drv()->Lat.TolDriveContraCourse = 1;
    contra.motion(100 * std::sin(0.5), 100 * (1 - std::cos(0.5)), 0.5, 20, 4);
    contra.init();
    contra.run(200);
    EXPECT_EQ(contra.lat().FeedForward, 0);
    EXPECT_EQ(contra.lat().KappaHere, 0.0);
}

// The steering ratio the lane-of-gates steering predicts with is the car's own: the front wheels'
// angle from their side slip, the body's slip and the yaw rate, against the steering-wheel angle.
// Beyond a plausible ratio it is held; backwards or at a crawl nothing is learned.
TEST(LatDynCourse, TheCarsSteeringRatioIsLearnedFromItsFrontWheels)
{
    const struct Case {
        double ratio, v;
        int dir;
        double learned;
    } cases[] = {{18.0, 15.0, 1, 18.0},
                 {26.0, 8.0, 1, 26.0},
                 {60.0, 15.0, 1, 40.0},
                 {18.0, 15.0, -1, 16.0},
                 {18.0, 2.0, 1, 16.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ratio * 1000 + c.v * 10 + c.dir);
        OpenLoop o(makeCourse(0, 100, M_PI));
        o.motion(100 * std::sin(0.5), 100 * (1 - std::cos(0.5)), 0.5, c.v, 2);
        o.init();
        tKVTDrv *drv = o.drv();
        drv->Sit.DrivDir = c.dir;
        drv->Vehicle.LenFront = 1.2;
        const double phi = 0.5, beta = 0.004, r = c.v / 100, alpha = -0.012; // steady on the arc
        const double wheel = beta + drv->Vehicle.LenFront * r / c.v - alpha;
        drv->In.Yaw = phi;
        drv->In.vx = c.v * std::cos(phi + beta);
        drv->In.vy = c.v * std::sin(phi + beta);
        drv->In.YawRate = r;
        drv->Sit.SideSlip[0] = drv->Sit.SideSlip[1] = alpha;
        drv->Sit.StWhlAng = c.ratio * wheel;
        o.run(3000);
        EXPECT_NEAR(o.lat().SteerRatio, c.learned, 0.01 * c.learned);
    }
}

// The course's curvature is fed forward by how late the car's path follows its steering: the lag
// between a ramp of the steering and the lateral acceleration of a single-track car of the
// driver's mass, yaw inertia and axle distances (the Compact's), axles as stiff as their loads.
// The figures come from integrating that car through a ramp; at 8 m/s its path leads the steering
// and nothing is fed early. A car that understeers answers sooner at speed. Without the car's data
// the knowledge's yaw response time sets it.
TEST(LatDynCourse, TheCurvatureIsFedForwardByTheLagOfTheCarsPath)
{
    OpenLoop o(makeCourse(400, 100, 0));
    o.motion(100, 0, 0, 10);
    o.init();
    tKVTDrv *drv = o.drv();
    EXPECT_NEAR(latdyn::responseLag(drv, 20.0), 0.1, 1e-9);
    drv->Vehicle.Mass = 1160;
    drv->Vehicle.Izz = 1923;
    drv->Vehicle.LenFront = 1.067;
    drv->Vehicle.LenRear = 1.533;
    const struct Case {
        double v, lag;
    } cases[] = {{8.0, 0.0}, {12.7, 0.0578}, {15.0, 0.1087}, {25.0, 0.2901}};
    for (const Case &c : cases)
        EXPECT_NEAR(latdyn::responseLag(drv, c.v), c.lag, 1e-3) << c.v;
    o.lat().SteerUnder = 0.5; // rad of steering-wheel angle per g: 1.8 deg/g at the wheels
    EXPECT_LT(latdyn::responseLag(drv, 25.0), 0.2);
}

// The steering per curvature the car needs is learned from a steady turn while the car follows its
// course: not from a car whose front tires slip more than a third beyond what they did in their
// linear range (there more steering gives no more curvature), nor from one off its course.
TEST(LatDynCourse, TheSteadySteeringIsLearnedWhileTheCarFollowsItsCourse)
{
    const struct Case {
        double slipFactor, offset; // the front slip against the first turn's; off the course, m
        bool learns;
    } cases[] = {{1.0, 0.0, true}, {2.0, 0.0, false}, {1.0, 0.3, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slipFactor * 10 + c.offset);
        OpenLoop o(makeCourse(0, 100, M_PI));
        const double v = 20, kappa = 0.01, slip = 0.025;
        auto onArc = [&](double offset) {
            const double r = 100 - offset;
            o.motion(r * std::sin(0.5), 100 - r * std::cos(0.5), 0.5, v, v * v * kappa);
        };
        onArc(0);
        o.init();
        tKVTDrv *drv = o.drv();
        drv->Vehicle.Mass = 1200;
        drv->Vehicle.Izz = 2000;
        drv->Vehicle.LenFront = 1.1;
        drv->Vehicle.LenRear = 1.5;
        drv->In.YawRate = v * kappa;
        drv->Sit.SideSlip[0] = drv->Sit.SideSlip[1] = -slip;
        drv->Sit.StWhlAng = 48.0 * kappa; // a first steady turn: 48 rad m of steering per curvature
        o.run(20000);
        const double first = o.lat().SteerPerCurv;
        EXPECT_NEAR(first, 48.0, 1.0);
        // The same turn with twice the steering.
        onArc(c.offset);
        drv->Sit.StWhlAng = 96.0 * kappa;
        drv->Sit.SideSlip[0] = drv->Sit.SideSlip[1] = -slip * c.slipFactor;
        o.run(20000);
        if (c.learns)
            EXPECT_NEAR(o.lat().SteerPerCurv, 96.0, 2.0);
        else
            EXPECT_NEAR(o.lat().SteerPerCurv, first, 1e-6);
    }
}

TEST(LatDynCourse, HeadingAcrossTheCourseIsOffCourse)
{
    MsgCapture msgs;
    OpenLoop o(makeCourse(400, 100, 0));
    o.motion(100, 0, 85 * kDeg, 10);
    o.init();
    const tDrvLatDyn &L = o.lat();
    for (int k = 0; k < 3000 && L.OffState == DrvOff_Normal; k++)
        o.run(1);
    ASSERT_EQ(L.OffState, DrvOff_Detected);
    EXPECT_EQ(msgs.count("Off course detected", 100), 1);
    EXPECT_EQ(msgs.count("slow down for 5s and restart again. (I)", 100), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_LatDynCoCo", 10), 1);
    EXPECT_EQ(o.drv()->ErrInd, 100);
    o.run(490);
    EXPECT_EQ(L.OffState, DrvOff_Detected);
    o.run(20);
    EXPECT_EQ(L.OffState, DrvOff_SlowDown);
    EXPECT_EQ(msgs.count("Off course detected", 100), 1); // once

    // Driving backward along the course is no heading error.
    MsgCapture quiet;
    OpenLoop back(makeCourse(400, 100, 0));
    back.drv()->Sit.DrivDir = -1;
    back.motion(200, 0, M_PI, 10);
    back.init();
    back.run(3000);
    EXPECT_EQ(quiet.count("(I)"), 0);
}

TEST(LatDynSteering, SteeringRateFollowsTheErrorWithinItsLimits)
{
    // Lateral acceleration without a curvature that asks for it: the error is the acceleration,
    // and the steering wheel turns at -K e against it (on average over the last 0.2 s), within its
    // velocity and acceleration limits.
    const double velMax = 500 * kDeg, accMax = 3000 * kDeg;
    for (double ay : {1.0, -2.0, 20.0}) {
        OpenLoop o(makeCourse(400, 100, 0));
        o.motion(10, 0, 0, 20, ay);
        o.init();
        o.drv()->Sit.AnticipationGain = 0.0;
        double maxAcc = 0, maxRate = 0, angBefore = 0, demanded = 0;
        for (int k = 0; k < 400; k++) {
            o.run(1);
            maxAcc = std::max(maxAcc, std::fabs(o.lat().Acc));
            maxRate = std::max(maxRate, std::fabs(o.lat().Rate));
            if (k == 199)
                angBefore = o.lat().Ang;
            if (k >= 200)
                demanded += std::clamp(-o.lat().K * o.lat().e, -velMax, velMax) / 200;
        }
        const double meanRate = (o.lat().Ang - angBefore) / 0.2;
        EXPECT_NEAR(meanRate, demanded, 0.05 * std::fabs(demanded)) << ay;
        EXPECT_LE(maxRate, velMax * (1 + 1e-9)) << ay;
        EXPECT_LE(maxAcc, accMax * (1 + 1e-9)) << ay;
        EXPECT_GT(o.lat().K, 0.5) << ay;
    }
}

TEST(LatDynSteering, AngleNeverExceedsTheLimitAtSpeed)
{
    OpenLoop o(makeCourse(400, 100, 0));
    o.motion(10, 0, 0, 40, -20);
    o.init();
    const double limit = 630 * kDeg * 15 / 40;
    double maxAng = 0;
    for (int k = 0; k < 1500; k++) {
        o.run(1);
        maxAng = std::max(maxAng, std::fabs(o.lat().Ang));
    }
    EXPECT_LE(maxAng, limit + 1e-12);
    EXPECT_NEAR(o.lat().Ang, limit, 1e-9); // reached and held
    EXPECT_EQ(o.lat().SteerLimState, DrvSteer_Angle);
    EXPECT_EQ(o.lat().Rate, 0.0);
}

TEST(LatDynSteering, SideSlipLimitHoldsTheAngle)
{
    MsgCapture msgs;
    OpenLoop o(makeCourse(400, 100, 0));
    o.motion(10, 0, 0, 50 / 3.6, 1.0);
    o.init();
    o.drv()->Sit.AnticipationGain = 0.0;
    o.run(100); // the steering winds up against the lateral acceleration
    const double limit = o.drv()->Knowl.Lat.LimitSideSlip;
    o.drv()->Sit.SideSlipFront = -1.1 * limit;
    double held = 0;
    for (int k = 0; k < 400 && o.lat().SideSlipState == 0; k++) {
        o.run(1);
        held = std::fabs(o.lat().Ang);
    }
    ASSERT_EQ(o.lat().SideSlipState, 1);
    EXPECT_EQ(msgs.count("Sideslip limit detected", 100), 1);
    double maxAng = 0;
    for (int k = 0; k < 2000; k++) {
        o.run(1);
        maxAng = std::max(maxAng, std::fabs(o.lat().Ang));
    }
    EXPECT_LE(maxAng, 1.2 * std::max(10 * kDeg, held) + 1e-9);
    EXPECT_EQ(msgs.count("Sideslip limit detected", 100), 1); // began once
    o.drv()->Sit.SideSlipFront = 0.5 * limit;                 // the slip changes its sign
    o.run(1);
    EXPECT_EQ(o.lat().SideSlipState, 0);
    EXPECT_EQ(msgs.count("Sideslip limit maneuver finished", 100), 1);
    EXPECT_EQ(msgs.count(". (I) ", 100), 1);
}

TEST(LatDynSteering, AccuracyFilterStartingNegativeStaysSmooth)
{
    // A less accurate driver: right after set-up the accuracy time constant runs from a negative
    // start value through zero. The relaxing filter step must not amplify the steering on the way
    // (its denominator would pass through zero and the angle jump by a third of a radian); once
    // positive and small it pulls the angle toward 0 hard, which is meant.
    OpenLoop o(makeCourse(400, 100, 0));
    o.drv()->Lat.AccuracyCoef = 0.5;
    o.motion(10, 0.6, 0, 20);
    o.init();
    EXPECT_LT(DrvTP_Out(&o.lat().fAccT), 0.0);
    double maxJump = 0, prev = o.lat().AngDelayed;
    for (int k = 0; k < 3000; k++) {
        o.run(1, true);
        ASSERT_TRUE(std::isfinite(o.lat().Ang)) << k;
        maxJump = std::max(maxJump, std::fabs(o.lat().AngDelayed - prev));
        prev = o.lat().AngDelayed;
    }
    EXPECT_LT(maxJump, 0.05);
    EXPECT_GT(DrvTP_Out(&o.lat().fAccT), 0.0);
}

TEST(LatDynMotorcycle, WrongRiderRollTypeIsReportedAndGivesNoRoll)
{
    MsgCapture msgs;
    OpenLoop o(makeCourse(400, 100, 0));
    o.drv()->VehicleClass = 2;
    o.drv()->Vehicle.Mass = 250;
    o.drv()->Lat.RiderRollType = 4;
    o.motion(10, 0.5, 0, 15, 1.0);
    o.init();
    o.run(500, true);
    EXPECT_EQ(msgs.count("Wrong RiderRollTyp (4), set 0 ... 2", 400), 1);
    EXPECT_EQ(msgs.count("Function: KVTDrv_MC_Eval", 10), 1);
    EXPECT_EQ(o.lat().RiderRoll, 0.0);
    EXPECT_NE(o.lat().Trq, 0.0); // the steering torque still acts

    MsgCapture quiet;
    OpenLoop ok(makeCourse(400, 100, 0));
    ok.drv()->VehicleClass = 2;
    ok.drv()->Lat.RiderRollType = 1;
    ok.motion(10, 0.5, 0, 15, 1.0);
    ok.init();
    ok.run(500, true);
    EXPECT_NE(ok.lat().RiderRoll, 0.0);
    EXPECT_TRUE(quiet.messages().empty());
}

// A repeated evaluation of a step gives the same outputs on every path of the controller.
TEST(LatDynRepeat, EveryPathGivesIdenticalOutputsWhenAStepIsRepeated)
{
    struct Variant {
        const char *name;
        void (*setUp)(tKVTDrv *);
    };
    const Variant variants[] = {
        {"tolerance, reaction, dwell, accuracy",
         [](tKVTDrv *d) {
             d->Lat.DevMax = 0.3;
             d->Lat.tReact = 0.4;
             d->Lat.DevProReact = 0.1;
             d->Lat.tDwell = 0.2;
             d->Lat.StAHandOverHand = 0.5;
             d->Lat.tHandOverHand = 0.3;
             d->Lat.AccuracyCoef = 0.5;
         }},
        {"steer by torque", [](tKVTDrv *d) { d->Lat.SteerByTorque = 1; }},
        {"motorcycle",
         [](tKVTDrv *d) {
             d->VehicleClass = 2;
             d->Vehicle.Mass = 250;
         }},
    };
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        MsgCapture msgs;
        CourseStandIn course = makeCourse(100, 100, M_PI);
        LatDriver d(course);
        v.setUp(d.drv.get());
        Bicycle b;
        b.Y = 0.8; // start beside the course
        d.init(b, 0.0, 0.001);
        int differing = 0;
        for (int k = 1; k < 8000; k++) {
            const double t = k * 0.001;
            d.sense(b, t, 0.001, 1);
            KVTDrv_LatDynEval(d.drv.get());
            const tDrvLatDyn first = d.drv->LatDyn;
            d.sense(b, t, 0.001, 0);
            KVTDrv_LatDynEval(d.drv.get());
            const tDrvLatDyn &again = d.drv->LatDyn;
            if (again.Ang != first.Ang || again.Rate != first.Rate || again.Acc != first.Acc ||
                again.Trq != first.Trq || again.RiderRoll != first.RiderRoll || again.CurvDDC != first.CurvDDC ||
                again.LatDev != first.LatDev || again.LatDevP != first.LatDevP || again.K != first.K ||
                again.TolOffset != first.TolOffset || again.tPreviewCur != first.tPreviewCur)
                differing++;
            b.step(first.Ang, 0.001);
            d.steeringFollows();
        }
        EXPECT_EQ(differing, 0);
    }
}

} // namespace
