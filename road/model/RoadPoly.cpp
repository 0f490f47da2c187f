// RoadPoly.cpp - the cubic piece every road curve is stored as: construction from end values and
// slopes, Bezier control values, moving, scaling and mirroring pieces, their extreme values, one
// planar piece between two nodes and a small least-squares polynomial fit.
#include "RoadInternal.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double eps = 1e-9;
// One chord per 0.25 of chord length, at most 4000 (pieces beyond 1 km; exact to about 1e-8).
constexpr int maxSamples = 4000;

} // namespace

extern "C" {

// The cubic runs over u in 0..1 with t0 and t1 as derivatives by u; out[2] and out[3] follow from
// requiring p1 and t1 at u = 1. p0 = 0, p1 = 1 and zero slopes give 0, 0, 3, -2.
void roadGet1DCPCoeff(tRoadCubicCoeff out, double p0, double p1, double t0, double t1)
{
    out[0] = p0;
    out[1] = t0;
    out[2] = -3.0 * p0 + 3.0 * p1 - 2.0 * t0 - t1;
    out[3] = 2.0 * p0 - 2.0 * p1 + t0 + t1;
}

void roadGet2DCPCoeff(const double p0[2], const double p1[2], const double t0[2], const double t1[2],
                      tRoadCubicCoeff out[2])
{
    for (int k = 0; k < 2; ++k)
        roadGet1DCPCoeff(out[k], p0[k], p1[k], t0[k], t1[k]);
}

void roadGet3DCPCoeff(const double p0[3], const double p1[3], const double t0[3], const double t1[3],
                      tRoadCubicCoeff out[3])
{
    for (int k = 0; k < 3; ++k)
        roadGet1DCPCoeff(out[k], p0[k], p1[k], t0[k], t1[k]);
}

// Joins three points by two cubics that share value, slope and second derivative at pt1, each
// counted from the x of its own first point. The x values must rise or fall strictly, since h0, h1
// and their sum are divisors. (0,0), (1,1), (2,0) with zero end slopes give 0, 0, 3, -2 and 1, 0,
// -3, 2.
void get2CPCoeff(const double pt0[2], const double pt1[2], const double pt2[2], tRoadCubicCoeff c1, tRoadCubicCoeff c2,
                 double m0, double m2)
{
    double h0 = pt1[0] - pt0[0], h1 = pt2[0] - pt1[0];
    double s0 = (pt1[1] - pt0[1]) / h0, s1 = (pt2[1] - pt1[1]) / h1;
    // cm, ca and cb are half the second derivative at the middle, start and end; the other two are
    // solved from cm.
    double cm = (3.0 * s1 - m2 - 3.0 * s0 + m0) / (h0 + h1);
    double ca = (0.5 / h0) * (3.0 * s0 - 3.0 * m0 - h0 * cm);
    double cb = (-0.5 / h1) * (3.0 * s1 - 3.0 * m2 + h1 * cm);
    c1[0] = pt0[1];
    c1[1] = s0 - (h0 / 3.0) * (2.0 * ca + cm);
    c1[2] = ca;
    c1[3] = (cm - ca) / (3.0 * h0);
    c2[0] = pt1[1];
    c2[1] = s1 - (h1 / 3.0) * (2.0 * cm + cb);
    c2[2] = cm;
    c2[3] = (cb - cm) / (3.0 * h1);
}

void roadBezier2Poly(const tRoadBezierCtrl b, tRoadCubicCoeff out)
{
    double b0 = b[0], b1 = b[1], b2 = b[2], b3 = b[3];
    out[0] = b0;
    out[1] = 3.0 * (b1 - b0);
    out[2] = 3.0 * b0 - 6.0 * b1 + 3.0 * b2;
    out[3] = -b0 + 3.0 * b1 - 3.0 * b2 + b3;
}

// Solves the equations of roadBezier2Poly backwards, so p1 is needed before p2 and both before
// out[3]. 0, 0, 3, -2 gives the controls 0, 0, 1, 1.
void roadPoly2Bezier(const tRoadCubicCoeff c, tRoadBezierCtrl out)
{
    double a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
    double p1 = a0 + a1 / 3.0;
    double p2 = (a2 - 3.0 * a0 + 6.0 * p1) / 3.0;
    out[0] = a0;
    out[1] = p1;
    out[2] = p2;
    out[3] = a0 + a3 - 3.0 * p1 + 3.0 * p2;
}

double roadCalc1DBezier(const tRoadBezierCtrl ctrl, double u)
{
    tRoadCubicCoeff c;
    roadBezier2Poly(ctrl, c);
    return roadlib::horner(c, u);
}

void roadCalc2DBezier(const tRoadBezierCtrl cx, const tRoadBezierCtrl cy, double out[2], double u)
{
    out[0] = roadCalc1DBezier(cx, u);
    out[1] = roadCalc1DBezier(cy, u);
}

// The chord between the outer controls, not the arc length, becomes the node's length, and the
// polynomials are stretched from 0..1 to 0..L. The two ends must differ, because L is a divisor in
// the scaling.
void road2DBezier2Poly(const tRoadBezierCtrl cx, const tRoadBezierCtrl cy, tRoadNode2D *node)
{
    roadBezier2Poly(cx, node->x);
    roadBezier2Poly(cy, node->y);
    double dx = cx[0] - cx[3], dy = cy[0] - cy[3];
    double L = std::sqrt(dx * dx + dy * dy);
    node->h.len = L;
    RoadScalePolynom(3, node->x, node->x, L, 1.0);
    RoadScalePolynom(3, node->y, node->y, L, 1.0);
    roadlib::fillNormal(node);
    node->tMin = -1e9;
    node->tMax = 1e9;
    node->h.sRef = 0;
    node->h.s = 0.0;
}

// Scaling by 1/len undoes the stretch to 0..len, as the Bezier form needs 0..1. Local copies take
// the result, so the node stays unchanged.
void road2DPoly2Bezier(const tRoadNode2D *node, tRoadBezierCtrl cx, tRoadBezierCtrl cy)
{
    tRoadCubicCoeff x, y;
    RoadScalePolynom(3, node->x, x, 1.0 / node->h.len, 1.0);
    RoadScalePolynom(3, node->y, y, 1.0 / node->h.len, 1.0);
    roadPoly2Bezier(x, cx);
    roadPoly2Bezier(y, cy);
}

// The end slope of a cubic Bezier is three times the step to the next control, hence the thirds.
// p0 = 0, p1 = 3 and slopes of 3 give 0, 1, 2, 3.
void roadGet1DCubicBezier(tRoadBezierCtrl out, double p0, double p1, double t0, double t1)
{
    out[0] = p0;
    out[1] = p0 + t0 / 3.0;
    out[2] = p1 - t1 / 3.0;
    out[3] = p1;
}

void roadGet2DCubicBezier(const double p0[2], const double p1[2], const double t0[2], const double t1[2],
                          tRoadBezierCtrl out[2])
{
    for (int k = 0; k < 2; ++k)
        roadGet1DCubicBezier(out[k], p0[k], p1[k], t0[k], t1[k]);
}

void roadGet3DCubicBezier(const double p0[3], const double p1[3], const double t0[3], const double t1[3],
                          tRoadBezierCtrl out[3])
{
    for (int k = 0; k < 3; ++k)
        roadGet1DCubicBezier(out[k], p0[k], p1[k], t0[k], t1[k]);
}

int road2DCPDoIntersect(void)
{
    return 0;
}

// For degrees 2 and 3 the result is in(t - a) + b: t^2 with a = 1 and b = 0 becomes 1 - 2t + t^2.
// A degree outside 0..3 returns -1 and leaves out untouched.
int RoadMovePolynom(int degree, const double *in, double *out, double a, double b)
{
    if (degree < 0 || degree > 3)
        return -1;
    if (std::fabs(a) < eps) {
        for (int i = 0; i <= degree; ++i)
            out[i] = in[i];
        out[0] += b;
        return 0;
    }
    if (degree == 0) {
        out[0] = in[0] + b;
        return 0;
    }
    if (degree == 1) {
        // The shift of degree 1 runs the other way: p(t + a).
        double c0 = in[0], c1 = in[1];
        out[0] = c0 + a * c1 + b;
        out[1] = c1;
        return 0;
    }
    // The inputs are copied before the first write, so in and out may be the same array. in[3] is
    // read only for degree 3.
    double c0 = in[0], c1 = in[1], c2 = in[2], c3 = degree == 3 ? in[3] : 0.0;
    out[0] = c0 - c1 * a + c2 * a * a - c3 * a * a * a + b;
    out[1] = c1 - 2.0 * c2 * a + 3.0 * c3 * a * a;
    out[2] = c2 - 3.0 * c3 * a;
    if (degree == 3)
        out[3] = c3;
    return 0;
}

// Gives b * in(t / a), with ai holding a^i. For a = 10 and b = 1, 3u^2 on 0..1 becomes 0.03t^2 on
// 0..10, both ending at 3. Each entry is read before it is written, which lets callers scale in
// place.
void RoadScalePolynom(int degree, const double *in, double *out, double a, double b)
{
    double ai = 1.0;
    for (int i = 0; i <= degree; ++i) {
        out[i] = in[i] * b / ai;
        ai *= a;
    }
}

// Gives in(length - t), the same curve run from its far end: 1 + 2t over length 3 becomes 7 - 2t.
// Mirroring twice restores the input.
void RoadMirrorPolynom(int degree, const double *in, double *out, double length)
{
    if (degree < 0)
        return;
    double L = length;
    double c0 = in[0];
    double c1 = degree >= 1 ? in[1] : 0.0;
    double c2 = degree >= 2 ? in[2] : 0.0;
    double c3 = degree >= 3 ? in[3] : 0.0;
    out[0] = c0 + c1 * L + c2 * L * L + c3 * L * L * L;
    if (degree >= 1)
        out[1] = -c1 - 2.0 * c2 * L - 3.0 * c3 * L * L;
    if (degree >= 2)
        out[2] = c2 + 3.0 * c3 * L;
    if (degree >= 3)
        out[3] = -c3;
}

int RoadGetCubicPolynomExtrema(const double c[4], double *min, double *max, double length)
{
    double a0 = c[0], a1 = c[1], a2 = c[2], a3 = c[3];
    double lo, hi;
    if (std::fabs(a1) < eps && std::fabs(a2) < eps && std::fabs(a3) < eps) {
        lo = hi = a0;
    } else if (std::fabs(a2) < eps && std::fabs(a3) < eps) {
        lo = a1 > 0 ? a0 : a0 + length * a1;
        hi = a1 > 0 ? a0 + length * a1 : a0;
    } else {
        double end = roadlib::horner(c, length);
        lo = std::fmin(a0, end);
        hi = std::fmax(a0, end);
        auto include = [&](double u) {
            double v = roadlib::horner(c, u);
            lo = std::fmin(lo, v);
            hi = std::fmax(hi, v);
        };
        if (std::fabs(a3) < eps) {
            double u = -0.5 * a1 / a2;
            if (u >= 0.0 && u <= length)
                include(u);
        } else {
            // The discriminant of the derivative; if it is negative the cubic is monotone and the
            // two ends suffice. For 0, 0, 3, -2 over length 2, D is 36 and the zeros are 0 and 1:
            // the maximum is 1 at u = 1, the minimum -4 at the end.
            double D = (2.0 * a2) * (2.0 * a2) - 4.0 * (3.0 * a3) * a1;
            if (D >= 0.0) {
                double r = std::sqrt(D);
                double u1 = (r - 2.0 * a2) * 0.5 / (3.0 * a3);
                double u2 = (-2.0 * a2 - r) * 0.5 / (3.0 * a3);
                if (u1 > 0.0 && u1 < length)
                    include(u1);
                if (u2 > 0.0 && u2 < length)
                    include(u2);
            }
        }
    }
    if (min)
        *min = lo;
    if (max)
        *max = hi;
    return 0;
}

// Builds the curve over 0..1, measures its length as a sum of short chords and stretches the
// parameter to that length, which is stored in h.len and returned. With chordScaling the end
// slopes are multiplied by the chord K, so the curve keeps its shape at different sizes.
double roadGetNode2DCoefficients(const double p0[2], const double p1[2], double d0[2], double d1[2], int chordScaling,
                                 tRoadNode2D *node)
{
    roadlib::unitOrScaled(d0, 2);
    roadlib::unitOrScaled(d1, 2);
    int N;
    if (chordScaling) {
        double K = std::hypot(p1[0] - p0[0], p1[1] - p0[1]);
        roadGet1DCPCoeff(node->x, p0[0], p1[0], K * d0[0], K * d1[0]);
        roadGet1DCPCoeff(node->y, p0[1], p1[1], K * d0[1], K * d1[1]);
        // One sample per 0.25 of chord; a vanishing chord keeps the unit parameter.
        double samples = K > 0.0 ? 1.0 / (0.25 / K) : 0.0;
        // The bound is tested on the double, so a huge count never reaches the conversion to int.
        // A chord of 2 gives 8 samples.
        N = samples < maxSamples ? static_cast<int>(samples) : maxSamples;
    } else {
        roadGet1DCPCoeff(node->x, p0[0], p1[0], d0[0], d1[0]);
        roadGet1DCPCoeff(node->y, p0[1], p1[1], d0[1], d1[1]);
        N = 4;
    }
    double length = 1.0;
    if (N > 0) {
        length = 0.0;
        double px = roadlib::horner(node->x, 0.0), py = roadlib::horner(node->y, 0.0);
        for (int i = 1; i <= N; ++i) {
            double u = static_cast<double>(i) / N;
            double qx = roadlib::horner(node->x, u), qy = roadlib::horner(node->y, u);
            length += std::hypot(qx - px, qy - py);
            px = qx;
            py = qy;
        }
        if (std::fabs(length - 1.0) > eps) {
            RoadScalePolynom(3, node->x, node->x, length, 1.0);
            RoadScalePolynom(3, node->y, node->y, length, 1.0);
        }
    }
    roadlib::fillNormal(node);
    node->h.len = length;
    return length;
}

// Fits points[i][1] over points[i][0]; the third value is not read. coeff gets the power form,
// lowest first, with zeros above the degree, and stays untouched on -1. For (0,1), (1,3), (2,5)
// and degree 1, P1 is x - 1 and the weights are 9/3 and 4/2, so 3 + 2(x - 1) gives 1 + 2x.
int roadDiscretePolynomEstimation(int degree, int n, const double (*points)[3], double coeff[5])
{
    // A fit needs more points than its degree: with fewer the orthogonal polynomials vanish at
    // every point and the coefficients would not be numbers.
    if (degree < 0 || degree > 4 || n <= degree || n > 200)
        return -1;
    // Orthogonal polynomials P0..Pd by the three-term recurrence, each kept in power form.
    double P[5][5] = {};
    double alpha[5] = {}, beta[5] = {}, norm[5] = {};
    P[0][0] = 1.0;
    auto value = [&](int k, double x) {
        double v = 0.0;
        for (int i = 4; i >= 0; --i)
            v = v * x + P[k][i];
        return v;
    };
    for (int k = 0; k <= degree; ++k) {
        double sxp = 0.0, spp = 0.0;
        for (int i = 0; i < n; ++i) {
            double p = value(k, points[i][0]);
            sxp += points[i][0] * p * p;
            spp += p * p;
        }
        norm[k] = spp;
        if (!(spp > 0.0))
            return -1; // points too few apart in x for this degree
        if (k == degree)
            break;
        alpha[k + 1] = sxp / spp;
        if (k >= 1)
            beta[k] = spp / norm[k - 1];
        // P(k+1) = (x - alpha(k+1)) Pk - beta_k P(k-1)
        for (int i = 0; i < 5; ++i) {
            double shifted = i > 0 ? P[k][i - 1] : 0.0;
            double prev = k >= 1 ? beta[k] * P[k - 1][i] : 0.0;
            P[k + 1][i] = shifted - alpha[k + 1] * P[k][i] - prev;
        }
    }
    for (int i = 0; i < 5; ++i)
        coeff[i] = 0.0;
    for (int k = 0; k <= degree; ++k) {
        double syp = 0.0;
        for (int i = 0; i < n; ++i)
            syp += points[i][1] * value(k, points[i][0]);
        // The polynomials are orthogonal over these points, so each weight is found on its own
        // without solving a system.
        double ck = syp / norm[k];
        for (int i = 0; i < 5; ++i)
            coeff[i] += ck * P[k][i];
    }
    return 0;
}

} // extern "C"
