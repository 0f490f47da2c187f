// The driver's step on a test host: the time-step rules (accepted calls, the 0.02 s bound, a
// non-increasing time), the split of lateral and longitudinal control over the cycles of a period,
// the fade-out after a stop, the selector by gearbox kind, the initialisation's preview knowledge
// and plausibility, and the closed lateral loop on a straight and on the circuit.
#include "StepFixture.h"

#include <gtest/gtest.h>

namespace {

using drvtest::StepDriver;

void plainDriver(tKVTDrvParam *p)
{
    p->AccTStep = 1;
    p->MultiStep = 1;
    p->LapDriving = 0;
    p->Long.Active = 1; // its limits also bound the lateral controller's curvature
    p->GearBoxKind = 0;
}

// The situation analysis's anticipation (the steering-dynamics compensation) at speed: the
// knowledge's tPreDyn, lowered only by the steering behaviour factor's distance from 1 (half of it
// without course points), never by the steering gain: with the gain of ten and more that walking
// pace needs it turned negative and damped the error rate the wrong way.
TEST(DrvStep, TheAnticipationFollowsTheSteeringBehaviourNotTheGain)
{
    const struct {
        double K, Fb, share;
    } cases[] = {{1.0, 1.0, 1.0}, {16.0, 1.0, 1.0}, {0.2, 1.0, 1.0}, {16.0, 0.5, 0.75}, {1.0, 2.0, 0.5}};
    for (const auto &c : cases) {
        drvtest::DrvPtr drv = drvtest::newRecord();
        drv->In.vx = 30.0;
        drv->In.FzC[0] = drv->In.FzC[1] = drv->In.FzC[2] = drv->In.FzC[3] = 3500.0;
        drv->LatDyn.tPreDyn = 0.09;
        drv->LatDyn.K = c.K;
        drv->LatDyn.Fb = c.Fb;
        drv->Accepted = 1;
        drv->dt = 0.001;
        DriverActSit(drv.get());
        EXPECT_NEAR(drv->Sit.AnticipationGain, 0.09 * c.share, 1e-12) << c.K << " " << c.Fb;
    }
}

TEST(DrvStep, BeforeItsStartTheDriverKeepsItsOutputsAndItsReferenceTime)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->tStartActivity = 1.0;
                  },
                  10, 10),
              0);
    const double ang = d.drv->StWhlAngOut;
    d.t = 0.5;
    d.sense();
    EXPECT_EQ(KVTDrv_Eval(d.drv), 0);
    EXPECT_EQ(d.drv->StWhlAngOut, ang);
    EXPECT_DOUBLE_EQ(d.rec()->tRef, 0.499);
    EXPECT_DOUBLE_EQ(d.rec()->tCall, 0.499);
}

TEST(DrvStep, RepeatedCallsOfOneTimeStepGiveTheSameOutputs)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(plainDriver, 10, 15), 0);
    for (int k = 0; k < 300; k++)
        ASSERT_EQ(d.step(), 0);
    d.car.psi += 0.02; // a disturbance the controller answers
    d.t += 0.001;
    d.sense();
    double out[3][2];
    for (int call = 0; call < 3; call++) {
        d.drv->AcceptedIn = call == 0;
        ASSERT_EQ(KVTDrv_Eval(d.drv), 0);
        out[call][0] = d.drv->StWhlAngOut;
        out[call][1] = d.rec()->dt;
    }
    for (int call = 1; call < 3; call++) {
        EXPECT_EQ(out[call][0], out[0][0]);
        EXPECT_EQ(out[call][1], out[0][1]);
    }
    EXPECT_NEAR(out[0][1], 0.001, 1e-12);
}

TEST(DrvStep, WithoutHostFlagsACallIsAcceptedOnceTenMillisecondsHavePassed)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->AccTStep = 0;
                  },
                  10, 10),
              0);
    std::vector<int> accepted;
    std::vector<double> dts;
    for (int k = 1; k <= 25; k++) {
        d.t = k / 1000.0; // exact times: the rule compares against 0.01 s
        d.sense();
        ASSERT_EQ(KVTDrv_Eval(d.drv), 0);
        accepted.push_back(d.rec()->Accepted);
        dts.push_back(d.rec()->dt);
    }
    // Accepted when t - tRef exceeds 0.01 s; in between dt grows by a millisecond per call.
    int first = -1;
    for (int k = 0; k < 25 && first < 0; k++)
        if (accepted[k])
            first = k;
    ASSERT_GE(first, 0);
    int next = -1;
    for (int k = first + 1; k < 25 && next < 0; k++)
        if (accepted[k])
            next = k;
    EXPECT_EQ(next - first, 10);
    EXPECT_NEAR(dts[first], 0.001, 1e-9);
    EXPECT_NEAR(dts[first + 1], 0.002, 1e-9);
    EXPECT_NEAR(dts[first + 9], 0.010, 1e-9);
    EXPECT_NEAR(dts[next], 0.001, 1e-9);
}

struct TimeFault {
    const char *name;
    double jump;         // time moved in the faulty call
    int accepted;        // the faulty call's accepted flag
    int result;          // the call's result
    const char *message; // part of the message it gives
    double dt;           // the step size it works with
};

class DrvStepTimeFaults : public testing::TestWithParam<TimeFault> {};

TEST_P(DrvStepTimeFaults, AreReportedAndBounded)
{
    const TimeFault &c = GetParam();
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(plainDriver, 10, 10), 0);
    for (int k = 0; k < 50; k++)
        ASSERT_EQ(d.step(), 0);
    d.host.clearMessages();
    d.t += c.jump;
    d.sense();
    d.drv->AcceptedIn = c.accepted;
    EXPECT_EQ(KVTDrv_Eval(d.drv), c.result);
    EXPECT_EQ(d.host.count(c.message), 1);
    EXPECT_NEAR(d.rec()->dt, c.dt, 1e-12);
    EXPECT_EQ(d.rec()->Stopped, c.result >= 300 ? 1 : 0);
    // The host sees a stopping index only; a warning leaves its output at 0.
    EXPECT_EQ(d.drv->ErrIndOut, c.result >= 300 ? c.result : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrvStepTimeFaults,
    testing::Values(TimeFault{"AcceptedAtTheSameTime", 0.0, 1, 300,
                              "Problems with Accepted Time Step: actual time = accepted time = 0.050000!!!", 0.001},
                    TimeFault{"TooBigAStep", 0.05, 1, 300,
                              "Time stepsize too big at time = 0.100000: dt = 0.050000 (> 0.02s)", 0.02},
                    TimeFault{"TimeGoingBack", -0.002, 0, 0, "Problems with Accepted Time Step at time = 0.048000",
                              1e-6}),
    [](const testing::TestParamInfo<TimeFault> &i) { return std::string(i.param.name); });

TEST(DrvStep, MultiStepTwoSplitsLateralAndLongitudinalControlOverThePeriod)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->MultiStep = 2;
                      p->Long.Active = 1;
                  },
                  10, 15),
              0);
    for (int k = 0; k < 200; k++) {
        d.drv->MultiStepPhase = k % 2;
        ASSERT_EQ(d.step(), 0);
    }
    const auto lateralCalls = d.rec()->LatDyn.tGainUpd;
    struct Phase {
        int phase;
        bool lateral, longitudinal;
    };
    for (Phase p : {Phase{0, true, false}, Phase{1, false, true}, Phase{2, false, false}}) {
        d.car.psi += 0.01;
        d.drv->MultiStepPhase = p.phase;
        const double tCall = d.rec()->tCall, vRate = d.rec()->LongDyn.DevVel;
        d.drv->GasMan = 0.0;
        d.rec()->LongDyn.DevVel = -12345.0;
        d.step();
        EXPECT_EQ(d.rec()->tCall != tCall, p.lateral) << p.phase;
        EXPECT_EQ(d.rec()->LongDyn.DevVel != -12345.0, p.longitudinal) << p.phase;
        (void)vRate;
    }
    (void)lateralCalls;
}

TEST(DrvStep, AfterAStopTheOutputsFadeOutOverTwoSeconds)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(plainDriver, 10, 15), 0);
    for (int k = 0; k < 100; k++)
        ASSERT_EQ(d.step(), 0);
    d.car.psi += 0.05;
    for (int k = 0; k < 100; k++)
        ASSERT_EQ(d.step(), 0);
    // A time jump stops the driver; its last outputs are the fade-out's start.
    ASSERT_EQ(d.step(0.05), 300);
    tKVTDrv *r = d.rec();
    const double ang = r->Act.FadeAng, T = r->Act.FadeT;
    ASSERT_NE(ang, 0.0);
    // A held brake lever (as a rider's) fades with the pedals, then stays where the fade left it.
    r->Act.FadeLever = 300.0;
    struct Point {
        double after, factor, lever;
    };
    for (Point p : {Point{1.0, 0.5, 150.0}, Point{2.0, 0.0, 150.0}, Point{3.0, 0.0, 150.0}}) {
        d.t = T + p.after;
        d.sense();
        EXPECT_EQ(KVTDrv_Eval(d.drv), 300);
        EXPECT_NEAR(d.drv->StWhlAngOut, ang * p.factor, 1e-9) << p.after;
        EXPECT_EQ(d.drv->StWhlAngVelOut, 0.0);
        EXPECT_NEAR(d.drv->BrakeLever, p.lever, 1e-9) << p.after;
    }
}

TEST(DrvStep, SelectorAndGearFollowTheGearboxKindAndTheDriveMode)
{
    struct Case {
        int gearbox, driveMode, selector;
    };
    for (Case c : {Case{0, 3, -1}, Case{0, 0, 1}, Case{3, 5, -1}, Case{7, 0, -9}}) {
        StepDriver d("driverlib/Straights.rd6", "Straight");
        ASSERT_EQ(d.start(
                      [&](tKVTDrvParam *p) {
                          plainDriver(p);
                          p->GearBoxKind = c.gearbox;
                      },
                      10, 10),
                  0);
        d.rec()->ReCon.DriveMode = c.driveMode;
        d.drv->ReCon.DriveMode = c.driveMode;
        ASSERT_EQ(d.step(), 0);
        d.rec()->ReCon.DriveMode = c.driveMode;
        Driver2Output(d.rec());
        EXPECT_EQ(d.drv->SelectorCtrl, c.selector) << c.gearbox << " " << c.driveMode;
        if (c.gearbox == 0) {
            EXPECT_EQ(d.drv->GearNo, 0.0);
        }
    }
}

// The initialisation takes the maneuver's requests over as an accepted step does: the outputs the
// host sees before the first step give the driver's gear when the maneuver lets it shift, else the
// maneuver's own.
TEST(DrvStep, TheFirstOutputsFollowTheManeuversShifting)
{
    for (int byDriver : {0, 1}) {
        StepDriver d("driverlib/Straights.rd6", "Straight");
        ASSERT_EQ(d.start(
                      [](tKVTDrvParam *p) {
                          plainDriver(p);
                          p->GearBoxKind = 1;
                      },
                      10, 10, 1500,
                      [&](tKVTDrvDr *x) {
                          x->ShiftByDriver = byDriver;
                          x->GearNoAct = 2;
                          x->GearNoMan = 0;
                      }),
                  0);
        EXPECT_EQ(d.drv->GearNo, byDriver ? 2.0 : 0.0) << byDriver;
    }
}

TEST(DrvStep, ADriverWithoutKnowledgeTakesItsPreviewTimesFromTheMass)
{
    struct Case {
        double mass, lat, acc, bra;
    };
    for (Case c : {Case{2250, 0.85, 1.1, 0.825}, Case{3500, 1.05, 1.3, 0.975}, Case{800, 0.65, 0.9, 0.675}}) {
        StepDriver d("driverlib/Straights.rd6", "Straight");
        ASSERT_EQ(d.start(
                      [](tKVTDrvParam *p) {
                          plainDriver(p);
                          p->Learn.Remember = 0;
                      },
                      10, 10, c.mass),
                  0);
        const tKVTDrv *r = d.rec();
        EXPECT_NEAR(r->Knowl.Lat.tPreview, c.lat, 1e-12) << c.mass;
        EXPECT_NEAR(r->Knowl.Long.tPreviewAcc, c.acc, 1e-12) << c.mass;
        EXPECT_NEAR(r->Knowl.Long.tPreviewBra, c.bra, 1e-12) << c.mass;
        EXPECT_NEAR(r->Knowl.Lat.tYawPro, 0.05, 1e-12);
        EXPECT_NEAR(r->Knowl.Lat.tPreDyn, 0.09, 1e-12);
    }
}

TEST(DrvStep, ShiftingWithoutLongitudinalControlIsSwitchedOffWithAWarning)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->GearBoxKind = 1;
                      p->Long.Active = 0;
                  },
                  10, 10),
              0);
    EXPECT_EQ(d.host.count("Gearshifting enabled, longitudinal dynamics disabled: ", 200), 1);
    EXPECT_EQ(d.host.count("Function: KVTDrv_PlausiCheck"), 1);
    EXPECT_EQ(d.rec()->PrmWork.GearHandling, 0);
    EXPECT_EQ(d.step(), 0);
}

// Driving at the limit with knowledge: the race set-up cuts the shift and pedal-change times and
// the tolerances, and hands the knowledge back as it was given; value 2 keeps the inputs, and
// without knowledge the race driver does not start. The basic learning is not there yet.
TEST(DrvStep, TheRaceSetupPreparesDrivingAtTheLimit)
{
    struct Case {
        int drivMax, learnMax, remember;
        int initResult;
        bool setup;
        double tSwitchGear;
    };
    for (const Case c : {Case{1, 0, 1, 0, true, 0.1}, Case{0, 1, 1, 0, true, 0.1}, Case{2, 0, 1, 0, false, 0.5},
                         Case{1, 0, 0, 400, true, 0.1}}) {
        SCOPED_TRACE(testing::Message() << c.drivMax << c.learnMax << c.remember);
        StepDriver d("driverlib/Straights.rd6", "Straight");
        const int rc = d.start(
            [&](tKVTDrvParam *p) {
                plainDriver(p);
                p->Long.DrivMaxSpeed = c.drivMax;
                p->Learn.MaxSpeed = c.learnMax;
                p->Learn.Remember = c.remember;
                p->DecShift.tSwitchGear = 0.5;
                p->Lat.DevMax = 0.3;
            },
            10, 10);
        EXPECT_EQ(rc, c.initResult);
        EXPECT_EQ(d.host.count("race setup: ", 100), c.setup ? 1 : 0);
        EXPECT_EQ(d.host.count("Race driver needs knowledge!", 400), c.remember ? 0 : 1);
        EXPECT_EQ(d.host.count("Not available in this library version"), 0);
        EXPECT_DOUBLE_EQ(d.rec()->DecShift.tSwitchGear, c.tSwitchGear);
        if (!c.setup || c.initResult != 0)
            continue;
        EXPECT_EQ(d.host.count("  Time for shifting                  [s] = 0.1 "), 1);
        EXPECT_EQ(d.rec()->Lat.DevMax, 0.0);
        EXPECT_EQ(d.rec()->Knowl.Long.tActionMin, 0.0);
        EXPECT_NEAR(d.rec()->DecShift.nEngineUpShift[0] * 9.549296586, 99999, 1e-3);
        EXPECT_GE(d.rec()->Knowl.Lat.StWhlAngleVelMax, 26.179938);
        tKVTDrvParam back{};
        KVTDrv_ParamGet(d.drv, &back, 1, 1, nullptr);
        EXPECT_NEAR(back.Knowl.Lat.StWhlAngleVelMax, 500 / 57.29577951, 1e-6);
        EXPECT_DOUBLE_EQ(back.DecShift.tSwitchGear, 0.5);
        EXPECT_DOUBLE_EQ(back.Lat.DevMax, 0.3);
        EXPECT_EQ(d.step(), 0);
    }

    StepDriver basic("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(basic.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->Learn.VehicleLimits = 1;
                  },
                  10, 10),
              0);
    EXPECT_EQ(basic.host.count("basic learning setup: ", 100), 1);
    EXPECT_EQ(basic.rec()->LearnPhase, 1);
}

// The lateral loop closed through the step: a car put 0.4 m beside its lane on a straight comes
// back into it, and on the circuit's arcs of the lane (radius 41.75 m) it stays within the lane.
TEST(DrvStep, TheCarSteersAlongItsCourse)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(plainDriver, 20, 15), 0);
    d.car.Y += 0.4;
    double last = 0;
    for (int k = 0; k < 8000; k++) {
        ASSERT_EQ(d.step(), 0) << k;
        if (k > 6000)
            last = std::max(last, std::fabs(d.car.Y + 1.75));
    }
    EXPECT_LT(last, 0.05);

    StepDriver c("driverlib/CircuitPylons.rd6", "Circuit");
    ASSERT_EQ(c.start(
                  [](tKVTDrvParam *p) {
                      plainDriver(p);
                      p->LapDriving = 1;
                  },
                  5, 12),
              0);
    double worst = 0;
    for (int k = 0; k < 60000; k++) {
        ASSERT_EQ(c.step(), 0) << k;
        if (k > 2000)
            worst = std::max(worst, std::fabs(c.rec()->LatDyn.LatDev));
    }
    EXPECT_LT(worst, 0.5);
    EXPECT_GT(c.rec()->Course.s, 651.0); // past the first lap
}

// The pedal rate handed out is how fast the controller's combined pedal command (accelerator
// positive, brake negative) moves from step to step.
TEST(DrvStep, ThePedalRateIsTheControllersCombinedPedalChange)
{
    StepDriver d("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(d.start(plainDriver, 10, 15), 0);
    double prev = d.rec()->LongDyn.S.p, most = 0.0;
    for (int k = 0; k < 3000; k++) {
        ASSERT_EQ(d.step(), 0) << k;
        const double p = d.rec()->LongDyn.S.p;
        ASSERT_NEAR(d.drv->PedalRate, (p - prev) / d.rec()->dt, 1e-6) << k;
        most = std::max(most, std::fabs(d.drv->PedalRate));
        prev = p;
    }
    EXPECT_GT(most, 0.01);
}

// A vehicle ahead handed in through the exchange record, driven at a constant speed below the own
// desired speed: the driver closes up and settles inside the gap band of the time gaps at that
// speed, at the speed of the vehicle ahead, without coming much closer than the minimal gap on the
// way.
TEST(DrvStep, TheDriverSettlesBehindAVehicleAheadInsideTheGapBand)
{
    struct Case {
        double leadSpeed, gap0, tGapMin, tGapMax;
    };
    for (const Case c : {Case{15.0, 80.0, 1.5, 3.0}, Case{8.0, 50.0, 1.0, 2.0}}) {
        SCOPED_TRACE(c.leadSpeed);
        StepDriver d("driverlib/Straights.rd6", "Straight");
        ASSERT_EQ(d.start(
                      [&](tKVTDrvParam *p) {
                          plainDriver(p);
                          p->Long.CruisingSpeed = 25.0;
                          p->Traffic.TimeGapMin = c.tGapMin;
                          p->Traffic.TimeGapMax = c.tGapMax;
                          p->Traffic.DistMin = 6.0;
                          p->Traffic.DistMax = 250.0;
                      },
                      10, c.leadSpeed),
                  0);
        const double front = d.rec()->Vehicle.LenFront;
        double xLead = d.car.X + c.gap0, minMargin = 1e9, D = 0, g1 = 0, g2 = 0;
        d.drv->ReCon.Trf_Consider = 1;
        for (int k = 0; k < 40000; k++) {
            // The vehicle ahead: distance from the own reference point and speed relative to the own.
            xLead += c.leadSpeed * 0.001;
            d.drv->ReCon.Trf_FOL.Targ_Dtct = 1;
            d.drv->ReCon.Trf_FOL.dDist = xLead - d.car.X;
            d.drv->ReCon.Trf_FOL.dSpeed = c.leadSpeed - d.car.u;
            ASSERT_EQ(d.step(), 0) << "t=" << d.t;
            // Pedals to acceleration, with a little road load that the driver has to hold with gas.
            d.car.uDot = 3.0 * d.drv->Gas - 9.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
            if (d.car.u < 0.5)
                d.car.uDot = std::max(0.0, d.car.uDot);
            // The gap band at the mean speed, front axle to the vehicle ahead.
            const double m = (c.leadSpeed + d.car.u) / 2;
            D = xLead - d.car.X - front;
            g1 = std::max(c.tGapMin * m, 6.0);
            g2 = std::clamp(c.tGapMax * m, 6.0, 250.0);
            if (d.t > 2.0)
                minMargin = std::min(minMargin, D - g1);
        }
        EXPECT_NEAR(d.car.u, c.leadSpeed, 0.3);
        EXPECT_GE(D, g1 - 0.5);
        EXPECT_LE(D, g2);
        EXPECT_GT(minMargin, -0.1 * g1);
        const int task = d.drv->ReCon.Task;
        EXPECT_TRUE(task >= 11 && task <= 19) << task;
    }
}

} // namespace
