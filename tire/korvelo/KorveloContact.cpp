// KorveloContact.cpp — the single-rib contact of the Korvelo tire: the contact length splits into
// an adhering part at the leading edge and a sliding part whose friction depends on pressure,
// sliding speed and the flash temperature built up along it. The lateral force and the aligning
// torque are the two unknowns of a trust-region solver that balances the patch against the carcass.
#include "KorveloPriv.h"

#include <array>
#include <cmath>

namespace vq::korvelo {

namespace {

inline double sq(double x)
{
    return x * x;
}

// Gauss-Legendre nodes on [-1, 1] (descending) and weights for 3 to 12 points.
struct GaussTable {
    // Indexed by point count and then by point: row 7 holds the fast rule, row 10 the accurate
    // one, and rows 0 to 2 stay zero.
    std::array<std::array<double, 12>, 13> node{}, weight{};
    GaussTable()
    {
        for (int n = 3; n <= 12; n++)
            for (int i = 0; i < n; i++) {
                // The cosine is a close first guess of the i-th largest root, so each Newton run
                // lands on its own root and the nodes come out descending. For n = 3, i = 0 it
                // starts at 0.782 and ends at 0.7746 with weight 5/9.
                double x = std::cos(kPi * (i + 0.75) / (n + 0.5)), dp = 1;
                for (int it = 0; it < 100; it++) {
                    double p0 = 1, p1 = x;
                    // The three-term recurrence leaves the Legendre polynomial of degree n in p1
                    // and that of degree n - 1 in p0; the derivative formula needs both.
                    for (int k = 2; k <= n; k++) {
                        const double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
                        p0 = p1;
                        p1 = p2;
                    }
                    dp = n * (x * p1 - p0) / (x * x - 1);
                    const double dx = p1 / dp;
                    x -= dx;
                    if (std::fabs(dx) < 1e-16)
                        break;
                }
                node[n][i] = x;
                weight[n][i] = 2 / ((1 - x * x) * dp * dp);
            }
    }
};
const GaussTable kGauss;

// Peak W[98] in the middle, falling to zero at both ends of the contact. With degree 1, a point a
// quarter of the length from the centre gets 1 - 0.25 = 0.75 of the peak. It reads
// s.pressureDegree, so prepareSolve must have run for the present W[86].
inline double polyPressure(const TyreState &s, double x)
{
    return s.W[98] * (1 - powBy(s.pressureDegree, 4 * x * x / (s.lContact * s.lContact), s.W[86]));
}

// The contact pressure at x: even over the contact for a very high degree of the law.
double pressureAt(const TyreState &s, double x)
{
    return s.W[86] > 100 ? pression_const(s, x) : polyPressure(s, x);
}

// What eq_equilibre gets through the solver's void pointer. lastU records the unknowns of the
// latest evaluation, including Jacobian probes and rejected trials, so that calc_monorib can tell
// whether the work entries belong to the solution.
struct Context {
    const TyreParams *p;
    TyreState *s;
    double lastU[2];
    bool evaluated;
};

// Option 2 trades accuracy for time: 7 instead of 10 Gauss points, looser tolerances and fewer
// iterations.
bool fastOption(const TyreState &s)
{
    return s.calcOpt == 2;
}

// The terms of the contact solve that its evaluations share (all inputs of the step are set).
void prepareSolve(const TyreParams &p, TyreState &s, double loadFactorValue)
{
    ComputePlysteer(p, s.solvePly, s.W[94]);
    s.solveLoad = loadFactorValue;
    double c9 = p[9], c10 = p[10], c11 = p[11], e = p[38], f = p[39];
    if (p[83] == 3) {
        // A smooth sign of the slip angle: it is 0 at zero slip and already 0.96 at 0.01 rad, so
        // the asymmetry terms change sides without a jump.
        const double t = std::tanh(200 * s.alpha);
        c9 += t * s.asym[2];
        c10 += t * s.asym[3];
        c11 += t * s.asym[4];
        e += t * s.asym[0];
        f += t * s.asym[1];
    }
    s.solveDeflFy = c9 / s.W[80];
    s.solveDeflCamber = 180 * s.gamma / kPi * c10;
    // The factor 2/pi normalises the arctangent of deflectionAngle, so W[97] cannot exceed the
    // magnitude of c11.
    s.solveDeflShare = 2 / kPi * c11;
    s.solveBeltSlope = e;
    const double o = 180 * s.gamma / kPi * f;
    const double S = s.alpha >= 0 ? 1 : -1;
    s.solveBeltCamber = S * o + 1;
    s.mu98 = powerOf(p[98]);
    s.mu95 = powerOf(p[95]);
    s.mu90 = powerOf(p[90]);
    s.mu86 = powerOf(p[86]);
    s.pressureDegree = powerOf(s.W[86]);
    s.muLogFree = p[88] == 0;
    // These flags mark coefficient sets for which a friction term drops out or becomes trivial;
    // they are found once per solve instead of at each friction point.
    s.muSpeedFree =
        p[94] == 0 && s.mu98 == Power::Zero && s.mu90 == Power::Zero && (s.mu95 == Power::Zero || s.mu95 == Power::One);
    s.muTempOnly = p[83] == 1 && s.muSpeedFree && s.muLogFree;
    s.muTempTerm.clear();
    // The pressures depend on the contact's length and load, set anew for each solve.
    for (Recall &r : s.pointPressure)
        r.clear();
    // Stored pressures are looked up by position alone, so a value left from a solve with another
    // load or length would be taken as valid if it were not cleared.
    s.edgePressure.clear();
    s.searchPressure.clear();
}

// Deflection angle of the belt over the contact, and the camber share.
double deflectionAngle(TyreState &s)
{
    // Uses the lateral force of the present trial, so Fy must be set first. W[97] is a needed side
    // result: it raises the pressure seen by friction in residuGlissement and at the sliding
    // points.
    const double d = std::atan((s.solveDeflFy * Fy(s) + s.solveDeflCamber) * (kPi / 2) / s.lContact);
    s.W[97] = std::fabs(s.solveDeflShare * d);
    return d;
}

// The start of the sliding zone: Newton on the sliding residual from the trailing edge (or from
// the last start during the Jacobian's evaluations), kept inside the contact.
double slidingStart(const TyreParams &p, TyreState &s, int status, int jacobianCall)
{
    const double a = s.lContact / 2;
    // A Jacobian probe moves one unknown by about 1e-8, so the last start is nearly right and
    // needs few rounds. Other evaluations begin at the trailing edge, independent of earlier
    // trials.
    double t = jacobianCall ? s.W[60] : -a;
    double r = residuGlissement(p, s, t);
    double tol;
    int rounds;
    if (fastOption(s)) {
        // nle sets the status to -1 after its first evaluation, so the tight 1e-6 applies only to
        // the first evaluation of a retry and to the final evaluation in calc_monorib, when an
        // earlier run ended with one of these codes.
        tol = status == -4 || status == -3 || status == -2 ? 1e-6 : 1e-4;
        rounds = 35;
    } else {
        tol = 1e-7;
        rounds = 50;
    }
    // The negated comparison also returns at once when the residual is not a number.
    if (!std::isfinite(t) || !(std::fabs(r) > tol))
        return t;
    const double upper = 0.9995 * a;
    for (int round = 0; round < rounds; round++) {
        const double B = (residuGlissement(p, s, t + 1e-8) - r) / 1e-8;
        // A step that would cross a bound covers only 0.9995 of the way to it. At the trailing
        // edge itself a backward step becomes zero, which ends the search with the whole contact
        // adhering.
        double D = -r / B;
        if (t + D > upper)
            D = 0.9995 * (upper - t);
        if (t + D < -a)
            D = 0.9995 * (-a - t);
        // At most a quarter of the half length per round: with a = 0.06 m, a proposed 0.05 m
        // becomes 0.015 m. This keeps a flat slope from throwing the search across the contact.
        if (std::fabs(D) > 0.25 * a)
            D = std::copysign(0.25 * a, D);
        if (!std::isfinite(D))
            break;
        double h = D;
        double rNew = residuGlissement(p, s, t + h);
        // Halves the step until the squared residual falls sufficiently. The last evaluation is
        // then at the position that becomes the new t, so W[100] to W[103] are left matching it.
        for (int halving = 0; halving < 60 && 0.5 * rNew * rNew > 1e-4 * rNew * B * h + 0.5 * r * r; halving++) {
            h *= 0.5;
            rNew = residuGlissement(p, s, t + h);
        }
        t += h;
        r = rNew;
        if (!(std::fabs(h / t) > tol && std::fabs(r) > tol))
            break;
    }
    return t;
}

// The unknowns are Fy / Fz and Mz / (Fz * length). They set the carcass deflection and the
// effective slip angle W[87], from which the patch's own force and torque follow; f is the
// difference between both sides. The order matters: residuGlissement reads Fy, W[97] and W[87],
// and the integration below reads the W[103] it leaves.
void eq_equilibre(const double u[2], double f[2], void *context, const NleOptions &, int status, int jacobianCall)
{
    auto *ctx = static_cast<Context *>(context);
    const TyreParams &p = *ctx->p;
    TyreState &s = *ctx->s;
    ctx->lastU[0] = u[0];
    ctx->lastU[1] = u[1];
    ctx->evaluated = true;
    const double l = s.lContact, a = l / 2;
    Fy(s) = u[0] * s.Fz;
    Mz(s) = u[1] * s.Fz * l;
    const double d = deflectionAngle(s);
    s.W[87] = s.alpha + s.solvePly + Mz(s) / s.W[81];

    const double xs = slidingStart(p, s, status, jacobianCall);
    s.W[60] = xs;
    // Adhering share of the length. With l = 0.12 and xs = -0.02 it is 0.08 / 0.12 = 0.67 and the
    // sliding part is 0.04 long; xs at the trailing edge gives exactly 1.
    s.W[61] = (a - xs) / l;
    const double slide = a + xs;
    const double fy = Fy(s);
    if (s.W[61] < 1) {
        // Time a tread element spends in the sliding part, lengthened by the deflection; it is
        // spread over the points in proportion to their spacing.
        const double T = slide * (std::fabs(2 / kPi * d) + 1) / s.vWheel;
        const int n = fastOption(s) ? 7 : 10;
        s.nPoints = n;
        // The terms that stay the same over the points, each formed as in the full expressions.
        const double w87 = s.W[87], belt = s.W[103] * fy, beltHalf = -0.5 * s.W[103] * fy;
        const double onePlusKappa = 1 + s.kappa, slipLong2 = sq(s.vWheel * s.kappa);
        const double slipLat = onePlusKappa * s.vWheel, camber = 1 + s.W[97];
        const double K = s.W[85] * s.kappa, K2 = K * K;
        double fxSum = 0, fySum = 0, mzSum = 0;
        double temp = s.W[99], elapsed = 0, muPrev = 0, xPrev = xs;
        // The descending nodes lead from the start of sliding towards the trailing edge, the way
        // the rubber travels. The temperature is carried from point to point, so the order must
        // not be changed.
        for (int i = 0; i < n; i++) {
            const double xi = kGauss.node[n][i], wi = kGauss.weight[n][i];
            const double x = (slide * xi + xs - a) / 2;
            s.W[i] = x;
            // The positions repeat whenever the sliding start does, and then the stored pressure
            // saves the power law.
            Recall &pressure = s.pointPressure[i];
            const double pr = pressure.holds(x) ? pressure.value : pressure.keep(x, pressureAt(s, x));
            s.W[24 + i] = pr;
            const double vs = std::sqrt(slipLong2 + sq(slipLat * (w87 - belt * x)));
            s.W[48 + i] = vs;
            const double dt = (xPrev - x) / slide * T;
            // Friction depends on the temperature being computed here, so the heating uses the
            // previous point's friction. muPrev is 0 at the first point, which therefore receives
            // no frictional heat.
            calc_thermique_contact(p, temp, temp, vs * pr * muPrev * camber, elapsed, dt);
            elapsed += dt;
            s.W[36 + i] = temp;
            double mu;
            frictionAt(p, s, mu, s.alpha, camber * pr * 1e-5, temp, vs, &s.pointPower[i]);
            s.W[12 + i] = mu;
            muPrev = mu;
            xPrev = x;
            // Mean lateral slip from the leading edge to x: averaging w87 - belt * x over that
            // stretch gives w87 - belt * (a + x) / 2. With K it gives the direction of the
            // friction force, and kEps keeps the division defined when both vanish.
            const double J = onePlusKappa * (beltHalf * (a + x) + w87);
            const double m = mu * wi * pr / std::sqrt(K2 + J * J + kEps);
            fySum += m * J;
            fxSum += m * K;
            mzSum += m * J * x;
        }
        const double scale = p[18] * 0.5 * slide * s.wContact;
        s.W[65] = fxSum * scale;
        s.W[68] = fySum * scale;
        s.W[74] = mzSum * scale;
    } else {
        // Full adhesion has no sliding points. The entries get neutral values, and nPoints = 1
        // keeps calc_monorib from averaging leftovers of an earlier trial.
        s.W[100] = s.W[12] = s.W[24] = s.W[48] = 0;
        s.W[36] = kT0;
        s.vSlideMean = 0;
        s.nPoints = 1;
        s.W[65] = s.W[68] = s.W[74] = 0;
        s.W[101] = std::sqrt(sq(s.kappa) + sq((1 + s.kappa) * s.W[87])) * s.vWheel;
    }
    // Exact integrals over the adhering part of a shear that grows with the distance from the
    // leading edge: (a - x) * (W[87] - W[103] * fy * (a + x) / 2), for the force and, times x, for
    // the torque. Any change to qy in residuGlissement has to be carried over here.
    const double adh = s.W[96] * s.W[84] * sq(a - xs);
    s.W[67] = adh * (0.5 * s.W[87] - fy * s.W[103] / 6 * (l + xs));
    s.W[73] = adh * (s.W[87] * (2 * xs + a) / 6 - fy * s.W[103] * slide * slide / 8);
    // Dividing by the load and by load times length makes both residuals dimensionless, so a
    // single tolerance serves both.
    f[0] = (fy - (s.W[67] + s.W[68])) / s.Fz;
    f[1] = (Mz(s) - ((1 + s.W[89]) * (s.W[73] + s.W[74]) + s.W[90])) / (l * s.Fz);
}

double norm2(const double v[2])
{
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

} // namespace

// The position is ignored: load over area, the mean that the polynomial law has too.
double pression_const(const TyreState &s, double)
{
    return s.Fz / s.areaContact;
}

double pression_poly(const TyreState &s, double x)
{
    return polyPressure(s, x);
}

// The floor of 1 keeps the pressure law at least a parabola; a smaller value would sharpen the
// peak, and zero would divide by zero in the peak formula of calc_monorib.
double demi_degre_pression(const TyreParams &p, double l)
{
    return maxOf(1.0, l * p[16] + p[17]);
}

// Shear that adhesion would need at x minus what friction can carry, over the load: positive means
// the rubber slides there. It also writes W[100] to W[103], which callers use afterwards.
double residuGlissement(const TyreParams &p, TyreState &s, double x)
{
    const double a = s.lContact / 2;
    const double h = p[37];
    // The belt's bending term grows linearly from 0 at the trailing edge to the full slope at the
    // leading edge, and W[103] never uses less than p[37].
    const double m = (1 - (a - x) / s.lContact) * s.solveBeltSlope;
    const double r = s.solveBeltCamber * m + h;
    s.W[103] = maxOf(h, r) * p[164 + ScaleBeltCompl] / s.solveLoad;

    const double fy = Fy(s);
    // The trailing edge has its own store, because evaluations outside the Jacobian begin there
    // and the search points in between would displace its value.
    Recall &pressure = x == -a ? s.edgePressure : s.searchPressure;
    s.W[100] = pressure.holds(x) ? pressure.value : pressure.keep(x, pressureAt(s, x));
    s.W[101] = std::sqrt(sq(s.kappa) + sq((1 + s.kappa) * (s.W[87] - s.W[103] * fy * x))) * s.vWheel;
    frictionAt(p, s, s.W[102], s.alpha, (1 + s.W[97]) * s.W[100] * 1e-5, s.W[99], s.W[101], &s.searchPower);

    const double qx = (a - x) * s.kappa / (1 + s.kappa) * s.W[83];
    double qy = (s.W[87] - 0.5 * s.W[103] * fy * (a + x)) * (a - x);
    // Bending may reduce the lateral shear to zero but not turn it against the slip.
    if (qy * s.W[87] < 0)
        qy = 0;
    qy *= s.W[84];
    return (std::sqrt(qx * qx + qy * qy) * s.W[96] - s.W[102] * s.W[100] * s.wContact * p[18]) / s.Fz;
}

// Dogleg trust-region solver for two unknowns. It returns the count of iterations; u holds the
// last accepted point even on failure. Status 0 is converged, -1 the iteration limit, -2 a
// vanishing gradient, -3 a step too small to matter (or not a number), -4 a collapsed region.
int nle(NleFunction fn, const NleOptions &opt, void *context, double u[2], int &status)
{
    const double tol = opt.tol;
    double f[2];
    fn(u, f, context, opt, status, 0);
    if (maxOf(std::fabs(f[0]), std::fabs(f[1])) <= tol) {
        status = 0;
        return 0;
    }
    status = -1;
    int iter = 1;
    double radius = 0;
    bool first = true;
    int newtonCount = 0;
    for (;;) {
        // Forward-difference Jacobian, column k for unknown k.
        double J[2][2];
        for (int k = 0; k < 2; k++) {
            // The square root of double precision's epsilon balances truncation against rounding;
            // the floor of 1 keeps the step usable at u = 0.
            const double step = 1.4901161193847656e-8 * maxOf(std::fabs(u[k]), 1.0);
            double up[2] = {u[0], u[1]}, fp[2];
            up[k] += step;
            fn(up, fp, context, opt, status, 1);
            J[0][k] = (fp[0] - f[0]) / step;
            J[1][k] = (fp[1] - f[1]) / step;
        }
        bool freshJacobian = false;
        while (!freshJacobian) {
            // g is the gradient of half the squared residual, c the minimum of the linear model
            // along steepest descent, n the full Newton step. kEps in the determinant avoids a
            // division by zero for a singular Jacobian.
            const double g[2] = {J[0][0] * f[0] + J[1][0] * f[1], J[0][1] * f[0] + J[1][1] * f[1]};
            const double Jg[2] = {J[0][0] * g[0] + J[0][1] * g[1], J[1][0] * g[0] + J[1][1] * g[1]};
            const double gg = g[0] * g[0] + g[1] * g[1];
            const double cauchyScale = gg / (Jg[0] * Jg[0] + Jg[1] * Jg[1]);
            const double c[2] = {-cauchyScale * g[0], -cauchyScale * g[1]};
            const double det = J[0][0] * J[1][1] - J[0][1] * J[1][0] + kEps;
            const double n[2] = {-(J[1][1] * f[0] - J[0][1] * f[1]) / det, -(-J[1][0] * f[0] + J[0][0] * f[1]) / det};
            const double cLen = norm2(c), nLen = norm2(n), ff = f[0] * f[0] + f[1] * f[1];
            if (first) {
                radius = minOf(1.0, cLen * opt.radiusFactor);
                first = false;
            }
            // Trial steps inside the trust region until one is accepted or the region collapses.
            for (;;) {
                double s[2], stepLen, predicted;
                if (nLen <= radius) {
                    s[0] = n[0];
                    s[1] = n[1];
                    stepLen = nLen;
                    predicted = 0.5 * ff;
                    ++newtonCount;
                } else if (radius <= cLen) {
                    s[0] = c[0] * radius / cLen;
                    s[1] = c[1] * radius / cLen;
                    stepLen = radius;
                    predicted = (2 * cLen - radius) * radius / (2 * cauchyScale);
                    newtonCount = 0;
                } else {
                    // The dogleg point on the circle: |c + tau (n - c)| = radius.
                    const double d[2] = {n[0] - c[0], n[1] - c[1]};
                    const double A = d[0] * d[0] + d[1] * d[1], B = 2 * (c[0] * d[0] + c[1] * d[1]);
                    const double C = cLen * cLen - radius * radius;
                    // C is negative here, so the larger root lies on the way from c to n. For c =
                    // (0.3, 0), n = (0.5, 0) and radius 0.4, tau is 0.5 and the step is (0.4, 0).
                    const double tau = (-B + std::sqrt(maxOf(0.0, B * B - 4 * A * C))) / (2 * A);
                    s[0] = c[0] + tau * d[0];
                    s[1] = c[1] + tau * d[1];
                    stepLen = radius;
                    predicted = 0.5 * (sq(1 - tau) * cLen * cLen / cauchyScale + (2 - tau) * tau * ff);
                    newtonCount = 0;
                }
                const double uLen = norm2(u);
                if (!(stepLen > (uLen + tol) * tol)) {
                    status = -3;
                    return iter;
                }
                const double uNew[2] = {u[0] + s[0], u[1] + s[1]};
                double fNew[2];
                fn(uNew, fNew, context, opt, status, 0);
                // Actual over predicted reduction. Above 0.1 the step is taken, below 0.25 the
                // region shrinks, above 0.75 at its border it doubles up to 1. A step between 0.1
                // and 0.25 is thus taken and still shrinks the region.
                const double rho = 0.5 * (ff - (fNew[0] * fNew[0] + fNew[1] * fNew[1])) / predicted;
                const bool accepted = rho > 0.1;
                if (accepted) {
                    u[0] = uNew[0];
                    u[1] = uNew[1];
                    f[0] = fNew[0];
                    f[1] = fNew[1];
                    if (maxOf(std::fabs(f[0]), std::fabs(f[1])) <= tol) {
                        status = 0;
                        return iter;
                    }
                    if (maxOf(std::fabs(g[0]), std::fabs(g[1])) <= tol) {
                        status = -2;
                        return iter;
                    }
                }
                // A residual that is no number counts as a failed step, so the region shrinks.
                if (!(rho >= 0.25)) {
                    radius = 0.25 * stepLen;
                    if ((norm2(u) + tol) * tol >= radius) {
                        status = -4;
                        return iter;
                    }
                } else if (rho > 0.75 && std::fabs(stepLen - radius) <= 1.5e-8 * radius) {
                    radius = minOf(1.0, 2 * radius);
                }
                if (!accepted)
                    continue;
                // Only accepted steps count towards the limit; rejected ones are bounded by the
                // shrinking region.
                if (++iter > opt.maxIter)
                    return iter - 1;
                if (newtonCount == 2) {
                    // Broyden's update after two Newton steps in a row; the model's Jacobian lives on.
                    const double ss = s[0] * s[0] + s[1] * s[1] + kEps;
                    // After a full Newton step the linear model predicts a zero residual, so the
                    // new f is itself the model's error, and this rank-one correction removes it
                    // without two more evaluations.
                    for (int r = 0; r < 2; r++)
                        for (int k = 0; k < 2; k++)
                            J[r][k] += f[r] * s[k] / ss;
                    newtonCount = 1;
                } else {
                    freshJacobian = true;
                }
                break;
            }
        }
    }
}

void calc_monorib(const TyreParams &p, TyreState &s, double prevFy, double prevMz, double prevFz, double prevAlpha,
                  double prevKappa)
{
    calc_TeqWLF(p, s, s.vWheel);
    s.W[78] = shearModulus(p, s);
    calc_coefficients_modele_Nx(p, s, s.Fz, s.pInfl, s.gamma, s.alpha);
    calc_rigidites_carcasse(p, s, s.Fz, s.pInfl, s.W[78]);
    calc_geometrie_pneu(p, s, s.Fz, s.pInfl, prevFy, s.gamma, s.vWheel, std::atan2(s.vy, std::fabs(s.vx)));
    calc_rigidites_KM(p, s);

    s.W[99] = (s.TSurf * p[99] + s.TTrack * p[100]) / (p[100] + p[99]);
    s.W[86] = demi_degre_pression(p, s.lContact);
    // The mean of the polynomial law is 2n / (2n + 1) of its peak, so this peak makes the mean
    // equal load over area: degree 1 gives 1.5 times the mean.
    s.W[98] = (2 * s.W[86] + 1) / (2 * s.W[86] * s.areaContact) * s.Fz;

    const double g = loadFactor(p, s), b = beta1(p, s, s.pInfl);
    prepareSolve(p, s, g);
    const double w3 = s.W[84] * (1 + b) * s.wContact * s.wContact * s.wContact;
    // At a load factor of 1 the share is 1 and nothing changes; a larger factor softens W[81] and
    // reduces W[90] alike. Both must be scaled before the solve, which reads them.
    const double share = w3 / (w3 + 12 * s.W[81] * (1 - 1 / g));
    s.W[81] *= share;
    s.W[90] *= share;

    s.nPoints = 3;
    Fy(s) = Mz(s) = s.W[60] = 0;
    const bool fast = fastOption(s);
    NleOptions opt = fast ? NleOptions{0.001, 5, 2} : NleOptions{1e-7, 50, 2};
    Context ctx{&p, &s, {0, 0}, false};
    double u[2] = {0, 0};
    int status = 0;
    bool solved = false;
    // A small change since the last step, with the slip angle within 2 degrees, makes the previous
    // solution a good start. Otherwise the solve begins from zero.
    if (std::fabs(prevFz - s.Fz) <= 500 && std::fabs(prevAlpha - s.alpha) < 0.03490658503988659 &&
        std::fabs(prevKappa - s.kappa) <= 0.01) {
        u[0] = prevFy / s.Fz;
        u[1] = prevMz / (s.Fz * s.lContact);
        s.nIter = nle(eq_equilibre, opt, &ctx, u, status);
        solved = status >= 0;
    }
    if (!solved) {
        if (!fast) {
            // The accurate option starts afresh at a looser tolerance and, if that fails, once
            // more with a tenfold smaller first region.
            u[0] = u[1] = 0;
            opt.tol = 1e-5;
            s.nIter = nle(eq_equilibre, opt, &ctx, u, status);
            opt.radiusFactor = 0.2;
            if (status < 0) {
                u[0] = u[1] = 0;
                s.nIter = nle(eq_equilibre, opt, &ctx, u, status);
            }
        } else {
            // The first pass runs even with status 0, since that is also the state when no warm
            // start was tried. Passes continue from the u reached so far, with region factors 0.2
            // and 0.02.
            for (int attempt = 0; attempt < 2 && !(attempt > 0 && status >= 0); attempt++) {
                opt.radiusFactor *= 0.1;
                if (status == -1 || status == -2 || status == -4)
                    opt.maxIter = 25;
                s.nIter = nle(eq_equilibre, opt, &ctx, u, status);
            }
        }
    }
    // The work entries must belong to the solution, not to the last trial step.
    if (!ctx.evaluated || ctx.lastU[0] != u[0] || ctx.lastU[1] != u[1]) {
        double f[2];
        eq_equilibre(u, f, &ctx, opt, status, 0);
    }

    const double a = s.lContact / 2;
    Fy(s) = u[0] * s.Fz;
    Mz(s) = u[1] * s.Fz * s.lContact;
    const double d = a - s.W[60];
    // Longitudinal and lateral shear strain of the tread at the end of the adhering part: the
    // deflection gathered over d, divided by the rubber height.
    const double N = d * s.kappa / (1 + s.kappa) * s.cSlipLong / s.hRubber;
    const double I = (-0.5 * s.W[103] * Fy(s) * (a + s.W[60]) + s.W[87]) * d * s.cSlipLat / s.hRubber;
    s.W[93] = std::sqrt(N * N + I * I);
    s.W[64] = 0.5 * s.W[83] * s.W[96] * d * d * s.kappa / (1 + s.kappa);
    Fx(s) = s.W[64] + s.W[65];
    s.W[72] = s.W[73] + s.W[74];
    s.W[71] = Mz(s) - s.W[72];

    if (s.W[61] < 1 && s.nPoints > 1) {
        const int n = s.nPoints;
        double mu = 0, temp = 0, vs = 0;
        for (int i = 0; i + 1 < n; i++) {
            // Trapezoidal means over unevenly spaced points. Positions descend, so the widths are
            // positive, and the divisor is the stretch between first and last point, not the whole
            // sliding part.
            const double w = 0.5 * (s.W[i] - s.W[i + 1]);
            mu += w * (s.W[12 + i] + s.W[13 + i]);
            temp += w * (s.W[36 + i] + s.W[37 + i]);
            vs += w * (s.W[48 + i] + s.W[49 + i]);
        }
        const double len = s.W[0] - s.W[n - 1];
        if (len > 0) {
            s.W[62] = mu / len;
            s.TSlideMean = temp / len;
            s.vSlideMean = vs / len;
        }
    }
}

} // namespace vq::korvelo
