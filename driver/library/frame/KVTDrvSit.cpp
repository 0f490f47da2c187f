// KVTDrvSit.cpp — the actual driving situation: the vehicle state of the host turned into the travel
// frame the controllers work in (direction of travel, driving direction, speeds and accelerations
// along and across it, body slip, gradient), with jerk limits and filters, and the effective
// preview times of the lateral controller. Filters advance only on accepted calls.
#include "KVTDrvPriv.h"
#include "KVTDrvStep.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kBlendSpeed = 0.6944444444444444; // 2.5 km/h

} // namespace

extern "C" {

void DriverActSit(tKVTDrv *drv)
{
    tDrvSit &S = drv->Sit;
    tDrvIn &in = drv->In;
    const int acc = drv->Accepted;
    const double dt = drv->dt > 0.0 ? drv->dt : 1e-6;

    S.x = in.x;
    S.y = in.y;
    const double vx = in.vx, vy = in.vy;
    double ax = in.ax, ay = in.ay, yawAcc = in.YawAcc;

    // 1. Direction of travel and speed along it.
    const double theta = std::atan2(vy, vx);
    S.theta = theta;
    const double ct = std::cos(theta);
    double vact = ct != 0.0 ? vx / ct : vy / std::sin(theta);

    // 2. Accelerations from differences, or bounded.
    if (drv->OperatingMode == 501 && drv->tDrv > 0.0 && drv->dt != 0.0) {
        ax = (vx - S.vxInPrev) / dt;
        ay = (vy - S.vyInPrev) / dt;
        yawAcc = (in.YawRate - S.YawRateInPrev) / dt;
    } else if (drv->OperatingMode == 502) {
        ax = std::clamp(ax, -40.0, 40.0);
        ay = std::clamp(ay, -40.0, 40.0);
        yawAcc = std::clamp(yawAcc, -10.0, 10.0);
    }
    if (acc) {
        S.vxInPrev = vx;
        S.vyInPrev = vy;
        S.YawRateInPrev = in.YawRate;
    }

    // 3. Heading against the direction of travel.
    const double psi = in.Yaw;
    const double c = std::cos(psi - theta);
    if (c <= 1.0) {
        S.HeadTravelAng = std::acos(std::max(-1.0, c));
        S.HeadTravelFwd = S.HeadTravelAng <= 1.57079628 ? 1 : -1;
    } else {
        S.HeadTravelAng = 0.0;
        S.HeadTravelFwd = 1;
    }

    // 4. Body slip angle, its rate, prediction and peak.
    const double along = vx * std::cos(psi) + vy * std::sin(psi);
    const double across = vy * std::cos(psi) - vx * std::sin(psi);
    const double betaPrev = DrvTP_Out(&S.fBeta);
    S.Beta = DrvTP_Eval(&S.fBeta, acc, std::atan2(across, std::max(along, 1.0)), dt, 0.05, 0.025);
    S.BetaRateRaw = (S.Beta - betaPrev) / dt;
    S.BetaPred = DrvTP_Eval(&S.fBetaPred, acc, S.Beta + 2.5 * S.BetaRateRaw, dt, 0.05, 0.025);
    const double rateMag = std::fabs(S.BetaRateRaw);
    S.BetaRate = rateMag > DrvTP_Out(&S.fBetaRatePeak) ? DrvTP_Eval(&S.fBetaRatePeak, acc, rateMag, dt, 0.05, 0.025)
                                                       : DrvTP_Eval(&S.fBetaRatePeak, acc, rateMag, dt, 20.0, 10.0);

    // 5. Low-speed blending into the heading, driving direction.
    double phi = theta;
    if (std::fabs(vact) < kBlendSpeed) {
        // Turns into the heading (or its reverse) as the vehicle comes to rest.
        const double ref = S.HeadTravelFwd > 0 ? psi : psi + kPi;
        phi = ref + std::fabs(vact) / kBlendSpeed * std::remainder(theta - ref, 2.0 * kPi);
        const int mode = drv->ReCon.DriveMode;
        if (acc && mode != S.DriveModeSeen) {
            if (mode == DrvMode_Backward || mode == DrvMode_AccelBwd)
                S.DrivDir = -1;
            else if (mode != DrvMode_Stop)
                S.DrivDir = 1;
        }
        if (S.DrivDir == 0)
            S.DrivDir = 1;
    } else {
        S.DrivDir = S.HeadTravelFwd;
    }
    S.phi = phi;
    const double sn = std::sin(phi), cs = std::cos(phi);
    S.sinphi = sn;
    S.cosphi = cs;

    // 6. Speeds and accelerations in the travel frame.
    S.vy = vy * cs - vx * sn;
    double vAlong = vx * cs + vy * sn;
    double aLong = ax * cs + ay * sn;
    double aLat = ay * cs - ax * sn;

    // 7. Vertical motion.
    S.vzFilt = DrvTP_Eval(&S.fVz, acc, in.vz, dt, 0.5, 0.25);
    S.Roughness = DrvTP_Eval(&S.fVzDev, acc, std::fabs(in.vz - S.vzFilt), dt, 2.0, 1.0);

    // 8. Gradient factor.
    if (drv->Road.nZPos <= 4) {
        S.Slope = S.vzFilt / std::max(1.0, vAlong);
        S.FilterFactor = 0.5;
    } else {
        int hint = 0;
        double z, dz, ddz;
        KVTDrv_GetDevof3Points(drv, drv->Road.sZPos, drv->Road.ZPos, drv->Road.nZPos, &hint, &z, drv->Course.s, &dz,
                               &ddz);
        S.Slope = dz;
        S.FilterFactor = 0.5;
    }
    S.GradFactor = std::sqrt(1.0 + S.Slope * S.Slope);
    vact *= S.GradFactor;
    vAlong *= S.GradFactor;
    aLong *= S.GradFactor;
    S.vact = std::fabs(vact);
    S.v = S.vx = vAlong;

    // 9. Jerk limits against the last accepted step.
    const tKVTDrvKnowlVehicle &kv = drv->Knowl.Vehicle;
    S.jx = (aLong - S.axPrev) / dt;
    S.jy = (aLat - S.ayPrev) / dt;
    S.jpsi = (yawAcc - S.YawAccPrev) / dt;
    if (kv.xJerkMax > 0.0)
        aLong = std::clamp(aLong, S.axPrev - kv.xJerkMax * dt, S.axPrev + kv.xJerkMax * dt);
    if (kv.yJerkMax > 0.0)
        aLat = std::clamp(aLat, S.ayPrev - kv.yJerkMax * dt, S.ayPrev + kv.yJerkMax * dt);
    S.ayJerk = (aLat - S.ayPrev) / dt;
    if (kv.psiJerkMax > 0.0)
        yawAcc = std::clamp(yawAcc, S.YawAccPrev - kv.psiJerkMax * dt, S.YawAccPrev + kv.psiJerkMax * dt);

    // 10. Acceleration filters.
    const double T1 = std::max(1e-4, kv.t_TPacc), T2 = std::max(1e-4, kv.t_TPacc * S.FilterFactor);
    aLong = DrvTP_Eval(&S.fAx, acc, aLong, dt, T1, T2);
    aLat = DrvTP_Eval(&S.fAy, acc, aLat, dt, T1, T2);
    yawAcc = DrvTP_Eval(&S.fYawAcc, acc, yawAcc, dt, T1, T2);
    if (acc) {
        S.axPrev = aLong;
        S.ayPrev = aLat;
        S.YawAccPrev = yawAcc;
    }
    S.a = S.ax = aLong;
    S.ay = aLat;
    S.ay_act = aLat;
    S.YawAcc = yawAcc;
    const double axG = cs * aLong - sn * aLat, ayG = sn * aLong + cs * aLat;
    S.aTot = S.GradFactor * std::sqrt(axG * axG + ayG * ayG);

    // 11. Effective yaw response time.
    const tKVTDrvKnowlLat &kl = drv->Knowl.Lat;
    const double tYawPro = drv->LatDyn.tYawPro, tPreDyn = drv->LatDyn.tPreDyn;
    if (drv->VehicleClass == 2) {
        S.PreviewFactor = 1.0;
        S.tYawProEff = tYawPro * (vAlong < 5.0 ? 1.0 : 1.0 - 0.85 * (1.0 - 5.0 / vAlong));
        S.PreviewMult = 5.0;
    } else {
        const double sum = std::max(100.0, in.FzC[0] + in.FzC[1] + in.FzC[2] + in.FzC[3]);
        const double sumF = DrvTP_Eval(&drv->fWeightTotal, acc, sum, dt, 0.1, 0.05);
        const double mass = std::max(1.0, drv->Vehicle.Mass);
        double f = std::clamp(1.0 - 10.0 * std::fabs(sum - sumF) / (9.81 * mass), 0.1, 1.0);
        if (!drv->Lat.SteerByTorque && kl.StWhlAngleAccMax > 0.0) {
            const double ratio =
                DrvTP_Eval(&S.fStAcc, acc, std::fabs(in.StWhlAngAcc) / kl.StWhlAngleAccMax, dt, 1.0, 0.5);
            if (ratio > 0.25)
                f *= std::max(0.1, 1.0 - ratio);
        }
        const double d = std::fabs(drv->LatDyn.LatDev), tol = drv->LatDyn.DevTol;
        if (S.DrivDir > 0 && d > tol)
            f = std::min(f, std::max(0.1, 1.0 - (d - tol)));
        if (drv->Dr.PassiveLat)
            f = 0.0;
        S.PassiveLat = drv->Dr.PassiveLat;
        S.PassiveLong = drv->Dr.PassiveLong;
        S.PreviewFactor = f < DrvTP_Out(&S.fPreview) ? DrvTP_Eval(&S.fPreview, acc, f, dt, 0.1, 0.05)
                                                     : DrvTP_Eval(&S.fPreview, acc, f, dt, 1.0, 0.5);
        S.tYawProEff = 5.0 * tYawPro * S.PreviewFactor;
        S.PreviewMult = 5.0 * S.PreviewFactor;
    }

    // 12. Effective steering-dynamics compensation time.
    const double b = std::clamp((vAlong - 5.0) / 10.0, 0.0, 1.0);
    // g is the steering behaviour factor (1 while the driver steers normally), not the gain K: with
    // the gain of ten and more that walking pace needs, 1 - |1 - K| turned the anticipation into
    // a negative damping of the error rate and the steering swung up.
    const double g = drv->LatDyn.Fb;
    S.tPreDynEff =
        (std::min(1.0, S.PreviewMult) * (1.0 - b) + b) * tPreDyn * (1.0 - std::fabs(1.0 - g) * S.FilterFactor);
    S.AnticipationGain = S.tPreDynEff;

    // 13. Predicted yaw rate and its centripetal acceleration.
    S.YawRatePred = in.YawRate + yawAcc * S.tYawProEff;
    const double acent = vAlong * S.YawRatePred;
    S.acPredLong = -acent * std::sin(psi - phi);
    S.acPredLat = acent * std::cos(psi - phi);

    // 14. Front slip angle, working differential ratio, remaining inputs of the controllers.
    S.SideSlipFront = std::fabs(in.SideSlip[0]) < std::fabs(in.SideSlip[1]) ? in.SideSlip[0] : in.SideSlip[1];
    S.iDiff = in.iDiff > 1e-6 ? in.iDiff : kv.iDiff;
    for (int k = 0; k < 4; k++) {
        S.FzC[k] = in.FzC[k];
        S.LongSlip[k] = in.LongSlip[k];
        S.SideSlip[k] = in.SideSlip[k];
    }
    S.rotvEngine = in.rotvEngine;
    S.StWhlAng = in.StWhlAng;
    S.StWhlAngVel = in.StWhlAngVel;
    S.StWhlAngAcc = in.StWhlAngAcc;
    S.StWhlTrq = in.StWhlTrqDiff;
    S.RollRate = in.RollRate;
    S.RollAcc = in.RollAcc;
    if (acc)
        S.yOffsetPrev = S.yOffset;
    // The host's lane offset alone: the overtaking's offset shifts the course in the course queries,
    // but its move is no change of the course that should shorten the preview or stop the
    // off-course detection (counted as one, it halved the preview at speed and the steering no
    // longer settled).
    S.yOffset = in.LaneOffset;
    if (S.TrqGain == 0.0)
        S.TrqGain = 1.0;
}

} // extern "C"
