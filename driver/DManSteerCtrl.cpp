// DManSteerCtrl.cpp — the lateral kind "SteerControl": a course controller that keeps the vehicle
// on the route's reference line without the driver model. A PID makes the yaw rate follow the
// heading change of the route over a preview length; the lateral deviation (outside a dead band),
// its integral and its rate are added, with gains that fall with speed above city speeds, and the
// angle is rate-limited like a driver's hands.
#include "DrivManPriv.h"

#include "Env.h"
#include "Log.h"
#include "ParamGet.h"
#include "RoadEval.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <cmath>

using namespace dman;

namespace {

constexpr const char *kName = "SteerControl";

// Up to this speed the deviation gains hold as set; above it they fall with the square of the
// speed. The lateral acceleration a steering angle gives grows with the square of the speed, so
// fixed gains made the deviation loop ever faster and, from about 90 km/h on, faster than the car's
// yaw response can follow: it swung itself off a straight road. Scaled so, the loop settles at
// every speed in the time it takes at this one.
constexpr double kDevGainSpeed = 60 / 3.6;

double devGainFactor(double vx)
{
    const double ratio = kDevGainSpeed / std::max(kDevGainSpeed, std::fabs(vx));
    return ratio * ratio;
}

double clamp(double v, double lo, double hi)
{
    return std::min(std::max(v, lo), hi);
}

// The route at the input (by position in mode 1, by route coordinate in mode 0): s, t and the
// horizontal unit tangent. False when the evaluation fails.
bool routeAt(tRoadEval *h, int mode, const tRoadRouteEvalIn &in, double &s, double &t, double tan[2])
{
    tRoadRoutePointResult res;
    if (RoadRouteEvalPoint(h, mode == 1 ? "DrivMan, LatDyn SteerControl: " : nullptr, mode, &in, &res) < 0)
        return false;
    s = res.st[0];
    t = res.st[1];
    double len = std::hypot(res.tangent[0], res.tangent[1]);
    tan[0] = len > 0 ? res.tangent[0] / len : 1;
    tan[1] = len > 0 ? res.tangent[1] / len : 0;
    return true;
}

// +1 when the route turns left from tangent 1 to tangent 2, decided on the first tangent's
// dominant component.
double turnSign(const double a[2], const double b[2])
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    bool left;
    if (std::fabs(a[1]) >= 0.7)
        left = (dx >= 0 && a[1] <= 0) || (dx < 0 && a[1] > 0);
    else
        left = (dy < 0 && a[0] <= 0) || (dy >= 0 && a[0] > 0);
    return left ? 1 : -1;
}

// The yaw-rate integral within the controller's own output limits: the output is cut there, and an
// integral running on beyond them would hold the steering at the limit long after the error turned.
void holdPidAtItsLimits(tCtrl &pid)
{
    if (pid.i == 0 || pid.k == 0)
        return;
    const double lo = pid.LimitLow / pid.k, hi = pid.LimitHigh / pid.k;
    const double rest = pid.p * pid.Err + pid.d * pid.dErr;
    const double unlimited = rest + pid.i * pid.IntErr;
    if (unlimited > hi || unlimited < lo)
        pid.IntErr = (pid.Out - rest) / pid.i;
}

// The steering is held at a limit short of the demand (`excess` the difference): this step's
// integration of the yaw-rate error is taken back when it pushed the demand further beyond.
void holdIntegralAtTheSteeringLimit(tCtrl &pid, double excess)
{
    const double push = pid.k * pid.i * pid.Err;
    if (push * excess < 0) {
        pid.IntErr -= pid.Err;
        pid.Out -= pid.i * pid.Err;
    }
}

} // namespace

namespace dman {

int cctrlRead(tDManeuver *m, const std::vector<std::string> &w)
{
    tDManCCtrl &c = m->CCtrl;
    c = tDManCCtrl{};
    const double band = wordDbl(w, 1, 0), gain = wordDbl(w, 2, 1); // a word that is no number is reported
    if (Env.Road == nullptr || Env.RouteId < 0) {
        Log("%s maneuver disabled (works only on route)\n", kName);
        return 0;
    }
    c.Band = std::fabs(band);
    const double *set = drivMan.CtrlLat; // k p i d LimitLow LimitHigh tProg tKeep
    const double pid[7] = {clamp(gain, 0, 1), set[1], set[2], set[3], 0, set[4], set[5]};
    Ctrl_Init(&c.Pid, CtrlKind_PID, 7, pid);
    c.RateMax = iGetDblOpt(SimCore.TestRun, "Driver.Knowl.Lat.StWhlAngleVelMax", 500) * kDeg;
    tInfos *sp = SimCore.SimParam;
    c.Py = gain * iGetDblOpt(sp, "DrivMan.Ctrl.ydiff.P", 0.7);
    c.Dy = gain * iGetDblOpt(sp, "DrivMan.Ctrl.ydiff.D", 0.1);
    // Below a gain of 1 the integral falls with the square of the gain: at the gain alone it
    // outgrew the deviation and heading terms that damp it, and a gain of 0.1 swung the car off a
    // straight road at 60 km/h.
    c.Iy = gain * clamp(gain, 0, 1) * iGetDblOpt(sp, "DrivMan.Ctrl.ydiff.I", 0.3);
    c.RoadEval = RoadNewRoadEval(Env.Road, 0, ROAD_EVAL_TANGENT, kName);
    c.AheadEval =
        c.RoadEval != nullptr ? RoadNewRoadEval(Env.Road, 0, ROAD_EVAL_TANGENT, "SteerControl Preview") : nullptr;
    if (c.RoadEval == nullptr || c.AheadEval == nullptr) {
        LogErrF(EC_Init, "%s: failed to get road handle", kName);
        cctrlDelete(m);
        return -1;
    }
    if (RoadEvalSetRoute(c.RoadEval, Env.RouteId, 0) < 0 || RoadEvalSetRoute(c.AheadEval, Env.RouteId, 0) < 0) {
        LogErrF(EC_Init, "%s: failed to select route %d", kName, Env.RouteId);
        cctrlDelete(m);
        return -1;
    }
    return 1;
}

void cctrlStart(tDManeuver *m, double current)
{
    tDManCCtrl &c = m->CCtrl;
    c.Integral = c.DevPrev = 0;
    if (c.RoadEval != nullptr)
        Ctrl_FitOut(&c.Pid, 0, current);
}

void cctrlDelete(tDManeuver *m)
{
    RoadDeleteRoadEval(m->CCtrl.RoadEval);
    RoadDeleteRoadEval(m->CCtrl.AheadEval);
    m->CCtrl.RoadEval = m->CCtrl.AheadEval = nullptr;
}

} // namespace dman

extern "C" int DMan_Lat_CCtrl_Calc(tDManeuver *m, double dt)
{
    tDManCCtrl &c = m->CCtrl;
    if (c.RoadEval == nullptr)
        return -1;
    tRoadRouteEvalIn in{};
    in.s = Vehicle.sRoad;
    in.x = Vehicle.PoI[0];
    in.y = Vehicle.PoI[1];
    in.z = Vehicle.PoI[2];
    double s, y, t1[2];
    if (!routeAt(c.RoadEval, 1, in, s, y, t1))
        return -1;
    double dev = std::fabs(y) < c.Band ? 0.0 : y - std::copysign(c.Band, y);
    const double vx = Vehicle.PoI_v_1[0], tProg = drivMan.CtrlLat[6];
    // The integral gathers at the gain of the moment, so that its share does not jump with speed.
    const double devGain = devGainFactor(vx);
    c.Integral += devGain * dev * dt;

    const auto &lap = drivMan.Lap;
    double sp = s;
    if (std::fabs(vx) > 0.1) {
        double l = vx * tProg;
        if (l >= -0.5) {
            sp = s + std::max(2.0, l);
            if (sp > lap.RouteLength)
                sp = lap.Closed ? sp - lap.Length : lap.RouteLength;
        } else {
            sp = s + std::min(-2.0, l);
            if (sp < lap.RouteStart)
                sp = lap.Closed ? sp + lap.Length : lap.RouteStart;
        }
    }
    tRoadRouteEvalIn ahead{};
    ahead.s = sp;
    double s2, t2, tan2[2];
    if (!routeAt(c.AheadEval, 0, ahead, s2, t2, tan2))
        return -1;
    double chord = std::hypot(tan2[0] - t1[0], tan2[1] - t1[1]);
    double dPsi = 2 * asin(std::min(1.0, chord / 2)) * turnSign(t1, tan2);

    if (std::fabs(vx) <= 0.027777777777777778) { // standing: no steering
        (m->SteerBy == 2 ? DrivMan.Steer.Trq : DrivMan.Steer.Ang) = 0;
        c.DevPrev = dev;
        return 0;
    }
    double yawRateDemand = tProg != 0 ? dPsi / tProg : 0.0;
    const double uPid = Ctrl_Calc(&c.Pid, dt, (Vehicle.YawRate - yawRateDemand) * (vx < 0 ? -1 : 1));
    holdPidAtItsLimits(c.Pid);
    const double uDev = c.Iy * c.Integral + devGain * (c.Py * dev + (dt > 0 ? c.Dy * (dev - c.DevPrev) / dt : 0.0));
    const double u = uPid - uDev;
    if (m->SteerBy == 2) {
        DrivMan.Steer.Trq = u;
        DrivMan.Steer.Ang = Vehicle.Steer.Ang;
    } else {
        const double prev = DrivMan.Steer.Ang, prevVel = DrivMan.Steer.AngVel;
        const double lo = std::max(drivMan.CtrlLat[4], prev - c.RateMax * dt);
        const double hi = std::min(drivMan.CtrlLat[5], prev + c.RateMax * dt);
        DrivMan.Steer.Ang = clamp(u, lo, std::max(lo, hi));
        DrivMan.Steer.Trq = Vehicle.Steer.Trq;
        if (dt > 0) {
            DrivMan.Steer.AngVel = (DrivMan.Steer.Ang - prev) / dt;
            DrivMan.Steer.AngAcc = (DrivMan.Steer.AngVel - prevVel) / dt;
        }
        // Held at a limit, neither integral runs on beyond what the steering does: the yaw-rate
        // integral at the angle and rate limits, the deviation's at the angle limits.
        const double excess = DrivMan.Steer.Ang - u;
        if (excess != 0)
            holdIntegralAtTheSteeringLimit(c.Pid, excess);
        const bool atAngleLimit = (u < drivMan.CtrlLat[4] && excess > 0) || (u > drivMan.CtrlLat[5] && excess < 0);
        if (atAngleLimit && c.Iy * dev * excess > 0)
            c.Integral -= devGain * dev * dt;
    }
    c.DevPrev = dev;
    return 0;
}
