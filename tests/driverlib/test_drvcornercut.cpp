// Corner cutting on whole drivers: the racing line on the example's circuit (outside before an arc,
// inside at its apex, within the corridor), what the shape coefficients do to it, the lap it saves,
// the corridor taper near the start, and the verdict of the fit loop.
#include "StepFixture.h"

#include "SDC.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using drvtest::StepDriver;

constexpr const char *kCircuit = "maneuvers/Lap/Data/Road/Circuit.rd6";
constexpr double kHalfWidth = 0.9; // the driver's half-width: the margin kept to the lane's edge

void racer(tKVTDrvParam *p)
{
    p->AccTStep = 1;
    p->MultiStep = 1;
    p->LapDriving = 1;
    p->Long.Active = 1;
    p->GearBoxKind = 0;
    p->Long.CruisingSpeed = 25.0; // a short run-in: the laps are counted from the first circuit on
    p->Vehicle.Drv2CarEndLeft = p->Vehicle.Drv2CarEndRight = kHalfWidth;
}

// The course beside each road point: its lateral offset from the point (left positive).
struct Line {
    std::vector<double> s, x, y, dev, corridor;
};

Line lineOf(tKVTDrv *r)
{
    Line l;
    const tKVTDrvRoad &road = r->Road;
    int idx = 0, ic = 0;
    for (int i = 0; i < road.nCourse; i++) {
        double x, y, nx, ny;
        const double s = road.s[i];
        KVTDrv_SDCGetPos(r, &idx, &x, &y, &nx, &ny, s, 1);
        const double k = KVTDrv_SDCGetCurv(r, &ic, 1, s);
        const double w = k < 0 ? road.WidthRight[i] : road.WidthLeft[i];
        l.s.push_back(s);
        l.x.push_back(road.x[i]);
        l.y.push_back(road.y[i]);
        l.dev.push_back((x - road.x[i]) * nx + (y - road.y[i]) * ny);
        l.corridor.push_back(r->CornerCutCoef * std::max(w - kHalfWidth, 0.05));
    }
    return l;
}

// The circuit's arcs (radius 41.75 m in the right lane) turn left around x = +-100; their apexes
// lie where the lane is farthest out, the ends of the straights 20 m before them.
bool atApex(double x, double y)
{
    return std::fabs(std::fabs(x) - 141.75) < 1.0 && std::fabs(y - 40) < 5;
}
bool beforeArc(double x, double y)
{
    return (std::fabs(x - 80) < 3 && std::fabs(y + 1.75) < 0.5) ||
           (std::fabs(x + 80) < 3 && std::fabs(y - 81.75) < 0.5);
}

TEST(DrvCornerCut, TheRacingLineTouchesTheInsideAtTheApexesWithinTheCorridor)
{
    StepDriver d(kCircuit, "Circuit");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      racer(p);
                      p->CornerCutCoef = 0.8;
                  },
                  5, 10),
              0);
    EXPECT_EQ(d.host.count("Generating SDC: Course optimization successful."), 1);
    EXPECT_EQ(d.host.count("Max. numbers of optimization loops"), 0);
    const Line l = lineOf(d.rec());
    int apexes = 0, entries = 0;
    double worst = -1e9;
    for (size_t i = 0; i < l.s.size(); i++) {
        if (l.s[i] > d.rec()->Road.sLapEnd)
            break;
        worst = std::max(worst, std::fabs(l.dev[i]) - l.corridor[i]);
        if (atApex(l.x[i], l.y[i])) {
            apexes++;
            EXPECT_GT(l.dev[i], 0.85 * l.corridor[i]) << "apex at s=" << l.s[i];
        }
        if (beforeArc(l.x[i], l.y[i])) {
            entries++;
            EXPECT_LT(l.dev[i], -0.5 * l.corridor[i]) << "arc entry at s=" << l.s[i];
        }
    }
    EXPECT_GE(apexes, 2);
    EXPECT_GE(entries, 2);
    EXPECT_LE(worst, 0.25);
}

// What the coefficients do at the apexes: the corridor's share, the roundness that keeps the line
// off the inside, and the threshold below which nothing is optimised; a straight course stays where
// it is.
TEST(DrvCornerCut, CoefficientsShapeTheLineAtTheApex)
{
    struct Case {
        const char *name, *road, *route;
        double cut, round;
        bool optimised;
        double apex, tol; // expected offset at the apexes, m
    };
    const Case cases[] = {
        {"full cut", kCircuit, "Circuit", 1.0, 0.0, true, 0.85, 0.15},
        {"below threshold", kCircuit, "Circuit", 0.009, 0.0, false, 0.0, 0.02},
        {"at threshold", kCircuit, "Circuit", 0.01, 0.0, true, 0.0085, 0.005},
        {"round corners", kCircuit, "Circuit", 0.8, 0.5, true, 0.0, 0.15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StepDriver d(c.road, c.route);
        ASSERT_EQ(d.start(
                      [&](tKVTDrvParam *p) {
                          racer(p);
                          p->CornerCutCoef = c.cut;
                          p->CornerRoundCoef = c.round;
                      },
                      5, 10),
                  0);
        EXPECT_EQ(d.host.count("Course optimization successful."), c.optimised ? 1 : 0);
        const Line l = lineOf(d.rec());
        int apexes = 0;
        for (size_t i = 0; i < l.s.size(); i++)
            if (l.s[i] < d.rec()->Road.sLapEnd && atApex(l.x[i], l.y[i])) {
                apexes++;
                EXPECT_NEAR(l.dev[i], c.apex, c.tol) << "s=" << l.s[i];
            }
        EXPECT_GE(apexes, 2);
    }

    StepDriver straight("driverlib/Straights.rd6", "Straight");
    ASSERT_EQ(straight.start(
                  [](tKVTDrvParam *p) {
                      racer(p);
                      p->LapDriving = 0;
                      p->CornerCutCoef = 0.8;
                  },
                  10, 10),
              0);
    EXPECT_EQ(straight.host.count("Course optimization successful."), 1);
    double most = 0;
    for (double dev : lineOf(straight.rec()).dev)
        most = std::max(most, std::fabs(dev));
    EXPECT_LT(most, 0.01);
}

// A flying lap of a car whose speed follows the pedals: on the racing line the arcs' entries and
// exits are flatter, so the speed profile runs faster out of them.
double flyingLapTime(double cut)
{
    StepDriver d(kCircuit, "Circuit");
    if (d.start(
            [cut](tKVTDrvParam *p) {
                racer(p);
                p->CornerCutCoef = cut;
            },
            5, 12) != 0)
        return -1;
    const tKVTDrv *r = d.rec();
    while (r->Course.nLap < 2 && d.t < 150) {
        if (d.step() != 0)
            return -1;
        d.car.uDot = 3.0 * d.drv->Gas - 8.0 * d.drv->Brake - (0.1 + 4e-4 * d.car.u * d.car.u);
    }
    return r->Course.nLap == 2 ? r->Course.tLap : -1;
}

TEST(DrvCornerCut, TheRacingLineSavesTimeOnALap)
{
    const double plain = flyingLapTime(0.0), cut = flyingLapTime(0.8);
    ASSERT_GT(plain, 0);
    ASSERT_GT(cut, 0);
    EXPECT_LT(cut, plain - 0.3) << "lap " << plain << " s without, " << cut << " s with corner cutting";
}

// The start taper narrows the corridor towards the half-width before an early sharp curve; the
// length that shrinks with the curvature must not widen the corridor past the road instead.
TEST(DrvCornerCut, TheStartTaperNeverWidensTheCorridor)
{
    StepDriver d("driverlib/Eight.rd6", "Eight");
    ASSERT_EQ(d.start(
                  [](tKVTDrvParam *p) {
                      racer(p);
                      p->LapDriving = 0;
                      p->CornerCutCoef = 0.8;
                  },
                  115, 8),
              0);
    const tKVTDrvRoad &r = d.rec()->Road;
    int tapered = 0;
    for (int i = 0; i < r.nCourse; i++) {
        EXPECT_LE(r.WidthLeft[i], 1.75f + 1e-4f) << "s=" << r.s[i];
        EXPECT_LE(r.WidthRight[i], 1.75f + 1e-4f) << "s=" << r.s[i];
        tapered += r.WidthLeft[i] < 1.7f;
    }
    EXPECT_GT(tapered, 0);
}

// The fit ends by its convergence test, also in the last pass the loop limit allows; only a course
// that has not converged by then reports the limit.
TEST(DrvCornerCut, TheFitLoopReportsConvergenceByItsTestNotByItsCounter)
{
    struct Case {
        int k;
        double maxCross;
        int crossed, n;
        bool stop, converged;
    };
    // A case a line: each comment belongs to its case.
    // clang-format off
    const Case cases[] = {
        {3, 0.20, 500, 1000, true, true},      // within 0.25 m
        {3, 0.60, 0, 5000, false, false},      // few crossings count only after ten passes
        {11, 0.60, 4, 5000, true, true},       // few crossings, below 1 m
        {11, 1.20, 4, 5000, false, false},
        {50, 0.20, 9, 1000, true, true},       // converged just before the limit
        {51, 0.25, 9, 1000, true, true},       // converged in the last pass
        {51, 0.30, 9, 1000, true, false},      // the limit
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.k);
        const drvsdc::FitVerdict v = drvsdc::fitLoopEnd(c.k, c.maxCross, c.crossed, c.n);
        EXPECT_EQ(v.stop, c.stop);
        EXPECT_EQ(v.converged, c.converged);
    }
}

} // namespace
