// FastMath.h — inline double-precision atan, atan2, acos, sin, cos, exp, log and pow for per-step
// model code that calls them dozens of times a step (the Magic Formula tire, the suspension joints,
// the body frames). Relative error stays within a few units in the last place (below 1e-15) over the
// whole double range, pow's as fastPow tells; sin and cos of |x| past 8e5, where the cheap reduction would lose accuracy,
// and of NaN and infinities come from <cmath>, as do atan2 of infinities and NaN, exp where its
// result leaves the normal range, log of what is no positive normal number and pow outside both.
//
// atan: atan(a) = atan(c) + atan((a - c) / (1 + a c)) with c the nearest sixteenth, then the
// Taylor series up to z^11 on |z| <= 1/32 (its first left-out term is below 1e-19 relative).
// sin, cos: x = n pi/2 + r with pi/2 in three parts (Cody and Waite; the first two have 33 bits,
// so n times them is exact for |n| < 2^20), then polynomial fits of sin and cos on |r| <= pi/4.
// The fits are Chebyshev fits in r^2 worked out in 50-digit arithmetic (scripts/fastmath_coefs.py).
// exp: x = k ln 2 + r, |r| <= ln2/2 with ln 2 in two parts (the first of 32 bits, k times it exact),
// exp r = 1 + r + r c / (2 - c) with c = r - r^2 Q(r^2) from a fit of the even function
// r (e^r + 1) / (e^r - 1) = 2 + r^2 Q(r^2); 2^k put into the exponent bits.
// log: x = 2^k m, sqrt(1/2) < m <= sqrt 2, f = m - 1, s = f / (2 + f): log m = 2 atanh s
// = f - (f^2/2 - s (f^2/2 + R)) with R = s^2 L(s^2) from a fit of (2 atanh s - 2 s) / s^3.
// pow x^y = exp(y log x) for a positive normal x (see fastPow for its accuracy).
#pragma once

#include <cfloat>
#include <cstdint>

#include <cmath>
#include <cstring>

namespace vq::num {

namespace fastmath_detail {

inline constexpr double kPio2Hi = 1.5707963267948966, kPio2Lo = 6.123233995736766e-17;

// atan(k / 16), k = 0..16, correctly rounded.
inline constexpr double kAtanSixteenths[17] = {
    0.0,
    0.06241880999595735,
    0.12435499454676144,
    0.18534794999569476,
    0.24497866312686414,
    0.3028848683749714,
    0.35877067027057225,
    0.4124104415973873,
    0.4636476090008061,
    0.5123894603107377,
    0.5585993153435624,
    0.6022873461349642,
    0.6435011087932844,
    0.6823165548747481,
    0.7188299996216245,
    0.7531512809621944,
    0.7853981633974483,
};

// Rounds to the nearest integer by pushing the fraction out of the mantissa (no library call and
// no integer round trip); |x| < 2^51. The integer is in the low bits of the sum's mantissa.
inline constexpr double kRoundShift = 6755399441055744.0; // 1.5 * 2^52

inline int lowBits(double shifted)
{
    long long bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(bits);
}

// atan(a) for 0 <= a <= 1. With c = k / 16 nearest to a, atan(a) = atan(c) + atan(z),
// z = (a - c) / (1 + a c) = (16 a - k) / (16 + a k), where 16 a - k is exact.
inline double atanUnit(double a)
{
    const double a16 = a * 16;
    const double shifted = a16 + kRoundShift;
    const double k = shifted - kRoundShift;
    const double z = (a16 - k) / (16 + a * k);
    const double s = z * z, s2 = s * s;
    // -1/3 + s/5 - s^2/7 + s^3/9 - s^4/11, in pairs so the terms are formed side by side
    const double p = (-1.0 / 3 + s * (1.0 / 5)) + s2 * ((-1.0 / 7 + s * (1.0 / 9)) + s2 * (-1.0 / 11));
    return kAtanSixteenths[lowBits(shifted) & 31] + (z + z * s * p);
}

// sin r and cos r for |r| <= pi/4 (a little beyond is harmless).
inline double sinKernel(double r)
{
    const double s = r * r, s2 = s * s;
    const double p = (-0.16666666666666666 + s * 0.008333333333330948) +
                     s2 * ((-0.00019841269836758574 + s * 2.755731610255244e-06) +
                           s2 * (-2.5051131845003624e-08 + s * 1.5918129294866608e-10));
    return r + r * s * p;
}

inline double cosKernel(double r)
{
    const double s = r * r, s2 = s * s;
    const double p = (0.041666666666666664 + s * -0.0013888888888887398) +
                     s2 * ((2.480158729876569e-05 + s * -2.7557317271729793e-07) +
                           s2 * (2.08761462684032e-09 + s * -1.1382632425521717e-11));
    return (1 - 0.5 * s) + s2 * p;
}

inline constexpr double kLn2Hi = 0.6931471803691238, kLn2Lo = 1.9082149292705877e-10, kInvLn2 = 1.4426950408889634;
inline constexpr double kSqrt2 = 1.4142135623730951;
// Past this |x| exp's 2^k would leave the normal numbers.
inline constexpr double kExpLimit = 708;

// exp(hi - lo) for |hi - lo| <= ln2/2 (lo the rounding part of the reduction).
inline double expKernel(double hi, double lo)
{
    const double r = hi - lo, z = r * r, z2 = z * z;
    const double q = (0.1666666666666666 + z * -0.0027777777777564573) +
                     z2 * (6.613756471707873e-05 + z * -1.6534060165972636e-06 + z2 * 4.1437725653582016e-08);
    const double c = r - z * q;
    return 1 - ((lo - (r * c) / (2 - c)) - hi);
}

// log(1 + f) for sqrt(1/2) - 1 < f <= sqrt 2 - 1, and k ln 2 beside it.
inline double logKernel(double f, double k)
{
    const double s = f / (2 + f), z = s * s, z2 = z * z, z4 = z2 * z2;
    const double l =
        ((0.666666666666667 + z * 0.39999999999899505) + z2 * (0.28571428625975487 + z * 0.2222221113479508)) +
        z4 * ((0.18182889125261723 + z * 0.15331721600556042) + z2 * 0.14616449685043406);
    const double R = z * l, hfsq = 0.5 * f * f;
    return k * kLn2Hi - ((hfsq - (s * (hfsq + R) + k * kLn2Lo)) - f);
}

// Past this |x| the three-part reduction is no longer exact enough.
inline constexpr double kReduceLimit = 8e5;

// x = n pi/2 + r, |r| <= pi/4.
inline double reduce(double x, int &n)
{
    const double shifted = x * 0.6366197723675814 + kRoundShift;
    const double fn = shifted - kRoundShift;
    n = lowBits(shifted);
    return ((x - fn * 1.5707963267341256) - fn * 6.077100506303966e-11) - fn * 2.0222662487959506e-21;
}

} // namespace fastmath_detail

[[gnu::always_inline]] inline double fastAtan(double x)
{
    using namespace fastmath_detail;
    const double a = std::fabs(x);
    double r;
    if (a <= 1)
        r = atanUnit(a);
    else if (a > 1) // up to infinity, where 1 / a is 0
        r = (kPio2Hi - atanUnit(1 / a)) + kPio2Lo;
    else
        return x; // NaN
    return std::copysign(r, x);
}

// atan2(y, x) from the quotient's arc tangent, turned by pi into the half plane x < 0; the signs
// of zeros as std::atan2 gives them.
[[gnu::always_inline]] inline double fastAtan2(double y, double x)
{
    using namespace fastmath_detail;
    if (!(std::fabs(x) < INFINITY && std::fabs(y) < INFINITY))
        return std::atan2(y, x);
    if (x > 0)
        return fastAtan(y / x);
    if (x < 0) {
        const double a = fastAtan(y / x);
        return std::signbit(y) ? (a - 2 * kPio2Hi) - 2 * kPio2Lo : (a + 2 * kPio2Hi) + 2 * kPio2Lo;
    }
    if (y != 0)
        return std::copysign(kPio2Hi, y);
    return std::signbit(x) ? std::copysign(2 * kPio2Hi, y) : y;
}

// acos x = 2 atan(sqrt((1 - x) / (1 + x))): 1 - x and 1 + x are exact where the angle is small or
// near pi, so no digits are lost there; NaN outside [-1, 1].
[[gnu::always_inline]] inline double fastAcos(double x)
{
    return 2 * fastAtan(std::sqrt((1 - x) / (1 + x)));
}

inline double fastExp(double x)
{
    using namespace fastmath_detail;
    if (!(std::fabs(x) < kExpLimit))
        return std::exp(x);
    const double shifted = x * kInvLn2 + kRoundShift;
    const double k = shifted - kRoundShift;
    const double y = expKernel(x - k * kLn2Hi, k * kLn2Lo);
    // 2^k: k + 1023 in the exponent bits, from the low bits of k pushed to the end of a mantissa
    const double placed = k + (kRoundShift + 1023);
    std::uint64_t bits;
    std::memcpy(&bits, &placed, sizeof bits);
    bits <<= 52;
    double scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return y * scale;
}

inline double fastLog(double x)
{
    using namespace fastmath_detail;
    if (!(x >= DBL_MIN && x <= DBL_MAX))
        return std::log(x);
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const std::uint64_t expField = bits >> 52;
    bits = (bits & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m, kd;
    std::memcpy(&m, &bits, sizeof m);
    const std::uint64_t kBits = 0x4330000000000000ull | expField; // 2^52 + the exponent field
    std::memcpy(&kd, &kBits, sizeof kd);
    double k = kd - (4503599627370496.0 + 1023);
    if (m > kSqrt2) {
        m *= 0.5;
        k += 1;
    }
    return logKernel(m - 1, k);
}

// x^y as exp(y log x): the rounding of y log x carries into the result, so its relative error
// grows with |y log x| (a few units in the last place for |y log x| up to about 10, the tire's
// exponents; 1e-13 at worst).
inline double fastPow(double x, double y)
{
    if (!(x >= DBL_MIN && x <= DBL_MAX))
        return std::pow(x, y);
    const double e = y * fastLog(x);
    if (!(std::fabs(e) < 700))
        return std::pow(x, y);
    return fastExp(e);
}

struct SinCos {
    double sin, cos;
};

namespace fastmath_detail {
[[gnu::noinline, gnu::cold]] inline SinCos librarySinCos(double x)
{
    return {std::sin(x), std::cos(x)};
}
} // namespace fastmath_detail

[[gnu::always_inline]] inline SinCos fastSinCos(double x)
{
    using namespace fastmath_detail;
    if (!(std::fabs(x) < kReduceLimit))
        return librarySinCos(x);
    int n;
    const double r = reduce(x, n);
    const double s = sinKernel(r), c = cosKernel(r);
    // quadrant n mod 4: (sin, cos) = (s, c), (c, -s), (-s, -c), (-c, s)
    const double sinQ = n & 1 ? c : s, cosQ = n & 1 ? s : c;
    return {n & 2 ? -sinQ : sinQ, (n + 1) & 2 ? -cosQ : cosQ};
}

inline double fastSin(double x)
{
    return fastSinCos(x).sin;
}
inline double fastCos(double x)
{
    return fastSinCos(x).cos;
}

} // namespace vq::num
