// Numerical utilities: Gauss-Jordan inverse, the nonlinear solver m_refal and its result codes, its
// variant for stiff systems, and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MathUtils.h"

namespace {

TEST(MathUtils, GaussJordanInverse)
{
    int perm[3];
    double swap[] = {0, 1, 1, 0}, inv[9];
    EXPECT_EQ(m_gaujor_inv2(2, swap, inv, perm), 0);
    EXPECT_EQ(inv[0], 0);
    EXPECT_EQ(inv[1], 1);
    EXPECT_EQ(inv[2], 1);
    EXPECT_EQ(inv[3], 0);

    double singular[] = {1, 2, 2, 4};
    EXPECT_EQ(m_gaujor_inv2(2, singular, inv, perm), 1);
    double zero[9] = {};
    EXPECT_EQ(m_gaujor_inv2(3, zero, inv, perm), 3);

    // A matrix whose largest elements force row and column exchanges.
    const double A[] = {1, 2, 10, 0, 7, 1, 3, 1, 2};
    double work[9];
    std::copy(A, A + 9, work);
    ASSERT_EQ(m_gaujor_inv2(3, work, inv, perm), 0);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double s = 0;
            for (int k = 0; k < 3; ++k)
                s += A[r * 3 + k] * inv[k * 3 + c];
            EXPECT_NEAR(s, r == c ? 1 : 0, 1e-12) << r << "," << c;
        }
}

struct Calls {
    int count = 0;
};

// Circle x^2 + y^2 = 4 cut by the line y = x: root (sqrt 2, sqrt 2) from (1, 0.5).
int circleAndLine(const double *x, double *f, void *data)
{
    static_cast<Calls *>(data)->count++;
    f[0] = x[0] * x[0] + x[1] * x[1] - 4;
    f[1] = x[0] - x[1];
    return 0;
}

TEST(Refal, SolvesASmallNonlinearSystem)
{
    double x[2] = {1, 0.5}, work[2 * 4 + 5 * 2];
    int perm[2];
    Calls calls;
    EXPECT_EQ(m_refal(2, circleAndLine, x, work, perm, &calls, 1e-12), 0);
    EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-6);
    EXPECT_LT(calls.count, 200);
}

// Three coupled transcendental equations; (0.4, 0.7, 0.3) is one of their roots.
int threeEquations(const double *x, double *f, void *)
{
    f[0] = std::sin(x[0]) + x[1] * x[1] - (std::sin(0.4) + 0.49);
    f[1] = x[0] * x[2] - 0.12;
    f[2] = std::exp(x[2]) - 2 * x[1] - (std::exp(0.3) - 1.4);
    return 0;
}

TEST(Refal, SolvesThreeCoupledEquations)
{
    double x[3] = {0.5, 0.5, 0.5}, work[2 * 9 + 5 * 3], f[3];
    int perm[3];
    EXPECT_EQ(m_refal(3, threeEquations, x, work, perm, nullptr, 1e-14), 0);
    threeEquations(x, f, nullptr);
    for (double v : f)
        EXPECT_NEAR(v, 0, 1e-6);
}

int floorAt(const double *x, double *f, void *data)
{
    f[0] = x[0] * x[0] + *static_cast<double *>(data);
    return 0;
}

TEST(Refal, ResultCodes)
{
    double work[2 + 5], x;
    int perm[1];
    struct Case {
        double floor;
        int code;
    } cases[] = {{0.005, -3}, {0.05, -2}, {0.5, -1}, {5, 3}, {5e-4, -4}, {5e-5, -5}};
    for (const Case &c : cases) {
        x = 1;
        double fl = c.floor;
        EXPECT_EQ(m_refal(1, floorAt, &x, work, perm, &fl, 1e-10), c.code) << "residual floor " << c.floor;
        EXPECT_NEAR(x, 0, 1e-3);
    }
}

int constantResidual(const double *, double *f, void *data)
{
    static_cast<Calls *>(data)->count++;
    f[0] = 1;
    f[1] = -1;
    return 0;
}

TEST(Refal, UnusableJacobianGivesOne)
{
    double x[2] = {3, 4}, work[2 * 4 + 5 * 2];
    int perm[2];
    Calls calls;
    EXPECT_EQ(m_refal(2, constantResidual, x, work, perm, &calls, 1e-10), 1);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 4);
    EXPECT_EQ(calls.count, 1 + 10 * 2);
}

TEST(Refal, ConvergedStartIsKept)
{
    double x = 1e-9, work[7];
    int perm[1];
    double none = 0;
    // The residual 1e-18 is below sqrt(1e-14) = 1e-7 even with tolerance 0.
    EXPECT_EQ(m_refal(1, floorAt, &x, work, perm, &none, 0), 0);
    EXPECT_EQ(x, 1e-9);
    // With tolerance 0 the floor is 1e-14: a residual of 1e-6 is not converged yet.
    x = 1e-3;
    EXPECT_EQ(m_refal(1, floorAt, &x, work, perm, &none, 0), 0);
    EXPECT_LT(x * x, 1e-7);
}

// A bar of length 2a held at its ends by bushings of stiffness k to the ground points (-a, 0) and
// (a, 0), loaded at its middle by a force F and a moment M; the unknowns are its centre and its
// angle. With linear bushings its equilibrium by hand: x = Fx / 2k, y = Fy / 2k, sin(angle) =
// M / (2 k a^2). A progressive bushing (as rubber is) stiffens with its deflection d by the factor
// 1 + (d / hardening)^2.
struct HeldBar {
    double k, hardening = 0, a = 0.2, F[2] = {3000, -5000}, M = 40;
    int calls = 0;
};

int heldBar(const double *q, double *f, void *data)
{
    HeldBar &b = *static_cast<HeldBar *>(data);
    b.calls++;
    const double c = std::cos(q[2]), s = std::sin(q[2]);
    const double r[2][2] = {{-b.a * c, -b.a * s}, {b.a * c, b.a * s}}, g[2] = {-b.a, b.a};
    f[0] = b.F[0];
    f[1] = b.F[1];
    f[2] = b.M;
    for (int e = 0; e < 2; e++) {
        const double d[2] = {q[0] + r[e][0] - g[e], q[1] + r[e][1]};
        const double gain = b.hardening > 0 ? 1 + (d[0] * d[0] + d[1] * d[1]) / (b.hardening * b.hardening) : 1;
        const double F[2] = {-b.k * gain * d[0], -b.k * gain * d[1]};
        f[0] += F[0];
        f[1] += F[1];
        f[2] += r[e][0] * F[1] - r[e][1] * F[0];
    }
    return 0;
}

TEST(RefalScaled, SolvesStiffSystemsToTheirOwnAccuracy)
{
    // From bushings of a soft rubber to a nearly rigid mount: linear, the unknowns as the hand
    // solution has them; progressive, stiffening over a tenth of a millimetre (the fixed difference
    // step of m_refal, 1e-3, reaches ten times across that and gives up), converged.
    for (double k : {1e5, 1e6, 1e7, 1e8, 1e9}) {
        SCOPED_TRACE(k);
        HeldBar b;
        b.k = k;
        double q[3] = {0, 0, 0}, work[2 * 9 + 5 * 3], f[3];
        int perm[3];
        ASSERT_EQ(m_refal_scaled(3, heldBar, q, work, perm, &b, 1e-6, 0.1), 0);
        const double x = b.F[0] / (2 * k), y = b.F[1] / (2 * k), angle = std::asin(b.M / (2 * k * b.a * b.a));
        EXPECT_NEAR(q[0], x, 1e-4 * std::fabs(x) + 1e-10);
        EXPECT_NEAR(q[1], y, 1e-4 * std::fabs(y) + 1e-10);
        EXPECT_NEAR(q[2], angle, 1e-4 * angle + 1e-10);
        EXPECT_LT(b.calls, 60);

        HeldBar p;
        p.k = k;
        p.hardening = 1e-4;
        double qp[3] = {0, 0, 0};
        EXPECT_EQ(m_refal_scaled(3, heldBar, qp, work, perm, &p, 1e-6, 0.1), 0);
        heldBar(qp, f, &p);
        EXPECT_LT(std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]) / 3, 1e-3) << "N";
        EXPECT_LT(p.calls, 120);
    }
}

TEST(RefalScaled, ResultsAsTheFixedSolver)
{
    // The circle and the line as before; a start already converged is kept; a residual without a
    // root is given up at the Jacobian formed where the descent ended, with the code of the residual
    // left, and soon; a constant residual gives 1.
    double x[2] = {1, 0.5}, work[2 * 4 + 5 * 2];
    int perm[2];
    Calls calls;
    EXPECT_EQ(m_refal_scaled(2, circleAndLine, x, work, perm, &calls, 1e-12, 1), 0);
    EXPECT_NEAR(x[0], std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(x[1], std::sqrt(2.0), 1e-6);
    EXPECT_LT(calls.count, 30);

    double none = 0, y = 1e-9;
    EXPECT_EQ(m_refal_scaled(1, floorAt, &y, work, perm, &none, 0, 1), 0);
    EXPECT_EQ(y, 1e-9);

    struct Case {
        double floor;
        int code;
    } cases[] = {{0.005, -3}, {0.5, -1}, {5, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.floor);
        y = 1;
        double fl = c.floor;
        EXPECT_EQ(m_refal_scaled(1, floorAt, &y, work, perm, &fl, 1e-10, 1), c.code);
        EXPECT_NEAR(y, 0, 0.01);
    }

    Calls constant;
    x[0] = 3;
    x[1] = 4;
    EXPECT_EQ(m_refal_scaled(2, constantResidual, x, work, perm, &constant, 1e-10, 1), 1);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 4);
}

TEST(MathUtils, SeriesSineAndCosine)
{
    double s, c;
    M_SINCOS_SIMP(&s, &c, 1e-9);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(c, 1);
    M_SINCOS_SIMP(&s, &c, 1);
    EXPECT_NEAR(s, 0.8416, 1e-12);
    EXPECT_NEAR(c, 0.5417, 1e-12);
}

TEST(MathUtils, PseudoTanH)
{
    tPseudoTanH p;
    Init_PseudoTanH(&p, 2, 1);
    struct Case {
        double x, y;
    } cases[] = {{0, 0}, {0.5, 0.75}, {1, 1}, {3, 1}, {-0.5, -0.75}, {-7, -1}};
    for (const Case &c : cases) {
        Calc_PseudoTanH(&p, c.x);
        EXPECT_DOUBLE_EQ(p.Out, c.y) << c.x;
        EXPECT_EQ(p.In, c.x);
    }
    Init_PseudoTanH(&p, 0, 2);
    Calc_PseudoTanH(&p, 0);
    EXPECT_EQ(p.Out, 2);
    Calc_PseudoTanH(&p, -1);
    EXPECT_EQ(p.Out, -2);
}

TEST(MathUtils, ZYXAnglesFromAxes)
{
    const double phi = 0.3, theta = -0.2, psi = 1.1;
    const double cf = std::cos(phi), sf = std::sin(phi), ct = std::cos(theta), st = std::sin(theta);
    const double cp = std::cos(psi), sp = std::sin(psi);
    // Columns of Rz(psi) Ry(theta) Rx(phi).
    const double ex[3] = {cp * ct, sp * ct, -st};
    const double ey[3] = {cp * st * sf - sp * cf, sp * st * sf + cp * cf, ct * sf};
    const double ez[3] = {cp * st * cf + sp * sf, sp * st * cf - cp * sf, ct * cf};
    double a, b, c;
    EXPECT_EQ(NEV2FreiZYX(ex, ey, ez, &a, &b, &c), 0);
    EXPECT_NEAR(a, phi, 1e-12);
    EXPECT_NEAR(b, theta, 1e-12);
    EXPECT_NEAR(c, psi, 1e-12);
}

TEST(MathUtils, RampsAndFade)
{
    double v = 0.1;
    EXPECT_EQ(m_GetZero(&v, 1, 0.1), 1);
    EXPECT_EQ(v, 0);
    v = 0.5;
    EXPECT_EQ(m_GetZero(&v, 1, 0.1), 0);
    EXPECT_DOUBLE_EQ(v, 0.4);
    v = -0.5;
    EXPECT_EQ(m_GetZero(&v, -1, 0.1), 0);
    EXPECT_DOUBLE_EQ(v, -0.4);
    v = 0.5;
    EXPECT_EQ(m_GetZero2(&v, 1, 0.1), 0);
    EXPECT_DOUBLE_EQ(v, 0.6) << "the caller's rate gives the direction";
    v = 0.05;
    EXPECT_EQ(m_GetZero2(&v, -1, 0.1), 1);
    EXPECT_EQ(v, 0);

    EXPECT_DOUBLE_EQ(Fac4VelZero(0, 1), 0);
    EXPECT_DOUBLE_EQ(Fac4VelZero(0.5, 1), 0.5);
    EXPECT_DOUBLE_EQ(Fac4VelZero(-2, 1), 1);
    EXPECT_DOUBLE_EQ(Fac4VelZero(0.3, 0), 1);
}

TEST(MathUtils, TableSearch)
{
    const double t[] = {1, 2, 3};
    EXPECT_EQ(Locate(t, 3, 0.5), 0);
    EXPECT_EQ(Locate(t, 3, 2), 1);
    EXPECT_EQ(Locate(t, 3, 2.5), 1);
    EXPECT_EQ(Locate(t, 3, 7), 2);
    EXPECT_EQ(Locate(t, 0, 7), 0);
    m_subs_break();
}

} // namespace
