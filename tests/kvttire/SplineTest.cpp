// SplineTest.cpp — grid splines and thin-plate splines against functions they must reproduce
// exactly (multilinear functions on every grid, inside and beyond it; polynomials of the order's
// degree for thin-plate splines), the complete cubic spline's continuity of the second derivative,
// a rebuild that changes nothing, and the refusals of the thin-plate fit.
#include "KVTTireSpline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Grid {
    tFSpline *s;
    explicit Grid(const std::vector<std::vector<double>> &axes)
    {
        std::vector<int> sizes;
        for (const auto &a : axes)
            sizes.push_back((int)a.size());
        s = InitFSpline((int)axes.size(), sizes.data());
        for (size_t k = 0; s != nullptr && k < axes.size(); k++)
            std::memcpy(s->Grid[k], axes[k].data(), axes[k].size() * sizeof(double));
    }
    ~Grid() { EndFSpline(s); }
    // Node values of f, then the spline built.
    template <class F> int build(F f)
    {
        std::vector<int> idx(s->d, 0);
        for (int node = 0; node < s->nNodes; node++) {
            double x[3] = {0, 0, 0};
            for (int k = 0; k < s->d; k++)
                x[k] = s->Grid[k][idx[k]];
            s->Coef[(size_t)node * s->nCoef] = (float)f(x);
            for (int k = s->d - 1; k >= 0; k--) {
                if (++idx[k] < s->Size[k])
                    break;
                idx[k] = 0;
            }
        }
        return GenTp2FSpline(s);
    }
};

double multilinear(const double *x)
{
    return 2 + 0.5 * x[0] - 3 * x[1] + 0.25 * x[0] * x[1] + 1.5 * x[2] - 0.1 * x[0] * x[2] + 0.2 * x[1] * x[2] +
           0.05 * x[0] * x[1] * x[2];
}

TEST(KVTTireGridSpline, ReproducesMultilinearFunctionsInsideAndBeyondTheGrid)
{
    const std::vector<std::vector<double>> axes3 = {{0, 1, 2.5, 3, 5}, {-1, -0.5, 0, 0.2, 1, 1.5}, {-2, 0, 1, 4}};
    for (int d = 1; d <= 3; d++) {
        SCOPED_TRACE(testing::Message() << d << " inputs");
        Grid g(std::vector<std::vector<double>>(axes3.begin(), axes3.begin() + d));
        ASSERT_NE(g.s, nullptr);
        ASSERT_EQ(g.s->nCoef, 1 << (2 * d));
        auto f = [d](const double *x) {
            double y[3] = {x[0], d > 1 ? x[1] : 0, d > 2 ? x[2] : 0};
            return multilinear(y);
        };
        ASSERT_EQ(g.build(f), 0);
        // Inside, on the nodes (the last one included), and beyond both ends.
        const double probes[][3] = {{0.3, -0.7, -1.5}, {2.5, 0, 1},   {5, 1.5, 4},      {4.9, 1.49, 3.9},
                                    {-1, -2, -3},      {6, 2.5, 5.5}, {-0.5, 1.7, 2.2}, {0, -1, -2}};
        for (const auto &p : probes)
            EXPECT_NEAR(GetFSpline(p, g.s), f(p), 2e-4 * (1 + std::fabs(f(p)))) << p[0] << " " << p[1] << " " << p[2];
    }
}

// Along one input the interior slopes solve the complete cubic spline equations: the second
// derivative is continuous at every inner node, with end slopes of the three-point formula.
TEST(KVTTireGridSpline, OneInputIsACompleteCubicSpline)
{
    Grid g({{0, 0.5, 1.5, 2, 3.5, 4}});
    auto f = [](const double *x) { return std::sin(1.3 * x[0]) + 0.2 * x[0] * x[0]; };
    ASSERT_EQ(g.build(f), 0);
    const double *x = g.s->Grid[0];
    auto value = [&](double v) { return GetFSpline(&v, g.s); };
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(value(x[i]), f(&x[i]), 1e-6);
    // The cell polynomials a0 + a1 t + a2 t^2 + a3 t^3 at the cells' lowest nodes.
    const float *a = g.s->Coef;
    for (int i = 1; i < 5; i++) {
        const double h = x[i] - x[i - 1];
        const double left = 2 * a[4 * (i - 1) + 2] + 6 * a[4 * (i - 1) + 3] * h, right = 2 * a[4 * i + 2];
        EXPECT_NEAR(left, right, 1e-4) << "node " << i;
    }
    // End slope: s0 + h0 (s0 - s1) / (2 (h0 + h1)) from the first two secants.
    const double s0 = (f(&x[1]) - f(&x[0])) / 0.5, s1 = (f(&x[2]) - f(&x[1])) / 1.0;
    const double slope = (value(1e-4) - value(0)) / 1e-4;
    EXPECT_NEAR(slope, s0 + 0.5 * (s0 - s1) / (2 * 1.5), 2e-3);
}

TEST(KVTTireGridSpline, ARebuildKeepsTheCoefficients)
{
    Grid g({{0, 1, 2, 4}, {-1, 0, 0.5, 1, 2}});
    ASSERT_EQ(g.build([](const double *x) { return std::exp(0.3 * x[0]) * std::cos(x[1]); }), 0);
    const std::vector<float> first(g.s->Coef, g.s->Coef + (size_t)g.s->nNodes * g.s->nCoef);
    ASSERT_EQ(GenTp2FSpline(g.s), 0);
    EXPECT_EQ(std::vector<float>(g.s->Coef, g.s->Coef + first.size()), first);
}

struct Tps {
    tTpSpline *s;
    Tps(int d, int N, int M) : s(InitTpSpline(d, N, M)) {}
    ~Tps() { EndTpSpline(s); }
};

// Scattered points of two or three inputs in the point layout (input k of point i at k N + i).
std::vector<double> scattered(int d, int N)
{
    std::vector<double> p((size_t)d * N);
    uint32_t r = 7;
    for (auto &v : p) {
        r = r * 1664525u + 1013904223u;
        v = (double)(r >> 8) / (1 << 24) * 4 - 1;
    }
    return p;
}

TEST(KVTTireThinPlate, PolynomialTermsFollowTheOrder)
{
    EXPECT_EQ(Tps(2, 5, 2).s->P, 3);
    EXPECT_EQ(Tps(3, 5, 3).s->P, 10);
    EXPECT_EQ(Tps(2, 5, 4).s->P, 10);
}

TEST(KVTTireThinPlate, InterpolatesThePointsAndReproducesItsPolynomials)
{
    struct Case {
        int d, M;
        double (*f)(const double *);
    } cases[] = {
        {2, 2, [](const double *x) { return 3 - 2 * x[0] + 0.5 * x[1]; }},
        {3, 3, [](const double *x) { return 1 + x[0] * x[1] - 0.5 * x[2] * x[2] + x[0]; }},
        {2, 4, [](const double *x) { return x[0] * x[0] * x[1] - x[1] * x[1] * x[1]; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "d " << c.d << ", M " << c.M);
        const int N = 30;
        const std::vector<double> p = scattered(c.d, N);
        std::vector<double> values(N), weights(N, 1), scales(c.d, 1);
        for (int i = 0; i < N; i++) {
            double x[3];
            for (int k = 0; k < c.d; k++)
                x[k] = p[(size_t)k * N + i];
            values[i] = c.f(x);
        }
        Tps t(c.d, N, c.M);
        ASSERT_EQ(GenTpSpline(p.data(), values.data(), weights.data(), scales.data(), t.s, 0), 0);
        for (int i = 0; i < N; i++) {
            double x[3];
            for (int k = 0; k < c.d; k++)
                x[k] = p[(size_t)k * N + i];
            EXPECT_NEAR(GetTpSpline(x, t.s), values[i], 1e-8);
        }
        // A polynomial of the spline's own degree is the spline, also away from the points.
        const double away[3] = {0.123, -0.77, 0.31};
        EXPECT_NEAR(GetTpSpline(away, t.s), c.f(away), 1e-7);
    }
}

TEST(KVTTireThinPlate, RefusesSingularSystemsBadWeightsAndOrders)
{
    const double p[] = {0, 0, 1, 2, 0, 0, 1, -1}; // points 0 and 1 equal
    const double v[] = {1, 2, 3, 4}, w0[] = {1, 0, 1, 1}, w[] = {1, 1, 1, 1}, sc[] = {1, 1};
    Tps t(2, 4, 2);
    EXPECT_EQ(GenTpSpline(p, v, w, sc, t.s, 0), 1);
    const double q[] = {0, 1, 0, 1, 0, 0, 1, 1};
    EXPECT_EQ(GenTpSpline(q, v, w0, sc, t.s, 1e-2), 2);
    EXPECT_EQ(GenTpSpline(q, v, w0, sc, t.s, 0), 0);
    Tps five(2, 4, 5);
    EXPECT_EQ(GenTpSpline(q, v, w, sc, five.s, 0), 3);
    // Inputs so far out that their normalisation overflows make no system to solve.
    const double far[] = {1.7e308, 1.6e308, 1.5e308, 1.4e308, 0, 0, 1, 1};
    EXPECT_EQ(GenTpSpline(far, v, w, sc, t.s, 1e-2), 1);
    EXPECT_EQ(GenTpSpline(far, v, w, sc, t.s, 0), 1);
    const double hv[] = {1.7e308, -1.7e308, 1.7e308, -1.7e308};
    EXPECT_EQ(GenTpSpline(q, hv, w, sc, t.s, 0), 1);
}

} // namespace
