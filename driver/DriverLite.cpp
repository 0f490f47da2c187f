// DriverLite.cpp — the two reduced (lite) drivers of a test run: the lateral one follows a
// lateral-acceleration target, the longitudinal one a speed or acceleration target or a measured
// speed. Each is set up from the full driver's parameters at the start of its maneuver and stepped
// through the same exchange as the full driver.
#include "DriverPriv.h"

#include "DrivMan.h"
#include "SimCore.h"
#include "Vehicle.h"

#include <algorithm>

namespace {

using namespace drvhost;

// The speed profile of a "VelTarget" maneuver: five points over its time, under an even
// acceleration from the present target speed to the maneuver's.
constexpr int kProfilePoints = 5;
// The lite record receives pointers to these arrays, not copies, so they need static storage. The
// next call of velTargetProfile overwrites them, so they hold one maneuver's profile at a time.
double profileS[kProfilePoints], profileV[kProfilePoints];

// 1 restarts the lite controller; 0 lets it continue from a previous maneuver of the same kind.
int restartFlag(const tDManeuver *m, bool lateral)
{
    // Without a valid previous maneuver there is nothing to continue from. The index is checked
    // before it is used on Man.
    if (drivMan.nMan <= 0 || drivMan.iManPrev < 0 || drivMan.iManPrev >= drivMan.nMan)
        return 1;
    const tDManeuver *prev = &drivMan.Man[drivMan.iManPrev];
    // A maneuver that follows itself counts as a new start, although its kind is the same. Only a
    // different maneuver of equal kind continues: kind 3 after another kind 3 gives 0, kind 2
    // after kind 3 gives 1.
    if (prev == m)
        return 1;
    return lateral ? prev->LatKind != m->LatKind : prev->LongKind != m->LongKind;
}

// The speed function of the maneuver handed to the library.
int maneuverSpeed(void *maneuver, tKVTDrvLiteSpeedReq *request)
{
    // The pointer is the one Driver_LiteLong_CalcStart stored in LongUserData. When the maneuver
    // has no speed function the request is zeroed before -1 is returned, so it holds no leftover
    // values.
    auto *m = static_cast<tDManeuver *>(maneuver);
    if (m->VelExt.VelFunc == nullptr) {
        request->v = request->ax = 0;
        return -1;
    }
    return m->VelExt.VelFunc(m, request);
}

void velTargetProfile(const tDManeuver *m, tKVTDrvLite &lite)
{
    // Starts from the value behind pVal6 when that pointer is set, otherwise from the vehicle's
    // own speed.
    const double vS = driver.pVal6 != nullptr ? *driver.pVal6 : Vehicle.PoI_v_1[0];
    const double vT = m->LongValue, T = m->LongTime;
    // Half the acceleration, the factor of t squared. From 10 to 20 m/s in 10 s it is 0.5; at k =
    // 2 the time is 5 s, the distance 50 + 12.5 = 62.5 m and the speed 15 m/s.
    const double a = (vT - vS) / T / 2;
    for (int k = 0; k < kProfilePoints; k++) {
        // The 4, here and in the speed below, is the number of intervals, kProfilePoints - 1, and
        // has to change together with the point count.
        const double t = k * T / 4;
        profileS[k] = vS * t + a * t * t;
        profileV[k] = vS + k * (vT - vS) / 4;
    }
    lite.ControlMode = 0;
    lite.n_speed = kProfilePoints;
    lite.ProfileS = profileS;
    lite.ProfileV = profileV;
}

} // namespace

extern "C" {

// Works from the host copy in driver_Prm, so Driver_Prm_Read_Wrap must have filled that first. The
// record is cleared before it is filled, so whatever an earlier maneuver set in it is gone.
void VQ2DriverLitePrm(tKVTDrvLite *lite)
{
    const tKVTDrvParam &p = driver_Prm.Prm;
    const tKVTDrvKnowl &k = p.Knowl;
    tKVTDrvLite &l = *lite;
    l = tKVTDrvLite{};
    l.AccTStep = 1;
    l.Lat_SteerByTorque = p.Lat.SteerByTorque;
    l.VehicleClass = p.VehicleClass;
    l.Vehicle_LenFront = p.Vehicle.LenFront;
    l.Vehicle_LenRear = p.Vehicle.LenRear;
    l.Vehicle_Mass = p.Vehicle.Mass;
    l.xJerkMax = k.Vehicle.xJerkMax;
    l.yJerkMax = k.Vehicle.yJerkMax;
    l.psiJerkMax = k.Vehicle.psiJerkMax;
    l.t_TPacc = k.Vehicle.t_TPacc;
    l.LimitSpeed = k.Vehicle.LimitSpeed;
    l.Lat_DevMax = p.Lat.DevMax;
    l.Lat_tReact = p.Lat.tReact;
    l.Lat_DevProReact = p.Lat.DevProReact;
    l.Lat_tDwell = p.Lat.tDwell;
    l.Lat_StAHandOverHand = p.Lat.StAHandOverHand;
    l.Lat_tHandOverHand = p.Lat.tHandOverHand;
    l.Lat_AccuracyCoef = p.Lat.AccuracyCoef;
    l.LimitSideSlip = k.Lat.LimitSideSlip;
    l.StWhlAngleMax = k.Lat.StWhlAngleMax;
    l.StWhlAngleVelMax = k.Lat.StWhlAngleVelMax;
    l.StWhlAngleAccMax = k.Lat.StWhlAngleAccMax;
    l.StWhlTorqueMax = k.Lat.StWhlTorqueMax;
    l.StWhlTorqueVelMax = k.Lat.StWhlTorqueVelMax;
    l.Long_DevMax = p.Long.DevMax;
    l.Long_tReact = p.Long.tReact;
    l.Long_SmoothCoef = p.Long.SmoothCoef;
    l.Long_SmoothThrottleLimit = p.Long.SmoothThrottleLimit;
    l.Long_AccuracyCoef = p.Long.AccuracyCoef;
    l.Long_TractionControl = p.Long.TractionControl;
    l.Long_DriveCycle_Coef = p.Long.DriveCycle_Coef;
    l.Long_DriveCycle_Tol = p.Long.DriveCycle_Tol;
    l.ThrottleVelRelease = k.Long.ThrottleVelRelease;
    l.ThrottleVelPush = k.Long.ThrottleVelPush;
    l.BrakeVelRelease = k.Long.BrakeVelRelease;
    l.BrakeVelPush = k.Long.BrakeVelPush;
    l.ActuatorAccMax = k.Long.ActuatorAccMax;
    l.StartRpmOffset = k.Long.StartRpmOffset;
    l.tActionMin = k.Long.tActionMin;
    l.tPreStart = k.Long.tPreStart;
    l.dtSwitchGear = k.Long.dtSwitchGear;
    l.Lat_tPreview = k.Lat.tPreview;
    l.tPreviewAcc = k.Long.tPreviewAcc;
    l.tPreviewBra = k.Long.tPreviewBra;
    l.tYawPro = k.Lat.tYawPro;
    l.tPreDyn = k.Lat.tPreDyn;
    l.StWhlTorqueAmplify = k.Lat.StWhlTorqueAmplify;
    l.StWhlTorqueAmplifyC = k.Lat.StWhlTorqueAmplifyC;
    l.StWhlTorqueAmplifyV = k.Lat.StWhlTorqueAmplifyV;
    l.RiderRollAmplify = k.Lat.RiderRollAmplify;
    l.Lat_RiderRollType = p.Lat.RiderRollType;
    l.tPreEngDyn = k.Long.tPreEngDyn;
    l.tPreBraDyn = k.Long.tPreBraDyn;
    l.ThrottleAmp = k.Long.ThrottleAmp;
    l.BrakeAmp = k.Long.BrakeAmp;
    l.ClutchAmp = k.Long.ClutchAmp;
    l.AccPosMax = k.Long.AccPosMax;
    l.BrakePedalFMax = k.Long.BrakePedalFMax;
    l.BrakeLeverFMax = k.Long.BrakeLeverFMax;
    l.Long_dtAccBrake = p.Long.dtAccBrake;
    l.Long_dtAccBrakeKind = p.Long.dtAccBrakeKind;
    l.tSwitchGear = p.DecShift.tSwitchGear;
    l.tSwitchGear_asCoef = p.DecShift.tSwitchGear_asCoef;
    l.tSSNeutralGear = p.DecShift.tSSNeutralGear;
    l.Long_tStart = 0;
    l.PowertrainKind = p.PowertrainKind;
    l.GearBoxKind = p.GearBoxKind;
    l.UseBrakePark = p.DecShift.UseBrakePark;
    const int nF = std::clamp(p.DecShift.nFGears, 0, kMaxLibGears);
    const int nB = std::clamp(p.DecShift.nBGears, 0, kMaxLibGears);
    l.nFGears = nF;
    l.nBGears = nB;
    l.nEngineIdle = p.DecShift.nEngineIdle;
    l.vIdle = p.Learn.vIdle;
    l.rWheel = k.Vehicle.rWheel;
    l.iDiff = k.Vehicle.iDiff;
    // One element more than there are gears, because gear g sits at element g and element 0 is
    // copied along.
    std::copy(k.Vehicle.iFGear, k.Vehicle.iFGear + nF + 1, l.iFGear);
    std::copy(k.Vehicle.iBGear, k.Vehicle.iBGear + nB + 1, l.iBGear);
    // The parameters' shift tables hold gear 1 at element 0, the lite record gear g at element g.
    std::copy(p.DecShift.nEngineMin, p.DecShift.nEngineMin + nF, l.nEngineMin + 1);
    // With five gears, elements 0 to 4 go to 1 to 5; element 0 of the lite table keeps the 0 of
    // the reset.
    std::copy(p.DecShift.nEngineMax, p.DecShift.nEngineMax + nF, l.nEngineMax + 1);
    // No mode is chosen yet. The start functions replace it, and a LongKind outside the switch of
    // Driver_LiteLong_CalcStart leaves it at -1.
    l.ControlMode = -1;
}

// Works on the lateral record as it stands, without rebuilding it as the longitudinal start does,
// so fields not set here keep their values. A missing handle or maneuver is no error.
int Driver_LiteLat_CalcStart(tDManeuver *m, double)
{
    tKVTDrvDr *h = driver.LiteLat;
    if (h == nullptr || m == nullptr)
        return 0;
    tKVTDrvLite &lat = driver_Prm.Lat;
    lat.StartStation = Vehicle.Distance;
    // Moves the target from the present lateral acceleration to LatAcc over LatTime: started at 12
    // s with a LatTime of 3 s, it ends at 15 s.
    if (m->LatKind == 2) {
        lat.ControlMode = 1;
        lat.StartValue = Vehicle.PoI_a_1[1];
        lat.tStart = SimCore.Time;
        lat.tEnd = SimCore.Time + m->LatTime;
        lat.Target = m->LatAcc;
        lat.Lat_SteerByTorque = m->SteerBy == 2;
    }
    // The inputs go into the handle before KVTDrv_IniLad, so that the controller is set up on the
    // present state.
    if (h->LiteLat == 0)
        steerIn(h);
    if (h->MultiStepPhase == 0) {
        motionIn(h);
        wheelsIn(h); // the steering gain holds at 0 while the front wheels carry no load
    }
    return KVTDrv_IniLad(h, &lat, restartFlag(m, true)) != 0 ? -1 : 0;
}

int Driver_LiteLat_Calc(tDManeuver *, double)
{
    tKVTDrvDr *h = driver.LiteLat;
    if (h == nullptr)
        return 0;
    // Same conditions as at the start: steering under LiteLat == 0, motion and wheels in phase 0
    // of the multi-step cycle alone. In the other phases the handle keeps its earlier values.
    if (h->LiteLat == 0)
        steerIn(h);
    if (h->MultiStepPhase == 0) {
        motionIn(h);
        wheelsIn(h);
    }
    h->LiteXchg = Vehicle.Distance;
    KVTDrv_FunLad(h);
    // The steering output hangs on the same flag as steerIn above; the two conditions belong
    // together.
    if (h->LiteLat == 0)
        steerOutputs(h);
    return 0;
}

int Driver_LiteLong_CalcStart(tDManeuver *m, double)
{
    tKVTDrvDr *h = driver.LiteLong;
    if (h == nullptr || m == nullptr)
        return 0;
    tKVTDrvLite &lg = driver_Prm.Long;
    // Rebuilt at each start, which also removes the shift limits and the Long_dtAccBrake = 0 that
    // a kind 4 maneuver leaves behind.
    VQ2DriverLitePrm(&lg);
    const double t = SimCore.Time;
    switch (m->LongKind) {
    // A ramp of acceleration from its present value to LongValue over LongTime.
    case 3:
        lg.ControlMode = 1;
        lg.StartStation = DrivMan.ManStartDist;
        lg.tStart = t;
        lg.StartValue = driver.pVal7 != nullptr ? *driver.pVal7 : Vehicle.PoI_a_1[0];
        lg.tEnd = t + m->LongTime;
        lg.Target = m->LongValue;
        break;
    case 4: {
        lg.ControlMode = 3;
        // These two belong together: maneuverSpeed casts the pointer back to a maneuver, so m must
        // stay alive while the controller may call it.
        lg.LongUserData = m;
        lg.LongUserFunc = maneuverSpeed;
        lg.StartStation = m->VelExt.StartDist;
        lg.tSwitchGear = m->VelExt.tSwitchGear;
        lg.Long_dtAccBrake = 0;
        // The loop below includes nF itself, so the limit is the last index of the lite arrays,
        // not their size.
        const int nF = std::clamp((int)lg.nFGears, 0, KVTDRV_LITE_NGEARS - 1);
        for (int g = 0; g <= nF; g++) {
            // Column 1 of nShift holds the lower engine speed and column 0 the upper one.
            lg.nEngineMin[g] = m->VelExt.nShift[g][1];
            lg.nEngineMax[g] = m->VelExt.nShift[g][0];
        }
        break;
    }
    case 2:
        velTargetProfile(m, lg);
        lg.StartStation = DrivMan.ManStartDist;
        break;
    default: break;
    }
    // Clears a gear change and target gear left from before when the maneuver does not let the
    // driver shift.
    if (Vehicle.Cfg.GBKind == 1 && !m->ShiftByDriver)
        driver.Shifting = driver.GearNoTrgt = 0;
    // Has to come before KVTDrv_IniLod, which starts from the inputs in the handle.
    exchangeIn(h, m, h->MultiStepPhase, driver.CycleCount <= 1);
    h->LiteXchg = Vehicle.Distance;
    return KVTDrv_IniLod(h, &lg, restartFlag(m, false), &SimCore, Vehicle.Distance) != 0 ? -1 : 0;
}

int Driver_LiteLong_Calc(tDManeuver *m, double)
{
    tKVTDrvDr *h = driver.LiteLong;
    if (h == nullptr)
        return 0;
    // Inputs, distance, library step, outputs: longOutputs reads what KVTDrv_FunLod has just
    // computed.
    exchangeIn(h, m, h->MultiStepPhase, driver.CycleCount <= 1);
    h->LiteXchg = Vehicle.Distance;
    KVTDrv_FunLod(h);
    longOutputs(h, m);
    return 0;
}

} // extern "C"
