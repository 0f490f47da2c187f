// Fast atan, atan2, acos, sin and cos against the long double library functions (64-bit mantissa,
// an implementation apart from ours): relative error at most 1e-15 over sweeps that cross every
// reduction boundary and quadrant, and the special values.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "FastMath.h"

namespace {

using vq::num::fastAcos;
using vq::num::fastAtan;
using vq::num::fastAtan2;
using vq::num::fastCos;
using vq::num::fastExp;
using vq::num::fastLog;
using vq::num::fastPow;
using vq::num::fastSin;
using vq::num::fastSinCos;

constexpr double kMaxRelErr = 1e-15;

// Arguments: a fine linear sweep, a logarithmic sweep over the whole range and the neighbours of
// each boundary point (both signs).
std::vector<double> arguments(double linearMax, const std::vector<double> &boundaries)
{
    std::vector<double> xs;
    for (int i = 0; i <= 200000; ++i)
        xs.push_back(linearMax * i / 200000.0);
    for (double e = -300; e <= 300; e += 0.01)
        xs.push_back(std::pow(10.0, e));
    for (double b : boundaries) {
        double x = b;
        for (int i = 0; i < 4; ++i)
            x = std::nextafter(x, 0.0);
        for (int i = 0; i < 9; ++i, x = std::nextafter(x, DBL_MAX))
            xs.push_back(x);
    }
    const size_t n = xs.size();
    for (size_t i = 0; i < n; ++i)
        xs.push_back(-xs[i]);
    return xs;
}

void expectClose(const char *name, const std::function<double(double)> &fast,
                 const std::function<long double(long double)> &reference, const std::vector<double> &xs)
{
    double worst = 0, worstAt = 0;
    for (double x : xs) {
        const long double want = reference(x);
        const double got = fast(x);
        const double err = want == 0 ? std::fabs(got) : double(std::fabs((got - want) / want));
        if (!(err <= worst)) {
            worst = err;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, kMaxRelErr) << name << " worst at x = " << worstAt;
}

TEST(FastMath, AtanAgainstLongDouble)
{
    std::vector<double> boundaries{1.0, 1e300};
    for (int k = 1; k < 16; ++k) { // where the nearest sixteenth changes, and their reciprocals
        boundaries.push_back((k + 0.5) / 16);
        boundaries.push_back(16 / (k + 0.5));
    }
    expectClose(
        "atan", fastAtan, [](long double x) { return std::atan(x); }, arguments(40, boundaries));
}

TEST(FastMath, SinCosAgainstLongDouble)
{
    // the multiples of pi/4 where the quadrant changes and the multiples of pi/2 where sin or cos
    // is zero, up to the reduction limit
    std::vector<double> boundaries;
    for (double m : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 63.0, 64.0, 1001.0, 1e5, 5e5})
        boundaries.push_back(double(m * (M_PI / 4)));
    boundaries.push_back(7.9e5);
    boundaries.push_back(8e5);
    const std::vector<double> xs = arguments(50, boundaries);
    expectClose(
        "sin", fastSin, [](long double x) { return std::sin(x); }, xs);
    expectClose(
        "cos", fastCos, [](long double x) { return std::cos(x); }, xs);
    for (double x : {0.3, -2.0, 4.0, 1e6}) { // the pair is the two single functions
        EXPECT_EQ(fastSinCos(x).sin, fastSin(x)) << x;
        EXPECT_EQ(fastSinCos(x).cos, fastCos(x)) << x;
    }
}

TEST(FastMath, Atan2AndAcosAgainstLongDouble)
{
    // every quadrant and axis, from tiny to huge ratios, and both signs of zero
    std::vector<double> coords{0.0, -0.0, DBL_TRUE_MIN, -DBL_TRUE_MIN, 1e300, -1e300};
    for (double e = -12; e <= 12; e += 0.37)
        for (double m : {1.0, -1.0, 3.7, -2.2})
            coords.push_back(m * std::pow(10.0, e));
    double worst = 0, worstY = 0, worstX = 0;
    for (double y : coords)
        for (double x : coords) {
            const long double want = std::atan2((long double)y, (long double)x);
            const double got = fastAtan2(y, x);
            // results below the normal range are held to the absolute error there
            const double err = want == 0
                                   ? (got == 0 && std::signbit(got) == std::signbit(double(want)) ? 0 : 1)
                                   : double(std::fabs(got - want) / std::max(std::fabs(want), (long double)DBL_MIN));
            if (!(err <= worst)) {
                worst = err;
                worstY = y;
                worstX = x;
            }
        }
    EXPECT_LE(worst, kMaxRelErr) << "atan2 worst at y = " << worstY << ", x = " << worstX;

    std::vector<double> xs;
    for (int i = 0; i <= 200000; ++i)
        xs.push_back(-1 + i / 100000.0);
    for (double e = -300; e <= 0; e += 0.01)
        for (double x : {std::pow(10.0, e), -std::pow(10.0, e), 1 - std::pow(10.0, e), std::pow(10.0, e) - 1})
            xs.push_back(x);
    xs.push_back(std::nextafter(1.0, 0.0));
    xs.push_back(std::nextafter(-1.0, 0.0));
    expectClose(
        "acos", fastAcos, [](long double x) { return std::acos(x); }, xs);
}

TEST(FastMath, ExpLogPowAgainstLongDouble)
{
    std::vector<double> xs;
    for (int i = -700000; i <= 700000; ++i) // every reduction interval, many points in each
        xs.push_back(i * 1e-3);
    for (int k = -1021; k <= 1021; ++k) // both sides of every multiple of ln 2 / 2
        for (double x :
             {std::nextafter(k * 0.34657359027997264, 0.0), std::nextafter(k * 0.34657359027997264, DBL_MAX)})
            xs.push_back(x);
    expectClose(
        "exp", fastExp, [](long double x) { return std::exp(x); }, xs);

    std::vector<double> ls;
    for (double e = -307; e <= 308; e += 0.001)
        ls.push_back(std::pow(10.0, e));
    for (int i = 0; i <= 200000; ++i) // around 1, where log is small, and across sqrt 2
        ls.push_back(0.5 + i * 1e-5);
    for (double x : {DBL_MIN, DBL_MAX, 1.0, std::nextafter(1.0, 0.0), std::nextafter(1.0, 2.0), M_SQRT2,
                     std::nextafter(M_SQRT2, 2.0), std::nextafter(M_SQRT2, 0.0)})
        ls.push_back(x);
    double worst = 0, worstAt = 0;
    for (double x : ls) {
        const long double want = std::log((long double)x);
        const double err = want == 0 ? std::fabs(fastLog(x)) : double(std::fabs((fastLog(x) - want) / want));
        if (!(err <= worst)) {
            worst = err;
            worstAt = x;
        }
    }
    EXPECT_LE(worst, kMaxRelErr) << "log worst at x = " << worstAt;

    // pow: the tire's loads and exponents, within 1e-15 relative per unit of |y log x| beyond 1
    worst = 0;
    double worstX = 0, worstY = 0;
    for (double x = 0.01; x < 20000; x *= 1.013)
        for (double y : {-2.5, -1.0, -0.5, 0.0, 0.3, 0.85, 1.0, 1.04, 2.0, 3.7}) {
            const long double want = std::pow((long double)x, (long double)y);
            const double scale = std::max(1.0, std::fabs(y * std::log(x)));
            const double err = double(std::fabs((fastPow(x, y) - want) / want)) / scale;
            if (!(err <= worst)) {
                worst = err;
                worstX = x;
                worstY = y;
            }
        }
    EXPECT_LE(worst, kMaxRelErr) << "pow worst at x = " << worstX << ", y = " << worstY;
}

TEST(FastMath, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(fastAtan(inf), M_PI / 2);
    EXPECT_EQ(fastAtan(-inf), -M_PI / 2);
    EXPECT_TRUE(std::signbit(fastAtan(-0.0)));
    EXPECT_EQ(fastSin(0.0), 0.0);
    EXPECT_EQ(fastCos(0.0), 1.0);
    EXPECT_EQ(fastSin(DBL_TRUE_MIN), DBL_TRUE_MIN);
    for (double x : {nan, inf, -inf}) {
        EXPECT_TRUE(std::isnan(fastSin(x))) << x;
        EXPECT_TRUE(std::isnan(fastCos(x))) << x;
    }
    EXPECT_TRUE(std::isnan(fastAtan(nan)));
    EXPECT_EQ(fastAtan2(1, inf), 0.0);
    EXPECT_EQ(fastAtan2(inf, -inf), 3 * M_PI / 4);
    EXPECT_TRUE(std::isnan(fastAtan2(nan, 1)));
    EXPECT_EQ(fastAtan2(0.0, -0.0), M_PI);
    EXPECT_EQ(fastAtan2(-0.0, -1), -M_PI);
    EXPECT_EQ(fastAcos(1.0), 0.0);
    EXPECT_EQ(fastAcos(-1.0), M_PI);
    for (double x : {1.0 + 1e-15, -2.0, nan})
        EXPECT_TRUE(std::isnan(fastAcos(x))) << x;
    EXPECT_EQ(fastExp(0.0), 1.0);
    EXPECT_EQ(fastExp(-inf), 0.0);
    EXPECT_EQ(fastExp(1000.0), inf);
    EXPECT_TRUE(std::isnan(fastExp(nan)));
    EXPECT_EQ(fastLog(1.0), 0.0);
    EXPECT_EQ(fastLog(0.0), -inf);
    EXPECT_TRUE(std::isnan(fastLog(-1.0)));
    EXPECT_EQ(fastLog(inf), inf);
    EXPECT_EQ(fastPow(7.5, 0.0), 1.0);
    EXPECT_EQ(fastPow(1.0, 123.0), 1.0);
    EXPECT_EQ(fastPow(0.0, 2.0), 0.0);
    EXPECT_EQ(fastPow(-2.0, 3.0), -8.0);
    EXPECT_EQ(fastPow(1e300, 2.0), inf);
}

} // namespace
