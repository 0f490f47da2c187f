// LatDynCar.cpp — the car as the lateral controller knows it from driving it: its steering ratio
// at the front wheels, the steady-state steering it needs over the lateral acceleration (its
// understeer, whatever gives it: tires, roll steer, compliance) and how late its path follows the
// steering. Learned on accepted steps from what the driver measures; kept over a new course.
#include "KVTDrvPriv.h"
#include "LatDyn.h"
#include "LatDynPriv.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kG = 9.81;
// The steering ratio: a fading memory of kRatioMemory; at least kRatioMinInfo (rad^2 s, a
// thousandth of a radian at the wheels over a tenth of a second) before it counts.
constexpr double kRatioMemory = 5.0, kRatioMinInfo = 1e-7, kRatioMin = 8.0, kRatioMax = 40.0;

// The steady-state steering: steering-wheel angle = Kin x wheelbase x path curvature + Under x
// lateral acceleration in g, fitted by least squares over the last kSteadyMemory seconds of
// cornering (a sample counts in full from kSteadyFrom of lateral acceleration on, and only as far
// as the steering and the yaw rate are steady: their rates against their values over
// kSteadyTime). On a road driven at one speed the two cannot be told apart; a prior of a common
// car's ratio and no understeer, worth kPriorKinTime seconds at a wheel angle of kPriorKinAngle
// and kPriorUnderTime at kPriorUnderG, decides: the ratio stays near it and the understeer takes
// what the car shows beyond it. A few tenths of a second of a steady arc outweigh the prior. Not
// below kLearnFrom (m/s).
constexpr double kSteadyMemory = 5.0, kSteadyFrom = 1.0, kSteadyTime = 2.0, kLearnFrom = 5.0;
constexpr double kPriorKinAngle = 0.05, kPriorKinTime = 2.0, kPriorUnderG = 0.5, kPriorUnderTime = 0.01;
// Only what the car does while it follows its course counts: within kFollowDev of it, and with its
// front tires short of their grip, their side slip per lateral acceleration at most kSlipLinear
// times (plus kSlipNoise) the least they have shown from kSlipFrom of lateral acceleration on (their
// linear range, which every turn passes on its way in). Near their grip more steering gives the car
// no more curvature, and a steady state learned there would ask ever more steering of it.
constexpr double kFollowDev = 0.1, kSlipLinear = 1.3, kSlipNoise = 0.005, kSlipFrom = 1.5;
// rad of steering-wheel angle per g: from a car that oversteers a little to one at its grip.
constexpr double kUnderMin = -1.0, kUnderMax = 3.0;
// s: the course's curvature is fed forward at most this far ahead.
constexpr double kLagMax = 0.4;

// Whether the driver was given the car's mass, yaw inertia and axle distances.
bool knowsCar(const tKVTDrv *drv)
{
    const auto &c = drv->Vehicle;
    return c.LenFront > 0.0 && c.LenRear > 0.0 && c.Mass > 0.0 && c.Izz > 0.0;
}

// The wheelbase of the car itself (the controller's own is never below 2.5 m), or the controller's
// where the driver does not know the car.
double carWheelbase(const tKVTDrv *drv)
{
    const auto &c = drv->Vehicle;
    return c.LenFront > 0.0 && c.LenRear > 0.0 ? c.LenFront + c.LenRear : drv->LatDyn.Wheelbase;
}

// The car's steering ratio from its front wheels: their angle is their side slip plus the
// direction of travel at the front axle (body slip and yaw rate); least squares against the
// steering-wheel angle.
void learnSteerRatio(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const tDrvIn &in = drv->In;
    if (sit.DrivDir <= 0 || sit.v < 3.0 || sit.PassiveLat || sit.FzC[0] < 10.0 || sit.FzC[1] < 10.0)
        return;
    const double wheel =
        latdyn::bodySlip(in) + drv->Vehicle.LenFront * in.YawRate / sit.v - 0.5 * (sit.SideSlip[0] + sit.SideSlip[1]);
    const double keep = 1.0 - drv->dt / kRatioMemory;
    L.RatioSumUD = keep * L.RatioSumUD + sit.StWhlAng * wheel * drv->dt;
    L.RatioSumDD = keep * L.RatioSumDD + wheel * wheel * drv->dt;
    if (L.RatioSumDD > kRatioMinInfo)
        L.SteerRatio = std::clamp(L.RatioSumUD / L.RatioSumDD, kRatioMin, kRatioMax);
}

// The steady-state steering from the steering-wheel angle, the path's curvature (yaw rate over
// speed) and its lateral acceleration, while the car follows its course in a steady turn.
void learnSteadySteering(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const tDrvIn &in = drv->In;
    const double v = sit.v;
    if (sit.DrivDir <= 0 || v < kLearnFrom || sit.PassiveLat || sit.FzC[0] < 10.0 || sit.FzC[1] < 10.0 ||
        L.OffState != DrvOff_Normal || L.SideSlipState != 0)
        return;
    const double r = in.YawRate, angle = sit.StWhlAng;
    const double frontSlip = 0.5 * (std::fabs(sit.SideSlip[0]) + std::fabs(sit.SideSlip[1]));
    const double ay = std::fabs(sit.ay_act);
    if (ay >= kSlipFrom)
        L.FrontSlipPerAy = std::min(L.FrontSlipPerAy, frontSlip / ay);
    if (std::fabs(L.LatDev) > kFollowDev || frontSlip > kSlipLinear * L.FrontSlipPerAy * ay + kSlipNoise)
        return;
    const double x1 = carWheelbase(drv) * r / v, x2 = v * r / kG;
    const double unsteady = kSteadyTime * std::max(std::fabs(sit.StWhlAngVel) / std::max(std::fabs(angle), 0.02),
                                                   std::fabs(in.YawAcc) / std::max(std::fabs(r), 0.01));
    const double w =
        drv->dt * std::min(1.0, std::fabs(x2) * kG / kSteadyFrom) / (1.0 + unsteady * unsteady); // s of a steady turn
    if (w <= 0.0)
        return;
    const double keep = 1.0 - w / kSteadyMemory;
    double *S = L.SteadySum; // x1 x1, x1 x2, x2 x2, x1 y, x2 y
    S[0] = keep * S[0] + w * x1 * x1;
    S[1] = keep * S[1] + w * x1 * x2;
    S[2] = keep * S[2] + w * x2 * x2;
    S[3] = keep * S[3] + w * x1 * angle;
    S[4] = keep * S[4] + w * x2 * angle;
    const double p1 = kPriorKinAngle * kPriorKinAngle * kPriorKinTime;
    const double p2 = kPriorUnderG * kPriorUnderG * kPriorUnderTime;
    const double a11 = S[0] + p1, a12 = S[1], a22 = S[2] + p2;
    const double b1 = S[3] + p1 * latdyn::kCommonSteerRatio, b2 = S[4];
    const double det = a11 * a22 - a12 * a12;
    if (det <= 0.0)
        return;
    L.SteerKin = std::clamp((b1 * a22 - b2 * a12) / det, kRatioMin, kRatioMax);
    L.SteerUnder = std::clamp((a11 * b2 - a12 * b1) / det, kUnderMin, kUnderMax);
}

} // namespace

namespace latdyn {

double bodySlip(const tDrvIn &in)
{
    const double c = std::cos(in.Yaw), sn = std::sin(in.Yaw);
    const double along = in.vx * c + in.vy * sn, across = in.vy * c - in.vx * sn;
    return std::atan2(across, std::max(along, 1.0));
}

void carInit(tDrvLatDyn &L)
{
    L.RatioSumUD = L.RatioSumDD = 0.0;
    L.SteerRatio = kCommonSteerRatio;
    for (double &s : L.SteadySum)
        s = 0.0;
    L.SteerKin = kCommonSteerRatio;
    L.SteerUnder = 0.0;
    L.FrontSlipPerAy = 1e9; // not seen yet
}

void learnCar(tKVTDrv *drv)
{
    learnSteerRatio(drv);
    learnSteadySteering(drv);
}

double steerPerCurvature(const tKVTDrv *drv, double v)
{
    const tDrvLatDyn &L = drv->LatDyn;
    return L.SteerKin * carWheelbase(drv) + L.SteerUnder * v * v / kG;
}

// The lag of a linear single-track car of the driver's mass, yaw inertia and axle distances, its
// axles as stiff as their loads and the understeer learned, between a ramp of its steering and its
// lateral acceleration: -G'(0) / G(0) of their transfer function. Negative at low speed, where the
// front axle's force leads the path; the lead is never below 0.
double responseLag(const tKVTDrv *drv, double v)
{
    const tDrvLatDyn &L = drv->LatDyn;
    if (!knowsCar(drv)) // without the car: from the knowledge's yaw response time, 0.1 s by default
        return std::clamp(5.0 * L.tYawPro, 0.0, kLagMax);
    v = std::max(1.0, std::fabs(v));
    const double lf = drv->Vehicle.LenFront, lr = drv->Vehicle.LenRear, l = lf + lr;
    const double m = drv->Vehicle.Mass, Iz = drv->Vehicle.Izz;
    const double perLoad = kCornerPerLoad * kG * m / l;
    const double Cr = perLoad * lf, Cf0 = perLoad * lr;
    // The understeer at the road wheels, rad per m/s^2, as a softer (or stiffer) front axle.
    const double under = L.SteerUnder / (L.SteerKin * kG);
    const double Cf = std::clamp(lr / (under * l / m + lf / Cr), Cf0 / 3.0, 3.0 * Cf0);
    // States side slip and yaw rate; input the front wheels' angle.
    const double a11 = -(Cf + Cr) / (m * v), a12 = (Cr * lr - Cf * lf) / (m * v * v) - 1.0, b1 = Cf / (m * v);
    const double a21 = (Cr * lr - Cf * lf) / Iz, a22 = -(Cf * lf * lf + Cr * lr * lr) / (Iz * v), b2 = Cf * lf / Iz;
    const double det = a11 * a22 - a12 * a21;
    if (std::fabs(det) < 1e-12)
        return 0.0;
    // Lateral acceleration v (d beta/dt + r) = c1 beta + c2 r + d delta.
    const double c1 = v * a11, c2 = v * (a12 + 1.0), d = v * b1;
    const double i11 = a22 / det, i12 = -a12 / det, i21 = -a21 / det, i22 = a11 / det;
    const double x1 = i11 * b1 + i12 * b2, x2 = i21 * b1 + i22 * b2;           // A^-1 B
    const double y1 = i11 * x1 + i12 * x2, y2 = i21 * x1 + i22 * x2;           // A^-2 B
    const double gain = d - (c1 * x1 + c2 * x2), slope = -(c1 * y1 + c2 * y2); // G(0), G'(0)
    if (std::fabs(gain) < 1e-12)
        return 0.0;
    return std::clamp(-slope / gain, 0.0, kLagMax);
}

} // namespace latdyn
