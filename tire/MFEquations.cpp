// MFEquations.cpp — the steady-state Magic Formula: pure and combined slip forces Fx, Fy, the
// aligning, overturning and rolling-resistance torques, camber and turn-slip effects with all
// scaling factors, in the 5.2 and the 6.1 (inflation pressure) form. The equations are written once
// over a number type: double for one tire, four lanes for four tires evaluated side by side.
//
// Choices around the published equations: camber is scaled by LGAX/LGAY/LGAZ (6.1 takes the sine
// of the scaled angle in the lateral and aligning parts) and enters unscaled in Mx, My and turn
// slip; B = K / (C D + 1e-6); every weighting function is divided by its value at zero combined
// slip plus 1e-6 and kept at least 1e-10; curvature factors E are at most 1; the trail's peak uses
// R0/Fz0 with the unscaled Fz0; 6.1's trail torque uses the lateral force at zero camber (camber
// reaches Mz through the residual torque), 5.2's the lateral force at the camber, as each version
// publishes it; 5.2 scales the camber part of SVy by LKYC and forms the turn-slip camber stiffness
// with PHY3. The slip angle is measured against |Vx|, so the equations
// are used in their forward-running form.
#include "MFModel.h"

#include "FastMath.h"
#include "MFLanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Each evaluation is built twice, for the x86-64 baseline and for x86-64-v3 (fused multiply-add,
// AVX2), and the loader picks the one the processor runs; every helper is inlined into it. Not
// under ThreadSanitizer: the loader runs the choosing function before the sanitizer's runtime is
// up, and its instrumented entry crashes the program at load. VQ_MF_BASELINE_ONLY builds the
// baseline alone, for valgrind, whose decoder does not know every AVX2 encoding g++ emits. Not
// unoptimised either: built at -O0, g++'s AVX2 clone of the four-lane evaluation gives forces
// far from the one-tire evaluation's (a debug build's car had no lateral grip on an AVX2 machine).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    defined(__OPTIMIZE__) && !defined(VQ_MF_BASELINE_ONLY)
#define VQ_MF_MULTIVERSION [[gnu::target_clones("arch=x86-64-v3", "default"), gnu::flatten]]
#else
#define VQ_MF_MULTIVERSION [[gnu::flatten]]
#endif

// The four-lane helpers below are inlined into the evaluation and cross no interface.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vq::tire {

namespace {

using lanes::I4;
using lanes::V4;

// ---- the arithmetic of both number types. A condition is a bool for one tire and a lane mask
// (all ones or zero per lane) for four; sel picks per lane, so both sides of it are formed.

template <class T> inline T bc(double x)
{
    return T{} + x;
} // x in every lane

inline bool allOf(bool m)
{
    return m;
}
inline bool allOf(I4 m)
{
    return lanes::allSet(m);
}

inline double sel(bool m, double a, double b)
{
    return m ? a : b;
}
inline V4 sel(I4 m, V4 a, V4 b)
{
    return lanes::select(m, a, b);
}
inline V4 sel(I4 m, double a, V4 b)
{
    return lanes::select(m, bc<V4>(a), b);
}

// std::min, std::max and std::clamp, lane by lane with their operand order (a NaN falls the same way)
inline double vmin(double a, double b)
{
    return std::min(a, b);
}
inline V4 vmin(V4 a, V4 b)
{
    return sel(b < a, b, a);
}
inline V4 vmin(V4 a, double b)
{
    return vmin(a, bc<V4>(b));
}
inline double vmax(double a, double b)
{
    return std::max(a, b);
}
inline V4 vmax(V4 a, V4 b)
{
    return sel(a < b, b, a);
}
inline V4 vmax(V4 a, double b)
{
    return vmax(a, bc<V4>(b));
}
inline double vclamp(double v, double lo, double hi)
{
    return std::clamp(v, lo, hi);
}
inline V4 vclamp(V4 v, double lo, double hi)
{
    return sel(v < lo, lo, sel(hi < v, hi, v));
}

inline double vabs(double x)
{
    return std::fabs(x);
}
inline V4 vabs(V4 x)
{
    return lanes::fromBits(lanes::bitsOf(x) & ~(I4{} + INT64_MIN));
}
inline double vsqrt(double x)
{
    return std::sqrt(x);
}
#if defined(__SSE2__)
inline V4 vsqrt(V4 x)
{
    const __m128d lo = _mm_sqrt_pd(__builtin_shufflevector(x, x, 0, 1));
    const __m128d hi = _mm_sqrt_pd(__builtin_shufflevector(x, x, 2, 3));
    return __builtin_shufflevector(lo, hi, 0, 1, 2, 3);
}
#else
inline V4 vsqrt(V4 x)
{
    return V4{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
}
#endif

template <class T> struct SinCosT {
    T sin, cos;
};

inline double vatan(double x)
{
    return vq::num::fastAtan(x);
}
inline V4 vatan(V4 x)
{
    return lanes::atan4(x);
}
inline SinCosT<double> vsincos(double x)
{
    const vq::num::SinCos sc = vq::num::fastSinCos(x);
    return {sc.sin, sc.cos};
}
inline SinCosT<V4> vsincos(V4 x)
{
    const lanes::SinCos4 sc = lanes::sinCos4(x);
    return {sc.sin, sc.cos};
}
template <class T> inline T vsin(T x)
{
    return vsincos(x).sin;
}
// acos x = 2 atan(sqrt((1 - x) / (1 + x))), as vq::num::fastAcos forms it
inline double vacos(double x)
{
    return vq::num::fastAcos(x);
}
inline V4 vacos(V4 x)
{
    return 2 * lanes::atan4(vsqrt((1 - x) / (1 + x)));
}
template <class T> inline T vcos(T x)
{
    return vsincos(x).cos;
}

inline double vexp(double x)
{
    return vq::num::fastExp(x);
}
inline V4 vexp(V4 x)
{
    return lanes::exp4(x);
}
inline double vpow(double x, double y)
{
    return vq::num::fastPow(x, y);
}
inline V4 vpow(V4 x, V4 y)
{
    return lanes::pow4(x, y);
}


// A product rounded on its own: where the processor has a fused multiply-add, the compiler fuses a
// product into the sum that takes it, but not one held in memory. The four-lane form that gives
// each tire the one-tire form's bits keeps a product apart where the one-tire code keeps it apart.
template <class T> [[gnu::always_inline]] inline T rounded(T x)
{
    asm("" : "+m"(x));
    return x;
}

constexpr double kEps = 1e-6;
constexpr double kMinWeight = 1e-10;
constexpr double k2Pi = 2 / M_PI;

template <class T> inline T sgn(T x)
{
    return sel(x < 0, bc<T>(-1), bc<T>(1));
}
// cos(atan(x)), exactly, without the two calls
template <class T> inline T cosAtan(T x)
{
    return 1.0 / vsqrt(1.0 + x * x);
}
// A denominator kept away from zero on its own side.
template <class T> inline T nz(T x)
{
    return x + sel(x < 0, bc<T>(-kEps), bc<T>(kEps));
}
// sin(C atan(y)); for the common C = 2 exactly 2 y / (1 + y^2), without the two calls. allTwo: C is
// 2 in every lane.
template <class T> inline T sinCAtan(T C, T y, bool allTwo)
{
    const T rational = 2 * y / (1 + y * y);
    if (allTwo)
        return rational;
    return sel(C == 2, rational, vsin(C * vatan(y)));
}

// The coefficients' flags of every lane: for one tire its values tell, the four-tire record holds
// them (mfCoefLanes).
inline bool twoPKY4(const MFCoefT<double> &c)
{
    return c.PKY4 == 2;
}
inline bool twoPKY4(const MFCoefT<V4> &c)
{
    return c.twoPKY4;
}
inline bool zeroPKY5(const MFCoefT<double> &c)
{
    return c.PKY5 == 0;
}
inline bool zeroPKY5(const MFCoefT<V4> &c)
{
    return c.zeroPKY5;
}
inline bool sameLGAYZ(const MFCoefT<double> &c)
{
    return c.LGAZ == c.LGAY;
}
inline bool sameLGAYZ(const MFCoefT<V4> &c)
{
    return c.sameLGAYZ;
}

// The inner term of every Magic Formula curve, B x - E (B x - atan(B x)).
template <class T> inline T mfInner(T B, T E, T x)
{
    const T bx = B * x;
    const auto flat = E == 0;
    if (allOf(flat))
        return bx;
    return sel(flat, bx, bx - E * (bx - vatan(bx)));
}

// One Magic Formula curve: sin and cos of C atan(inner) + D, with the inner term and its arc tangent.
template <class T> struct CurveT {
    T inner, arg, sin, cos;
};

template <class T> inline CurveT<T> curve(T B, T E, T x, T C, T D = T{})
{
    const T inner = mfInner(B, E, x);
    const T arg = vatan(inner);
    const SinCosT<T> sc = vsincos(C * arg + D);
    return {inner, arg, sc.sin, sc.cos};
}

// The inputs of one curve, and whether the mode asks for it. trig false: only the arc tangent of
// the inner term is read (its C and D are zero), so the four-tire form skips the sine and cosine.
// unit: whether the coefficients make C 1 and D 0 in every lane (a one-root curve), or the lanes are
// to be tested.
enum class Unit : signed char { Test, Yes, No };
template <class T> struct CurveIn {
    T B, E, x, C, D;
    bool use;
    bool trig = true;
    Unit unit = Unit::Test;
};
inline Unit unitIf(bool yes)
{
    return yes ? Unit::Yes : Unit::No;
}

// Four curves that need nothing of one another. For one tire they run side by side in four lanes
// (lanes the mode leaves out on zeros); for four tires one after another, each four tires wide,
// those the mode leaves out skipped.
template <bool>
[[gnu::always_inline]] inline void curves4(const CurveIn<double> &a, const CurveIn<double> &b, const CurveIn<double> &c,
                                           const CurveIn<double> &d, CurveT<double> (&out)[4])
{
    auto lane = [&](double CurveIn<double>::*m) {
        return V4{a.use ? a.*m : 0, b.use ? b.*m : 0, c.use ? c.*m : 0, d.use ? d.*m : 0};
    };
    const CurveT<V4> r = curve(lane(&CurveIn<double>::B), lane(&CurveIn<double>::E), lane(&CurveIn<double>::x),
                               lane(&CurveIn<double>::C), lane(&CurveIn<double>::D));
    for (int i = 0; i < 4; ++i)
        out[i] = {r.inner[i], r.arg[i], r.sin[i], r.cos[i]};
}

// Beyond this the inner term's arc tangent is pi/2 to double precision; it keeps 1 + u^2 finite.
constexpr double kInnerMax = 1e100;

// roots false: every curve formed as the one-tire evaluation forms it, with its arc tangent, sine
// and cosine.
template <bool roots> [[gnu::always_inline]] inline CurveT<V4> curveIf(const CurveIn<V4> &in)
{
    if (!in.use)
        return CurveT<V4>{};
    if (!in.trig) {
        const V4 inner = mfInner(in.B, in.E, in.x);
        return {inner, vatan(inner), V4{}, V4{}};
    }
    if (roots && (in.unit == Unit::Test ? allOf((in.C == 1) & (in.D == 0)) : in.unit == Unit::Yes)) {
        // sin and cos of atan u are u / sqrt(1 + u^2) and 1 / sqrt(1 + u^2): one root and one
        // division where the arc tangent and the sine and cosine would be formed (arg is not read
        // of such a curve)
        const V4 inner = mfInner(in.B, in.E, in.x);
        const V4 u = vclamp(inner, -kInnerMax, kInnerMax);
        const V4 r = 1 / vsqrt(1 + u * u);
        return {inner, V4{}, u * r, r};
    }
    return curve(in.B, in.E, in.x, in.C, in.D);
}

template <bool roots>
[[gnu::always_inline]] inline void curves4(const CurveIn<V4> &a, const CurveIn<V4> &b, const CurveIn<V4> &c,
                                           const CurveIn<V4> &d, CurveT<V4> (&out)[4])
{
    out[0] = curveIf<roots>(a);
    out[1] = curveIf<roots>(b);
    out[2] = curveIf<roots>(c);
    out[3] = curveIf<roots>(d);
}

// A combined-slip weight from its curve's cosine at the slip and at the shift.
template <class T> inline T weight(const CurveT<T> &atSlip, const CurveT<T> &atShift)
{
    return vmax(atSlip.cos / (atShift.cos + kEps), kMinWeight);
}

// Quantities of one evaluation that every part uses.
template <class T> struct CommonT {
    T Fz, Fz0p, dfz, dpi;
    T kappa, ta, cosa;
    T LMUXs, LMUYs, LMUXp, LMUYp;
    T z0, z1, z2, z3, z5, z6; // turn-slip reduction factors, 1 without turn slip
    T epsG;                   // camber reduction of the spin (turn slip)
    T phiF;
};

template <class T> struct LateralT {
    T Fy0, SHy, SVy, By, Cy, Dy, Kya, muy;
    T Ey, ay; // the curve's remaining inputs: Fy0 = Dy sin(Cy atan(inner(By, Ey, ay))) + SVy
};

// The camber-independent part of the lateral force: cornering stiffness and camber stiffness at
// zero camber, and the turn-slip shift.
template <class T> struct LateralBaseT {
    T Kya0, Kyg0, SHyp;
    T BHyp, CHyp, DHyp, EHyp; // the shift's curve, SHyp = DHyp sin(CHyp atan(inner(BHyp, EHyp, R0 phiF)))
};

template <class T> LateralBaseT<T> lateralBase(const MFCoefT<T> &c, const CommonT<T> &k, const MFLoadTermsT<T> &lt)
{
    const T Fz = k.Fz, dfz = k.dfz, dpi = k.dpi;
    LateralBaseT<T> b{};
    if (c.v61) {
        b.Kya0 = lt.Kya0 * k.z3 * c.LKY;
        b.Kyg0 = Fz * (c.PKY6 + c.PKY7 * dfz) * (1 + c.PPY5 * dpi) * c.LKYC;
    } else {
        b.Kya0 = lt.Kya0 * k.z3 * c.LFZO * c.LKY;
        b.Kyg0 = c.PHY3 * b.Kya0 + Fz * (c.PVY3 + c.PVY4 * dfz);
    }
    if (c.mode == 5) {
        b.CHyp = c.PHYP1;
        b.DHyp = c.PHYP2 + c.PHYP3 * dfz;
        b.EHyp = vmin(c.PHYP4, 1.0);
        const T den = b.CHyp * b.DHyp * b.Kya0;
        b.BHyp = sel(den != 0, b.Kyg0 / nz(1.0 - k.epsG) / den, bc<T>(0));
    }
    return b;
}

// Pure lateral slip at the camber g (already scaled, and for 6.1 the sine).
// Kyag: the load terms' cornering stiffness at this camber (6.1 with PKY5).
template <class T>
LateralT<T> pureLateral(const MFCoefT<T> &c, const CommonT<T> &k, const LateralBaseT<T> &b, T g, T Kyag)
{
    const T Fz = k.Fz, dfz = k.dfz, dpi = k.dpi;
    LateralT<T> r;
    r.Fy0 = T{};
    const T KyaDegressive = b.Kya0 * (1 - c.PKY3 * vabs(g));
    const T KyaCambered = c.v61 && !zeroPKY5(c) ? sel(c.PKY5 != 0, Kyag * k.z3 * c.LKY, KyaDegressive) : KyaDegressive;
    const T Kya = sel(g != 0, KyaCambered, b.Kya0);
    const T SVyg = Fz * (c.PVY3 + c.PVY4 * dfz) * g * c.LKYC * k.LMUYp * k.z2;
    r.SVy = Fz * (c.PVY1 + c.PVY2 * dfz) * c.LVY * k.LMUYp * k.z2 + SVyg;
    const T z4 = c.mode == 5 ? 1 + b.SHyp - SVyg / nz(Kya) : bc<T>(1);
    const T camberShift = c.v61 ? (b.Kyg0 * g - SVyg) / nz(Kya) : c.PHY3 * g;
    r.SHy = (c.PHY1 + c.PHY2 * dfz) * c.LHY + camberShift * k.z0 + z4 - 1;

    const T ay = r.ay = k.ta + r.SHy;
    r.Cy = c.PCY1 * c.LCY;
    r.muy = (c.PDY1 + c.PDY2 * dfz) * (1 - c.PDY3 * g * g) * k.LMUYs;
    T curv = 1 - (c.PEY3 + c.PEY4 * g) * sgn(ay);
    if (c.v61) {
        r.muy *= 1 + c.PPY3 * dpi + c.PPY4 * dpi * dpi;
        curv += c.PEY5 * g * g;
    }
    r.Dy = r.muy * Fz * k.z2;
    r.Ey = vmin((c.PEY1 + c.PEY2 * dfz) * curv * c.LEY, 1.0);
    r.Kya = Kya;
    r.By = Kya / (r.Cy * r.Dy + kEps);
    return r;
}

// The load, camber and pressure terms, formed as the equations below would form them in place.
template <class T> void formLoadTerms(const MFCoefT<T> &c, T Fz, T gamma, T dpi, MFLoadTermsT<T> &lt)
{
    lt.Fz = Fz;
    lt.gamma = gamma;
    lt.dpi = dpi;
    const T Fz0p = c.LFZO * c.FNOMIN, dfz = (Fz - Fz0p) * c.invFz0p, fz = Fz * c.invFz0;
    lt.gy = c.v61 ? vsin(gamma * c.LGAY) : gamma * c.LGAY;
    lt.gz = sameLGAYZ(c) ? lt.gy : sel(c.LGAZ == c.LGAY, lt.gy, c.v61 ? vsin(gamma * c.LGAZ) : gamma * c.LGAZ);
    lt.expKx = vexp(c.PKX3 * dfz);
    if (c.v61) {
        const bool two = twoPKY4(c);
        lt.Kya0 = c.PKY1 * Fz0p * (1 + c.PPY1 * dpi) * sinCAtan(c.PKY4, Fz / (c.PKY2 * (1 + c.PPY2 * dpi) * Fz0p), two);
        // read only where PKY5 is not zero
        const T g = lt.gy;
        lt.Kyag = zeroPKY5(c) ? lt.Kya0
                              : c.PKY1 * Fz0p * (1 + c.PPY1 * dpi) * (1 - c.PKY3 * vabs(g)) *
                                    sinCAtan(c.PKY4, Fz / ((c.PKY2 + c.PKY5 * g * g) * (1 + c.PPY2 * dpi) * Fz0p), two);
        const T a6 = vatan(c.QSX6 * fz);
        lt.mxCos = vcos(c.QSX5 * a6 * a6);
        lt.mxAtan = vatan(c.QSX11 * fz);
    } else {
        lt.Kya0 = c.PKY1 * c.FNOMIN * sinCAtan(bc<T>(2), Fz / (c.PKY2 * Fz0p), true);
        lt.Kyag = lt.Kya0;
        lt.mxCos = lt.mxAtan = T{};
    }
    lt.sqrtFz = vsqrt(Fz * c.invFz0p);
    lt.myPow = c.rollLaw == 0 && c.v61 ? vpow(fz, c.QSY7) : bc<T>(1);
}

// The forces and torques of formed load terms.
// alone (four lanes only): each lane's bits those of the one-tire form, which fuses other
// products into their sums than the four-lane code does (where the processor can fuse at all).
template <class T, bool alone = false>
void evaluate(const MFCoefT<T> &c, const MFInputT<T> &in, const MFLoadTermsT<T> &lt, MFOutputT<T> &out)
{
    const bool turn = c.mode == 5, combined = c.mode >= 4;
    const bool doLong = c.mode != 2, doLat = c.mode != 1;
    // Each output the mode forms is set below; only those it leaves out are cleared here (clearing
    // the whole record is a string store of one word per double, four for each of the four tires).
    if (!doLong)
        out.Fx = out.Fx0 = out.dFx_dkappa = out.Kxk = out.Dx = out.My = T{};
    if (!doLat)
        out.Fy = out.Kya = out.Dy = out.Mz = out.Mx = T{};
    if (!(turn && doLat))
        out.Mzphi = out.MzphiInf = T{};
    const T R0 = c.R0, Fz0 = c.FNOMIN;

    CommonT<T> k;
    k.Fz = in.Fz;
    if constexpr (alone) {
        // the one-tire code keeps no LFZO Fz0 of its own: the difference takes the product fused
        k.Fz0p = c.Fz0p;
        k.dfz = (in.Fz - c.LFZO * Fz0) * c.invFz0p;
    } else {
        k.Fz0p = c.LFZO * Fz0;
        k.dfz = (in.Fz - k.Fz0p) * c.invFz0p;
    }
    k.dpi = c.v61 ? in.dpi : T{};
    k.kappa = in.kappa;
    const SinCosT<T> alphaSC = vsincos(in.alpha);
    k.ta = alphaSC.sin / alphaSC.cos;
    k.cosa = vabs(alphaSC.cos); // = 1 / sqrt(1 + tan^2 alpha)
    k.LMUXs = c.LMUX * in.muRatio;
    k.LMUYs = c.LMUY * in.muRatio;
    k.LMUXp = k.LMUXs;
    k.LMUYp = k.LMUYs;
    if (c.v61) { // degressive friction factor of the shifts
        constexpr double Amu = 10;
        k.LMUXp = Amu * k.LMUXs / (1 + (Amu - 1) * k.LMUXs);
        k.LMUYp = Amu * k.LMUYs / (1 + (Amu - 1) * k.LMUYs);
    }
    const T Fz = in.Fz, dfz = k.dfz, dpi = k.dpi, kappa = in.kappa;
    const T gx = in.gamma * c.LGAX;
    const T gy = lt.gy, gz = lt.gz;

    k.z0 = k.z1 = k.z2 = k.z3 = k.z5 = k.z6 = bc<T>(1);
    k.epsG = T{};
    k.phiF = in.phiF;
    if (turn) {
        const T phiF = in.phiF;
        k.z0 = T{};
        k.epsG = c.PECP1 * (1 + c.PECP2 * dfz);
        const T Bxp = c.PDXP1 * (1 + c.PDXP2 * dfz) * cosAtan(c.PDXP3 * kappa);
        k.z1 = cosAtan(Bxp * R0 * phiF);
        const T Byp = c.PDYP1 * (1 + c.PDYP2 * dfz) * cosAtan(c.PDYP3 * k.ta);
        const T rp = R0 * vabs(phiF);
        k.z2 = cosAtan(Byp * (rp + c.PDYP4 * vsqrt(rp)));
        k.z3 = cosAtan(c.PKYP1 * R0 * R0 * phiF * phiF);
        k.z5 = cosAtan(c.QDTP1 * R0 * phiF);
        k.z6 = cosAtan(c.QBRP1 * R0 * phiF);
    }

    // The transcendental curves are formed in stages of four, each stage holding curves that need
    // nothing of one another (see curves4).

    // ---- longitudinal, pure slip: its curve's inputs
    T SHx{}, SVx{}, Dx{}, Cx{}, Bx{}, Ex{}, kx{}, Kxk{};
    if (doLong) {
        SHx = (c.PHX1 + c.PHX2 * dfz) * c.LHX;
        kx = kappa + SHx;
        SVx = Fz * (c.PVX1 + c.PVX2 * dfz) * c.LVX * k.LMUXp * k.z1;
        Cx = c.PCX1 * c.LCX;
        T mux = (c.PDX1 + c.PDX2 * dfz) * (1 - c.PDX3 * gx * gx) * k.LMUXs;
        Kxk = Fz * (c.PKX1 + c.PKX2 * dfz) * lt.expKx * c.LKX;
        if (c.v61) {
            mux *= 1 + c.PPX3 * dpi + c.PPX4 * dpi * dpi;
            Kxk *= 1 + c.PPX1 * dpi + c.PPX2 * dpi * dpi;
        }
        Dx = mux * Fz * k.z1;
        Ex = vmin((c.PEX1 + c.PEX2 * dfz + c.PEX3 * dfz * dfz) * (1 - c.PEX4 * sgn(kx)) * c.LEX, 1.0);
        Bx = Kxk / (Cx * Dx + kEps);
    }
    LateralBaseT<T> base{};
    if (doLat)
        base = lateralBase(c, k, lt);
    const T phi90 = turn && doLat ? c.QCRP2 * R0 * vabs(in.phi) : T{};

    // stage 1: the longitudinal force, the turn-slip shift, the combined-slip lateral shift's curve
    // and the arc tangent of the residual spin moment at 90 degrees
    CurveT<T> s1[4];
    curves4<!alone>(
        CurveIn<T>{Bx, Ex, kx, Cx, T{}, doLong, true, unitIf(c.unitCx)},
        CurveIn<T>{base.BHyp, base.EHyp, R0 * k.phiF, base.CHyp, T{}, turn && doLat, true, unitIf(c.unitPHYP1)},
        CurveIn<T>{c.RVY6, T{}, kappa, c.RVY5, T{}, combined, true, unitIf(c.unitRVY5)},
        CurveIn<T>{bc<T>(1), T{}, phi90, T{}, T{}, turn && doLat, false}, s1);
    if (doLong) {
        out.Fx0 = Dx * s1[0].sin + SVx;
        out.Fx = out.Fx0;
        // d/dkappa of Dx sin(Cx atan(inner)): negative beyond the peak
        const T bx = Bx * kx, inner = s1[0].inner;
        out.dFx_dkappa = Dx * s1[0].cos * Cx / (1 + inner * inner) * Bx * (1 - Ex + Ex / (1 + bx * bx));
        out.Kxk = Kxk;
        out.Dx = Dx;
    }
    if (turn && doLat)
        base.SHyp = base.DHyp * s1[1].sin;

    // ---- lateral, pure slip, and the aligning torque's trail inputs
    LateralT<T> lat{}, lat0{};
    T Gyk = bc<T>(1);
    T at{}, Bt{}, Ct{}, Dt{}, EtBase{}, invLMUYs{};
    // 6.1's trail torque takes the lateral force at zero camber: where the camber is zero already,
    // or for 5.2, whose trail torque takes the force at the camber, the same curve
    const bool flat = !c.v61 || allOf(gy == 0);
    if (doLat) {
        lat = pureLateral(c, k, base, gy, lt.Kyag);
        lat0 = flat ? lat : pureLateral(c, k, base, T{}, lt.Kya0);
        invLMUYs = 1 / k.LMUYs;
        const T SHt = c.QHZ1 + c.QHZ2 * dfz + (c.QHZ3 + c.QHZ4 * dfz) * gz;
        at = k.ta + SHt;
        Bt = (c.QBZ1 + c.QBZ2 * dfz + c.QBZ3 * dfz * dfz) *
             (c.v61 ? 1 + c.QBZ5 * vabs(gz) + c.QBZ6 * gz * gz : 1 + c.QBZ4 * gz + c.QBZ5 * vabs(gz)) * c.LKY *
             invLMUYs;
        Ct = c.QCZ1;
        Dt = Fz * R0 * c.invFz0 * (c.QDZ1 + c.QDZ2 * dfz) * c.LTR * k.z5;
        if (c.v61)
            Dt *= (1 - c.PPZ1 * dpi) * (1 + c.QDZ3 * vabs(gz) + c.QDZ4 * gz * gz);
        else
            Dt *= 1 + c.QDZ3 * gz + c.QDZ4 * gz * gz;
        EtBase = c.QEZ1 + c.QEZ2 * dfz + c.QEZ3 * dfz * dfz;
    }
    // stage 2: the lateral force at the camber and at zero camber, the trail's curvature arc tangent
    CurveT<T> s2[4];
    curves4<!alone>(CurveIn<T>{lat.By, lat.Ey, lat.ay, lat.Cy, T{}, doLat, true, unitIf(c.unitCy)},
                    CurveIn<T>{lat0.By, lat0.Ey, lat0.ay, lat0.Cy, T{}, doLat && !flat, true, unitIf(c.unitCy)},
                    CurveIn<T>{bc<T>(1), T{}, Bt * Ct * at, T{}, T{}, doLat, false},
                    CurveIn<T>{T{}, T{}, T{}, T{}, T{}, false}, s2);
    if (doLat) {
        lat.Fy0 = lat.Dy * s2[0].sin + lat.SVy;
        lat0.Fy0 = flat ? lat.Fy0 : lat0.Dy * s2[1].sin + lat0.SVy;
        out.Fy = lat.Fy0;
        out.Kya = lat.Kya;
        out.Dy = lat.Dy;
    }

    // ---- combined slip (stage 3: the two weights, each at the slip and at the shift)
    if (combined) {
        const T SHxa = c.RHX1;
        const T Bxa = (c.v61 ? c.RBX1 + c.RBX3 * gx * gx : c.RBX1) * cosAtan(c.RBX2 * kappa) * c.LXAL;
        const T Exa = vmin(c.REX1 + c.REX2 * dfz, 1.0);
        const T SHyk = c.RHY1 + c.RHY2 * dfz;
        const T Byk = (c.v61 ? c.RBY1 + c.RBY4 * gy * gy : c.RBY1) * cosAtan(c.RBY2 * (k.ta - c.RBY3)) * c.LYKA;
        const T Eyk = vmin(c.REY1 + c.REY2 * dfz, 1.0);
        CurveT<T> s3[4];
        const Unit ux = unitIf(c.unitRCX1), uy = unitIf(c.unitRCY1);
        curves4<!alone>(CurveIn<T>{Bxa, Exa, k.ta + SHxa, c.RCX1, T{}, true, true, ux},
                        CurveIn<T>{Bxa, Exa, SHxa, c.RCX1, T{}, true, true, ux},
                        CurveIn<T>{Byk, Eyk, kappa + SHyk, c.RCY1, T{}, true, true, uy},
                        CurveIn<T>{Byk, Eyk, SHyk, c.RCY1, T{}, true, true, uy}, s3);
        const T Gxa = weight(s3[0], s3[1]);
        out.Fx = Gxa * out.Fx0;
        out.dFx_dkappa *= Gxa;

        const T DVyk = lat.muy * Fz * (c.RVY1 + c.RVY2 * dfz + c.RVY3 * gy) * cosAtan(c.RVY4 * k.ta) * k.z2;
        T SVyk = DVyk * s1[2].sin * c.LVYKA;
        if constexpr (alone)
            SVyk = rounded(SVyk); // the one-tire form fuses Gyk Fy0 into the sum instead
        Gyk = weight(s3[2], s3[3]);
        out.Fy = Gyk * lat.Fy0 + SVyk;
    }

    // ---- aligning and overturning torque (stage 4: the trail, the residual torque, the residual
    // spin moment of turn slip and the overturning torque's camber term)
    if (doLat) {
        const T ar = k.ta + lat.SHy + lat.SVy / nz(lat.Kya);
        const T Et = vmin(EtBase * (1 + (c.QEZ4 + c.QEZ5 * gz) * k2Pi * s2[2].arg), 1.0);
        const T Br = (c.QBZ9 * c.LKY * invLMUYs + c.QBZ10 * lat.By * lat.Cy) * k.z6;
        const T camberDr =
            c.v61 ? ((c.QDZ8 + c.QDZ9 * dfz) * (1 + c.PPZ2 * dpi) + (c.QDZ10 + c.QDZ11 * dfz) * vabs(gz)) * gz * c.LKZC
                  : (c.QDZ8 + c.QDZ9 * dfz) * gz;

        // residual spin moment of turn slip: its curve's inputs, and its shape
        T z7 = bc<T>(1), Drp0{}, Brp{}, Crp{}, Erp{};
        if (turn) {
            out.MzphiInf = vmax(c.QCRP1 * vabs(lat.muy) * R0 * Fz * lt.sqrtFz * c.LMP, kMinWeight);
            Crp = c.QDRP1;
            Erp = vmin(c.QDRP2, 1.0);
            Drp0 = out.MzphiInf * c.invSinCrp;
            T Kzg0 = Fz * R0 * (c.QDZ8 + c.QDZ9 * dfz);
            if (c.v61)
                Kzg0 *= (1 + c.PPZ2 * dpi) * c.LKZC;
            Brp = Kzg0 / nz(Crp * Drp0 * (1 - k.epsG));
            const T Mzp90 = out.MzphiInf * k2Pi * s1[3].arg * Gyk;
            z7 = k2Pi * vacos(vclamp(Mzp90 / vabs(Drp0), -1.0, 1.0));
        }
        const T Cr = z7;

        T xt = at, xr = ar;
        if (combined) {
            const T kr = out.Kxk / nz(lat.Kya);
            T kk = kr * kr * kappa * kappa;
            if constexpr (alone)
                kk = rounded(kk); // the one-tire form fuses the squares of at and ar instead
            xt = vsqrt(at * at + kk) * sgn(at);
            xr = vsqrt(ar * ar + kk) * sgn(ar);
        }
        const T g = in.gamma, fy = out.Fy * c.invFz0;
        CurveT<T> s4[4];
        // without turn slip the residual torque's C is 1
        curves4<!alone>(CurveIn<T>{Bt, Et, xt, Ct, T{}, true, true, unitIf(c.unitQCZ1)},
                        CurveIn<T>{Br, T{}, xr, Cr, T{}, true, true, turn ? Unit::Test : Unit::Yes},
                        CurveIn<T>{Brp, Erp, R0 * in.phiT, Crp, T{}, turn, true, unitIf(c.unitQDRP1)},
                        CurveIn<T>{c.QSX9, T{}, fy, c.QSX8, c.QSX7 * g, c.v61}, s4);
        T z8 = bc<T>(1);
        if (turn) {
            out.Mzphi = Drp0 * s4[2].sin;
            z8 = 1 + out.Mzphi;
        }
        const T Dr = Fz * R0 * ((c.QDZ6 + c.QDZ7 * dfz) * c.LRES * k.z2 + camberDr * k.z0) * k.LMUYs * k.cosa + z8 - 1;
        const T t = Dt * s4[0].cos * k.cosa;
        const T Mzr = Dr * s4[1].cos;
        if (combined) {
            const T s = R0 * (c.SSZ1 + c.SSZ2 * (out.Fy * c.invFz0p) + (c.SSZ3 + c.SSZ4 * dfz) * gz) * c.LS;
            out.Mz = -t * Gyk * lat0.Fy0 + Mzr + s * out.Fx;
        } else {
            out.Mz = -t * lat0.Fy0 + Mzr;
        }

        T mx = c.QSX1 * c.LVMX - c.QSX2 * g + c.QSX3 * fy;
        if (c.v61) {
            mx += -c.QSX2 * g * c.PPMX1 * dpi + c.QSX4 * lt.mxCos * s4[3].sin + c.QSX10 * lt.mxAtan * g;
            out.Mx = R0 * Fz * c.LMX * mx +
                     R0 * c.LMX * (out.Fy * (c.QSX13 + c.QSX14 * vabs(g)) - Fz * c.QSX12 * g * vabs(g));
        } else {
            out.Mx = R0 * Fz * mx * c.LMX;
        }
    }

    // ---- rolling resistance
    if (doLong) {
        if (c.rollLaw == 2) {
            const T V = 3.6 * vabs(in.vBelt);
            out.My =
                vabs((c.rollA + c.rollB * V + c.rollC * V * V) * c.rollPressPow * vpow(Fz, c.rollBeta)) * in.rLoaded;
        } else if (c.rollLaw == 1) {
            out.My = (out.Kxk * SHx + SVx) * R0;
        } else {
            const T vr = in.Vx * c.invRollLONGVL, vr2 = vr * vr, fz = Fz * c.invFz0;
            const T base = c.QSY1 + c.QSY2 * out.Fx0 * c.invFz0 + c.QSY3 * vabs(vr) + c.QSY4 * vr2 * vr2;
            if (c.v61)
                out.My =
                    (base + (c.QSY5 + c.QSY6 * fz) * in.gamma * in.gamma) * lt.myPow * in.pRatioPow * R0 * Fz0 * c.LMY;
            else
                out.My = base * R0 * Fz * c.LMY;
        }
    }
}

// ---- four records lane by lane. The records hold doubles only, so their bytes are an array of
// doubles, and the lanes' bytes an array of four-lane vectors. Four members of four records are a
// 4 x 4 block, turned over in eight shuffles where inserting each double into its lane would take
// sixteen; the members past the last whole block go one by one.

// Four rows of four doubles turned over: out[m][l] = row l's member m. The same exchange turns
// lanes back into records. Each row is loaded and each result stored as one vector.
[[gnu::always_inline]] inline void transpose4(const char *r0, const char *r1, const char *r2, const char *r3, char *o0,
                                              char *o1, char *o2, char *o3)
{
    V4 a, b, c, d;
    std::memcpy(&a, r0, sizeof a);
    std::memcpy(&b, r1, sizeof b);
    std::memcpy(&c, r2, sizeof c);
    std::memcpy(&d, r3, sizeof d);
    const V4 t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6);
    const V4 t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
    const V4 t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6);
    const V4 t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
    const V4 m0 = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
    const V4 m1 = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
    const V4 m2 = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
    const V4 m3 = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
    std::memcpy(o0, &m0, sizeof m0);
    std::memcpy(o1, &m1, sizeof m1);
    std::memcpy(o2, &m2, sizeof m2);
    std::memcpy(o3, &m3, sizeof m3);
}

template <class S4, class S> void toLanes(const S *const src[4], S4 &dst)
{
    constexpr std::size_t n = sizeof(S) / sizeof(double), whole = n / 4 * 4;
    const char *s[4] = {reinterpret_cast<const char *>(src[0]), reinterpret_cast<const char *>(src[1]),
                        reinterpret_cast<const char *>(src[2]), reinterpret_cast<const char *>(src[3])};
    char *out = reinterpret_cast<char *>(&dst);
    constexpr std::size_t d = sizeof(double), v = sizeof(V4);
    for (std::size_t i = 0; i < whole; i += 4)
        transpose4(s[0] + i * d, s[1] + i * d, s[2] + i * d, s[3] + i * d, out + i * v, out + (i + 1) * v,
                   out + (i + 2) * v, out + (i + 3) * v);
    for (std::size_t i = whole; i < n; ++i) {
        V4 x;
        for (int l = 0; l < 4; ++l) {
            double e;
            std::memcpy(&e, s[l] + i * d, sizeof e);
            x[l] = e;
        }
        std::memcpy(out + i * v, &x, sizeof x);
    }
}

// A record that stands in several lanes is written once for each, with the same values.
template <class S4, class S> void fromLanes(const S4 &src, S *const dst[4])
{
    constexpr std::size_t n = sizeof(S) / sizeof(double), whole = n / 4 * 4;
    const char *in = reinterpret_cast<const char *>(&src);
    char *o[4] = {reinterpret_cast<char *>(dst[0]), reinterpret_cast<char *>(dst[1]), reinterpret_cast<char *>(dst[2]),
                  reinterpret_cast<char *>(dst[3])};
    constexpr std::size_t d = sizeof(double), v = sizeof(V4);
    for (std::size_t i = 0; i < whole; i += 4)
        transpose4(in + i * v, in + (i + 1) * v, in + (i + 2) * v, in + (i + 3) * v, o[0] + i * d, o[1] + i * d,
                   o[2] + i * d, o[3] + i * d);
    for (std::size_t i = whole; i < n; ++i) {
        V4 x;
        std::memcpy(&x, in + i * v, sizeof x);
        for (int l = 0; l < 4; ++l) {
            const double e = x[l];
            std::memcpy(o[l] + i * d, &e, sizeof e);
        }
    }
}

// Every member a T: the lanes form holds four of each, in the same order.
static_assert(sizeof(MFInputT<V4>) == 4 * sizeof(MFInput) && sizeof(MFInput) % sizeof(double) == 0);
static_assert(sizeof(MFOutputT<V4>) == 4 * sizeof(MFOutput) && sizeof(MFOutput) % sizeof(double) == 0);
static_assert(sizeof(MFLoadTermsT<V4>) == 4 * sizeof(MFLoadTermsT<double>));

} // namespace

void mfPrepare(MFCoef &c)
{
    c.invFz0 = 1 / c.FNOMIN;
    c.invFz0p = 1 / (c.LFZO * c.FNOMIN);
    c.invSinCrp = 1 / nz(std::sin(0.5 * M_PI * c.QDRP1));
    c.invRollLONGVL = 1 / c.rollLONGVL;
    c.rollPressPow = std::pow(c.rollPress, c.rollAlpha);
    c.invMuRoad = 1 / c.muRoad;
    c.invLONGVL = 1 / c.LONGVL;
    c.invR0 = 1 / c.R0;
    c.invNomPres = 1 / (c.NOMPRES * 1e-5);
    c.KPUHI = std::max(c.KPUMIN, c.KPUMAX);
    c.ALPHI = std::max(c.ALPMIN, c.ALPMAX);
    c.CAMHI = std::max(c.CAMMIN, c.CAMMAX);
    c.presMinBar = c.PRESMIN * 1e-5;
    c.presMaxBar = std::max(c.PRESMIN, c.PRESMAX) * 1e-5;
    c.nomPresBar = c.NOMPRES * 1e-5;
    c.Fz0p = c.LFZO * c.FNOMIN;
}

void mfCoefLanes(const MFCoef *const c[4], MFCoef4 &c4)
{
    // The flags of the first; every value from R0 on, lane by lane.
    constexpr std::size_t first = offsetof(MFCoef, R0), first4 = offsetof(MFCoef4, R0);
    static_assert(sizeof(MFCoef4) - first4 == 4 * (sizeof(MFCoef) - first));
    c4.v61 = c[0]->v61;
    c4.mode = c[0]->mode;
    c4.rollLaw = c[0]->rollLaw;
    c4.relax = c[0]->relax;
    c4.rampOn = c[0]->rampOn;
    c4.rangeOn = c[0]->rangeOn;
    auto all = [&c](auto unit) { return unit(*c[0]) && unit(*c[1]) && unit(*c[2]) && unit(*c[3]); };
    c4.unitCx = all([](const MFCoef &k) { return k.PCX1 * k.LCX == 1; });
    c4.unitCy = all([](const MFCoef &k) { return k.PCY1 * k.LCY == 1; });
    c4.unitRCX1 = all([](const MFCoef &k) { return k.RCX1 == 1; });
    c4.unitRCY1 = all([](const MFCoef &k) { return k.RCY1 == 1; });
    c4.unitRVY5 = all([](const MFCoef &k) { return k.RVY5 == 1; });
    c4.unitQCZ1 = all([](const MFCoef &k) { return k.QCZ1 == 1; });
    c4.unitPHYP1 = all([](const MFCoef &k) { return k.PHYP1 == 1; });
    c4.unitQDRP1 = all([](const MFCoef &k) { return k.QDRP1 == 1; });
    c4.twoPKY4 = all([](const MFCoef &k) { return k.PKY4 == 2; });
    c4.zeroPKY5 = all([](const MFCoef &k) { return k.PKY5 == 0; });
    c4.sameLGAYZ = all([](const MFCoef &k) { return k.LGAZ == k.LGAY; });
    constexpr std::size_t n = (sizeof(MFCoef) - first) / sizeof(double);
    for (std::size_t i = 0; i < n; ++i) {
        V4 v;
        for (int l = 0; l < 4; ++l) {
            double d;
            std::memcpy(&d, reinterpret_cast<const char *>(c[l]) + first + i * sizeof(double), sizeof d);
            v[l] = d;
        }
        std::memcpy(reinterpret_cast<char *>(&c4) + first4 + i * sizeof(V4), &v, sizeof v);
    }
}

VQ_MF_MULTIVERSION void mfEvaluate(const MFCoef &c, const MFInput &in, MFLoadTerms &lt, MFOutput &out)
{
    const double dpi = c.v61 ? in.dpi : 0;
    MFLoadTermsT<double> &t = lt.terms;
    if (!lt.valid || t.Fz != in.Fz || t.gamma != in.gamma || t.dpi != dpi) {
        formLoadTerms<double>(c, in.Fz, in.gamma, dpi, t);
        lt.valid = true;
    }
    evaluate<double>(c, in, t, out);
}

// alone: each lane with the one-tire form's bits (see evaluate); its own entry point, since where
// the compiler fuses products depends on the function the evaluation is inlined into.
template <bool alone>
[[gnu::always_inline]] inline void evaluate4(const MFCoef4 &c4, const MFInput *const in[4], MFLoadTerms4 &lt,
                                             MFOutput *const out[4])
{
    MFInputT<V4> in4;
    toLanes(in, in4);
    const V4 dpi = c4.v61 ? in4.dpi : V4{};
    MFLoadTermsT<V4> &t = lt.terms;
    if (!lt.valid || !allOf((t.Fz == in4.Fz) & (t.gamma == in4.gamma) & (t.dpi == dpi))) {
        formLoadTerms<V4>(c4, in4.Fz, in4.gamma, dpi, t);
        lt.valid = true;
    }
    MFOutputT<V4> out4;
    evaluate<V4, alone>(c4, in4, t, out4);
    fromLanes(out4, out);
}

VQ_MF_MULTIVERSION void mfEvaluate4(const MFCoef4 &c4, const MFInput *const in[4], MFLoadTerms4 &lt,
                                    MFOutput *const out[4])
{
    evaluate4<false>(c4, in, lt, out);
}

VQ_MF_MULTIVERSION void mfEvaluate4Alone(const MFCoef4 &c4, const MFInput *const in[4], MFLoadTerms4 &lt,
                                         MFOutput *const out[4])
{
    evaluate4<true>(c4, in, lt, out);
}

} // namespace vq::tire
