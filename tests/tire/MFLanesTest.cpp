// The four-lane atan, sin, cos, exp, log and pow against the long double library functions: every
// lane within 1e-15 relative over sweeps that cross the reduction boundaries, with the lanes of one
// call taking different branches (|x| below and above 1, other quadrants, past the reduction limit,
// NaN).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "MFLanes.h"

// the lanes are inline values here too, not passed across an interface
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using vq::tire::lanes::atan4;
using vq::tire::lanes::exp4;
using vq::tire::lanes::log4;
using vq::tire::lanes::pow4;
using vq::tire::lanes::sinCos4;
using vq::tire::lanes::V4;

constexpr double kMaxRelErr = 1e-15;

double relErr(double got, long double want)
{
    if (std::isnan(double(want)))
        return std::isnan(got) ? 0 : INFINITY;
    return want == 0 ? std::fabs(got) : double(std::fabs((got - want) / want));
}

// Arguments of mixed size and sign, so neighbouring lanes fall in different branches.
std::vector<double> arguments(double linearMax)
{
    std::vector<double> xs;
    for (int i = 0; i <= 20000; ++i) {
        xs.push_back(linearMax * i / 20000.0);
        xs.push_back(-std::pow(10.0, -300 + 600.0 * i / 20000.0));
    }
    for (int k = 1; k < 16; ++k)
        for (double b : {(k + 0.5) / 16, 16 / (k + 0.5), k * (M_PI / 4), 8e5}) {
            xs.push_back(std::nextafter(b, 0.0));
            xs.push_back(-std::nextafter(b, DBL_MAX));
        }
    const double inf = std::numeric_limits<double>::infinity();
    for (double x : {0.0, -0.0, DBL_TRUE_MIN, 1.0, -1.0, 1e300, inf, -inf, std::nan("")})
        xs.push_back(x);
    while (xs.size() % 4 != 0)
        xs.push_back(0.5);
    return xs;
}

TEST(MFLanes, AtanSinCosAgainstLongDouble)
{
    struct Case {
        const char *name;
        double linearMax;
    };
    for (const Case &c : {Case{"atan", 40}, Case{"sincos", 50}}) {
        const std::vector<double> xs = arguments(c.linearMax);
        const bool atan = c.name[0] == 'a';
        double worst = 0, worstAt = 0;
        for (size_t i = 0; i < xs.size(); i += 4) {
            const V4 x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
            const V4 a = atan4(x);
            const auto sc = sinCos4(x);
            for (int l = 0; l < 4; ++l) {
                const long double xl = x[l];
                const double err = atan ? relErr(a[l], std::atan(xl))
                                        : std::max(relErr(sc.sin[l], std::sin(xl)), relErr(sc.cos[l], std::cos(xl)));
                if (!(err <= worst)) {
                    worst = err;
                    worstAt = x[l];
                }
            }
        }
        EXPECT_LE(worst, kMaxRelErr) << c.name << " worst at x = " << worstAt;
    }
    EXPECT_TRUE(std::signbit(atan4(V4{-0.0, 0, 0, 0})[0]));
    EXPECT_EQ(atan4(V4{INFINITY, -INFINITY, 0, 0})[1], -M_PI / 2);
}

// exp, log and pow: every lane within 1e-15 relative (pow per unit of |y log x| beyond 1) and
// equal to the single functions of FastMath.h, with lanes in and out of the fast ranges side by side.
TEST(MFLanes, ExpLogPowAgainstLongDoubleAndTheSingleForms)
{
    std::vector<double> xs;
    for (int i = -7000; i <= 7000; ++i)
        xs.push_back(i * 0.101);
    for (double x : {750.0, -750.0, std::nan(""), double(INFINITY), -double(INFINITY), 0.0, 1e-320})
        xs.push_back(x);
    while (xs.size() % 4 != 0)
        xs.push_back(0.25);
    double worst[3] = {0, 0, 0};
    for (size_t i = 0; i < xs.size(); i += 4) {
        const V4 x{xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        const V4 ax{std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2]), std::fabs(x[3])};
        const V4 y{0.85, -2.5, 1.04, 3.0};
        const V4 e = exp4(x), l = log4(ax), p = pow4(ax, y);
        for (int k = 0; k < 4; ++k) {
            if (std::fabs(x[k]) < 708) // beyond, double has no normal result
                worst[0] = std::max(worst[0], relErr(e[k], std::exp((long double)x[k])));
            if (ax[k] != 0 && std::isfinite(ax[k]))
                worst[1] = std::max(worst[1], relErr(l[k], std::log((long double)ax[k])));
            if (ax[k] > 1e-300 && ax[k] < 1e300)
                worst[2] = std::max(worst[2], relErr(p[k], std::pow((long double)ax[k], (long double)y[k])) /
                                                  std::max(1.0, std::fabs(y[k] * std::log(ax[k]))));
            // the same values as the single forms the one-tire evaluation takes
            EXPECT_TRUE(e[k] == vq::num::fastExp(x[k]) || (std::isnan(e[k]) && std::isnan(x[k])));
            EXPECT_TRUE(l[k] == vq::num::fastLog(ax[k]) || std::isnan(ax[k]));
            EXPECT_TRUE(p[k] == vq::num::fastPow(ax[k], y[k]) || std::isnan(ax[k]));
        }
    }
    EXPECT_LE(worst[0], kMaxRelErr) << "exp";
    EXPECT_LE(worst[1], kMaxRelErr) << "log";
    EXPECT_LE(worst[2], kMaxRelErr) << "pow";
}

} // namespace
