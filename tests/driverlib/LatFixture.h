// LatFixture.h — the lateral controller on a small course stand-in (a straight, then a left arc,
// sampled into course curves with the library's own splines) driving a linear single-track
// vehicle. The fixture does what the library's situation analysis and step frame will do: it
// writes the vehicle state into the driver record, sets time and accepted flag, and calls the
// controller.
#pragma once

#include "DrvRecord.h"

#include "KVTDriver.h"
#include "LatDyn.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace drvtest {

constexpr double kDeg = 0.017453292;

struct CourseStandIn {
    std::vector<float> s, x, y;
    double straight = 0, radius = 0, arcAngle = 0;
};

// A straight along x, then an arc of the given radius turning left, sampled every metre.
inline CourseStandIn makeCourse(double straight, double radius, double arcAngle)
{
    CourseStandIn c;
    c.straight = straight;
    c.radius = radius;
    c.arcAngle = arcAngle;
    for (int i = 0; i <= (int)straight; i++) {
        c.s.push_back((float)i);
        c.x.push_back((float)i);
        c.y.push_back(0.0f);
    }
    const int arcPoints = (int)(radius * arcAngle);
    for (int i = 1; i <= arcPoints; i++) {
        const double a = i / radius;
        c.s.push_back((float)(straight + i));
        c.x.push_back((float)(straight + radius * std::sin(a)));
        c.y.push_back((float)(radius * (1.0 - std::cos(a))));
    }
    return c;
}

// Distance of a point from the course stand-in's exact geometry (left positive).
inline double exactDeviation(const CourseStandIn &c, double x, double y)
{
    if (x <= c.straight)
        return y;
    const double cx = c.straight, cy = c.radius; // centre of the arc
    return c.radius - std::hypot(x - cx, y - cy);
}

// Linear single-track vehicle at constant speed along its body axis.
struct Bicycle {
    double m = 1500, Iz = 2500, lf = 1.2, lr = 1.6, Cf = 80000, Cr = 90000, ratio = 16;
    double u = 20;   // speed along the body axis
    double uDot = 0; // its rate, for hosts that move the speed
    double X = 0, Y = 0, psi = 0, vy = 0, r = 0;
    double axG = 0, ayG = 0; // global acceleration of the last step
    double alphaF = 0, rDot = 0;

    void step(double steerWheel, double dt)
    {
        const double delta = steerWheel / ratio;
        alphaF = delta - (vy + lf * r) / u;
        const double alphaR = -(vy - lr * r) / u;
        const double Fyf = Cf * alphaF, Fyr = Cr * alphaR;
        const double vyDot = (Fyf + Fyr) / m - u * r;
        const double rDot = (lf * Fyf - lr * Fyr) / Iz;
        // Body acceleration: (uDot - vy r, vyDot + u r), turned into the global frame.
        const double abx = uDot - vy * r, aby = vyDot + u * r;
        axG = abx * std::cos(psi) - aby * std::sin(psi);
        ayG = abx * std::sin(psi) + aby * std::cos(psi);
        X += (u * std::cos(psi) - vy * std::sin(psi)) * dt;
        Y += (u * std::sin(psi) + vy * std::cos(psi)) * dt;
        psi += r * dt;
        vy += vyDot * dt;
        r += rDot * dt;
        this->rDot = rDot;
        u += uDot * dt;
    }
    double vxG() const { return u * std::cos(psi) - vy * std::sin(psi); }
    double vyG() const { return u * std::sin(psi) + vy * std::cos(psi); }
};

struct SpFree {
    void operator()(tDrvSpline *sp) const { KVTDrv_SpDelete(sp); }
};

// A driver record set up as the library's parameter defaults and the course stand-in leave it.
class LatDriver {
public:
    explicit LatDriver(CourseStandIn &course) : course_(course), drv(newRecord())
    {
        KVTDrv_SetInternalDefaults(&drv->Dr);
        drv->Lat.AccuracyCoef = 1.0;
        drv->Lat.StTrqRequestSensitivity = 1.0;
        drv->Lat.StTrqRequestCompCoef = 1.0;
        drv->Lat.RiderRollType = 3;
        drv->Long.Active = 1;
        drv->Learn.Remember = 1;
        drv->Learn.PT_Kind = 1;
        drv->Learn.PT_h_COG = 0.5;
        auto &k = drv->Knowl.Lat;
        k.LimitSideSlip = 10 * kDeg;
        k.StWhlAngleMax = 630 * kDeg;
        k.StWhlAngleVelMax = 500 * kDeg;
        k.StWhlAngleAccMax = 3000 * kDeg;
        k.StWhlTorqueMax = 20;
        k.StWhlTorqueVelMax = 1000;
        k.tPreview = k.tYawPro = k.tPreDyn = -9999;
        k.StWhlTorqueAmplify = k.StWhlTorqueAmplifyC = k.StWhlTorqueAmplifyV = -9999;
        k.RiderRollAmplify = 1;
        drv->SDV.CF_axy = drv->SDV.CF_GGExp = 1.0;

        tKVTDrvRoad &road = drv->Road;
        road.nCourse = (int)course_.s.size();
        road.s = course_.s.data();
        road.x = course_.x.data();
        road.y = course_.y.data();
        // A valid road record: the set-up builds its desired course from the points.
        widthL_.assign(course_.s.size(), 1.75f);
        widthR_.assign(course_.s.size(), 1.75f);
        weights_.assign(course_.s.size(), 0.01f);
        flags_.assign(course_.s.size(), 0);
        road.WidthLeft = widthL_.data();
        road.WidthRight = widthR_.data();
        road.w = weights_.data();
        road.PointFlags = flags_.data();
        road.Valid = 1;
        drv->Jun.Index = -99;
        road.roadstart = course_.s.front();
        road.roadlen = road.sLapEnd = course_.s.back();
        drv->Course.Length = road.roadlen;
        const std::vector<float> w(course_.s.size(), 1e4f);
        road.SpCourseX = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.x, w.data(), 0);
        road.SpCourseY = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.y, w.data(), 0);
        const std::vector<float> v = {0, 10, 20, 30, 40, 50}, ay(6, 8.0f);
        drv->Lim[DrvLim_ay] = KVTDrv_SpGen(6, v.data(), ay.data(), 0);
        drv->Sit.DrivDir = 1;
        drv->Sit.FzC[0] = drv->Sit.FzC[1] = 4000;
        drv->Sit.FzC[2] = drv->Sit.FzC[3] = 3500;
        drv->Sit.TrqGain = 1.0;
    }
    ~LatDriver()
    {
        tKVTDrvRoad &road = drv->Road;
        for (tDrvSpline *sp : {road.SpCourseX, road.SpCourseY, road.SpRoadX, road.SpRoadY})
            KVTDrv_SpDelete(sp);
        for (tDrvSpline *sp : drv->Lim)
            KVTDrv_SpDelete(sp);
    }
    LatDriver(const LatDriver &) = delete;
    LatDriver &operator=(const LatDriver &) = delete;

    // The vehicle state as the situation analysis hands it over.
    void sense(const Bicycle &b, double t, double dt, int accepted)
    {
        tDrvSit &sit = drv->Sit;
        const double vx = b.vxG(), vy = b.vyG();
        sit.x = b.X;
        sit.y = b.Y;
        sit.phi = std::atan2(vy, vx);
        sit.cosphi = std::cos(sit.phi);
        sit.sinphi = std::sin(sit.phi);
        sit.v = sit.vx = std::sqrt(vx * vx + vy * vy);
        sit.vy = 0.0;
        sit.a = sit.ax = b.axG * sit.cosphi + b.ayG * sit.sinphi;
        sit.ay = sit.ay_act = b.ayG * sit.cosphi - b.axG * sit.sinphi;
        sit.SideSlipFront = b.alphaF;
        sit.AnticipationGain = drv->LatDyn.tPreDyn;
        if (knowsCar_) { // and its yaw and front slip, as the host hands them over
            tDrvIn &in = drv->In;
            in.Yaw = b.psi;
            in.YawRate = b.r;
            in.YawAcc = b.rDot;
            in.vx = vx;
            in.vy = vy;
            sit.SideSlip[0] = sit.SideSlip[1] = -b.alphaF;
        }
        drv->tDrv = t;
        drv->Accepted = accepted;
        if (accepted) {
            drv->dt = t - drv->tAcc;
            drv->tAcc = t;
        }
        drv->dt = std::clamp(drv->dt, 1e-6, 0.02);
        drv->rdt = 1.0 / drv->dt;
        (void)dt;
    }
    // The driver is given the car's mass, yaw inertia and axle distances, as the host gives them.
    void knowCar(const Bicycle &b)
    {
        drv->Vehicle.Mass = b.m;
        drv->Vehicle.Izz = b.Iz;
        drv->Vehicle.LenFront = b.lf;
        drv->Vehicle.LenRear = b.lr;
        knowsCar_ = true;
    }
    // The actual steering wheel follows the demand (an ideal steering system).
    void steeringFollows()
    {
        tDrvSit &sit = drv->Sit;
        sit.StWhlAng = drv->LatDyn.Ang;
        sit.StWhlAngVel = drv->LatDyn.Rate;
        sit.StWhlAngAcc = drv->LatDyn.Acc;
    }
    void init(const Bicycle &b, double t, double dt)
    {
        drv->tAcc = t - dt;
        sense(b, t, dt, 1);
        drv->Course.s = b.X;
        KVTDrv_LatDynInit(drv.get());
        // The set-up built its own course from the points; the stand-in keeps the interpolating
        // one, so that its straight is exactly straight.
        tKVTDrvRoad &road = drv->Road;
        KVTDrv_SpDelete(road.SpCourseX);
        KVTDrv_SpDelete(road.SpCourseY);
        const std::vector<float> w(course_.s.size(), 1e4f);
        road.SpCourseX = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.x, w.data(), 0);
        road.SpCourseY = KVTDrv_GenApproxSpline(road.nCourse, road.s, road.y, w.data(), 0);
    }

    CourseStandIn &course_;
    bool knowsCar_ = false;
    std::vector<float> widthL_, widthR_, weights_;
    std::vector<int> flags_;
    DrvPtr drv;
};

} // namespace drvtest
