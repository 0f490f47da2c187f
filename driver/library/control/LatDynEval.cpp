// LatDynEval.cpp — the lateral controller's steering step: a lateral-acceleration error from the
// course control, a steering velocity that follows it with the gain K and the driver's behaviour,
// delayed by a short sampling period and limited in angle, velocity and acceleration; the
// steering torque when the driver steers by torque; steering torque and rider roll of a
// motorcycle.
#include "LatDyn.h"

#include "KVTDriverLog.h"
#include "KVTDrvPriv.h"
#include "LatDynPriv.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMotorcycle = 2;
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadToDeg = 57.29577951;
// s: a bias the steering limits leave in the predicted steering drains so fast; faster than a few
// of the delay's sampling periods, the chain would take it in several times over.
constexpr double kBiasDrain = 0.05;

double sign(double v)
{
    return v < 0.0 ? -1.0 : 1.0;
}

// Values a step reads before it writes them are committed at the start of each accepted step.
void commit(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    L.eFiltC = L.eFilt;
    L.eC = L.e;
    L.ActivityC = L.Activity;
    L.AngC = L.Ang;
    L.RateC = L.Rate;
    L.AccC = L.Acc;
    L.IntegC = L.Integ;
    L.AngDelayedC = L.AngDelayed;
    L.RateDelayedC = L.RateDelayed;
    L.AccDelayedC = L.AccDelayed;
    L.MaxAngC = L.MaxAng;
    L.PC = L.P;
    L.TrqC = L.Trq;
    L.TrqOffsetC = L.TrqOffset;
    L.TrqReqMoveC = L.TrqReqMove;
    L.TrqReqLastC = L.TrqReqLast;
    L.McIntegC = L.McInteg;
    L.SteerFFC = L.SteerFF;
    L.FFCurvC = L.FFCurv;
    // A limit that ended last step: steering filter, angle history and integrator move so that
    // the output continues without a jump.
    if (L.PendingShift != 0.0) {
        KVTDrv_TPOffset(&L.TPSteer, L.PendingShift);
        KVTDrv_RBufOffset(&L.RBAng, L.PendingShift);
        L.PendingShift = 0.0;
    }
    // The delay chain builds each step's angle on the last one, so whatever a rate or acceleration
    // limit kept from the predicted steering stays as a bias, and the car runs wide of the lane by
    // it for good. Once the steering is free again the bias is taken out of the feed-forward; while
    // a limit holds, asking more would only wind it up.
    if (L.Predictive) {
        if (L.SteerLimState == DrvSteer_Free)
            L.PredBias += (L.AngC - L.SteerPred) * drv->dt / std::max(drv->dt, kBiasDrain);
    } else {
        L.PredBias = 0.0;
    }
}

// The lite lateral driver's prescribed lateral acceleration over time.
double prescribedLateral(const tKVTDrv *drv)
{
    const double *p = drv->Course.LiteProf; // t1, a1, t2, a2
    const double t = drv->tAcc;
    if (t < p[0])
        return p[1];
    if (t > p[2] || p[2] <= p[0])
        return p[3];
    return p[1] + (p[3] - p[1]) * 0.5 * (1.0 - std::cos(kPi * (t - p[0]) / (p[2] - p[0])));
}

// The error between the lateral acceleration the course needs and the actual one.
void lateralError(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const int acc = drv->Accepted;
    double e;
    if (drv->Course.State == 0 || drv->Course.State == 2) {
        KVTDrv_LatDynCoCo(drv);
        const double q =
            std::fabs(sit.vx) < 1e-10 ? 0.0 : (L.CurvDDC * std::fabs(sit.v) * sit.v * sit.v + sit.vy * sit.ax) / sit.vx;
        e = sit.DrivDir >= 0 ? sit.ay - q : sit.ay + q;
    } else {
        L.TolState = DrvTol_Off;
        L.TolOffset = 0.0;
        if (acc)
            latdyn::steeringGain(drv, true);
        e = std::clamp(sit.ay - prescribedLateral(drv), -20.0, 20.0);
    }
    L.eFilt = DrvTP_Eval(&L.fErr, acc, e, drv->dt, 0.01, 0.005);
    e = L.eFilt;
    if (drv->VehicleClass != kMotorcycle) {
        double rate = 0.0;
        if (sit.vx > 1.0)
            rate = DrvTP_Eval(&L.fErrRate, acc, (L.eFilt - L.eFiltC) * drv->rdt, drv->dt, 0.05, 0.025);
        else
            KVTDrv_TPInit(&L.fErrRate, 0.0);
        e += std::clamp(rate * sit.AnticipationGain, -5.0, 5.0);
    }
    L.e = e;
}

// Steering torque and rider roll of a motorcycle. False when the step ends early.
bool motorcycle(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const int acc = drv->Accepted;
    const double dt = drv->dt, t = drv->tDrv, P = L.P, e = L.e;
    if (acc && drv->tAcc - L.tMcAppend > 0.001 * P) {
        KVTDrv_RBufAppend(&L.RBTrq, drv->tAcc, L.TrqC);
        KVTDrv_RBufAppend(&L.RBTrqInteg, drv->tAcc, L.McIntegC);
        L.tMcAppend = drv->tAcc;
    }
    const double ef = DrvTP_Eval(&L.fMcErr, acc, e, dt, 0.5, 0.25);
    const double x = std::fabs(0.1 * (e - ef));
    const double target = std::max(0.0, 2.0 * (2.0 - L.GainLevel)) * (x > 0.5 ? 0.5 : 1.0 - x) * L.TrqAmpC;
    const double prev = acc ? 2.0 * L.fMcAmp.s1 - L.fMcAmp.s2 : 2.0 * L.fMcAmp.c1 - L.fMcAmp.c2;
    const double amp = target > prev ? DrvTP_Eval(&L.fMcAmp, acc, target, dt, 2.0, 1.0)
                                     : DrvTP_Eval(&L.fMcAmp, acc, target, dt, 1.0, 0.5);
    const double F = 1.0 + amp;
    double lean = sit.vx > 2.0 ? std::atan2(std::clamp(e, -10.0, 10.0), 9.81) : 0.0;
    const double Fz = sit.FzC[0];
    if (Fz < 100.0)
        lean = 0.01 * Fz * lean - 0.01 * (100.0 - Fz) * sit.StWhlAng;
    const double G = L.TrqAmp * 5.0 / std::max(5.0, sit.vx);
    const double u = (F - 1.0) * L.TrqAmpV * lean + F * G * (3.0 * lean - 2.0 * sit.RollRate - sit.RollAcc);
    L.McTrqRate = u;
    L.McInteg = L.McIntegC + u * dt;
    double trq = KVTDrv_RBufGet(&L.RBTrq, DrvRBuf_Cubic, t - P) +
                 (L.McInteg - KVTDrv_RBufGet(&L.RBTrqInteg, DrvRBuf_Cubic, t - P)) / P;
    trq = std::clamp(KVTDrv_TPOPVEval(&L.TPSteer, acc, trq, dt, 0.1), -100.0, 100.0);
    L.Trq = trq;

    const int type = drv->Lat.RiderRollType;
    if (type < 0 || type > 3) {
        if (!L.RollTypeReported) { // once: the step would say it every cycle
            L.RollTypeReported = 1;
            KVTDrv_ThrowEx(400, "Wrong RiderRollTyp (%d), set 0 ... 2", type);
            KVTDrv_ThrowEx(10, "Function: KVTDrv_MC_Eval");
        }
        return false;
    }
    const double rollPrev = acc ? 2.0 * L.fRoll.s1 - L.fRoll.s2 : 2.0 * L.fRoll.c1 - L.fRoll.c2;
    const double factor = std::min(1.0, (1.0471975 - std::fabs(rollPrev)) / 0.5235988) *
                          std::clamp(0.1 * (sit.vx - 2.5), 0.0, 1.0) * G * L.RiderRollAmp;
    double aim = 0.0, T = 1.0;
    switch (type) {
    case 1:
        aim = 0.01 * factor * trq;
        T = 0.5;
        break;
    case 2:
        aim = factor * u;
        T = 2.0;
        break;
    case 3:
        aim = 0.005 * factor * trq + 0.5 * factor * u;
        T = 1.0;
        break;
    default: break;
    }
    L.RiderRoll = DrvTP_Eval(&L.fRoll, acc, aim, dt, T, T / 2.0);
    return true;
}

// The steering angle the course's curvature needs as far ahead as the car's path lags, by the
// steady-state steering per curvature the car has shown (its understeer included), or in a lane of
// gates the angle the car's predicted path asks for: its change goes into the integrator, so the
// feedback only corrects what that misses. The change of this step.
double feedForward(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const bool along = L.FeedForward && !sit.PassiveLat && (drv->Course.State == 0 || drv->Course.State == 2);
    if (along) {
        L.FFCurv = L.Predictive ? 0.0 : L.KappaAhead + L.KappaCorr;
        L.SteerFF = L.Predictive ? L.SteerPred - L.PredBias : L.SteerPerCurv * L.FFCurv;
    } else {
        L.SteerFF = L.SteerFFC;
    }
    if (!L.SteerFFPrimed) {
        L.SteerFFC = L.SteerFF;
        L.SteerFFPrimed = drv->Accepted;
    }
    return L.SteerFF - L.SteerFFC;
}

// Reaction, dwell and regripping, as a factor on the steering velocity.
void behaviour(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const auto &lat = drv->Lat;
    const bool byTorque = lat.SteerByTorque != 0;
    const double t = drv->tDrv, dt = drv->dt;
    const bool useReaction = (lat.DevMax <= 0.001 && lat.tReact > 0.0) || lat.DevProReact > 0.0;
    if (drv->Accepted) {
        const double ref = byTorque ? drv->Sit.StWhlAng : L.AngC;
        const double refRate = byTorque ? drv->Sit.StWhlAngVel : L.RateC;
        const bool reversal = refRate * L.RefRateC < 0.0 && std::fabs(ref) > 0.34906584;
        const double amp = lat.StAHandOverHand;
        const bool regrip = (std::fabs(L.RefAngC) - amp) * (std::fabs(ref) - amp) < 0.0;
        L.Activity = (std::fabs(L.e) * dt + L.ActivityC) * (1.0 - 0.5 * dt);
        auto enter = [&](int state) {
            L.BehState = state;
            L.tBeh = t;
        };
        if (L.BehState <= 2) {
            if (reversal && lat.tDwell > 0.0 && L.Activity > 1.0) {
                enter(3);
                L.BehDuration = lat.tDwell;
                L.Activity = 0.25;
            } else if (regrip && lat.tHandOverHand > 0.0) {
                enter(3);
                L.BehDuration = lat.tHandOverHand;
            }
        }
        switch (L.BehState) {
        case 0:
            L.Fb = useReaction ? 0.5 : 1.0;
            if (useReaction && L.SideSlipState == 0 && std::fabs(L.e) > 1.0 && L.Activity > 0.2)
                enter(1);
            break;
        case 1:
            L.Fb = 0.01;
            if (t - L.tBeh >= lat.tReact && std::fabs(L.LatDevP) > lat.DevProReact) {
                enter(2);
                L.tCorr = t;
                L.RefAngCorr = ref;
                L.Fb = 2.0;
            }
            break;
        case 2:
            if (L.Activity > 0.2)
                L.tBeh = t;
            if (t - L.tBeh > 2.0) {
                enter(0);
                L.Fb = useReaction ? 0.5 : 1.0;
            } else if (reversal) {
                L.Fb = 1.0;
                L.Activity = 0.25;
            } else if (t - L.tCorr > 0.5 && L.Fb > 1.1 && ref * L.RefAngCorr < 0.0) {
                L.Fb = 1.0;
            }
            break;
        case 3:
            L.Fb = 0.05;
            if (t - L.tBeh > L.BehDuration)
                enter(4);
            break;
        case 4:
            L.Fb = 1.0;
            if (t - L.tBeh > 0.25) {
                enter(2);
                L.tCorr = t;
                L.RefAngCorr = ref;
            }
            break;
        default: break;
        }
        L.RefRateC = refRate;
        L.RefAngC = ref;
    }
}

// The front wheels at their side-slip limit hold the steering angle.
void sideslipLimit(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    if (!drv->Accepted || drv->LongRallyState != 0)
        return;
    const double t = drv->tDrv, alpha = sit.SideSlipFront, limit = drv->Knowl.Lat.LimitSideSlip;
    const double excess = (std::fabs(alpha) - limit) / std::max(0.017453292, limit);
    auto finished = [&](const char *which) {
        KVTDrv_ThrowEx(100, "Sideslip limit maneuver finished (t=%.3f s=%.3f Sideslip=%.3f|%.3f deg). (%s) ", t,
                       drv->Course.s, alpha * kRadToDeg, limit * kRadToDeg, which);
        L.SideSlipState = 0;
    };
    if (L.SideSlipState != 0) {
        if (alpha * L.SideSlipSign < 0.0)
            finished("I");
        else if (L.SideSlipState == 2 && std::fabs(L.AngC) < 0.75 * L.MaxAngC && excess < 0.0)
            finished("II");
        else if (L.OffState != DrvOff_Normal)
            finished("III");
        else if (sit.PassiveLat)
            finished("IV");
    } else if (!sit.PassiveLat && L.OffState == DrvOff_Normal) {
        if (excess > 0.05 && sit.v > 2.5 / 3.6 && sit.DrivDir > 0 && t - L.tExcessBelow > 0.25) {
            L.SideSlipState = std::fabs(L.AngC) > 0.8726646 ? 2 : 1;
            L.SideSlipSign = sign(alpha);
            L.SideSlipAngLim = std::min(L.MaxAngC, 1.2 * std::max(0.17453292, std::fabs(L.AngC)));
            L.KHold = L.KC;
            // The angle is held from now on, not only once the speed's limit has come down to it.
            KVTDrv_TPInit(&L.fMaxAng, L.SideSlipAngLim);
            KVTDrv_ThrowEx(100,
                           "Sideslip limit detected (t=%.3f s=%.3f Sideslip: act|limit=%.3f|%.3f deg, SteerAng: "
                           "act|limit=%.3f|%.3f deg), steer angle will be kept constant.",
                           t, drv->Course.s, alpha * kRadToDeg, limit * kRadToDeg, L.AngC * kRadToDeg,
                           L.SideSlipAngLim * kRadToDeg);
        }
    }
    if (excess <= 0.05)
        L.tExcessBelow = t;
}

// The largest steering angle at the present speed.
void maximumAngle(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    double M = drv->Knowl.Lat.StWhlAngleMax * 15.0 / std::clamp(std::fabs(drv->Sit.v), 15.0, 60.0);
    if (L.SideSlipState != 0)
        M = std::min(M, L.SideSlipAngLim);
    if (L.SteerLimState == DrvSteer_Angle && M >= L.MaxAngC) {
        L.MaxAng = L.MaxAngC;
        return;
    }
    L.MaxAng = L.SideSlipState != 0 ? DrvTP_Eval(&L.fMaxAng, drv->Accepted, M, drv->dt, 0.1, 0.05)
                                    : DrvTP_Eval(&L.fMaxAng, drv->Accepted, M, drv->dt, 2.5, 1.25);
}

// Rate, acceleration and angle limits of the steering wheel.
void limits(tKVTDrv *drv, double ang)
{
    tDrvLatDyn &L = drv->LatDyn;
    const int acc = drv->Accepted;
    const double dt = drv->dt, rdt = drv->rdt, t = drv->tDrv;
    const double accMax = drv->Knowl.Lat.StWhlAngleAccMax;
    const double velMax = drv->Knowl.Lat.StWhlAngleVelMax + L.ExtraVel;
    double rate = (ang - L.AngC) * rdt;
    double accel = (rate - L.RateC) * rdt;
    auto enterLimit = [&](int state) {
        L.SteerLimState = state;
        L.tSteerLim = t;
        L.KHold = L.KC;
    };
    auto leaveLimit = [&] {
        L.SteerLimState = DrvSteer_Free;
        L.PendingShift = (L.AngC - L.AngDelayed) + (L.RateC - L.RateDelayedC) * dt;
    };
    if (acc && std::fabs(accel) > accMax && L.SteerLimState != DrvSteer_Acc)
        enterLimit(DrvSteer_Acc);
    if (L.SteerLimState == DrvSteer_Acc) {
        if (acc && std::fabs(accel) < 0.99 * accMax)
            leaveLimit();
        else
            accel = std::clamp(accel, -accMax, accMax);
    }
    rate = accel * dt + L.RateC;
    if (std::fabs(rate) > velMax) {
        if (acc && L.SteerLimState != DrvSteer_Vel)
            enterLimit(DrvSteer_Vel);
        rate = std::clamp(rate, -velMax, velMax);
        accel = 0.0;
        ang = L.AngC + rate * dt;
    } else if (acc && L.SteerLimState == DrvSteer_Vel && std::fabs(rate) < 0.99 * velMax) {
        leaveLimit();
    }
    if (L.SteerLimState == DrvSteer_Free || L.SteerLimState == DrvSteer_Angle) {
        double x = (L.RateC - L.RateDelayedC) + (L.AccC - L.AccDelayedC) * dt * 100.0;
        if (std::fabs(x) < 1e-8)
            x = 0.0;
        const double g = std::max(1.0, 10.0 * std::fabs(accel) / accMax);
        const double c = DrvTP_Eval(&L.fDampC, acc, g, dt, 0.01 * g, 0.005 * g);
        L.Damp = DrvTP_Eval(&L.fDamp, acc, x, dt, c, c / 2.0);
        ang = rate * dt + L.AngC - L.Damp * dt;
    } else {
        L.Damp = 0.0;
        KVTDrv_TPInit(&L.fDamp, 0.0);
        KVTDrv_TPInit(&L.fDampC, 10.0);
    }
    rate = (ang - L.AngC) * rdt;
    accel = (rate - L.RateC) * rdt;
    if (std::fabs(accel) > accMax) {
        accel = std::clamp(accel, -accMax, accMax);
        rate = L.RateC + accel * dt;
        ang = L.AngC + rate * dt;
    }

    const double maxAng = L.MaxAng + L.ExtraAng;
    if (acc) {
        if (std::fabs(ang) >= maxAng)
            L.SteerLimState = DrvSteer_Angle;
        else if (L.SteerLimState == DrvSteer_Angle)
            L.SteerLimState = DrvSteer_Free;
    }
    if (L.SteerLimState == DrvSteer_Angle) {
        ang = std::copysign(maxAng, ang);
        rate = accel = 0.0;
    }
    L.Ang = ang;
    L.Rate = rate;
    L.Acc = accel;
}

} // namespace

extern "C" {

void KVTDrv_LatDynEval(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const int acc = drv->Accepted;
    const double dt = drv->dt, t = drv->tDrv;
    if (acc)
        commit(drv);

    lateralError(drv);
    if (drv->Lat.Disabled)
        return;

    // Sampling period of the delay.
    if (acc)
        L.P = L.PC < dt ? dt : 0.01;
    const double P = L.P;

    if (drv->VehicleClass == kMotorcycle) {
        motorcycle(drv);
        return;
    }

    behaviour(drv);
    sideslipLimit(drv);
    maximumAngle(drv);

    // Steering velocity from the error, integrated and delayed by P.
    if (acc) {
        if (drv->Lat.SteerByTorque && L.TrqStartPhase >= 1) {
            L.AngC = sit.StWhlAng;
            L.RateC = L.AccC = 0.0;
        }
        if (drv->tAcc - L.tAppend > 0.001 * P) {
            KVTDrv_RBufAppend(&L.RBAng, drv->tAcc, L.AngC);
            KVTDrv_RBufAppend(&L.RBInteg, drv->tAcc, L.IntegC);
            L.tAppend = drv->tAcc;
        }
    }
    const double w = -L.K * L.e * L.Fb * P;
    L.Integ = L.IntegC + w * dt + feedForward(drv) * P;
    double ang = KVTDrv_RBufGet(&L.RBAng, DrvRBuf_Cubic, t - P) +
                 (L.Integ - KVTDrv_RBufGet(&L.RBInteg, DrvRBuf_Cubic, t - P)) / P;
    ang = KVTDrv_TPOPVEval(&L.TPSteer, acc, ang, dt, 0.1);

    // A less accurate driver lets the steering relax toward 0 while he corrects.
    if (drv->Lat.AccuracyCoef < 0.999) {
        const bool correcting = std::fabs(L.LatDev) > L.WorkTol && L.TolState != DrvTol_Tolerated;
        const double T = DrvTP_Eval(&L.fAccT, acc, correcting ? L.AccTAim : 1000.0, dt, 0.5, 0.25);
        // Right after set-up the time constant comes from a negative start value: on its way
        // through zero the step would divide by zero, or by less than dt, and amplify the angle.
        if (T > 0.0) {
            tDrvTP relax = {L.TPSteer.s1, L.TPSteer.s2, 0.0, 0.0};
            ang = KVTDrv_TPOPVEval(&relax, 0, 0.0, dt, T);
            L.TPSteer.s1 = relax.s1;
            L.TPSteer.s2 = relax.s2;
        }
    }
    L.AngDelayed = ang;
    L.RateDelayed = (L.AngDelayed - L.AngDelayedC) * drv->rdt;
    L.AccDelayed = (L.RateDelayed - L.RateDelayedC) * drv->rdt;

    limits(drv, ang);

    if (sit.PassiveLat) {
        L.Ang = sit.StWhlAng;
        L.Rate = sit.StWhlAngVel;
        L.Acc = sit.StWhlAngAcc;
    }

    // 14.
    if (drv->Lat.SteerByTorque) {
        KVTDrv_StWhlTorqueEval(drv);
        if (drv->Learn.ControllerDyn && !drv->Learn.NoLaDy)
            drv->Knowl.Lat.StWhlTorqueAmplify = L.TrqAmp;
    }
}

void KVTDrv_StWhlTorqueEval(tKVTDrv *drv)
{
    tDrvLatDyn &L = drv->LatDyn;
    const tDrvSit &sit = drv->Sit;
    const auto &k = drv->Knowl.Lat;
    const int acc = drv->Accepted;
    const double dt = drv->dt, rdt = drv->rdt, t = drv->tDrv;

    double trq =
        L.TrqAmp * sit.TrqGain * (100.0 * L.TrqAmpC * (L.Ang - sit.StWhlAng) + L.TrqAmpV * (L.Rate - sit.StWhlAngVel));
    // Start phases: the torque is held and the offset follows, so that the normal phase starts
    // without a jump.
    if (acc) {
        switch (L.TrqStartPhase) {
        case 1:
            L.TrqStartPhase = 2;
            L.tTrqPhase = t;
            L.TrqHeld = L.TrqC;
            break;
        case 2:
            if (std::fabs(sit.StWhlAngVel) >= 1e-4)
                L.tTrqPhase = t;
            else if (t - L.tTrqPhase > 0.25) {
                L.TrqStartPhase = 3;
                L.tTrqPhase = t;
            }
            break;
        case 3:
            if (std::fabs(sit.StWhlAngVel) < 0.002) {
                L.TrqHeld *= 1.0 - dt;
                L.tTrqPhase = t;
            } else if (t - L.tTrqPhase > 0.05) {
                L.TrqStartPhase = 4;
            }
            break;
        default: break;
        }
    }
    if (L.TrqStartPhase == 0) {
        L.TrqOffset = L.TrqOffsetC * (1.0 - dt / (0.5 + dt));
        trq -= L.TrqOffset;
    } else {
        L.TrqOffset = trq - L.TrqHeld;
        trq = L.TrqHeld;
    }
    trq = std::clamp(trq, -k.StWhlTorqueMax, k.StWhlTorqueMax);

    double rate = (trq - L.TrqC) * rdt;
    const double velMax = k.StWhlTorqueVelMax;
    const double excess = velMax > 0.0 ? std::clamp(std::fabs(rate) / velMax - 1.0, 0.0, 0.8) : 0.0;
    rate = std::clamp(rate, -velMax, velMax);
    const double W = DrvTP_Eval(&L.fTrqW, acc, excess, dt, 0.25, 0.125);
    L.Ang = (1.0 - W) * L.Ang + W * sit.StWhlAng;
    L.Rate = (1.0 - W) * L.Rate + W * sit.StWhlAngVel;
    L.Acc = (1.0 - W) * L.Acc + W * sit.StWhlAngAcc;

    // A torque request of the maneuver moves the angle; the move is taken back once it is gone.
    const double request = sit.StWhlTrq;
    const double comp = drv->Lat.StTrqRequestCompCoef;
    if (std::fabs(request) > 0.01) {
        const double move = request * drv->Lat.StTrqRequestSensitivity * dt;
        L.Ang += move;
        L.TrqReqMove = L.TrqReqMoveC + move;
        L.TrqReqLast = std::fabs(move);
    } else {
        const double back = std::min({0.1 * L.TrqReqLastC, dt, std::fabs(L.TrqReqMoveC)});
        const double step = std::copysign(back, L.TrqReqMoveC);
        L.Ang -= step;
        L.TrqReqMove = L.TrqReqMoveC - step;
        L.TrqReqLast = std::min(L.TrqReqLastC + 0.001 * dt, comp * dt);
    }
    L.Trq = L.TrqC + rate * dt;
}

} // extern "C"
