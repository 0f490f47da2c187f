// MFLanes.h — atan, sin, cos, exp, log and pow of four independent arguments at once, for the Magic Formula
// evaluation, whose curves can be formed side by side. Same method and accuracy as the scalar
// functions of FastMath.h (a few units in the last place); built with the compiler's generic vectors,
// so the x86-64-v3 build of the evaluation runs each as one AVX2 instruction sequence and the
// baseline build as two SSE2 halves.
#pragma once

#include "FastMath.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// These functions are inlined into their callers and never cross a translation unit, so the
// note that 32-byte vectors are passed differently without AVX concerns no interface.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vq::tire::lanes {

using V4 = double __attribute__((vector_size(32)));
using I4 = std::int64_t __attribute__((vector_size(32)));

[[gnu::always_inline]] inline V4 splat(double x)
{
    return V4{x, x, x, x};
}

[[gnu::always_inline]] inline I4 bitsOf(V4 x)
{
    I4 b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

[[gnu::always_inline]] inline V4 fromBits(I4 b)
{
    V4 x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// Whether every lane of a mask is set: the sign bits of the two halves, one instruction each where
// testing the lanes one by one takes eight. The halves are taken as vector shuffles, which stay in
// registers where a copy through memory would not.
[[gnu::always_inline]] inline bool allSet(I4 m)
{
#if defined(__SSE2__)
    const V4 x = fromBits(m);
    const __m128d lo = __builtin_shufflevector(x, x, 0, 1), hi = __builtin_shufflevector(x, x, 2, 3);
    return (_mm_movemask_pd(lo) & _mm_movemask_pd(hi)) == 3;
#else
    return (m[0] & m[1] & m[2] & m[3]) != 0;
#endif
}

// Lanes of a where the mask is set, else of b (masks are the all-ones lanes of a comparison): one
// blend with AVX, and-not-or without.
[[gnu::always_inline]] inline V4 select(I4 mask, V4 a, V4 b)
{
    return mask ? a : b;
}

[[gnu::always_inline]] inline V4 atan4(V4 x)
{
    using namespace vq::num::fastmath_detail;
    const I4 signBit = I4{} + INT64_MIN;
    const V4 a = fromBits(bitsOf(x) & ~signBit);
    // |x| > 1 works on 1 / |x|; one division for both cases, and infinity gives 1 / inf = 0
    const I4 big = a > 1;
    const V4 u = select(big, splat(1), a) / select(big, a, splat(1));
    const V4 a16 = u * 16;
    const V4 shifted = a16 + kRoundShift;
    const V4 k = shifted - kRoundShift;
    const V4 z = (a16 - k) / (16 + u * k);
    const V4 s = z * z, s2 = s * s;
    const V4 p = (-1.0 / 3 + s * (1.0 / 5)) + s2 * ((-1.0 / 7 + s * (1.0 / 9)) + s2 * (-1.0 / 11));
    I4 idx = bitsOf(shifted) & 31;
    idx &= idx <= 16; // a NaN lane's bits are no index
    const V4 base{kAtanSixteenths[idx[0]], kAtanSixteenths[idx[1]], kAtanSixteenths[idx[2]], kAtanSixteenths[idx[3]]};
    const V4 r0 = base + (z + z * s * p);
    const V4 r = select(big, (kPio2Hi - r0) + kPio2Lo, r0);
    // NaN lanes: every comparison above is false, so r is NaN already
    return fromBits((bitsOf(r) & ~signBit) | (bitsOf(x) & signBit));
}

struct SinCos4 {
    V4 sin, cos;
};

[[gnu::always_inline]] inline SinCos4 sinCos4(V4 x)
{
    using namespace vq::num::fastmath_detail;
    const I4 signBit = I4{} + INT64_MIN;
    const V4 ax = fromBits(bitsOf(x) & ~signBit);
    const I4 inRange = ax < kReduceLimit;
    // lanes past the reduction limit (and NaN, infinities) are taken from the library below
    const V4 xr = select(inRange, x, splat(0));
    const V4 shifted = xr * 0.6366197723675814 + kRoundShift;
    const V4 fn = shifted - kRoundShift;
    const I4 n = bitsOf(shifted);
    const V4 r = ((xr - fn * 1.5707963267341256) - fn * 6.077100506303966e-11) - fn * 2.0222662487959506e-21;
    const V4 s = r * r, s2 = s * s;
    const V4 ps = (-0.16666666666666666 + s * 0.008333333333330948) +
                  s2 * ((-0.00019841269836758574 + s * 2.755731610255244e-06) +
                        s2 * (-2.5051131845003624e-08 + s * 1.5918129294866608e-10));
    const V4 pc = (0.041666666666666664 + s * -0.0013888888888887398) +
                  s2 * ((2.480158729876569e-05 + s * -2.7557317271729793e-07) +
                        s2 * (2.08761462684032e-09 + s * -1.1382632425521717e-11));
    const V4 sk = r + r * s * ps;
    const V4 ck = (1 - 0.5 * s) + s2 * pc;
    // quadrant n mod 4: (sin, cos) = (s, c), (c, -s), (-s, -c), (-c, s)
    const I4 odd = (n & 1) != 0;
    const V4 sinQ = select(odd, ck, sk), cosQ = select(odd, sk, ck);
    SinCos4 out{fromBits(bitsOf(sinQ) ^ ((n & 2) << 62)), fromBits(bitsOf(cosQ) ^ (((n + 1) & 2) << 62))};
    if (__builtin_expect(!allSet(inRange), 0)) {
        for (int i = 0; i < 4; ++i)
            if (!inRange[i]) {
                const vq::num::SinCos sc = librarySinCos(x[i]);
                out.sin[i] = sc.sin;
                out.cos[i] = sc.cos;
            }
    }
    return out;
}

[[gnu::always_inline]] inline V4 exp4(V4 x)
{
    using namespace vq::num::fastmath_detail;
    const I4 signBit = I4{} + INT64_MIN;
    const I4 inRange = fromBits(bitsOf(x) & ~signBit) < kExpLimit;
    const V4 xr = select(inRange, x, splat(0));
    const V4 shifted = xr * kInvLn2 + kRoundShift;
    const V4 k = shifted - kRoundShift;
    const V4 hi = xr - k * kLn2Hi, lo = k * kLn2Lo;
    const V4 r = hi - lo, z = r * r, z2 = z * z;
    const V4 q = (0.1666666666666666 + z * -0.0027777777777564573) +
                 z2 * (6.613756471707873e-05 + z * -1.6534060165972636e-06 + z2 * 4.1437725653582016e-08);
    const V4 c = r - z * q;
    const V4 y = 1 - ((lo - (r * c) / (2 - c)) - hi);
    V4 out = y * fromBits(bitsOf(k + (kRoundShift + 1023)) << 52);
    if (__builtin_expect(!allSet(inRange), 0)) {
        for (int i = 0; i < 4; ++i)
            if (!inRange[i])
                out[i] = std::exp(x[i]);
    }
    return out;
}

[[gnu::always_inline]] inline V4 log4(V4 x)
{
    using namespace vq::num::fastmath_detail;
    const I4 inRange = (x >= DBL_MIN) & (x <= DBL_MAX);
    const V4 xr = select(inRange, x, splat(1));
    const I4 bits = bitsOf(xr);
    const V4 kd = fromBits((bits >> 52) | 0x4330000000000000ll) - (4503599627370496.0 + 1023);
    const V4 m0 = fromBits((bits & 0x000fffffffffffffll) | 0x3ff0000000000000ll);
    const I4 high = m0 > kSqrt2;
    const V4 m = select(high, m0 * 0.5, m0), k = kd + select(high, splat(1), splat(0));
    const V4 f = m - 1;
    const V4 s = f / (2 + f), z = s * s, z2 = z * z, z4 = z2 * z2;
    const V4 l = ((0.666666666666667 + z * 0.39999999999899505) + z2 * (0.28571428625975487 + z * 0.2222221113479508)) +
                 z4 * ((0.18182889125261723 + z * 0.15331721600556042) + z2 * 0.14616449685043406);
    const V4 R = z * l, hfsq = 0.5 * f * f;
    V4 out = k * kLn2Hi - ((hfsq - (s * (hfsq + R) + k * kLn2Lo)) - f);
    if (__builtin_expect(!allSet(inRange), 0)) {
        for (int i = 0; i < 4; ++i)
            if (!inRange[i])
                out[i] = std::log(x[i]);
    }
    return out;
}

// x^y lane by lane as exp(y log x), as vq::num::fastPow forms it.
[[gnu::always_inline]] inline V4 pow4(V4 x, V4 y)
{
    const I4 signBit = I4{} + INT64_MIN;
    const V4 e = y * log4(x);
    const I4 fast = (x >= DBL_MIN) & (x <= DBL_MAX) & (fromBits(bitsOf(e) & ~signBit) < 700);
    V4 out = exp4(select(fast, e, splat(0)));
    if (__builtin_expect(!allSet(fast), 0)) {
        for (int i = 0; i < 4; ++i)
            if (!fast[i])
                out[i] = std::pow(x[i], y[i]);
    }
    return out;
}

} // namespace vq::tire::lanes

#pragma GCC diagnostic pop
