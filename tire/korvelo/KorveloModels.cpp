// KorveloModels.cpp — the closed-form sub-models of the Korvelo tire: rubber shear modulus,
// carcass, tread and torsional stiffnesses, contact geometry and radii, the aligning-torque
// correction, the friction law, the flash temperature of the contact, the ply steer and the change
// to the ISO-W output frame.
#include "KorveloPriv.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vq::korvelo {

namespace {
inline double sq(double x)
{
    return x * x;
}
} // namespace

// Weight on the lateral tread stiffness in calc_rigidites_KM. The vertical scale also sits inside
// W[82], so it cancels here and the deflection is the unscaled one; calc_rigidites_carcasse has to
// fill W[82] first.
double loadFactor(const TyreParams &p, const TyreState &s)
{
    const double o = s.Fz * p[164 + ScaleVertStiff] / s.W[82];
    if (o >= 0 && o <= p[153])
        return 1;
    if (o >= p[154])
        return p[155];
    // Straight line from 1 at p[153] down or up to p[155] at p[154]. With 10, 20 and 0.6 the slope
    // is -0.04, and a deflection of 15 gives -0.6 + 1.4 = 0.8.
    const double slope = (1 - p[155]) / (p[153] - p[154]);
    return slope * o + (1 - slope * p[153]);
}

void calc_TeqWLF(const TyreParams &p, TyreState &s, double v)
{
    // The quotient is turns per second over 10, on the same speed-grown radius that rLoaded starts
    // from. At 10 turns per second f is 0 and TEq equals TCoreAvg. v must be above zero: a
    // logarithm of 0 makes TEq NaN.
    const double f = std::log10(v / ((v * v * p[25] + p[5]) * 2 * kPi * 10));
    s.TEq = p[109] * f / (p[108] - f) + s.TCoreAvg;
}

void calc_module_cisaillement(const TyreParams &p, double &G, double T, double strain)
{
    // The limits p[69] and p[70] are in degrees Celsius while T is in kelvin. Outside them the
    // modulus stays at its value on the limit.
    const double theta = minOf(p[70] + kT0, maxOf(p[69] + kT0, T)) / kT0;
    G = 2e6 * (p[63] * powData(theta, p[64]) + p[61] * powData(theta, p[62]) * std::exp(-p[60] * strain) +
               p[66] * powData(theta, p[67]) * std::exp(-p[65] * std::pow(strain, 0.4)) + 2 * p[68] * strain * strain);
}

// Goes through a one-entry cache in mutable fields, hence the const record. The coefficients are
// not part of the key, so one record must keep to one parameter vector.
double shearModulus(const TyreParams &p, const TyreState &s)
{
    const double T = s.TEq, strain = s.W[93];
    // Comparing bits lets a repeated NaN count as a match and keeps +0 and -0 apart, so a hit
    // returns exactly what a new calculation would.
    const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    if (!s.shearSet || !same(T, s.shearT) || !same(strain, s.shearStrain)) {
        calc_module_cisaillement(p, s.shearG, T, strain);
        s.shearT = T;
        s.shearStrain = strain;
        s.shearSet = true;
    }
    return s.shearG;
}

// Two rubber layers in series: 1/Ky = p[19]/G + h/(G * p[18] * cSlipLat). With G = 1e6, p[19] =
// 0.002, h = 0.007, p[18] = 0.7 and cSlipLat = 1 that is 2e-9 + 1e-8, so Ky is about 8.3e7.
double calc_Ky(const TyreParams &p, const TyreState &s, double h)
{
    const double G = shearModulus(p, s);
    return G * p[18] * s.cSlipLat / (s.cSlipLat * p[19] * p[18] + h);
}

void calc_rigidites_KM(const TyreParams &p, TyreState &s)
{
    const double h = s.hRubber - p[19];
    // Same series form as calc_Ky, but with the modulus in W[78] and without the load factor, so
    // the ratio in W[85] changes with load.
    s.W[83] = s.W[78] * p[18] * s.cSlipLong / (s.cSlipLong * p[19] * p[18] + h);
    s.W[84] = calc_Ky(p, s, h) * loadFactor(p, s);
    s.W[85] = s.W[83] / s.W[84];
}

double calc_rigidite_torsion(const TyreParams &p, const TyreState &s, double Fz, double pInfl)
{
    const double o = Fz * p[164 + ScaleVertStiff] / s.W[82];
    const double k = p[34] * (1 - std::exp(-powData(o / p[35], p[36]))) * std::sqrt(pInfl);
    // The floor comes before the scale, so a scale below 1 can go under 0.001. A NaN k fails the
    // comparison and takes the floor as well.
    return (k > 0.001 ? k : 0.001) * p[164 + ScaleTorsStiff];
}

void calc_rigidites_carcasse(const TyreParams &p, TyreState &s, double Fz, double pInfl, double G)
{
    s.W[82] = (p[24] * pInfl + p[23]) * p[164 + ScaleVertStiff];
    s.W[79] = (p[30] * pInfl + p[29]) * p[164 + ScaleLongStiff];
    s.W[80] = (p[32] * pInfl + p[31] + G * p[33]) * p[164 + ScaleLatStiff];
    // Has to follow the W[82] assignment, because the torsion formula divides by it.
    s.W[81] = calc_rigidite_torsion(p, s, Fz, pInfl);
}

double calc_Ly(const TyreParams &p, double x)
{
    return 2 * p[12] * std::atan(sq(x - p[14]) * p[13]) + p[15];
}

// Fills lengths, area and radii from the seven inputs, or restores them when those match the last
// call bit for bit. Anything new that the formulas read from the record must join the key, or
// stale results come back.
void calc_geometrie_pneu(const TyreParams &p, TyreState &s, double Fz, double pInfl, double prevFy, double gamma,
                         double v, double alphaGeo)
{
    const double in[7] = {Fz, pInfl, prevFy, gamma, v, alphaGeo, s.W[82]};
    // The same list serves to restore and to store, so its order fixes the layout of geometryOut.
    double *out[7] = {&s.lContact, &s.wContact, &s.W[96], &s.W[94], &s.areaContact, &s.rLoaded, &s.rRoll};
    if (s.geometrySet && std::memcmp(in, s.geometryIn, sizeof in) == 0) {
        for (int i = 0; i < 7; i++)
            *out[i] = s.geometryOut[i];
        return;
    }
    const double load = Fz / powData(pInfl, p[8]);
    s.lContact = p[6] * std::sqrt(load) + p[7] * load;
    s.wContact = calc_Ly(p, Fz / std::pow(pInfl, 0.6));
    // The width calc_Ly tends to for a huge load: p[15] + pi * p[12] when p[13] is positive. The
    // largest finite double is used because infinity times a zero p[13] would be NaN.
    s.W[96] = 2 * p[12] * std::atan(1.7976931348623157e308 * p[13]) + p[15];
    // The lateral force of the previous step adds deflection and camber takes some away; the floor
    // keeps it positive at light load.
    s.W[94] = maxOf(0.001, Fz / s.W[82] + (p[26] / pInfl + p[27]) * std::fabs(prevFy) - std::fabs(gamma) * p[28]);
    s.areaContact = p[18] * s.lContact * s.wContact;
    s.rLoaded = v * v * p[25] + p[5] - s.W[94];
    // calc_Rroul reads the deflection in W[94], so it must come after that assignment. The rolling
    // radius is never let below the loaded one.
    s.rRoll = maxOf(calc_Rroul(p, s, Fz, pInfl, gamma, v, alphaGeo), s.rLoaded);
    std::memcpy(s.geometryIn, in, sizeof in);
    for (int i = 0; i < 7; i++)
        s.geometryOut[i] = *out[i];
    s.geometrySet = true;
}

double calc_Rroul(const TyreParams &p, const TyreState &s, double Fz, double pInfl, double gamma, double v,
                  double alphaGeo)
{
    const double a = alphaGeo, d = s.W[94];
    // The signs let p[129] and the pair p[141], p[142] act differently by side; a zero angle
    // counts as positive.
    const double sa = -a >= 0 ? 1 : -1;
    const double sag = -a * gamma >= 0 ? 1 : -1;
    return p[122] - (p[124] * v + p[123] + (p[126] * v + p[125]) * d / pInfl) * (1 - std::exp(-d / pInfl / p[127])) +
           (p[129] * sa * v + p[128]) * (1 - std::cos(a)) / powData(Fz, p[130]) -
           p[131] / kPi * (1 - std::exp(-Fz / p[132])) / powData(v, p[133]) *
               (std::atan(std::fabs(a) * p[134] - p[135] * std::exp(-Fz / p[136]) / powData(v, p[137])) + kPi / 2) +
           ((1 - std::exp(-Fz / p[140])) * p[139] + p[138] + (p[142] * Fz + p[141]) * sag) * (1 - std::cos(gamma));
}

double beta1(const TyreParams &p, const TyreState &s, double pInfl)
{
    // The arctangent is a smooth step around p[47], near 0 well below it and near pi well above.
    // kEps keeps a zero p[48] from dividing by zero and leaves a very sharp step.
    return -p[50] / kPi * (s.W[95] - p[49]) * (std::atan((s.W[95] - p[47]) / (kEps + p[48])) + kPi / 2) /
           powData(pInfl, p[51]);
}

void calc_coefficients_modele_Nx(const TyreParams &p, TyreState &s, double Fz, double pInfl, double gamma, double alpha)
{
    // Set before the call to beta1, which reads it.
    s.W[95] = Fz / (p[24] * pInfl + p[23]);
    s.W[89] = beta1(p, s, pInfl);
    const double h = (s.W[95] - p[54]) / (p[55] + kEps);
    s.W[90] = (p[52] + p[53] * std::exp(-h * h)) * (1 - std::exp(-s.W[95] / (3 * p[54] + kEps))) * s.W[95] *
              std::sqrt(pInfl) * gamma;
    // Fades the camber term beyond p[56] radians, with the excess in degrees. The factor is 1 at
    // the limit, so there is no jump; 2 degrees over with p[57] = 0.1 gives exp(-0.2), about 0.82.
    if (std::fabs(alpha) > p[56])
        s.W[90] *= std::exp(-(std::fabs(alpha) - p[56]) * 180 / kPi * p[57]);
}

namespace {

// The friction law 3, with the asymmetry of the slip angle's side.
void muLawThree(const TyreParams &p, const TyreState &s, double &mu, double alpha, double P, double T, double V,
                Recall2 *power)
{
    // A smooth sign of the slip angle: 0 at zero, and already about 0.998 at one degree, so the
    // shifts change side without a jump.
    const double t = std::tanh(200 * alpha);
    const double c98 = p[98] + t * s.asym[9];
    const double c97 = p[97] + t * s.asym[8];
    const double c90 = p[90] + t * s.asym[6];
    double c93 = p[93] + t * s.asym[7];
    const double c89 = p[89] + t * s.asym[5];
    const double L = std::log10(V / 0.1);
    const double Tr = p[95] * L * p[94] / (p[94] - L) + p[96];
    const double A = std::exp((Tr - p[96]) * c90 / p[96]);
    // Above Tr another width applies. The curve stays continuous, since at T = Tr the logarithm is
    // 0 and the width has no effect.
    if (Tr < T)
        c93 = c97 * std::exp((Tr - p[96]) * c98 / p[96]);
    mu = (std::exp(-c93 * sq(std::log(T / Tr))) * A * c89 + p[84]) * (p[85] * pressurePow(p, s, P, power) + p[87]) *
         p[168];
}

} // namespace

double muLawOneTemp(const TyreParams &p, const TyreState &s, double T, double beta, double logTerm)
{
    const double tau = T / kT0;
    const double o = powBy(s.mu98, beta, p[98]);
    const double t = tau - (p[94] * powBy(s.mu95, beta, p[95]) + p[96] - logTerm);
    // With positive p[93] and p[97], E1 grows on the cold side and E2 on the hot side, so their
    // sum pulls friction down both ways; at t = 0 it is 2.
    const double E1 = std::exp(-p[93] * t), E2 = std::exp(p[97] * o * t);
    return (p[89] * powBy(s.mu90, beta, p[90]) + p[91]) / (E2 + E1) + p[84];
}

// Laws 1 and 2 read their coefficients straight from the parameters (only law 3 shifts them by
// side), which keeps the many calls of the contact solve light.
void calc_mu_krypton(const TyreParams &p, const TyreState &s, double &mu, double alpha, double pressure, double T,
                     double vSlide, Recall2 *power)
{
    const int law = static_cast<int>(p[83]);
    // The comparison turns away fractional law numbers: 2.5 becomes 2, which differs from p[83].
    if (!(p[83] == law && law >= 1 && law <= 3))
        exception_throw(ErrMuLaw);
    // This floor is what makes beta at least 5: 3 + log10(1000 * 0.1) = 5.
    const double V = maxOf(vSlide, 0.1);
    const double P = maxOf(pressure, 0.5);
    if (law == 3) {
        muLawThree(p, s, mu, alpha, P, T, V, power);
        return;
    }
    if (law == 1) {
        // Where the speed's logarithm beta only meets a zero coefficient (p[94] times 1 or beta,
        // beta finite and at least 5), any finite beta of at least 5 gives the same bits.
        const bool speedFree = s.muSpeedFree && V <= 1.7976931348623157e308;
        const double beta = speedFree ? 5 : 3 + std::log10(1000 * V);
        // A zero coefficient times the logarithm of P (finite, at least 0.5) is a zero of the
        // logarithm's sign: the same bits without the call.
        const bool logFree = s.muLogFree && P <= 1.7976931348623157e308;
        const double pressureTerm = p[85] * pressurePow(p, s, P, power) + p[87];
        // Then the temperature term depends on T alone (the zero's sign can only reach t as the
        // sign of a zero t, and exp(-0) = exp(+0)); many points share the start temperature.
        const bool tempOnly = speedFree && logFree;
        if (tempOnly && s.muTempTerm.holds(T)) {
            mu = s.muTempTerm.value * pressureTerm * p[168];
            return;
        }
        const double logTerm = logFree ? p[88] * (P < 1 ? -1.0 : P > 1 ? 1.0 : 0.0) : p[88] * std::log(P);
        const double tempTerm = muLawOneTemp(p, s, T, beta, logTerm);
        // frictionAt uses the same record with beta 5 and the same signed zero, so both places
        // must keep giving identical terms.
        if (tempOnly)
            s.muTempTerm.keep(T, tempTerm);
        mu = tempTerm * pressureTerm * p[168];
        return;
    }
    const double tau = T / kT0;
    const double beta = 3 + std::log10(1000 * V);
    const double o = powBy(s.mu98, beta, p[98]);
    const double A = std::log10(V / 100);
    const double t = tau - (p[94] * powBy(s.mu95, beta, p[95]) + p[96]);
    const double E1 = std::exp(-p[93] * t), E2 = std::exp(p[97] * o * t);
    // Through p[88] * A, ten times the sliding speed acts here like p[88] more pressure. The sine
    // can go negative, so its part is cut at 0.
    mu = ((p[89] * powBy(s.mu90, beta, p[90]) + (kPi / 2 - std::atan(p[91] * (p[88] * A + P))) * p[92]) / (E2 + E1) +
          maxOf(0.0, p[84] * std::sin(p[85] * std::atan((p[87] + p[88] * A + P) * p[86])))) *
         p[168];
}

void ComputePlysteer(const TyreParams &p, double &angle, double d)
{
    // The two arctangent weights add up to 1 and blend a saturating law below p[40] into a linear
    // one above, for positive p[41]. At d = p[40] + p[41] they are 0.25 and 0.75.
    angle = (std::atan(-(d - p[40]) / p[41]) / kPi + 0.5) * ((1 - std::exp(-d / p[44])) * p[43] + p[42]) +
            (std::atan((d - p[40]) / p[41]) / kPi + 0.5) * (d * p[45] + p[46]);
}

void BIB2IsoW(TyreState &s)
{
    // Changes Mz in place, so a second call on the same record would add the term again.
    Mz(s) = Mz(s) + Fx(s) * (Fy(s) / s.W[79] - s.W[91]);
}

} // namespace vq::korvelo
