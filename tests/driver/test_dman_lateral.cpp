// test_dman_lateral.cpp — the lateral kinds that need no driver model: the sine sweep against its
// frequency law integrated apart from the code, the course controller "SteerControl" on a route,
// and the PreEnd test of the reduced drivers with its band.
#include "dm_fixture.h"

#include "DrivManPriv.h"
#include "RoadEval.h"

#include <cmath>
#include <functional>

namespace {

using dmtest::DMRun;

constexpr double kDeg = 0.017453292, kPi = 3.14159265358979323846;
constexpr const char *kStraight = "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = Straight\nLink.0.Seg.0.Param = 500\n"
                                  "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                                  "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                                  "Route.0.Name = Straight\nRoute.0.LinkList:\n\t0 0\n";
// A half circle of 40 m radius to the left, from the origin heading east.
constexpr const char *kArc = "Link.0.Node0 = 0 0 0 0\nLink.0.Seg.0.Type = TurnLeft\nLink.0.Seg.0.Param = 40 180\n"
                             "Link.0.LaneSection.0.Start = 0\nLink.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0\n"
                             "Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0\n"
                             "Route.0.Name = Arc\nRoute.0.LinkList:\n\t0 0\n";

class Lateral : public DMRun {
protected:
    // One maneuver with these lateral keys: it starts in the first Simulate cycle. With the
    // operator, the cycles go on until the vehicle is in drive.
    void run(const std::string &latDyn, bool withOperator = false)
    {
        ASSERT_EQ(start(std::string("DrivMan.Init.OperatorActive = ") + (withOperator ? "1" : "0") +
                        "\nDrivMan.nDMan = 1\nDrivMan.0.LatDyn = " + latDyn + "\nDrivMan.0.LongDyn = Manual\n"),
                  0)
            << errors();
        pt.moves = false;
        startSim();
        for (int i = 0; withOperator && i < 10000 && !(drivMan.VhclOp.Finished && Vehicle.OperationState == 4); i++)
            cycle();
    }
};

// Phase of a sweep: the integral of its angular frequency, by Simpson's rule.
double phase(const std::function<double(double)> &w, double tau)
{
    const int n = 2000;
    double h = tau / n, sum = w(0) + w(tau);
    for (int k = 1; k < n; k++)
        sum += (k % 2 ? 4 : 2) * w(k * h);
    return sum * h / 3;
}

// A sweep from 0.5 Hz to 2 Hz over 3 periods with the amplitude from 2 to 6 deg, in each shape:
// the angle follows a(t) sin(integral of w), the reported frequency ends near f1.
TEST_F(Lateral, SinusSweepFollowsItsFrequencyLaw)
{
    const double f0 = 0.5, f1 = 2, n = 3, t0 = 0.5, A0 = 2 * kDeg, A1 = 6 * kDeg;
    const double w0 = 2 * kPi * f0, w1 = 2 * kPi * f1;
    struct Shape {
        const char *word;
        double P;
        std::function<double(double)> w;
    } shapes[] = {
        {"lin", 2 * n / (f0 + f1), nullptr},
        {"exp", n * std::log(f1 / f0) / (f1 - f0), nullptr},
        {"cos", 2 * n / (f0 + f1), nullptr},
    };
    shapes[0].w = [&](double t) { return w0 + (w1 - w0) * t / shapes[0].P; };
    shapes[1].w = [&](double t) { return w0 * std::pow(w1 / w0, t / shapes[1].P); };
    shapes[2].w = [&](double t) { return w0 + (w1 - w0) / 2 * (1 - std::cos(kPi * t / shapes[2].P)); };
    for (const Shape &s : shapes) {
        SCOPED_TRACE(s.word);
        DrivMan_Delete();
        run(std::string("SinusSweep 2 6 freq 0.5 2 0.5 3 abs ") + s.word + " 1");
        const tDManeuver &m = drivMan.Man[0];
        double maxErr = 0, lastFreq = 0;
        int cycles = 0;
        while (m.RunState != 2 && cycles < 20000) {
            cycle();
            cycles++;
            const double tau = m.ManTime - t0;
            if (tau < 0.01 || tau > s.P - 0.01 || cycles % 10 != 0)
                continue;
            const double a = A0 + (A1 - A0) * tau / s.P;
            maxErr = std::max(maxErr, std::fabs(DrivMan.Steer.Ang - a * std::sin(phase(s.w, tau))));
            lastFreq = drivMan.SinusFreq;
        }
        EXPECT_LT(maxErr, 1e-9);
        EXPECT_NEAR(lastFreq, f1, 0.02);
        // The end flag ends the maneuver with the sweep.
        EXPECT_NEAR(m.TimeLimit, t0 + s.P, 3e-3);
    }
}

TEST_F(Lateral, SweepWithEqualFrequenciesInExpModeRunsLinear)
{
    run("SinusSweep 1 1 time 0.5 0.5 0 2 abs exp");
    EXPECT_EQ(drivMan.Man[0].Sweep.Mode, 0);
    EXPECT_NEAR(drivMan.Man[0].Sweep.P, 1.0, 1e-12); // 2 periods of 0.5 s
}

// On a straight route, the vehicle 1 m left of it and heading along it: the controller steers to
// the right at the steering-rate limit, towards the deviation's gain; inside the dead band it does
// not steer; standing it outputs 0.
TEST_F(Lateral, SteerControlSteersBackToTheRoute)
{
    road(kStraight, "Straight", 50);
    struct Case {
        const char *latDyn;
        double vx, y, band, settled; // settled: the angle the deviation asks for, rad
        double integralGain;         // rad per m s: 0.3 at gain 1 and above, with the square of a lower gain
    } cases[] = {
        {"SteerControl", 10, 1, 0, -0.7, 0.3},
        {"SteerControl 0.5 0.5", 10, 1, 0.5, -0.5 * 0.7 * 0.5, 0.5 * 0.5 * 0.3},
        {"SteerControl 2", 10, 1, 2, 0, 0},
        {"SteerControl", 0, 1, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.latDyn);
        DrivMan_Delete();
        run(c.latDyn, true);
        ASSERT_EQ(Vehicle.OperationState, 4);
        ASSERT_EQ(drivMan.Man[0].LatKind, 6);
        Vehicle.PoI[0] = 50;
        Vehicle.PoI[1] = c.y;
        Vehicle.PoI_v_1[0] = c.vx;
        Vehicle.YawRate = 0;
        DrivMan.Steer.Ang = 0;
        cycle();
        cycle();
        const double rate = 500 * kDeg * dt;
        if (c.settled != 0) {
            EXPECT_NEAR(DrivMan.Steer.Ang, -rate, 1e-12); // the first step is the rate limit
        }
        for (int i = 0; i < 300; i++)
            cycle();
        // After 0.3 s the integral of the deviation outside the band adds its gain * 0.3 m s.
        const double integral = c.integralGain * std::max(0.0, c.y - c.band) * 0.3;
        EXPECT_NEAR(DrivMan.Steer.Ang, c.settled - integral, 0.01);
    }
}

// A car that yaws away from the demand for longer than the steering can follow (at the grip
// limit): the steering is held at its limit, and once the yaw rate turns the steering leaves the
// limit at once; the yaw-rate integral never runs on beyond what the limit holds.
TEST_F(Lateral, SteerControlLeavesItsLimitAsSoonAsTheErrorTurns)
{
    road(kStraight, "Straight", 50);
    run("SteerControl", true);
    ASSERT_EQ(drivMan.Man[0].LatKind, 6);
    const double limit = 600 * kDeg;
    Vehicle.PoI[0] = 50;
    Vehicle.PoI[1] = 0;
    Vehicle.PoI_v_1[0] = 10;
    const tCtrl &pid = drivMan.Man[0].CCtrl.Pid;
    Vehicle.YawRate = 0.5; // 0.5 rad/s more to the left than the straight asks for, for 6 s
    double mostIntegral = 0;
    for (int i = 0; i < 6000; i++) {
        cycle();
        mostIntegral = std::max(mostIntegral, std::fabs(pid.i * pid.IntErr));
    }
    EXPECT_NEAR(DrivMan.Steer.Ang, -limit, 1e-9);
    EXPECT_LE(mostIntegral, limit + 0.01);
    Vehicle.YawRate = -0.5;
    for (int i = 0; i < 500; i++)
        cycle();
    // Half a second of the integral's 7 rad per rad: 1.75 rad off the limit.
    EXPECT_NEAR(DrivMan.Steer.Ang, -limit + 1.75, 0.05);
}

// Driving along an arc, the vehicle's point and the preview point ahead of it are each found from
// where that point was a cycle before: after the first point no search of the whole road (with one
// handle for both, the vehicle point's search started at the preview point).
TEST_F(Lateral, SteerControlFindsEachPointNearItsLastPlace)
{
    road(kArc, "Arc", 1);
    run("SteerControl", true);
    ASSERT_EQ(drivMan.Man[0].LatKind, 6);
    const double R = 40, v = 15;
    const unsigned cycles = 3000;
    for (unsigned i = 0; i < cycles; i++) {
        const double s = 1 + v * dt * i;
        Vehicle.Distance = s - 1;
        Vehicle.PoI[0] = R * std::sin(s / R);
        Vehicle.PoI[1] = R * (1 - std::cos(s / R));
        Vehicle.PoI_v_1[0] = v;
        cycle();
    }
    unsigned stat[2];
    ASSERT_EQ(RoadEvalGetStat(drivMan.Man[0].CCtrl.RoadEval, stat), 0);
    EXPECT_GE(stat[0], cycles - 1); // every cycle but the start cycle
    EXPECT_LE(stat[1], 1u);
    ASSERT_EQ(RoadEvalGetStat(drivMan.Man[0].CCtrl.AheadEval, stat), 0);
    EXPECT_GE(stat[0], cycles - 1); // every cycle but the start cycle
    EXPECT_EQ(stat[1], 0u);
}

TEST_F(Lateral, SteerControlOffRouteHasNoLateralTask)
{
    run("SteerControl"); // starts: no error
    EXPECT_EQ(drivMan.Man[0].LatKind, 0);
    EXPECT_EQ(log.count("SteerControl maneuver disabled (works only on route)"), 1);
}

// The PreEnd band of an acceleration target is 1 % of its magnitude, at least 0.01 m/s^2, so that a
// negative or zero target can end its maneuver: after the keep time within the band.
TEST_F(Lateral, AccTargetPreEndBandFitsNegativeTargets)
{
    ASSERT_EQ(start("DrivMan.nDMan = 3\n"
                    "DrivMan.0.LatDyn = AccTarget -2 1 1\nDrivMan.0.LongDyn = AccTarget -3 1 1\n"
                    "DrivMan.1.LatDyn = AccTarget 0 1 1\nDrivMan.1.LongDyn = AccTarget 0\n"
                    "DrivMan.2.LatDyn = Step 0\nDrivMan.2.LongDyn = VelTarget 72 1 1\n"),
              0)
        << errors();
    tDManeuver &m = drivMan.Man[0];
    EXPECT_DOUBLE_EQ(m.LatPreEnd.Eps, 0.02);
    EXPECT_DOUBLE_EQ(m.LongPreEnd.Eps, 0.03);
    EXPECT_DOUBLE_EQ(drivMan.Man[1].LatPreEnd.Eps, 0.01);
    EXPECT_DOUBLE_EQ(drivMan.Man[1].LongPreEnd.Eps, 0.01);
    EXPECT_DOUBLE_EQ(drivMan.Man[2].LongPreEnd.Eps, 0.2); // a speed target keeps its 1 %
    // Within the band for 5 s ends the maneuver; leaving it restarts the keep time.
    m.ManTime = 0;
    m.TimeLimit = 1e300;
    for (int i = 0; i < 3000; i++, m.ManTime += dt)
        EXPECT_FALSE(dman::preEndStep(&m, m.LongPreEnd, -2.98, -3, dt));
    EXPECT_FALSE(dman::preEndStep(&m, m.LongPreEnd, -2.9, -3, dt));
    int cycles = 0;
    while (!dman::preEndStep(&m, m.LongPreEnd, -3.02, -3, dt) && cycles < 10000) {
        m.ManTime += dt;
        cycles++;
    }
    EXPECT_NEAR(cycles, 5000, 1);
    EXPECT_NEAR(m.TimeLimit, m.ManTime - dt, 1e-12);
}

} // namespace
