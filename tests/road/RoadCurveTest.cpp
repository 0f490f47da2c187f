// Curve numerics: cubic pieces from end values and slopes, Bezier control values, moving,
// scaling, mirroring, extreme values, the planar piece between two nodes and the polynomial fit.
#include "Road.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

void expectPiece(const double *got, std::initializer_list<double> want, double tol = 1e-12)
{
    int k = 0;
    for (double w : want) {
        EXPECT_NEAR(got[k], w, tol) << "coefficient " << k;
        ++k;
    }
}

double horner(const double *c, double u)
{
    return ((c[3] * u + c[2]) * u + c[1]) * u + c[0];
}

TEST(RoadCurve, HermitePieceAndBezierDescribeTheSameCubic)
{
    tRoadCubicCoeff c;
    roadGet1DCPCoeff(c, 0, 1, 1, 1);
    expectPiece(c, {0, 1, 0, 0});
    roadGet1DCPCoeff(c, 2, -1, 0.5, 3);
    EXPECT_DOUBLE_EQ(horner(c, 0), 2);
    EXPECT_DOUBLE_EQ(horner(c, 1), -1);
    EXPECT_DOUBLE_EQ(c[1] + 2 * c[2] + 3 * c[3], 3);

    tRoadBezierCtrl b;
    roadGet1DCubicBezier(b, 2, -1, 0.5, 3);
    for (double u : {0.0, 0.3, 0.8, 1.0, 1.5})
        EXPECT_NEAR(roadCalc1DBezier(b, u), horner(c, u), 1e-12) << u;
    tRoadCubicCoeff fromBezier;
    roadBezier2Poly(b, fromBezier);
    expectPiece(fromBezier, {c[0], c[1], c[2], c[3]});
    tRoadBezierCtrl back;
    roadPoly2Bezier(fromBezier, back);
    expectPiece(back, {b[0], b[1], b[2], b[3]});

    const tRoadBezierCtrl ramp = {0, 1, 2, 3};
    roadBezier2Poly(ramp, c);
    expectPiece(c, {0, 3, 0, 0});

    double p0[2] = {0, 1}, p1[2] = {4, 3}, t0[2] = {1, 0}, t1[2] = {0, 2};
    tRoadCubicCoeff plane[2];
    roadGet2DCPCoeff(p0, p1, t0, t1, plane);
    EXPECT_DOUBLE_EQ(horner(plane[1], 1.0), 3.0);
    tRoadBezierCtrl ctrl[2];
    roadGet2DCubicBezier(p0, p1, t0, t1, ctrl);
    double xy[2];
    roadCalc2DBezier(ctrl[0], ctrl[1], xy, 0.4);
    EXPECT_NEAR(xy[0], horner(plane[0], 0.4), 1e-12);
    EXPECT_NEAR(xy[1], horner(plane[1], 0.4), 1e-12);
    EXPECT_EQ(road2DCPDoIntersect(), 0);
}

TEST(RoadCurve, MoveScaleAndMirrorPieces)
{
    const double cube[4] = {0, 0, 0, 1};
    double out[4];
    ASSERT_EQ(RoadMovePolynom(3, cube, out, 2.0, 0.0), 0);
    expectPiece(out, {-8, 12, -6, 1});
    const double line[2] = {0, 1};
    ASSERT_EQ(RoadMovePolynom(1, line, out, 2.0, 0.0), 0);
    EXPECT_EQ(out[0], 2.0); // degree 1 shifts the other way
    EXPECT_EQ(RoadMovePolynom(4, cube, out, 2.0, 0.0), -1);
    double same[4] = {1, 2, 3, 4};
    ASSERT_EQ(RoadMovePolynom(3, same, same, 1e-12, 5.0), 0);
    expectPiece(same, {6, 2, 3, 4});

    double ones[4] = {1, 1, 1, 1};
    RoadScalePolynom(3, ones, ones, 2.0, 1.0);
    expectPiece(ones, {1, 0.5, 0.25, 0.125});
    const double ramp[4] = {0, 1, 0, 0};
    RoadMirrorPolynom(3, ramp, out, 10.0);
    expectPiece(out, {10, -1, 0, 0});
    // The mirrored cubic at u equals the original at L - u.
    const double p[4] = {1, -2, 0.5, 0.25};
    RoadMirrorPolynom(3, p, out, 3.0);
    for (double u : {0.0, 1.0, 2.5})
        EXPECT_NEAR(horner(out, u), horner(p, 3.0 - u), 1e-12);
}

TEST(RoadCurve, ExtremaOfAPieceOnItsInterval)
{
    // A case a line: each comment belongs to its case.
    // clang-format off
    struct Case {
        double c[4];
        double length, min, max;
    } cases[] = {
        {{0, 0, 1, 0}, 2, 0, 4},
        {{0, -3, 0, 1}, 2, -2, 2},
        {{5, 0, 0, 0}, 3, 5, 5},
        {{1, -2, 0, 0}, 3, -5, 1},
        {{0, 0, -1, 0}, 2, -4, 0},
        {{0, 3, -3, 1}, 2, 0, 2},   // stationary point at u = 1 is a saddle
    };
    // clang-format on
    for (const Case &k : cases) {
        double lo = NAN, hi = NAN;
        ASSERT_EQ(RoadGetCubicPolynomExtrema(k.c, &lo, &hi, k.length), 0);
        EXPECT_NEAR(lo, k.min, 1e-12);
        EXPECT_NEAR(hi, k.max, 1e-12);
    }
}

TEST(RoadCurve, PlanarPieceBetweenTwoNodesRunsOverItsLength)
{
    tRoadNode2D node;
    memset(&node, 0, sizeof(node));
    double p0[2] = {0, 0}, p1[2] = {10, 0}, d0[2] = {3, 0}, d1[2] = {1, 0};
    EXPECT_NEAR(roadGetNode2DCoefficients(p0, p1, d0, d1, 1, &node), 10.0, 1e-12);
    EXPECT_EQ(d0[0], 1.0); // directions are normalised in place
    expectPiece(node.x, {0, 1, 0, 0});
    expectPiece(node.y, {0, 0, 0, 0});
    EXPECT_NEAR(node.h.len, 10.0, 1e-12);
    EXPECT_NEAR(node.ny[0], 1.0, 1e-12);

    // A bend: the length is the polyline through 4 points per metre of chord, longer than
    // the chord, and the rescaled piece still ends at the end node.
    double q1[2] = {10, 10}, up[2] = {0, 1}, east[2] = {1, 0};
    double L = roadGetNode2DCoefficients(p0, q1, east, up, 1, &node);
    EXPECT_GT(L, std::sqrt(200.0));
    EXPECT_LT(L, 10.0 * 3.14159265358979 / 2.0);
    EXPECT_NEAR(horner(node.x, L), 10.0, 1e-9);
    EXPECT_NEAR(horner(node.y, L), 10.0, 1e-9);
    EXPECT_EQ(node.ny[1], 2.0 * node.x[2]);

    // A chord under 0.25 m keeps the unit parameter.
    double near[2] = {0.1, 0};
    d0[0] = 1;
    EXPECT_EQ(roadGetNode2DCoefficients(p0, near, d0, d1, 1, &node), 1.0);
    EXPECT_NEAR(horner(node.x, 1.0), 0.1, 1e-15);
    double same[2] = {0, 0};
    EXPECT_EQ(roadGetNode2DCoefficients(p0, same, d0, d1, 1, &node), 1.0);
}

TEST(RoadCurve, BezierCurveToPlanarRecordAndBack)
{
    const tRoadBezierCtrl cx = {0, 1, 2, 3}, cy = {0, 0, 0, 0};
    tRoadNode2D node;
    memset(&node, 0, sizeof(node));
    node.h.sRef = 5;
    road2DBezier2Poly(cx, cy, &node);
    EXPECT_EQ(node.h.len, 3.0);
    expectPiece(node.x, {0, 1, 0, 0});
    EXPECT_EQ(node.tMin, -1e9);
    EXPECT_EQ(node.tMax, 1e9);
    EXPECT_EQ(node.h.sRef, 0);
    tRoadBezierCtrl bx, by;
    road2DPoly2Bezier(&node, bx, by);
    expectPiece(bx, {0, 1, 2, 3});
    expectPiece(by, {0, 0, 0, 0});
}

TEST(RoadCurve, TwoIntervalClampedSplineHoldsAParabola)
{
    const double a[2] = {0, 0}, b[2] = {1, 1}, c[2] = {3, 9};
    tRoadCubicCoeff c1, c2;
    get2CPCoeff(a, b, c, c1, c2, 0.0, 6.0);
    expectPiece(c1, {0, 0, 1, 0});
    expectPiece(c2, {1, 2, 1, 0});
}

TEST(RoadCurve, LeastSquaresPolynomialFit)
{
    const double line[3][3] = {{0, 1, 0}, {1, 3, 0}, {2, 5, 0}};
    double coeff[5];
    ASSERT_EQ(roadDiscretePolynomEstimation(1, 3, line, coeff), 0);
    expectPiece(coeff, {1, 2, 0, 0}, 1e-12);
    EXPECT_EQ(coeff[4], 0.0);

    double quartic[9][3];
    for (int i = 0; i < 9; ++i) {
        double x = i * 0.5 - 2.0;
        quartic[i][0] = x;
        quartic[i][1] = 1 - x + 0.5 * x * x - 0.25 * x * x * x + 0.125 * x * x * x * x;
        quartic[i][2] = 99;
    }
    ASSERT_EQ(roadDiscretePolynomEstimation(4, 9, quartic, coeff), 0);
    expectPiece(coeff, {1, -1, 0.5, -0.25}, 1e-9);
    EXPECT_NEAR(coeff[4], 0.125, 1e-9);

    // Least squares, not interpolation: a line through three points off a line.
    const double scatter[3][3] = {{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
    ASSERT_EQ(roadDiscretePolynomEstimation(1, 3, scatter, coeff), 0);
    expectPiece(coeff, {1.0 / 3.0, 0, 0, 0}, 1e-12);
    EXPECT_EQ(roadDiscretePolynomEstimation(5, 3, line, coeff), -1);
    EXPECT_EQ(roadDiscretePolynomEstimation(1, 201, line, coeff), -1);

    // Too few points for the degree, or points that do not spread in x: an error, not
    // coefficients that are no numbers.
    EXPECT_EQ(roadDiscretePolynomEstimation(3, 3, line, coeff), -1);
    EXPECT_EQ(roadDiscretePolynomEstimation(2, 2, line, coeff), -1);
    EXPECT_EQ(roadDiscretePolynomEstimation(0, 0, line, coeff), -1);
    const double stacked[3][3] = {{1, 0, 0}, {1, 2, 0}, {1, 4, 0}};
    EXPECT_EQ(roadDiscretePolynomEstimation(1, 3, stacked, coeff), -1);
    ASSERT_EQ(roadDiscretePolynomEstimation(0, 3, stacked, coeff), 0);
    EXPECT_EQ(coeff[0], 2.0);
}

} // namespace
