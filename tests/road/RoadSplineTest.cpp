// Road splines: the interpolating and smoothing solvers against curves they must reproduce,
// planar and spatial parametrisation, evaluation at the ends, point generators and the spline
// front ends of the network.
#include "RoadTestNet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Splines are built from points whose answer is known beforehand (lines, a cubic, circles, a
// helix), and their coefficients, values, slopes and samples are compared with that answer. The
// kind number passed to a constructor picks the solver: 0 and 2 interpolate, 6, 7 and 8 smooth
// with one weight per node. One-dimensional and planar splines sit in small owners that delete
// them at scope end, while spatial splines, weight arrays and sample buffers are released by hand.
// The last tests drive the front ends, which choose weights and parameters themselves and write
// the pieces into a road's node list.
constexpr double pi = 3.14159265358979323846;

// Owns the spline handed to it and deletes it at scope end. A null from a refused construction may
// be held too, since SplineDelete answers -1 for it. Do not copy one: both copies would delete the
// same spline.
struct Spline1D {
    tRoadSpline *sp;
    explicit Spline1D(tRoadSpline *s) : sp(s) {}
    ~Spline1D() { SplineDelete(&sp); }
    double at(double x) const
    {
        // The NaN start makes a failed evaluation visible twice: EXPECT_GE does not stop the test,
        // but a NaN that was never overwritten also fails the caller's EXPECT_NEAR.
        double v = NAN;
        EXPECT_GE(SplineCalc(sp, &v, x), 0) << x;
        return v;
    }
    double slope(double x) const
    {
        double v = NAN;
        EXPECT_GE(SplineGetInclination(sp, &v, x), 0) << x;
        return v;
    }
};

// The planar counterpart, with the same single ownership. It has no evaluation helpers because the
// planar tests check the returned piece index themselves.
struct Spline2D {
    tRoadSpline2D *sp;
    explicit Spline2D(tRoadSpline2D *s) : sp(s) {}
    ~Spline2D() { Spline2DDelete(&sp); }
};

// Weights for the smoothing kinds: w for each inner node, ends for the first and last. A large end
// weight pins the curve to its end points while w decides how closely the inside follows the data.
// n must be at least 1, as front and back are written unconditionally.
std::vector<double> weights(int n, double w, double ends)
{
    std::vector<double> v(n, w);
    v.front() = v.back() = ends;
    return v;
}

TEST(RoadSpline, InterpolatingEndsNaturalAndClamped)
{
    // The values follow 2x + 1, whose second derivative is zero, so the natural spline must be
    // that line. If the end values of 7.0 were used as slopes, the coefficients would bend away
    // from 2, 0, 0.
    const double x[] = {0, 1, 2}, line[] = {1, 3, 5};
    Spline1D natural(SplineNew(3, x, line, 0, nullptr, 7.0, 7.0)); // end values ignored
    ASSERT_NE(natural.sp, nullptr);
    for (int i = 0; i < 2; ++i) {
        tRoadCubicCoeff c;
        // The call returns the index it was asked for, or -1 past the last piece. Three nodes make
        // pieces 0 and 1, so index 2 is refused below. The coefficients are in rising powers of
        // the distance from the piece's first node.
        ASSERT_EQ(SplineGetCoeffByIdx(natural.sp, i, c), i);
        EXPECT_NEAR(c[1], 2.0, 1e-12);
        EXPECT_NEAR(c[2], 0.0, 1e-12);
        EXPECT_NEAR(c[3], 0.0, 1e-12);
    }
    tRoadCubicCoeff c;
    EXPECT_EQ(SplineGetCoeffByIdx(natural.sp, 2, c), -1);

    const double diag[] = {0, 1, 2};
    // Kind 2 reads the last two arguments as end slopes. Slope 1 at both ends agrees with y = x,
    // so the pieces stay straight.
    Spline1D clamped(SplineNew(3, x, diag, 2, nullptr, 1.0, 1.0));
    ASSERT_NE(clamped.sp, nullptr);
    ASSERT_EQ(SplineGetCoeffByIdx(clamped.sp, 1, c), 1);
    EXPECT_NEAR(c[1], 1.0, 1e-12);
    EXPECT_NEAR(c[2], 0.0, 1e-12);

    // Three nodes use the single combined row and still meet both end slopes.
    const double xs[] = {0, 1, 3}, ys[] = {0, 2, 1};
    Spline1D three(SplineNew(3, xs, ys, 2, nullptr, 0.5, -1.0));
    ASSERT_NE(three.sp, nullptr);
    EXPECT_NEAR(three.slope(0.0), 0.5, 1e-12);
    EXPECT_NEAR(three.slope(3.0), -1.0, 1e-12);
    EXPECT_NEAR(three.at(1.0), 2.0, 1e-12);

    // Many nodes: a cubic with its own end slopes is reproduced exactly.
    std::vector<double> xm, ym;
    for (int i = 0; i <= 12; ++i) {
        double v = i * 0.75;
        xm.push_back(v);
        ym.push_back(v * v * v - 2 * v);
    }
    // The end slopes come from the derivative 3x^2 - 2: -2 at x = 0 and 3 * 81 - 2 = 241 at x = 9.
    // The points checked below lie between nodes, where merely interpolating the data would not be
    // enough to match the cubic.
    Spline1D cubic(SplineNew(13, xm.data(), ym.data(), 2, nullptr, -2.0, 3 * 81 - 2.0));
    ASSERT_NE(cubic.sp, nullptr);
    for (double v : {0.1, 2.2, 5.05, 8.9})
        EXPECT_NEAR(cubic.at(v), v * v * v - 2 * v, 1e-9) << v;
    // Exact comparison holds here because multiples of 0.75 have no rounding in binary, so 12 *
    // 0.75 is exactly 9.
    EXPECT_EQ(SplineLength(cubic.sp), 9.0);
    EXPECT_EQ(SplineGetNumOfNodes(cubic.sp), 13);
}

TEST(RoadSpline, ConstructorRefusesWhatItCannotSolve)
{
    const double x[] = {0, 1, 2, 3, 4, 5}, y[] = {0, 1, 0, 1, 0, 1};
    const double dup[] = {0, 1, 1, 2};
    const double w[] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(SplineNew(2, x, y, 2, nullptr, 0, 0), nullptr);
    EXPECT_EQ(SplineNew(4, x, y, 7, w, 0, 0), nullptr);       // smoothing needs 5 nodes
    EXPECT_EQ(SplineNew(6, x, y, 7, nullptr, 0, 0), nullptr); // and weights
    EXPECT_EQ(SplineNew(6, x, y, 11, w, 0, 0), nullptr);
    EXPECT_EQ(SplineNew(6, x, y, 9, w, 0, 0), nullptr);
    EXPECT_EQ(SplineNew(6, x, y, 1, nullptr, 0, 0), nullptr); // no end condition
    // The repeated x = 1 gives an interval of length zero, over which no slope can be formed.
    EXPECT_EQ(SplineNew(4, dup, y, 2, nullptr, 0, 0), nullptr);
    // The arrays hold only six values, so the node count has to be refused before any node is
    // read.
    EXPECT_EQ(SplineNew(ROAD_SPLINE_MAXNODES + 1, x, y, 2, nullptr, 0, 0), nullptr);
    tRoadSpline *none = nullptr;
    EXPECT_EQ(SplineDelete(&none), -1);
    EXPECT_EQ(SplineLength(nullptr), -1.0);
}

// The solvers called directly, as the spline constructors do, at the smallest node counts they
// accept: prescribed end slopes need two interior rows, so three nodes are refused, four solved.
TEST(RoadSpline, SmoothingSolverWithEndSlopesAtItsSmallestSize)
{
    const double x[] = {0, 1, 2.5, 4}, y[] = {0, 1.5, 0.5, 2}, w[] = {1e8, 0.5, 0.5, 1e8};
    tRoadSplineFactors f{};
    // The factors are freed after the refused call as well, so freeing must cope with what a
    // failed call leaves and must leave f fit for the next factorisation.
    EXPECT_EQ(factorisationPentaDiagonalMatrix(7, x, w, 3, &f), -1);
    roadSplineFactorsFree(&f);
    ASSERT_EQ(factorisationPentaDiagonalMatrix(7, x, w, 4, &f), 0);
    tRoadCubicCoeff pieces[3];
    ASSERT_EQ(calcApproxSplineCoeff_GivenBorderTangent(y, w, &f, -1.0, 0.5, 4, pieces), 0);
    roadSplineFactorsFree(&f);
    EXPECT_NEAR(pieces[0][1], -1.0, 1e-9);
    const double h = x[3] - x[2];
    // The slope at the far end of a piece is c1 + 2 c2 h + 3 c3 h^2, here with h = 4 - 2.5 = 1.5.
    // At the start of a piece h is 0, so the check on pieces[0] needs c1 alone.
    EXPECT_NEAR(pieces[2][1] + 2.0 * pieces[2][2] * h + 3.0 * pieces[2][3] * h * h, 0.5, 1e-9);
    // The pieces join with equal value and slope.
    for (int i = 0; i < 2; ++i) {
        const double d = x[i + 1] - x[i];
        EXPECT_NEAR(roadlib::horner(pieces[i], d), pieces[i + 1][0], 1e-9) << i;
        EXPECT_NEAR(roadlib::hornerSlope(pieces[i], d), pieces[i + 1][1], 1e-9) << i;
    }
}

TEST(RoadSpline, SmoothingReproducesAStraightLineExactly)
{
    std::vector<double> x, y;
    for (int i = 0; i < 9; ++i) {
        x.push_back(i * 1.5);
        y.push_back(2.0 * i * 1.5 + 1.0);
    }
    // A straight line has neither residual nor curvature, so smoothing has nothing to trade and
    // each weight must give the same line. The range covers inner weights far below and above the
    // end weight of 1e8, and the slopes given to kind 7 match the line's own 2.0.
    for (double w : {1e-9, 1e-3, 1.0, 1e9}) {
        std::vector<double> wt = weights(9, w, 1e8);
        Spline1D natural(SplineNew(9, x.data(), y.data(), 6, wt.data(), 0, 0));
        Spline1D tangent(SplineNew(9, x.data(), y.data(), 7, wt.data(), 2.0, 2.0));
        ASSERT_NE(natural.sp, nullptr);
        ASSERT_NE(tangent.sp, nullptr);
        for (double v = 0.0; v <= 12.0; v += 0.4) {
            EXPECT_NEAR(natural.at(v), 2.0 * v + 1.0, 1e-9) << "w " << w << " x " << v;
            EXPECT_NEAR(tangent.at(v), 2.0 * v + 1.0, 1e-9) << "w " << w << " x " << v;
        }
    }
}

TEST(RoadSpline, SmoothingWeightsMoveBetweenInterpolationAndTheEndLine)
{
    const double x[] = {0, 1, 2, 3, 4, 5, 6}, y[] = {0, 2, -1, 3, 0, 2, 1};
    // With a weight of 1e9 on each node the smoothing curve can hardly leave the data, so it has
    // to agree with the natural interpolating spline of kind 0.
    std::vector<double> stiff = weights(7, 1e9, 1e9);
    Spline1D tight(SplineNew(7, x, y, 6, stiff.data(), 0, 0));
    Spline1D natural(SplineNew(7, x, y, 0, nullptr, 0, 0));
    for (double v = 0.0; v <= 6.0; v += 0.25)
        EXPECT_NEAR(tight.at(v), natural.at(v), 1e-6) << v;

    // Inner weights of 1e-9 let the inner points go while the ends stay pinned at (0, 0) and (6,
    // 1). What remains is the line v / 6: at v = 3 the curve is near 0.5, although the data there
    // is 3.
    std::vector<double> loose = weights(7, 1e-9, 1e8);
    Spline1D flat(SplineNew(7, x, y, 6, loose.data(), 0, 0));
    for (double v = 0.0; v <= 6.0; v += 0.25)
        EXPECT_NEAR(flat.at(v), v / 6.0, 1e-3) << v;

    // Prescribed end slopes hold however strongly the inside is smoothed (up to the rounding
    // of a system whose inner weights are 1e18 times smaller than its end weights).
    std::vector<double> soft = weights(7, 1e-3, 1e8);
    Spline1D slopes(SplineNew(7, x, y, 7, soft.data(), -0.5, 4.0));
    EXPECT_NEAR(slopes.slope(0.0), -0.5, 1e-10);
    EXPECT_NEAR(slopes.slope(6.0), 4.0, 1e-10);
    Spline1D slopesLoose(SplineNew(7, x, y, 7, loose.data(), -0.5, 4.0));
    EXPECT_NEAR(slopesLoose.slope(0.0), -0.5, 1e-6);
    EXPECT_NEAR(slopesLoose.slope(6.0), 4.0, 1e-6);
    std::vector<double> moderate = weights(7, 0.3, 1e8);
    // Kind 8 reads the end values as second derivatives. These are 2 c2 + 6 c3 u, where u is the
    // distance into the piece: at x = 0 that leaves 2 c2 of piece 0, and at x = 6 it is taken in
    // piece 5 with u = 1.
    Spline1D curv(SplineNew(7, x, y, 8, moderate.data(), 1.0, -2.0));
    double u = 0;
    tRoadCubicCoeff c;
    ASSERT_EQ(SplineGetCoefficients(curv.sp, &u, c, 0.0), 0);
    EXPECT_NEAR(2.0 * c[2], 1.0, 1e-9);
    ASSERT_EQ(SplineGetCoefficients(curv.sp, &u, c, 6.0), 5);
    EXPECT_NEAR(2.0 * c[2] + 6.0 * c[3] * u, -2.0, 1e-9);
}

TEST(RoadSpline, NoisyCircleIsSmoothedWithinItsTolerance)
{
    const double R = 50.0, noise = 0.1;
    const int n = 37;
    std::vector<double> pts(2 * n);
    for (int i = 0; i < n; ++i) {
        // Points 5 degrees apart run along the upper half circle from (50, 0) to (-50, 0). The
        // disturbance is radial and computed from a sine rather than drawn at random, so each run
        // sees the same data.
        double a = pi * i / (n - 1), r = R + noise * std::sin(7.0 * i);
        pts[2 * i] = r * std::cos(a);
        pts[2 * i + 1] = r * std::sin(a);
    }
    // Directions of travel at the two ends: straight up at angle 0 and straight down at angle pi.
    const double d0[2] = {0, 1}, d1[2] = {0, -1};
    // The vector stores x and y alternately, which is the layout of n rows of two doubles that the
    // constructor takes.
    auto *p = reinterpret_cast<const double(*)[2]>(pts.data());
    double *w = roadGetWeightFactor(n, 0.2);
    Spline2D smooth(Spline2DNew(n, p, 7, 5, w, d0, d1));
    // The weights belong to the caller, and the spline is evaluated after they are gone, so it
    // must not keep a pointer to them.
    free(w);
    ASSERT_NE(smooth.sp, nullptr);
    double L = Spline2DLength(smooth.sp), worst = 0.0;
    for (double s = 0.0; s <= L; s += 0.1) {
        double xy[2];
        ASSERT_GE(Spline2DCalc(smooth.sp, xy, nullptr, s), 0);
        worst = std::fmax(worst, std::fabs(std::hypot(xy[0], xy[1]) - R));
    }
    // The raw points stray from the circle by almost the full 0.1, so a bound of 0.08 can only be
    // met if the curve really smooths them.
    EXPECT_LT(worst, 0.8 * noise);
    EXPECT_NEAR(L, pi * R, 0.001 * pi * R);

    // The interpolating spline passes every noisy point instead.
    Spline2D exact(Spline2DNew(n, p, 2, 0, nullptr, d0, d1));
    ASSERT_NE(exact.sp, nullptr);
    for (int i = 0; i < n; ++i) {
        double xy[2];
        Spline2DCalc(exact.sp, xy, nullptr, exact.sp->s[i]);
        EXPECT_NEAR(xy[0], pts[2 * i], 1e-9);
        EXPECT_NEAR(xy[1], pts[2 * i + 1], 1e-9);
    }
}

TEST(RoadSpline, PlanarParametrisationByChordsAndArcs)
{
    const double pts[3][2] = {{0, 0}, {1, 1}, {2, 0}};
    double s[3];
    const double x[] = {0, 1, 2}, y[] = {0, 1, 0};
    // Mode 0 adds up chord lengths and mode 1 adds up arcs. The three points lie on a circle of
    // radius 1 about (1, 0), so the first step is 1.414 as a chord and 1.571 as an arc.
    ASSERT_EQ(roadCalc2DParametrization(3, x, y, 0, s), 0);
    EXPECT_DOUBLE_EQ(s[1], std::sqrt(2.0));
    EXPECT_DOUBLE_EQ(s[2], 2.0 * std::sqrt(2.0));
    ASSERT_EQ(roadCalc2DParametrization(3, x, y, 1, s), 0);
    EXPECT_NEAR(s[1], pi / 2.0, 1e-12); // the quarter circle through the three points
    EXPECT_NEAR(s[2], pi, 1e-12);

    // A closed polygon on a circle takes its wrapped neighbours: every chord becomes its arc.
    const int n = 9;
    double cx[n], cy[n], cs[n];
    for (int i = 0; i < n; ++i) {
        cx[i] = 3.0 * std::cos(2 * pi * i / 8);
        cy[i] = 3.0 * std::sin(2 * pi * i / 8);
    }
    // The closing point is copied, not computed, because sin(2 pi) does not round to exactly zero.
    // Each step must then be an arc of 3 * 2 pi / 8 = 2.356, where the chord would be only 2.296.
    cx[8] = cx[0];
    cy[8] = cy[0];
    ASSERT_EQ(roadCalc2DParametrization(n, cx, cy, 1, cs), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(cs[i + 1] - cs[i], 3.0 * 2 * pi / 8, 1e-9) << i;

    // Points do not have to be identical to be refused as duplicates: gaps of 1e-10 here and 5e-10
    // below are already too small for a usable parameter step.
    const double twice[] = {0, 1, 1 + 1e-10}, flat[] = {0, 0, 0};
    EXPECT_EQ(roadCalc2DParametrization(3, twice, flat, 0, s), -1);
    const double dup[3][2] = {{0, 0}, {1, 0}, {1, 5e-10}};
    EXPECT_EQ(Spline2DNew(3, dup, 2, 0, nullptr, nullptr, nullptr), nullptr);
    // End directions may be null even for kind 2. The length equals pi because the parameter is
    // built from arcs (mode 1).
    Spline2D sp(Spline2DNew(3, pts, 2, 1, nullptr, nullptr, nullptr));
    ASSERT_NE(sp.sp, nullptr);
    EXPECT_NEAR(Spline2DLength(sp.sp), pi, 1e-12);
}

TEST(RoadSpline, PlanarEvaluationAtTheEndsAndOutside)
{
    const double pts[4][2] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
    const double east[2] = {1, 0};
    Spline2D line(Spline2DNew(4, pts, 2, 0, nullptr, east, east));
    ASSERT_NE(line.sp, nullptr);
    double xy[2], t[2];
    EXPECT_EQ(Spline2DCalc(line.sp, xy, t, 0.0), 0);
    EXPECT_EQ(xy[0], 0.0);
    EXPECT_NEAR(t[0], 1.0, 1e-12);
    // The end of the range belongs to the last piece: four nodes make pieces 0 to 2, and s = 30
    // answers 2, not 3.
    EXPECT_EQ(Spline2DCalc(line.sp, xy, t, 30.0), 2);
    EXPECT_NEAR(xy[0], 30.0, 1e-12);
    // The range has a small tolerance: 5e-10 before the start still counts as piece 0, while 2e-9
    // past the end is refused. NaN needs care in any range test, since it compares false with both
    // limits.
    EXPECT_EQ(Spline2DCalc(line.sp, xy, t, 30.0 + 2e-9), -1);
    EXPECT_EQ(Spline2DCalc(line.sp, xy, t, -5e-10), 0);
    EXPECT_EQ(Spline2DCalc(line.sp, xy, t, NAN), -1);
    for (double s : {3.0, 15.0, 27.0}) {
        ASSERT_GE(Spline2DCalc(line.sp, xy, t, s), 0);
        EXPECT_NEAR(t[0], 1.0, 1e-12);
        EXPECT_NEAR(t[1], 0.0, 1e-12);
        // On a straight stretch the curvature is 0 and no side is the inner one, so the normal
        // comes back non-finite. Callers must look at kappa before using the normal. The start
        // value of -1 shows that the zero was really written.
        double normal[3], kappa = -1;
        Spline2DGetNormVecAndCurvature(line.sp, normal, &kappa, s);
        EXPECT_EQ(kappa, 0.0);
        EXPECT_FALSE(std::isfinite(normal[0]));
    }
    double curvature = 1;
    calcSpline2Dline_2(line.sp, xy, t, 1, &curvature, 12.0);
    EXPECT_EQ(curvature, 0.0);
    EXPECT_EQ(Spline2DNodeCount(line.sp), 4);
    tRoadSpline2D *none = nullptr;
    // A null planar spline answers 1 here, whereas SplineDelete answers -1 for its null.
    EXPECT_EQ(Spline2DDelete(&none), 1);
}

TEST(RoadSpline, CircleSplineKnowsItsCurvatureAndNormal)
{
    const int n = 25;
    std::vector<double> pts(2 * n);
    for (int i = 0; i < n; ++i) {
        pts[2 * i] = 20.0 * std::cos(pi * i / (n - 1));
        pts[2 * i + 1] = 20.0 * std::sin(pi * i / (n - 1));
    }
    const double d0[2] = {0, 1}, d1[2] = {0, -1};
    Spline2D arc(Spline2DNew(n, reinterpret_cast<const double(*)[2]>(pts.data()), 2, 5, nullptr, d0, d1));
    ASSERT_NE(arc.sp, nullptr);
    // Kind 5 re-parametrises by sampled piece length: the parameter is close to the arc length.
    EXPECT_NEAR(Spline2DLength(arc.sp), 20.0 * pi, 0.01);
    double xy[2], normal[3], kappa = 0, t[2], signedK = 0;
    // Half of the length 20 pi is the top of the arc, near (0, 20), where the normal towards the
    // centre is (0, -1).
    Spline2DCalc(arc.sp, xy, nullptr, 10.0 * pi);
    Spline2DGetNormVecAndCurvature(arc.sp, normal, &kappa, 10.0 * pi);
    EXPECT_NEAR(kappa, 1.0 / 20.0, 1e-3);
    EXPECT_NEAR(normal[0], -xy[0] / 20.0, 1e-3); // towards the centre
    EXPECT_NEAR(normal[1], -xy[1] / 20.0, 1e-3);
    // This call gives the curvature a sign, positive for a left bend, while the one above gives a
    // magnitude and leaves the side to the normal.
    calcSpline2Dline_2(arc.sp, xy, t, 1, &signedK, 10.0 * pi);
    EXPECT_NEAR(signedK, 1.0 / 20.0, 1e-3); // a left bend

    int idx = -1;
    // The arc's curvature is about 0.05, so a limit of 0.06 is kept (0) and one of 0.04 is
    // exceeded (1). The index is 0 because the very first sample is already over the limit. A step
    // of 0 could not advance and is refused.
    EXPECT_EQ(checkSpline2DCurvature(arc.sp, normal, &kappa, &idx, 0.5, 0.06), 0);
    EXPECT_EQ(checkSpline2DCurvature(arc.sp, normal, &kappa, &idx, 0.5, 0.04), 1);
    EXPECT_EQ(idx, 0);
    EXPECT_EQ(checkSpline2DCurvature(arc.sp, normal, &kappa, &idx, 0.0, 0.04), -1);
}

TEST(RoadSpline, PointGeneratorsSampleTheCurve)
{
    const double pts[3][2] = {{0, 0}, {5, 0}, {10, 0}};
    Spline2D line(Spline2DNew(3, pts, 0, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(line.sp, nullptr);
    double fixN[3][2];
    // With L = 10 and N = 3, sample 1 lies at 10 / 4 = 2.5. The last slot holds the end point 10,
    // not the 5 that the same spacing would give.
    ASSERT_EQ(calcSpline2DlinePtsFixN(line.sp, 3, fixN), 0);
    EXPECT_NEAR(fixN[1][0], 2.5, 1e-12); // k L / (N + 1)
    EXPECT_NEAR(fixN[2][0], 10.0, 1e-12);
    EXPECT_EQ(calcSpline2DlinePtsFixN(line.sp, 0, fixN), -1);

    int count = 0;
    double(*dt)[2] = nullptr;
    // A step of 3 does not divide 10, so three intervals of 10 / 3 are used, giving four points
    // with both ends included. The buffer is allocated by the call and has to be freed by the
    // caller.
    ASSERT_EQ(calcSpline2DlinePtsFixDT(line.sp, &count, &dt, 3.0), 0);
    ASSERT_EQ(count, 4);
    EXPECT_NEAR(dt[1][0], 10.0 / 3.0, 1e-12); // step adjusted to divide the length
    EXPECT_NEAR(dt[3][0], 10.0, 1e-12);
    free(dt);
    EXPECT_EQ(calcSpline2DlinePtsFixDT(line.sp, &count, &dt, 0.0), -1);

    double idxPts[8][2];
    ASSERT_EQ(calcSpline2DlinePtsIdx(line.sp, 1, 8, &count, idxPts, 2.0, 0.5), 0);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(idxPts[1][0], 7.0, 1e-12);
    EXPECT_EQ(calcSpline2DlinePtsIdx(line.sp, 1, 1, &count, idxPts, 0.5, 0.0), -1);
    // Three nodes make only pieces 0 and 1, so piece 2 is refused.
    EXPECT_EQ(calcSpline2DlinePtsIdx(line.sp, 2, 8, &count, idxPts, 2.0, 0.0), -1);

    const double x[] = {0, 1, 2}, y[] = {0, 1, 4};
    Spline1D sp(SplineNew(3, x, y, 0, nullptr, 0, 0));
    double *buf = static_cast<double *>(malloc(8));
    // The one-dimensional version reports the number of samples, 2 / 0.5 + 1 = 5, but sets the
    // buffer pointer to null. Callers must not read samples through it.
    ASSERT_EQ(calcSplinePtsFixDT(sp.sp, &count, &buf, 0.5), 0);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(buf, nullptr);
    double vals[2];
    ASSERT_EQ(calcSplinePtsFixN(sp.sp, 2, vals), 0);
    EXPECT_NEAR(vals[1], 4.0, 1e-12);
}

TEST(RoadSpline, SpatialSplinePassesItsPointsAndParametrisesByPlaneOrSpace)
{
    double pts[6][3];
    for (int i = 0; i < 6; ++i) {
        pts[i][0] = std::cos(i * 0.5);
        pts[i][1] = std::sin(i * 0.5);
        pts[i][2] = 0.3 * i;
    }
    // The points lie on a helix of radius 1 that rises 0.3 per step of 0.5 rad. These are its end
    // directions, taken at angles 0 and 2.5.
    const double up[3] = {0, 1, 0.3}, on[3] = {-std::sin(2.5), std::cos(2.5), 0.3};
    tRoadSpline3D *space = Spline3DNew(6, pts, 2, 0, nullptr, up, on);
    tRoadSpline3D *plane = Spline3DNew(6, pts, 2, 2, nullptr, nullptr, nullptr);
    ASSERT_NE(space, nullptr);
    ASSERT_NE(plane, nullptr);
    // One step is 2 sin(0.25) = 0.495 in the plane and sqrt(0.495^2 + 0.3^2) = 0.579 in space.
    // Mode 0 must use the spatial length and mode 2 the planar one, leaving height out of the
    // parameter.
    double chord = std::sqrt(std::pow(2 * std::sin(0.25), 2) + 0.09);
    EXPECT_NEAR(space->s[1], chord, 1e-12);
    EXPECT_NEAR(plane->s[1], 2 * std::sin(0.25), 1e-12);
    for (int i = 0; i < 6; ++i) {
        double p[3], t[3];
        ASSERT_GE(Spline3DCalc(space, p, t, space->s[i]), 0);
        EXPECT_NEAR(p[2], 0.3 * i, 1e-12);
        EXPECT_NEAR(std::hypot(std::hypot(t[0], t[1]), t[2]), 1.0, 1e-12);
    }
    int count = 0;
    double(*samples)[3] = nullptr;
    ASSERT_EQ(calcSpline3DlinePtsFixDT(space, &count, &samples, 0.5), 0);
    EXPECT_NEAR(samples[count - 1][2], 1.5, 1e-12);
    free(samples);
    Spline3DDelete(&space);
    Spline3DDelete(&plane);
    // Deleting also clears the caller's pointer, which is why the address is passed.
    EXPECT_EQ(space, nullptr);
}

TEST(RoadSplineFront, WeightsFromOneSmoothingFactor)
{
    struct Case {
        double q, inner;
    } cases[] = {{0.5, 5.12e-7}, {0.0, 1e9}, {1.0, 1e-9}, {1.0 - 5e-10, 1e-9}, {2.0, 1e-9}};
    for (const Case &c : cases) {
        double *w = roadGetWeightFactor(5, c.q);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w[0], 1e8);
        EXPECT_EQ(w[4], 1e8);
        for (int i = 1; i < 4; ++i)
            EXPECT_DOUBLE_EQ(w[i], c.inner) << c.q;
        free(w);
    }
    EXPECT_EQ(roadGetWeightFactor(0, 0.5), nullptr);
}

TEST(RoadSplineFront, ParametersOfAPointList)
{
    const double two[2][2] = {{1, 1}, {4, 5}};
    // Two points are accepted here although SplineNew refuses two nodes. The parameter is their
    // distance, sqrt(3^2 + 4^2) = 5, and the caller frees the array.
    double *s = roadGetSParametrizationForXY(2, two, nullptr, nullptr, 0.0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s[0], 0.0);
    EXPECT_EQ(s[1], 5.0);
    free(s);

    // Four points and a smoothing factor: still the clamped spline, smoothing needs five.
    const double four[4][2] = {{0, 0}, {3, 1}, {6, 0}, {9, 1}};
    double *smoothed = roadGetSParametrizationForXY(4, four, nullptr, nullptr, 0.5);
    double *clamped = roadGetSParametrizationForXY(4, four, nullptr, nullptr, 0.0);
    ASSERT_NE(smoothed, nullptr);
    ASSERT_NE(clamped, nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(smoothed[i], clamped[i]);
    free(smoothed);
    free(clamped);
    const double dup[3][2] = {{0, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(roadGetSParametrizationForXY(3, dup, nullptr, nullptr, 0.0), nullptr);
    EXPECT_EQ(roadGetSParametrizationForXY(1, dup, nullptr, nullptr, 0.0), nullptr);
}

TEST(RoadSplineFront, PointListBecomesNodePiecesAndAnEndRay)
{
    RoadHolder h;
    tRoadList nodes;
    roadListInit(&nodes, ROAD_LIST_NODE2D, -1, 32);
    tRefLineNode start;
    memset(&start, 0, sizeof(start));
    start.h.id = -1;
    start.x[0] = 100.0;
    start.y[0] = 50.0;
    // The list already holds a node at (100, 50) with s = 20. The points below start at (0, 0) and
    // are taken relative to that node, which becomes the first piece.
    roadListAddElement(h.get(), &nodes, &start, -1, 20.0);

    const int n = 5;
    double pts[n][2];
    for (int i = 0; i < n; ++i) {
        pts[i][0] = 10.0 * std::sin(i * 0.3);
        pts[i][1] = 10.0 * (1 - std::cos(i * 0.3));
    }
    // The points lie on a circle of radius 10, and the end direction is given with length 2 on
    // purpose: the end ray must come out with the unit direction (cos 1.2, sin 1.2).
    double dir0[2] = {1, 0}, dir1[2] = {2 * std::cos(1.2), 2 * std::sin(1.2)};
    const double range[2] = {-4.0, 4.0};
    ASSERT_EQ(roadGetNode2DListCoefficients(h.get(), pts, nullptr, 2, 5, nullptr, 0.0, n, 0, range, dir0, dir1, &nodes),
              0);
    // Five points give four cubic pieces plus one straight ray from the last point, so the count
    // equals n.
    ASSERT_EQ(nodes.count, n);
    auto *first = static_cast<tRefLineNode *>(roadListGetElement(&nodes, 0));
    EXPECT_EQ(first->h.s, 20.0);
    EXPECT_NEAR(first->x[0], 100.0, 1e-12);
    // The loop compares the joints between the four cubic pieces only. Each piece, evaluated at
    // its own length, must land on the start of the next.
    for (int i = 0; i + 1 < n - 1; ++i) {
        auto *a = static_cast<tRefLineNode *>(roadListGetElement(&nodes, i));
        auto *b = static_cast<tRefLineNode *>(roadListGetElement(&nodes, i + 1));
        double u = a->h.len;
        EXPECT_NEAR(((a->x[3] * u + a->x[2]) * u + a->x[1]) * u + a->x[0], b->x[0], 1e-9);
        EXPECT_NEAR(((a->y[3] * u + a->y[2]) * u + a->y[1]) * u + a->y[0], b->y[0], 1e-9);
        EXPECT_EQ(a->tMin, -4.0);
        // The normal is the tangent turned left, (-y', x'), so its x coefficients are the negated
        // derivative of y.
        EXPECT_EQ(a->nx[0], -a->y[1]);
    }
    auto *ray = static_cast<tRefLineNode *>(roadListGetElement(&nodes, n - 1));
    EXPECT_NEAR(ray->x[0], 100.0 + pts[n - 1][0], 1e-12);
    EXPECT_NEAR(ray->x[1], std::cos(1.2), 1e-12);
    EXPECT_NEAR(ray->ny[0], std::cos(1.2), 1e-12);
    // The limits are inverted, tMin above tMax, so no lateral position falls within the ray.
    EXPECT_EQ(ray->tMin, 1e9);
    EXPECT_EQ(ray->tMax, -1e9);
    EXPECT_EQ(ray->x[2], 0.0);

    // pts holds only five rows, so the excessive count must be refused before the points are read.
    EXPECT_EQ(roadGetNode2DListCoefficients(h.get(), pts, nullptr, 2, 5, nullptr, 0.0, ROAD_SPLINE_MAXNODES + 1, 0,
                                            range, dir0, dir1, &nodes),
              -1);
    // A list that refuses the pieces: the computation reports it instead of claiming success.
    tRoadList refusing = nodes;
    // Only the type of the copy changes. The same points were accepted above, so the failure can
    // come from the list alone, and its count has to stay as it was.
    refusing.type = 0;
    EXPECT_EQ(
        roadGetNode2DListCoefficients(h.get(), pts, nullptr, 2, 5, nullptr, 0.0, n, 0, range, dir0, dir1, &refusing),
        -1);
    EXPECT_EQ(refusing.count, n);
    // The list is a local variable, so its elements are released by hand while the road that h
    // holds still exists.
    roadListDeleteElementList(h.get(), &nodes);
}

} // namespace
