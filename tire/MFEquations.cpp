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

#include <algorithm>
#include <cmath>

// The evaluation is built twice, for the x86-64 baseline and for x86-64-v3 (fused multiply-add,
// AVX2), and the loader picks the one the processor runs; every helper is inlined into it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VQ_MF_MULTIVERSION [[gnu::target_clones("arch=x86-64-v3", "default"), gnu::flatten]]
#else
#define VQ_MF_MULTIVERSION [[gnu::flatten]]
#endif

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
// atan(B x - E (B x - atan(B x))): the inner term of every Magic Formula curve
inline double mfArg(double B, double E, double x)
{
    const double bx = B * x;
    return E == 0 ? fastAtan(bx) : fastAtan(bx - E * (bx - fastAtan(bx)));
}
// sin(C atan(y)); for the common C = 2 exactly 2 y / (1 + y^2), without the two calls
inline double sinCAtan(double C, double y)
{
    return C == 2 ? 2 * y / (1 + y * y) : fastSin(C * fastAtan(y));
}
// Combined-slip weighting: the cosine curve at x over its value at the shift, at least 1e-10.
inline double weight(double B, double C, double E, double x, double shift)
{
    const double atShift = shift == 0 ? 1 : fastCos(C * mfArg(B, E, shift));
    return std::max(fastCos(C * mfArg(B, E, x)) / (atShift + kEps), kMinWeight);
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
};

// The camber-independent part of the lateral force: cornering stiffness and camber stiffness at
// zero camber, and the turn-slip shift.
struct LateralBase {
    double Kya0, Kyg0, SHyp;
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
        const double CHyp = c.PHYP1, DHyp = c.PHYP2 + c.PHYP3 * dfz, EHyp = std::min(c.PHYP4, 1.0);
        const double den = CHyp * DHyp * b.Kya0;
        const double BHyp = den != 0 ? b.Kyg0 / nz(1 - k.epsG) / den : 0;
        b.SHyp = DHyp * fastSin(CHyp * mfArg(BHyp, EHyp, c.R0 * k.phiF));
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

    const double ay = k.ta + r.SHy;
    r.Cy = c.PCY1 * c.LCY;
    r.muy = (c.PDY1 + c.PDY2 * dfz) * (1 - c.PDY3 * g * g) * k.LMUYs;
    double curv = 1 - (c.PEY3 + c.PEY4 * g) * sgn(ay);
    if (c.v61) {
        r.muy *= 1 + c.PPY3 * dpi + c.PPY4 * dpi * dpi;
        curv += c.PEY5 * g * g;
    }
    r.Dy = r.muy * Fz * k.z2;
    const double Ey = std::min((c.PEY1 + c.PEY2 * dfz) * curv * c.LEY, 1.0);
    r.Kya = Kya;
    r.By = Kya / (r.Cy * r.Dy + kEps);
    r.Fy0 = r.Dy * fastSin(r.Cy * mfArg(r.By, Ey, ay)) + r.SVy;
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

    // ---- longitudinal, pure slip
    double SHx = 0, SVx = 0;
    if (doLong) {
        SHx = (c.PHX1 + c.PHX2 * dfz) * c.LHX;
        const double kx = kappa + SHx;
        SVx = Fz * (c.PVX1 + c.PVX2 * dfz) * c.LVX * k.LMUXp * k.z1;
        const double Cx = c.PCX1 * c.LCX;
        double mux = (c.PDX1 + c.PDX2 * dfz) * (1 - c.PDX3 * gx * gx) * k.LMUXs;
        double Kxk = Fz * (c.PKX1 + c.PKX2 * dfz) * lt.expKx * c.LKX;
        if (c.v61) {
            mux *= 1 + c.PPX3 * dpi + c.PPX4 * dpi * dpi;
            Kxk *= 1 + c.PPX1 * dpi + c.PPX2 * dpi * dpi;
        }
        const double Dx = mux * Fz * k.z1;
        const double Ex = std::min((c.PEX1 + c.PEX2 * dfz + c.PEX3 * dfz * dfz) * (1 - c.PEX4 * sgn(kx)) * c.LEX, 1.0);
        const double Bx = Kxk / (Cx * Dx + kEps);
        const double bx = Bx * kx, inner = Ex == 0 ? bx : bx - Ex * (bx - fastAtan(bx));
        const double arg = fastAtan(inner);
        out.Fx0 = Dx * fastSin(Cx * arg) + SVx;
        out.Fx = out.Fx0;
        // d/dkappa of Dx sin(Cx atan(inner)): negative beyond the peak
        out.dFx_dkappa = Dx * fastCos(Cx * arg) * Cx / (1 + inner * inner) * Bx * (1 - Ex + Ex / (1 + bx * bx));
        out.Kxk = Kxk;
        out.Dx = Dx;
    }

    // ---- lateral, pure slip
    Lateral lat{}, lat0{};
    double Gyk = 1;
    if (doLat) {
        const LateralBase base = lateralBase(c, k, lt);
        lat = pureLateral(c, k, base, gy, lt.Kyag);
        lat0 = gy == 0 ? lat : pureLateral(c, k, base, 0, lt.Kya0);
        out.Fy = lat.Fy0;
        out.Kya = lat.Kya;
        out.Dy = lat.Dy;
    }

    // ---- combined slip
    if (combined) {
        const double SHxa = c.RHX1;
        const double Bxa = (c.v61 ? c.RBX1 + c.RBX3 * gx * gx : c.RBX1) * cosAtan(c.RBX2 * kappa) * c.LXAL;
        const double Exa = std::min(c.REX1 + c.REX2 * dfz, 1.0);
        const double Gxa = weight(Bxa, c.RCX1, Exa, k.ta + SHxa, SHxa);
        out.Fx = Gxa * out.Fx0;
        out.dFx_dkappa *= Gxa;

        const double SHyk = c.RHY1 + c.RHY2 * dfz;
        const double Byk = (c.v61 ? c.RBY1 + c.RBY4 * gy * gy : c.RBY1) * cosAtan(c.RBY2 * (k.ta - c.RBY3)) * c.LYKA;
        const double Eyk = std::min(c.REY1 + c.REY2 * dfz, 1.0);
        const double DVyk = lat.muy * Fz * (c.RVY1 + c.RVY2 * dfz + c.RVY3 * gy) * cosAtan(c.RVY4 * k.ta) * k.z2;
        const double SVyk = DVyk * fastSin(c.RVY5 * fastAtan(c.RVY6 * kappa)) * c.LVYKA;
        Gyk = weight(Byk, c.RCY1, Eyk, kappa + SHyk, SHyk);
        out.Fy = Gyk * lat.Fy0 + SVyk;
    }

    // ---- aligning torque
    if (doLat) {
        const double invLMUYs = 1 / k.LMUYs;
        const double SHt = c.QHZ1 + c.QHZ2 * dfz + (c.QHZ3 + c.QHZ4 * dfz) * gz;
        const double at = k.ta + SHt;
        const double ar = k.ta + lat.SHy + lat.SVy / nz(lat.Kya);
        const double Bt = (c.QBZ1 + c.QBZ2 * dfz + c.QBZ3 * dfz * dfz)
                        * (c.v61 ? 1 + c.QBZ5 * std::fabs(gz) + c.QBZ6 * gz * gz : 1 + c.QBZ4 * gz + c.QBZ5 * std::fabs(gz))
                        * c.LKY * invLMUYs;
        const double Ct = c.QCZ1;
        double Dt = Fz * R0 * c.invFz0 * (c.QDZ1 + c.QDZ2 * dfz) * c.LTR * k.z5;
        if (c.v61)
            Dt *= (1 - c.PPZ1 * dpi) * (1 + c.QDZ3 * std::fabs(gz) + c.QDZ4 * gz * gz);
        else
            Dt *= 1 + c.QDZ3 * gz + c.QDZ4 * gz * gz;
        const double Et = std::min((c.QEZ1 + c.QEZ2 * dfz + c.QEZ3 * dfz * dfz)
                                       * (1 + (c.QEZ4 + c.QEZ5 * gz) * k2Pi * fastAtan(Bt * Ct * at)),
                                   1.0);
        const double Br = (c.QBZ9 * c.LKY * invLMUYs + c.QBZ10 * lat.By * lat.Cy) * k.z6;
        const double camberDr = c.v61 ? ((c.QDZ8 + c.QDZ9 * dfz) * (1 + c.PPZ2 * dpi) + (c.QDZ10 + c.QDZ11 * dfz) * std::fabs(gz))
                                            * gz * c.LKZC
                                      : (c.QDZ8 + c.QDZ9 * dfz) * gz;

        // residual spin moment of turn slip and its shape
        double z7 = 1, z8 = 1;
        if (turn) {
            out.MzphiInf = std::max(c.QCRP1 * std::fabs(lat.muy) * R0 * Fz * lt.sqrtFz * c.LMP, kMinWeight);
            const double Crp = c.QDRP1, Erp = std::min(c.QDRP2, 1.0);
            const double Drp0 = out.MzphiInf * c.invSinCrp;
            double Kzg0 = Fz * R0 * (c.QDZ8 + c.QDZ9 * dfz);
            if (c.v61)
                Kzg0 *= (1 + c.PPZ2 * dpi) * c.LKZC;
            const double Brp = Kzg0 / nz(Crp * Drp0 * (1 - k.epsG));
            out.Mzphi = Drp0 * fastSin(Crp * mfArg(Brp, Erp, R0 * in.phiT));
            z8 = 1 + out.Mzphi;
            const double Mzp90 = out.MzphiInf * k2Pi * fastAtan(c.QCRP2 * R0 * std::fabs(in.phi)) * Gyk;
            z7 = k2Pi * std::acos(std::clamp(Mzp90 / std::fabs(Drp0), -1.0, 1.0));
        }
        const double Dr = Fz * R0 * ((c.QDZ6 + c.QDZ7 * dfz) * c.LRES * k.z2 + camberDr * k.z0) * k.LMUYs * k.cosa + z8 - 1;
        const double Cr = z7;

        if (combined) {
            const double kr = out.Kxk / nz(lat.Kya);
            const double kk = kr * kr * kappa * kappa;
            const double ateq = std::sqrt(at * at + kk) * sgn(at);
            const double areq = std::sqrt(ar * ar + kk) * sgn(ar);
            const double t = Dt * fastCos(Ct * mfArg(Bt, Et, ateq)) * k.cosa;
            const double Mzr = Dr * fastCos(Cr * fastAtan(Br * areq));
            const double s = R0 * (c.SSZ1 + c.SSZ2 * (out.Fy * c.invFz0p) + (c.SSZ3 + c.SSZ4 * dfz) * gz) * c.LS;
            out.Mz = -t * Gyk * lat0.Fy0 + Mzr + s * out.Fx;
        } else {
            const double t0 = Dt * fastCos(Ct * mfArg(Bt, Et, at)) * k.cosa;
            out.Mz = -t0 * lat0.Fy0 + Dr * fastCos(Cr * fastAtan(Br * ar));
        }

        // ---- overturning torque
        const double g = in.gamma, fy = out.Fy * c.invFz0;
        double mx = c.QSX1 * c.LVMX - c.QSX2 * g + c.QSX3 * fy;
        if (c.v61) {
            mx += -c.QSX2 * g * c.PPMX1 * dpi
                + c.QSX4 * lt.mxCos * fastSin(c.QSX7 * g + c.QSX8 * fastAtan(c.QSX9 * fy))
                + c.QSX10 * lt.mxAtan * g;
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
