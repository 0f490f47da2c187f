// KorveloThermal.cpp — the sub-models of the Korvelo tire that carry state from step to step: the
// one-dimensional heat balance through the tread (surface, average and core temperature), the
// rubber's losses that heat it from inside, the sliding energy and the wear it causes, and the
// torsional brush that gives the parking torque at standstill.
#include "KorveloPriv.h"

#include <cmath>

namespace vq::korvelo {

// Steps the tread temperature implicitly through the rubber's thickness and derives wear and
// standstill torque from the same TyreState. THM_init seeds the time and temperature history; each
// THM_Solver call then places the nodes, takes the loss factor from calc_pertes and writes the new
// profile. calc_usure needs slideEnergy from calc_energie_glissement and TSurf from the solver.
// CoupleParking stands apart, with twist, increment and bristles kept by the caller.
void THM_init(int n, double *history, double **profiles, double t, double TCore, double TSurf)
{
    const int half = n / 2;
    for (int k = 0; k < kNHistory; k++) {
        double *P = profiles[k];
        for (int i = 0; i < n; i++)
            P[i] = i < half ? TSurf + (TCore - TSurf) / half * i : TCore;
    }
    history[0] = t;
    // The older times lie 1e-5 before t, so that history[0] - history[1] is positive from the
    // start.
    for (int k = 1; k < kNHistory; k++)
        history[k] = t - 1e-5;
}

void thermalNodes(int n, double e, double *x)
{
    // The spacing halves towards both faces: n = 7 and e = 8 give 0, 1, 2, 4, 6, 7, 8. n must be
    // odd, since an even count leaves x[n - 2] unset.
    const int m = (n - 1) / 2;
    x[0] = 0;
    x[n - 1] = e;
    x[m] = e / 2;
    double part = e / 2;
    for (int i = 1; i < m; i++) {
        part /= 2;
        x[m - i] = part;
        x[m + i] = e - part;
    }
}

void calc_pertes(const TyreParams &p, TyreState &s, double E, double T)
{
    // Without strain energy the rubber does not work and loses nothing (the logarithm below
    // would be minus infinity).
    if (!(E > 0)) {
        s.lossFactor = 0;
        return;
    }
    const double z = powData(T, p[81]) * 1e-18;
    const double e = std::log(E / (p[76] / z + p[75]));
    // The loss peak at e = 0 falls off unevenly: the factor of e squared is p[77] - p[78] above
    // the reference energy and p[77] + p[78] below it.
    const double S = e >= 0 ? 1 : -1;
    s.lossFactor = maxOf(0.0, p[79] * e / z + (p[73] - p[74] * T) / ((p[77] - S * p[78]) * e * e + 1) + p[80]);
}

void THM_Solver(const TyreParams &p, int n, const double *H, TyreState &s, double *x, double **P, double thickness,
                double *work)
{
    const double dt = H[0] - H[1];
    if (dt <= 0)
        exception_throw(ErrBackwardTime);
    thermalNodes(n, thickness, x);
    double *lower = work, *diag = work + n, *upper = work + 2 * n;
    // Twice the thermal diffusivity, heatCap below being p[99] squared over p[101]. The
    // coefficients of an inner row add up to F, so a uniform profile without heat sources stays
    // uniform.
    const double D = 2 * (p[101] / p[99]) * (p[101] / p[99]);
    const double F = 1 / dt;
    for (int j = 1; j < n - 1; j++) {
        const double d1 = x[j] - x[j - 1], d2 = x[j + 1] - x[j], h = D / (d1 + d2);
        lower[j] = -h / d1;
        diag[j] = (1 / d1 + 1 / d2) * h + F;
        upper[j] = -h / d2;
    }
    // The innermost node sees a mirrored neighbour, so no heat crosses the inner face.
    const double kLast = D / ((x[n - 1] - x[n - 2]) * (x[n - 1] - x[n - 2]));
    lower[n - 1] = -kLast;
    diag[n - 1] = kLast + F;
    upper[n - 1] = 0;

    const double d = x[1] - x[0], k0 = D / (d * d);
    const double heatCap = p[99] * p[99] / p[101]; // volumetric heat capacity of the rubber
    lower[0] = 0;
    upper[0] = -k0;
    const double fc = s.lContact / (2 * kPi * s.r0), fa = 1 - fc;
    const double I = -4.126 * p[103] * std::pow(2 * s.r0, -0.2) * std::pow(s.vWheel, 0.805);
    const double J = -2 * p[99] * p[100] / (p[100] + p[99]) / std::sqrt(kPi * s.lContact / s.vWheel);
    diag[0] = F + k0 + (fa * I + fc * J) * -2 / (heatCap * d);

    const double w =
        s.wContact > 0 ? p[102] * s.vSlideMean * std::sqrt(s.W[65] * s.W[65] + s.W[68] * s.W[68]) / s.areaContact : 0;
    const double fxy = (s.W[64] + s.W[65]) * (s.W[64] + s.W[65]) + (s.W[67] + s.W[68]) * (s.W[67] + s.W[68]);
    const double E = 0.5 / s.W[78] *
                     (fxy + 2 * p[105] * powData(0.1 * s.Fz, p[106]) * powData(s.pInfl, p[107]) * s.Fz * s.Fz / 3) /
                     (s.areaContact * s.areaContact);
    s.strainEnergy = E;
    // TCoreAvg is still the previous step's average here, so the equations stay linear in the new
    // temperatures.
    calc_pertes(p, s, E, s.TCoreAvg);
    const double S = s.lossFactor * E * s.vWheel / (628.3185307179587 * s.r0) / heatCap;

    const double *P1 = P[1];
    double *P0 = P[0];
    P0[0] = F * P1[0] + S + (-s.TAmb * I * fa + (w - J * s.TTrack) * fc) * 2 / (d * heatCap);
    for (int j = 1; j < n; j++)
        P0[j] = P1[j] * F + S;
    // Tridiagonal solve: elimination downwards, substitution upwards.
    for (int j = 1; j < n; j++) {
        const double m = lower[j] / diag[j - 1];
        diag[j] -= m * upper[j - 1];
        P0[j] -= m * P0[j - 1];
    }
    P0[n - 1] /= diag[n - 1];
    for (int j = n - 2; j >= 0; --j)
        P0[j] = (P0[j] - upper[j] * P0[j + 1]) / diag[j];

    s.TSurf = P0[0];
    s.TCore = P0[n - 1];
    double sum = d * P0[0];
    for (int j = 1; j < n - 1; j++)
        sum += P0[j] * (x[j + 1] - x[j - 1]) / 2;
    s.TCoreAvg = sum / (x[n - 1] - x[0]);
}

void calc_energie_glissement(TyreState &s, double dt)
{
    s.slideEnergy = s.vWheel / (2 * kPi * s.r0) * dt * s.lContact * (1 - s.W[61]) * (s.Fz / s.areaContact) * s.W[62];
}

void calc_usure(const TyreParams &p, TyreState &s, double &thickness)
{
    const double worn = std::exp((s.TSurf - 273) * -0.0188) * p[110] * 0.001 * 1e-5 * s.slideEnergy * 1e-4;
    thickness = maxOf(p[19], thickness - worn);
    // Percent of the tread used up: with treadDepth 8, p[19] 2 and thickness 8 it is 25.
    s.W[88] = (s.treadDepth + p[19] - thickness) / s.treadDepth * 100;
}

void CoupleParking(const TyreParams &p, double &twist, double reference, double distance, double &increment,
                   double bristles[kNBristles], TyreState &s)
{
    const double b = std::sqrt(s.lContact * s.wContact);
    const double theta = (s.turn - reference) * std::exp(-0.5 * distance);
    double g = theta - twist;
    if (g == 0)
        g = increment;
    // Without road friction there is no parking friction either (and no ratio to it).
    const double boost = p[168] != 0 ? p[162] * p[174] / p[168] - 1 : -1;
    const double mu = s.W[62] * (1 + std::exp(-distance / p[163] / 3) * boost);
    const double Gs = s.W[78] * p[22] * p[18];
    const double q = s.Fz / s.areaContact;
    double torque = 0;
    for (int i = 0; i < kNBristles; i++) {
        const double r = std::fabs(i * b / kNBristles - b / 2);
        double &w = bristles[i];
        const double limit = mu * q * s.hRubber / (Gs * r);
        // A bristle slips only while it is twisted further the same way; on reversal it unloads
        // elastically. At w = limit both branches give the same torque. With r = 0 there is no
        // finite limit, so that bristle does not slip.
        if (g != 0 && std::fabs(w) >= std::fabs(limit) && w * g > 0) {
            w = g > 0 ? limit : -limit;
            torque += (g > 0 ? 1 : -1) * mu * q * b * r * b / kNBristles;
        } else if (g != 0) {
            torque += Gs / s.hRubber * r * r * w * b * b / kNBristles;
            w += g;
        }
    }
    s.trqPark = torque;
    twist = theta;
    increment = g;
}

} // namespace vq::korvelo
