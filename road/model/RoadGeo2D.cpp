// RoadGeo2D.cpp - small stateless plane geometry: line and segment intersection, signed vector
// angle, lateral offset of a point from a line, value exchange and mirrored reference codes.
#include "RoadInternal.h"

#include <cmath>

namespace {

// An absolute bound that does not scale with vector length, so the parallel test below depends on
// how long the directions are.
constexpr double eps = 1e-9;

// A null out is skipped, which lets callers leave out results they do not need.
void setPair(double *out, double a, double b)
{
    if (out) {
        out[0] = a;
        out[1] = b;
    }
}

} // namespace

extern "C" {

// Returns 0 for a single crossing, 1 when both lines coincide and -1 when they are parallel but
// apart. Nothing is written for -1.
int roadCalc2DLineISP(const double p1[2], const double d1[2], const double p2[2], const double d2[2], double ab[2],
                      double point[2])
{
    double c = d1[0] * d2[1] - d1[1] * d2[0];
    if (std::fabs(c) < eps) {
        if (std::fabs(d2[1] * (p2[0] - p1[0]) - d2[0] * (p2[1] - p1[1])) >= eps)
            return -1;
        // Coinciding lines have no single crossing, so the midpoint of the two base points stands
        // in. For p1 = (0, 0), p2 = (4, 0) and both directions (1, 0) it is (2, 0), with a = 2 and
        // b = -2.
        double q[2] = {0.5 * (p1[0] + p2[0]), 0.5 * (p1[1] + p2[1])};
        double a = d1[0] != 0.0 ? (q[0] - p1[0]) / d1[0] : (q[1] - p1[1]) / d1[1];
        double b = d2[0] != 0.0 ? (q[0] - p2[0]) / d2[0] : (q[1] - p2[1]) / d2[1];
        setPair(ab, a, b);
        setPair(point, q[0], q[1]);
        return 1;
    }
    double a = (p1[0] * d2[1] - p1[1] * d2[0] - d2[1] * p2[0] + d2[0] * p2[1]) / (d1[1] * d2[0] - d1[0] * d2[1]);
    double q[2] = {p1[0] + a * d1[0], p1[1] + a * d1[1]};
    double b = d2[0] != 0.0 ? (q[0] - p2[0]) / d2[0] : (q[1] - p2[1]) / d2[1];
    setPair(ab, a, b);
    setPair(point, q[0], q[1]);
    return 0;
}

int roadCheckVectorIntersection(const double p1[2], const double d1[2], const double p2[2], const double d2[2],
                                double mo[2])
{
    double den = d2[0] * d1[1] - d2[1] * d1[0];
    if (den == 0.0)
        return 0;
    double m = (d2[1] * p1[0] - d2[0] * p1[1] - d2[1] * p2[0] + d2[0] * p2[1]) / den;
    // Written as a negated range test so that a NaN is rejected too.
    if (!(m >= 0.0 && m <= 1.0))
        return 0;
    // o from the larger component of d2: a vertical segment's x part may be rounding noise.
    double o = std::fabs(d2[0]) >= std::fabs(d2[1]) ? (d1[0] * m + p1[0] - p2[0]) / d2[0]
                                                    : (d1[1] * m + p1[1] - p2[1]) / d2[1];
    if (!(o >= 0.0 && o <= 1.0))
        return 0;
    setPair(mo, m, o);
    return 1;
}

double roadGetVectorAngle(double u[2], double w[2])
{
    // Both vectors are handed over without a copy, so the caller's arrays may come back changed.
    roadlib::unitOrScaled(u, 2);
    roadlib::unitOrScaled(w, 2);
    double dot = u[0] * w[0] + u[1] * w[1];
    // Rounding can push the product just past 1, where acos would return NaN.
    if (dot > 1.0)
        dot = 1.0;
    else if (dot < -1.0)
        dot = -1.0;
    double angle = std::acos(dot);
    // Positive when w lies counterclockwise from u: (1, 0) to (0, 1) gives +pi/2. Exactly opposite
    // vectors give -pi.
    return u[0] * w[1] - u[1] * w[0] > 0.0 ? angle : -angle;
}

int roadGetXYDistToLine(const double p[2], const double l[2], const double d[2], double *offset)
{
    // The offset is positive to the left of d and counts in lengths of d. A point 1 to the left
    // gives 1 for d = (1, 0) but 0.5 for d = (2, 0).
    double q = -(d[0] * d[0] + d[1] * d[1]);
    if (std::fabs(q) >= 1e-5) {
        if (offset)
            *offset = ((p[0] - l[0]) * d[1] - (p[1] - l[1]) * d[0]) / q;
        return 0;
    }
    // d is too short to divide by, so *offset stays unwritten and the nonzero code says so.
    if (std::fabs(d[0]) <= eps || std::fabs(d[1]) <= eps)
        return 4;
    return d[0] * p[0] > 0.0 ? 2 : 3;
}

int roadNode2DGetMaxCurvature(void)
{
    return 0;
}

// The codes swap in pairs, 0 with 1 and 2 with 3, so applying it twice gives the start value back.
int roadReverseLonRef(int ref)
{
    switch (ref) {
    case 0: return 1;
    case 1: return 0;
    case 2: return 3;
    case 3: return 2;
    default: return -1;
    }
}

void roadInterchangeInt(int *a, int *b)
{
    int t = *a;
    *a = *b;
    *b = t;
}

void roadInterchangeDbl(double *a, double *b)
{
    double t = *a;
    *a = *b;
    *b = t;
}

void roadInterchangePtr(void **a, void **b)
{
    void *t = *a;
    *a = *b;
    *b = t;
}

} // extern "C"
