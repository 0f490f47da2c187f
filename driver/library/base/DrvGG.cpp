// DrvGG.cpp — combined use, available longitudinal acceleration, exponent through a point and the
// outside test of the g-g diagram.
#include "DrvGG.h"

#include "KVTDrvPriv.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

namespace {

// Describes the acceleration limits as a curve |ax/A|^n + |ay/B|^n = 1, where A, B and the
// exponent n come from speed-dependent curves or from the caller. An exponent of 2 gives an
// ellipse, 1 a straight line, and less than 1 a concave shape. The entry points scale a point to
// its equivalent pure accelerations, find the longitudinal limit left beside a lateral demand,
// solve for n, and test whether a point lies outside. Where the sign of ax selects the curves, 0
// counts as driving.
constexpr double kG = 9.81;
constexpr double kPi = 3.14159265358979323846;
// Limits come floored from their callers; a zero limit that slips through must not turn the
// diagram into a division by zero.
constexpr double kLimitFloor = 1e-10;

double floored(double limit)
{
    // The magnitude is taken first, so a braking limit stored as a negative number works as well.
    return std::max(kLimitFloor, std::fabs(limit));
}

// The magnitude with the sign of `of`; 0 when `of` is 0.
double withSignOf(double magnitude, double of)
{
    return of > 0.0 ? magnitude : (of < 0.0 ? -magnitude : 0.0);
}

double curveAt(const tDrvSpline *sp, double v)
{
    double value;
    KVTDrv_SpEval(sp, nullptr, &value, nullptr, nullptr, v);
    return value;
}

double tableAt(tDrvSpline *table, double v)
{
    double value = 0.0, slope = 0.0;
    KVTDrv_LinIntEval(table, &value, &slope, v);
    return value;
}

// Blends the exponent toward 1 near the lateral limit (1 at u = 1).
double blendTowardOne(double n, double u)
{
    // The weight grows from 0 at u=0.75 to 1 at u=1 and is squared for a soft start: n=2 at
    // u=0.875 gives w=0.5 and an exponent of 1.75.
    const double w = std::min(1.0, 4.0 * (u - 0.75));
    return n * (1.0 - w * w) + w * w;
}

// The share of the longitudinal limit left at the lateral use u with the exponent n.
double longitudinalShare(double n, double u)
{
    if (u > 1.0) {
        u = 1.0;
        if (n >= 1.0)
            n = blendTowardOne(n, u);
    } else {
        // At small lateral use a low exponent is raised toward 1.9 along a cosine, so that little
        // cornering costs little longitudinal limit. For n=1.1 and u=0.125 the weight is 0.5 and n
        // becomes 1.5.
        if (n < 1.9 && u < 0.25) {
            const double w = std::min(1.0, 4.0 * (0.25 - u));
            const double c = w >= 1.0 ? 2.0 : 1.0 - std::cos(kPi * w);
            n += (1.9 - n) * 0.5 * c;
        }
        if (n >= 1.0 && u > 0.75)
            n = blendTowardOne(n, u);
    }
    // The curve solved for the longitudinal part: n=2 and u=0.6 give 0.8.
    double h = std::pow(1.0 - std::pow(u, n), 1.0 / n);
    if (n < 1.0 && std::fabs(h) < 0.1) {
        // A concave diagram close to its lateral end keeps a little longitudinal margin.
        const double m = std::min(1.0, (0.1 - std::fabs(h)) / 0.1);
        // m runs from 0 at a share of 0.1 to 1 at a share of 0, and o is the value of m where the
        // raised curve hands over to a straight line. For n=0.5, o is 0.25.
        const double o = (1.0 - n) / 2.0;
        if (m < o) {
            h += 0.1 * m * m;
        } else {
            // t is the lateral use at the handover. The line starts at 0.1 * (o*o + 1 - o), the
            // value the raised curve reaches there, and falls to 0 at u=1. The upper clamp keeps 1
            // - t from becoming zero.
            const double t = std::clamp(std::pow(1.0 - std::pow((1.0 - o) * 0.1, n), 1.0 / n), 0.9, 0.9999999999);
            h = 0.1 * (o * o + 1.0 - o);
            if (u >= t)
                h *= 1.0 - (u - t) / (1.0 - t);
        }
        if (std::fabs(h) < 1e-10)
            h = 1e-10;
    }
    return h;
}

// Traction of the driven axle with the load moved by the acceleration itself.
double tractionLimited(const tKVTDrv *drv, double L, double h, double ayMax)
{
    const double E = std::max(L, ayMax);
    const int kind = drv->Learn.PT_Kind;
    if (kind != 0 && kind != 1)
        return std::min(L, h * E);
    const double lf = drv->Vehicle.LenFront, lr = drv->Vehicle.LenRear;
    const double l = lf + lr, m = drv->Vehicle.Mass, hcg = drv->Learn.PT_h_COG;
    const double W = kG * m;
    // The acceleration depends on the axle load and the load on the acceleration, so both are
    // iterated for at most ten rounds. The start value -10 lies far from any real share and so
    // rules out a stop in the first round.
    double a = h * L, prevShare = -10.0;
    for (int k = 0; k < 10; k++) {
        // Accelerating unloads the front axle, never below zero. With lf=lr=1.5, a height of 0.6
        // and a=3, the front share drops from 0.5 to about 0.44.
        const double front = std::max(0.0, m * (kG * lr - a * hcg) / l);
        const double share = kind == 0 ? front / W : (W - front) / W;
        a = std::min(L, E * share * h);
        if (std::fabs(share - prevShare) <= 0.01)
            break;
        prevShare = share;
    }
    return a;
}

} // namespace

extern "C" {

void KVTDrv_CalcAccEllipse(double *axOut, double *ayOut, const tDrvSpline *ayMax, const tDrvSpline *axMaxDrive,
                           const tDrvSpline *axMaxBrake, tDrvSpline *expDrive, double v, double ax, double ay,
                           tDrvSpline *expBrake)
{
    const bool driving = ax >= 0.0;
    const double A = floored(curveAt(driving ? axMaxDrive : axMaxBrake, v));
    const double B = floored(curveAt(ayMax, v));
    const double n = tableAt(driving ? expDrive : expBrake, v);
    // Equals B times the combined use, written with products instead of quotients. For A=4, B=8,
    // n=2, ax=2.4 and ay=6.4 the use is 1, so lambda is 8 and the outputs are ax=4 and ay=8.
    const double lambda = std::pow(std::pow(std::fabs(ax) * B, n) + std::pow(A * std::fabs(ay), n), 1.0 / n) / A;
    *ayOut = withSignOf(lambda, ay);
    *axOut = withSignOf(lambda * A / B, ax);
}

double KVTDrv_GetAccEllipse(tKVTDrv *drv, const tDrvSpline *axMax, tDrvSpline *exponent, int *hint, double s, double v,
                            double ay, double ayMax)
{
    double L = curveAt(axMax, v) * drv->SDV.CF_axy;
    // Slope and crest must change the limit before the lateral share is applied, as they can also
    // bring it to 0.
    KVTDrv_SDCGetAx_ZPos(drv, hint, &L, s, v);
    const double n = tableAt(exponent, v) * drv->SDV.CF_GGExp;
    const double h = longitudinalShare(n, std::fabs(ay) / floored(ayMax));
    // The traction limit applies only to a limit that is not negative, and only while one of the
    // two maximum-speed flags is set.
    if (L < 0.0 || (drv->Long.DrivMaxSpeed == 0 && drv->Learn.MaxSpeed == 0))
        return h * L;
    return tractionLimited(drv, L, h, ayMax);
}

double KVTDrv_GetGGExpEllipse(double ax, double ay, double axMax, double ayMax)
{
    if (std::fabs(axMax) < kLimitFloor || std::fabs(ayMax) < kLimitFloor)
        return 0.0;
    const double X = std::fabs(ax / axMax), Y = std::fabs(ay / ayMax);
    // Only points well inside both limits determine an exponent. The negated form also turns away
    // NaN.
    if (!(X >= 0.2 && X <= 0.8 && Y >= 0.2 && Y <= 0.8))
        return 0.0;
    auto F = [X, Y](double n) { return 1.0 - (std::pow(Y, n) + std::pow(X, n)); };
    // F grows with n for uses below 1, so the scan from 0.6 to 2.4 in steps of 0.2 meets at most
    // one sign change. With X=Y=0.8 it stays negative and the result is 0, meaning no exponent.
    double nPrev = 0.6, fPrev = F(nPrev);
    for (int k = 1; k <= 9; k++) {
        const double n = 0.6 + 0.2 * k, f = F(n);
        if (f == 0.0 || (f < 0.0) != (fPrev < 0.0)) {
            double root = n;
            if (f != 0.0) {
                const double r = fPrev / f;
                // Linear interpolation between the two scan points: -0.1 at 1.0 and 0.3 at 1.2
                // give 1.05. The signs differ, so r is not positive and the divisor is at least 1.
                root = (nPrev - n * r) / (1.0 - r);
            }
            // The sign tells the caller which side the exponent belongs to: positive for driving,
            // negative for braking.
            return ax >= 0.0 ? root : -root;
        }
        nPrev = n;
        fPrev = f;
    }
    return 0.0;
}

int KVTDrv_CheckAccEllipse(const tDrvSpline *axMaxDrive, const tDrvSpline *axMaxBrake, tDrvSpline *expDrive,
                           tDrvSpline *expBrake, double v, double ax, double ay, double ayMax)
{
    const bool driving = ax >= 0.0;
    const double A = floored(curveAt(driving ? axMaxDrive : axMaxBrake, v));
    double n = tableAt(driving ? expDrive : expBrake, v);
    const double Y = std::fabs(ay) / floored(ayMax);
    // Little lateral use raises a low exponent, up to 2, so that nearly straight driving is not
    // judged by a pointed diagram: n=0.9 at Y=0.1 becomes 1.8. The floor of 0.1 covers Y=0.
    if (Y < 0.2 && n < 2.0)
        n = std::min(2.0, n / std::max(5.0 * Y, 0.1));
    // A point exactly on the boundary counts as outside; the result is then 1 for driving and -1
    // for braking.
    if (std::pow(std::fabs(ax) / A, n) + std::pow(Y, n) < 1.0)
        return 0;
    return driving ? 1 : -1;
}

} // extern "C"
