// ReConOvertake.cpp — the overtaking of the mode logic: whether the driver overtakes the vehicle it
// follows, and the lateral offset of the desired course out into the other lane, past the vehicle
// and back in, with a speed offset for the pass; an oncoming vehicle makes it fall back behind the
// vehicle or move back in early. Runs in the mode logic's accepted passes.
#include "ReCon.h"

#include "KVTDrvPriv.h"
#include "LongDyn.h"
#include "SDC.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKmh = 1.0 / 3.6;
constexpr double kPi = 3.14159265358979323846;

// The states of an overtaking (ReCon.Task_lat).
enum {
    Ovt_None = 0,
    Ovt_MoveOut = 1,       // moving out behind the vehicle ahead
    Ovt_MoveOutTarget = 2, // moving out, the overtaking target alongside
    Ovt_Out = 3,           // out beside the target
    Ovt_OutTarget = 4,
    Ovt_MoveIn = 5, // moving back in ahead of the target
    Ovt_MoveInEarly = 6,
    Ovt_MoveOutAgain = 7,
    Ovt_Oncoming = 8, // reaction to an oncoming vehicle (decided within the call)
    Ovt_FallBack = 9, // falling back behind the target
    Ovt_FallBackBrake = 10,
    Ovt_OutFully = 11,
    Ovt_MoveInOncoming = 12,
    Ovt_MoveInAhead = 13
};

struct Target {
    bool on;
    double D, dv;
};

struct Pass {
    tKVTDrv *drv;
    tDrvReCon &R;
    tDrvOvertake &O;
    double t = 0, s = 0, v = 0, w = 0, S = 0, dt = 0, dMin = 0, aLat = 0, aDec = 0, aAcc = 0, p = 0, tp = 0;
    Target F{}, T{}, N{}; // the vehicle to follow, the overtaking target, the oncoming vehicle
    double theta() const { return std::max(0.0, t - O.t0); }
    void state(int st) { R.TaskLat = st; }
    void restart(int st)
    {
        R.TaskLat = st;
        O.t0 = t;
    }
};

// Move duration of the offset A at the lateral acceleration used.
double duration(const Pass &P, double A)
{
    double T = kPi * std::sqrt(0.5 * std::max(A, 0.0) / P.O.aLat);
    if (A > 0.001)
        T = std::max(T, (2.0 * A + 5.0) / std::max(P.w, 1.0));
    return T;
}

// The half cosine of moving back from the offset A.
double back(const Pass &P)
{
    const double T = P.O.T, th = P.theta();
    return th < T ? 0.5 * P.O.A * (1.0 + std::cos(kPi * th / T)) : 0.0;
}

void neededTimeAndDistance(Pass &P)
{
    tDrvOvertake &O = P.O;
    O.tau = 3.0 * O.T;
    O.L = std::max(25.0 * kKmh, P.v + 10.0 * kKmh) * O.tau;
}

// Start of an overtaking and its refusals; the course check ahead sets the barrier station.
void startChecks(Pass &P)
{
    tKVTDrv *drv = P.drv;
    tDrvReCon &R = P.R;
    tDrvOvertake &O = P.O;
    const tKVTDrvParamTraffic &Tr = drv->Traffic;
    if (!(P.F.on && P.t > 5.0 && P.s > drv->OvertakeBarrier && R.Task != 0 && R.TaskLat < 1))
        return;
    P.restart(Ovt_MoveOut);
    int st = 0;
    double vReach, aReach, dvReach;
    KVTDrv_LongDynZuord(drv, &st, 0, drv->LongDyn.S.sPrevPos, P.t, P.v, &vReach, &aReach, &dvReach);
    if (P.S + Tr.Overtake_dSpeedMin > vReach)
        P.restart(-1);
    if (R.Long.Standstill)
        P.restart(-2);
    if (R.TaskLat != Ovt_MoveOut)
        return;
    O.aLat = P.aLat;
    O.A = drv->Dr.ReCon.Trf_Overtake_LaneOffset;
    if (!(O.A > 1.5 * drv->Vehicle.Width)) {
        P.restart(-9);
        O.A = 1.5 * drv->Vehicle.Width;
    }
    const double Tm = kPi * std::sqrt(0.5 * O.A / O.aLat);
    const double k = Tr.Overtake_Rate > 1.0 ? 1.0 : 2.0 - Tr.Overtake_Rate;
    O.T = k * std::min(Tm, 0.5 * (P.F.D / std::max(20.0 * kKmh - P.F.dv, 0.1) + Tm));
    if (O.A > 0.001)
        O.T = std::max(O.T, (2.0 * O.A + 5.0) / std::max(P.w, 1.0));
    neededTimeAndDistance(P);
    const double D = P.T.on ? std::min(P.F.D, P.T.D) : P.F.D;
    const double q = std::max(0.5 * KVTDrv_FollowGapMin(drv), P.dMin);
    O.G = std::max(1.1 * O.A, std::min(q, D - 0.5 * q));
    O.F = D - O.G;
    if (P.N.on && P.N.D - std::max(std::fabs(P.N.dv) * O.tau, O.L) - O.L < 0.0)
        P.restart(-3);
    if (O.F > 0.5 * O.L)
        P.restart(-4);
    if (P.S > 5.0 * kKmh && O.F < 0.95 * O.G) {
        P.restart(-5);
        O.sigma = std::max(-P.v, O.sigma - P.aDec * P.dt);
    }
    if (P.w > 10.0 * kKmh) {
        // The course ahead must be straight enough for the pass: the first point that is not ends
        // the check and no overtaking starts before it.
        int idx = drv->Course.iLat;
        for (int n = 10; n >= 1; n--) {
            const double sn = P.s + 0.2 * n * O.L;
            const double kappa = KVTDrv_SDCGetCurv(drv, &idx, 1, sn);
            int code = 0;
            if (P.w * P.w * std::fabs(kappa) > 0.5 * O.aLat)
                code = -6;
            else if (std::fabs(std::sin(drv->In.Yaw - KVTDrv_SDCGetAng(drv, idx, 1, sn))) > 0.866 * Tr.Overtake_Rate)
                code = -8;
            if (code != 0) {
                P.restart(code);
                drv->OvertakeBarrier = sn;
                break;
            }
        }
    }
}

// Steps of the states 1 to 3: moving out as the gap to the vehicle ahead closes.
void moveOut(Pass &P, double &y)
{
    tDrvOvertake &O = P.O;
    tDrvReCon &R = P.R;
    if (R.TaskLat < Ovt_MoveOut || R.TaskLat > Ovt_Out)
        return;
    const double D = P.F.on && P.T.on ? std::min(P.F.D, P.T.D) : P.F.on ? P.F.D : P.T.on ? P.T.D : 0.0;
    const double Ro = P.F.on || P.T.on ? D - O.G : -1.0;
    if (R.TaskLat == Ovt_MoveOut && Ro > 1.25 * O.F && R.Task <= 19)
        P.restart(-7);
    if (Ro > 0.0) {
        const double rho = O.F > 1e-3 ? Ro / O.F : -1.0;
        if (rho > 1.0 && P.S < 10.0 * kKmh) {
            P.restart(-5);
            O.sigma = std::max(-P.v, O.sigma - P.aDec * P.dt);
        }
        y = rho < 0.0 ? O.A : rho > 1.0 ? 0.0 : 0.5 * O.A * std::max(0.0, 1.0 - std::cos(kPi * (1.0 - rho * rho)));
    } else if (P.F.on || P.T.on) {
        y = O.A;
    } else {
        y = O.yPrev - P.dt * 1.0;
        if (y <= 0.0) {
            y = 0.0;
            P.restart(Ovt_None);
        }
    }
    if (P.N.on && R.TaskLat > 0) {
        neededTimeAndDistance(P);
        if (P.N.D > 10.0 && P.N.D - std::max(25.0 * kKmh, std::fabs(P.N.dv)) * O.tau < 0.0) {
            P.restart(P.T.on && O.G > P.T.D ? Ovt_MoveOutAgain : Ovt_MoveInEarly);
            O.A = O.yPrev;
            O.T = duration(P, O.A);
        }
    }
}

// A stop ahead or a stop task ends the overtaking; true when the passing steps wait for the next
// call.
bool abortForStop(Pass &P, double &y)
{
    tDrvReCon &R = P.R;
    const int st = R.TaskLat;
    const double stopDist = P.drv->Dr.ReCon.StopDist;
    const bool stopping = R.StopTask >= 1 && R.StopTask <= 3;
    if (st <= 0 || !(stopping || R.Task > 20 || (stopDist > 0.0 && stopDist < std::max(200.0, P.O.L))))
        return false;
    switch (st) {
    case Ovt_MoveOut:
    case Ovt_MoveOutTarget:
        y = 0.0;
        P.restart(Ovt_None);
        return false;
    case Ovt_Out:
    case Ovt_OutTarget:
        // Back in from where the offset stands now.
        P.restart(Ovt_MoveInEarly);
        P.O.A = P.O.yPrev;
        P.O.T = duration(P, P.O.A);
        return true;
    case Ovt_MoveIn: P.state(Ovt_MoveOutAgain); return true;
    case Ovt_MoveInEarly:
    case Ovt_MoveOutAgain: P.state(Ovt_Oncoming); return true;
    default: return false;
    }
}

// States 1 to 5: out beside the target and back in ahead of it.
void passTarget(Pass &P, double &y)
{
    tDrvOvertake &O = P.O;
    tDrvReCon &R = P.R;
    if (R.TaskLat == Ovt_MoveOut && P.T.on && P.T.D < 1.0)
        P.state(Ovt_MoveOutTarget);
    if ((R.TaskLat == Ovt_MoveOut || R.TaskLat == Ovt_MoveOutTarget) && (y > O.A - 0.001 || (P.T.on && O.G > P.T.D)))
        P.restart(R.TaskLat == Ovt_MoveOut ? Ovt_Out : Ovt_OutTarget);
    if (R.TaskLat == Ovt_Out && P.T.on) {
        P.state(Ovt_OutTarget);
        y = O.A;
    }
    if (R.TaskLat == Ovt_OutTarget) {
        if (P.T.on) {
            y = O.A;
        } else {
            P.restart(Ovt_MoveIn);
            O.T = duration(P, O.A);
        }
    }
    if (R.TaskLat == Ovt_MoveIn) {
        const bool targetBeside = P.T.on && !(R.Task >= 14 && R.Task <= 16) && O.yPrev > 0.25 * O.A;
        const bool aheadTooClose = P.F.on && (P.F.D < O.G - (O.T - P.theta()) * P.F.dv ||
                                              P.F.D < O.G + 0.5 * P.F.dv * P.F.dv / std::max(1.0, P.aDec));
        if (targetBeside || aheadTooClose) {
            P.state(Ovt_MoveOutAgain);
            y = O.yPrev;
        } else if (P.theta() < O.T) {
            y = back(P);
        } else {
            y = 0.0;
            P.restart(Ovt_None);
        }
    }
}

void moveInOrOutAgain(Pass &P, double &y)
{
    tDrvOvertake &O = P.O;
    tDrvReCon &R = P.R;
    if (R.TaskLat == Ovt_MoveInEarly) {
        if (P.theta() < O.T) {
            y = back(P);
        } else {
            y = 0.0;
            P.restart(Ovt_None);
        }
    } else if (R.TaskLat == Ovt_MoveOutAgain) {
        const double rho = O.G > 0.0 ? (P.T.D - O.G) / O.G : 0.0;
        y = O.yPrev + P.dt * (rho < 1.0 ? 1.0 : 1.0 / rho);
        if (y >= O.A - 0.001) {
            y = O.A;
            P.restart(Ovt_OutTarget);
        }
    }
}

// The speed offset the pass would take next; an oncoming vehicle while out beside the target is
// the entry into the reaction.
double speedCandidate(Pass &P)
{
    tDrvOvertake &O = P.O;
    tDrvReCon &R = P.R;
    const double sigma = O.sigma;
    double next;
    const bool passing = P.v > 20.0 * kKmh && R.TaskLat > 0;
    if (passing && O.yPrev > 0.5 * O.A)
        next = std::min(P.drv->Traffic.Overtake_dSpeedMin, sigma + (1.0 - P.p) * P.dt * 1.0);
    else if (passing && P.T.on && P.T.D < P.dMin)
        next = std::max(-20.0 * kKmh, sigma - P.aDec * P.dt);
    else if (sigma > 0.0)
        next = std::max(0.0, sigma - P.aDec * std::max(0.1, P.p) * P.dt);
    else
        next = std::min(0.0, sigma + P.aAcc * std::max({0.1, P.p, -10.0 * P.p}) * P.dt);
    if ((R.TaskLat == Ovt_Out || R.TaskLat == Ovt_OutTarget) && P.N.on) {
        O.tau = O.T + (P.T.on ? P.T.D / std::max(20.0 * kKmh, -P.T.dv) : 0.0);
        O.L = (P.v + 20.0 * kKmh) * O.tau;
        if (P.N.D > 10.0 && P.N.D - std::max(30.0 * kKmh, std::fabs(P.N.dv)) * O.tau < 0.0)
            P.restart(Ovt_Oncoming);
    }
    if (R.TaskLat < Ovt_Oncoming)
        O.sigma = next;
    return next;
}

// Shorter when the oncoming or the followed vehicle comes closer first.
double reactionDuration(const Pass &P, double A)
{
    double tc = P.N.D / std::max(1.0, -P.N.dv);
    tc = std::min(tc, P.F.D / std::max(1.0, -P.F.dv));
    const double T = duration(P, A);
    return std::max(0.5 * T, std::min(T, tc));
}

// The mode logic brakes: drive mode 2 with the deceleration a.
void brake(Pass &P, double a)
{
    tDrvReCon &R = P.R;
    R.DriveMode = DrvMode_Stop;
    R.DecelRaw = a;
    R.Accel = 0.0;
    R.DecelCmd = 1;
    R.Speed = P.w - P.tp * a;
    P.O.sigma = 0.0;
}

// States 8 to 12: the reaction to an oncoming vehicle, decided anew in every call.
void reactToOncoming(Pass &P, double &y, double next)
{
    tDrvOvertake &O = P.O;
    tDrvReCon &R = P.R;
    const int st = R.TaskLat;
    if (st < Ovt_Oncoming || st > Ovt_MoveInOncoming)
        return;
    if (P.F.on && P.T.on && std::fabs(P.T.D - P.F.D) < P.dMin) { // one vehicle: fall back behind it
        if (P.T.D > O.G) {
            P.state(Ovt_FallBack);
            if (P.v > 20.0 * kKmh)
                O.sigma = std::min(0.0, O.sigma + ((P.T.D + P.dMin) / P.dMin) * P.aDec * P.dt);
            else
                O.sigma += (20.0 * kKmh - P.v) * P.dt;
        } else {
            P.state(Ovt_FallBackBrake);
            brake(P, P.aDec);
        }
        y = O.yPrev - P.dt * std::clamp((P.T.D - P.dMin) / P.dMin, -2.0, 2.0);
    } else if (P.F.on && P.T.on) { // two vehicles: back in between them
        P.restart(Ovt_MoveInAhead);
        O.A = O.yPrev;
        O.T = reactionDuration(P, O.A);
    } else if (P.T.on) {
        P.state(Ovt_OutFully);
        O.sigma = next;
        y = std::min(O.A, O.yPrev + 0.5 * P.dt);
    } else if (P.N.on) {
        if (st != Ovt_MoveInOncoming) {
            P.restart(Ovt_MoveInOncoming);
            O.A = O.yPrev;
            O.T = reactionDuration(P, O.A);
        }
        y = back(P);
        O.sigma = next;
    } else {
        P.restart(Ovt_MoveIn);
        y = O.A = O.yPrev;
        O.T = duration(P, O.A);
        O.sigma = next;
    }
    y = std::clamp(y, 0.0, O.A);
    if (y < 0.001)
        P.restart(Ovt_None);
}

// State 13 after its first call: back in between the target and the vehicle ahead.
void moveInAhead(Pass &P, double &y, bool entered)
{
    tDrvOvertake &O = P.O;
    if (P.R.TaskLat != Ovt_MoveInAhead || entered)
        return;
    const double fast = 20.0 * kKmh;
    if (P.F.on && P.F.D < O.G) {
        if (P.v > fast)
            brake(P, P.F.D <= P.dMin ? std::max(10.0, P.aDec) : P.aDec);
        else
            O.sigma += (fast - P.v) * P.dt;
    } else if (P.T.on && P.T.D > P.dMin) {
        O.sigma = P.v > fast ? std::min(0.0, O.sigma - P.aDec * P.dt) : O.sigma + (fast - P.v) * P.dt;
    } else {
        O.sigma = O.sigma > 0.0 ? std::max(0.0, O.sigma - P.aDec * P.dt) : std::min(0.0, O.sigma + P.aAcc * P.dt);
    }
    y = back(P);
    if (O.yPrev < 0.001)
        P.restart(Ovt_None);
}

} // namespace

extern "C" {

void KVTDrv_Overtake(tKVTDrv *drv)
{
    tDrvReCon &R = drv->ReCon;
    tDrvOvertake &O = R.Ovt;
    const tDrvLongView &Lo = R.Long;
    const tKVTDrvParamTraffic &Tr = drv->Traffic;
    Pass P{drv, R, O};
    P.t = drv->tDrv;
    P.s = drv->Course.s;
    P.v = std::fabs(drv->Sit.vact);
    P.w = drv->Sit.v;
    P.S = P.w + R.In.FOL.dSpeed;
    P.dt = std::max(drv->dt, 1e-6);
    P.dMin = std::max(Tr.DistMin, 1e-3);
    P.aLat = std::max(1.0, Lo.ayMax);
    P.aDec = Lo.axMin;
    P.aAcc = Lo.axMax;
    P.p = Lo.Pedal;
    P.tp = Lo.tPreview;
    P.F = {R.In.FOL.Targ_Dtct != 0, R.In.FOL.dDist, R.In.FOL.dSpeed};
    P.T = {R.In.OTR.Targ_Dtct != 0, R.In.OTR.dDist, R.In.OTR.dSpeed};
    P.N = {R.In.ONC.Targ_Dtct != 0, R.In.ONC.dDist, R.In.ONC.dSpeed};

    // An oncoming vehicle seen once stays in mind up to where it will have been met.
    if (P.N.on)
        O.sOnc = P.s + P.N.D * std::min(1.0, P.v / 72.0);
    else if (P.s < O.sOnc)
        P.N = {true, O.sOnc - P.s, 0.0};

    if (O.aLat <= 0.0)
        O.aLat = P.aLat;
    double y = 0.0;
    const int startState = R.TaskLat;
    startChecks(P);
    const double handedOn = O.sigma;
    moveOut(P, y);
    if (!abortForStop(P, y))
        passTarget(P, y);
    moveInOrOutAgain(P, y);
    const double next = speedCandidate(P);
    reactToOncoming(P, y, next);
    moveInAhead(P, y, startState != Ovt_MoveInAhead);

    // The offset moves towards its aim at a bounded rate, quicker behind a slow vehicle.
    const double f = std::clamp(2.0 * O.yPrev / std::max(O.A, 1.0), 0.5, 1.0);
    const double step = f * O.aLat * P.dt * (1.0 + 2.0 * std::max(0.0, (25.0 * kKmh - P.S) / (25.0 * kKmh)));
    const double out = O.yPrev + std::clamp(y - O.yPrev, -step, step);
    R.LatOffset = out;
    O.yPrev = out;
    R.SpeedOffset = handedOn;
}

} // extern "C"
