// SteerPfefferColumn.cpp — the non-uniform joint of the "Pfeffer" steering column: universal joints
// turn a uniform rotation of the intermediate shaft's upper end into a non-uniform one at the
// steering gear, given as a measured curve, as a double cardan joint from its geometry, or by user
// code.
#include "SteerPfefferPriv.h"

#include "ParamGet.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using steer::kDeg;
using steer::kRad2Deg;

constexpr double kPi = 3.14159265358979323846;
constexpr int kCurveSteps = 1800;
// One step is pi / 1800, so kCurveSteps steps span the whole period of the curve.
constexpr float kCurveStep = 0.0017453292f;

// Shared by all instances, but copied into the joint when newNonUniform() runs, so a function has
// to be registered before that.
tSteerPfeffer_NonUniformFunc userJoint = nullptr;

struct Vec3 {
    double x, y, z;
};

Vec3 sub(const Vec3 &a, const Vec3 &b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

double dot(const Vec3 &a, const Vec3 &b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Unit vector, or the zero vector for coinciding points.
Vec3 unit(const Vec3 &v)
{
    const double n = std::sqrt(dot(v, v));
    return n > 0 ? Vec3{v.x / n, v.y / n, v.z / n} : Vec3{0, 0, 0};
}

// Rounding can push the cosine of parallel vectors just past 1.
double safeAcos(double c)
{
    return std::acos(std::fmax(-1.0, std::fmin(1.0, c)));
}

// Angle between the planes with normals a and b (cross products of unit vectors); 0 when a plane is
// not defined because its shafts are in line, where rounding leaves normals of no direction.
double planeAngle(const Vec3 &a, const Vec3 &b)
{
    const double na = std::sqrt(dot(a, a)), nb = std::sqrt(dot(b, b));
    return na > 1e-9 && nb > 1e-9 ? safeAcos(dot(a, b) / (na * nb)) : 0;
}

Vec3 readPoint(steer::pf::Params &p, const std::string &key)
{
    // The table comes back as allocated memory that the caller frees. A key without a value
    // silently gives the origin, while a value that is not three numbers counts as an error.
    double *v = iGetFixedTableOpt2(p.inf(), key.c_str(), nullptr, 3, 1);
    if (v == nullptr) {
        if (iEntryHasValue(p.inf(), key.c_str()))
            p.error("Steer Pfeffer: point '%s' needs three coordinates", key.c_str());
        return {0, 0, 0};
    }
    Vec3 pt{v[0], v[1], v[2]};
    std::free(v);
    return pt;
}

// Reduces the geometry to the three constants that calc() uses. The points A to D only supply
// defaults: a deflection, plane or fork angle given by its own key, in degrees, takes precedence.
void dblCardan(steer::pf::NonUniform &j, steer::pf::Params &p)
{
    const std::string pre = "Steering.Mech.Column.NonUform.DblCardan.";
    const Vec3 A = readPoint(p, pre + "PntA"), B = readPoint(p, pre + "PntB");
    const Vec3 C = readPoint(p, pre + "PntC"), D = readPoint(p, pre + "PntD");
    const Vec3 e1 = unit(sub(B, A)), e2 = unit(sub(C, B)), e3 = unit(sub(D, C));
    const Vec3 na = cross(e1, e2), nb = cross(e2, e3);
    const double defl1 = p.num(pre + "DeflAng1", safeAcos(dot(e1, e2)) * kRad2Deg) * kDeg;
    const double defl2 = p.num(pre + "DeflAng2", safeAcos(dot(e2, e3)) * kRad2Deg) * kDeg;
    const double plane = p.num(pre + "PlaneAng", planeAngle(na, nb) * kRad2Deg) * kDeg;
    const double fork = p.num(pre + "ForkAng", 0) * kDeg;
    double c1 = std::cos(defl1), c2 = std::cos(defl2);
    if (p.integer(pre + "NPlane", 1) == 0) {
        c1 = 1 / c1;
        c2 = 1 / c2;
    }
    const double tau = std::tan(fork - plane);
    // Straight shafts (c1 = c2 = 1) give C3 = 0 and C1 = C2, so the lower angle equals the upper
    // one. With tau = 0 the law is tan(low) = c2 / c1 * tan(upp), hence uniform for equal
    // deflections.
    j.C1 = (tau * tau + 1) * c2;
    j.C3 = (c2 * c2 - 1) * tau;
    j.C2 = (tau * tau * c2 * c2 + 1) * c1;
}

} // namespace

namespace steer::pf {

void NonUniform::calc(double uppAng, double uppAngVel, double h)
{
    switch (Kind) {
    case NonUniform_Curve: {
        // The curve covers one half turn and repeats. floor() rather than truncation keeps r at 0
        // or above for negative angles: -30 degrees gives k = -1 and r = 150 degrees, so the
        // result is the curve at 150 minus 180.
        const double k = std::floor(uppAng / kPi);
        const double r = uppAng - k * kPi;
        LowAng = LMEval(Curve, r) + k * kPi;
        iUpp2Low = LMEvalDerive(Curve, r);
        break;
    }
    case NonUniform_DblCardan: {
        const double s = std::sin(uppAng), c = std::cos(uppAng);
        const double t = c != 0 ? s / c : 0;
        const double n = std::trunc(uppAng / kPi);
        LowAng = n * kPi + std::atan(C1 * t / (C2 + C3 * t));
        // atan() returns only -90 to 90 degrees, so the result can be a half turn off. For a
        // uniform joint at 120 degrees it gives -60; the difference of 180 exceeds 90, and adding
        // pi restores 120. This relies on the true offset between both ends staying below 90
        // degrees.
        if (std::fabs(LowAng - uppAng) > kPi / 2)
            LowAng += uppAng - LowAng < 0 ? -kPi : kPi;
        // The derivative of the arctangent law above, multiplied out with cos squared so that it
        // stays finite where the tangent grows without bound.
        iUpp2Low = C1 * C2 / (C3 * C3 + c * c * (C2 * C2 - C1 * C1 - C3 * C3) + C1 * C1 + 2 * C2 * C3 * s * c);
        break;
    }
    case NonUniform_User:
        // The user function returns angle and ratio; the lower speed is derived from the ratio
        // below, as for the other kinds. Without a function both are 0 and the lower end stands
        // still.
        if (User != nullptr) {
            tSteerPfeffer_NonUniform rec{uppAng, uppAngVel, 0, 0};
            User(&rec, h);
            LowAng = rec.LowAng;
            iUpp2Low = rec.Ratio;
        } else {
            LowAng = iUpp2Low = 0;
        }
        break;
    default:
        LowAng = uppAng;
        iUpp2Low = 1;
        break;
    }
    LowAngVel = uppAngVel * iUpp2Low;
}

// Smooths the table by way of its slope: the slopes of the segments are averaged at the table
// angles, interpolated, and integrated again on a fine grid. The caller owns the returned map.
tLinMap *New_NonUniformAngCurve(tInfos *inf, const char *key)
{
    int n = 0;
    std::unique_ptr<float, decltype(&std::free)> table(iGetTableFltOpt2(inf, key, nullptr, 2, &n), &std::free);
    if (table == nullptr || n == 0) {
        LogErrF(EC_Init, "Steer Pfeffer: Missing non-uniform angle relation, key '%s'", key);
        return nullptr;
    }
    float *x = table.get(), *y = table.get() + n;
    // Compared in degrees, before the conversion, where both ends are exact in float. A table with
    // a single row always fails, as its angle can't be 0 and 180 at once.
    if (x[0] != 0 || x[n - 1] != 180) {
        LogErrF(EC_Init, "Steer Pfeffer: non-uniform column angle curve '%s' must have a range from 0...pi", key);
        return nullptr;
    }
    for (int i = 0; i < n; i++) {
        x[i] = (float)(x[i] * kDeg);
        y[i] = (float)(y[i] * kDeg);
    }
    tLinMap *map = LMInit(x, y, n, 0);
    if (map == nullptr)
        return nullptr;
    std::vector<double> s(n);
    for (int i = 0; i < n; i++)
        s[i] = LMEvalDerive(map, x[i]);
    LMDelete(map);

    // Slopes at the table angles and between them; equal at 0 and pi, so that the curve repeats
    // smoothly with the period pi.
    std::vector<float> sx, sy;
    for (int i = 0; i < n; i++) {
        sx.push_back(x[i]);
        // Rows 0, 90, 180 with lower angles 0, 80, 180 have segment slopes 0.889 and 1.111: the
        // ends and the middle row get 1.0, and the points halfway between keep the slope of their
        // segment.
        sy.push_back(i == 0 || i == n - 1 ? (float)((s[0] + s[n - 1]) / 2) : (float)((s[i] + s[i + 1]) / 2));
        if (i + 1 < n) {
            sx.push_back((x[i] + x[i + 1]) / 2);
            sy.push_back((float)s[i + 1]);
        }
    }
    tLinMap *slope = LMInit(sx.data(), sy.data(), (int)sx.size(), 0);
    if (slope == nullptr)
        return nullptr;
    std::vector<float> ax(kCurveSteps + 1), ay(kCurveSteps + 1);
    // Integration starts at 0, so an offset in the first lower angle of the table is not carried
    // over; only the slopes count.
    ax[0] = ay[0] = 0;
    for (int i = 1; i <= kCurveSteps; i++) {
        ax[i] = (float)i * kCurveStep;
        ay[i] = ay[i - 1] + (float)(LMEval(slope, ax[i]) * 0.001745329238474369);
    }
    LMDelete(slope);
    // Spreads the closing error of the integration evenly over the grid so that pi maps to pi.
    // Otherwise calc() would jump at each half turn, where it adds k * pi to the curve.
    const float e = (ay[kCurveSteps] - ax[kCurveSteps]) / kCurveSteps;
    for (int i = 0; i <= kCurveSteps; i++)
        ay[i] -= (float)i * e;
    return LMInit(ax.data(), ay.data(), kCurveSteps + 1, 1);
}

// Only a failing curve returns false. Errors in the cardan points are counted in p instead, and a
// missing or unknown kind gives the uniform joint.
bool newNonUniform(Pfeffer &m, Params &p)
{
    NonUniform &j = m.Col;
    const std::string kind = p.str("Steering.Mech.Column.NonUform.Kind", "");
    if (kind == "Curve") {
        j.Kind = NonUniform_Curve;
        const char *key = "Steering.Mech.Column.NonUform.Curve";
        j.Curve = New_NonUniformAngCurve(p.inf(), key);
        if (j.Curve == nullptr) {
            LogErrF(EC_Init, "Steer Pfeffer: can't initialize non-uniform column angle curve '%s'", key);
            return false;
        }
    } else if (kind == "DblCardan") {
        j.Kind = NonUniform_DblCardan;
        dblCardan(j, p);
    } else if (kind == "User") {
        j.Kind = NonUniform_User;
        j.User = userJoint;
    } else {
        j.Kind = NonUniform_None;
    }
    return true;
}

} // namespace steer::pf

extern "C" void Set_UserNonUniformAngFunc(tSteerPfeffer_NonUniformFunc f)
{
    // Null is ignored, so a registered function can be replaced but not removed.
    if (f != nullptr)
        userJoint = f;
}
