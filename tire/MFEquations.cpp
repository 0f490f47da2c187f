// MFEquations.cpp — the steady-state Magic Formula: pure and combined slip forces Fx, Fy, the
// aligning, overturning and rolling-resistance torques, camber and turn-slip effects with all
// scaling factors, in the 5.2 and the 6.1 (inflation pressure) form.
//
// Choices around the published equations: camber is scaled by LGAX/LGAY/LGAZ (6.1 takes the sine
// of the scaled angle in the lateral and aligning parts) and enters unscaled in Mx, My and turn
// slip; B = K / (C D + 1e-6); every weighting function is divided by its value at zero combined
// slip plus 1e-6 and kept at least 1e-10; curvature factors E are at most 1; the trail's peak uses
// R0/Fz0 with the unscaled Fz0; the trail torque uses the lateral force at zero camber (camber
// reaches Mz through the residual torque); 5.2 scales the camber part of SVy by LKYC and forms the
// turn-slip camber stiffness with PHY3. The slip angle is measured against |Vx|, so the equations
// are used in their forward-running form.
#include "MFModel.h"

#include "FastMath.h"
#include "MFLanes.h"

#include <algorithm>
#include <cmath>

// The evaluation is built twice, for the x86-64 baseline and for x86-64-v3 (fused multiply-add,
// AVX2), and the loader picks the one the processor runs; every helper is inlined into it. Not
// under ThreadSanitizer: the loader runs the choosing function before the sanitizer's runtime is
// up, and its instrumented entry crashes the program at load. VQ_MF_BASELINE_ONLY builds the
// baseline alone, for valgrind, whose decoder does not know every AVX2 encoding g++ emits.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(VQ_MF_BASELINE_ONLY)
#define VQ_MF_MULTIVERSION [[gnu::target_clones("arch=x86-64-v3", "default"), gnu::flatten]]
#else
#define VQ_MF_MULTIVERSION [[gnu::flatten]]
#endif

// The four-lane helpers below are inlined into the evaluation and cross no interface.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vq::tire {

namespace {

using vq::num::fastAtan;
using vq::num::fastCos;
using vq::num::fastSin;

constexpr double kEps = 1e-6;
constexpr double kMinWeight = 1e-10;
constexpr double k2Pi = 2 / M_PI;

inline double sgn(double x) { return x < 0 ? -1.0 : 1.0; }
// cos(atan(x)), exactly, without the two calls
inline double cosAtan(double x) { return 1.0 / std::sqrt(1.0 + x * x); }
// A denominator kept away from zero on its own side.
inline double nz(double x) { return x + (x < 0 ? -kEps : kEps); }
// sin(C atan(y)); for the common C = 2 exactly 2 y / (1 + y^2), without the two calls
inline double sinCAtan(double C, double y)
{
    return C == 2 ? 2 * y / (1 + y * y) : fastSin(C * fastAtan(y));
}
using lanes::V4;

// The inner term of every Magic Formula curve, B x - E (B x - atan(B x)), in four lanes; its arc
// tangent is the curve's argument mfArg4.
[[gnu::always_inline]] inline V4 mfInner4(V4 B, V4 E, V4 x)
{
    const V4 bx = B * x;
    return lanes::select(E == 0, bx, bx - E * (bx - lanes::atan4(bx)));
}

[[gnu::always_inline]] inline V4 mfArg4(V4 B, V4 E, V4 x) { return lanes::atan4(mfInner4(B, E, x)); }

// Four Magic Formula curves side by side: lane i is sin and cos of C mfArg4(B, E, x) + D.
struct Curves {
    V4 inner, arg, sin, cos;
};

[[gnu::always_inline]] inline Curves curves(V4 B, V4 E, V4 x, V4 C, V4 D)
{
    const V4 inner = mfInner4(B, E, x);
    const V4 arg = lanes::atan4(inner);
    const lanes::SinCos4 sc = lanes::sinCos4(C * arg + D);
    return {inner, arg, sc.sin, sc.cos};
}

// The two combined-slip weights, Gxa of the longitudinal and Gyk of the lateral force, side by
// side: their curves at the slip and at the shift in four lanes.
struct Weights {
    double Gxa, Gyk;
};

[[gnu::always_inline]] inline Weights weights(double Bxa, double Cxa, double Exa, double xa, double SHxa,
                                              double Byk, double Cyk, double Eyk, double xy, double SHyk)
{
    const V4 curve = lanes::sinCos4(V4{Cxa, Cxa, Cyk, Cyk} * mfArg4(V4{Bxa, Bxa, Byk, Byk}, V4{Exa, Exa, Eyk, Eyk},
                                                                    V4{xa, SHxa, xy, SHyk})).cos;
    // at a zero shift the curve is cos 0 = 1 exactly
    return {std::max(curve[0] / (curve[1] + kEps), kMinWeight), std::max(curve[2] / (curve[3] + kEps), kMinWeight)};
}

// Quantities of one evaluation that every part uses.
struct Common {
    double Fz, Fz0p, dfz, dpi;
    double kappa, ta, cosa;
    double LMUXs, LMUYs, LMUXp, LMUYp;
    double z0, z1, z2, z3, z5, z6;   // turn-slip reduction factors, 1 without turn slip
    double epsG;                     // camber reduction of the spin (turn slip)
    double phiF;
};

struct Lateral {
    double Fy0, SHy, SVy, By, Cy, Dy, Kya, muy;
    double Ey, ay;   // the curve's remaining inputs: Fy0 = Dy sin(Cy mfArg4(By, Ey, ay)) + SVy
};

// The camber-independent part of the lateral force: cornering stiffness and camber stiffness at
// zero camber, and the turn-slip shift.
struct LateralBase {
    double Kya0, Kyg0, SHyp;
    double BHyp, CHyp, DHyp, EHyp;   // the shift's curve, SHyp = DHyp sin(CHyp mfArg4(BHyp, EHyp, R0 phiF))
};

LateralBase lateralBase(const MFCoef &c, const Common &k, const MFLoadTerms &lt)
{
    const double Fz = k.Fz, dfz = k.dfz, dpi = k.dpi;
    LateralBase b{};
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
        b.EHyp = std::min(c.PHYP4, 1.0);
        const double den = b.CHyp * b.DHyp * b.Kya0;
        b.BHyp = den != 0 ? b.Kyg0 / nz(1 - k.epsG) / den : 0;
    }
    return b;
}

// Pure lateral slip at the camber g (already scaled, and for 6.1 the sine).
// Kyag: the load terms' cornering stiffness at this camber (6.1 with PKY5).
Lateral pureLateral(const MFCoef &c, const Common &k, const LateralBase &b, double g, double Kyag)
{
    const double Fz = k.Fz, dfz = k.dfz, dpi = k.dpi;
    Lateral r{};
    double Kya = b.Kya0;
    if (g != 0) {
        if (c.v61 && c.PKY5 != 0)
            Kya = Kyag * k.z3 * c.LKY;
        else
            Kya = b.Kya0 * (1 - c.PKY3 * std::fabs(g));
    }
    const double SVyg = Fz * (c.PVY3 + c.PVY4 * dfz) * g * c.LKYC * k.LMUYp * k.z2;
    r.SVy = Fz * (c.PVY1 + c.PVY2 * dfz) * c.LVY * k.LMUYp * k.z2 + SVyg;
    const double z4 = c.mode == 5 ? 1 + b.SHyp - SVyg / nz(Kya) : 1;
    const double camberShift = c.v61 ? (b.Kyg0 * g - SVyg) / nz(Kya) : c.PHY3 * g;
    r.SHy = (c.PHY1 + c.PHY2 * dfz) * c.LHY + camberShift * k.z0 + z4 - 1;

    const double ay = r.ay = k.ta + r.SHy;
    r.Cy = c.PCY1 * c.LCY;
    r.muy = (c.PDY1 + c.PDY2 * dfz) * (1 - c.PDY3 * g * g) * k.LMUYs;
    double curv = 1 - (c.PEY3 + c.PEY4 * g) * sgn(ay);
    if (c.v61) {
        r.muy *= 1 + c.PPY3 * dpi + c.PPY4 * dpi * dpi;
        curv += c.PEY5 * g * g;
    }
    r.Dy = r.muy * Fz * k.z2;
    r.Ey = std::min((c.PEY1 + c.PEY2 * dfz) * curv * c.LEY, 1.0);
    r.Kya = Kya;
    r.By = Kya / (r.Cy * r.Dy + kEps);
    return r;
}

// The load, camber and pressure terms, formed as the equations below would form them in place.
void formLoadTerms(const MFCoef &c, double Fz, double gamma, double dpi, MFLoadTerms &lt)
{
    lt.valid = true;
    lt.Fz = Fz;
    lt.gamma = gamma;
    lt.dpi = dpi;
    const double Fz0p = c.LFZO * c.FNOMIN, dfz = (Fz - Fz0p) * c.invFz0p, fz = Fz * c.invFz0;
    lt.gy = c.v61 ? fastSin(gamma * c.LGAY) : gamma * c.LGAY;
    lt.gz = c.LGAZ == c.LGAY ? lt.gy : c.v61 ? fastSin(gamma * c.LGAZ) : gamma * c.LGAZ;
    lt.expKx = std::exp(c.PKX3 * dfz);
    if (c.v61) {
        lt.Kya0 = c.PKY1 * Fz0p * (1 + c.PPY1 * dpi) * sinCAtan(c.PKY4, Fz / (c.PKY2 * (1 + c.PPY2 * dpi) * Fz0p));
        const double g = lt.gy;
        lt.Kyag = c.PKY1 * Fz0p * (1 + c.PPY1 * dpi) * (1 - c.PKY3 * std::fabs(g))
                * sinCAtan(c.PKY4, Fz / ((c.PKY2 + c.PKY5 * g * g) * (1 + c.PPY2 * dpi) * Fz0p));
        const double a6 = fastAtan(c.QSX6 * fz);
        lt.mxCos = fastCos(c.QSX5 * a6 * a6);
        lt.mxAtan = fastAtan(c.QSX11 * fz);
    } else {
        lt.Kya0 = c.PKY1 * c.FNOMIN * sinCAtan(2, Fz / (c.PKY2 * Fz0p));
        lt.Kyag = lt.Kya0;
        lt.mxCos = lt.mxAtan = 0;
    }
    lt.sqrtFz = std::sqrt(Fz * c.invFz0p);
    lt.myPow = c.rollLaw == 0 && c.v61 ? std::pow(fz, c.QSY7) : 1;
}

} // namespace

void mfPrepare(MFCoef &c)
{
    c.invFz0 = 1 / c.FNOMIN;
    c.invFz0p = 1 / (c.LFZO * c.FNOMIN);
    c.invSinCrp = 1 / nz(std::sin(0.5 * M_PI * c.QDRP1));
    c.invRollLONGVL = 1 / c.rollLONGVL;
    c.rollPressPow = std::pow(c.rollPress, c.rollAlpha);
}

VQ_MF_MULTIVERSION void mfEvaluate(const MFCoef &c, const MFInput &in, MFLoadTerms &lt, MFOutput &out)
{
    out = MFOutput{};
    const bool turn = c.mode == 5, combined = c.mode >= 4;
    const bool doLong = c.mode != 2, doLat = c.mode != 1;
    const double R0 = c.R0, Fz0 = c.FNOMIN;

    Common k{};
    k.Fz = in.Fz;
    k.Fz0p = c.LFZO * Fz0;
    k.dfz = (in.Fz - k.Fz0p) * c.invFz0p;
    k.dpi = c.v61 ? in.dpi : 0;
    k.kappa = in.kappa;
    const vq::num::SinCos alphaSC = vq::num::fastSinCos(in.alpha);
    k.ta = alphaSC.sin / alphaSC.cos;
    k.cosa = std::fabs(alphaSC.cos);   // = 1 / sqrt(1 + tan^2 alpha)
    k.LMUXs = c.LMUX * in.muRatio;
    k.LMUYs = c.LMUY * in.muRatio;
    k.LMUXp = k.LMUXs;
    k.LMUYp = k.LMUYs;
    if (c.v61) {   // degressive friction factor of the shifts
        constexpr double Amu = 10;
        k.LMUXp = Amu * k.LMUXs / (1 + (Amu - 1) * k.LMUXs);
        k.LMUYp = Amu * k.LMUYs / (1 + (Amu - 1) * k.LMUYs);
    }
    const double Fz = in.Fz, dfz = k.dfz, dpi = k.dpi, kappa = in.kappa;
    if (!lt.valid || lt.Fz != Fz || lt.gamma != in.gamma || lt.dpi != dpi)
        formLoadTerms(c, Fz, in.gamma, dpi, lt);
    const double gx = in.gamma * c.LGAX;
    const double gy = lt.gy, gz = lt.gz;

    k.z0 = k.z1 = k.z2 = k.z3 = k.z5 = k.z6 = 1;
    k.phiF = in.phiF;
    if (turn) {
        const double phiF = in.phiF;
        k.z0 = 0;
        k.epsG = c.PECP1 * (1 + c.PECP2 * dfz);
        const double Bxp = c.PDXP1 * (1 + c.PDXP2 * dfz) * cosAtan(c.PDXP3 * kappa);
        k.z1 = cosAtan(Bxp * R0 * phiF);
        const double Byp = c.PDYP1 * (1 + c.PDYP2 * dfz) * cosAtan(c.PDYP3 * k.ta);
        const double rp = R0 * std::fabs(phiF);
        k.z2 = cosAtan(Byp * (rp + c.PDYP4 * std::sqrt(rp)));
        k.z3 = cosAtan(c.PKYP1 * R0 * R0 * phiF * phiF);
        k.z5 = cosAtan(c.QDTP1 * R0 * phiF);
        k.z6 = cosAtan(c.QBRP1 * R0 * phiF);
    }

    // The transcendental curves are formed in stages of four lanes, each stage holding curves that
    // need nothing of one another. Lanes of parts this mode leaves out run on zeros.
    const V4 zero4{};

    // ---- longitudinal, pure slip: its curve's inputs
    double SHx = 0, SVx = 0, Dx = 0, Cx = 0, Bx = 0, Ex = 0, kx = 0, Kxk = 0;
    if (doLong) {
        SHx = (c.PHX1 + c.PHX2 * dfz) * c.LHX;
        kx = kappa + SHx;
        SVx = Fz * (c.PVX1 + c.PVX2 * dfz) * c.LVX * k.LMUXp * k.z1;
        Cx = c.PCX1 * c.LCX;
        double mux = (c.PDX1 + c.PDX2 * dfz) * (1 - c.PDX3 * gx * gx) * k.LMUXs;
        Kxk = Fz * (c.PKX1 + c.PKX2 * dfz) * lt.expKx * c.LKX;
        if (c.v61) {
            mux *= 1 + c.PPX3 * dpi + c.PPX4 * dpi * dpi;
            Kxk *= 1 + c.PPX1 * dpi + c.PPX2 * dpi * dpi;
        }
        Dx = mux * Fz * k.z1;
        Ex = std::min((c.PEX1 + c.PEX2 * dfz + c.PEX3 * dfz * dfz) * (1 - c.PEX4 * sgn(kx)) * c.LEX, 1.0);
        Bx = Kxk / (Cx * Dx + kEps);
    }
    LateralBase base{};
    if (doLat)
        base = lateralBase(c, k, lt);
    const double B_SVyk = combined ? c.RVY6 : 0, C_SVyk = combined ? c.RVY5 : 0;
    const double phi90 = turn && doLat ? c.QCRP2 * R0 * std::fabs(in.phi) : 0;

    // stage 1: the longitudinal force, the turn-slip shift, the combined-slip lateral shift's
    // curve and the arc tangent of the residual spin moment at 90 degrees
    const Curves s1 = curves(V4{Bx, base.BHyp, B_SVyk, 1}, V4{Ex, base.EHyp, 0, 0},
                             V4{kx, R0 * k.phiF, kappa, phi90}, V4{Cx, base.CHyp, C_SVyk, 0}, zero4);
    if (doLong) {
        out.Fx0 = Dx * s1.sin[0] + SVx;
        out.Fx = out.Fx0;
        // d/dkappa of Dx sin(Cx atan(inner)): negative beyond the peak
        const double bx = Bx * kx, inner = s1.inner[0];
        out.dFx_dkappa = Dx * s1.cos[0] * Cx / (1 + inner * inner) * Bx * (1 - Ex + Ex / (1 + bx * bx));
        out.Kxk = Kxk;
        out.Dx = Dx;
    }
    base.SHyp = base.DHyp * s1.sin[1];

    // ---- lateral, pure slip, and the aligning torque's trail inputs
    Lateral lat{}, lat0{};
    double Gyk = 1;
    double at = 0, Bt = 0, Ct = 0, Dt = 0, EtBase = 0, invLMUYs = 0;
    if (doLat) {
        lat = pureLateral(c, k, base, gy, lt.Kyag);
        lat0 = gy == 0 ? lat : pureLateral(c, k, base, 0, lt.Kya0);
        invLMUYs = 1 / k.LMUYs;
        const double SHt = c.QHZ1 + c.QHZ2 * dfz + (c.QHZ3 + c.QHZ4 * dfz) * gz;
        at = k.ta + SHt;
        Bt = (c.QBZ1 + c.QBZ2 * dfz + c.QBZ3 * dfz * dfz)
           * (c.v61 ? 1 + c.QBZ5 * std::fabs(gz) + c.QBZ6 * gz * gz : 1 + c.QBZ4 * gz + c.QBZ5 * std::fabs(gz))
           * c.LKY * invLMUYs;
        Ct = c.QCZ1;
        Dt = Fz * R0 * c.invFz0 * (c.QDZ1 + c.QDZ2 * dfz) * c.LTR * k.z5;
        if (c.v61)
            Dt *= (1 - c.PPZ1 * dpi) * (1 + c.QDZ3 * std::fabs(gz) + c.QDZ4 * gz * gz);
        else
            Dt *= 1 + c.QDZ3 * gz + c.QDZ4 * gz * gz;
        EtBase = c.QEZ1 + c.QEZ2 * dfz + c.QEZ3 * dfz * dfz;
    }
    // stage 2: the lateral force at the camber and at zero camber, the trail's curvature arc tangent
    const Curves s2 = curves(V4{lat.By, lat0.By, 1, 0}, V4{lat.Ey, lat0.Ey, 0, 0}, V4{lat.ay, lat0.ay, Bt * Ct * at, 0},
                             V4{lat.Cy, lat0.Cy, 0, 0}, zero4);
    if (doLat) {
        lat.Fy0 = lat.Dy * s2.sin[0] + lat.SVy;
        lat0.Fy0 = gy == 0 ? lat.Fy0 : lat0.Dy * s2.sin[1] + lat0.SVy;
        out.Fy = lat.Fy0;
        out.Kya = lat.Kya;
        out.Dy = lat.Dy;
    }

    // ---- combined slip (stage 3: the two weights)
    if (combined) {
        const double SHxa = c.RHX1;
        const double Bxa = (c.v61 ? c.RBX1 + c.RBX3 * gx * gx : c.RBX1) * cosAtan(c.RBX2 * kappa) * c.LXAL;
        const double Exa = std::min(c.REX1 + c.REX2 * dfz, 1.0);
        const double SHyk = c.RHY1 + c.RHY2 * dfz;
        const double Byk = (c.v61 ? c.RBY1 + c.RBY4 * gy * gy : c.RBY1) * cosAtan(c.RBY2 * (k.ta - c.RBY3)) * c.LYKA;
        const double Eyk = std::min(c.REY1 + c.REY2 * dfz, 1.0);
        const Weights w = weights(Bxa, c.RCX1, Exa, k.ta + SHxa, SHxa, Byk, c.RCY1, Eyk, kappa + SHyk, SHyk);
        const double Gxa = w.Gxa;
        out.Fx = Gxa * out.Fx0;
        out.dFx_dkappa *= Gxa;

        const double DVyk = lat.muy * Fz * (c.RVY1 + c.RVY2 * dfz + c.RVY3 * gy) * cosAtan(c.RVY4 * k.ta) * k.z2;
        const double SVyk = DVyk * s1.sin[2] * c.LVYKA;
        Gyk = w.Gyk;
        out.Fy = Gyk * lat.Fy0 + SVyk;
    }

    // ---- aligning and overturning torque (stage 4: the trail, the residual torque, the residual
    // spin moment of turn slip and the overturning torque's camber term)
    if (doLat) {
        const double ar = k.ta + lat.SHy + lat.SVy / nz(lat.Kya);
        const double Et = std::min(EtBase * (1 + (c.QEZ4 + c.QEZ5 * gz) * k2Pi * s2.arg[2]), 1.0);
        const double Br = (c.QBZ9 * c.LKY * invLMUYs + c.QBZ10 * lat.By * lat.Cy) * k.z6;
        const double camberDr = c.v61 ? ((c.QDZ8 + c.QDZ9 * dfz) * (1 + c.PPZ2 * dpi) + (c.QDZ10 + c.QDZ11 * dfz) * std::fabs(gz))
                                            * gz * c.LKZC
                                      : (c.QDZ8 + c.QDZ9 * dfz) * gz;

        // residual spin moment of turn slip: its curve's inputs, and its shape
        double z7 = 1, Drp0 = 0, Brp = 0, Crp = 0, Erp = 0;
        if (turn) {
            out.MzphiInf = std::max(c.QCRP1 * std::fabs(lat.muy) * R0 * Fz * lt.sqrtFz * c.LMP, kMinWeight);
            Crp = c.QDRP1;
            Erp = std::min(c.QDRP2, 1.0);
            Drp0 = out.MzphiInf * c.invSinCrp;
            double Kzg0 = Fz * R0 * (c.QDZ8 + c.QDZ9 * dfz);
            if (c.v61)
                Kzg0 *= (1 + c.PPZ2 * dpi) * c.LKZC;
            Brp = Kzg0 / nz(Crp * Drp0 * (1 - k.epsG));
            const double Mzp90 = out.MzphiInf * k2Pi * s1.arg[3] * Gyk;
            z7 = k2Pi * std::acos(std::clamp(Mzp90 / std::fabs(Drp0), -1.0, 1.0));
        }
        const double Cr = z7;

        double xt = at, xr = ar;
        if (combined) {
            const double kr = out.Kxk / nz(lat.Kya);
            const double kk = kr * kr * kappa * kappa;
            xt = std::sqrt(at * at + kk) * sgn(at);
            xr = std::sqrt(ar * ar + kk) * sgn(ar);
        }
        const double g = in.gamma, fy = out.Fy * c.invFz0;
        const double Bmx = c.v61 ? c.QSX9 : 0, Cmx = c.v61 ? c.QSX8 : 0, Dmx = c.v61 ? c.QSX7 * g : 0;
        const Curves s4 = curves(V4{Bt, Br, Brp, Bmx}, V4{Et, 0, Erp, 0}, V4{xt, xr, R0 * in.phiT, fy},
                                 V4{Ct, Cr, Crp, Cmx}, V4{0, 0, 0, Dmx});
        double z8 = 1;
        if (turn) {
            out.Mzphi = Drp0 * s4.sin[2];
            z8 = 1 + out.Mzphi;
        }
        const double Dr = Fz * R0 * ((c.QDZ6 + c.QDZ7 * dfz) * c.LRES * k.z2 + camberDr * k.z0) * k.LMUYs * k.cosa + z8 - 1;
        const double t = Dt * s4.cos[0] * k.cosa;
        const double Mzr = Dr * s4.cos[1];
        if (combined) {
            const double s = R0 * (c.SSZ1 + c.SSZ2 * (out.Fy * c.invFz0p) + (c.SSZ3 + c.SSZ4 * dfz) * gz) * c.LS;
            out.Mz = -t * Gyk * lat0.Fy0 + Mzr + s * out.Fx;
        } else {
            out.Mz = -t * lat0.Fy0 + Mzr;
        }

        double mx = c.QSX1 * c.LVMX - c.QSX2 * g + c.QSX3 * fy;
        if (c.v61) {
            mx += -c.QSX2 * g * c.PPMX1 * dpi + c.QSX4 * lt.mxCos * s4.sin[3] + c.QSX10 * lt.mxAtan * g;
            out.Mx = R0 * Fz * c.LMX * mx + R0 * c.LMX * (out.Fy * (c.QSX13 + c.QSX14 * std::fabs(g)) - Fz * c.QSX12 * g * std::fabs(g));
        } else {
            out.Mx = R0 * Fz * mx * c.LMX;
        }
    }

    // ---- rolling resistance
    if (doLong) {
        if (c.rollLaw == 2) {
            const double V = 3.6 * std::fabs(in.vBelt);
            out.My = std::fabs((c.rollA + c.rollB * V + c.rollC * V * V) * c.rollPressPow
                               * std::pow(Fz, c.rollBeta))
                   * in.rLoaded;
        } else if (c.rollLaw == 1) {
            out.My = (out.Kxk * SHx + SVx) * R0;
        } else {
            const double vr = in.Vx * c.invRollLONGVL, vr2 = vr * vr, fz = Fz * c.invFz0;
            const double base = c.QSY1 + c.QSY2 * out.Fx0 * c.invFz0 + c.QSY3 * std::fabs(vr) + c.QSY4 * vr2 * vr2;
            if (c.v61)
                out.My = (base + (c.QSY5 + c.QSY6 * fz) * in.gamma * in.gamma) * lt.myPow * in.pRatioPow
                       * R0 * Fz0 * c.LMY;
            else
                out.My = base * R0 * Fz * c.LMY;
        }
    }
}

} // namespace vq::tire
